// Cycle-by-cycle timing of reads, writes and invalidations over the fixed
// backing store: hits, misses into free frames, evictions, access grants and
// the miss classes.
#include <gtest/gtest.h>

#include "CacheTestSupport.h"

using namespace cachetest;

namespace {

// 64-byte blocks; with the defaults everything maps to bank 0, set 0.
const TrellisAddress kBlockA = 0x1000;
const TrellisAddress kBlockB = 0x2000;
const uint8_t kBlockLoaded = CacheBlock::BS_LOADED;

TEST(CacheTiming, AMissIntoAFreeFrameCostsReadLatencyAndAHitCostsReadHitLatency) {
  CacheWorld w({{"-sim/memory/readLatency", "20"}, {"-sim/cacheOptions/readHitLatency", "3"}});
  w.RunTo(10);
  w.Read(kBlockA + 8, "miss");
  w.RunUntilIdle();
  const Completion* miss = w.Find("miss");
  ASSERT_NE(miss, nullptr);
  EXPECT_EQ(miss->startCycle, 10u);
  EXPECT_EQ(miss->finishCycle, 30u);
  EXPECT_EQ(miss->hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS);
  EXPECT_EQ(miss->blockState, kBlockLoaded);

  w.RunTo(40);
  w.Read(kBlockA + 16, "hit");
  w.RunUntilIdle();
  const Completion* hit = w.Find("hit");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(hit->startCycle, 40u);
  EXPECT_EQ(hit->finishCycle, 43u);
  EXPECT_EQ(hit->calledInCycle, 43u);
  EXPECT_EQ(hit->blockSetIndex, miss->blockSetIndex);
  ASSERT_EQ(w.recorder->reads.size(), 2u);
  EXPECT_EQ(w.recorder->reads[1].finishCycle, 43u);
  EXPECT_TRUE(w.recorder->writes.empty());
}

// The write hit waits its own latency, not the read hit latency.
TEST(CacheTiming, AWriteHitWaitsWriteHitLatency) {
  CacheWorld w({{"-sim/memory/readLatency", "20"},
                {"-sim/cacheOptions/readHitLatency", "2"},
                {"-sim/cacheOptions/writeHitLatency", "5"}});
  w.RunTo(10);
  w.Write(kBlockA, "fill");
  w.RunUntilIdle();
  ASSERT_EQ(w.Find("fill")->finishCycle, 30u);
  // kBlockA write miss finishes on the load: no store, so the block is clean.
  EXPECT_EQ(w.Find("fill")->blockState, kBlockLoaded);
  w.RunTo(40);
  w.Write(kBlockA + 4, "hit");
  w.RunUntilIdle();
  const Completion* hit = w.Find("hit");
  EXPECT_EQ(hit->hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(hit->Latency(), 5u);
  EXPECT_EQ(hit->blockState, kBlockLoaded | CacheBlock::BS_DIRTY);
  ASSERT_EQ(w.recorder->writes.size(), 2u);
  EXPECT_TRUE(w.recorder->reads.empty());
}

TEST(CacheTiming, AHitOfLatencyZeroCompletesInsideTheCallThatStartsIt) {
  CacheWorld w({{"-sim/memory/readLatency", "4"}, {"-sim/cacheOptions/readHitLatency", "0"}});
  w.RunTo(5);
  w.Read(kBlockA, "miss");
  w.RunUntilIdle();
  w.RunTo(20);
  w.Read(kBlockA, "hit");
  ASSERT_NE(w.Find("hit"), nullptr);  // before any cycle ran
  EXPECT_EQ(w.Find("hit")->finishCycle, 20u);
}

// kBlockA one-frame cache: the second block evicts the first. The eviction of a
// dirty block writes it back first.
TEST(CacheTiming, AnEvictionCostsReadLatencyAndADirtyOneWriteLatencyMore) {
  struct Case {
    bool dirty;
    uint64_t expected;
  } cases[] = {{false, 20}, {true, 7 + 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dirty ? "dirty victim" : "clean victim");
    CacheWorld w({{"-sim/memory/readLatency", "20"},
                  {"-sim/memory/writeLatency", "7"},
                  {"-sim/cacheOptions/numBlocks", "1"}});
    w.RunTo(10);
    w.Read(kBlockA, "fill");
    w.RunUntilIdle();
    if (c.dirty) {
      w.Write(kBlockA, "dirty");
      w.RunUntilIdle();
    }
    EXPECT_EQ(w.FrameHolding(kBlockA)->IsDirty(), c.dirty);
    w.RunTo(100);
    w.Read(kBlockB, "evict");
    w.RunUntilIdle();
    const Completion* e = w.Find("evict");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Latency(), c.expected);
    EXPECT_EQ(e->hitOrMiss, CacheTransaction::CT_CAPACITY_MISS);
    EXPECT_EQ(w.FrameHolding(kBlockA), nullptr);
    ASSERT_NE(w.FrameHolding(kBlockB), nullptr);
    EXPECT_EQ(w.FrameHolding(kBlockB)->GetState(), kBlockLoaded);
    EXPECT_EQ(w.cache->NumFreeBlocks(), 0u);
  }
}

// kBlockA block that holds the address but lacks the permission is granted it by
// the store, which answers at once: no load, no hit latency.
TEST(CacheTiming, AnAccessGrantCompletesInTheCycleItStarts) {
  struct Case {
    const char* name;
    bool write;
    uint8_t stateBefore;
  } cases[] = {{"write to a read-only block", true, CacheBlock::BS_VALID | CacheBlock::BS_READABLE},
               {"read of a block without permissions", false, CacheBlock::BS_VALID}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheWorld w({{"-sim/memory/readLatency", "20"}, {"-sim/cacheOptions/writeHitLatency", "4"}});
    w.RunTo(10);
    w.Read(kBlockA, "fill");
    w.RunUntilIdle();
    CacheBlock::Ptr frame = w.FrameHolding(kBlockA);
    frame->SetState(c.stateBefore);
    w.RunTo(50);
    if (c.write)
      w.Write(kBlockA + 8, "grant");
    else
      w.Read(kBlockA + 8, "grant");
    const Completion* g = w.Find("grant");
    ASSERT_NE(g, nullptr);  // finished inside the call
    EXPECT_EQ(g->startCycle, 50u);
    EXPECT_EQ(g->finishCycle, 50u);
    EXPECT_EQ(g->hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS);
    EXPECT_EQ(w.FrameHolding(kBlockA), frame);
    EXPECT_EQ(frame->GetState(), kBlockLoaded);
    EXPECT_FALSE(frame->IsLocked());
  }
}

// The class of a miss that evicts a valid block follows the free frames of
// the cache, the bank and the set, in that order.
TEST(CacheTiming, MissesThatEvictAreClassedByTheFreeFramesLeft) {
  struct Case {
    const char* name;
    OptionList options;
    std::vector<TrellisAddress> fills;
    TrellisAddress miss;
    CacheTransaction::CTHitOrMissType expected;
  } cases[] = {
      // One frame in all: nothing free anywhere.
      {"capacity", {{"-sim/cacheOptions/numBlocks", "1"}}, {0x0}, 0x1000, CacheTransaction::CT_CAPACITY_MISS},
      // Two banks of one frame (bank = bit 6): bank 0 full, bank 1 free.
      {"bank conflict",
       {{"-sim/cacheOptions/numBlocks", "2"}, {"-sim/cacheOptions/numBanks", "2"}},
       {0x0},
       0x1000,
       CacheTransaction::CT_BANK_CONFLICT_MISS},
      // One bank of two one-frame sets (set = bit 6): set 0 full, set 1 free.
      {"set conflict",
       {{"-sim/cacheOptions/numBlocks", "2"}, {"-sim/cacheOptions/associativity", "2"}},
       {0x0},
       0x1000,
       CacheTransaction::CT_SET_CONFLICT_MISS},
      // Both sets full: capacity, although the set is full too.
      {"capacity over set",
       {{"-sim/cacheOptions/numBlocks", "2"}, {"-sim/cacheOptions/associativity", "2"}},
       {0x0, 0x40},
       0x1000,
       CacheTransaction::CT_CAPACITY_MISS},
      // Two frames in one set, one free: a miss to a free frame evicts nothing.
      {"free frame", {{"-sim/cacheOptions/numBlocks", "2"}}, {0x0}, 0x1000, CacheTransaction::CT_UNKNOWN_MISS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OptionList o = c.options;
    o.push_back({"-sim/memory/readLatency", "10"});
    CacheWorld w(o);
    w.RunTo(5);
    for (TrellisAddress a : c.fills) {
      w.Read(a, "fill");
      w.RunUntilIdle();
    }
    w.Read(c.miss, "miss");
    w.RunUntilIdle();
    const Completion* m = w.Find("miss");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->hitOrMiss, c.expected);
    EXPECT_EQ(m->Latency(), 10u);
  }
}

TEST(CacheTiming, AnInvalidationOfAnInvalidFrameFinishesAtOnceWithoutTheStore) {
  CacheWorld w({{"-sim/memory/writeLatency", "7"}});
  w.RunTo(10);
  w.Invalidate(kBlockA, "inv");
  const Completion* i = w.Find("inv");
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->finishCycle, 10u);
  EXPECT_EQ(i->hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(i->type, CacheTransaction::Type::CTT_INVALIDATE);
  EXPECT_TRUE(w.recorder->reads.empty());
  EXPECT_TRUE(w.recorder->writes.empty());
}

TEST(CacheTiming, AnInvalidationOfADirtyBlockWritesItBackAndFreesTheFrame) {
  CacheWorld w({{"-sim/memory/readLatency", "10"}, {"-sim/memory/writeLatency", "7"}});
  w.RunTo(10);
  w.Read(kBlockA, "fill");
  w.RunUntilIdle();
  w.Write(kBlockA, "dirty");
  w.RunUntilIdle();
  EXPECT_EQ(w.cache->NumFreeBlocks(), 255u);
  w.RunTo(50);
  w.Invalidate(kBlockA + 1, "inv");
  w.RunUntilIdle();
  EXPECT_EQ(w.Find("inv")->Latency(), 7u);
  EXPECT_EQ(w.Find("inv")->blockState, CacheBlock::BS_INVALID);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 256u);
  EXPECT_EQ(w.SetOf(kBlockA).NumFreeBlocks(), 256u);
  EXPECT_EQ(w.recorder->reads.size(), 1u);  // invalidations are not recorded
  EXPECT_EQ(w.recorder->writes.size(), 1u);
}

}  // namespace
