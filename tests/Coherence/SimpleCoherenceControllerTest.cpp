// The simple protocol's controller: slices, directory, L2 tags and delays.
// The states are real but silent: the tests hand the controller the messages
// a state would send, and read what the controller puts into the mesh at the
// rig's L2 input doubles.
#include <gtest/gtest.h>

#include <set>

#include "tests/Coherence/SimpleCoherenceTestSupport.h"

using namespace cohtest;
using namespace simpletest;
using SimpleCoherence::Controller;
typedef Controller::DirectoryEntry Entry;

namespace {

const std::vector<std::pair<std::string, std::string>> kShortDelays = {
    {"sim/coherence/l2MissDelay", "10"}, {"sim/coherence/l2HitDelay", "2"}, {"sim/storeBuffer/doPrefetching", "false"}};

Entry* EntryOf(Rig& rig, uint64_t line) {
  auto i = rig.simpleController->directory.find(line);
  return i == rig.simpleController->directory.end() ? nullptr : i->second.get();
}

TEST(SimpleCoherenceController, SliceTableOnEightByEight) {
  Rig rig(8, 8, "simple");
  Controller* c = rig.simpleController;
  std::set<std::pair<unsigned, unsigned>> clusters;
  for (uint64_t k = 0; k < 8; ++k) {
    // Direction on bits 6-7, slice on bits 8-10.
    EXPECT_EQ(c->SliceCluster((0u << 6) | (k << 8)), Location(0, k));
    EXPECT_EQ(c->SliceCluster((1u << 6) | (k << 8)), Location(k, 0));
    EXPECT_EQ(c->SliceCluster((2u << 6) | (k << 8)), Location(k, 7));
    EXPECT_EQ(c->SliceCluster((3u << 6) | (k << 8)), Location(7, k));
    for (uint64_t d = 0; d < 4; ++d) {
      Location l = c->SliceCluster((d << 6) | (k << 8) | 0x12345000);
      clusters.insert({l.column, l.row});
    }
  }
  // 32 slices on the 28 edge clusters: each corner holds two.
  EXPECT_EQ(clusters.size(), 28u);
  // A message's location is the store buffer of its slice's cluster.
  Txn t = MakeTxn(rig, 2, 2, 0x3c0);
  TrellisMessageConstRef m = FromState(rig, 2, 2, new WriteExclusiveRequest(t->lineAddress, t->GetRequest()->tag, t));
  EXPECT_EQ(c->GetLocation(m), rig.grid->ClusterToElement(Location(7, 3)));
}

TEST(SimpleCoherenceController, MoreColumnsThanRowsPutEdgeThreeInsideTheGrid) {
  Rig rig(4, 2, "simple");
  EXPECT_EQ(rig.simpleController->SliceCluster(3u << 6), Location(1, 0));
  EXPECT_EQ(rig.simpleController->SliceCluster((3u << 6) | (1u << 8)), Location(1, 1));
  EXPECT_EQ(rig.simpleController->SliceCluster((2u << 6) | (1u << 8)), Location(1, 1));
}

// Decided change: more cluster rows than columns is refused when the
// controller is initialised (slices would get columns outside the grid).
TEST(SimpleCoherenceController, MoreRowsThanColumnsIsRefused) {
  EXPECT_EXIT(Rig(2, 3, "simple"), testing::ExitedWithCode(1),
              "Illegal machine geometry for coherence mode simple: -sim/rows 3 is more than -sim/cols 2");
  EXPECT_EXIT(Rig(1, 2, "aggressive"), testing::ExitedWithCode(1), "coherence mode aggressive");
}

TEST(SimpleCoherenceController, DirectoryTransitionsRowByRow) {
  Rig rig(2, 2, "simple", kShortDelays);
  rig.Cycle();
  SimpleCoherence::Stats* s = rig.simpleStats;
  const uint64_t line = 0x1000;  // slice at cluster (0, 0)
  SimpleCoherence::StoreBufferState* A = rig.Simple(0, 0);
  SimpleCoherence::StoreBufferState* B = rig.Simple(1, 0);
  SimpleCoherence::StoreBufferState* C = rig.Simple(0, 1);

  // No entry, request: grant after the L2 delay, one hop, pending.
  Txn ta = MakeTxn(rig, 0, 0, line);
  Request(rig, 0, 0, ta);
  ASSERT_NE(EntryOf(rig, line), nullptr);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::TRANSACTION_PENDING);
  EXPECT_EQ(s->oneHopTransactionCount, 1u);
  EXPECT_EQ(s->transactionCount, 1u);
  rig.Cycle(8);
  EXPECT_TRUE(Sent(rig).empty());
  rig.Cycle(5);
  ASSERT_EQ(Sent(rig).size(), 4u);  // the grant and three data messages
  EXPECT_EQ(Sent(rig)[0]->value->Class(), unsigned(Trellis::WriteExclusiveGrant));
  EXPECT_EQ(Sent(rig)[0]->dst.dst, A);
  EXPECT_EQ(SentOfClass(rig, Trellis::TrellisDummyValue), 3u);
  EXPECT_EQ(rig.grid->Input(0, 0)->taken.size(), 4u);

