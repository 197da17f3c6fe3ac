// Delivery: delay 0 through "NoDelayOutput" with the final port answering the
// sender, kept messages sent from the cluster's own buffers when due, the
// refused ones offered again first every cycle, the fixed order of messages
// due in one cycle, and the domain a component belongs to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClusterRig.h"
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"

using namespace clustertest;

namespace {

std::string Log(const Rig& rig, Cycle origin, const std::vector<Message::MessageID>& ids) {
  std::string s;
  for (const Arrival& a : rig.arrivals) {
    std::string who = "?";
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == a.id) who = "m" + std::to_string(i);
    s += (s.empty() ? "" : " ") + who + "@" + std::to_string(a.cycle - origin);
  }
  return s;
}

TEST(ClusterDelivery, DelayZeroPassesTheSendersOwnBufferToTheInput) {
  for (bool accept : {true, false}) {
    SCOPED_TRACE(accept ? "the input accepts" : "the input refuses");
    Rig& rig = *new Rig();
    rig.root.UpdateNames();
    rig.elements[3]->accept = accept;
    const Cycle t = rig.Now();
    TrellisMessageConstRef m = rig.Message(rig.elements[3], Location(3, 0), rig.elements[3], Location(3, 0));
    MessageBuffer* b = rig.sender->Send(rig.clusters[0], m);
    EXPECT_EQ(rig.Bookings(), "pe3.input0@0");
    EXPECT_EQ(rig.clusters[0]->Output()->OutputSlots().UsesAt(0), 1u);
    EXPECT_EQ(rig.clusters[0]->KeptMessages(), 0u);
    EXPECT_FALSE(b->MessageWasSent());  // not the cluster's to answer
    rig.Step();
    ASSERT_EQ(rig.arrivals.size(), 1u);
    EXPECT_EQ(rig.arrivals[0].cycle, t);
    EXPECT_EQ(rig.arrivals[0].from, rig.sender);  // the sender's own buffered message
    EXPECT_EQ(b->MessageWasSent(), accept);
    if (!accept) {
      EXPECT_EQ(m->FlightDataText(),
                "[" + std::to_string(t) + "] REJECTED by sim/cluster00-00/domain01-00/element03-00\n");
    }
    EXPECT_TRUE(rig.clusters[0]->RejectedMessages().empty());
    rig.Step();
    EXPECT_EQ(rig.arrivals.size(), 1u);  // the cluster never resends it
  }
}

struct KeptCase {
  const char* name;
  uint32_t delay;
  bool fromStoreBuffer;  // store buffer to element 3 (one hop), else element 3 to itself
};

TEST(ClusterDelivery, AKeptMessageIsBookedOnceAndSentWhenDue) {
  const KeptCase cases[] = {
      {"same element with a delay of 3", 3, false},
      {"a route of only its input with a delay of 5", 5, true},
      {"a delay beyond the queue's near ring", 20, false},
  };
  for (const KeptCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig& rig = *new Rig();
    rig.clusterOptions->instructionToInstructionSamePE = c.delay;
    rig.clusterOptions->storeBufferToInstruction = c.delay;
    const Cycle t = rig.Now();
    TrellisMessageConstRef m =
        c.fromStoreBuffer ? rig.Message(rig.storeBuffers[0], rig.StoreBufferAt(0), rig.elements[3], Location(3, 0))
                          : rig.Message(rig.elements[3], Location(3, 0), rig.elements[3], Location(3, 0));
    MessageBuffer* b = rig.sender->Send(rig.clusters[0], m);
    EXPECT_TRUE(b->MessageWasSent());  // accepted by the cluster at once
    EXPECT_EQ(rig.Bookings(25), "pe3.input0@" + std::to_string(c.delay));
    EXPECT_EQ(rig.clusters[0]->KeptMessages(), 1u);
    for (uint32_t i = 0; i <= c.delay + 1; ++i) rig.Step();
    ASSERT_EQ(rig.arrivals.size(), 1u);
    EXPECT_EQ(rig.arrivals[0].cycle, t + c.delay);
    EXPECT_EQ(rig.arrivals[0].from, rig.clusters[0]);  // from the cluster's own buffer
    EXPECT_EQ(rig.arrivals[0].inputUses, 1u);
    EXPECT_EQ(rig.clusters[0]->KeptMessages(), 0u);
  }
}

