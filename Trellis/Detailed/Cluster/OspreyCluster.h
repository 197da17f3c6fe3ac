#pragma once
// The router of one cluster of the detailed machine. Every message that a
// processing element or the store buffer of the cluster sends, and every
// message that the mesh brings for one of its domains, is handed to the
// cluster, which
//   - works out the resources of the cluster the message would cross (the
//     sending element's bus, the source domain's outgoing port, the
//     destination domain's incoming port and bus, and the final input port),
//   - picks the delay of its route class,
//   - books an arrival slot on every one of them at evenly spread points of
//     that delay, all of them or none, and
//   - hands the sender's own buffered message to the final port at once
//     (delay 0) or accepts it, keeps it and sends it from its own buffer to
//     the final port when the delay has passed, again every cycle until the
//     port takes it.
// A refused booking rejects the message to its sender, which retries later.
// The route of a message is worked out once for everything that decides it
// (the sides, elements and stamped domains of both ends, the destination
// input) and kept; every attempt along it books and counts afresh.
// The domains' buses and ports are only booking calendars: the message itself
// travels only from the sender to the cluster and from the cluster to the
// final port.
//
// Wiring. The cluster reaches its switch, store buffer and coherence
// controller only through the input ports that routes end at. The setters
// below take the real components (the builder's call sees their classes) and
// keep lookups of those ports, read on first use, so this unit depends on
// nothing of them but their ports. The Set...Ports forms wire the same ports
// directly.
#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Core/InputPort.h"
#include "Core/MessageBuffer.h"
#include "Core/OutputPort.h"
#include "Core/ScheduledQueue.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Detailed/Cluster/RouteTable.h"
#include "Util/Location.h"
#include "Util/Printable.h"
#include "Util/Types.h"

class OspreyClusterOptions;
class OspreyDomain;
class OspreyNetworkSwitch;
class OspreyProcessingElement;
class OspreyStoreBuffer;
class OspreySubstrate;
namespace AbstractCoherence {
class Controller;
}

class OspreyCluster : public TrellisNetworkedComponent {
 public:
  // A message the cluster keeps, and the port that is to receive it.
  struct RoutedMessage {
    RoutedMessage() : message(), dst(nullptr) {}
    RoutedMessage(const TrellisMessageConstRef& m, InputPort* d) : message(m), dst(d) {}
    RoutedMessage(TrellisMessageConstRef&& m, InputPort* d) : message(std::move(m)), dst(d) {}
    // By message id, then by the port's full name (then its construction
    // order), never by address, so that every run agrees. This orders a
    // slot of the kept messages' near ring, and the queue's rules give the
    // order in which the messages due in one cycle leave: first those that
    // went through its heap (kept 16 or more cycles ahead of the queue's
    // present, or left over from a passed cycle), earliest cycle first and
    // in the heap's order within one cycle; then the present slot, in this
    // order on odd cycles and in the reverse order on even ones.
    bool operator<(const RoutedMessage& o) const {
      const Message::MessageID a = message.isNull() ? 0 : message->Id();
      const Message::MessageID b = o.message.isNull() ? 0 : o.message->Id();
      if (a != b) return a < b;
      return SameIdBefore(o);
    }
    // The order of two entries of one message id.
    bool SameIdBefore(const RoutedMessage& o) const;

    TrellisMessageConstRef message;
    InputPort* dst;
  };

  // A slot of the kept messages' ring: the routed messages due in one cycle,
  // sorted, one entry per message and port (as an ordered set keeps them),
  // in a vector whose storage is kept from use to use.
  class RoutedMessageBucket {
   public:
    void Bind(int /*slotIndex*/) {}
    bool Insert(const RoutedMessage& v);
    bool Empty() const { return items.empty(); }
    std::size_t Count() const { return items.size(); }
    const RoutedMessage& First() const { return items.front(); }
    RoutedMessage TakeFirst();
    RoutedMessage TakeLast();
    template <typename F>
    void Drain(F&& f) {
      for (const RoutedMessage& v : items) f(v);
      items.clear();
    }
    void Clear() { items.clear(); }

   private:
    std::vector<RoutedMessage> items;
  };
  typedef ScheduledQueue<RoutedMessage, RoutedMessageBucket> DelayQueue;

  // The routing facts of one message in this cluster.
  class RoutingInfo : public BetterPrintable {
   public:
    RoutingInfo();
    ~RoutingInfo() override;
    // Sixteen lines: the message and dst, the nine members by full name
    // ("NULL" when absent), six of the flags as 1 or 0.
    void Print(std::ostream& os) const override;
    using BetterPrintable::Print;

