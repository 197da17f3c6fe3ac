// The set of distinct ids of a cycle: it must answer as a std::set would
// through growth, repeated ids, clears and the generations' wrap-around.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <vector>

#include "Trellis/Driver/DistinctIdSet.h"

namespace {

// Drives a DistinctIdSet and a std::set with the same operations and
// compares every answer; ids come from [lo, lo + span).
void CompareWithStdSet(uint32_t firstGeneration, int32_t lo, uint32_t span, unsigned rounds, unsigned perRound) {
  DistinctIdSet set(firstGeneration);
  std::set<int32_t> model;
  std::mt19937 random(17);
  for (unsigned r = 0; r < rounds; ++r) {
    const unsigned n = 1 + random() % perRound;
    for (unsigned k = 0; k < n; ++k) {
      // Runs of the same id now and then, as one thread firing many times.
      const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(lo) + random() % span);
      const unsigned repeat = random() % 4 == 0 ? 3 : 1;
      for (unsigned j = 0; j < repeat; ++j) {
        const bool fresh = model.insert(id).second;
        ASSERT_EQ(set.insert(id), fresh) << "round " << r << " id " << id;
      }
      ASSERT_EQ(set.size(), model.size());
    }
    for (int32_t probe = lo; probe != static_cast<int32_t>(static_cast<uint32_t>(lo) + span); ++probe)
      ASSERT_EQ(set.contains(probe), model.count(probe) == 1) << "round " << r << " probe " << probe;
    set.clear();
    model.clear();
    ASSERT_TRUE(set.empty());
    ASSERT_EQ(set.size(), 0u);
  }
}

struct Case {
  const char* what;
  uint32_t firstGeneration;
  int32_t lo;
  uint32_t span;
  unsigned rounds;
  unsigned perRound;
};

TEST(DistinctIdSet, AnswersAsAnOrderedSet) {
  const Case cases[] = {
      {"few ids, many rounds", 1, 0, 6, 400, 12},
      {"negative and positive ids", 1, -40, 80, 200, 60},
      {"far more ids than the first table holds", 1, 1000, 3000, 20, 2500},
      {"ids at the ends of the range", 1, INT32_MIN, 50, 50, 40},
      {"generations wrapping round", UINT32_MAX - 5, -8, 40, 30, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompareWithStdSet(c.firstGeneration, c.lo, c.span, c.rounds, c.perRound);
  }
}

TEST(DistinctIdSet, ClearForgetsEveryIdOfTheGrownTable) {
  DistinctIdSet set;
  for (int32_t id = 0; id < 500; ++id) EXPECT_TRUE(set.insert(id * 64));
  EXPECT_EQ(set.size(), 500u);
  EXPECT_GE(set.capacity(), 1000u);
  set.clear();
  for (int32_t id = 0; id < 500; ++id) EXPECT_FALSE(set.contains(id * 64));
  // The same ids count again after the clear, and the last-inserted shortcut
  // does not survive it.
  EXPECT_TRUE(set.insert(499 * 64));
  EXPECT_FALSE(set.insert(499 * 64));
  EXPECT_EQ(set.size(), 1u);
}

TEST(DistinctIdSet, FilledSlotsFromBeforeTheWrapDoNotCount) {
  // A slot filled in generation 1 would look filled again when the
  // generation numbers come round to 1.
  DistinctIdSet set(UINT32_MAX);
  EXPECT_TRUE(set.insert(7));
  set.clear();  // wraps: every slot is emptied
  EXPECT_FALSE(set.contains(7));
  EXPECT_TRUE(set.insert(9));
  set.clear();
  EXPECT_FALSE(set.contains(9));
  EXPECT_TRUE(set.insert(7));
  EXPECT_EQ(set.size(), 1u);
}

}  // namespace
