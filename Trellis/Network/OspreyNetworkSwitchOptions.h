#pragma once
// The option component "switch", one per simulator and shared by every mesh
// switch: the name of the routing configuration (looked up in the table of
// configurations, Trellis/Network/SwitchConfigurationTable.h), the generator
// of the switches' schedule priorities, the machine-wide count of routed
// messages, and the chosen configuration's own options component.
#include <cstdint>
#include <string>

#include <boost/random/mersenne_twister.hpp>

#include "Core/Component.h"
#include "Util/Types.h"

class SwitchConfigurationOptions;

// Schedule priorities 0..255: bits 23 to 30 of each output of a Mersenne
// twister that starts in the state "seed 4357".
class SwitchPriorityGenerator {
 public:
  SwitchPriorityGenerator();
  uint32_t operator()() { return static_cast<uint32_t>((engine() >> 23) & 0xffu); }
  // Back to the starting state.
  void Restart();

 private:
  boost::random::mt19937 engine;
};

class OspreyNetworkSwitchOptions : public Component {
 public:
  // Builds "switch" under parent and, from the table, the options of the
  // configuration named by "routingConfiguration"; an unknown name ends the
  // run with "Illegal switch configuration: <name>".
  explicit OspreyNetworkSwitchOptions(Component* parent);
  ~OspreyNetworkSwitchOptions() override;

  void RecordRoutedMessage(const MessageConstRef& /*m*/) const { ++routedMessages; }
  // The next schedule priority for a switch's start phase.
  uint32_t NextPriority() const { return randomPriority(); }
  Counter RoutedMessages() const { return routedMessages; }
  SwitchConfigurationOptions* GetSwitchConfigurationOptions() const { return switchConfigurationOptions; }
  const std::string& RoutingConfiguration() const { return routingConfiguration; }

  mutable SwitchPriorityGenerator randomPriority;
  std::string routingConfiguration;
  mutable Counter routedMessages;
  SwitchConfigurationOptions* switchConfigurationOptions;
};