    const TrellisMessage* message;
    InputPort* dst;
    InputPort* srcDomainPort;
    InputPort* dstDomainPort;
    InputPort* srcDomainBus;
    InputPort* dstDomainBus;
    OspreyDomain* srcDomain;
    OspreyDomain* dstDomain;
    OspreyProcessingElement* srcPE;
    OspreyProcessingElement* dstPE;
    bool isGoingOutsideCluster;
    bool isGoingToInstruction;
    bool isGoingToStoreBuffer;
    bool isGoingToL2Cache;
    bool isFromOutsideCluster;
    bool isFromStoreBuffer;
    bool isFromInstruction;
    bool isFromL2Cache;
  };

  typedef std::function<InputPort*(const Location& domainLocation)> DomainInputLookup;
  typedef std::function<InputPort*()> PortLookup;

  // A clocked child of the simulator (the root of the tree) with that name.
  OspreyCluster(Component* simulator, OspreyClusterOptions* options, const std::string& name);
  ~OspreyCluster() override;

  // --- Wiring, while the machine is built.
  // The switch: routes leave the cluster through its GetDomainInput (for the
  // source's domain), GetStoreBufferInput() and GetL2DataCacheInput().
  template <class Switch>
  void SetNetworkSwitch(Switch* s) {
    networkSwitch = s;
    SetSwitchPorts([s]() -> InputPort* { return AsInputPort(s->GetStoreBufferInput()); },
                   [s]() -> InputPort* { return AsInputPort(s->GetL2DataCacheInput()); },
                   [s](const Location& l) -> InputPort* { return AsInputPort(s->GetDomainInput(l)); });
  }
  OspreyNetworkSwitch* GetNetworkSwitch() const { return networkSwitch; }
  // The store buffer: routes end at its localInput (from inside the cluster)
  // and its remoteInput (from outside).
  template <class StoreBuffer>
  void SetStoreBuffer(StoreBuffer* sb) {
    storeBuffer = sb;
    SetStoreBufferPorts([sb]() -> InputPort* { return AsInputPort(sb->localInput); },
                        [sb]() -> InputPort* { return AsInputPort(sb->remoteInput); });
  }
  OspreyStoreBuffer* GetStoreBuffer() const { return storeBuffer; }
  // The coherence controller, the cluster's L2: routes to the L2 side end at
  // its inputPort.
  template <class Controller>
  void SetL2Cache(Controller* c) {
    l2Cache = c;
    SetL2CachePort([c]() -> InputPort* { return AsInputPort(c->inputPort); });
  }
  AbstractCoherence::Controller* GetL2Cache() const { return l2Cache; }  // no caller in the tree

  // The same ports, wired directly (each lookup is read on first use and
  // again while it answers null).
  void SetSwitchPorts(PortLookup storeBufferInput, PortLookup l2DataCacheInput, DomainInputLookup domainInput);
  void SetStoreBufferPorts(PortLookup localInput, PortLookup remoteInput);
  void SetL2CachePort(PortLookup inputPort);
  // Where the cluster finds the substrate; by default the simulator's.
  void SetSubstrate(OspreySubstrate* s) {
    substrate = s;
    routes.Clear();
  }

  void AddDomain(OspreyDomain* d);
  // Room for count domains, so that adding them grows no list.
  void ReserveDomains(uint32_t count) {
    domains.reserve(count);
    switchDomainInputs.reserve(count);
  }
  OspreyDomain* GetDomain(int index) const;
  using Component::GetDomain;
  unsigned GetDomainCount() const { return static_cast<unsigned>(domains.size()); }
  void SetLocation(const Location& l) { location = l; }
  const Location& ClusterLocation() const { return location; }

  // --- Routing.
  // Takes one buffered message from a sender and rejects it (nothing
  // booked), passes it through "NoDelayOutput" to its final port (delay 0),
  // or accepts, keeps and schedules it.
  void ReceiveMessage(MessageConstRef m) override;
  // The routing facts of the message; counts nothing.
  RoutingInfo CollectRoutingInformation(const TrellisMessageConstRef& m);
  // The delay of the message's route class; counts the class.
  uint32_t GetDelay(const RoutingInfo& info);
  // Sends one kept message from a fresh buffer of the cluster; no booking,
  // no count.
  void SendRoutedMessageFromBuffer(const RoutedMessage& routed);
  // The domain of this cluster that holds the component, or null.
  OspreyDomain* WhichDomain(TrellisNetworkedComponent* c) const;

