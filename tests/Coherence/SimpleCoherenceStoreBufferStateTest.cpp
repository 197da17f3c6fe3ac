// The simple protocol's L1: real store buffers start the accesses, their
// cluster doubles record what the state sends, and the tests hand the state
// the grants and forwards the controller or another L1 would send.
#include <gtest/gtest.h>

#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "tests/Coherence/SimpleCoherenceTestSupport.h"

using namespace cohtest;
using namespace simpletest;
using SimpleCoherence::CacheLine;
using SimpleCoherence::StoreBufferState;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Pairs;

Pairs With(Pairs extra) {
  Pairs p = {{"sim/storeBuffer/doPrefetching", "false"}};
  p.insert(p.end(), extra.begin(), extra.end());
  return p;
}

void Start(Rig& rig, unsigned col, unsigned row, TrellisMemoryRequest* r) {
  r->state = rig.LoadInstance(r->tag.thread);
  rig.Buffer(col, row)->NotifyReadyRequest(r);
}

// What the state of (col, row) sent, as (value class, line address). Runs
// two cycles first: the store buffer's output port has four buffers, freed
// when the cluster has taken their messages.
std::vector<std::pair<unsigned, uint64_t>> SentBy(Rig& rig, unsigned col, unsigned row) {
  rig.Cycle(2);
  std::vector<std::pair<unsigned, uint64_t>> out;
  for (const TrellisMessageConstRef& m : rig.Cluster(col, row)->taken)
    if (m->value->IsA(Trellis::TrellisCoherenceValue))
      out.push_back({m->value->Class(), m->value.static_downcast<const TrellisCoherenceValue>()->address});
  return out;
}

// The n-th request the state of (col, row) sent.
RefCount::Reference<const TrellisCoherenceValue> NthRequest(Rig& rig, unsigned col, unsigned row, unsigned n) {
  rig.Cycle(2);
  for (const TrellisMessageConstRef& m : rig.Cluster(col, row)->taken)
    if (m->value->Class() == Trellis::WriteExclusiveRequest && n-- == 0)
      return m->value.static_downcast<const TrellisCoherenceValue>();
  ADD_FAILURE() << "no such request";
  return RefCount::Reference<const TrellisCoherenceValue>();
}

// The controller grants that request to the state.
void Grant(Rig& rig, unsigned col, unsigned row, const RefCount::Reference<const TrellisCoherenceValue>& request) {
  TrellisMessageConstRef m = rig.NewMessage(TrellisValue::ConstRef(new WriteExclusiveGrant(request)),
                                            OutputAddress(rig.simpleController, 0),
                                            InputAddress(rig.Simple(col, row), 0), nullptr);
  rig.RecordMessageDelivery(m, rig.Simple(col, row));
  rig.Simple(col, row)->Handle(m);
}

// The controller tells the state of (col, row) to pass the line of the
// request on to `to`.
void Forward(Rig& rig, unsigned col, unsigned row, const RefCount::Reference<const TrellisCoherenceValue>& request,
             StoreBufferState* to) {
  TrellisMessageConstRef m = rig.NewMessage(TrellisValue::ConstRef(new InvalidateAndForward(request, to)),
                                            OutputAddress(rig.simpleController, 0),
                                            InputAddress(rig.Simple(col, row), 0), nullptr);
  rig.RecordMessageDelivery(m, rig.Simple(col, row));
  rig.Simple(col, row)->Handle(m);
}

CacheLine& Way(Rig& rig, unsigned col, unsigned row, uint64_t set, unsigned way) {
  return rig.Simple(col, row)->cache[set].lines[way];
}

const unsigned kReq = Trellis::WriteExclusiveRequest, kAck = Trellis::GrantAck, kPing = Trellis::TrellisDummyPingValue,
               kGrant = Trellis::WriteExclusiveGrant, kData = Trellis::TrellisDummyValue;

