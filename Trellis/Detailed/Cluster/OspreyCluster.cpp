// The definitions of OspreyCluster.h. The router of one cluster of the
// detailed machine.
#include "Trellis/Detailed/Cluster/OspreyCluster.h"

#include <algorithm>
#include <ostream>

#include "Core/Domain.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {

// The three sides a route can start or end at. No component is on more than
// one of them.
inline bool IsInstructionSide(const TrellisNetworkedComponent* c) {
  // One of three side tests. SidesOf packs their results into a route's key, and
  // CollectRoutingInformation uses them to choose the path.
  return c != nullptr && c->IsA(Trellis::InstanceOrElement);
}
inline bool IsStoreBufferSide(const TrellisNetworkedComponent* c) {
  return c != nullptr && (c->IsA(Trellis::MemoryInterfaceComponent) || c->IsA(Trellis::StoreBufferComponent) ||
                          c->IsA(Trellis::CoherenceStoreBufferStateComponent));
}
inline bool IsL2Side(const TrellisNetworkedComponent* c) {
  return c != nullptr && c->IsA(Trellis::CoherenceControllerComponent);
}

// The processing element that handles messages of an instruction-side
// component: the element itself, or an instance's current element.
inline OspreyProcessingElement* ElementOf(TrellisNetworkedComponent* c) {
  // An instance gives whatever its currentProcessingElement points at when called. Any other
  // class, a store buffer for example, gives null.
  if (c == nullptr) return nullptr;
  if (c->IsA(Trellis::ProcessingElement)) return static_cast<OspreyProcessingElement*>(c);
  if (c->IsA(Trellis::InstructionState))
    return static_cast<OspreyProcessingElement*>(static_cast<InstructionState*>(c)->currentProcessingElement);
  return nullptr;
}

// The input port of input number n of a processing element.
inline InputPort* InputOf(OspreyProcessingElement* pe, uint32_t n) {
  // Only inputs 0, 1 and 2 exist. Any other n fails the assertion.
  switch (n) {
    case 0:
      return &pe->input0;
    case 1:
      return &pe->input1;
    case 2:
      return &pe->input2;
    default:
      TRELLIS_ASSERT(n <= 2);
      return nullptr;
  }
}

// Only row and column are compared. Any other fields of Location are ignored.
inline bool SameLocation(const Location& a, const Location& b) { return a.row == b.row && a.column == b.column; }

void PrintName(std::ostream& os, const Component* c) {
  if (c == nullptr)
    os << "NULL";
  else
    os << c->FullName();
}

}  // namespace

// ---------------------------------------------------------------------------
// RoutedMessage and RoutingInfo

bool OspreyCluster::RoutedMessage::SameIdBefore(const RoutedMessage& o) const {
  // This is a strict order on destination alone. Equal destinations are never before each other, a
  // null destination comes first, and after that ports are ordered by full name, with Sequence
  // breaking ties.
  if (dst == o.dst) return false;
  if (dst == nullptr || o.dst == nullptr) return dst == nullptr;
  const int byName = dst->FullName().compare(o.dst->FullName());
  if (byName != 0) return byName < 0;
  return dst->Sequence() < o.dst->Sequence();
}

// Items stay sorted and hold no two equal messages. A message equal to one already held is not
// added, and the call returns false.
bool OspreyCluster::RoutedMessageBucket::Insert(const RoutedMessage& v) {
  // Messages mostly come in the order of their ids: after the last one.
  if (items.empty() || items.back() < v) {
    items.push_back(v);
    return true;
  }
  auto at = std::lower_bound(items.begin(), items.end(), v);
  if (at != items.end() && !(v < *at)) return false;  // already there
  items.insert(at, v);
  return true;
}

// The bucket must not be empty. Erasing the front shifts every remaining item.
OspreyCluster::RoutedMessage OspreyCluster::RoutedMessageBucket::TakeFirst() {
  RoutedMessage v = items.front();
  items.erase(items.begin());
  return v;
}

OspreyCluster::RoutedMessage OspreyCluster::RoutedMessageBucket::TakeLast() {
  RoutedMessage v = items.back();
  items.pop_back();
  return v;
}

