// The definitions of OspreyNetworkSwitch.h. The router of one cluster on the
// mesh of clusters.
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"

#include <algorithm>
#include <cstdint>

#include "Core/Domain.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Mesh/SwitchConfiguration.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Util/Assert.h"

// Every port, receiver and neighbour starts null. They are filled by the switch configuration
// built below and by the machine builder's Set calls. Routing a message before that wiring fails
// the assertions in GetOutputPortAndTarget.
OspreyNetworkSwitch::OspreyNetworkSwitch(Component* parent, const OspreyNetworkSwitchOptions* anOptions,
                                         const std::string& name)
    : GenericSwitch(parent, false, name), switches{}, domainPorts(), storeBuffer(nullptr),
      l2DataCache(nullptr), l1DataCache(nullptr), directionInputs{},
      l2DataCacheInput(nullptr), l1DataCacheInput(nullptr), storeBufferInput(nullptr),
      directionOutputs{}, l2DataCacheOutput(nullptr),
      l1DataCacheOutput(nullptr), storeBufferOutput(nullptr), options(anOptions), switchConfiguration(nullptr),
      clusterLocation(0, 0), domainOrigin(0, 0), domainSpan(0, 0), domainSlots() {
  TRELLIS_ASSERT(options != nullptr);
  TRELLIS_ASSERT(options->switchConfigurationOptions != nullptr);
  // The configuration is built in the body, after every field is initialised, because its
  // constructor calls back into this switch's Set methods to attach its ports. The switch owns it
  // and deletes it in the destructor.
  switchConfiguration = new SwitchConfiguration(this, options->switchConfigurationOptions);
  TrackResidentMessages(true);
}

OspreyNetworkSwitch::~OspreyNetworkSwitch() { delete switchConfiguration; }

void OspreyNetworkSwitch::AddDomain(OspreyDomain* domain) {
  TRELLIS_ASSERT(domain != nullptr);
  // The cluster passed here becomes the receiver of every message addressed to that domain
  // location.
  AddDomain(domain->GetLocation(), domain->GetCluster());
}

void OspreyNetworkSwitch::ReserveDomains(uint32_t count) {
  // With count at least the number of domains later added, neither domainPorts nor the
  // configuration's port lists reallocate. domainSlots is not reserved and still grows through
  // Cover.
  domainPorts.reserve(count);
  switchConfiguration->ReserveDomains(count);
}

namespace {
// The first index and the extent of one side of the rectangle of slots,
// grown to take x: at least doubled on the side that x lies, so that adding
// n domains one by one rebuilds the slots O(log n) times.
void Cover(uint32_t& first, uint32_t& extent, uint32_t x) {
  // An empty side starts as the single index x.
  if (extent == 0) {
    first = x;
    extent = 1;
  } else if (x < first) {
    const uint32_t end = first + extent;
    first = std::min(x, first >= extent ? first - extent : 0u);
    extent = end - first;
  } else if (x - first >= extent) {
    // Growing past the end keeps first. For example, with first 10, extent 4 and x = 20, the
    // result is max(11, 8) = 11, covering 10..20. The doubling saturates at UINT32_MAX instead of
    // overflowing.
    extent = std::max(x - first + 1, extent <= UINT32_MAX / 2 ? 2 * extent : UINT32_MAX);
  }
}
}  // namespace

OspreyNetworkSwitch::DomainPorts& OspreyNetworkSwitch::DomainEntry(const Location& l) {
  // An existing entry comes back by index as a mutable reference, because FindDomain yields only a
  // const pointer. Setting the same location twice therefore updates one entry.
  if (const DomainPorts* e = FindDomain(l)) return domainPorts[std::size_t(e - domainPorts.data())];
  // These are unsigned differences: a location before the origin wraps to a huge value, so one
  // compare per side rejects both the before and the after cases.
  const uint32_t dc = l.column - domainOrigin.column;
  const uint32_t dr = l.row - domainOrigin.row;
  if (dc >= domainSpan.column || dr >= domainSpan.row) {
    Cover(domainOrigin.column, domainSpan.column, l.column);
    Cover(domainOrigin.row, domainSpan.row, l.row);
    // Changing the origin or the row span moves every slot, so the table is rebuilt zeroed and
    // each existing entry is placed again. The layout is column-major: column offset times row
    // span, plus row offset.
    domainSlots.assign(std::size_t(domainSpan.column) * domainSpan.row, 0);
    for (std::size_t i = 0; i < domainPorts.size(); ++i) {
      const Location& at = domainPorts[i].location;
      domainSlots[std::size_t(at.column - domainOrigin.column) * domainSpan.row + (at.row - domainOrigin.row)] =
          static_cast<uint32_t>(i + 1);
    }
  }
  // push_back may reallocate domainPorts. Slots hold indices, so they stay valid, but references
  // returned by earlier DomainEntry calls do not.
  domainPorts.push_back(DomainPorts{l});
  domainSlots[std::size_t(l.column - domainOrigin.column) * domainSpan.row + (l.row - domainOrigin.row)] =
      static_cast<uint32_t>(domainPorts.size());
  return domainPorts.back();
}

void OspreyNetworkSwitch::AddDomain(const Location& domainLocation, Component* cluster) {
  // The configuration answers by calling SetDomainOutput, SetDomainInput and SetDomain, each of
  // which reaches the entry through DomainEntry.
  switchConfiguration->AddDomain(domainLocation, cluster);
}

