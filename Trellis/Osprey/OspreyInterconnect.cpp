// The detailed machine's interconnect "orb": preparing each message before it
// is sent (count, residence of its ends, stamps) and magic routing's delivery.
#include "Trellis/Osprey/OspreyInterconnect.h"

#include <type_traits>
#include <typeinfo>

#include "Core/Domain.h"
#include "Core/VisTool.h"
#include "Core/VisToolEvent.h"
#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Assert.h"

OspreyInterconnect::OspreyInterconnect(Component* parent, const std::string& name)
    : SimpleInterconnect(parent, name), lastCycleStarted(0), simulator(nullptr), magicBuffers(),
      uncachedElement(nullptr) {}

OspreyInterconnect::~OspreyInterconnect() {}

void OspreyInterconnect::Compute() {}

void OspreyInterconnect::Reset() {}

OspreySubstrate* OspreyInterconnect::GetSubstrate() const { return static_cast<OspreySubstrate*>(substrate); }

// ---- What the interconnect uses of its simulator ----

// What LogMessage counts, without its copy of the handle.
void OspreyInterconnect::CountMessage(const TrellisMessageConstRef&) { ++simulator->messagesSentCount; }

OspreyPlacementStrategy::RequestResult OspreyInterconnect::RequireInstruction(OspreyInstructionState* inst,
                                                                              const TrellisMessageConstRef& m,
                                                                              LocationVector& newLocations,
                                                                              InstanceVector& newInstructions,
                                                                              InstanceVector& oldInstructions) {
  OspreyPlacementStrategy* strategy = simulator->placementStrategy;
  TRELLIS_ASSERT(strategy != nullptr);
  return strategy->RequireInstruction(inst, m, newLocations, newInstructions, oldInstructions);
}

bool OspreyInterconnect::TracingMessages() const { return simulator != nullptr && simulator->doTraceMessages; }

void OspreyInterconnect::WriteMessageSend(const Location& from, const Location& to) {
  simulator->vis.WriteEvent(
      RefCount::Reference<const VisToolEvent>(new MessageSend(GetDomain()->CurrentCycle, 0, from, to)));
}

AbstractProcessingElement* OspreyInterconnect::LookUpUncachedElement() {
  // The substrate answers its uncached element for that element's own
  // location, outside every grid.
  uncachedElement = GetSubstrate()->Get(Location(Location::MAX_COLUMN, Location::MAX_ROW));
  TRELLIS_ASSERT(uncachedElement != nullptr);
  return uncachedElement;
}

bool OspreyInterconnect::OnUncachedElement(TrellisNetworkedComponent* c) {
  return c != nullptr && c->IsA(Trellis::InstructionState) &&
         static_cast<InstructionState*>(c)->currentProcessingElement == UncachedElement();
}

// ---- Preparation ----

namespace {
// Stamps one end at element location at. Its cluster and domain locations
// are worked out again only when at differs from the location stamped
// before: a message's three locations of an end always agree, since a new
// message holds (0, 0) for all of them, and a message sent again mostly
// goes between the same two elements.
inline void StampEnd(const OspreySubstrate& s, const Location& at, Location& fixed, Location& cluster,
                     Location& domain) {
  if (at == fixed) return;
  fixed = at;
  cluster = s.ProcessingElementLocationToStoreBufferLocation(at);
  domain = s.ProcessingElementLocationToDomainLocation(at);
}

// The class that declares a member function of GetLocation's form.
template <class C>
C* DeclaredIn(Location (C::*)(const TrellisMessageConstRef&));

// Where an end stands, read in place for the two commonest kinds of end: a
// grid element stands at its location, an instance at its element's. Those
// are the bodies of TrellisNetworkedComponent::GetLocation and
// InstructionState::GetLocation, which neither class replaces (checked
// here). Null for any other class of end, and for an instance on no
// element: those are asked.
static_assert(std::is_same_v<decltype(DeclaredIn(&OspreyProcessingElement::GetLocation)), TrellisNetworkedComponent*>);
static_assert(std::is_same_v<decltype(DeclaredIn(&OspreyInstructionState::GetLocation)), InstructionState*>);

inline const Location* KnownLocationOf(const TrellisNetworkedComponent* c) {
  if (&typeid(*c) == &typeid(OspreyInstructionState)) {
    const AbstractProcessingElement* pe = static_cast<const InstructionState*>(c)->currentProcessingElement;
    if (pe != nullptr && &typeid(*pe) == &typeid(OspreyProcessingElement)) return &pe->location;
  } else if (&typeid(*c) == &typeid(OspreyProcessingElement)) {
    return &c->location;
  }
  return nullptr;
}

// Stamps the end c of message m.
inline void StampEnd(const OspreySubstrate& s, TrellisNetworkedComponent* c, const TrellisMessageConstRef& m,
                     Location& fixed, Location& cluster, Location& domain) {
  if (const Location* at = KnownLocationOf(c))
    StampEnd(s, *at, fixed, cluster, domain);
  else
    StampEnd(s, c->GetLocation(m), fixed, cluster, domain);
}

// Stamps the source end of message m (an injected message, without a
// source, comes from the corner).
[[gnu::always_inline]] inline void StampSource(const OspreySubstrate& s, const TrellisMessageConstRef& m,
                                               MessageData& md) {
  if (m->src.src != nullptr)
    StampEnd(s, m->src.src, m, md.srcFixedLoc, md.srcFixedClusterLoc, md.srcFixedDomainLoc);
  else
    StampEnd(s, Location(0, 0), md.srcFixedLoc, md.srcFixedClusterLoc, md.srcFixedDomainLoc);
  TRELLIS_ASSERT(md.srcFixedLoc.column < 10000 && md.srcFixedLoc.row < 10000);
}
}  // namespace

