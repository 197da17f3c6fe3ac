#pragma once
// The handler that writes the STATISTICS block: a header line, one line per
// statistic in a pre-order walk of the container tree, and a trailer line.
#include <iosfwd>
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
  // Appends the lines of c and its sub-containers to pending, writing out what
  // pending holds before each container's Compute.
  void Output_help(StatsContainer* c, std::ostringstream& line, std::string& pending);
  // The same, after c's Compute has run.
  void OutputComputed(StatsContainer* c, std::ostringstream& line, std::string& pending);

  File outputFile;
  std::string outputFileName;
};
