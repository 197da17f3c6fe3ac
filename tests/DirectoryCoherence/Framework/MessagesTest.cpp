// Coherence values, sending through the message maker, the delay queues,
// destination sets and the cache-callback adapter.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheTransaction.h"
#include "DCTestSupport.h"

using namespace dctest;

namespace {

// A message type with its own Print, so a value made from it prints through that Print; the
// using-declaration keeps BetterPrintable's other Print overloads visible beside the override.
struct PrintableToy : public BetterPrintable {
  TrellisAddress Address() const { return 0x80; }
  void Print(std::ostream& os) const override { os << "Toy request for 0x80"; }
  using BetterPrintable::Print;
};

// Create takes its id from the global counter and advances it by one, and stores a copy of the
// message tagged with the network it is aimed at.
TEST(DCCoherenceValue, CreateWrapsACopyAimedAtANetwork) {
  // Read before Create so the test can show that exactly one id was used.
  const TrellisValue::ValueID next = TrellisValue::_nextValueID;
  ToyMessage m(0x1f40, ToyMessage::Hold, 4, nullptr);
  DCCoherenceValueConstRef v = DCCoherenceValue::Create(1, m);
  m.tag = 99;  // the value holds its own copy
  EXPECT_EQ(v->GetID(), next);
  EXPECT_EQ(TrellisValue::_nextValueID, next + 1);
  EXPECT_EQ(v->TargetNetworkId(), 1);
  EXPECT_EQ(v->Address(), 0x1f40u);
  // Still 4 after the change above, so the value did not keep a reference to m.
  EXPECT_EQ(ToyOf(v).tag, 4);
  EXPECT_EQ(v->Class(), 19u);
  EXPECT_TRUE(v->IsA(18));
  EXPECT_TRUE(v->IsA(19));
  EXPECT_FALSE(v->IsA(0));
  EXPECT_EQ(v->tag.wave, 0);
  EXPECT_EQ(v->tag.thread, 0);
  EXPECT_EQ(v->tag.asid, 0);
  // Only v refers to the value, so the count is 1.
  EXPECT_EQ(v->RefCountValue(), 1);
}

// A message deriving from BetterPrintable prints itself. Any other message prints as "Unprintable
// " followed by the typeid name, which depends on the compiler, hence the built string.
TEST(DCCoherenceValue, TextIsTheMessagesOwnOrUnprintable) {
  DCCoherenceValueConstRef p = DCCoherenceValue::Create(0, PrintableToy());
  EXPECT_EQ(p->ToString(), "Toy request for 0x80");
  DCCoherenceValueConstRef u = DCCoherenceValue::Create(0, ToyMessage());
  EXPECT_EQ(u->ToString(), std::string("Unprintable ") + typeid(ToyMessage).name() + " >");
}

// Peek<T> on a value of another type meets a null value and fails the assertion whose text is
// matched. The dots and parentheses are escaped because EXPECT_DEATH takes a regular expression.
TEST(DCCoherenceValue, PeekOfAnotherMessageTypeEndsTheRun) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x80);
  e->Push(DCCoherenceValue::Create(0, PrintableToy()));
  EXPECT_EQ(e->Peek<PrintableToy>(0).Address(), 0x80u);
  EXPECT_DEATH(e->Peek<ToyMessage>(0), "! value\\.isNull\\(\\)");
}

