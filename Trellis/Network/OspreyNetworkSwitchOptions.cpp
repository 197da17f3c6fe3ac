// The definitions of OspreyNetworkSwitchOptions.h. The option component
// "switch", one per simulator and shared by every mesh switch.
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"

#include "Trellis/Network/SwitchConfigurationTable.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

SwitchPriorityGenerator::SwitchPriorityGenerator() : engine(SeededTwister::Make()) {}

void SwitchPriorityGenerator::Restart() { SeededTwister::Set(engine); }

OspreyNetworkSwitchOptions::OspreyNetworkSwitchOptions(Component* parent)
    : Component(parent, "switch"), randomPriority(), routingConfiguration(), routedMessages(0),
      switchConfigurationOptions(nullptr) {
  // The option is registered before the lookup below because the lookup reads the value that
  // AddOption leaves in routingConfiguration.
  AddOption(&routingConfiguration, "routingConfiguration", std::string("aggressive"));
  // Every switch shares this one counter, which RecordRoutedMessage increases once per call.
  AddStat(&routedMessages, "routedMessages", "Messages that left a switch", Counter(0));
  const SwitchConfigurationRow* row = FindSwitchConfiguration(routingConfiguration);
  if (row == nullptr) SIM_CRASH("Illegal switch configuration: %s", routingConfiguration.c_str());
  // The row's factory builds the options as a child of this component; the "aggressive" row builds
  // SwitchConfigurationOptions under the name "routing".
  switchConfigurationOptions = row->make(this);
}

OspreyNetworkSwitchOptions::~OspreyNetworkSwitchOptions() {}