TEST(SimpleCoherenceL1, WayTableMissGrantHitAndForward) {
  Rig rig(2, 2, "simple", With({}));
  rig.app->memory->WriteMemory64(0x1008, 5);
  rig.Cycle();
  StoreBufferState* s = rig.Simple(1, 0);
  // INVALID -> EXCLUSIVE_WRITE_PENDING: the miss sends a request.
  Start(rig, 1, 0, Load(0, 0, 1, 2, 0x1008));
  EXPECT_EQ(SentBy(rig, 1, 0), (std::vector<std::pair<unsigned, uint64_t>>{{kReq, 0x1000}}));
  EXPECT_EQ(Way(rig, 1, 0, 0, 0).state, CacheLine::EXCLUSIVE_WRITE_PENDING);
  EXPECT_EQ(Way(rig, 1, 0, 0, 0).address, 0x1000u);
  EXPECT_EQ(s->OpenRequestCount(), 1u);
  // A second miss to the line under way sends nothing and waits.
  Start(rig, 1, 0, Store(0, 1, 2, 3, 0x1010, 9));
  EXPECT_EQ(SentBy(rig, 1, 0).size(), 1u);
  EXPECT_EQ(s->OpenRequestCount(), 2u);
  EXPECT_EQ(rig.simpleStats->loadMissCount + rig.simpleStats->storeMissCount, 2u);
  rig.Cycle(3);
  // PENDING -> EXCLUSIVE_WRITE: one grant finishes both and is acknowledged.
  Grant(rig, 1, 0, NthRequest(rig, 1, 0, 0));
  EXPECT_EQ(Way(rig, 1, 0, 0, 0).state, CacheLine::EXCLUSIVE_WRITE);
  EXPECT_EQ(s->OpenRequestCount(), 0u);
  EXPECT_TRUE(s->waiters.empty());
  EXPECT_EQ(SentBy(rig, 1, 0).back(), (std::pair<unsigned, uint64_t>{kAck, 0x1000}));
  EXPECT_EQ(rig.simpleStats->loadLatency.ItemCount(), 1u);
  EXPECT_EQ(rig.simpleStats->storeLatency.ItemCount(), 1u);
  const uint64_t missLatency = rig.simpleStats->loadLatency.Sum();
  EXPECT_GT(missLatency, 4u);
  // A hit finishes within StartRequest with latency 0.
  const std::size_t sent = SentBy(rig, 1, 0).size();
  const uint64_t hitsBefore = rig.simpleStats->latency.ItemCount();
  Start(rig, 1, 0, Load(0, 2, 3, 4, 0x1030));
  EXPECT_EQ(rig.simpleStats->loadHitCount, 1u);
  EXPECT_EQ(rig.simpleStats->l1HitCount, 1u);
  EXPECT_EQ(rig.simpleStats->loadLatency.ItemCount(), 2u);
  EXPECT_EQ(rig.simpleStats->loadLatency.Sum(), missLatency);
  EXPECT_EQ(rig.simpleStats->latency.ItemCount(), hitsBefore + 1);
  EXPECT_EQ(SentBy(rig, 1, 0).size(), sent);
  EXPECT_EQ(s->OpenRequestCount(), 0u);
  // Any -> INVALID and least recently used on a forward; the grant and the
  // line's data go to the requester.
  Forward(rig, 1, 0, NthRequest(rig, 1, 0, 0), rig.Simple(0, 1));
  EXPECT_EQ(Way(rig, 1, 0, 0, 0).state, CacheLine::INVALID);
  EXPECT_EQ(s->cache[0].GetEmptyLine(0)->setIndex, 0u);
  const std::vector<std::pair<unsigned, uint64_t>> all = SentBy(rig, 1, 0);
  std::vector<std::pair<unsigned, uint64_t>> tail(all.begin() + sent, all.end());
  EXPECT_EQ(tail, (std::vector<std::pair<unsigned, uint64_t>>{{kGrant, 0x1000}, {kData, 0x1000}, {kData, 0x1000},
                                                               {kData, 0x1000}}));
  EXPECT_EQ(rig.Cluster(1, 0)->taken.back()->dst.dst, rig.Simple(0, 1));
  // Reset: INVALID with address 0.
  Way(rig, 1, 0, 5, 2).state = CacheLine::EXCLUSIVE_WRITE;
  Way(rig, 1, 0, 5, 2).address = 0x1140;
  s->Reset();
  EXPECT_EQ(Way(rig, 1, 0, 5, 2).state, CacheLine::INVALID);
  EXPECT_EQ(Way(rig, 1, 0, 5, 2).address, 0u);
}

// Two misses to one set get the same way; the first grant's restart of the
// second sends a ping, then the second's request again.
TEST(SimpleCoherenceL1, ASecondMissTakesTheWayOver) {
  Rig rig(2, 2, "simple", With({}));
  rig.Cycle();
  Start(rig, 0, 0, Load(0, 0, 1, 2, 0x1000));
  Start(rig, 0, 0, Load(0, 1, 2, 3, 0x2000));
  EXPECT_EQ(Way(rig, 0, 0, 0, 0).address, 0x2000u);
  EXPECT_EQ(Way(rig, 0, 0, 0, 0).state, CacheLine::EXCLUSIVE_WRITE_PENDING);
  ASSERT_EQ(rig.Simple(0, 0)->waiters.size(), 2u);
  EXPECT_EQ(rig.Simple(0, 0)->waiters.front()->myLine, rig.Simple(0, 0)->waiters.back()->myLine);
  Grant(rig, 0, 0, NthRequest(rig, 0, 0, 0));
  EXPECT_EQ(SentBy(rig, 0, 0), (std::vector<std::pair<unsigned, uint64_t>>{
                                   {kReq, 0x1000}, {kReq, 0x2000}, {kAck, 0x1000}, {kPing, 0}, {kReq, 0x2000}}));
  EXPECT_EQ(rig.Simple(0, 0)->OpenRequestCount(), 1u);
  EXPECT_EQ(Way(rig, 0, 0, 0, 0).address, 0x2000u);
}