// Stamps the fixed locations (processing element, cluster, domain) of both
// ends and the send cycle; inlined into each preparation.
[[gnu::always_inline]] inline void OspreyInterconnect::Stamp(const TrellisMessageConstRef& v) {
  const OspreySubstrate& s = *GetSubstrate();
  MessageData& md = v->metaData;
  TrellisNetworkedComponent* srcComponent = v->src.src;
  TrellisNetworkedComponent* dstComponent = v->dst.dst;
  TRELLIS_ASSERT(dstComponent != nullptr);

  StampSource(s, v, md);
  StampEnd(s, dstComponent, v, md.dstFixedLoc, md.dstFixedClusterLoc, md.dstFixedDomainLoc);
  TRELLIS_ASSERT(md.dstFixedLoc.column < 10000 && md.dstFixedLoc.row < 10000);

  // The switch first: it is off in nearly every cycle.
  if (TracingMessages() && srcComponent != nullptr && srcComponent->IsA(Trellis::InstanceOrElement) &&
      dstComponent->IsA(Trellis::InstanceOrElement))
    WriteMessageSend(md.srcFixedLoc, md.dstFixedLoc);

  md.sendCycle = GetDomain()->CurrentCycle;
}

// Makes both ends resident, then stamps; inlined into each preparation.
[[gnu::always_inline]] inline void OspreyInterconnect::PlaceAndStamp(const TrellisMessageConstRef& v) {
  // Both ends resident on the grid is the common case: two class tests and
  // two comparisons.
  if (OnUncachedElement(v->srcInstruction) || OnUncachedElement(v->dst.dst)) [[unlikely]] {
    if (!MakeEndsResident(v)) return StampForBounce(v);
  }
  Stamp(v);
}

void OspreyInterconnect::StampForBounce(const TrellisMessageConstRef& v) {
  // The destination stays on the uncached element this cycle. The message
  // goes no further than its source's own element: the cluster there hands
  // it to the destination's holder, the uncached element, which bounces it
  // back here to be placed again.
  const OspreySubstrate& s = *GetSubstrate();
  MessageData& md = v->metaData;
  StampSource(s, v, md);
  md.dstFixedLoc = md.srcFixedLoc;
  md.dstFixedClusterLoc = md.srcFixedClusterLoc;
  md.dstFixedDomainLoc = md.srcFixedDomainLoc;
  md.sendCycle = GetDomain()->CurrentCycle;
}

void OspreyInterconnect::PrepareMessageForDelivery(const TrellisMessageConstRef& m) {
  CountMessage(m);
  PlaceAndStamp(m);
}

void OspreyInterconnect::LoadInstructionsAndSend(const TrellisMessageConstRef& routed, bool doSend) {
  TRELLIS_ASSERT(!doSend);
  PlaceAndStamp(routed);
}

bool OspreyInterconnect::RequireResident(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                         LocationVector& newLocations, InstanceVector& newInstructions,
                                         InstanceVector& oldInstructions) {
  const OspreyPlacementStrategy::RequestResult r =
      RequireInstruction(inst, m, newLocations, newInstructions, oldInstructions);
  if (r == OspreyPlacementStrategy::PLACEMENT_DEFERRED) return false;
  if (r != OspreyPlacementStrategy::ALREADY_PRESENT) DoPlacements(newLocations, newInstructions, oldInstructions);
  return true;
}

bool OspreyInterconnect::MakeEndsResident(const TrellisMessageConstRef& routed) {
  LocationVector newLocations;
  InstanceVector newInstructions;
  InstanceVector oldInstructions;
  // The source first: its placement may move the destination.
  if (OnUncachedElement(routed->srcInstruction)) {
    OspreyInstructionState* s = dynamic_cast<OspreyInstructionState*>(routed->srcInstruction);
    TRELLIS_ASSERT(s && "src");
    RequireResident(s, routed, newLocations, newInstructions, oldInstructions);
  }
  if (OnUncachedElement(routed->dst.dst)) {
    OspreyInstructionState* d = dynamic_cast<OspreyInstructionState*>(routed->dst.dst);
    TRELLIS_ASSERT(d && "dst");
    return RequireResident(d, routed, newLocations, newInstructions, oldInstructions);
  }
  return true;
}

