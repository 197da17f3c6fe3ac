// Block frames: the frame shared by accesses in flight, the state lock and
// its hand-over, the drain of hits before a flush, and the free-frame counts.
#include <gtest/gtest.h>

#include "CacheTestSupport.h"

using namespace cachetest;

namespace {

const TrellisAddress X = 0x1000;
const TrellisAddress Y = 0x2000;
const uint8_t kLoaded = CacheBlock::BS_LOADED;

// The first access is still loading the block when the second arrives: the
// second works on the same frame (not on the next free one), waits for the
// lock, then finds the block loaded and is served as a hit that stays an
// unknown miss.
TEST(CacheBlockSharing, ASecondAccessInFlightGetsTheSameFrame) {
  CacheWorld w({{"-sim/memory/readLatency", "20"},
                {"-sim/cacheOptions/readHitLatency", "2"},
                {"-sim/cacheOptions/numReadWritePortsPerBank", "2"}});
  w.RunTo(10);
  w.Read(X, "first");
  w.RunTo(12);
  w.Read(X + 32, "second");
  w.RunUntilIdle();
  const Completion* first = w.Find("first");
  const Completion* second = w.Find("second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->blockSetIndex, first->blockSetIndex);
  EXPECT_EQ(first->finishCycle, 30u);
  EXPECT_EQ(second->finishCycle, 32u);  // granted at 30, then the hit latency
  EXPECT_EQ(second->hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 255u);  // one frame used, one load
}

// Three read/write ports and a control port on a one-frame cache, with a
// store that holds every call until the test lets it go.
struct LockFixture {
  ManualBackingStore manual;
  CacheWorld w{{"-sim/cacheOptions/numBlocks", "1"}, {"-sim/cacheOptions/numReadWritePortsPerBank", "3"}};
  LockFixture() { w.cache->SetBackingStore(&manual); }
  CacheBlock& Frame() { return *w.SetOf(X).GetBlockVector()[0]; }
  uint64_t HolderNumber() { return Frame().StateLockHolder()->TransactionNumber(); }
};

// Waiters Y (another block) then X (this block): on a valid block the lock
// goes to the waiter that will now hit; on an invalid one to the oldest.
TEST(CacheBlockLock, HandOverPrefersAWaiterForTheHeldBlockOnlyWhileTheBlockIsValid) {
  {
    SCOPED_TRACE("valid block");
    LockFixture f;
    f.w.RunTo(10);
    const uint64_t t0 = CacheTransaction::NextTransactionNumber();
    f.w.Read(X, "t0");  // holds the lock, loading
    f.w.Read(Y, "t1");  // the frame is the victim; waits
    f.w.Read(X + 8, "t2");  // in flight on X: same frame; waits
    ASSERT_EQ(f.Frame().StateLockWaiters().size(), 2u);
    EXPECT_EQ(f.HolderNumber(), t0);
    f.manual.ResumeOldest();  // X loaded: t0 finishes, hands the lock on
    ASSERT_NE(f.w.Find("t0"), nullptr);
    EXPECT_EQ(f.HolderNumber(), t0 + 2);
    EXPECT_EQ(f.Frame().StateLockWaiters().size(), 1u);
    // t2 now reads the loaded block through the hit path.
    f.w.RunUntilIdle(20);
    ASSERT_EQ(f.manual.held.size(), 1u);
    EXPECT_EQ(f.manual.held[0].operation, "load");
    f.manual.ResumeOldest();
    EXPECT_EQ(f.HolderNumber(), t0 + 1);  // then t1, which evicts X
    EXPECT_EQ(f.manual.held.back().operation, "flush");
    f.manual.ResumeOldest();
    f.manual.ResumeOldest();  // Y's load
    EXPECT_EQ(f.w.Order(), "t0 t2 t1");
    EXPECT_FALSE(f.Frame().IsLocked());
  }
  {
    SCOPED_TRACE("invalid block");
    LockFixture f;
    f.w.RunTo(10);
    f.w.Read(X, "fill");
    f.manual.ResumeOldest();
    const uint64_t t0 = CacheTransaction::NextTransactionNumber();
    f.w.Invalidate(X, "t0");  // holds the lock, flushing
    f.w.Read(Y, "t1");
    f.w.Read(X + 8, "t2");
    ASSERT_EQ(f.Frame().StateLockWaiters().size(), 2u);
    f.manual.ResumeOldest();  // the flush leaves the frame invalid
    ASSERT_NE(f.w.Find("t0"), nullptr);
    EXPECT_EQ(f.HolderNumber(), t0 + 1);  // the oldest waiter
    EXPECT_EQ(f.manual.held.back().operation, "loadblock");
  }
}

TEST(CacheBlockLock, AReleaseWithoutWaitersFreesTheLock) {
  LockFixture f;
  f.w.RunTo(10);
  f.w.Invalidate(X, "inv");  // invalid frame: lock taken and released at once
  ASSERT_NE(f.w.Find("inv"), nullptr);
  EXPECT_FALSE(f.Frame().IsLocked());
  EXPECT_TRUE(f.Frame().IsInvalidAndUnlocked());
  EXPECT_TRUE(f.manual.held.empty());
}

// The completion callback runs after the port is free and after the next
// waiter holds the lock.
TEST(CacheBlockLock, TheCallbackRunsAfterThePortReleaseAndTheHandOver) {
  LockFixture f;
  f.w.RunTo(10);
  uint32_t freePortsSeen = 99;
  uint64_t holderSeen = 0;
  f.w.cache->StartReadOrWait(X, CacheCallback([&](const CacheTransactionConstRef&) {
    freePortsSeen = f.w.cache->Bank(0).GetNumFreeReadWritePorts();
    holderSeen = f.HolderNumber();
  }));
  const uint64_t waiter = CacheTransaction::NextTransactionNumber();
  f.w.Read(Y, "waiter");
  f.manual.ResumeOldest();
  EXPECT_EQ(holderSeen, waiter);
  EXPECT_EQ(freePortsSeen, 2u);  // the finished read's port is back; the waiter holds one
}

// A flush waits until two reads and a write in progress have finished,
// whichever finishes last; meanwhile nothing can hit the block.
TEST(CacheBlockDrain, AFlushWaitsForTwoReadersAndAWriter) {
  struct Case {
    const char* name;
    Cycle read1, read2, write;  // start cycles; hits last 5 (read) and 3 (write)
    Cycle lastFinish;
  } cases[] = {{"a reader finishes last", 10, 12, 11, 17}, {"the writer finishes last", 10, 11, 14, 17}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheWorld w({{"-sim/memory/readLatency", "4"},
                  {"-sim/memory/writeLatency", "6"},
                  {"-sim/cacheOptions/readHitLatency", "5"},
                  {"-sim/cacheOptions/writeHitLatency", "3"},
                  {"-sim/cacheOptions/numReadWritePortsPerBank", "3"}});
    w.RunTo(2);
    w.Read(X, "fill");
    w.RunUntilIdle();
    CacheBlock* frame = w.FrameHolding(X);
    ASSERT_NE(frame, nullptr);
    for (Cycle cycle = 10; cycle <= 14; ++cycle) {
      w.RunTo(cycle);
      if (cycle == c.read1) w.Read(X, "r1");
      if (cycle == c.read2) w.Read(X + 4, "r2");
      if (cycle == c.write) w.Write(X + 8, "w");
      if (cycle == 14) {
        w.Invalidate(X, "inv");
        EXPECT_TRUE(frame->IsLocked());
        EXPECT_FALSE(frame->CanRead(X));
        EXPECT_FALSE(frame->CanWrite(X));
        EXPECT_TRUE(frame->IsValid());
      }
    }
    w.RunTo(c.lastFinish);
    EXPECT_EQ(w.Find("inv"), nullptr);
    EXPECT_TRUE(frame->IsValid());  // not flushed before the last hit ends
    w.RunUntilIdle();
    EXPECT_EQ(w.Order(), std::string(c.write == 14 ? "fill r1 r2 w inv" : "fill w r1 r2 inv"));
    // The write made the block dirty: the flush writes it back.
    EXPECT_EQ(w.Find("inv")->finishCycle, c.lastFinish + 6);
    EXPECT_TRUE(frame->IsInvalid());
    EXPECT_EQ(frame->NumReaders(), 0u);
    EXPECT_EQ(frame->NumWriters(), 0u);
  }
}

// Only BS_VALID moves the free-frame counts of the set, the bank and the
// cache, by exactly one.
TEST(CacheBlockState, FreeCountsMoveOnlyWithTheValidBit) {
  CacheWorld w({{"-sim/cacheOptions/numBlocks", "8"}, {"-sim/cacheOptions/numBanks", "2"},
                {"-sim/cacheOptions/associativity", "2"}});
  CacheSet& set = w.cache->Bank(1).GetSet(1);
  CacheBlock& b = *set.GetBlockVector()[1];
  struct Step {
    uint8_t state;
    uint32_t freeInSet;
  } steps[] = {{CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE, 2},
               {kLoaded, 1},
               {kLoaded | CacheBlock::BS_DIRTY, 1},
               {CacheBlock::BS_VALID | CacheBlock::BS_DIRTY, 1},
               {CacheBlock::BS_DIRTY, 2},
               {CacheBlock::BS_INVALID, 2},
               {CacheBlock::BS_VALID, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(int(s.state));
    b.SetState(s.state);
    EXPECT_EQ(set.NumFreeBlocks(), s.freeInSet);
    EXPECT_EQ(w.cache->Bank(1).NumFreeBlocks(), s.freeInSet + 2);
    EXPECT_EQ(w.cache->Bank(0).NumFreeBlocks(), 4u);
    EXPECT_EQ(w.cache->NumFreeBlocks(), s.freeInSet + 6);
  }
  b.UnsetStateBits(CacheBlock::BS_VALID);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 8u);
  b.SetStateBits(CacheBlock::BS_VALID | CacheBlock::BS_DIRTY);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 7u);
  w.cache->Reset();
  EXPECT_EQ(w.cache->NumFreeBlocks(), 8u);
  EXPECT_EQ(b.GetState(), CacheBlock::BS_INVALID);
}

// Frame 3 of set 2 in bank 1 of a cache of 2 banks and 4 sets per bank:
// 1 + 2*2 + 3*8 once it holds an address; its index is 0 before.
TEST(CacheBlockState, TheBlockIdentifierCombinesIndexAndWay) {
  CacheWorld w({{"-sim/cacheOptions/numBlocks", "32"}, {"-sim/cacheOptions/numBanks", "2"},
                {"-sim/cacheOptions/associativity", "4"}});
  CacheBlock& b = *w.cache->Bank(1).GetSet(2).GetBlockVector()[3];
  EXPECT_EQ(b.GetBlockIndex(), 0u);
  EXPECT_EQ(b.GetBlockIdentifier(), 3u << 3);
  const TrellisAddress a = 0x7000 | (1 << 6) | (2 << 7) | 0x11;
  EXPECT_EQ(w.options->BankIndexForAddress(a), 1u);
  EXPECT_EQ(w.options->SetIndexForAddress(a), 2u);
  b.SetBlockAddress(a);
  EXPECT_EQ(b.GetBlockAddress(), a & ~TrellisAddress(0x3f));
  EXPECT_EQ(b.GetBlockIdentifier(), 29u);
  EXPECT_TRUE(b.IsAddressInBlock(a + 0x2e));
  EXPECT_FALSE(b.IsAddressInBlock(a + 0x2f));
  EXPECT_FALSE(b.IsValidForAddress(a));
}

TEST(CacheBlockDeath, BrokenPreconditionsEndTheRun) {
  CacheWorld w({{"-sim/cacheOptions/numBlocks", "8"}});
  CacheBlock& b = *w.cache->Bank(0).GetSet(0).GetBlockVector()[0];
  EXPECT_DEATH(b.MarkStartReading(), "this->state & BS_READABLE");
  EXPECT_DEATH(b.MarkFinishWriting(), "this->numWriters > 0");
  EXPECT_DEATH(b.MarkFinishReading(), "this->numReaders > 0");
}

}  // namespace