TEST(SimpleCoherenceL1, AggressiveSendsNoAckAndNoPing) {
  Rig rig(2, 2, "aggressive", With({}));
  rig.Cycle();
  Start(rig, 0, 0, Load(0, 0, 1, 2, 0x1000));
  Start(rig, 0, 0, Load(0, 1, 2, 3, 0x2000));
  Grant(rig, 0, 0, NthRequest(rig, 0, 0, 0));
  EXPECT_EQ(SentBy(rig, 0, 0),
            (std::vector<std::pair<unsigned, uint64_t>>{{kReq, 0x1000}, {kReq, 0x2000}, {kReq, 0x2000}}));
}

// With favorSameLine a grant restarts only a miss of its own set.
TEST(SimpleCoherenceL1, FavorSameLineWithNoWaiterInTheSetRestartsNothing) {
  for (bool favor : {false, true}) {
    SCOPED_TRACE(favor);
    Rig rig(2, 2, "simple", With({{"sim/coherence/favorSameLine", favor ? "true" : "false"}}));
    rig.Cycle();
    Start(rig, 0, 0, Load(0, 0, 1, 2, 0x1000));  // set 0
    // The way is taken from under the miss by a forward for its line.
    Forward(rig, 0, 0, NthRequest(rig, 0, 0, 0), rig.Simple(1, 1));
    Start(rig, 0, 0, Load(0, 1, 2, 3, 0x1040));  // set 1
    Grant(rig, 0, 0, NthRequest(rig, 0, 0, 1));
    unsigned requests = 0;
    for (auto& p : SentBy(rig, 0, 0))
      if (p.first == kReq) requests++;
    EXPECT_EQ(requests, favor ? 2u : 3u);
    EXPECT_EQ(rig.Simple(0, 0)->OpenRequestCount(), 1u);
  }
}

TEST(SimpleCoherenceL1, SupressedAcksReachTheControllerDirectly) {
  Rig rig(2, 2, "simple", With({{"sim/coherence/supressAcks", "true"}}));
  rig.Cycle();
  Start(rig, 1, 1, Store(0, 0, 1, 2, 0x1000, 3));
  rig.ForwardToController();
  ASSERT_EQ(rig.simpleController->directory.count(0x1000), 1u);
  Grant(rig, 1, 1, NthRequest(rig, 1, 1, 0));
  rig.Cycle(2);
  EXPECT_EQ(rig.Taken(kAck), 0u);
  EXPECT_EQ(rig.simpleController->directory[0x1000]->owner, rig.Simple(1, 1));
  EXPECT_EQ(rig.simpleController->directory[0x1000]->state, SimpleCoherence::Controller::DirectoryEntry::READY);
}

// Decided change (L1 side): lines below 16 bytes are passed on without data
// messages; sendDummyMessages off sends the grant alone.
TEST(SimpleCoherenceL1, ForwardDataMessagesByLineSizeAndOption) {
  struct Case {
    Pairs pairs;
    unsigned data;
  };
  const Case cases[] = {{{}, 3},
                        {{{"sim/coherence/sendDummyMessages", "false"}}, 0},
                        {{{"sim/coherence/cacheLineSize", "8"}}, 0},
                        {{{"sim/coherence/cacheLineSize", "32"}}, 1}};
  for (const Case& c : cases) {
    Rig rig(2, 2, "simple", With(c.pairs));
    rig.Cycle();
    Start(rig, 0, 0, Load(0, 0, 1, 2, 0x1000));
    // A forward for a line this L1 does not hold still sends the grant.
    Forward(rig, 1, 1, NthRequest(rig, 0, 0, 0), rig.Simple(0, 0));
    rig.Cycle(2);
    EXPECT_EQ(rig.Cluster(1, 1)->taken.size(), 1u + c.data);
    EXPECT_EQ(rig.Taken(kData), c.data);
    EXPECT_EQ(rig.Cluster(1, 1)->taken.front()->value->Class(), kGrant);
  }
}

