// The definitions of OspreyNetworkSwitchOptions.h. The option component
// "switch", one per simulator and shared by every mesh switch.
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"

#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

namespace {
// The configurations known by name; "aggressive" is the only one.
const bool aggressiveRegistered =
    SwitchConfigurationRegistry::Instance().RegisterType("aggressive", &SwitchConfigurationOptions::New);
}  // namespace

SwitchPriorityGenerator::SwitchPriorityGenerator() : engine(SeededTwister::Make()) {}

void SwitchPriorityGenerator::Restart() { SeededTwister::Set(engine); }

OspreyNetworkSwitchOptions::OspreyNetworkSwitchOptions(Component* parent)
    : Component(parent, "switch"), randomPriority(), routingConfiguration(), routedMessages(0),
      switchConfigurationOptions(nullptr) {
  (void)aggressiveRegistered;
  AddOption(&routingConfiguration, "routingConfiguration", std::string("aggressive"));
  AddStat(&routedMessages, "routedMessages", "Messages that left a switch", Counter(0));
  const SwitchConfigurationFactory::FactoryMap& known = SwitchConfigurationRegistry::Instance().factoryMap;
  SwitchConfigurationFactory::FactoryMap::const_iterator i = known.find(routingConfiguration);
  if (i != known.end() && i->second) switchConfigurationOptions = i->second(this);
  if (!switchConfigurationOptions) SIM_CRASH("Illegal switch configuration: %s", routingConfiguration.c_str());
}

OspreyNetworkSwitchOptions::~OspreyNetworkSwitchOptions() {}