OspreyCluster::RoutingInfo::RoutingInfo()
    : message(nullptr), dst(nullptr), srcDomainPort(nullptr), dstDomainPort(nullptr), srcDomainBus(nullptr),
      dstDomainBus(nullptr), srcDomain(nullptr), dstDomain(nullptr), srcPE(nullptr), dstPE(nullptr),
      isGoingOutsideCluster(false), isGoingToInstruction(false), isGoingToStoreBuffer(false),
      isGoingToL2Cache(false), isFromOutsideCluster(false), isFromStoreBuffer(false), isFromInstruction(false),
      isFromL2Cache(false) {}

OspreyCluster::RoutingInfo::~RoutingInfo() {}

void OspreyCluster::RoutingInfo::Print(std::ostream& os) const {
  if (message == nullptr)
    os << "NULL";
  else
    os << *message;
  os << " to ";
  PrintName(os, dst);
  os << std::endl;
  os << "\tsrcDomainBus: ";
  PrintName(os, srcDomainBus);
  os << std::endl << "\tsrcDomainPort: ";
  PrintName(os, srcDomainPort);
  os << std::endl << "\tdstDomainBus: ";
  PrintName(os, dstDomainBus);
  os << std::endl << "\tdstDomainPort: ";
  PrintName(os, dstDomainPort);
  os << std::endl << "\tsrcDomain: ";
  PrintName(os, srcDomain);
  os << std::endl << "\tdstDomain: ";
  PrintName(os, dstDomain);
  os << std::endl << "\tsrcPE: ";
  PrintName(os, srcPE);
  os << std::endl << "\tdstPE: ";
  PrintName(os, dstPE);
  os << std::endl << "\tdst: ";
  PrintName(os, dst);
  os << std::endl;
  os << "\tisGoingOutsideCluster: " << (isGoingOutsideCluster ? 1 : 0) << std::endl;
  os << "\tisGoingToInstruction: " << (isGoingToInstruction ? 1 : 0) << std::endl;
  os << "\tisGoingToStoreBuffer: " << (isGoingToStoreBuffer ? 1 : 0) << std::endl;
  os << "\tisFromOutsideCluster: " << (isFromOutsideCluster ? 1 : 0) << std::endl;
  os << "\tisFromStoreBuffer: " << (isFromStoreBuffer ? 1 : 0) << std::endl;
  os << "\tisFromInstruction: " << (isFromInstruction ? 1 : 0) << std::endl;
}

// ---------------------------------------------------------------------------
// Construction and wiring

namespace {
// A component with no domain counts as being at cycle 0.
Cycle CycleOf(const Component* c) { return c->GetDomain() != nullptr ? c->GetDomain()->CurrentCycle : 0; }
}  // namespace

OspreyCluster::OspreyCluster(Component* aSimulator, OspreyClusterOptions* anOptions, const std::string& name)
    : TrellisNetworkedComponent(aSimulator, name), simulator(aSimulator), domains(), networkSwitch(nullptr),
      storeBuffer(nullptr), l2Cache(nullptr), options(anOptions), output(nullptr), location(),
      delayedMessages(CycleOf(aSimulator), 16), rejectedMessages(), messageBuffers(), usedMessageBuffers(0),
      substrate(nullptr), switchStoreBufferInput(nullptr), switchL2DataCacheInput(nullptr),
      storeBufferLocalInput(nullptr), storeBufferRemoteInput(nullptr), l2CacheInput(nullptr), routes() {
  TRELLIS_ASSERT(options != nullptr);
  // No cycle asked for yet.
  scheduledCycles.fill(~Cycle(0));
  // Messages whose route has zero delay leave at once through this port instead of waiting in
  // delayedMessages.
  output = MakeChild<NoDelayOutputPort>(this, nullptr, "NoDelayOutput");
  JoinClass(Trellis::ClusterComponent);
}

OspreyCluster::~OspreyCluster() {
  // The cluster owns every buffer it ever made, including those not used this cycle.
  for (MessageBuffer* b : messageBuffers) delete b;
}

void OspreyCluster::SetSwitchPorts(PortLookup storeBufferInput, PortLookup l2DataCacheInput,
                                   DomainInputLookup domainInput) {
  switchStoreBufferInputLookup = std::move(storeBufferInput);
  switchL2DataCacheInputLookup = std::move(l2DataCacheInput);
  switchDomainInputLookup = std::move(domainInput);
  switchStoreBufferInput = nullptr;
  switchL2DataCacheInput = nullptr;
  for (InputPort*& p : switchDomainInputs) p = nullptr;
  // Cached routes hold the resolved port pointers, so changing any lookup must drop them;
  // otherwise messages would keep going to the old ports.
  routes.Clear();
}

