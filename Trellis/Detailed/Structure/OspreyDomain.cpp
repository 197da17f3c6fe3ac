// The definitions of OspreyDomain.h. A domain.
#include "Trellis/Detailed/Structure/OspreyDomain.h"

#include "Core/CommandLineOption.h"
#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Util/Assert.h"

// ---- OspreyDomain::Bus ----

OspreyDomain::Bus::Bus(Component* parent, uint32_t width, const std::string& name)
    : InputPort(parent, name, nullptr), channels(this, width, "Contendable") {}

OspreyDomain::Bus::~Bus() {}

// Reaching this fails the assertion: the domain uses a bus only to book future arrival slots.
bool OspreyDomain::Bus::DoReceive(MessageVector* /*pending*/) {
  TRELLIS_ASSERT(0 && "no message is ever delivered to a bus");
  return false;
}

// ---- OspreyDomain::OspreyDomainOptions ----

OspreyDomain::OspreyDomainOptions::OspreyDomainOptions(Component* parent)
    : Component(parent, "domain"), networkInputsPerCycle(0), networkOutputsPerCycle(0), memoryInputsPerCycle(0),
      memoryOutputsPerCycle(0), intraDomainDelay(0), peBusWidth(0), peBusCount(0), networkBusWidth(0),
      memoryBusWidth(0), remoteMessages(0), localArgumentMessages(0), storeBufferMessages(0),
      l1DataCacheMessages(0), internalMessages(0) {
  // Each domain builds peBusCount buses (1 to 1024, at most 2^18 over the
  // machine); the widths and the memory inputs are per-cycle limits (at most
  // 2^20); the memory inputs and bus may not be 0.
  AddOption(&networkInputsPerCycle, "networkInputsPerCycle", 4u);
  // The network limits, like the delay and the network bus width, are declared with no chained
  // limit. Only the memory inputs, the PE bus width, the PE bus count and the memory bus width
  // carry bounds.
  AddOption(&networkOutputsPerCycle, "networkOutputsPerCycle", 4u);
  AddOption(&memoryInputsPerCycle, "memoryInputsPerCycle", 4u).Count(OptionLimits::kMaxPerCycleOrQueue);
  AddOption(&memoryOutputsPerCycle, "memoryOutputsPerCycle", 4u);
  AddOption(&intraDomainDelay, "intraDomainDelay", 0u);
  AddOption(&peBusWidth, "peBusWidth", 8u)
      .AtMost(OptionLimits::kMaxPerCycleOrQueue, "at most 1048576 are taken per cycle");
  // Every processing element picks its bus by a remainder over the count.
  AddOption(&peBusCount, "peBusCount", 1u)
      .AtLeast(1, "a domain needs at least one PE bus")
      .AtMost(OptionLimits::kMaxPartsPerOwner, "at most 1024 are built or taken")
      .PerMachine(OptionLimits::MachinePart::kDomains, "PE buses", OptionLimits::kMaxDomainPartsPerMachine);
  AddOption(&networkBusWidth, "networkBusWidth", 1u);
  // Sets the width of memoryBus, the booking calendar for memory traffic, as networkBusWidth sets
  // that of networkBus.
  AddOption(&memoryBusWidth, "memoryBusWidth", 1u).Count(OptionLimits::kMaxPerCycleOrQueue);

  AddStat(&remoteMessages, "remoteMessages");
  AddStat(&internalMessages, "internalMessages");
  AddStat(&localArgumentMessages, "localArgumentMessages");
  AddStat(&storeBufferMessages, "storeBufferMessages");
  AddStat(&l1DataCacheMessages, "l1DataCacheMessages");
}

OspreyDomain::OspreyDomainOptions::~OspreyDomainOptions() {}

// ---- OspreyDomain ----