  // Start phase: the messages refused at delivery, oldest first, then the
  // ones due now. End phase: keeps the refused ones for the next cycle.
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* messages) override;
  bool DoEndCycle() override;

  // Inspection.
  OspreyClusterOptions* Options() const { return options; }
  NoDelayOutputPort* Output() const { return output; }
  std::size_t KeptMessages() { return static_cast<std::size_t>(delayedMessages.GetSize()); }
  const std::vector<RoutedMessage>& RejectedMessages() const { return rejectedMessages; }

 protected:
  // A port given as a pointer or as a member object.
  template <class P>
  static InputPort* AsInputPort(P* p) {
    return p;
  }
  template <class P, class = std::enable_if_t<!std::is_pointer_v<std::remove_reference_t<P>>>>
  static InputPort* AsInputPort(P& p) {
    return &p;
  }

  InputPort* SwitchDomainInput(OspreyDomain* sourceDomain, const Location& domainLocation);
  InputPort* SwitchStoreBufferInput();
  InputPort* SwitchL2DataCacheInput();
  InputPort* StoreBufferLocalInput();
  InputPort* StoreBufferRemoteInput();
  InputPort* L2CacheInput();
  OspreySubstrate* Substrate();

 private:
  // What decides a message's route: the sides and elements of its two ends,
  // the domains they were stamped with, whether each end lies outside this
  // cluster, and the destination input.
  struct RouteKey {
    const OspreyProcessingElement* srcPE;
    const OspreyProcessingElement* dstPE;
    uint32_t srcDomainColumn, srcDomainRow;
    uint32_t dstDomainColumn, dstDomainRow;
    uint32_t dstInput;
    // The sides of the source (bits 0-2) and of the destination (bits 3-5);
    // bit 6 when the source lies outside the cluster, bit 7 when the
    // destination does.
    uint32_t sides;
    bool operator==(const RouteKey& o) const;
  };
  // A route worked out once and kept: the hops to book in order (the final
  // port last), each at its evenly spread point of the delay of the route's
  // class, and the counters that every attempt along it counts.
  struct Route {
    InputPort* hops[5];
    // The ring each hop books its arrivals in, where the hop lends it (see
    // InputPort::ArrivalSlots) and it follows the cluster's domain; else
    // null and the hop is asked itself.
    Contendable* slots[5];
    uint32_t offsets[5];
    uint32_t hopCount;
    uint32_t delay;
    // The destination element's answer is counted (peAccepts, peRejects).
    bool countsElementAnswer;
    Counter* counters[10];
    uint32_t counterCount;
    InputPort* Destination() const { return hops[hopCount - 1]; }
  };
  // The route class of a route: its delay option and its counters.
  struct RouteClass {
    const uint32_t* delay;
    Counter* count;
    Counter* alsoCount;
  };

  RouteClass GetDelayClass(const RoutingInfo& info);
  // The hops of the route, their offsets within the delay and whether the
  // element's answer is counted; a booking reads the cycle of the domain
  // given.
  static void SetHops(const RoutingInfo& info, uint32_t delay, const Domain* domain, Route& route);
  // The kept route of the message, worked out at its first use.
  const Route& RouteOf(const TrellisMessageConstRef& m);
  // Works out, keeps and returns the route of a message whose key has none.
  [[gnu::noinline]] const Route& AddRoute(const TrellisMessageConstRef& m, const RouteKey& key);
  // Books every hop of the route at its offset, or none; true when all were
  // booked.
  bool Book(const Route& route);
  struct RouteKeyHash {
    std::size_t operator()(const RouteKey& key) const;
  };
  // Asks the domain to run the cluster in that cycle (a later one), unless
  // the cluster asked for it already.
  void ScheduleFor(Cycle due);

 public:
  Component* simulator;
  std::vector<OspreyDomain*> domains;
  OspreyNetworkSwitch* networkSwitch;
  OspreyStoreBuffer* storeBuffer;
  AbstractCoherence::Controller* l2Cache;
  OspreyClusterOptions* options;
  NoDelayOutputPort* output;
  Location location;
  DelayQueue delayedMessages;
  std::vector<RoutedMessage> rejectedMessages;
  // The buffers of the messages the cluster sent in this cycle: the first
  // usedMessageBuffers entries; the storage is kept from cycle to cycle.
  std::vector<MessageBuffer*> messageBuffers;
  std::size_t usedMessageBuffers;

 private:
  OspreySubstrate* substrate;
  PortLookup switchStoreBufferInputLookup;
  PortLookup switchL2DataCacheInputLookup;
  DomainInputLookup switchDomainInputLookup;
  PortLookup storeBufferLocalInputLookup;
  PortLookup storeBufferRemoteInputLookup;
  PortLookup l2CacheInputLookup;
  InputPort* switchStoreBufferInput;
  InputPort* switchL2DataCacheInput;
  InputPort* storeBufferLocalInput;
  InputPort* storeBufferRemoteInput;
  InputPort* l2CacheInput;
  // The switch's domain input of each of domains, in the same order.
  std::vector<InputPort*> switchDomainInputs;
  // The kept routes (forgotten when the wiring changes).
  RouteTable<RouteKey, Route, RouteKeyHash> routes;
  // Cycles the cluster asked to be run in, each in the slot of its number
  // modulo the ring's size. Such a request stands until its cycle comes, and
  // asking again for it changes nothing.
  std::array<Cycle, 16> scheduledCycles;
};
