#pragma once
// The handler that writes the STATISTICS block: a header line, one line per
// statistic in a pre-order walk of the container tree, and a trailer line.
#include <string>

#include "Core/StatsContainer.h"
#include "Util/File.h"

class StatsPrinter : public StatsOutputHandler {
 public:
  // An empty file name writes to the program's normal output channel as it
  // stands at the first block.
  explicit StatsPrinter(const std::string& fileName = "");
  ~StatsPrinter() override {}
  void Output(StatsContainer* root) override;

 private:
  void Output_help(StatsContainer* c);

  File outputFile;
  std::string outputFileName;
};
