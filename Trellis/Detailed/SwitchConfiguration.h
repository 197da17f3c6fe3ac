#pragma once
// The port set of one mesh switch: four direction inputs and outputs, one
// input and one output per domain of the cluster, and one each for the
// cluster's L1 data cache, L2 data cache and store buffer. Every port is a
// child component of the switch; the configuration builds them, attaches
// them to the switch (the order of the input attachments is the order in
// which the switch serves its inputs) and keeps them for the run.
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
  OspreyNetworkSwitch* mySwitch;
  const SwitchConfigurationOptions* options;

 private:
  DeadlockResistantQueuedOutputPort* NewOutput(OutputPortStats* stats, const char* name) const;
};