  // Pending, request: queued, nothing sent.
  Txn tb = MakeTxn(rig, 1, 0, line);
  Request(rig, 1, 0, tb);
  EXPECT_EQ(EntryOf(rig, line)->waiters.size(), 1u);
  rig.Cycle(3);
  EXPECT_EQ(Sent(rig).size(), 4u);

  // Ack with a waiter: A owns, then is told to forward to B; two hops.
  Ack(rig, 0, 0, ta);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::TRANSACTION_PENDING);
  EXPECT_EQ(EntryOf(rig, line)->owner, nullptr);
  EXPECT_TRUE(EntryOf(rig, line)->waiters.empty());
  EXPECT_EQ(s->twoHopTransactionCount, 1u);
  rig.Cycle(2);
  ASSERT_EQ(Sent(rig).size(), 5u);
  TrellisMessageConstRef f = Sent(rig)[4];
  ASSERT_EQ(f->value->Class(), unsigned(Trellis::InvalidateAndForward));
  EXPECT_EQ(f->dst.dst, A);
  EXPECT_EQ(f->value.static_downcast<const InvalidateAndForward>()->dst, B);

  // Ack without waiters: B owns, ready.
  Ack(rig, 1, 0, tb);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::READY);
  EXPECT_EQ(EntryOf(rig, line)->owner, B);

  // MagicInvalidate: the owner goes, the state stays.
  rig.simpleController->MagicInvalidate(line);
  EXPECT_EQ(EntryOf(rig, line)->owner, nullptr);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::READY);

  // Ready without owner, request: granted like a new line.
  Txn tc = MakeTxn(rig, 0, 1, line);
  Request(rig, 0, 1, tc);
  EXPECT_EQ(s->oneHopTransactionCount, 2u);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::TRANSACTION_PENDING);
  rig.Cycle(6);
  EXPECT_EQ(Sent(rig).size(), 9u);  // a hit in the L2 now
  EXPECT_EQ(Sent(rig)[5]->dst.dst, C);
  EXPECT_EQ(s->l2HitCount, 1u);

  // Ready with owner, request: forward to the owner naming the requester.
  Ack(rig, 0, 1, tc);
  Txn ta2 = MakeTxn(rig, 0, 0, line);
  Request(rig, 0, 0, ta2);
  EXPECT_EQ(s->twoHopTransactionCount, 2u);
  EXPECT_EQ(EntryOf(rig, line)->owner, nullptr);
  EXPECT_EQ(EntryOf(rig, line)->state, Entry::TRANSACTION_PENDING);
  rig.Cycle(2);
  ASSERT_EQ(Sent(rig).size(), 10u);
  EXPECT_EQ(Sent(rig)[9]->dst.dst, C);
  EXPECT_EQ(Sent(rig)[9]->value.static_downcast<const InvalidateAndForward>()->dst, A);
  EXPECT_EQ(s->transactionCount, 4u);
  EXPECT_TRUE(rig.simpleController->IsEmpty());
}

TEST(SimpleCoherenceController, WaiterOrderWithAndWithoutPrioritizeStores) {
  for (bool prioritize : {false, true}) {
    SCOPED_TRACE(prioritize);
    auto pairs = kShortDelays;
    pairs.push_back({"sim/coherence/prioritizeStores", prioritize ? "true" : "false"});
    Rig rig(3, 3, "simple", pairs);
    rig.Cycle();
    const uint64_t line = 0x2000;
    Txn first = MakeTxn(rig, 0, 0, line);
    Request(rig, 0, 0, first);
    // Waiting: store S1, load L1, store S2, load L2.
    Txn s1 = MakeTxn(rig, 1, 0, line), l1 = MakeTxn(rig, 2, 0, line, true), s2 = MakeTxn(rig, 0, 1, line),
        l2 = MakeTxn(rig, 1, 1, line, true);
    Request(rig, 1, 0, s1);
    Request(rig, 2, 0, l1);
    Request(rig, 0, 1, s2);
    Request(rig, 1, 1, l2);
    std::vector<const void*> order;
    for (const Entry::Waiter& w : EntryOf(rig, line)->waiters) order.push_back(w.second->state.get());
    const std::vector<const void*> newestFirst = {l2.get(), s2.get(), l1.get(), s1.get()};
    const std::vector<const void*> storesFirst = {s2.get(), s1.get(), l1.get(), l2.get()};
    EXPECT_EQ(order, prioritize ? storesFirst : newestFirst);
    // The front waiter is served by the next acknowledgement.
    Ack(rig, 0, 0, first);
    rig.Cycle(2);
    TrellisMessageConstRef f = Sent(rig).back();
    ASSERT_EQ(f->value->Class(), unsigned(Trellis::InvalidateAndForward));
    EXPECT_EQ(f->value.static_downcast<const InvalidateAndForward>()->state.get(), order.front());
  }
}