// Kept messages due in one cycle, and in cycles sixteen apart, sent in one
// cycle: each leaves when it is due, whichever came first (those of one
// cycle in the queue's order for it).
TEST(ClusterDelivery, KeptMessagesDueInOneCycleOrSixteenCyclesApartEachLeaveWhenDue) {
  Rig rig;
  rig.clusterOptions->instructionToInstructionSamePE = 3;
  rig.clusterOptions->storeBufferToInstruction = 19;
  const Cycle t = rig.Now();
  auto toElement3 = [&rig](TrellisNetworkedComponent* src, Location at, unsigned input) {
    TrellisMessageConstRef m = rig.Message(src, at, rig.elements[3], Location(3, 0), input);
    EXPECT_TRUE(rig.sender->Send(rig.clusters[0], m)->MessageWasSent());
    return m->Id();
  };
  const std::vector<Message::MessageID> ids = {
      toElement3(rig.elements[3], Location(3, 0), 0),            // due at 3
      toElement3(rig.storeBuffers[0], rig.StoreBufferAt(0), 1),  // due at 19
      toElement3(rig.elements[3], Location(3, 0), 2),            // due at 3
  };
  for (uint32_t i = 0; i < 21; ++i) rig.Step();
  EXPECT_EQ(Log(rig, t, ids), "m2@3 m0@3 m1@19");
}

TEST(ClusterDelivery, ARefusedKeptMessageIsOfferedFirstEveryCycleUntilTaken) {
  Rig rig;
  OspreyClusterOptions& o = *rig.clusterOptions;
  rig.elements[1]->accept = false;
  const Cycle t = rig.Now();
  // Element 0 to element 1, same domain: delay 4, input booked at 4.
  TrellisMessageConstRef m0 = rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0));
  rig.sender->Send(rig.clusters[0], m0);
  rig.Step();  // cycle t
  TrellisMessageConstRef m1 = rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0));
  rig.sender->Send(rig.clusters[0], m1);  // due at t + 5
  const Counter routed = o.instructionToInstructionIntraDomainCount;
  const Counter flags = o.messagesToInstruction + o.messagesFromInstruction;
  const Counter answers = o.peAccepts + o.peRejects;
  while (rig.Now() < t + 7) rig.Step();  // through cycle t + 6
  rig.elements[1]->accept = true;
  rig.Step();  // cycle t + 7: both taken
  rig.Step();
  rig.Step();
  EXPECT_EQ(Log(rig, t, {m0->Id(), m1->Id()}), "m0@4 m0@5 m1@5 m0@6 m1@6 m0@7 m1@7");
  // No new bookings: the input holds the one booking of m1 in t + 5.
  std::vector<uint32_t> uses;
  for (const Arrival& a : rig.arrivals) uses.push_back(a.inputUses);
  EXPECT_EQ(uses, (std::vector<uint32_t>{1, 1, 1, 0, 0, 0, 0}));
  // No new counts either.
  EXPECT_EQ(o.instructionToInstructionIntraDomainCount, routed);
  EXPECT_EQ(o.messagesToInstruction + o.messagesFromInstruction, flags);
  EXPECT_EQ(o.peAccepts + o.peRejects, answers);
  EXPECT_TRUE(rig.clusters[0]->RejectedMessages().empty());
  EXPECT_EQ(rig.clusters[0]->KeptMessages(), 0u);
}

// Three messages to the three inputs of one element, due in the same cycle,
// offered to the cluster out of id order. Their order of delivery follows
// their ids (least first in an odd cycle, greatest first in an even one).
std::vector<uint32_t> DeliveryOrder(Cycle* dueCycle, bool* addressOrderDiffers) {
  Rig& rig = *new Rig();
  rig.Step();
  // The pool hands out the last released block first: messages released
  // newest first come back with their addresses in creation order, so the
  // next three get addresses in the order opposite to the one fresh blocks
  // give, and address order and id order disagree.
  {
    std::vector<TrellisMessageConstRef> scratch;
    for (int i = 0; i < 3; ++i)
      scratch.push_back(rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0), i));
    while (!scratch.empty()) scratch.pop_back();
  }
  std::vector<TrellisMessageConstRef> m;
  for (unsigned i = 0; i < 3; ++i)
    m.push_back(rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0), i));
  *addressOrderDiffers = !(m[0].get() < m[1].get() && m[1].get() < m[2].get());
  const Cycle t = rig.Now();
  for (int i : {2, 0, 1}) rig.sender->Send(rig.clusters[0], m[i]);
  *dueCycle = t + 4;
  for (int i = 0; i < 6; ++i) rig.Step();
  std::vector<uint32_t> order;
  for (const Arrival& a : rig.arrivals)
    for (uint32_t i = 0; i < 3; ++i)
      if (a.id == m[i]->Id()) order.push_back(i);
  return order;
}

