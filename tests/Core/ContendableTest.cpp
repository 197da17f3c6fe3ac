#include <gtest/gtest.h>

#include "Core/Contendable.h"
#include "Core/Domain.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

class ContendableTest : public ::testing::Test {
 protected:
  ContendableTest() : sim(Options(), "sim") { sim.Initialize(); }
  void At(Cycle c) { sim.CurrentCycle = c; }
  Domain sim;
};

TEST_F(ContendableTest, LimitPerCycle) {
  Contendable r(&sim, 2, "slots");
  EXPECT_STREQ(r.Name(), "slots");
  EXPECT_TRUE(r.CanTake(0));
  r.Take(0);
  EXPECT_TRUE(r.CanTake(0));
  r.Take(0);
  EXPECT_FALSE(r.CanTake(0));
  At(2);
  EXPECT_TRUE(r.CanTake(0));
  EXPECT_EQ(r.RingSize(), 1u);
}

// A member of a component deep in the tree: no node of the tree, and its
// cycles are the owner's domain's.
TEST_F(ContendableTest, MemberOfANestedOwnerFollowsTheDomainsCycle) {
  Component unit(&sim, "unit");
  Component leaf(&unit, "leaf");
  const std::size_t rootChildren = sim.Children().size();
  Contendable r(&leaf, 1, "port");
  EXPECT_EQ(r.Owner(), &leaf);
  EXPECT_TRUE(leaf.Children().empty());
  EXPECT_EQ(sim.Children().size(), rootChildren);
  At(7);
  r.Take(0);
  EXPECT_FALSE(r.CanTake(0));
  At(8);
  EXPECT_TRUE(r.CanTake(0));
}

TEST_F(ContendableTest, ZeroLimitRefusesEveryDistance) {
  Contendable r(&sim, 0, "none");
  for (uint32_t when : {0u, 1u, 5u}) EXPECT_FALSE(r.CanTake(when));
}

TEST_F(ContendableTest, ReservationCountsWhenItsCycleComes) {
  Contendable r(&sim, 1, "bus");
  At(10);
  ASSERT_TRUE(r.CanTake(3));
  r.Take(3);
  EXPECT_EQ(r.RingSize(), 4u);
  At(12);
  EXPECT_TRUE(r.CanTake(0));
  EXPECT_FALSE(r.CanTake(1));
  At(13);
  EXPECT_FALSE(r.CanTake(0));
  At(14);
  EXPECT_TRUE(r.CanTake(0));
}

TEST_F(ContendableTest, ReservationsSurviveGrowth) {
  Contendable r(&sim, 1, "bus");
  At(5);
  r.Take(2);  // cycle 7
  At(6);
  EXPECT_TRUE(r.CanTake(9));  // grows to 10 slots
  EXPECT_EQ(r.RingSize(), 10u);
  EXPECT_FALSE(r.CanTake(1));  // cycle 7 is still taken
  EXPECT_TRUE(r.CanTake(0));
  EXPECT_TRUE(r.CanTake(2));
}

// Reservations made after the ring has come round more than once, in slots
// away from its start, keep their cycles through two growths; a passed
// cycle's count does not come back.
TEST_F(ContendableTest, ReservationsOfARingThatCameRoundSurviveGrowth) {
  Contendable r(&sim, 1, "bus");
  r.Take(3);  // cycle 3; four slots
  At(9);
  r.Take(1);  // cycle 10
  r.Take(3);  // cycle 12
  At(10);
  EXPECT_TRUE(r.CanTake(5));  // grows to 6 slots
  EXPECT_EQ(r.RingSize(), 6u);
  At(11);
  EXPECT_TRUE(r.CanTake(20));  // grows to 21 slots
  const bool taken[] = {false, true, false, false, false, false, false, false};
  for (uint32_t when = 0; when < 8; ++when) EXPECT_EQ(r.CanTake(when), !taken[when]) << "cycle " << 11 + when;
  At(3 + 32);
  EXPECT_EQ(r.UsesAt(0), 0u);
}