// SendMessage makes one coherence value and then one message per destination. Destinations are
// visited by component creation order, not by insertion order.
TEST(DCSendMessage, OneValueAndAMessagePerDestinationInComponentCreationOrder) {
  ToyRig rig;
  ToyEntry* e = rig.b.EntryFor(0x40);
  ToyMessage m(0x40, ToyMessage::Ack, 1, &rig.b);
  // Inserted b first; a was made first, so a comes first.
  m.destination.insert(&rig.b);
  m.destination.insert(&rig.a);
  // With delivery off, b only records what it transmits, so the record shows exactly what
  // SendMessage produced.
  rig.b.deliver = false;
  e->SendMessage(1, m, 0);
  ASSERT_EQ(rig.maker.made.size(), 2u);
  ASSERT_EQ(rig.b.transmitted.size(), 2u);  // latency 0: before SendMessage returned
  EXPECT_EQ(rig.b.transmitted[0].second, rig.maker.made[0]);
  EXPECT_EQ(rig.maker.made[0]->dst.dst, &rig.a);
  EXPECT_EQ(rig.maker.made[1]->dst.dst, &rig.b);
  for (const auto& msg : rig.maker.made) {
    EXPECT_EQ(msg->src.src, &rig.b);  // the sending entry's component
    EXPECT_EQ(msg->dst.inputNumber, 0u);
    EXPECT_EQ(msg->src.outputNumber, 0u);
    EXPECT_EQ(msg->srcInstruction, nullptr);
  }
  // Both messages point at the same value object, while each message gets its own id.
  EXPECT_EQ(rig.maker.made[0]->value, rig.maker.made[1]->value);  // one value, one id
  EXPECT_NE(rig.maker.made[0]->Id(), rig.maker.made[1]->Id());
}

// The value is created before the destination set is looked at, so an id is spent even when
// nothing is sent.
TEST(DCSendMessage, AnEmptyDestinationSetMakesAValueAndSendsNothing) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  const TrellisValue::ValueID next = TrellisValue::_nextValueID;
  e->SendMessage(1, ToyMessage(0x40, ToyMessage::Ack, 1, nullptr), 0);
  EXPECT_EQ(TrellisValue::_nextValueID, next + 1);
  EXPECT_TRUE(rig.maker.made.empty());
  EXPECT_TRUE(rig.a.transmitted.empty());
}

// The first argument of SendMessage picks the queue the value lands in at the receiver: queue 1 of
// b's entry for the same address, while queue 0 stays empty.
TEST(DCSendMessage, ADeliveredValueLandsInTheQueueItsSenderNamed) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  ToyMessage m(0x40, ToyMessage::Ack, 1, &rig.a);
  m.destination.insert(&rig.b);
  e->SendMessage(1, m, 0);
  ToyEntry* target = rig.b.EntryFor(0x40);
  EXPECT_FALSE(target->IsReady(0));
  ASSERT_TRUE(target->IsReady(1));
  EXPECT_EQ(target->PeekVal(1), rig.maker.made[0]->value);
  ASSERT_EQ(rig.maker.delivered.size(), 1u);
  EXPECT_EQ(rig.maker.delivered[0].second, &rig.b);
}

// Latency counts whole cycles from the sending cycle: 10 + 3 = 13.
TEST(DCComponentDelays, AMessageWithLatencyThreeInCycleTenLeavesInCycleThirteen) {
  ToyRig rig;
  rig.a.deliver = false;
  TrellisMessageConstRef m;
  rig.a.At(10, [&] {
    m = rig.a.NewMessage(rig.Request(0x40, ToyMessage::Get, 1, nullptr), OutputAddress(&rig.a, 0),
                         InputAddress(&rig.b, 0));
    rig.a.SendMessage(m, 3);
    EXPECT_TRUE(rig.a.transmitted.empty());
  });
  // Run(12) reaches cycle 12, one short of the due cycle, so nothing has left yet.
  rig.Run(12);  // cycles 1..12
  EXPECT_TRUE(rig.a.transmitted.empty());
  rig.Run(1);
  ASSERT_EQ(rig.a.transmitted.size(), 1u);
  EXPECT_EQ(rig.a.transmitted[0].first, 13u);
  EXPECT_EQ(rig.a.transmitted[0].second, m);
  // The component is started in cycle 10 by the scheduled call and in cycle 13 by the release
  // alone.
  EXPECT_EQ(rig.a.startCycles, (std::vector<Cycle>{10, 13}));  // no ready entry needed
}

