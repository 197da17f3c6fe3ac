// The definitions of StatsPrinter.h. The handler that writes the STATISTICS
// block.
#include "Core/StatsPrinter.h"

#include <cstdio>
#include <sstream>

#include "Util/Regression.h"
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
  // The lines are gathered and written a container at a time (one write
  // each instead of one per line); see Output_help.
  std::string pending = "STATISTICS:\n";
  std::ostringstream line;
  Output_help(root, line, pending);
  pending += "STATISTICS DONE\n";
  outputFile.Write(pending);
}

void StatsPrinter::Output_help(StatsContainer* c, std::ostringstream& line, std::string& pending) {
  // What is gathered goes out before the container computes, so that anything
  // its Compute writes itself still follows the earlier lines.
  if (!pending.empty()) {
    outputFile.Write(pending);
    pending.clear();
  }
  // A large machine's block takes a while: a recorded signal ends the run
  // between two containers (its callbacks print a whole block).
  Regression::EndIfSignalled();
  c->Compute();
  OutputComputed(c, line, pending);
}

void StatsPrinter::OutputComputed(StatsContainer* c, std::ostringstream& line, std::string& pending) {
  for (const StatsContainer::AbstractStat* s : c->Stats()) {
    if (s->AppendTo(pending)) {
      pending += '\n';
      continue;
    }
    // One stream for every other line, set back to a fresh stream's state
    // first.
    line.str(std::string());
    line.clear();
    line.flags(std::ios_base::skipws | std::ios_base::dec);
    line.precision(6);
    line.width(0);
    line.fill(' ');
    s->Print(line);
    pending += line.view();
    pending += '\n';
  }
  for (StatsContainer* sub : c->SubContainers()) {
    // Most containers are leaves without statistics: for those only the
    // Compute runs, without a call of its own.
    if (sub->Stats().empty() && sub->SubContainers().empty()) {
      if (!pending.empty()) {
        outputFile.Write(pending);
        pending.clear();
      }
      sub->Compute();
      if (sub->Stats().empty() && sub->SubContainers().empty()) continue;
      OutputComputed(sub, line, pending);
      continue;
    }
    Output_help(sub, line, pending);
  }
}