TEST(SimpleCoherenceController, ASecondRequestOfOneL1IsForwardedToItself) {
  Rig rig(2, 2, "simple", kShortDelays);
  rig.Cycle();
  Txn t1 = MakeTxn(rig, 1, 1, 0x1000), t2 = MakeTxn(rig, 1, 1, 0x1000, true);
  Request(rig, 1, 1, t1);
  Request(rig, 1, 1, t2);
  EXPECT_EQ(EntryOf(rig, 0x1000)->waiters.size(), 1u);
  rig.Cycle(14);
  Ack(rig, 1, 1, t1);
  rig.Cycle(2);
  TrellisMessageConstRef f = Sent(rig).back();
  ASSERT_EQ(f->value->Class(), unsigned(Trellis::InvalidateAndForward));
  EXPECT_EQ(f->dst.dst, rig.Simple(1, 1));
  EXPECT_EQ(f->value.static_downcast<const InvalidateAndForward>()->dst, rig.Simple(1, 1));
}

TEST(SimpleCoherenceController, AnAckOnReadyStillMakesItsSenderTheOwner) {
  Rig rig(2, 2, "simple", kShortDelays);
  rig.Cycle();
  Txn t = MakeTxn(rig, 0, 0, 0x1000);
  Request(rig, 0, 0, t);
  Ack(rig, 0, 0, t);
  EXPECT_EQ(EntryOf(rig, 0x1000)->owner, rig.Simple(0, 0));
  Ack(rig, 1, 0, MakeTxn(rig, 1, 0, 0x1000));
  EXPECT_EQ(EntryOf(rig, 0x1000)->state, Entry::READY);
  EXPECT_EQ(EntryOf(rig, 0x1000)->owner, rig.Simple(1, 0));
  // An acknowledgement for a line without entry ends the run.
  EXPECT_DEATH(Ack(rig, 1, 0, MakeTxn(rig, 1, 0, 0x5000)), "i != directory.end\\(\\)");
}

TEST(SimpleCoherenceController, AggressiveGrantsEverythingWithoutADirectory) {
  Rig rig(2, 2, "aggressive", kShortDelays);
  rig.Cycle();
  Request(rig, 0, 0, MakeTxn(rig, 0, 0, 0x1000));
  Request(rig, 1, 1, MakeTxn(rig, 1, 1, 0x1000));
  EXPECT_TRUE(rig.simpleController->directory.empty());
  rig.Cycle(14);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 2u);
  EXPECT_EQ(SentOfClass(rig, Trellis::InvalidateAndForward), 0u);
  EXPECT_EQ(rig.simpleStats->oneHopTransactionCount + rig.simpleStats->twoHopTransactionCount, 0u);
  EXPECT_EQ(rig.simpleStats->transactionCount, 0u);
}

// The lookup happens when a grant is queued, the fill when it leaves.
TEST(SimpleCoherenceController, TwoGrantsForOneL2LineWithinTheMissDelayBothPayIt) {
  Rig rig(2, 2, "aggressive",
          {{"sim/coherence/l2MissDelay", "40"}, {"sim/coherence/l2HitDelay", "3"},
           {"sim/storeBuffer/doPrefetching", "false"}});
  rig.Cycle();
  // Two L1 lines of one 128-byte L2 line.
  Request(rig, 0, 0, MakeTxn(rig, 0, 0, 0x1000));
  rig.Cycle(5);
  Request(rig, 1, 0, MakeTxn(rig, 1, 0, 0x1040));
  EXPECT_EQ(rig.simpleStats->l2MissCount, 2u);
  rig.Cycle(35);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 0u);
  rig.Cycle(2);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 1u);
  rig.Cycle(5);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 2u);
  // Filled now: a hit, after the hit delay.
  Request(rig, 0, 1, MakeTxn(rig, 0, 1, 0x1040));
  EXPECT_EQ(rig.simpleStats->l2HitCount, 1u);
  rig.Cycle(5);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 3u);
}

