// The definitions of SwitchConfigurationOptions.h. The options component
// "routing" of the "aggressive" configuration.
#include "Trellis/Network/SwitchConfigurationOptions.h"

#include "Core/OptionLimits.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"

SwitchConfigurationOptions::SwitchConfigurationOptions(OspreyNetworkSwitchOptions* switchOptions)
    : Component(switchOptions, "routing"), outputPortQueueLength(0), outputPortBuffers(0), outputPortInPerCycle(0),
      deadlockThreshold(0), inputsPerPortPerCycle(0), linkDelay(0),
      switchOutputStats(MakeChild<OutputPortStats>(switchOptions, "switchOutputs")),
      domainOutputStats(MakeChild<OutputPortStats>(switchOptions, "domainOutputs")),
      l1DataCacheOutputStats(MakeChild<OutputPortStats>(switchOptions, "l1DataCacheOutput")),
      l2DataCacheOutputStats(MakeChild<OutputPortStats>(switchOptions, "L2DataCacheOutput")),
      storeBufferOutputStats(MakeChild<OutputPortStats>(switchOptions, "storeBufferOutput")) {
  // The queue length (default 10^9) has no bound but its 32 bits, and may
  // not be 0.
  AddOption(&outputPortQueueLength, "outputPortQueueLength", 1000000000u).Count(OptionLimits::kNoCountBound);
  // Buffers are built per output port of every switch (1 to 1024, at most
  // 2^19 over the switches' seven ports of their own, and 2^21 over the
  // port that a switch builds for each of its domains).
  AddOption(&outputPortBuffers, "outputPortBuffers", 4u)
      .OutputPortBuffers()
      .PerMachine(OptionLimits::MachinePart::kNetworkSwitches, "buffers per output port",
                  OptionLimits::kMaxSwitchBuffersPerMachine)
      .PerMachine(OptionLimits::MachinePart::kDomains, "switch port buffers",
                  OptionLimits::kMaxDomainPortBuffersPerMachine);
  AddOption(&outputPortInPerCycle, "outputPortInPerCycle", 4u);
  AddOption(&inputsPerPortPerCycle, "inputsPerPortPerCycle", 4u);
  AddOption(&deadlockThreshold, "deadlockThreshold", 10000000u);
  // The delay of the direction input ports, which schedule their owner by it.
  AddOption(&linkDelay, "linkDelay", 1u).ScheduleDelay();
}

SwitchConfigurationOptions::~SwitchConfigurationOptions() {}