TEST(ClusterDelivery, MessagesDueInOneCycleLeaveInIdOrderInEveryRun) {
  Cycle due = 0;
  bool addressOrderDiffers = false;
  const std::vector<uint32_t> first = DeliveryOrder(&due, &addressOrderDiffers);
  EXPECT_TRUE(addressOrderDiffers) << "the fixture no longer makes address order differ from id order";
  EXPECT_EQ(first, (due & 1) ? std::vector<uint32_t>({0, 1, 2}) : std::vector<uint32_t>({2, 1, 0}));
  Cycle dueAgain = 0;
  EXPECT_EQ(DeliveryOrder(&dueAgain, &addressOrderDiffers), first);
  EXPECT_EQ(dueAgain, due);
}

TEST(ClusterDelivery, RoutedMessagesOrderByIdThenByThePortsFullName) {
  Rig rig;
  rig.root.UpdateNames();
  TrellisMessageConstRef a = rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0));
  TrellisMessageConstRef b = rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0));
  InputPort* in0 = &rig.elements[1]->input0;
  InputPort* in1 = &rig.elements[1]->input1;
  InputPort* other = &rig.elements[0]->input2;  // ".../element00-00/input2" sorts before ".../element01-00/..."
  using R = OspreyCluster::RoutedMessage;
  EXPECT_TRUE(R(a, in1) < R(b, in0));
  EXPECT_FALSE(R(b, in0) < R(a, in1));
  EXPECT_TRUE(R(a, in0) < R(a, in1));
  EXPECT_TRUE(R(a, other) < R(a, in0));
  EXPECT_FALSE(R(a, in0) < R(a, in0));
  // A cycle's slot keeps one entry per message and port, least first.
  OspreyCluster::RoutedMessageBucket slot;
  EXPECT_TRUE(slot.Insert(R(b, in0)));
  EXPECT_FALSE(slot.Insert(R(b, in0)));
  EXPECT_TRUE(slot.Insert(R(a, in1)));
  EXPECT_TRUE(slot.Insert(R(a, in0)));
  EXPECT_FALSE(slot.Insert(R(a, in1)));
  EXPECT_EQ(slot.Count(), 3u);
  EXPECT_EQ(slot.TakeLast().message, b);
  R first = slot.TakeFirst();
  EXPECT_EQ(first.message, a);
  EXPECT_EQ(first.dst, in0);
  EXPECT_EQ(slot.TakeFirst().dst, in1);
  EXPECT_TRUE(slot.Empty());
}

TEST(ClusterDelivery, WhichDomainFindsTheDomainOfAComponent) {
  Rig rig;
  OspreyCluster* c0 = rig.clusters[0];
  UncachedOspreyDomain* uncached = MakeChild<UncachedOspreyDomain>(&rig.root, rig.domainOptions);
  EXPECT_EQ(c0->WhichDomain(rig.elements[3]), rig.domains[1]);
  EXPECT_EQ(c0->WhichDomain(rig.elements[5]), rig.domains[2]);  // an element's domain, whatever its cluster
  EXPECT_EQ(c0->WhichDomain(rig.domains[0]), rig.domains[0]);
  EXPECT_EQ(c0->WhichDomain(rig.domains[2]), nullptr);  // a domain of another cluster
  EXPECT_EQ(c0->WhichDomain(uncached), uncached);
  EXPECT_EQ(c0->WhichDomain(rig.storeBuffers[0]), nullptr);
  EXPECT_EQ(c0->WhichDomain(nullptr), nullptr);
}

}  // namespace
