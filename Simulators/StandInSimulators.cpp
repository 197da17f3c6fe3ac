// TEMPORARY STAND-IN, replaced when the detailed simulator lands.
#include "Simulators/StandInSimulators.h"

#include "Util/CommandLineOption.h"
#include "Util/SimOutput.h"

StandInOspreySimulator::StandInOspreySimulator(OptionSet& options, const std::string& name)
    : SimpleSimulator(options, name) {}

bool StandInOspreySimulator::Initialize() {
  // The option defaults to "sharing". Its value is checked against the six names before the base
  // set-up runs, so a value outside them, such as "mesi", ends the run first.
  AddOption(CommandLineOption::New(this, &coherenceMode, "coherenceMode", "coherenceMode",
                                   "sharing"));
  static const char* const modes[] = {"sharing", "directory", "trivial", "simple", "aggressive",
                                      "none"};
  bool known = false;
  // Comparing a std::string with a char pointer compares contents, so each name is matched by its
  // text.
  for (const char* m : modes) known = known || coherenceMode == m;
  if (!known) SIM_CRASH("Illegal coherence type: %s.", coherenceMode.c_str());
  return SimpleSimulator::Initialize();
}