// Several messages (pushes) due in one cycle leave in the order of the
// delay queue's slot: by message id (by issue) on odd cycles, reversed on
// even cycles; never by address.
TEST(DCComponentDelays, ItemsDueInOneCycleLeaveInTheSlotsOrderForThatCycle) {
  // One even and one odd due cycle, each on a fresh rig, to show both slot orders.
  for (Cycle due : {Cycle(6), Cycle(7)}) {
    ToyRig rig;
    rig.a.deliver = false;
    ToyEntry* e = rig.a.EntryFor(0x40);
    // Issued at due - 2 with delay 2, all six items fall due in the same cycle.
    rig.a.At(due - 2, [&] {
      for (int i = 0; i < 3; ++i) {
        rig.a.SendMessage(rig.a.NewMessage(rig.Request(0x40, ToyMessage::Get, i, nullptr), OutputAddress(&rig.a, 0),
                                           InputAddress(&rig.b, 0)),
                          2);
        // A Peek without a sender: looked at, kept, answered to nobody.
        e->Push(rig.Request(0x40, ToyMessage::Peek, 10 + i, nullptr), 2);
      }
    });
    rig.Run(static_cast<int>(due));
    ASSERT_EQ(rig.a.transmitted.size(), 3u);
    ASSERT_EQ(e->QueueLength(0), 3u);
    std::vector<int> msgTags, pushTags;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(rig.a.transmitted[i].first, due);
      msgTags.push_back(ToyOf(rig.a.transmitted[i].second->value).tag);
      // The pushes land in queue 0. Popping after each peek reads them in the order they were
      // released.
      pushTags.push_back(ToyOf(e->PeekVal(0)).tag);
      e->Pop(0);
    }
    if (due % 2 == 1) {
      EXPECT_EQ(msgTags, (std::vector<int>{0, 1, 2}));
      EXPECT_EQ(pushTags, (std::vector<int>{10, 11, 12}));
    } else {
      EXPECT_EQ(msgTags, (std::vector<int>{2, 1, 0}));
      EXPECT_EQ(pushTags, (std::vector<int>{12, 11, 10}));
    }
  }
}

// Both items fall due in cycle 4. The message is released first, and the pushed Get still runs in
// that same cycle, as its log record {4, Get, 1} shows.
TEST(DCComponentDelays, MessagesAreReleasedBeforePushesAndAPushedEntryRunsInThatCycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    TrellisMessageConstRef m = rig.a.NewMessage(rig.Response(0x40, 5, nullptr), OutputAddress(&rig.a, 0),
                                                InputAddress(&rig.b, 0));
    rig.a.SendMessage(m, 2);
    e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr), 2);
  });
  rig.Run(5);
  ASSERT_EQ(rig.a.transmitted.size(), 1u);
  EXPECT_EQ(rig.a.transmitted[0].first, 4u);
  EXPECT_EQ(e->log, (std::vector<ToyRecord>{{4, ToyMessage::Get, 1}}));
  // b's Ack was pushed by a's release in cycle 4 and runs in cycle 5.
  EXPECT_EQ(rig.b.EntryFor(0x40)->log, (std::vector<ToyRecord>{{5, ToyMessage::Ack, 5}}));
}

