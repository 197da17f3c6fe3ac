// The definitions of DebugSwitches.h. The output's per-class debug switches
// (SimOutput's "output/debug<Class>" options) declared as options of a
// component.
#include "Core/DebugSwitches.h"

#include <string>

#include "Core/CommandLineOption.h"
#include "Core/Component.h"
#include "Util/SimOutput.h"

void DeclareDebugSwitches(Component* parent) {
  auto declare = [parent](bool* member, const char* name, bool defaultValue) {
    std::string memberName = name;
    parent->AddOption(CommandLineOption::New(parent, false, member, "output/" + memberName,
                                             memberName, defaultValue));
  };
  declare(&SimOutput::debugAll, "debugAll", false);
  declare(&SimOutput::forceDebugAll, "forceDebugAll", false);
  declare(&SimOutput::supressDebugAll, "supressDebugAll", false);
#define SIM_OUTPUT_DECLARE_OPTION(N) declare(&SimOutput::debug##N, "debug" #N, SimOutput::debugAll);
  SIM_OUTPUT_DEBUG_CLASSES(SIM_OUTPUT_DECLARE_OPTION)
#undef SIM_OUTPUT_DECLARE_OPTION
}
