// The definitions of SwitchConfiguration.h. The port set of one mesh switch.
#include "Trellis/Detailed/Mesh/SwitchConfiguration.h"

#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"

// The members are built in declaration order, input then output, so each pair's two children are
// created back to back. All the sizes come from the shared options; only the input delay and the
// names differ per pair.
SwitchConfiguration::PortPair::PortPair(OspreyNetworkSwitch* aSwitch, const SwitchConfigurationOptions* o,
                                        uint32_t inputDelay, const std::string& inputName,
                                        OutputPortStats* outputStats, const std::string& outputName)
    : input(aSwitch, o->InputsPerPortPerCycle(), inputDelay, inputName),
      output(aSwitch, o->OutputPortInPerCycle(), o->OutputPortQueueLength(), o->OutputPortBuffers(),
             o->DeadlockThreshold(), outputStats, outputName) {}

SwitchConfiguration::PortPair SwitchConfiguration::DirectionPorts(OspreyNetworkSwitch* aSwitch,
                                                                  const SwitchConfigurationOptions* o) {
  // Direction inputs take the link delay, where local and domain inputs take 0. All four direction
  // pairs share the names and the output stats. The PortPair is returned as a prvalue, so each
  // array element is initialised directly from it.
  return PortPair(aSwitch, o, o->GetLinkDelay(), "SwitchInput", o->SwitchOutputStats(),
                  "SwitchOutput");
}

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
      directionPorts{DirectionPorts(aSwitch, o), DirectionPorts(aSwitch, o), DirectionPorts(aSwitch, o),
                     DirectionPorts(aSwitch, o)},
      mySwitch(aSwitch),
      options(o) {
  // Registration order is service order: store buffer, L1, L2.
  mySwitch->SetStoreBufferInput(&storeBufferInput);
  mySwitch->SetL1DataCacheInput(&l1DataCacheInput);
  mySwitch->SetL2DataCacheInput(&l2DataCacheInput);
  // The three local inputs and the four direction inputs are marked for external scheduling. The
  // domain inputs built in AddDomain are not.
  storeBufferInput.SetDoScheduleExternally(true);
  l1DataCacheInput.SetDoScheduleExternally(true);
  l2DataCacheInput.SetDoScheduleExternally(true);

  // order[i] names the direction of directionPorts[i], so index 0 is North. Because the attachment
  // order is the service order, the inputs are served as store buffer, L1, L2, North, South, East,
  // West, then the domains in the order they are added.
  const OspreyNetworkDirection order[4] = {North, South, East, West};
  for (int i = 0; i < 4; ++i) {
    const OspreyNetworkDirection d = order[i];
    BoundedClockedInputPort* in = &directionPorts[i].input;
    in->SetDoScheduleExternally(true);
    switchInputs[d] = in;
    switchOutputs[d] = &directionPorts[i].output;
    // SetSwitchInput checks the direction and registers the input with the switch.
    mySwitch->SetSwitchInput(d, in);
    mySwitch->SetSwitchOutput(d, switchOutputs[d]);
  }

  // Only pointers to the outputs are stored, so attaching them last has no effect on the service
  // order.
  mySwitch->SetL1DataCacheOutput(&l1DataCacheOutput);
  mySwitch->SetL2DataCacheOutput(&l2DataCacheOutput);
  mySwitch->SetStoreBufferOutput(&storeBufferOutput);
}

SwitchConfiguration::~SwitchConfiguration() {}

void SwitchConfiguration::AddDomain(const Location& domainLocation, Component* cluster) {
  // A domain's input counts its own arrivals: it is not booked by senders.
  domainPairs.emplace_back(
      new PortPair(mySwitch, options, 0, "DomainInput", options->DomainOutputStats(), "DomainOutput"));
  // Each pair is allocated on the heap and owned by domainPairs, so its ports keep their addresses
  // when the vector grows. The switch, domainInputs and domainOutputs hold raw pointers to them.
  PortPair* ports = domainPairs.back().get();
  domainInputs.push_back(&ports->input);
  domainOutputs.push_back(&ports->output);
  // The first of these three calls creates the switch's entry for domainLocation through
  // DomainEntry; the next two find it.
  mySwitch->SetDomainOutput(domainLocation, &ports->output);
  mySwitch->SetDomainInput(domainLocation, &ports->input);
  mySwitch->SetDomain(domainLocation, cluster);
}