void OspreyCluster::SetStoreBufferPorts(PortLookup localInput, PortLookup remoteInput) {
  storeBufferLocalInputLookup = std::move(localInput);
  storeBufferRemoteInputLookup = std::move(remoteInput);
  storeBufferLocalInput = nullptr;
  storeBufferRemoteInput = nullptr;
  routes.Clear();
}

void OspreyCluster::SetL2CachePort(PortLookup inputPort) {
  l2CacheInputLookup = std::move(inputPort);
  l2CacheInput = nullptr;
  routes.Clear();
}

// switchDomainInputs stays parallel to domains: entry i caches the switch input for domains[i].
void OspreyCluster::AddDomain(OspreyDomain* d) {
  domains.push_back(d);
  switchDomainInputs.push_back(nullptr);
  routes.Clear();
}

OspreyDomain* OspreyCluster::GetDomain(int index) const {
  TRELLIS_ASSERT(index >= 0 && static_cast<std::size_t>(index) < domains.size());
  return domains[static_cast<std::size_t>(index)];
}

namespace {
// A lookup runs only while the cache is null, so a lookup that returns null is tried again on the
// next call. When no lookup is set, the cached value, which may be null, is returned.
inline InputPort* Resolve(InputPort*& cached, const OspreyCluster::PortLookup& lookup) {
  if (cached == nullptr && lookup) cached = lookup();
  return cached;
}
}  // namespace

InputPort* OspreyCluster::SwitchStoreBufferInput() {
  return Resolve(switchStoreBufferInput, switchStoreBufferInputLookup);
}
InputPort* OspreyCluster::SwitchL2DataCacheInput() {
  return Resolve(switchL2DataCacheInput, switchL2DataCacheInputLookup);
}
InputPort* OspreyCluster::StoreBufferLocalInput() {
  return Resolve(storeBufferLocalInput, storeBufferLocalInputLookup);
}
InputPort* OspreyCluster::StoreBufferRemoteInput() {
  return Resolve(storeBufferRemoteInput, storeBufferRemoteInputLookup);
}
InputPort* OspreyCluster::L2CacheInput() { return Resolve(l2CacheInput, l2CacheInputLookup); }

// The port is cached only for a domain added with AddDomain. For any other domain the lookup runs
// on every call, and with no lookup set the result is null.
InputPort* OspreyCluster::SwitchDomainInput(OspreyDomain* sourceDomain, const Location& domainLocation) {
  if (!switchDomainInputLookup) return nullptr;
  for (std::size_t i = 0; i < domains.size(); ++i) {
    if (domains[i] != sourceDomain) continue;
    if (switchDomainInputs[i] == nullptr) switchDomainInputs[i] = switchDomainInputLookup(domainLocation);
    return switchDomainInputs[i];
  }
  return switchDomainInputLookup(domainLocation);
}

// The substrate is found once through the simulator that owns this cluster. It must be an
// OspreySubstrate, or the assertion fails.
OspreySubstrate* OspreyCluster::Substrate() {
  if (substrate == nullptr) {
    SimpleSimulator* sim = dynamic_cast<SimpleSimulator*>(GetDomain());
    if (sim != nullptr) substrate = dynamic_cast<OspreySubstrate*>(sim->substrate);
    TRELLIS_ASSERT(substrate != nullptr);
  }
  return substrate;
}

