// The victim search of the on-demand strategies and the eviction order of
// the hand placement, on residents with hand-set placement state.
#include <gtest/gtest.h>

#include <vector>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "tests/Placement/PlacementTestSupport.h"

using namespace placementtest;

namespace {
// Every case sets the clock to kNow; a resident whose placement cycle equals kNow counts as placed
// this cycle and is passed over by the search, as the rows below show.
const Cycle kNow = 500;
}

// Each row: the residents' (placement cycle, last firing) in list order and
// the index of the victim (-1: none).
TEST(PlacementVictim, TakesTheRemovableResidentThatFiredLeastRecently) {
  // Each case holds a label used in failure messages, the residents as (placement cycle, last
  // firing) pairs in list order, and the expected victim index, where -1 means no victim.
  struct Case {
    const char* what;
    std::vector<std::pair<Cycle, uint64_t>> residents;
    int victim;
  };
  // In the first row the firings are 40, 12, 12, 90. The minimum of 12 is tied at indices 1 and 2,
  // and the expected victim is 1, so a tie goes to the resident earlier in the list.
  const Case cases[] = {
      {"40, 12, 12, 90: the first 12", {{1, 40}, {1, 12}, {1, 12}, {1, 90}}, 1},
      {"a never-fired resident goes first", {{1, 40}, {1, 12}, {1, 0}, {1, 90}}, 2},
      {"all placed this cycle: none", {{kNow, 0}, {kNow, 3}, {kNow, 1}}, -1},
      {"placed this cycle is skipped even when it fired earliest", {{kNow, 2}, {7, 40}, {7, 30}}, 2},
      {"fired after cycle 100000000: still evictable", {{1, 200000000}, {1, 150000000}, {1, 100000000}}, 2},
      {"one late firing among placed-this-cycle", {{kNow, 1}, {3, 300000000}}, 1},
  };
  for (const Case& c : cases) {
    TestSim sim;
    sim.SetCycle(kNow);
    std::vector<InstructionState*> list;
    for (const auto& r : c.residents) {
      OspreyInstructionState* s = Resident(sim, r.first, r.second);
      // Both flags are set on every resident before the search, so the later loop can show that
      // the search clears them on the victim only.
      s->prefetched = true;
      s->markedForPrefetch = true;
      list.push_back(s);
    }
    OspreyInstructionState* v = FindPlacementVictim(list);
    if (c.victim < 0) {
      EXPECT_EQ(v, nullptr) << c.what;
      continue;
    }
    // The victim is the very list entry by pointer, not an equal copy.
    EXPECT_EQ(v, list[static_cast<size_t>(c.victim)]) << c.what;
    // The victim is marked removed (and stays in the list).
    for (size_t i = 0; i < list.size(); ++i) {
      const OspreyInstructionState* s = static_cast<OspreyInstructionState*>(list[i]);
      EXPECT_EQ(s->prefetched, s != v) << c.what << " resident " << i;
      EXPECT_EQ(s->markedForPrefetch, s != v) << c.what << " resident " << i;
    }
    // The search does not shrink the list: marking replaces removal.
    EXPECT_EQ(list.size(), c.residents.size());
  }
}

TEST(FiredLessRecently, RemovableBeforeNotRemovableElseOlderFiringFirst) {
  TestSim sim;
  sim.SetCycle(kNow);
  OspreyInstructionState* a = Resident(sim, 1, 50);
  OspreyInstructionState* b = Resident(sim, 2, 50);
  OspreyInstructionState* placedNow = Resident(sim, kNow, 10);
  OspreyInstructionState* late = Resident(sim, 1, 90);
  // Equal firing cycles make neither argument less than the other, in both orders.
  EXPECT_FALSE(FiredLessRecently(a, b)) << "same firing cycle: neither first";
  EXPECT_FALSE(FiredLessRecently(b, a));
  // Here a fired at 50 and placedNow fired earlier, at 10, yet a orders first because it can be
  // removed.
  EXPECT_TRUE(FiredLessRecently(a, placedNow)) << "removable before not removable";
  EXPECT_TRUE(FiredLessRecently(placedNow, late)) << "an older firing orders first even when not removable";
  EXPECT_FALSE(FiredLessRecently(late, a));
}