TEST_F(ContendableTest, IdleLongerThanTheRingComesBackEmpty) {
  Contendable r(&sim, 1, "bus");
  At(1);
  for (uint32_t when = 0; when < 4; ++when) r.Take(when);
  At(3);
  EXPECT_FALSE(r.CanTake(0));
  EXPECT_FALSE(r.CanTake(1));
  At(100);
  for (uint32_t when = 0; when < 4; ++when) EXPECT_TRUE(r.CanTake(when));
}

// A ring left unasked for 2^32 cycles, or any multiple of its size beyond
// that, comes back empty: a slot tells its cycle apart from every later one.
TEST_F(ContendableTest, IdleForTwoToTheThirtyTwoCyclesComesBackEmpty) {
  for (const uint32_t reach : {0u, 3u}) {
    Contendable r(&sim, 1, "bus");
    const Cycle start = 7;
    At(start);
    for (uint32_t when = 0; when <= reach; ++when) r.Take(when);
    for (const Cycle later : {start + (Cycle(1) << 32), start + (Cycle(5) << 32)}) {
      At(later);
      for (uint32_t when = 0; when <= reach; ++when)
        EXPECT_TRUE(r.CanTake(when)) << "reach " << reach << ", cycle " << later + when;
    }
  }
}

TEST_F(ContendableTest, SecondRequestInACycleClearsNothing) {
  Contendable r(&sim, 3, "bus");
  At(4);
  r.Take(1);
  r.Take(0);
  r.Take(0);
  EXPECT_EQ(r.UsesAt(0), 2u);
  EXPECT_EQ(r.UsesAt(1), 1u);
}

TEST_F(ContendableTest, TryToTakeAndCancelTake) {
  Contendable r(&sim, 1, "bus");
  EXPECT_TRUE(r.TryToTake(0));
  EXPECT_FALSE(r.TryToTake(0));
  r.CancelTake(0);
  EXPECT_TRUE(r.CanTake(0));
}

TEST_F(ContendableTest, TakeOnAFullSlotStops) {
  Contendable r(&sim, 1, "bus");
  r.Take(0);
  EXPECT_DEATH(r.Take(0), "slots\\[ComputeIndex\\(when\\)\\]\\.count < maxUsePerCycle");
}

// The count found once serves the asking and the taking, and is the one
// that CanTake and Take see; in a later cycle it is found anew.
TEST_F(ContendableTest, CountFoundOnceAnswersAsCanTakeAndTake) {
  Contendable r(&sim, 2, "bus");
  At(5);
  r.ResizeIfNeeded(3);
  uint32_t& ahead = r.CountAt(3);
  ASSERT_TRUE(r.HasRoom(ahead));
  r.TakeAt(ahead);
  EXPECT_EQ(r.UsesAt(3), 1u);
  EXPECT_EQ(r.UsesAt(0), 0u);
  r.Take(3);
  EXPECT_FALSE(r.HasRoom(ahead));
  EXPECT_FALSE(r.CanTake(3));
  At(7);
  uint32_t& same = r.CountAt(1);
  EXPECT_FALSE(r.HasRoom(same));
  EXPECT_EQ(same, 2u);
  At(9);
  EXPECT_TRUE(r.HasRoom(r.CountAt(0)));
  EXPECT_EQ(r.UsesAt(0), 0u);
}

TEST_F(ContendableTest, TakeAtOnAFullCountStops) {
  Contendable r(&sim, 1, "bus");
  uint32_t& uses = r.CountAt(0);
  r.TakeAt(uses);
  EXPECT_DEATH(r.TakeAt(uses), "uses < maxUsePerCycle");
}

TEST_F(ContendableTest, CountAtBeyondTheRingStops) {
  Contendable r(&sim, 1, "bus");
  r.ResizeIfNeeded(2);
  EXPECT_EQ(r.RingSize(), 3u);
  EXPECT_DEATH(r.CountAt(3), "when <= maxFuture");
}

TEST_F(ContendableTest, LoweredLimitBelowACountStopsTheNextCanTake) {
  Contendable r(&sim, 2, "bus");
  r.Take(0);
  r.Take(0);
  r.SetMaxUsePerCycle(1);
  EXPECT_DEATH(r.CanTake(0), "slots\\[ComputeIndex\\(when\\)\\]\\.count <= maxUsePerCycle");
}

}  // namespace