// An uncached domain is returned whichever cluster it belongs to. A cached domain is returned only
// if it belongs to this cluster. An instruction or element gives the domain of its element.
OspreyDomain* OspreyCluster::WhichDomain(TrellisNetworkedComponent* c) const {
  if (c == nullptr) return nullptr;
  if (c->IsA(Trellis::UncachedDomainComponent)) return static_cast<OspreyDomain*>(c);
  if (c->IsA(Trellis::DomainComponent)) {
    OspreyDomain* d = static_cast<OspreyDomain*>(c);
    return d->GetCluster() == this ? d : nullptr;
  }
  if (c->IsA(Trellis::InstructionState) || c->IsA(Trellis::ProcessingElement)) {
    OspreyProcessingElement* pe = ElementOf(c);
    return pe != nullptr ? pe->Domain() : nullptr;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Routing

void OspreyCluster::ReceiveMessage(MessageConstRef m) {
  // The route is looked up, or built once, from the message's endpoints. Its counters are then
  // raised, its hops are booked all-or-nothing, and the message is either refused, sent at once,
  // or kept until its due cycle.
  TrellisMessageConstRef inner = UnwrapMessage(m).downcast_or_abort<TrellisMessage>();
  const Route& route = RouteOf(inner);
  // The counters rise before booking, so a refused message that is resent is counted again each
  // time it arrives.
  for (uint32_t i = 0; i < route.counterCount; ++i) ++*route.counters[i];
  const uint32_t delay = route.delay;
  InputPort* const dst = route.Destination();
  if (!Book(route)) {
    // Nothing was booked; the sender resends by its own rules.
    RejectMessage(m);
    return;
  }
  if (delay == 0) {
    // The final port answers the sender's own buffer.
    output->SendMessageOrFail(m, dst);
    return;
  }
  AcceptMessage(m);
  RoutedMessage routed(std::move(inner), dst);
  TRELLIS_ASSERT(!routed.message.isNull());
  // For example, a message arriving at cycle 100 on a route with delay 3 is kept until cycle 103.
  const Cycle due = GetDomain()->CurrentCycle + delay;
  delayedMessages.Push(routed, due);
  ScheduleFor(due);
}

void OspreyCluster::ScheduleFor(Cycle due) {
  // Each due cycle maps to the slot due modulo the array size, and a due already asked for in its
  // slot is not asked again. Two due cycles that differ by a multiple of the size share a slot:
  // the later one overwrites the earlier, so asking again for the earlier one schedules it twice.
  Cycle& asked = scheduledCycles[due % scheduledCycles.size()];
  if (asked == due) return;
  asked = due;
  Schedule(static_cast<unsigned>(due - GetDomain()->CurrentCycle));
}

namespace {
// The sides a component is on, one bit each.
inline uint32_t SidesOf(const TrellisNetworkedComponent* c) {
  // Bit 1 is instruction side, bit 2 is store buffer side and bit 4 is L2 side. A component on
  // none of the three sides gives 0.
  return (IsInstructionSide(c) ? 1u : 0u) | (IsStoreBufferSide(c) ? 2u : 0u) | (IsL2Side(c) ? 4u : 0u);
}
}  // namespace

bool OspreyCluster::RouteKey::operator==(const RouteKey& o) const {
  return srcPE == o.srcPE && dstPE == o.dstPE && srcDomainColumn == o.srcDomainColumn &&
         srcDomainRow == o.srcDomainRow && dstDomainColumn == o.dstDomainColumn && dstDomainRow == o.dstDomainRow &&
         dstInput == o.dstInput && sides == o.sides;
}

inline std::size_t OspreyCluster::RouteKeyHash::operator()(const RouteKey& k) const {
  // The four domain coordinates are placed 16 bits apart. Coordinates wider than 16 bits overlap,
  // which only makes collisions more likely, since operator== decides equality.
  const uint64_t domains = (uint64_t(k.srcDomainColumn) << 48) ^ (uint64_t(k.srcDomainRow) << 32) ^
                           (uint64_t(k.dstDomainColumn) << 16) ^ k.dstDomainRow;
  uint64_t h = reinterpret_cast<uintptr_t>(k.srcPE) * 0x9E3779B97F4A7C15ull;
  h ^= reinterpret_cast<uintptr_t>(k.dstPE) * 0xC2B2AE3D27D4EB4Full;
  h ^= domains * 0x165667B19E3779F9ull;
  h ^= (uint64_t(k.dstInput) << 8 | k.sides) * 0x27D4EB2F165667C5ull;
  return static_cast<std::size_t>(h ^ (h >> 32));
}

inline const OspreyCluster::Route& OspreyCluster::RouteOf(const TrellisMessageConstRef& m) {
  const MessageData& md = m->metaData;
  const TrellisNetworkedComponent* const srcC = m->src.src;
  const TrellisNetworkedComponent* const dstC = m->dst.dst;
  RouteKey key;
  // The key holds elements rather than components, so messages between different instances on the
  // same pair of elements share one route.
  key.srcPE = ElementOf(m->src.src);
  key.dstPE = ElementOf(m->dst.dst);
  key.srcDomainColumn = md.srcFixedDomainLoc.column;
  key.srcDomainRow = md.srcFixedDomainLoc.row;
  key.dstDomainColumn = md.dstFixedDomainLoc.column;
  key.dstDomainRow = md.dstFixedDomainLoc.row;
  key.dstInput = m->dst.inputNumber;
  // Bits 0 to 2 are the source's sides and bits 3 to 5 the destination's. Bit 6 is set when the
  // source is outside this cluster and bit 7 when the destination is. An instruction sending to a
  // store buffer in this cluster gives 1 | 2 << 3 = 0x11.
  key.sides = SidesOf(srcC) | SidesOf(dstC) << 3 | (SameLocation(md.srcFixedClusterLoc, location) ? 0u : 1u << 6) |
              (SameLocation(md.dstFixedClusterLoc, location) ? 0u : 1u << 7);
  // The routing information, delay class and hops are worked out only the first time a key is
  // seen. Later messages with the same key reuse the stored route.
  if (const Route* kept = routes.Find(key)) return *kept;
  return AddRoute(m, key);
}

const OspreyCluster::Route& OspreyCluster::AddRoute(const TrellisMessageConstRef& m, const RouteKey& key) {
  const RoutingInfo info = CollectRoutingInformation(m);
  const RouteClass c = GetDelayClass(info);
  Route route;
  SetHops(info, *c.delay, GetDomain(), route);
  OspreyClusterOptions& o = *options;
  // There are up to ten counters: the eight direction counters that apply and then the class's one
  // or two counts. Only those that are not null are kept, in this order.
  Counter* const counted[] = {
      info.isGoingOutsideCluster ? &o.messagesToNetwork : nullptr,
      info.isGoingToInstruction ? &o.messagesToInstruction : nullptr,
      info.isGoingToStoreBuffer ? &o.messagesToStoreBuffer : nullptr,
      info.isGoingToL2Cache ? &o.messagesToL2Cache : nullptr,
      info.isFromOutsideCluster ? &o.messagesFromNetwork : nullptr,
      info.isFromStoreBuffer ? &o.messagesFromStoreBuffer : nullptr,
      info.isFromInstruction ? &o.messagesFromInstruction : nullptr,
      info.isFromL2Cache ? &o.messagesFromL2Cache : nullptr,
      c.count,
      c.alsoCount};
  route.counterCount = 0;
  for (Counter* counter : counted)
    if (counter != nullptr) route.counters[route.counterCount++] = counter;
  return routes.Add(key, route);
}

OspreyCluster::RoutingInfo OspreyCluster::CollectRoutingInformation(const TrellisMessageConstRef& m) {
  RoutingInfo info;
  info.message = m.operator->();
  const MessageData& md = m->metaData;
  TrellisNetworkedComponent* const dstC = m->dst.dst;
  TrellisNetworkedComponent* const srcC = m->src.src;

  // Whether the message crosses the cluster is decided only by comparing its fixed cluster
  // locations with this cluster's location.
  info.isGoingOutsideCluster = !SameLocation(md.dstFixedClusterLoc, location);
  info.isGoingToInstruction = IsInstructionSide(dstC);
  info.isGoingToStoreBuffer = IsStoreBufferSide(dstC);
  info.isGoingToL2Cache = IsL2Side(dstC);
  info.isFromOutsideCluster = !SameLocation(md.srcFixedClusterLoc, location);
  info.isFromStoreBuffer = IsStoreBufferSide(srcC);
  info.isFromInstruction = IsInstructionSide(srcC);
  info.isFromL2Cache = IsL2Side(srcC);

  OspreySubstrate* s = Substrate();
  info.srcDomain = s->GetDomain(md.srcFixedDomainLoc);
  TRELLIS_ASSERT(info.srcDomain != nullptr);
  if (info.isFromOutsideCluster)
    TRELLIS_ASSERT(info.srcDomain->GetCluster() != this);
  else
    TRELLIS_ASSERT(info.srcDomain->GetCluster() == this);

  info.srcPE = ElementOf(srcC);

  // Leaving the cluster is tested before the kind of destination, so a message bound for another
  // cluster goes to the switch whatever component it finally reaches.
  if (info.isGoingOutsideCluster) {
    if (info.isFromInstruction) {
      // An instruction leaving the cluster first passes its domain's outgoing bus and port, then
      // the switch input kept for that domain.
      info.dst = SwitchDomainInput(info.srcDomain, md.srcFixedDomainLoc);
      info.srcDomainPort = info.srcDomain->outFromInternalPEsInput;
      info.srcDomainBus = info.srcDomain->GetBusForOutgoingMessage(info.srcPE);
    } else if (info.isFromStoreBuffer) {
      info.dst = SwitchStoreBufferInput();
    } else if (info.isFromL2Cache) {
      info.dst = SwitchL2DataCacheInput();
    } else {
      TRELLIS_ASSERT(info.isFromInstruction || info.isFromStoreBuffer || info.isFromL2Cache);
    }
  } else if (info.isGoingToInstruction) {
    info.dstDomain = s->GetDomain(md.dstFixedDomainLoc);
    TRELLIS_ASSERT(info.dstDomain != nullptr);
    TRELLIS_ASSERT(info.dstDomain->GetCluster() == this);
    if (info.isFromOutsideCluster)
      info.dstDomainPort = info.dstDomain->inFromNetworkSwitchInput;
    else if (info.isFromInstruction)
      info.dstDomainPort = info.dstDomain->inFromOtherDomainsInput;
    else if (info.isFromStoreBuffer)
      info.dstDomainPort = info.dstDomain->inFromStoreBufferInput;
    else
      TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromInstruction || info.isFromStoreBuffer);
    if (info.isFromInstruction) {
      // Also when the source lies in another cluster: its bus and outgoing
      // port there are booked as well.
      info.srcDomainPort = info.srcDomain->outFromInternalPEsInput;
      info.srcDomainBus = info.srcDomain->GetBusForOutgoingMessage(info.srcPE);
    }
    TRELLIS_ASSERT(dstC->IsA(Trellis::ProcessingElement) || dstC->IsA(Trellis::InstructionState));
    info.dstPE = ElementOf(dstC);
    TRELLIS_ASSERT(info.dstPE != nullptr);
    info.dst = InputOf(info.dstPE, m->dst.inputNumber);
    if (info.isFromStoreBuffer)
      info.dstDomainBus = info.dstDomain->GetMemoryBus();
    else if (info.isFromInstruction)
      info.dstDomainBus = info.dstDomain->GetNetworkBus();
    else
      TRELLIS_ASSERT(info.isFromStoreBuffer || info.isFromInstruction);
    // Within one domain there is no destination domain port or bus. Within one element there is no
    // source port or bus either, so the route is only the element's input port.
    if (info.dstDomain == info.srcDomain) {
      info.dstDomainPort = nullptr;
      info.dstDomainBus = nullptr;
      if (info.dstPE == info.srcPE) {
        info.srcDomainPort = nullptr;
        info.srcDomainBus = nullptr;
      }
    }
  } else if (info.isGoingToStoreBuffer) {
    // A store buffer gets traffic from outside the cluster on its remote input and everything else
    // on its local input.
    if (info.isFromOutsideCluster) {
      info.dst = StoreBufferRemoteInput();
    } else if (info.isFromL2Cache) {
      info.dst = StoreBufferLocalInput();
    } else if (info.isFromInstruction) {
      info.dst = StoreBufferLocalInput();
      info.srcDomainPort = info.srcDomain->outFromInternalPEsInput;
      info.srcDomainBus = info.srcDomain->GetBusForOutgoingMessage(info.srcPE);
    } else {
      SimOutput::cout << "Trouble routing " << *m << "\n" << info << std::endl;
      SimOutput::cout.flush();
      TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromL2Cache || info.isFromInstruction);
    }
  } else if (info.isGoingToL2Cache) {
    if (info.isFromOutsideCluster || info.isFromStoreBuffer)
      info.dst = L2CacheInput();
    else
      TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromStoreBuffer);
  } else {
    TRELLIS_ASSERT(info.isGoingOutsideCluster || info.isGoingToInstruction || info.isGoingToStoreBuffer ||
                   info.isGoingToL2Cache);
  }

  return info;
}

