#pragma once
// Every routing configuration that the switch's "routingConfiguration" names:
// one row each, a name and its maker. This table is the one way a
// configuration is reached by name: a configuration is added as a row here,
// and its unit is then named by the program (a registration at file scope
// alone would be dropped from the static library).
#include <cstddef>
#include <string>

class OspreyNetworkSwitchOptions;
class SwitchConfigurationOptions;

struct SwitchConfigurationRow {
  const char* name;
  // The configuration's options component, new, a child of switchOptions
  // (the option component "switch" being built, its own options parsed).
  SwitchConfigurationOptions* (*make)(OspreyNetworkSwitchOptions* switchOptions);
};

// The rows, in the order the README documents the switch's
// routingConfiguration; the first is the default.
extern const SwitchConfigurationRow kSwitchConfigurations[];
extern const std::size_t kSwitchConfigurationCount;

// The row of that name (exact, case-sensitive), or null when none has it.
const SwitchConfigurationRow* FindSwitchConfiguration(const std::string& name);
