// The definitions of SwitchConfigurationOptions.h. The options component
// "routing" of the "aggressive" configuration.
#include "Trellis/Network/SwitchConfigurationOptions.h"

#include "Core/OptionLimits.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"

SwitchConfigurationOptions* SwitchConfigurationOptions::New(OspreyNetworkSwitchOptions* switchOptions) {
  return MakeChild<SwitchConfigurationOptions>(switchOptions);
}

SwitchConfigurationOptions::SwitchConfigurationOptions(OspreyNetworkSwitchOptions* switchOptions)
    : Component(switchOptions, "routing"), outputPortQueueLength(0), outputPortBuffers(0), outputPortInPerCycle(0),
      deadlockThreshold(0), inputsPerPortPerCycle(0), linkDelay(0),
      switchOutputStats(MakeChild<OutputPortStats>(switchOptions, "switchOutputs")),
      domainOutputStats(MakeChild<OutputPortStats>(switchOptions, "domainOutputs")),
      l1DataCacheOutputStats(MakeChild<OutputPortStats>(switchOptions, "l1DataCacheOutput")),
      l2DataCacheOutputStats(MakeChild<OutputPortStats>(switchOptions, "L2DataCacheOutput")),
      storeBufferOutputStats(MakeChild<OutputPortStats>(switchOptions, "storeBufferOutput")) {
  AddOption(&outputPortQueueLength, "outputPortQueueLength", "outputPortQueueLength", 1000000000u);
  AddOption(&outputPortBuffers, "outputPortBuffers", "outputPortBuffers", 4u);
  AddOption(&outputPortInPerCycle, "outputPortInPerCycle", "outputPortInPerCycle", 4u);
  AddOption(&inputsPerPortPerCycle, "inputsPerPortPerCycle", "inputsPerPortPerCycle", 4u);
  AddOption(&deadlockThreshold, "deadlockThreshold", "deadlockThreshold", 10000000u);
  AddOption(&linkDelay, "linkDelay", "linkDelay", 1u);
  // The delay of the direction input ports, which schedule their owner by it.
  OptionLimits::RequireScheduleDelay(this, "linkDelay", linkDelay);
  // Buffers are built per output port (1 to 1024); the queue length
  // (default 10^9) has no bound but its 32 bits, and may not be 0.
  OptionLimits::RequireOutputPortBuffers(this, "outputPortBuffers", outputPortBuffers);
  OptionLimits::RequireCount(this, "outputPortQueueLength", outputPortQueueLength, OptionLimits::kNoCountBound);
}

SwitchConfigurationOptions::~SwitchConfigurationOptions() {}