// This counts the class's one or two counters each time it is called and returns its delay.
// AddRoute instead stores the same counters so that ReceiveMessage raises them for each message.
uint32_t OspreyCluster::GetDelay(const RoutingInfo& info) {
  const RouteClass c = GetDelayClass(info);
  ++*c.count;
  if (c.alsoCount != nullptr) ++*c.alsoCount;
  return *c.delay;
}

// The cases are tested in the same order as in CollectRoutingInformation. An instruction going to
// the network also raises instructionToNonLocalStoreBufferCount. Instruction-to-instruction
// traffic is split into same element, same domain and other domain.
OspreyCluster::RouteClass OspreyCluster::GetDelayClass(const RoutingInfo& info) {
  OspreyClusterOptions& o = *options;
  if (info.isGoingOutsideCluster) {
    if (info.isFromStoreBuffer)
      return RouteClass{&o.storeBufferToNetwork, &o.storeBufferToNetworkCount, nullptr};
    if (info.isFromInstruction)
      return RouteClass{&o.instructionToNetwork, &o.instructionToNetworkCount,
                        &o.instructionToNonLocalStoreBufferCount};
    if (info.isFromL2Cache)
      return RouteClass{&o.l2CacheToNetwork, &o.l2CacheToNetworkCount, nullptr};
    TRELLIS_ASSERT(info.isFromStoreBuffer || info.isFromInstruction || info.isFromL2Cache);
  } else if (info.isGoingToInstruction) {
    if (info.isFromOutsideCluster)
      return RouteClass{&o.networkToInstruction, &o.networkToInstructionCount, nullptr};
    if (info.isFromStoreBuffer)
      return RouteClass{&o.storeBufferToInstruction, &o.storeBufferToInstructionCount, nullptr};
    if (info.isFromInstruction) {
      if (info.dstPE == info.srcPE)
        return RouteClass{&o.instructionToInstructionSamePE, &o.instructionToInstructionSamePECount, nullptr};
      if (info.dstDomain == info.srcDomain)
        return RouteClass{&o.instructionToInstructionIntraDomain, &o.instructionToInstructionIntraDomainCount,
                          nullptr};
      return RouteClass{&o.instructionToInstructionInterDomain, &o.instructionToInstructionInterDomainCount,
                        nullptr};
    }
    TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromStoreBuffer || info.isFromInstruction);
  } else if (info.isGoingToStoreBuffer) {
    if (info.isFromOutsideCluster)
      return RouteClass{&o.networkToStoreBuffer, &o.networkToStoreBufferCount, nullptr};
    if (info.isFromInstruction)
      return RouteClass{&o.instructionToStoreBuffer, &o.instructionToStoreBufferCount, nullptr};
    if (info.isFromL2Cache)
      return RouteClass{&o.l2CacheToStoreBuffer, &o.l2CacheToStoreBufferCount, nullptr};
    TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromInstruction || info.isFromL2Cache);
  } else if (info.isGoingToL2Cache) {
    if (info.isFromOutsideCluster)
      return RouteClass{&o.networkToL2Cache, &o.networkToL2CacheCount, nullptr};
    if (info.isFromStoreBuffer)
      return RouteClass{&o.storeBufferToL2Cache, &o.storeBufferToL2CacheCount, nullptr};
    TRELLIS_ASSERT(info.isFromOutsideCluster || info.isFromStoreBuffer);
  }
  TRELLIS_ASSERT(info.isGoingOutsideCluster || info.isGoingToInstruction || info.isGoingToStoreBuffer ||
                 info.isGoingToL2Cache);
  // When no case matched, all three pointers are null.
  return RouteClass{nullptr, nullptr, nullptr};
}

