/*
 * Builds the ports of one network switch from its options and attaches each to the switch. The
 * three local input and output pairs are members made in the initializer list. The four direction
 * pairs and every domain pair are allocated with the switch as parent and kept in switchInputs,
 * switchOutputs, domainInputs and domainOutputs. The constructor attaches the local and direction
 * ports; AddDomain, called afterwards once per domain, appends the rest.
 */
#include "Trellis/Detailed/SwitchConfiguration.h"

#include "Trellis/Detailed/OspreyNetworkSwitch.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"

// The inputs and outputs are built in the order that fixes the switch's
// children (and its STATISTICS block): the three local inputs, the three
// local outputs, then one input and one output per direction, then the
// domains' pairs as they are added.
SwitchConfiguration::SwitchConfiguration(OspreyNetworkSwitch* aSwitch, const SwitchConfigurationOptions* o)
    : switchInputs{nullptr, nullptr, nullptr, nullptr},
      domainInputs(),
      l1DataCacheInput(aSwitch, o->InputsPerPortPerCycle(), 0, "L1Input"),
      l2DataCacheInput(aSwitch, o->InputsPerPortPerCycle(), 0, "L2Input"),
      storeBufferInput(aSwitch, o->InputsPerPortPerCycle(), 0, "StoreBufferInput"),
      switchOutputs{nullptr, nullptr, nullptr, nullptr},
      domainOutputs(),
      l1DataCacheOutput(aSwitch, o->OutputPortInPerCycle(), o->OutputPortQueueLength(), o->OutputPortBuffers(),
                        o->DeadlockThreshold(), o->L1DataCacheOutputStats(), "L1Output"),
      l2DataCacheOutput(aSwitch, o->OutputPortInPerCycle(), o->OutputPortQueueLength(), o->OutputPortBuffers(),
                        o->DeadlockThreshold(), o->L2DataCacheOutputStats(), "l2Output"),
      storeBufferOutput(aSwitch, o->OutputPortInPerCycle(), o->OutputPortQueueLength(), o->OutputPortBuffers(),
                        o->DeadlockThreshold(), o->StoreBufferOutputStats(), "StoreBufferOutput"),
      mySwitch(aSwitch),
      options(o) {
  // Registration order is service order: store buffer, L1, L2.
  mySwitch->SetStoreBufferInput(&storeBufferInput);
  mySwitch->SetL1DataCacheInput(&l1DataCacheInput);
  mySwitch->SetL2DataCacheInput(&l2DataCacheInput);
  // Every input this configuration builds, whether local, direction or domain, is marked for
  // external scheduling.
  storeBufferInput.SetDoScheduleExternally(true);
  l1DataCacheInput.SetDoScheduleExternally(true);
  l2DataCacheInput.SetDoScheduleExternally(true);

  // Each direction builds its input and then its output, so the children run input, output for
  // North, South, East, West in turn; the direction values serve as indices into the four-entry
  // arrays.
  const OspreyNetworkDirection order[4] = {North, South, East, West};
  for (OspreyNetworkDirection d : order) {
    // Only the direction inputs take the link delay; the local and domain inputs are built with a
    // delay of 0.
    BoundedClockedInputPort* in =
        new BoundedClockedInputPort(mySwitch, options->InputsPerPortPerCycle(), options->GetLinkDelay(), "SwitchInput");
    in->SetDoScheduleExternally(true);
    switchInputs[d] = in;
    DeadlockResistantQueuedOutputPort* out = NewOutput(options->SwitchOutputStats(), "SwitchOutput");
    switchOutputs[d] = out;
    mySwitch->SetSwitchInput(d, in);
    mySwitch->SetSwitchOutput(d, out);
  }

  // The local outputs are attached after all direction ports, in the order L1, L2, store buffer.
  mySwitch->SetL1DataCacheOutput(&l1DataCacheOutput);
  mySwitch->SetL2DataCacheOutput(&l2DataCacheOutput);
  mySwitch->SetStoreBufferOutput(&storeBufferOutput);
}

SwitchConfiguration::~SwitchConfiguration() {}

// Heap outputs get the same rate, queue length, buffer count and deadlock threshold as the three
// member outputs; only the statistics and the name differ.
DeadlockResistantQueuedOutputPort* SwitchConfiguration::NewOutput(OutputPortStats* stats, const char* name) const {
  return new DeadlockResistantQueuedOutputPort(mySwitch, options->OutputPortInPerCycle(),
                                               options->OutputPortQueueLength(), options->OutputPortBuffers(),
                                               options->DeadlockThreshold(), stats, name);
}

void SwitchConfiguration::AddDomain(const Location& domainLocation, Component* cluster) {
  // A domain's input counts its own arrivals: it is not booked by senders.
  BoundedClockedInputPort* in = new BoundedClockedInputPort(mySwitch, options->InputsPerPortPerCycle(), 0, "DomainInput");
  // The ports are kept in call order, so the ports of the nth AddDomain call sit at index n-1; the
  // switch then gets the output, the input, and finally the cluster.
  domainInputs.push_back(in);
  DeadlockResistantQueuedOutputPort* out = NewOutput(options->DomainOutputStats(), "DomainOutput");
  domainOutputs.push_back(out);
  mySwitch->SetDomainOutput(domainLocation, out);
  mySwitch->SetDomainInput(domainLocation, in);
  mySwitch->SetDomain(domainLocation, cluster);
}