bool OspreyNetworkSwitch::DoStartCycle() {
  SchedulePriority(static_cast<int32_t>(options->NextPriority()));
  return true;
}

// Every message is accepted here. Whether a hop can proceed is decided by the output port's
// CanSendMessage in GetOutputPortAndTarget.
bool OspreyNetworkSwitch::CanRoute(const MessageConstRef& /*m*/, InputPort* /*in*/, OutputPort* /*out*/) {
  return true;
}

OspreyNetworkSwitch::DirectionPair OspreyNetworkSwitch::WhichDirection(const Location& here, const Location& dst,
                                                                       Cycle t) {
  OspreyNetworkDirection slot[2] = {Local, Local};
  unsigned next = 0;
  const uint32_t r = here.row;
  const uint32_t c = here.column;
  // The parity of t + r + c alternates the order between neighbouring switches and between cycles.
  // For example, at row 2, column 3 with the destination at row 0, column 5: t = 4 gives 9 (odd),
  // hence (North, East), while t = 5 gives (East, North). At the destination cluster both slots
  // stay Local.
  if (((t + r + c) & 1) != 0) {
    // Odd: the vertical move first.
    if (dst.row < r)
      slot[next++] = North;
    else if (dst.row > r)
      slot[next++] = South;
    if (dst.column < c)
      slot[next++] = West;
    else if (dst.column > c)
      slot[next++] = East;
  } else {
    // Even: the horizontal move first.
    if (dst.column > c)
      slot[next++] = East;
    else if (dst.column < c)
      slot[next++] = West;
    if (dst.row > r)
      slot[next++] = South;
    else if (dst.row < r)
      slot[next++] = North;
  }
  return DirectionPair(slot[0], slot[1]);
}

OspreyNetworkSwitch::DirectionPair OspreyNetworkSwitch::WhichDirection(const MessageConstRef& m) const {
  // This relies on every message routed by the switch being a TrellisMessage.
  const TrellisMessage* tm = static_cast<const TrellisMessage*>(m.get());
  return WhichDirection(clusterLocation, tm->metaData.dstFixedClusterLoc, GetDomain()->CurrentCycle);
}

std::pair<OutputPort*, Component*> OspreyNetworkSwitch::GetOutputPortAndTarget(InputPort* /*in*/,
                                                                               const MessageConstRef& m) {
  TRELLIS_ASSERT(m.isValid() && !m->isBuffered());
  const TrellisMessage* tm = static_cast<const TrellisMessage*>(m.get());
  // Same rule as WhichDirection(m), evaluated here with the current cycle of the switch's domain.
  const DirectionPair choice = WhichDirection(clusterLocation, tm->metaData.dstFixedClusterLoc,
                                              GetDomain()->CurrentCycle);
  OutputPort* port = nullptr;
  Component* target = nullptr;
  // Both slots Local means the message has reached its destination cluster.
  if (choice.first == Local && choice.second == Local) {
    // Delivery inside the cluster, by the class of the destination.
    const TrellisNetworkedComponent* d = tm->dst.dst;
    TRELLIS_ASSERT(d != nullptr);
    // If a destination were of more than one class, the first matching test below would win.
    if (d->IsA(Trellis::InstructionState)) {
      // Domain delivery is looked up by the domain location in the metadata, not by the
      // destination component. A location with no entry in this switch fails the assertion.
      const DomainPorts* e = FindDomain(tm->metaData.dstFixedDomainLoc);
      TRELLIS_ASSERT(e != nullptr && e->output != nullptr && e->receiver != nullptr);
      port = e->output;
      target = e->receiver;
    } else if (d->IsA(Trellis::MemoryInterfaceComponent)) {
      port = storeBufferOutput;
      target = storeBuffer;
    } else if (d->IsA(Trellis::CoherenceStoreBufferStateComponent)) {
      port = l1DataCacheOutput;
      target = l1DataCache;
    } else if (d->IsA(Trellis::CoherenceControllerComponent)) {
      port = l2DataCacheOutput;
      target = l2DataCache;
    } else {
      TRELLIS_ASSERT(!"a local message for a component of no deliverable class");
    }
  } else {
    // One hop: the first productive direction whose queue has room, else
    // the last one tried (which the router then finds full).
    const OspreyNetworkDirection candidates[2] = {choice.first, choice.second};
    // For example, with the choice (North, East): if the North output can send, North is used;
    // otherwise East is returned whether or not it has room. When only one direction is
    // productive, that one is returned even when full.
    for (OspreyNetworkDirection d : candidates) {
      if (d == Local) continue;
      port = directionOutputs[d];
      target = switches[d];
      // A null port is passed over for the next slot; if it is the last one, the assertion below
      // catches it.
      if (port != nullptr && port->CanSendMessage(m, target)) break;
    }
  }
  TRELLIS_ASSERT(port != nullptr && target != nullptr);
  return std::pair<OutputPort*, Component*>(port, target);
}

void OspreyNetworkSwitch::RecordMessageDeparture(const MessageConstRef& m, Component* from) {
  // Counted in the shared options before the base's own departure bookkeeping.
  options->RecordRoutedMessage(m);
  GenericSwitch::RecordMessageDeparture(m, from);
}