// Hops are kept in travel order: source bus, source port, destination port, destination bus, then
// the destination itself. That is at most five, the size of Book's uses array.
void OspreyCluster::SetHops(const RoutingInfo& info, uint32_t delay, const Domain* domain, Route& route) {
  TRELLIS_ASSERT(info.dst != nullptr);
  uint32_t count = 0;
  if (info.srcDomainBus != nullptr) route.hops[count++] = info.srcDomainBus;
  if (info.srcDomainPort != nullptr) route.hops[count++] = info.srcDomainPort;
  if (info.dstDomainPort != nullptr) route.hops[count++] = info.dstDomainPort;
  if (info.dstDomainBus != nullptr) route.hops[count++] = info.dstDomainBus;
  route.hops[count++] = info.dst;
  route.hopCount = count;
  route.delay = delay;
  for (uint32_t i = 0; i < count; ++i) {
    route.slots[i] = route.hops[i]->ArrivalSlots();
    // A booking reads the cluster's cycle once for every ring it asks: a ring
    // that follows another domain's cycle is asked through its port.
    if (route.slots[i] != nullptr && route.slots[i]->Owner()->GetDomain() != domain) route.slots[i] = nullptr;
    // The delay is spread over the hops by integer division, and the last hop always gets the full
    // delay. For example, delay 7 over 3 hops gives offsets 2, 4 and 7.
    route.offsets[i] = static_cast<uint32_t>(delay * (i + 1)) / count;
    // Each ring reaches its hop's offset before any booking asks it.
    if (route.slots[i] != nullptr) route.slots[i]->ResizeIfNeeded(route.offsets[i]);
  }
  // The destination element's answer counts only for a message that stays
  // in the cluster and goes to an instruction.
  route.countsElementAnswer = info.isGoingToInstruction && !info.isGoingOutsideCluster;
}

