// The definitions of SimulatorMain.h. The entry shared by both programs.
#include "Simulators/SimulatorMain.h"

#include <sys/resource.h>

#include <cstdlib>
#include <new>
#include <string>

#include "Core/CommandLineOption.h"
#include "Core/DebugSwitches.h"
#include "Core/StatsPrinter.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/CommandLine.h"
#include "Util/File.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

namespace {
// Whether the simulator's application-file option holds a name.
bool ApplicationFileGiven(SimpleSimulator* sim) {
  // The key is "-", the simulator's full name and "/applications"; a simulator named "sim" gives
  // "-sim/applications". The first option with that key decides, and an empty value counts as not
  // given, so main falls back to the program named on the command line.
  std::string key = "-" + sim->FullName() + "/applications";
  for (const CommandLineOption* o : sim->GlobalOptionList())
    if (o->Key() == key) return !o->ValueAsString().empty();
  return false;
}

// The SETTINGS block: the header and one line per declared option, written
// as one text (a line per write would cost a system call each).
void PrintSettings(SimpleSimulator* sim) {
  // With no FILE behind the output stream, the whole block is skipped, including building its
  // text.
  if (SimOutput::out.GetFILE() == nullptr) return;
  std::string text = "SETTINGS:\n";
  std::string line;
  for (const CommandLineOption* o : sim->GlobalOptionList()) {
    o->ToString(line);
    text.append(line.c_str());  // as printed through "%s"
    text += '\n';
  }
  // The text goes in as the argument of "%s", so a percent sign in an option's value is printed as
  // it stands and is not read as a directive.
  SimOutput::out.Print("%s", text.c_str());
}

// Marks the regression as failed and exits with status 1, so code after a call to Usage can assume
// the arguments were usable.
[[noreturn]] void Usage() {
  SimOutput::Print("usage: <sim> <glider args> -- <exec.fx> <exec> [args] ...\n");
  Regression::Fail();
  exit(1);
}
}  // namespace

int main(int argc, char** argv, char** envp) {
  // This comes first, before anything in main opens a file.
  File::ReserveStandardDescriptors();
  CommandLine commandLine;
  // Installed before the allocations that follow, so running out of memory while building the
  // printer or the simulator ends the run through fxNewHandler's verdict.
  std::set_new_handler(fxNewHandler);
  StatsContainer::output = new StatsPrinter("");
  commandLine.Initialize(static_cast<unsigned int>(argc), argv, envp);
  InitializeInstructionSet();

  // NewSimulator comes from the program's own main module (glider or osprey); the root name is
  // "sim", and the global simulator pointer is set before any switch or component is declared.
  SimpleSimulator* sim = NewSimulator(commandLine.Options(), "sim");
  Osprey::theSimulator = sim;
  DeclareDebugSwitches(sim);
  sim->Initialize();
  sim->BuildComponents();

  bool regressionMode = false;
  bool sloppyArgs = false;
  unsigned long maxCoreSize = 0;
  // Each value is read right after its option is added, so AddOption must fill it from the command
  // line at once; when the option is absent the defaults are false, false and 0.
  sim->AddOption(CommandLineOption::New(sim, false, &regressionMode, "regressionMode",
                                        "Only produce simulated program output.", false));
  sim->AddOption(
      CommandLineOption::New(sim, false, &sloppyArgs, "sloppyArgs", "Ignore unknown options", false));
  sim->AddOption(CommandLineOption::New(sim, false, &maxCoreSize, "maxCoreSize",
                                        "Maximum size of a core file", 0));

  // Both the soft and the hard limit take maxCoreSize, so the default of 0 means a crash writes no
  // core file.
  struct rlimit core;
  core.rlim_cur = maxCoreSize;
  core.rlim_max = maxCoreSize;
  setrlimit(RLIMIT_CORE, &core);

  // In regression mode the error, print, trace and debug streams all go to /dev/null, which leaves
  // only the simulated program's own output.
  if (regressionMode) {
    File devNull(true);
    devNull.Open("/dev/null", O_WRONLY, File::DEFAULT_MODE);
    SimOutput::SetErr(devNull);
    SimOutput::SetPrint(devNull);
    SimOutput::SetTrace(devNull);
    SimOutput::SetDebug(devNull);
  } else {
    SimOutput::SetErr(stderr);
    SimOutput::SetPrint(stderr);
    SimOutput::SetTrace(stderr);
    SimOutput::SetDebug(stderr);
  }
  sim->OpenOutputFiles();

  // This check comes after every option, including the three above, has been declared; otherwise
  // an option declared later would be reported as unused. Any leftover option ends the run with
  // status 1 unless sloppyArgs is set.
  if (!sim->Options().UsedAllOptions() && !sloppyArgs) {
    SimOutput::Print("Illegal options:\n");
    sim->Options().DumpUnusedOptions(SimOutput::out);
    exit(1);
  }

  PrintSettings(sim);

  if (ApplicationFileGiven(sim)) {
    sim->LoadApplications(envp);
  } else {
    char** args = commandLine.GetUnprocessedArgv();
    // At least two arguments must follow "--". args[0] is the exec.fx file and args[1] the
    // executable, and args + 1 becomes the program's argv, so "-- prog.fx prog a b" gives it "prog
    // a b".
    if (args[0] == nullptr || args[1] == nullptr) Usage();
    if (!sim->LoadExecutable(args[0], args[1], args + 1, envp)) Usage();
  }

  // Set-up, run and finish are called in this order, and only once a program has been loaded.
  sim->SetUpSimulation();
  sim->RunSimulation();
  sim->Finish();
  // A finished run whose output was lost did not finish for its user.
  return Regression::StandardOutputLost() ? 1 : 0;
}
