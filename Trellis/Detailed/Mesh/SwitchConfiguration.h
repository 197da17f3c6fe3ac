#pragma once
// The port set of one mesh switch: four direction inputs and outputs, one
// input and one output per domain of the cluster, and one each for the
// cluster's L1 data cache, L2 data cache and store buffer. Every port is a
// child component of the switch; the configuration builds them, attaches
// them to the switch (the order of the input attachments is the order in
// which the switch serves its inputs) and keeps them for the run.
#include <memory>
#include <string>
#include <vector>

#include "Core/InputPort.h"
#include "Core/OutputPort.h"
#include "Util/Location.h"

class Component;
class OspreyNetworkSwitch;
class SwitchConfigurationOptions;

class SwitchConfiguration {
 public:
  SwitchConfiguration(OspreyNetworkSwitch* aSwitch, const SwitchConfigurationOptions* options);
  ~SwitchConfiguration();

  SwitchConfiguration(const SwitchConfiguration&) = delete;
  SwitchConfiguration& operator=(const SwitchConfiguration&) = delete;

  // Builds and attaches the two ports of one domain of the switch's cluster,
  // at domainLocation (the domain's position in the grid of domains);
  // messages for it go to cluster.
  void AddDomain(const Location& domainLocation, Component* cluster);
  // Room for count domains in the lists of domain ports.
  void ReserveDomains(uint32_t count) {
    domainInputs.reserve(count);
    domainOutputs.reserve(count);
  }

  // An input and an output built together, in that order, in one place.
  struct PortPair {
    PortPair(OspreyNetworkSwitch* aSwitch, const SwitchConfigurationOptions* options, uint32_t inputDelay,
             const std::string& inputName, OutputPortStats* outputStats, const std::string& outputName);
    BoundedClockedInputPort input;
    DeadlockResistantQueuedOutputPort output;
  };

  BoundedClockedInputPort* switchInputs[4];
  std::vector<BoundedClockedInputPort*> domainInputs;
  BoundedClockedInputPort l1DataCacheInput;
  BoundedClockedInputPort l2DataCacheInput;
  BoundedClockedInputPort storeBufferInput;
  DeadlockResistantQueuedOutputPort* switchOutputs[4];
  std::vector<DeadlockResistantQueuedOutputPort*> domainOutputs;
  DeadlockResistantQueuedOutputPort l1DataCacheOutput;
  DeadlockResistantQueuedOutputPort l2DataCacheOutput;
  DeadlockResistantQueuedOutputPort storeBufferOutput;
  // The direction ports, North, South, East, West; switchInputs and
  // switchOutputs name them by direction.
  PortPair directionPorts[4];
  // The domains' pairs, in the order added.
  std::vector<std::unique_ptr<PortPair>> domainPairs;
  OspreyNetworkSwitch* mySwitch;
  const SwitchConfigurationOptions* options;

 private:
  // The input and output of one direction, built in place.
  static PortPair DirectionPorts(OspreyNetworkSwitch* aSwitch, const SwitchConfigurationOptions* options);
};
