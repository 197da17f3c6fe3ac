/*
 * Tests the per-number object pools: a class derived from FreeListAllocatedBase<N> takes its
 * storage from pool N, whose counters (allocated, inUse, bytesInUse, maxInUse) the tests read
 * right after each new and delete. Each pool test uses a number no other test uses, so the counts
 * start from zero. Later tests cover objects kept built by an owner, which the pool reclaims
 * before it grows. They also cover AllocationTracker's counts and ClassInfo's class ids.
 */
#include "Util/FreeListAllocated.h"

#include <gtest/gtest.h>

#include <vector>

#include "Util/ClassInfo.h"

namespace {

// Pools of their own (instances 7 and 8), so that the counters start at 0.
struct Small : public FreeListAllocatedBase<7> {
  virtual ~Small() {}
  char bytes[24];
};
struct Bigger : public Small {
  char more[1];
};
struct Wide : public FreeListAllocatedBase<8> {
  char bytes[124];
};

TEST(FreeListPool, FirstAllocationObtainsABlockOfThousand) {
  auto& pool = FreeListAllocatedBase<7>::GetPool();
  Small* s = new Small;
  // The first allocation grows the pool by a block of 1000 items at once, while inUse counts only
  // the one handed out.
  EXPECT_EQ(pool.allocated, 1000u);
  EXPECT_EQ(pool.inUse, 1u);
  EXPECT_EQ(pool.bytesInUse, sizeof(Small));
  std::vector<Small*> more;
  for (int i = 0; i < 999; i++) more.push_back(new Small);
  EXPECT_EQ(pool.allocated, 1000u);
  more.push_back(new Small);
  // The 1001st object finds the first block used up, so the pool grows by another 1000: allocated
  // goes from 1000 to 2000.
  EXPECT_EQ(pool.allocated, 2000u);
  EXPECT_EQ(pool.maxInUse, 1001u);
  for (Small* p : more) delete p;
  delete s;
  EXPECT_EQ(pool.inUse, 0u);
  EXPECT_EQ(pool.bytesInUse, 0u);
  // Deleting returns items without shrinking the pool: allocated stays 2000 and maxInUse keeps its
  // high-water mark of 1001.
  EXPECT_EQ(pool.maxInUse, 1001u);
  EXPECT_EQ(pool.allocated, 2000u);
}

TEST(FreeListPool, ReleasedBlockComesBackAndSizesNeverShare) {
  Small* s = new Small;
  void* where = s;
  delete s;
  Small* again = new Small;
  // A freshly released item is the next one of that size handed out.
  EXPECT_EQ(static_cast<void*>(again), where);
  // Deleted through the base: the most-derived size goes back to its own list.
  Small* b = new Bigger;
  EXPECT_NE(static_cast<void*>(b), where);
  auto& pool = FreeListAllocatedBase<7>::GetPool();
  Counter bytes = pool.bytesInUse;
  delete b;
  // bytesInUse drops by sizeof(Bigger), not sizeof(Small), although the pointer deleted has the
  // base type.
  EXPECT_EQ(pool.bytesInUse, bytes - sizeof(Bigger));
  Small* b2 = new Bigger;
  // The released Bigger item is taken again by the next Bigger.
  EXPECT_EQ(static_cast<void*>(b2), static_cast<void*>(b));
  delete b2;
  delete again;
}

TEST(FreeListPool, PoolLineShowsOneMoreThanTheLargestSize) {
  Wide* w = new Wide;
  // Wide adds no bytes beyond its array; the 124 in the expected line relies on this.
  ASSERT_EQ(sizeof(Wide), 124u);
  testing::internal::CaptureStderr();
  // With one 124-byte Wide live, the line reports the largest size plus one, 125.
  FreeListAllocatedBase<8>::DumpStats();
  std::string line = testing::internal::GetCapturedStderr();
  EXPECT_EQ(line,
            "1000 items allocated; 1 items inUse; 124 bytes inUse; 1 max items inUse; "
            "125 max size items\n");
  delete w;
}

// An owner keeping finished objects of pool 9 built, for reuse.
struct Reused : public FreeListAllocatedBase<9> {
  char bytes[40];
};
std::vector<Reused*> keptReused;
int surrendered = 0;
void* SurrenderReused() {
  Reused* r = keptReused.back();
  keptReused.pop_back();
  ++surrendered;
  // Destroys the kept object but hands back its storage unfreed, and the pool gives that storage
  // to the allocation that asked for it.
  r->~Reused();
  return r;
}
void KeepReused(Reused* r) {
  // Registers one more kept item of this size, with the callback the pool calls to reclaim one
  // when its free list is empty.
  FreeListAllocatedBase<9>::GetPool().Keep(sizeof(Reused), &SurrenderReused);
  keptReused.push_back(r);
}

TEST(FreeListPool, KeptObjectsCountAsReleasedAndAreSurrenderedBeforeThePoolGrows) {
  auto& pool = FreeListAllocatedBase<9>::GetPool();
  std::vector<Reused*> live;
  for (int i = 0; i < 1000; i++) live.push_back(new Reused);
  ASSERT_EQ(pool.allocated, 1000u);
  ASSERT_EQ(pool.inUse, 1000u);
  // Two kept: released as far as the figures go.
  Reused* first = live.back();
  live.pop_back();
  KeepReused(first);
  Reused* second = live.back();
  live.pop_back();
  KeepReused(second);
  // Keeping two of the 1000 lowers inUse to 998, although both objects stay built.
  EXPECT_EQ(pool.inUse, 998u);
  EXPECT_EQ(pool.bytesInUse, 998 * sizeof(Reused));
  EXPECT_EQ(pool.Kept(sizeof(Reused)), 2u);
  EXPECT_EQ(pool.Kept(sizeof(Reused) + 1), 0u);
  // Taken back by its owner: in use again, as an allocation would count it.
  keptReused.pop_back();
  // second leaves keptReused before Retake, so the callback, which gives up the back of the list,
  // cannot surrender an object that is in use again.
  pool.Retake(sizeof(Reused));
  live.push_back(second);
  EXPECT_EQ(pool.inUse, 999u);
  EXPECT_EQ(pool.Kept(sizeof(Reused)), 1u);
  // The free list is empty: a new object takes the kept one's block instead
  // of growing the pool.
  Reused* stranger = new Reused;
  // With the free list empty, the pool calls SurrenderReused, which gives up first, the only
  // object still kept.
  EXPECT_EQ(static_cast<void*>(stranger), static_cast<void*>(first));
  EXPECT_EQ(surrendered, 1);
  EXPECT_EQ(pool.allocated, 1000u);
  EXPECT_EQ(pool.inUse, 1000u);
  EXPECT_EQ(pool.Kept(sizeof(Reused)), 0u);
  // Nothing kept any more: the next one grows the pool.
  Reused* grown = new Reused;
  EXPECT_EQ(pool.allocated, 2000u);
  EXPECT_EQ(pool.maxInUse, 1001u);
  EXPECT_EQ(surrendered, 1);
  delete grown;
  delete stranger;
  for (Reused* r : live) delete r;
  EXPECT_EQ(pool.inUse, 0u);
  EXPECT_EQ(pool.bytesInUse, 0u);
}

struct Tracked {
  AllocationTracker<Tracked> __tracker;
};

TEST(AllocationTracker, CountsBuiltAndLive) {
  {
    Tracked a, b;
    // The copy is counted as a construction too: three in all for two default-built objects and
    // one copy.
    Tracked c = a;
    EXPECT_EQ(AllocationTracker<Tracked>::liveInstances, 3u);
  }
  EXPECT_EQ(AllocationTracker<Tracked>::allocatedInstances, 3u);
  EXPECT_EQ(AllocationTracker<Tracked>::liveInstances, 0u);
}

struct Root : ClassInfo {
  Root() { JoinClass(0); }
};
struct Kind2 : Root {
  Kind2() { JoinClass(2); }
};
struct Kind100 : Root {
  Kind100() { JoinClass(100); }
};
struct TooBig : Root {
  TooBig() { JoinClass(128); }
};

TEST(ClassInfo, MembershipAndClass) {
  Kind2 k;
  // Each constructor joins its id after its base's, and Class() reports the one joined last, here
  // 2.
  EXPECT_EQ(k.Class(), 2u);
  EXPECT_TRUE(k.IsA(0));
  EXPECT_TRUE(k.IsA(2));
  EXPECT_FALSE(k.IsA(1));
  Kind100 h;
  EXPECT_TRUE(h.IsA(100));
  // 36 is 100 minus 64; membership of 100 must not make the object count as 36.
  EXPECT_FALSE(h.IsA(36));
  EXPECT_FALSE(h.IsA(101));
}

TEST(ClassInfoDeathTest, IdBeyond127Asserts) {
  // Id 128 is out of range, so building TooBig ends the process on this assertion.
  EXPECT_DEATH({ TooBig t; }, "Assertion `c < 2\\*64' failed");
}

}  // namespace