TEST(SimpleCoherenceL1, IllegalUsesEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig(1, 1, "simple", With({}));
  rig.Cycle();
  StoreBufferState* s = rig.Simple(0, 0);
  Txn t = MakeTxn(rig, 0, 0, 0x1000);
  EXPECT_DEATH(s->Handle(FromState(rig, 0, 0, new GrantAck(RequestOf(t)))),
               "Illegal message for SimpleCoherence::StoreBufferState");
  EXPECT_DEATH(s->Handle(RefCount::Reference<const TrellisMessage>()), "m.isValid\\(\\)");
  EXPECT_DEATH(s->KickInTheHead(), "0");
  AbstractCoherence::Options* other = MakeChild<TrivialCoherence::Options>(&rig);
  EXPECT_DEATH(s->SetOptions(other), "this->options == opts");
  EXPECT_DEATH(s->SetStats(MakeChild<TrivialCoherence::Stats>(&rig)), "this->stats == s");
  EXPECT_TRUE(s->IsEmpty());
  EXPECT_EQ(s->Class(), unsigned(Trellis::CoherenceStoreBufferStateComponent));
  EXPECT_EQ(rig.simpleController->Class(), unsigned(Trellis::CoherenceControllerComponent));
  EXPECT_EQ(s->cache.size(), 64u);
  EXPECT_EQ(rig.simpleController->cache.size(), 32768u);
}

}  // namespace

namespace {

// Carries every coherence message for a state, from the controller's L2
// inputs and from the clusters, to that state's store buffer as its switch
// would (remoteInput), and the requests for the controller to it.
struct Mesh {
  explicit Mesh(Rig& r) : rig(r), fromL2(r.grid->inputs.size(), 0), fromCluster(r.clusters.size(), 0) {}
  void Deliver(const TrellisMessageConstRef& m) {
    for (unsigned row = 0; row < rig.rows; ++row)
      for (unsigned col = 0; col < rig.cols; ++col)
        if (m->dst.dst == rig.Simple(col, row)) rig.DeliverRemote(col, row, m);
  }
  void Run(unsigned cycles) {
    for (unsigned i = 0; i < cycles; ++i) {
      rig.Cycle();
      rig.ForwardToController();
      for (std::size_t k = 0; k < rig.clusters.size(); ++k)
        while (fromCluster[k] < rig.clusters[k]->taken.size()) {
          TrellisMessageConstRef m = rig.clusters[k]->taken[fromCluster[k]++];
          if (m->dst.dst != nullptr && m->dst.dst->IsA(Trellis::CoherenceStoreBufferStateComponent)) Deliver(m);
        }
      for (std::size_t k = 0; k < rig.grid->inputs.size(); ++k)
        while (fromL2[k] < rig.grid->inputs[k]->taken.size()) Deliver(rig.grid->inputs[k]->taken[fromL2[k]++]);
    }
  }
  Rig& rig;
  std::vector<std::size_t> fromL2, fromCluster;
};

// End to end in mode "simple": a grant from the directory, then a forward
// from the owner straight to the next requester.
TEST(SimpleCoherenceEndToEnd, TwoClustersTakeALineInTurn) {
  for (const char* mode : {"simple", "aggressive"}) {
    SCOPED_TRACE(mode);
    Rig rig(2, 2, mode, With({{"sim/coherence/l2MissDelay", "10"}, {"sim/coherence/l2HitDelay", "2"}}));
    rig.app->memory->WriteMemory64(0x1000, 41);
    rig.Cycle();
    Mesh mesh(rig);
    Start(rig, 0, 0, Store(0, 0, 1, 2, 0x1008, 7));
    mesh.Run(20);
    EXPECT_EQ(rig.Simple(0, 0)->OpenRequestCount(), 0u);
    Start(rig, 1, 1, Load(0, 1, 2, 3, 0x1000));
    mesh.Run(30);
    EXPECT_EQ(rig.Simple(1, 1)->OpenRequestCount(), 0u);
    EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{41});
    EXPECT_EQ(rig.doubleDeliveries, 0u);
    EXPECT_TRUE(rig.simpleController->IsEmpty());
    if (std::string(mode) == "simple") {
      EXPECT_EQ(rig.simpleStats->oneHopTransactionCount, 1u);
      EXPECT_EQ(rig.simpleStats->twoHopTransactionCount, 1u);
      EXPECT_EQ(rig.simpleController->directory[0x1000]->owner, rig.Simple(1, 1));
      EXPECT_EQ(rig.Taken(Trellis::GrantAck), 2u);
      // The owner's line is gone; the new holder hits.
      EXPECT_TRUE(rig.Simple(0, 0)->IsCacheMiss(0x1000));
    } else {
      EXPECT_EQ(rig.Taken(Trellis::GrantAck), 0u);
      EXPECT_EQ(rig.simpleStats->l2HitCount, 1u);
    }
    EXPECT_FALSE(rig.Simple(1, 1)->IsCacheMiss(0x1000));
  }
}

}  // namespace