void OspreyInterconnect::DoPlacements(LocationVector& newLocations, InstanceVector& newInstructions,
                                      InstanceVector& oldInstructions) {
  TRELLIS_ASSERT(!newInstructions.empty());
  // Every eviction first: an evicted instance may leave the very element a
  // new one goes to.
  for (OspreyInstructionState* old : oldInstructions) {
    OspreyProcessingElement* holder = dynamic_cast<OspreyProcessingElement*>(old->currentProcessingElement);
    TRELLIS_ASSERT(holder != nullptr);
    holder->RemoveInstruction(old);
  }
  TRELLIS_ASSERT(newInstructions.size() == newLocations.size());
  OspreySubstrate* s = GetSubstrate();
  for (std::size_t i = 0; i < newInstructions.size(); ++i) {
    OspreyProcessingElement* pe = dynamic_cast<OspreyProcessingElement*>(s->Get(newLocations[i]));
    TRELLIS_ASSERT(pe && "pe");
    OspreyInstructionState* inst = newInstructions[i];
    pe->AddInstruction(inst);
    if (inst->markedForPrefetch)
      inst->Prefetch();
    else
      inst->Place();
  }
}

// ---- Delivery ----

void OspreyInterconnect::SendMagicalMessage(const TrellisMessageConstRef& m, bool magicRouting) {
  PrepareMessageForDelivery(m);
  if (magicRouting && m->dst.dst != nullptr && m->dst.dst->IsA(Trellis::InstructionState)) {
    OspreyInstructionState* inst = dynamic_cast<OspreyInstructionState*>(m->dst.dst);
    OspreyProcessingElement* pe =
        inst != nullptr ? dynamic_cast<OspreyProcessingElement*>(inst->currentProcessingElement) : nullptr;
    // One left on the uncached element waits in the magic buffer: handed to
    // that element, it would bounce straight back within this cycle.
    if (pe != nullptr && pe != UncachedElement()) {
      pe->MagicReceive(m);
      return;
    }
  }
  SendViaMagicBuffer(m);
  GetDomain()->ScheduleComponent(this, 1);
}

void OspreyInterconnect::ReceiveMessage(MessageConstRef m) {
  // A message handed over for delivery has been prepared when it was made;
  // it is offered like an injected message, without a second preparation.
  TRELLIS_ASSERT(m.isValid());
  MessageConstRef u = UnwrapAndAcceptMessageSafely(m);
  SendViaMagicBuffer(u.static_downcast<TrellisMessage>());
  GetDomain()->ScheduleComponent(this, 1);
}

void OspreyInterconnect::SendViaMagicBuffer(const TrellisMessageConstRef& routed) {
  TRELLIS_ASSERT(!routed->isBuffered());
  MessageBufferRef b(new MessageBuffer());
  b->Write(routed);
  b->Target(routed->dst.dst);
  magicBuffers.push_back(b);
}

void OspreyInterconnect::ResendMagicBuffers() {
  // Only the buffers that wait when the pass begins are offered: a delivery
  // may inject a message (an instance it places evicts one whose values
  // bounce), and that buffer waits for the next cycle.
  MagicBufferList::iterator i = magicBuffers.begin();
  for (std::size_t waiting = magicBuffers.size(); waiting > 0; --waiting, ++i) {
    TRELLIS_ASSERT(!(*i)->MessageWasSent());
    SendBufferedMessage((*i)->Target(), i->get());
  }
}

void OspreyInterconnect::CleanUpMagicBuffers() {
  for (MagicBufferList::iterator i = magicBuffers.begin(); i != magicBuffers.end();) {
    if ((*i)->MessageWasSent())
      i = magicBuffers.erase(i);
    else
      ++i;
  }
  if (!magicBuffers.empty()) GetDomain()->ScheduleComponent(this, 1);
}

bool OspreyInterconnect::DoStartCycle() {
  const Cycle now = GetDomain()->CurrentCycle;
  TRELLIS_ASSERT(lastCycleStarted != now);
  lastCycleStarted = now;
  ResendMagicBuffers();
  return true;
}

bool OspreyInterconnect::DoReceive(MessageVector* /*pending*/) {
  TRELLIS_ASSERT(!"nothing is delivered to the interconnect's receive phase");
  return false;
}

bool OspreyInterconnect::DoEndCycle() {
  CleanUpMagicBuffers();
  return true;
}

// ---- Services it does not offer ----

void OspreyInterconnect::Deliver(const TrellisMessageConstRef& /*m*/) { TRELLIS_ASSERT(!"Deliver"); }

void OspreyInterconnect::ReallyDeliver(const TrellisMessageConstRef& /*m*/) { TRELLIS_ASSERT(!"ReallyDeliver"); }

Cycle OspreyInterconnect::GetDelay(const TrellisMessageConstRef& /*m*/) {
  TRELLIS_ASSERT(!"GetDelay");
  return 0;
}

bool OspreyInterconnect::TryToSendToNetwork(const TrellisMessageConstRef& /*m*/) {
  TRELLIS_ASSERT(!"TryToSendToNetwork");
  return false;
}