namespace {
// Asks hop i of the route for its arrival at its offset from now; a hop
// booked in its own ring leaves there the count that the taking uses.
template <class Route>
inline bool AskHop(const Route& route, uint32_t i, Cycle now, uint32_t*& uses) {
  // A hop with no ring of its own is asked through its port. Otherwise uses is set to the ring's
  // count for the slot at now plus the offset, so Book can take that slot later without finding it
  // again.
  Contendable* const ring = route.slots[i];
  if (ring == nullptr) return route.hops[i]->CanScheduleFutureArrival(route.offsets[i]);
  uses = &ring->CountAt(now, route.offsets[i]);
  return ring->HasRoom(*uses);
}
}  // namespace

bool OspreyCluster::Book(const Route& route) {
  // hopCount is at least 1, because SetHops always adds the destination.
  const uint32_t last = route.hopCount - 1;
  const Cycle now = GetDomain()->CurrentCycle;
  // The count of each ring's slot, found once for the asking and the taking.
  uint32_t* uses[5];
  // If any hop before the last is full, the call returns false before anything is taken, and the
  // element's answer is not counted.
  for (uint32_t i = 0; i < last; ++i)
    if (!AskHop(route, i, now, uses[i])) return false;
  // The destination's answer, counted when it is an element's.
  const bool ok = AskHop(route, last, now, uses[last]);
  if (route.countsElementAnswer) {
    if (ok)
      ++options->peAccepts;
    else
      ++options->peRejects;
  }
  if (!ok) return false;
  // Nothing is taken until every hop has said yes, so a route is booked whole or not at all.
  for (uint32_t i = 0; i <= last; ++i) {
    if (route.slots[i] != nullptr)
      route.slots[i]->TakeAt(*uses[i]);
    else
      route.hops[i]->ScheduleFutureArrival(route.offsets[i]);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Delivery of kept messages

void OspreyCluster::SendRoutedMessageFromBuffer(const RoutedMessage& routed) {
  // Buffers are made only when all existing ones are in use this cycle, and they are reused in
  // later cycles. DoEndCycle sets the count back to zero.
  if (usedMessageBuffers == messageBuffers.size()) messageBuffers.push_back(new MessageBuffer());
  MessageBuffer* b = messageBuffers[usedMessageBuffers++];
  b->Write(routed.message);
  b->Reject();
  b->Target(routed.dst);
  SendBufferedMessage(b);
}

bool OspreyCluster::DoStartCycle() {
  // DoEndCycle must have run since the last start, releasing every buffer.
  TRELLIS_ASSERT(usedMessageBuffers == 0);
  // Refused ones first, oldest first. Delivery may call back into this
  // cluster (a store buffer that sends at once), which never touches this
  // list, so it can be walked in place.
  for (const RoutedMessage& r : rejectedMessages) SendRoutedMessageFromBuffer(r);
  rejectedMessages.clear();
  const Cycle now = GetDomain()->CurrentCycle;
  // Refused messages go out before those coming due this cycle, so a message that was refused
  // keeps its place ahead of newer traffic.
  while (delayedMessages.ItemsRemain(now)) {
    RoutedMessage r = delayedMessages.Pop(now);
    TRELLIS_ASSERT(!r.message.isNull());
    SendRoutedMessageFromBuffer(r);
  }
  return true;
}

bool OspreyCluster::DoReceive(MessageVector* /*messages*/) {
  // Every message is handled inside ReceiveMessage.
  TRELLIS_ASSERT(0);
  return false;
}

bool OspreyCluster::DoEndCycle() {
  // A buffer still holding a message that was not sent means it was refused. It is kept, in send
  // order, for DoStartCycle to resend first next cycle, which Schedule(1) asks for.
  for (std::size_t i = 0; i < usedMessageBuffers; ++i) {
    MessageBuffer* b = messageBuffers[i];
    if (!b->isEmpty() && !b->MessageWasSent())
      rejectedMessages.push_back(
          RoutedMessage(b->Read().static_downcast<const TrellisMessage>(), static_cast<InputPort*>(b->Target())));
    b->Clear();
  }
  usedMessageBuffers = 0;
  if (!rejectedMessages.empty()) Schedule(1);
  return true;
}