OspreyDomain::OspreyDomain(Component* parent, OspreyDomainOptions* opts, const std::string& name)
    : TrellisNetworkedComponent(parent, name),
      peBusses(opts->peBusCount),
      networkBus(this, opts->networkBusWidth, "networkBus"),
      memoryBus(this, opts->memoryBusWidth, "memoryBus"),
      inBoundMessages(this, "inBoundMessages", 0u),
      outBoundMessages(this, "outBoundMessages", 0u),
      inFromOtherDomainsPort(this, this, &OspreyDomain::NotFromWithinReceive, opts->networkInputsPerCycle,
                             "inFromOtherDomainsInput", nullptr),
      inFromStoreBufferPort(this, this, &OspreyDomain::NotFromWithinReceive, opts->memoryInputsPerCycle,
                            "inFromStoreBufferInput", nullptr),
      inFromNetworkSwitchPort(this, this, &OspreyDomain::NotFromWithinReceive, opts->networkInputsPerCycle,
                              "inFromNetworkSwitchInput", nullptr),
      outFromInternalPEsPort(this, this, &OspreyDomain::FromWithinReceive, 10000000u,
                             "outFromInternalPEsInput", nullptr),
      outToNetworkSwitchPort(this, opts->networkOutputsPerCycle, nullptr, "outToNetworkSwitchOutput"),
      inToInternalPEsPort(this, nullptr, "inToInternalPEsOutput"),
      outToOtherDomainsPort(this, opts->networkOutputsPerCycle, nullptr, "outToOtherDomainsOutput"),
      outToStoreBufferPort(this, opts->memoryOutputsPerCycle, nullptr, "outToStoreBufferOutput"),
      inFromOtherDomainsInput(&inFromOtherDomainsPort),
      inFromStoreBufferInput(&inFromStoreBufferPort),
      inFromNetworkSwitchInput(&inFromNetworkSwitchPort),
      outFromInternalPEsInput(&outFromInternalPEsPort),
      outToNetworkSwitchOutput(&outToNetworkSwitchPort),
      inToInternalPEsOutput(&inToInternalPEsPort),
      outToOtherDomainsOutput(&outToOtherDomainsPort),
      outToStoreBufferOutput(&outToStoreBufferPort),
      toStoreBufferTrafficDst(nullptr),
      toNetworkSwitchTrafficDst(nullptr),
      processingElements(),
      simulator(GetDomain()),
      executionConflictsThisCycle(this, "executionConflictsThisCycle", 0u),
      rejectedThisCycle(this, "rejectedThisCycle", 0u),
      acceptedThisCycle(this, "acceptedThisCycle", 0u),
      options(opts),
      theCluster(nullptr),
      visInstructionsExecuted(0),
      location(0, 0) {
  TRELLIS_ASSERT(opts != nullptr);
  // The cluster books these slots ahead; nothing takes them on receipt.
  inFromOtherDomainsInput->SetDoScheduleExternally(true);
  inFromStoreBufferInput->SetDoScheduleExternally(true);
  inFromNetworkSwitchInput->SetDoScheduleExternally(true);
  // The internal-PE input is booked externally too, although its per-cycle limit of 10000000 is
  // far above the others.
  outFromInternalPEsInput->SetDoScheduleExternally(true);
  // GetBusForOutgoingMessage takes a remainder over the bus count, so at least one bus must exist.
  TRELLIS_ASSERT(opts->peBusCount >= 1);
  // Every bus is named "PEBus1": nothing looks a bus up by its name.
  for (std::optional<Bus>& bus : peBusses) bus.emplace(this, opts->peBusWidth, "PEBus1");
  // Joins the domain component class, the kind of class test that OspreySubstrate::Set makes with
  // IsA for processing elements.
  JoinClass(Trellis::DomainComponent);
}

OspreyDomain::~OspreyDomain() {}

bool OspreyDomain::Holds(const OspreyProcessingElement* pe) const {
  // The bounds test runs first so that the index lies in the list. An element from another domain
  // that carries the same number fails the pointer comparison.
  return pe->numberInDomain < processingElements.size() && processingElements[pe->numberInDomain] == pe;
}

void OspreyDomain::AddProcessingElement(OspreyProcessingElement* pe) {
  // A number is given only to an element not already held here, so adding an element twice keeps
  // its first number and lists it twice. For example, with list [A, B], adding A again leaves A at
  // 0 and gives [A, B, A].
  if (!Holds(pe)) pe->numberInDomain = static_cast<uint32_t>(processingElements.size());
  processingElements.push_back(pe);
}

InputPort* OspreyDomain::GetBusForOutgoingMessage(const OspreyProcessingElement* pe) const {
  const bool isOneOfMine = Holds(pe);
  TRELLIS_ASSERT(isOneOfMine);
  // For example, with 5 elements and 2 buses, elements 0, 2 and 4 use bus 0 and elements 1 and 3
  // use bus 1.
  return GetPEBus(pe->numberInDomain % GetPEBusCount());
}

unsigned OspreyDomain::GetNumberInstructions() const {
  unsigned count = 0;
  // An element listed twice has its instructions counted twice.
  for (const OspreyProcessingElement* pe : processingElements) count += static_cast<unsigned>(pe->instructions.size());
  return count;
}

// Both port callbacks only fail the assertion. The ports are scheduled externally and serve as
// booking calendars, never as receivers.
void OspreyDomain::NotFromWithinReceive(InputPort* /*port*/, const MessageConstRef& /*message*/) {
  TRELLIS_ASSERT(0 && "no message is ever delivered to a domain port");
}

void OspreyDomain::FromWithinReceive(InputPort* /*port*/, const MessageConstRef& /*message*/) {
  TRELLIS_ASSERT(0 && "no message is ever delivered to a domain port");
}

bool OspreyDomain::DoReceive(MessageVector* /*messages*/) {
  TRELLIS_ASSERT(0 && "no message is ever delivered to a domain");
  return false;
}
