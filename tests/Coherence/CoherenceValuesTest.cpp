// The coherence messages, the coherence statistics, the transaction base and
// the access state.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "tests/Coherence/CoherenceRig.h"

using namespace cohtest;

namespace {

// The reference type used for every coherence value in these tests.
typedef RefCount::Reference<const TrellisCoherenceValue> ValueRef;

// The fixture uses a 2 x 2 trivial rig. It holds an access state for a load at 4096 (wave 3, links
// 0, 1, 2) with no replies and no prefetch, and a transaction on buffer (0, 0). Request builds a
// write-exclusive request with wave 3 and thread 2 on that transaction.
struct Values : ::testing::Test {
  Values() : rig(2, 2, "trivial") {
    access = new MemoryAccessState(TrellisMemoryRequest::ConstRef(Load(3, 0, 1, 2, 4096)), {}, false);
    transaction = new AbstractCoherence::MemoryTransaction(rig.Buffer(0, 0), access);
  }
  ValueRef Request(uint64_t address) { return new WriteExclusiveRequest(address, ValueTag(3, 2, 0), transaction); }

  Rig rig;
  RefCount::Reference<const MemoryAccessState> access;
  RefCount::Reference<AbstractCoherence::MemoryTransaction> transaction;
};

// Each kind is checked for its own class id and membership in 18, which the bare base reports as
// its class, and for membership in no other listed kind. It must not count as a memory request,
// its text must match, and it must hold the fixture's transaction. Answering kinds must copy the
// request's tag and address under a new ID.
TEST_F(Values, EachKindHasItsIdMembershipTextAndCopiesWhatItAnswers) {
  ValueRef request = Request(4096);
  struct Case {
    const char* name;
    std::function<ValueRef()> make;
    unsigned id;
    const char* text;
    bool answers;  // built from the request: its tag, address and transaction
  };
  // The forward names the trivial state of cluster (1, 0), which the rig called "cache1-0"; the
  // ping is built from a tag, not from the request.
  const Case cases[] = {
      {"request", [&] { return request; }, 30, "Write Ex Req 0x1000  releaseAddress=0x0", false},
      {"grant", [&] { return ValueRef(new WriteExclusiveGrant(request)); }, 32, "Write Ex Grant 0x1000", true},
      {"forward", [&] { return ValueRef(new InvalidateAndForward(request, rig.State(1, 0))); }, 48,
       "Invalidate and forward  0x1000 to cache1-0", true},
      {"ack", [&] { return ValueRef(new GrantAck(request)); }, 50, "Grant Ack 0x1000", true},
      {"dummy", [&] { return ValueRef(new TrellisDummyValue(request)); }, 52, "Dummy", true},
      {"ping", [&] { return ValueRef(new TrellisDummyPingValue(ValueTag(1, 2, 0), transaction)); }, 53,
       "Dummy ping", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ValueRef v = c.make();
    EXPECT_EQ(v->Class(), c.id);
    EXPECT_TRUE(v->IsA(18));
    EXPECT_TRUE(v->IsA(c.id));
    // Checks that membership is exclusive among the six listed kinds.
    for (unsigned other : {30u, 32u, 48u, 50u, 52u, 53u})
      if (other != c.id) { EXPECT_FALSE(v->IsA(other)) << other; }
    EXPECT_FALSE(v->IsA(Trellis::MemoryRequest));
    // Starting from non-empty text shows that these kinds replace the string, unlike the bare
    // base, which appends.
    std::string s = "left over";
    EXPECT_STREQ(v->ToString(s), c.text);
    EXPECT_EQ(v->state.get(), transaction.get());
    if (c.answers) {
      EXPECT_NE(v->GetID(), request->GetID());
      EXPECT_EQ(v->tag.wave, 3);
      EXPECT_EQ(v->tag.thread, 2);
      EXPECT_EQ(v->address, 4096u);
    }
  }
  // The ping is made from a tag: its address stays 0.
  EXPECT_EQ(ValueRef(new TrellisDummyPingValue(ValueTag(1, 2, 0), transaction))->address, 0u);
  // The bare base keeps the default text and appends it.
  ValueRef bare(new TrellisCoherenceValue(ValueTag(0, 0, 0), transaction));
  std::string s = "x:";
  EXPECT_STREQ(bare->ToString(s), "x:UNDEFINED PRINT METHOD");
  EXPECT_EQ(bare->Class(), 18u);
}

// Counts are compared as deltas from the values at entry, since other tests in the process
// allocate the same types.
TEST_F(Values, LiveCountsReturnWhileAllocatedCountsOnlyGrow) {
  const Counter liveBase = AllocationTracker<TrellisCoherenceValue>::liveInstances;
  const Counter liveGrant = AllocationTracker<WriteExclusiveGrant>::liveInstances;
  const Counter allocGrant = AllocationTracker<WriteExclusiveGrant>::allocatedInstances;
  const Counter liveTx = AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances;
  {
    RefCount::Reference<AbstractCoherence::MemoryTransaction> t(
        new AbstractCoherence::MemoryTransaction(rig.Buffer(0, 0), access));
    ValueRef request(new WriteExclusiveRequest(64, ValueTag(0, 0, 0), t));
    ValueRef grant(new WriteExclusiveGrant(request));
    TrellisMessageConstRef m = rig.NewMessage(grant, OutputAddress(nullptr, 0), InputAddress(nullptr, 0), nullptr);
    // The two live coherence values are the request and the grant.
    EXPECT_EQ(AllocationTracker<TrellisCoherenceValue>::liveInstances, liveBase + 2);
    EXPECT_EQ(AllocationTracker<WriteExclusiveGrant>::liveInstances, liveGrant + 1);
    EXPECT_EQ(AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances, liveTx + 1);
    t = RefCount::Reference<AbstractCoherence::MemoryTransaction>();
    request = ValueRef();
    grant = ValueRef();
    // The message still holds the grant, and the grant the transaction.
    EXPECT_EQ(AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances, liveTx + 1);
  }
  // Releasing the last message deletes the transaction too.
  EXPECT_EQ(AllocationTracker<AbstractCoherence::MemoryTransaction>::liveInstances, liveTx);
  // Live counts return to their starting values, while the allocated count keeps the one grant
  // that was made.
  EXPECT_EQ(AllocationTracker<TrellisCoherenceValue>::liveInstances, liveBase);
  EXPECT_EQ(AllocationTracker<WriteExclusiveGrant>::liveInstances, liveGrant);
  EXPECT_EQ(AllocationTracker<WriteExclusiveGrant>::allocatedInstances, allocGrant + 1);
}

// With no counts both rates are 0. One L1 and one L2 miss give 0.5 each, and two further L1 hits
// bring the L1 rate to 0.25.
TEST_F(Values, MissRatesAreZeroFirstAndAHalfAfterOneMiss) {
  AbstractCoherence::Stats* stats = rig.coherenceStats;
  stats->Compute();
  EXPECT_EQ(stats->l1MissRate, 0.0f);
  EXPECT_EQ(stats->l2MissRate, 0.0f);
  stats->L1Miss();
  stats->L2Miss();
  stats->Compute();
  EXPECT_FLOAT_EQ(stats->l1MissRate, 0.5f);
  EXPECT_FLOAT_EQ(stats->l2MissRate, 0.5f);
  stats->L1Hit();
  stats->L1Hit();
  stats->Compute();
  EXPECT_FLOAT_EQ(stats->l1MissRate, 0.25f);
  // The counters and their vis twins rise together.
  EXPECT_EQ(stats->l1HitCount, 2u);
  EXPECT_EQ(stats->visL1HitCount, 2u);
  EXPECT_EQ(stats->visL2MissCount, 1u);
  // Neither L2 hit counter has moved, since only an L2 miss was recorded.
  EXPECT_EQ(stats->l2HitCount + stats->visL2HitCount, 0u);
}

// The names are joined with a trailing space, in registration order. The stats and the options
// share the full name sim/coherence.
TEST_F(Values, StatisticsRegisterTheTenInTableOrder) {
  std::string names;
  for (auto* s : static_cast<StatsContainer*>(rig.coherenceStats)->Stats()) names += s->Name() + " ";
  EXPECT_EQ(names,
            "latency averageLatency transactionCount accessCount l1HitCount l1MissCount l1MissRate l2HitCount "
            "l2MissCount l2MissRate ");
  EXPECT_EQ(rig.coherenceStats->FullName(), "sim/coherence");
  EXPECT_EQ(rig.coherenceOptions->FullName(), "sim/coherence");
}

// Kind builds a request by its class number. The first seven kinds are accepted, and the
// transaction keeps the unaligned address 0x1003 whole as lineAddress. The other four must abort
// with the given message.
TEST_F(Values, TransactionTakesTheWholeAddressOfTheKindsItAccepts) {
  auto Kind = [](unsigned k) -> TrellisMemoryRequest* {
    const ValueTag t(0, 0, 0);
    const MemLink l(0, 1, 2, 99);
    switch (k) {
      case 3: return new LoadRequest(t, l, false, 0x1003, 64, Instruction::inB, nullptr);
      case 6: return new StoreFullRequest(t, l, true, 64, 0x1003, 1, Instruction::inInvalid);
      case 10: return new SwapRequest(t, l, 0x1003, 1, Instruction::inA);
      case 11: return new CompareAndSwapRequest(t, l, 0x1003, 0, 1, Instruction::inA);
      case 14: return new TestAndSetRequest(t, l, 0x1003, Instruction::inA);
      case 15: return new UnorderedLoadRequest(t, false, 0x1003, 64, Instruction::inA, nullptr);
      case 16: return new UnorderedStoreFullRequest(t, true, 64, 0x1003, 1, Instruction::inA);
      case 7: return new NoopRequest(t, l);
      case 9: return new WaveAdvanceRequest(t, l);
      case 12: return new ThreadCreateRequest(t, l, 0, 5, Instruction::inA);
      case 13: return new ThreadDestroyRequest(t, l, 5);
    }
    return nullptr;
  };
  for (unsigned k : {3u, 6u, 10u, 11u, 14u, 15u, 16u}) {
    RefCount::Reference<const MemoryAccessState> a(
        new MemoryAccessState(TrellisMemoryRequest::ConstRef(Kind(k)), {}, false));
    AbstractCoherence::MemoryTransaction t(rig.Buffer(0, 0), a);
    EXPECT_EQ(t.lineAddress, 0x1003u) << k;
    EXPECT_EQ(t.GetRequest().get(), a->request.get());
  }
  // The threadsafe style re-runs the test binary in a child process for each death test instead of
  // forking the current one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (unsigned k : {7u, 9u, 12u, 13u}) {
    RefCount::Reference<const MemoryAccessState> a(
        new MemoryAccessState(TrellisMemoryRequest::ConstRef(Kind(k)), {}, false));
    EXPECT_DEATH(AbstractCoherence::MemoryTransaction(rig.Buffer(0, 0), a),
                 "Illegal memory request type in coherence transaction.")
        << k;
  }
}

// An access state prints its request, its reply pointers inside brackets, and the prefetch flag. A
// transaction appends the access text and its line address, 4096, printed as 0x1000.
TEST_F(Values, AccessStateAndTransactionPrint) {
  TrellisMessageConstRef reply =
      rig.NewMessage(new TrellisDataValue(7, ValueTag(0, 0, 0)), OutputAddress(nullptr, 0), InputAddress(nullptr, 0),
                     nullptr);
  MemoryAccessState withReply(access->request, {reply}, true);
  std::string req;
  access->request->ToString(req);
  char ptr[32];
  // The expected text uses the same %p format, so it matches however the platform prints the
  // reply's address.
  std::snprintf(ptr, sizeof ptr, "%p", static_cast<const void*>(reply.get()));
  EXPECT_EQ(withReply.ToString(), "MemoryAccessState " + req + " -> [ " + ptr + " ]prefetch=true");
  EXPECT_EQ(access->ToString(), "MemoryAccessState " + req + " -> [  ]prefetch=false");
  std::string s;
  EXPECT_EQ(std::string(transaction->ToString(s)), "MemoryTransaction " + access->ToString() + ", 0x1000");
}

}  // namespace