// Decided change: L2 line address 0 is filled into the never-used way that
// holds address 0, so it no longer misses for ever.
TEST(SimpleCoherenceController, LineZeroHitsOnceFilled) {
  Rig rig(2, 2, "aggressive", kShortDelays);
  rig.Cycle();
  Request(rig, 0, 0, MakeTxn(rig, 0, 0, 0x0));
  EXPECT_EQ(rig.simpleStats->l2MissCount, 1u);
  rig.Cycle(14);
  Request(rig, 1, 0, MakeTxn(rig, 1, 0, 0x40));
  EXPECT_EQ(rig.simpleStats->l2HitCount, 1u);
  EXPECT_EQ(rig.simpleStats->l2MissCount, 1u);
  EXPECT_EQ(rig.simpleController->cache[0].lines[0].state, SimpleCoherence::CacheLine::EXCLUSIVE_WRITE);
}

// Decided change: lines below 16 bytes get no data messages (not about 4e9).
TEST(SimpleCoherenceController, DataMessagesFollowEveryGrantByLineSize) {
  for (auto [size, dummies] : {std::pair<const char*, unsigned>{"64", 3}, {"16", 0}, {"8", 0}, {"128", 7}}) {
    SCOPED_TRACE(size);
    auto pairs = kShortDelays;
    pairs.push_back({"sim/coherence/cacheLineSize", size});
    pairs.push_back({"sim/coherence/sendDummyMessages", "false"});  // the L1's switch, not the controller's
    Rig rig(2, 2, "simple", pairs);
    rig.Cycle();
    Request(rig, 0, 0, MakeTxn(rig, 0, 0, 0x1000));
    rig.Cycle(14);
    EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 1u);
    EXPECT_EQ(SentOfClass(rig, Trellis::TrellisDummyValue), dummies);
  }
}

TEST(SimpleCoherenceController, APingIsAnsweredAtOnceFromTheSliceOfAddressZero) {
  Rig rig(2, 2, "simple", kShortDelays);
  rig.Cycle();
  Txn t = MakeTxn(rig, 1, 1, 0x1fc0);
  rig.simpleController->ReceiveMessage(FromState(rig, 1, 1, new TrellisDummyPingValue(t->GetRequest()->tag, t)));
  rig.Cycle(2);
  ASSERT_EQ(rig.grid->Input(0, 0)->taken.size(), 1u);
  EXPECT_EQ(rig.grid->Input(0, 0)->taken[0]->value->Class(), unsigned(Trellis::TrellisDummyValue));
  EXPECT_EQ(rig.grid->Input(0, 0)->taken[0]->dst.dst, rig.Simple(1, 1));
  EXPECT_EQ(rig.deliveriesRecorded, 1u);
}

TEST(SimpleCoherenceController, EmptinessResetAndIllegalMessages) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig(2, 2, "simple", kShortDelays);
  rig.Cycle();
  Txn t = MakeTxn(rig, 0, 0, 0x1000);
  Request(rig, 0, 0, t);
  EXPECT_FALSE(rig.simpleController->IsEmpty());  // a grant in the delay queue
  Request(rig, 1, 0, MakeTxn(rig, 1, 0, 0x1000));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.simpleController->IsEmpty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Coherence controller not empty at 0x1000 owner = "),
            std::string::npos);
  std::string text;
  EXPECT_NE(std::string(rig.simpleController->ToString(text)).find("Directory:\n0x1000 owner = "), std::string::npos);
  rig.simpleController->Reset();
  EXPECT_TRUE(rig.simpleController->IsEmpty());
  EXPECT_TRUE(rig.simpleController->directory.empty());
  EXPECT_DEATH(rig.simpleController->ReceiveMessage(FromState(rig, 0, 0, new WriteExclusiveGrant(RequestOf(t)))),
               "Illegal coherence message");
  TrellisMessageConstRef stray = rig.NewMessage(TrellisValue::ConstRef(new GrantAck(RequestOf(t))),
                                                OutputAddress(rig.Buffer(0, 0), 0),
                                                InputAddress(rig.simpleController, 0), nullptr);
  EXPECT_DEATH(rig.simpleController->ReceiveMessage(stray), "src");
}

TEST(SimpleCoherenceController, ADelayOfZeroLeavesInTheNextCycle) {
  Rig rig(2, 2, "aggressive", {{"sim/coherence/l2MissDelay", "0"}, {"sim/storeBuffer/doPrefetching", "false"}});
  rig.Cycle();
  Request(rig, 0, 0, MakeTxn(rig, 0, 0, 0x1000));
  rig.Cycle(3);
  EXPECT_EQ(SentOfClass(rig, Trellis::WriteExclusiveGrant), 1u);
}

}  // namespace