// Reset empties both delay queues and the ready set, but not the values already sitting in an
// entry's queues.
TEST(DCComponentDelays, ResetDropsEverythingWaiting) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    rig.a.SendMessage(rig.a.NewMessage(rig.Request(0x40, ToyMessage::Get, 1, nullptr), OutputAddress(&rig.a, 0),
                                       InputAddress(&rig.b, 0)),
                      3);
    e->Push(rig.Request(0x40, ToyMessage::Get, 2, nullptr), 3);
    // A push without a delay makes the entry ready at once, which is why HasReadyEntries is true
    // before the reset.
    e->Push(rig.Request(0x40, ToyMessage::Get, 3, nullptr));
  });
  rig.Run(2);
  EXPECT_TRUE(rig.a.HasReadyEntries());
  rig.a.Reset();
  EXPECT_FALSE(rig.a.HasReadyEntries());
  EXPECT_EQ(rig.a.MessageDelays().GetSize(), 0);
  EXPECT_EQ(rig.a.PushDelays().GetSize(), 0);
  rig.Run(6);
  EXPECT_TRUE(rig.a.transmitted.empty());
  EXPECT_TRUE(e->log.empty());
  // The entry can be made ready again after the reset.
  rig.a.At(rig.NextCycle(), [&] { e->Push(rig.Request(0x40, ToyMessage::Get, 4, nullptr)); });
  // The push happens in cycle c. The entry then handles one value per run: the Get 3 left from
  // before the reset in c + 1, then Get 4 in c + 2.
  const Cycle c = rig.NextCycle();
  rig.Run(3);
  // The value queued before the reset is still first in its queue.
  EXPECT_EQ(e->log, (std::vector<ToyRecord>{{c + 1, ToyMessage::Get, 3}, {c + 2, ToyMessage::Get, 4}}));
}

// SlotsInDescendingOrder places the later component at the lower address, so that address order
// and creation order disagree.
TEST(DCComponentSet, OrdersByCreationNotByAddress) {
  ToyRig rig;
  std::unique_ptr<FakeDCComponent> first, second;
  {
    SlotsInDescendingOrder<FakeDCComponent> slots(2);
    first.reset(new FakeDCComponent(&rig.sim, "first", &rig.creator));
    second.reset(new FakeDCComponent(&rig.sim, "second", &rig.creator));
  }
  // The test only means something when the first-made component sits at the higher address.
  ASSERT_GT(first.get(), second.get()) << "the slots were not handed out last-first";
  first->SetMessageMaker(&rig.maker);
  first->deliver = false;
  ToyEntry* e = first->EntryFor(0x40);
  ToyMessage m(0x40, ToyMessage::Ack, 1, first.get());
  m.destination.insert(second.get());
  m.destination.insert(first.get());
  e->SendMessage(1, m, 0);
  ASSERT_EQ(first->transmitted.size(), 2u);
  // The first-made component comes first even though its address is higher.
  EXPECT_EQ(first->transmitted[0].second->dst.dst, first.get());
  EXPECT_EQ(first->transmitted[1].second->dst.dst, second.get());
  // Clearing the records drops the recorded messages before the two components, which are
  // destroyed ahead of rig, go away.
  first->transmitted.clear();
  rig.maker.made.clear();
}

// An empty set prints as "{  }". Members are joined by ", " under their full names, in creation
// order, whatever the insertion order; Serial grows with creation.
TEST(DCComponentSet, PrintsTheMembersInCreationOrder) {
  ToyRig rig;
  DCComponentSet set;
  std::ostringstream empty;
  PrintDCComponentSet(empty, set);
  EXPECT_EQ(empty.str(), "{  }");
  set.insert(&rig.b);
  set.insert(&rig.a);
  std::ostringstream two;
  PrintDCComponentSet(two, set);
  EXPECT_EQ(two.str(), "{ sim/a, sim/b }");
  EXPECT_LT(rig.a.Serial(), rig.b.Serial());
}

// The adapter ignores the transaction, here a null reference, and calls its function with the
// entry alone.
TEST(CacheCallbackToEntry, CallsItsFunctionWithTheBoundEntryOnly) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  std::vector<DCEntry*> calls;
  int bound = 7;
  CacheCallbackToEntry cb([&calls, bound](DCEntry& entry) {
    calls.push_back(&entry);
    EXPECT_EQ(bound, 7);
  });
  // The copy is called first and the original after; both reach the same function and its captured
  // state.
  CacheCallbackToEntry copy = cb;
  copy(*e, RefCount::Reference<const CacheTransaction>());
  cb(*e, RefCount::Reference<const CacheTransaction>());
  EXPECT_EQ(calls, (std::vector<DCEntry*>{e, e}));
}

}  // namespace
