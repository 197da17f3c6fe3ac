#include "Core/StatsPrinter.h"

#include <cstdio>
#include <sstream>

#include "Util/SimOutput.h"

StatsPrinter::StatsPrinter(const std::string& fileName) : outputFile(true), outputFileName(fileName) {}

void StatsPrinter::Output(StatsContainer* root) {
  if (!outputFile.IsOpen()) {
    if (outputFileName.empty())
      outputFile = SimOutput::out;
    else
      outputFile.Open(outputFileName, File::WRITE_FLAGS | O_APPEND, File::DEFAULT_MODE);
  }
  // Everything goes through the descriptor; text still waiting in the
  // channel's stdio buffer goes first.
  if (outputFile.GetFILE() != nullptr) fflush(outputFile.GetFILE());
  outputFile.Write(std::string("STATISTICS:\n"));
  Output_help(root);
  outputFile.Write(std::string("STATISTICS DONE\n"));
}

void StatsPrinter::Output_help(StatsContainer* c) {
  c->Compute();
  for (const StatsContainer::AbstractStat* s : c->Stats()) {
    std::ostringstream os;
    s->Print(os);
    os << "\n";
    outputFile.Write(os.str());
  }
  for (StatsContainer* sub : c->SubContainers()) Output_help(sub);
}
