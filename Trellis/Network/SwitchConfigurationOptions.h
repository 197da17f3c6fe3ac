#pragma once
// The options component "routing" of the "aggressive" configuration: the
// limits, buffers, link delay and deadlock threshold of every switch port,
// and the five port-statistics components that all switches of the machine
// share (children of "switch", beside "routing"). Each mesh switch builds
// its port set (Trellis/Detailed/Mesh/SwitchConfiguration.h) from these options.
#include <cstdint>

#include "Core/Component.h"
#include "Core/OutputPortStats.h"

class OspreyNetworkSwitchOptions;

class SwitchConfigurationOptions : public Component {
 public:
  explicit SwitchConfigurationOptions(OspreyNetworkSwitchOptions* switchOptions);
  ~SwitchConfigurationOptions() override;

  uint32_t OutputPortQueueLength() const { return outputPortQueueLength; }
  uint32_t OutputPortBuffers() const { return outputPortBuffers; }
  uint32_t OutputPortInPerCycle() const { return outputPortInPerCycle; }
  uint32_t InputsPerPortPerCycle() const { return inputsPerPortPerCycle; }
  uint32_t DeadlockThreshold() const { return deadlockThreshold; }
  uint32_t GetLinkDelay() const { return linkDelay; }
  OutputPortStats* SwitchOutputStats() const { return switchOutputStats; }
  OutputPortStats* DomainOutputStats() const { return domainOutputStats; }
  OutputPortStats* L1DataCacheOutputStats() const { return l1DataCacheOutputStats; }
  OutputPortStats* L2DataCacheOutputStats() const { return l2DataCacheOutputStats; }
  OutputPortStats* StoreBufferOutputStats() const { return storeBufferOutputStats; }

  uint32_t outputPortQueueLength;
  uint32_t outputPortBuffers;
  uint32_t outputPortInPerCycle;
  uint32_t deadlockThreshold;
  uint32_t inputsPerPortPerCycle;
  uint32_t linkDelay;
  OutputPortStats* switchOutputStats;
  OutputPortStats* domainOutputStats;
  OutputPortStats* l1DataCacheOutputStats;
  OutputPortStats* l2DataCacheOutputStats;
  OutputPortStats* storeBufferOutputStats;
};
