/*
 * Checks several small utilities: LRUList's ordering from least to most recently used, independent
 * copies and holding references, ArgCollection's ordered gathering, Singleton's shared object and
 * HostCycleCount's accumulation.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Util/ArgCollection.h"
#include "Util/HostCycleCount.h"
#include "Util/LRUList.h"
#include "Util/Reference.h"
#include "Util/Singleton.h"

namespace {

// Reads the list from least to most recently used, so one vector comparison checks the whole
// order.
std::vector<unsigned> LeastFirst(const LRUList<unsigned>& l) {
  return std::vector<unsigned>(l.LeastRecentBegin(), l.LeastRecentEnd());
}

TEST(LRUList, UseMakeLRURemove) {
  LRUList<unsigned> l;
  l.Use(1);
  l.Use(2);
  l.Use(3);
  EXPECT_EQ(LeastFirst(l), (std::vector<unsigned>{1, 2, 3}));
  // Use moves an item already present to the most-recent end rather than adding a second copy.
  l.Use(3);
  l.Use(1);
  EXPECT_EQ(LeastFirst(l), (std::vector<unsigned>{2, 3, 1}));
  EXPECT_EQ(l.LRUItem(), 2u);
  l.MakeLRU(1);
  EXPECT_EQ(l.LRUItem(), 1u);
  // MakeLRU on an absent item inserts it at the least-recent end.
  l.MakeLRU(9);
  EXPECT_EQ(LeastFirst(l), (std::vector<unsigned>{9, 1, 2, 3}));
  // Removing an absent item leaves the list unchanged.
  l.Remove(42);
  l.Remove(1);
  EXPECT_EQ(LeastFirst(l), (std::vector<unsigned>{9, 2, 3}));
  l.Clear();
  EXPECT_TRUE(l.Empty());
}

TEST(LRUList, CopiesAreIndependent) {
  LRUList<unsigned> a;
  a.Use(1);
  a.Use(2);
  // b is copy-constructed and c copy-assigned, so both paths are checked for sharing no nodes with
  // a.
  LRUList<unsigned> b = a, c;
  c = a;
  b.Use(1);
  c.MakeLRU(2);
  c.Remove(1);
  EXPECT_EQ(LeastFirst(a), (std::vector<unsigned>{1, 2}));
  EXPECT_EQ(LeastFirst(b), (std::vector<unsigned>{2, 1}));
  EXPECT_EQ(LeastFirst(c), (std::vector<unsigned>{2}));
}

struct CountedBlock : RefCount::RefCounter {
  explicit CountedBlock(int* deleted) : deleted(deleted) {}
  ~CountedBlock() override { (*deleted)++; }
  int* deleted;
};

// After r leaves scope the list's copy still holds a count, so the block is deleted only when
// Clear drops it.
TEST(LRUList, HoldsReferencesAlive) {
  int deleted = 0;
  LRUList<RefCount::Reference<CountedBlock>> l;
  {
    RefCount::Reference<CountedBlock> r(new CountedBlock(&deleted));
    l.Use(r);
  }
  EXPECT_EQ(deleted, 0);
  l.Clear();
  EXPECT_EQ(deleted, 1);
}

TEST(ArgCollection, CollectsInOrder) {
  ArgCollection<int> one = 7;
  // The single value converts implicitly; each | appends to the end, keeping insertion order.
  ArgCollection<int> many = ArgCollection<int>(1) | 2 | 3;
  EXPECT_EQ(std::vector<int>(one.begin(), one.end()), (std::vector<int>{7}));
  EXPECT_EQ(std::vector<int>(many.begin(), many.end()), (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(ArgCollection<int>().empty());
}

TEST(Singleton, OneObject) {
  Singleton<int>::Instance() = 5;
  EXPECT_EQ(Singleton<int>::Instance(), 5);
  // A separate type gets its own object, value-initialized to null.
  EXPECT_EQ(Singleton<int*>::Instance(), nullptr);
}

TEST(HostCycleCount, Accumulates) {
  uint64_t acc = 0;
  {
    Util::HostCycleCount c(acc);
    // volatile keeps the loop from being removed, so the measured span is not empty.
    volatile unsigned x = 0;  // wraps: the sum passes 2^31
    for (unsigned i = 0; i < 100000; i++) x = x + i;
  }
  EXPECT_GT(acc, 0u);
  uint64_t first = acc;
  { Util::HostCycleCount c(acc); }
  EXPECT_GE(acc, first);
}

}  // namespace
