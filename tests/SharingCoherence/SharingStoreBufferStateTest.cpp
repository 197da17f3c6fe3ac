/*
 * Drives one or two sharing store-buffer states through the test rig. Tests start loads, stores,
 * test-and-sets and prefetches, and deliver grants, invalidations, demotions and forwards to a
 * state as if from the controller. They then check the messages sent, each line's state, the
 * per-set waiter queues, the accesses handed back as ready and the statistics. Cycles advances the
 * domain so latencies can be measured between a miss and its grant. The last parts check which
 * message classes CheckValue accepts in each line state, the faults that end the run, Reset and
 * the printed form.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SharingTestRig.h"
#include "Trellis/Coherence/TrivialCoherence.h"

namespace {

using namespace SharingCoherence;
using sharingtest::AccessRef;
using sharingtest::Line;
using sharingtest::Rig;
using sharingtest::ValueRef;

// With the defaults, lines 0x0, 0x4000, 0x8000, 0xC000 and 0x10000 share L1
// set 21 (their line numbers differ only above bit 7); 0x40 is in set 20.
const uint64_t A = 0x0, B = 0x4000, C = 0x8000, D = 0xC000, E = 0x10000;

}  // namespace

namespace {

// Class ids of the sent messages in send order, so a whole exchange compares in one expectation.
std::vector<unsigned> ClassesOf(const std::vector<sharingtest::Sent>& sent) {
  std::vector<unsigned> v;
  for (const auto& s : sent) v.push_back(s.Class());
  return v;
}

// Each DoCycle advances the domain one cycle; the latency sums below count these cycles.
void Cycles(Rig& rig, unsigned n) {
  for (unsigned i = 0; i < n; i++) rig.sim.DoCycle();
}

TEST(SharingStoreBufferState, BuildsBothCachesFromTheRawOptions) {
  Rig rig;
  // 256 lines in 4 ways make 64 sets, and the prefetch cache's 32 lines in 2 ways make 16.
  EXPECT_EQ(rig.state->_cache.size(), 64u);
  EXPECT_EQ(rig.state->_prefetchCache.size(), 16u);
  for (std::size_t i = 0; i < 64; i++) {
    EXPECT_EQ(rig.state->_cache[i].GetIndex(), i);
    EXPECT_EQ(rig.state->_cache[i].Associativity(), 4u);
  }
  EXPECT_EQ(rig.state->_prefetchCache[15].GetIndex(), 15u);
  EXPECT_EQ(rig.state->_prefetchCache[15].Associativity(), 2u);
  // A and E both hash to set 21. 0x40 has line number 1, whose bit 0 is set, so prime 1 drops out:
  // 21 ^ 1 = 20.
  EXPECT_EQ(&rig.SetOf(A), &rig.state->_cache[21]);
  EXPECT_EQ(&rig.SetOf(E), &rig.state->_cache[21]);
  EXPECT_EQ(&rig.SetOf(0x40), &rig.state->_cache[20]);
}

TEST(SharingStoreBufferState, ALoadMissFetchesSharedAndTheGrantCompletesIt) {
  Rig rig;
  Cycles(rig, 3);
  AccessRef a = rig.Start(Rig::Load(0x48));
  // A miss sends exactly one read-shared request to the controller for the line address, 0x48 &
  // ~0x3F = 0x40. It carries the access's own tag and a new transaction, which becomes the set's
  // current waiter.
  ASSERT_EQ(rig.state->sent.size(), 1u);
  const sharingtest::Sent& r = rig.state->sent[0];
  EXPECT_EQ(r.Class(), unsigned(Trellis::ReadSharedRequest));
  EXPECT_EQ(r.dst, rig.controller);
  EXPECT_EQ(r.Coherence().address, 0x40u);
  EXPECT_TRUE(r.Coherence().tag.SameAs(a->request->tag));
  EXPECT_EQ(static_cast<const ReadSharedRequest&>(*r.value).releaseAddress, 0u);
  const MemoryTransaction* t = static_cast<const MemoryTransaction*>(r.Coherence().state.get());
  EXPECT_EQ(t->accessState, a);
  EXPECT_EQ(t->lineAddress, 0x40u);
  EXPECT_EQ(rig.LineState(0x40), Line::SHARED_READ_PENDING);
  EXPECT_EQ(rig.SetOf(0x40).GetCurrentWaiter().get(), t);
  EXPECT_TRUE(rig.storeBuffer.ready.empty());
  EXPECT_EQ(rig.stats->accessCount, 1u);
  EXPECT_EQ(rig.stats->loadCount, 1u);
  EXPECT_EQ(rig.stats->loadMissCount, 1u);
  EXPECT_EQ(rig.stats->l1MissCount, 1u);
  EXPECT_EQ(rig.stats->visL1MissCount, 1u);
  EXPECT_EQ(rig.stats->outstandingMemoryRequestCount, 1u);
  EXPECT_EQ(rig.stats->l1MissLineDistribution.ItemCount(), 1u);
  // The miss distribution records the set index, 20.
  EXPECT_EQ(rig.stats->l1MissLineDistribution.Sum(), 20u);
  // The state claims nothing of the store buffer.
  EXPECT_EQ(rig.state->OpenRequestCount(), 0u);
  EXPECT_TRUE(rig.state->IsEmpty());

  // Five cycles pass between the miss and its grant; that is the load latency recorded at the
  // grant.
  Cycles(rig, 5);
  rig.GrantLast();
  ASSERT_EQ(rig.storeBuffer.ready.size(), 1u);
  EXPECT_EQ(rig.storeBuffer.ready[0], a);
  // The grant is acknowledged back to the controller, and the set is free again.
  EXPECT_EQ(ClassesOf(rig.state->sent), (std::vector<unsigned>{Trellis::ReadSharedRequest, Trellis::SharedGrantAck}));
  EXPECT_EQ(rig.state->sent[1].dst, rig.controller);
  EXPECT_EQ(rig.LineState(0x40), Line::SHARED_READ);
  EXPECT_FALSE(rig.SetOf(0x40).HasCurrentWaiter());
  EXPECT_EQ(rig.stats->outstandingMemoryRequestCount, 0u);
  EXPECT_EQ(rig.stats->loadLatency.Sum(), 5u);
  EXPECT_EQ(rig.stats->latency.Sum(), 5u);
  EXPECT_EQ(rig.stats->noPrefetchLatency.ItemCount(), 1u);
  EXPECT_EQ(rig.stats->prefetchLatency.ItemCount(), 0u);
  EXPECT_EQ(rig.stats->storeLatency.ItemCount(), 0u);
}

TEST(SharingStoreBufferState, ASharedLineHitsLoadsAndUpgradesForAStore) {
  Rig rig;
  rig.Start(Rig::Load(A));
  rig.GrantLast();
  rig.storeBuffer.ready.clear();
  const std::size_t sent = rig.state->sent.size();
  // A load anywhere in a shared line hits at once and sends nothing.
  AccessRef hit = rig.Start(Rig::Load(A + 8));
  ASSERT_EQ(rig.storeBuffer.ready.size(), 1u);
  EXPECT_EQ(rig.storeBuffer.ready[0], hit);
  EXPECT_EQ(rig.state->sent.size(), sent);
  EXPECT_EQ(rig.stats->loadHitCount, 1u);
  EXPECT_EQ(rig.stats->l1HitCount, 1u);
  EXPECT_EQ(rig.stats->visL1HitCount, 1u);
  EXPECT_EQ(rig.stats->loadLatency.ItemCount(), 2u);
  // The hit distribution records set 21.
  EXPECT_EQ(rig.stats->l1HitLineDistribution.Sum(), 21u);

  // A store to a shared line is a store miss. It asks for exclusive ownership and waits, so ready
  // still holds only the earlier hit.
  rig.Start(Rig::Store(A));
  EXPECT_EQ(rig.storeBuffer.ready.size(), 1u);
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::WriteExclusiveRequest));
  EXPECT_EQ(rig.state->sent.back().Coherence().address, A);
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE_PENDING);
  EXPECT_EQ(rig.stats->storeCount, 1u);
  EXPECT_EQ(rig.stats->storeMissCount, 1u);
  EXPECT_EQ(rig.stats->storeHitCount, 0u);
  rig.GrantLast();
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE);
  // An exclusive grant is acknowledged with GrantAck, not SharedGrantAck.
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::GrantAck));
  // Loads, stores and test-and-sets all hit an exclusive line.
  rig.Start(Rig::Load(A));
  rig.Start(Rig::Store(A));
  rig.Start(Rig::TestAndSet(A));
  // Ready holds the hit, the store completed at the grant and these three hits; only the second
  // store counts as a store hit.
  EXPECT_EQ(rig.storeBuffer.ready.size(), 5u);
  EXPECT_EQ(rig.stats->storeHitCount, 1u);
}

TEST(SharingStoreBufferState, TwoLoadsToOneAbsentLine) {
  Rig rig;
  AccessRef first = rig.Start(Rig::Load(A));
  // The second load finds the line pending. It queues behind the current waiter instead of
  // sending, but still counts as a load miss and as a deferral.
  AccessRef second = rig.Start(Rig::Load(A));
  EXPECT_EQ(rig.state->sent.size(), 1u);
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 1u);
  EXPECT_EQ(rig.stats->loadMissCount, 2u);
  EXPECT_EQ(rig.stats->l1DeferredAccessCount, 1u);
  EXPECT_EQ(rig.stats->waiterQueueLength.ItemCount(), 1u);
  EXPECT_EQ(rig.stats->waiterQueueLength.Sum(), 1u);
  EXPECT_EQ(rig.stats->outstandingMissesOnDeferral.ItemCount(), 1u);
  EXPECT_EQ(rig.stats->outstandingMissesOnDeferral.Sum(), 2u);
  rig.GrantLast();
  // The waiting load first, then the granted one.
  ASSERT_EQ(rig.storeBuffer.ready.size(), 2u);
  // At the grant the queued access completes before the one whose request was granted.
  EXPECT_EQ(rig.storeBuffer.ready[0], second);
  EXPECT_EQ(rig.storeBuffer.ready[1], first);
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 0u);
  EXPECT_EQ(rig.stats->outstandingMemoryRequestCount, 0u);
}

TEST(SharingStoreBufferState, ATestAndSetCountsInNeitherKind) {
  Rig rig;
  rig.Start(Rig::TestAndSet(A));
  // A test-and-set on an absent line asks for exclusive ownership, as a store does.
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::WriteExclusiveRequest));
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE_PENDING);
  Cycles(rig, 2);
  rig.GrantLast();
  rig.Start(Rig::TestAndSet(A));
  const Stats& s = *rig.stats;
  EXPECT_EQ(s.accessCount, 2u);
  EXPECT_EQ(s.l1MissCount, 1u);
  EXPECT_EQ(s.l1HitCount, 1u);
  EXPECT_EQ(s.latency.ItemCount(), 2u);
  EXPECT_EQ(s.latency.Sum(), 2u);
  // Test-and-sets count as accesses and as L1 hits or misses, but in no load or store counter or
  // latency. The latency sum of 2 is the two cycles of the miss plus 0 for the hit.
  EXPECT_EQ(s.loadCount + s.storeCount + s.loadHitCount + s.loadMissCount + s.storeHitCount + s.storeMissCount, 0u);
  EXPECT_EQ(s.loadLatency.ItemCount() + s.storeLatency.ItemCount(), 0u);
  EXPECT_EQ(rig.storeBuffer.ready.size(), 2u);
}

TEST(SharingStoreBufferState, APrefetchFetchesSilentlyAndItsGrantCompletesTheRealAccess) {
  Rig rig;
  rig.Start(Rig::Load(A, true));
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::ReadSharedRequest));
  // The real load merges into the pending prefetch's request without a second message, yet counts
  // as a miss of its own.
  AccessRef real = rig.Start(Rig::Load(A));
  EXPECT_EQ(rig.state->sent.size(), 1u);
  EXPECT_EQ(rig.stats->accessCount, 2u);
  EXPECT_EQ(rig.stats->loadMissCount, 2u);
  Cycles(rig, 4);
  rig.GrantLast();
  ASSERT_EQ(rig.storeBuffer.ready.size(), 1u);
  // Only the real access is handed to the store buffer; the prefetch completes silently.
  EXPECT_EQ(rig.storeBuffer.ready[0], real);
  EXPECT_EQ(rig.stats->prefetchLatency.ItemCount(), 1u);
  // The prefetch's latency is the four cycles before the grant.
  EXPECT_EQ(rig.stats->prefetchLatency.Sum(), 4u);
  EXPECT_EQ(rig.stats->noPrefetchLatency.ItemCount(), 1u);
  EXPECT_EQ(rig.stats->latency.ItemCount(), 2u);
  // A prefetch that hits completes at once, silently.
  rig.Start(Rig::Load(A, true));
  EXPECT_EQ(rig.storeBuffer.ready.size(), 1u);
  EXPECT_EQ(rig.stats->prefetchLatency.ItemCount(), 2u);
  EXPECT_EQ(rig.stats->outstandingMemoryRequestCount, 0u);
}

TEST(SharingStoreBufferState, AnExclusiveGrantCompletesEveryQueuedAccessOfItsLineInOrder) {
  Rig rig;
  // The store on A sends a request. The load on A, the load on B (also set 21) and the second
  // store on A all queue behind it.
  AccessRef owner = rig.Start(Rig::Store(A));
  AccessRef l1 = rig.Start(Rig::Load(A + 4));
  AccessRef other = rig.Start(Rig::Load(B));
  AccessRef s2 = rig.Start(Rig::Store(A + 8));
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 3u);
  EXPECT_EQ(rig.stats->l1DeferredAccessCount, 3u);
  rig.GrantLast();
  // Queued accesses to the granted line complete in queue order, and the granted store comes last.
  EXPECT_EQ(rig.storeBuffer.ready, (std::vector<AccessRef>{l1, s2, owner}));
  // The other line's access is started next: it fetches into the least
  // recent way.
  EXPECT_EQ(ClassesOf(rig.state->sent),
            (std::vector<unsigned>{Trellis::WriteExclusiveRequest, Trellis::GrantAck, Trellis::ReadSharedRequest}));
  EXPECT_EQ(rig.state->sent[2].Coherence().address, B);
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE);
  EXPECT_EQ(rig.LineState(B), Line::SHARED_READ_PENDING);
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 0u);
  // The B load is now the set's current waiter.
  EXPECT_EQ(rig.SetOf(A).GetCurrentWaiter()->accessState, other);
}

TEST(SharingStoreBufferState, ASharedGrantLeavesQueuedStoresWhichThenUpgrade) {
  Rig rig;
  AccessRef l0 = rig.Start(Rig::Load(A));
  AccessRef st = rig.Start(Rig::Store(A));
  AccessRef l1 = rig.Start(Rig::Load(A));
  rig.GrantLast();
  // The shared grant completes both loads, the waiting one first, but the store cannot complete on
  // a shared line.
  EXPECT_EQ(rig.storeBuffer.ready, (std::vector<AccessRef>{l1, l0}));
  EXPECT_EQ(ClassesOf(rig.state->sent), (std::vector<unsigned>{Trellis::ReadSharedRequest, Trellis::SharedGrantAck,
                                                               Trellis::WriteExclusiveRequest}));
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE_PENDING);
  EXPECT_EQ(rig.SetOf(A).GetCurrentWaiter()->accessState, st);
  rig.GrantLast();
  EXPECT_EQ(rig.storeBuffer.ready.back(), st);
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE);
}

// Four shared lines in set 21, used in the order A, B, C, D.
void FillSet(Rig& rig) {
  // Each load misses and is granted in turn, so recency runs from A, the oldest, to D.
  for (uint64_t a : {A, B, C, D}) {
    rig.Start(Rig::Load(a));
    rig.GrantLast();
  }
  // Clearing sent and ready lets tests index messages from zero.
  rig.state->sent.clear();
  rig.storeBuffer.ready.clear();
}

TEST(SharingStoreBufferState, AMissInAFullSetEvictsTheLeastRecentLineFirst) {
  Rig rig;
  FillSet(rig);
  // E misses in a set of four valid lines, so the least recent line, A, is self-invalidated first.
  // The message carries E's request and E's transaction.
  AccessRef e = rig.Start(Rig::Load(E + 0x10));
  ASSERT_EQ(rig.state->sent.size(), 1u);
  const sharingtest::Sent& self = rig.state->sent[0];
  EXPECT_EQ(self.Class(), unsigned(Trellis::SelfInvalidationRequest));
  EXPECT_EQ(self.Coherence().address, A);
  EXPECT_EQ(static_cast<const SelfInvalidationRequest&>(*self.value).invalidateFor, e->request);
  EXPECT_EQ(static_cast<const MemoryTransaction&>(*self.Coherence().state).accessState, e);
  EXPECT_EQ(rig.LineState(A), Line::INVALIDATION_PENDING);
  // A hit never waits, even in a busy set; the victim's line is a miss.
  rig.Start(Rig::Load(B));
  EXPECT_EQ(rig.storeBuffer.ready.size(), 1u);
  AccessRef againA = rig.Start(Rig::Load(A));
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 1u);

  // The controller's invalidation of the victim restarts the eviction's
  // transaction, which fetches into the freed line.
  rig.Deliver(ValueRef(new InvalidateRead(self.value.static_downcast<const TrellisCoherenceValue>())));
  // The state acknowledges the invalidation, frees A's way and sends E's read request from the
  // same transaction.
  EXPECT_EQ(ClassesOf(rig.state->sent),
            (std::vector<unsigned>{Trellis::SelfInvalidationRequest, Trellis::InvalidateReadAck,
                                   Trellis::ReadSharedRequest}));
  EXPECT_EQ(rig.state->sent[2].Coherence().address, E);
  EXPECT_EQ(rig.LineState(A), Line::INVALID);
  EXPECT_EQ(rig.LineState(E), Line::SHARED_READ_PENDING);
  rig.GrantLast();
  EXPECT_EQ(rig.storeBuffer.ready.back(), e);
  // Then the waiting load of A evicts C, now the least recently used line.
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::SelfInvalidationRequest));
  // Recency is now C, D, B, E, so the waiting load of A picks C.
  EXPECT_EQ(rig.state->sent.back().Coherence().address, C);
  EXPECT_EQ(rig.SetOf(A).GetCurrentWaiter()->accessState, againA);
}

TEST(SharingStoreBufferState, AMissInASetOfPendingLinesWaits) {
  Rig rig;
  CacheLineSet& s = rig.SetOf(A);
  const Line::State pending[] = {Line::SHARED_READ_PENDING, Line::EXCLUSIVE_WRITE_PENDING, Line::INVALIDATION_PENDING,
                                 Line::SHARED_READ_PENDING};
  for (uint32_t w = 0; w < 4; w++) {
    // 0x4000, 0x8000, 0xC000 and 0x10000 all lie in set 21, so every way is pending and none can
    // be evicted.
    s.lines[w].address = B * (w + 1);
    s.lines[w].ForceChangeState(pending[w]);
  }
  rig.Start(Rig::Load(A));
  // With nothing to evict, the load sends nothing and queues without becoming the current waiter.
  EXPECT_TRUE(rig.state->sent.empty());
  EXPECT_EQ(s.HowManyWaiters(), 1u);
  EXPECT_FALSE(s.HasCurrentWaiter());
  EXPECT_EQ(rig.stats->l1DeferredAccessCount, 1u);
}

TEST(SharingStoreBufferState, DemotionOfAnExclusiveAndOfAPendingVictim) {
  Rig rig;
  rig.Start(Rig::Store(A));
  rig.GrantLast();
  rig.Start(Rig::Load(B));  // in flight: the queue must stay as it is
  const std::size_t waiting = rig.SetOf(A).HowManyWaiters();
  // The demotion answers a read request for A under another tag.
  CoherenceValueRef r(new ReadSharedRequest(A, ValueTag(2, 0, 0), rig.Last()->state));
  CoherenceValueRef d(new CacheLineDemotion(r));
  rig.Deliver(ValueRef(d));
  // The exclusive line drops to shared, and the demotion is acknowledged to the controller. The
  // waiter queue and B's pending fetch are untouched.
  EXPECT_EQ(rig.LineState(A), Line::SHARED_READ);
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::CacheLineDemotionAck));
  EXPECT_EQ(static_cast<const CacheLineDemotionAck&>(*rig.state->sent.back().value).invalidateFor, d);
  EXPECT_EQ(rig.state->sent.back().dst, rig.controller);
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), waiting);
  EXPECT_EQ(rig.LineState(B), Line::SHARED_READ_PENDING);

  Rig victim;
  FillSet(victim);
  victim.Start(Rig::Load(E));
  ASSERT_EQ(victim.LineState(A), Line::INVALIDATION_PENDING);
  victim.Deliver(ValueRef(
      new CacheLineDemotion(CoherenceValueRef(new ReadSharedRequest(A, ValueTag(2, 0, 0), victim.Last()->state)))));
  // A victim awaiting its own invalidation stays so, and the demotion is still acknowledged.
  EXPECT_EQ(victim.LineState(A), Line::INVALIDATION_PENDING);
  EXPECT_EQ(ClassesOf(victim.state->sent),
            (std::vector<unsigned>{Trellis::SelfInvalidationRequest, Trellis::CacheLineDemotionAck}));
}

TEST(SharingStoreBufferState, AnInvalidateReadDuringAnUpgradeIsAcknowledged) {
  Rig rig;
  rig.Start(Rig::Load(A));
  rig.GrantLast();
  AccessRef st = rig.Start(Rig::Store(A));
  // The upgrade request the store just sent; the B load then queues behind it.
  CoherenceValueRef upgrade = rig.Last();
  AccessRef b = rig.Start(Rig::Load(B));
  EXPECT_EQ(rig.stats->waiterQueueLength.ItemCount(), 1u);
  // Another state's exclusive request made the controller invalidate us.
  CoherenceValueRef theirs(new WriteExclusiveRequest(A, ValueTag(3, 0, 0), upgrade->state));
  rig.Deliver(ValueRef(new InvalidateRead(theirs)));
  // The line is pending exclusive, so the invalidation is acknowledged and the line stays pending.
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::InvalidateReadAck));
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE_PENDING);
  // The next waiter went back to the end of the list.
  EXPECT_EQ(rig.SetOf(A).HowManyWaiters(), 1u);
  // The requeue adds a queue-length sample but not a second deferral.
  EXPECT_EQ(rig.stats->waiterQueueLength.ItemCount(), 2u);
  EXPECT_EQ(rig.stats->l1DeferredAccessCount, 1u);
  // The exclusive grant completes the store and then starts the B load.
  rig.Deliver(ValueRef(new WriteExclusiveGrant(upgrade)));
  EXPECT_EQ(rig.LineState(A), Line::EXCLUSIVE_WRITE);
  EXPECT_EQ(rig.storeBuffer.ready.back(), st);
  EXPECT_EQ(rig.SetOf(A).GetCurrentWaiter()->accessState, b);
}

TEST(SharingStoreBufferState, AnInvalidationOfAnAbsentLineOnlyAnswersASelfInvalidation) {
  Rig rig;
  // Invalidations that answer a self-invalidation are acknowledged even though no line holds A.
  CoherenceValueRef self(new SelfInvalidationRequest(
      A, ValueTag(1, 0, 0), RefCount::Reference<AbstractCoherence::MemoryTransaction>(), Rig::Load(A)->request));
  rig.Deliver(ValueRef(new InvalidateWrite(self)));
  EXPECT_EQ(ClassesOf(rig.state->sent), (std::vector<unsigned>{Trellis::InvalidateWriteAck}));
  rig.Deliver(ValueRef(new InvalidateRead(self)));
  EXPECT_EQ(rig.state->sent.back().Class(), unsigned(Trellis::InvalidateReadAck));
  // The same invalidation answering any other request, with no line, ends the run naming the null
  // line.
  CoherenceValueRef write(
      new WriteExclusiveRequest(A, ValueTag(1, 0, 0), RefCount::Reference<AbstractCoherence::MemoryTransaction>()));
  EXPECT_DEATH(rig.Deliver(ValueRef(new InvalidateWrite(write))), "BAD VALUE in .*NULL LINE GOT InvalidateWrite  0x0");
}

TEST(SharingStoreBufferState, AForwardedGrantGoesStraightToTheRequester) {
  // Two states; the trailing argument to Start, GrantLast, Last, Deliver, LineState and SetOf
  // picks one.
  Rig rig({}, 2);
  rig.Start(Rig::Store(A), 0);
  rig.GrantLast(0);
  AccessRef wanted = rig.Start(Rig::Store(A + 8), 1);
  CoherenceValueRef request = rig.Last(1);
  const std::size_t sent0 = rig.states[0]->sent.size();
  // State 0 holds A exclusively and is told to hand it to state 1.
  rig.Deliver(ValueRef(new InvalidateAndForward(request, rig.states[1])), 0);
  // It invalidates its copy and sends the exclusive grant to state 1 directly, with state 1's
  // transaction and tag.
  EXPECT_EQ(rig.LineState(A, 0), Line::INVALID);
  ASSERT_EQ(rig.states[0]->sent.size(), sent0 + 1);
  const sharingtest::Sent& g = rig.states[0]->sent.back();
  EXPECT_EQ(g.Class(), unsigned(Trellis::WriteExclusiveGrant));
  EXPECT_EQ(g.dst, rig.states[1]);
  EXPECT_EQ(g.Coherence().state, request->state);
  EXPECT_TRUE(g.Coherence().tag.SameAs(request->tag));
  // State 1 completes its store and acknowledges to the controller, not to state 0.
  rig.Deliver(g.value, 1);
  EXPECT_EQ(rig.storeBuffer.ready.back(), wanted);
  EXPECT_EQ(rig.LineState(A, 1), Line::EXCLUSIVE_WRITE);
  EXPECT_EQ(rig.states[1]->sent.back().Class(), unsigned(Trellis::GrantAck));
  EXPECT_EQ(rig.states[1]->sent.back().dst, rig.controller);
}

TEST(SharingStoreBufferState, AForwardToAPendingVictimRestartsTheEviction) {
  Rig rig({}, 2);
  FillSet(rig);
  rig.states[0]->sent.clear();
  // Make A exclusive-owned by state 0 without disturbing the recency: force.
  rig.SetOf(A, 0).GetLine(A)->ForceChangeState(Line::EXCLUSIVE_WRITE);
  // E's miss in the full set picks A, the least recent line, and sends its self-invalidation.
  AccessRef e = rig.Start(Rig::Load(E), 0);
  ASSERT_EQ(rig.LineState(A, 0), Line::INVALIDATION_PENDING);
  rig.Start(Rig::Store(A), 1);
  // The forward both grants A to state 1 and frees the way, so E's read request follows at once.
  rig.Deliver(ValueRef(new InvalidateAndForward(rig.Last(1), rig.states[1])), 0);
  EXPECT_EQ(ClassesOf(rig.states[0]->sent),
            (std::vector<unsigned>{Trellis::SelfInvalidationRequest, Trellis::WriteExclusiveGrant,
                                   Trellis::ReadSharedRequest}));
  EXPECT_EQ(rig.LineState(E, 0), Line::SHARED_READ_PENDING);
  (void)e;
}

// ---- The plausibility check: every line state against the six classes ----------------------------------------

TEST(SharingStoreBufferState, CheckValueAcceptsExactlyItsTable) {
  // The six classes CheckValue accepts in some line state; each column of the table is one of
  // them.
  const unsigned classes[] = {Trellis::WriteExclusiveGrant, Trellis::InvalidateRead,  Trellis::InvalidateWrite,
                              Trellis::CacheLineDemotion,   Trellis::ReadSharedGrant, Trellis::InvalidateAndForward};
  // Rows: EXCLUSIVE_WRITE .. SHARED_READ_PENDING (states 1..5); columns as above.
  const bool accepted[6][6] = {
      {false, false, false, false, false, false},  // INVALID: no valid line (and not a self-invalidation's answer)
      {false, false, true, true, false, true},     // EXCLUSIVE_WRITE
      {true, true, false, false, false, false},    // EXCLUSIVE_WRITE_PENDING
      {false, true, true, true, false, true},      // INVALIDATION_PENDING
      {false, true, false, false, false, false},   // SHARED_READ
      {false, true, true, false, true, false},     // SHARED_READ_PENDING
  };
  // Each pair runs in a fresh rig, with way 0 of A's set forced into the state. Accepted pairs
  // return; the rest end the run.
  for (uint32_t st = 0; st < 6; st++) {
    for (unsigned c = 0; c < 6; c++) {
      Rig rig;
      Line* line = &rig.SetOf(A).lines[0];
      line->address = A;
      line->ForceChangeState(Line::State(st));
      // Every value answers a write request for A with no transaction, since the check here is
      // only class against line state.
      CoherenceValueRef r(
          new WriteExclusiveRequest(A, ValueTag(1, 0, 0), RefCount::Reference<AbstractCoherence::MemoryTransaction>()));
      CoherenceValueRef v;
      switch (classes[c]) {
        case Trellis::WriteExclusiveGrant:
          v = new WriteExclusiveGrant(r);
          break;
        case Trellis::InvalidateRead:
          v = new InvalidateRead(r);
          break;
        case Trellis::InvalidateWrite:
          v = new InvalidateWrite(r);
          break;
        case Trellis::CacheLineDemotion:
          v = new CacheLineDemotion(r);
          break;
        case Trellis::ReadSharedGrant:
          v = new ReadSharedGrant(r);
          break;
        default:
          v = new InvalidateAndForward(r, rig.state);
          break;
      }
      if (accepted[st][c]) {
        rig.state->CheckValue(v);
      } else {
        // State 0 has no line to print. The others print the forced line, whose address A is 0.
        const std::string lineText =
            st == 0 ? std::string("NULL LINE") : std::string("addr=0x0 state=") + Line::StateToString(Line::State(st));
        // The message names the cache's path, a bracketed hex field, the line and the received
        // value.
        EXPECT_DEATH(rig.state->CheckValue(v),
                     "BAD VALUE in sim/storeBuffer00-00/cache00-00->\\[[0-9a-f]+\\] " + lineText + " GOT ")
            << st << " " << classes[c];
      }
    }
  }
  // A class outside the six never fits, whatever the line.
  Rig rig;
  rig.SetOf(A).lines[0].address = A;
  rig.SetOf(A).lines[0].ForceChangeState(Line::EXCLUSIVE_WRITE);
  // GrantAck is outside the six, so it is refused even on an exclusive line.
  CoherenceValueRef ack(new GrantAck(CoherenceValueRef(
      new WriteExclusiveRequest(A, ValueTag(1, 0, 0), RefCount::Reference<AbstractCoherence::MemoryTransaction>()))));
  EXPECT_DEATH(rig.Deliver(ValueRef(ack)), "BAD VALUE in .* GOT Grant Ack 0x0");
}

// ---- Failures of the protocol ------------------------------------------------------------------------------------

TEST(SharingStoreBufferState, ProtocolFaultsEndTheRun) {
  Rig rig;
  rig.Start(Rig::Store(A));
  CoherenceValueRef request = rig.Last();
  // A grant for another address than its transaction's line.
  CoherenceValueRef wrong(new WriteExclusiveRequest(A + 0x40, request->tag, request->state));
  rig.SetOf(A + 0x40).lines[0].address = A + 0x40;
  rig.SetOf(A + 0x40).lines[0].ForceChangeState(Line::EXCLUSIVE_WRITE_PENDING);
  EXPECT_DEATH(rig.Deliver(ValueRef(new WriteExclusiveGrant(wrong))), "lineAddress");
  // Objects of another protocol.
  TrivialCoherence::Stats* trivialStats = MakeChild<TrivialCoherence::Stats>(&rig.sim);
  TrivialCoherence::Options* trivialOptions = MakeChild<TrivialCoherence::Options>(&rig.sim);
  // Objects of another protocol are refused; the state's own objects are then set again.
  EXPECT_DEATH(rig.state->SetStats(trivialStats), "stats != nullptr");
  EXPECT_DEATH(rig.state->SetOptions(trivialOptions), "options != nullptr");
  rig.state->SetStats(rig.stats);
  rig.state->SetOptions(rig.options);
}

TEST(SharingStoreBufferState, ResetEmptiesEveryLine) {
  Rig rig;
  FillSet(rig);
  // Leaves a pending line at 0x40 as well as the four shared ones.
  rig.Start(Rig::Store(0x40));
  // Reset clears valid and pending lines alike, puts every address at 0 and leaves the state
  // empty.
  rig.state->Reset();
  for (uint64_t a : {A, B, C, D, uint64_t(0x40)}) EXPECT_EQ(rig.LineState(a), Line::INVALID);
  for (const CacheLineSet& s : rig.state->_cache)
    for (const Line& l : s.lines) EXPECT_EQ(l.address, 0u);
  EXPECT_TRUE(rig.state->IsEmpty());
}

TEST(SharingStoreBufferState, PrintedFormWithTheDefaults) {
  Rig rig;
  const std::string s = rig.state->ToString();
  // Sets print in index order, each header followed by its lines, and the L1 sets come before the
  // prefetch sets.
  const std::string head = "StoreBuffer sim/storeBuffer00-00/cache00-00:\nSet 0x0 currentWaiter=NONE waiters=0[]\n";
  EXPECT_EQ(s.substr(0, head.size()), head);
  const std::size_t prefetch = s.find("\nPrefetch Set 0x0 ");
  ASSERT_NE(prefetch, std::string::npos);
  auto count = [](const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  };
  // There are 64 L1 and 16 prefetch set headers, with 256 and 32 invalid lines at address 0.
  EXPECT_EQ(count(s.substr(0, prefetch), "Set 0x"), 64u);
  EXPECT_EQ(count(s.substr(prefetch), "Set 0x"), 16u);
  EXPECT_EQ(count(s.substr(0, prefetch), "] addr=0x0 state=INVALID\n"), 256u);
  EXPECT_EQ(count(s.substr(prefetch), "] addr=0x0 state=INVALID\n"), 32u);
  // Indices print in lowercase hex, so the last L1 set is 0x3f.
  EXPECT_NE(s.find("Set 0x3f currentWaiter"), std::string::npos);
  // The text ends with a blank line.
  EXPECT_EQ(s.substr(s.size() - 2), "\n\n");
}

}  // namespace
