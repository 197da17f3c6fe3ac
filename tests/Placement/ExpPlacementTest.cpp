// The exp placements: walkers, start positions, digit orders, the snake,
// requests with evictions and several applications.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/ExpPlacement4.h"
#include "Trellis/Placement/ExpPlacement5.h"
#include "Trellis/Placement/ExpPlacement6.h"
#include "Trellis/Placement/Layout.h"
#include "tests/Placement/PlacementTestSupport.h"

using namespace placementtest;

namespace {

using testsupport::ClusterGrid;

// The PE of placements 1 .. n of a walker (placement k is where the walker
// stands after k - 1 steps).
template <typename W>
std::vector<std::string> Walk(W w, int n) {
  // Tests the three exp placement strategies through their ThreadLocation walkers and through
  // complete requests on a TestSim. Walk steps a copy of a walker with Next and records each PE
  // location as text; Load plays the interconnect's part after one RequireInstruction call, taking
  // every evicted instance off its element before adding each new instance at its returned
  // location. The request tests call DoInitialPlacement first and set the cycle with SetCycle,
  // because which instance is evicted depends on whether it was placed in the current cycle and on
  // when it last fired.
  std::vector<std::string> at;
  for (int k = 0; k < n; ++k) {
    // The walker is taken by value, so stepping it here leaves the caller's walker where it was.
    at.push_back(Text(w.GetPELocation()));
    w.Next();
  }
  return at;
}

}  // namespace

TEST(Exp4Walker, TheDefaultWalkOfInstanceZeroAndTheStartOfInstanceOne) {
  const PlacementGeometry g;
  // Arguments are instance number 0, 8 slots, 1 slice and the snake on; 2305 placements reach one
  // past the first 256 of the second cluster row.
  const std::vector<std::string> at = Walk(ExpPlacement4::ThreadLocation(0, 8, 1, nullptr, g, true), 2305);
  const char* first8[] = {"(0,0)", "(1,0)", "(2,0)", "(3,0)", "(0,1)", "(1,1)", "(2,1)", "(3,1)"};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(at[k], first8[k]) << "placement " << k + 1;
    EXPECT_EQ(at[8 + k], first8[k]) << "placement " << k + 9;
  }
  // 64 = 8 elements x 8 slots fills the first domain, so placement 65 starts the domain to its
  // right.
  EXPECT_EQ(at[64], "(4,0)");
  // After two domains across, the walk drops to the cluster's second domain row, element row 2.
  EXPECT_EQ(at[128], "(0,2)");
  // 256 = 4 domains x 64 fills one cluster, so the next placement is in the cluster at element
  // column 8.
  EXPECT_EQ(at[256], "(8,0)");
  EXPECT_EQ(at[2047], "(63,3)");
  // 2048 = 8 clusters x 256 completes cluster row 0; the snake starts row 1 from cluster column 7,
  // element column 7 x 8 = 56, and walks back.
  EXPECT_EQ(at[2048], "(56,4)") << "the turn at the end of the cluster row";
  EXPECT_EQ(at[2304], "(48,4)") << "on the way back";
  // Instance number 1 starts at cluster (3,1), which is element (3 x 8, 1 x 4) = (24,4).
  EXPECT_EQ(Text(ExpPlacement4::ThreadLocation(1, 8, 1, nullptr, g, true).GetPELocation()), "(24,4)");
}

TEST(Exp4Walker, StartClustersOfInstanceNumbers) {
  const PlacementGeometry g;
  struct Case {
    int thread;
    const char* cluster;
  };
  // Instance numbers 0, 1 and 2 step three cluster columns and one row each; 64 lands back on
  // (0,0).
  const Case cases[] = {{0, "(0,0)"}, {1, "(3,1)"}, {2, "(6,2)"}, {8, "(0,3)"}, {9, "(3,4)"}, {64, "(0,0)"}};
  for (const Case& c : cases)
    EXPECT_EQ(Text(ExpPlacement4::ThreadLocation(c.thread, 8, 1, nullptr, g, true).cluster), c.cluster) << c.thread;
}

TEST(Exp4Walker, WithoutSnakeTheClustersAreVisitedAlongTheDiagonal) {
  ExpPlacement4::ThreadLocation w(0, 8, 1, nullptr, PlacementGeometry(), false);
  std::vector<std::string> clusters;
  for (int step = 0; step < 9; ++step) {
    clusters.push_back(Text(w.cluster));
    // 256 Next calls move the walker through exactly one cluster; after 8 diagonal steps the 8 x 8
    // grid wraps to (0,0).
    for (int k = 0; k < 256; ++k) w.Next();
  }
  EXPECT_EQ(clusters, (std::vector<std::string>{"(0,0)", "(1,1)", "(2,2)", "(3,3)", "(4,4)", "(5,5)", "(6,6)",
                                                "(7,7)", "(0,0)"}));
}

TEST(Exp4Walker, TwoSlicesGiveEachPeTwoConsecutivePlacements) {
  const std::vector<std::string> at = Walk(ExpPlacement4::ThreadLocation(0, 8, 2, nullptr, PlacementGeometry(), true), 4);
  // With two slices each PE appears twice in a row before the walker moves on.
  EXPECT_EQ(at, (std::vector<std::string>{"(0,0)", "(0,0)", "(1,0)", "(1,0)"}));
}

TEST(Exp4Walker, WithOneColumnOfClustersEveryClusterStepMovesOneRow) {
  ExpPlacement4::ThreadLocation w(0, 8, 1, nullptr, ClusterGrid(1, 3), true);
  std::vector<std::string> clusters;
  for (int step = 0; step < 4; ++step) {
    clusters.push_back(Text(w.cluster));
    for (int k = 0; k < 256; ++k) w.Next();
  }
  // A grid of one cluster column and three rows wraps from (0,2) back to (0,0).
  EXPECT_EQ(clusters, (std::vector<std::string>{"(0,0)", "(0,1)", "(0,2)", "(0,0)"}));
}

TEST(Exp4Walker, TheTextOfAFreshWalkerOfInstanceOneIs48Characters) {
  const ExpPlacement4::ThreadLocation w(1, 8, 1, nullptr, PlacementGeometry(), true);
  const std::string s = w.ToString();
  // Three coordinate pairs of 14 characters each (two width-5 fields), two separating spaces and "
  // 0 0" give 42 + 2 + 4 = 48; the first pair is the cluster, (3,1) for instance number 1.
  EXPECT_EQ(s, "(    3,     1) (    0,     0) (    0,     0) 0 0");
  EXPECT_EQ(s.size(), 48u);
}

TEST(Exp6Walker, FillsOnePeBeforeMovingDownTheDomainsColumn) {
  // exp6 fills all 8 slots of one PE, then moves down to (0,1), and only then to the next column
  // at (1,0).
  const std::vector<std::string> at = Walk(ExpPlacement6::ThreadLocation(0, 8, 1, nullptr, PlacementGeometry()), 25);
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(at[k], "(0,0)") << "placement " << k + 1;
    EXPECT_EQ(at[8 + k], "(0,1)") << "placement " << k + 9;
    EXPECT_EQ(at[16 + k], "(1,0)") << "placement " << k + 17;
  }
  EXPECT_EQ(at[24], "(1,1)");
}

TEST(ExpWalkers, WithOneSlotExp4AndExp5WalkAlikeAndExp6GoesDownFirst) {
  const PlacementGeometry g;
  const std::vector<std::string> four = Walk(ExpPlacement4::ThreadLocation(0, 1, 1, nullptr, g, true), 600);
  const std::vector<std::string> five = Walk(ExpPlacement5::ThreadLocation(0, 1, nullptr, g), 600);
  const std::vector<std::string> six = Walk(ExpPlacement6::ThreadLocation(0, 1, 1, nullptr, g), 3);
  // With one slot, 600 placements of exp4 and exp5 match exactly.
  EXPECT_EQ(four, five);
  EXPECT_EQ(six, (std::vector<std::string>{"(0,0)", "(0,1)", "(1,0)"}));
}

TEST(Exp5Walker, StartsFromTheBitsOfTheInstanceNumber) {
  const PlacementGeometry g;
  struct Case {
    int thread;
    const char* cluster;
    const char* domain;
  };
  // The cases fit bits 0-2 as cluster column, bits 3-5 as cluster row, then the domain: 200 = 3 x
  // 64 + 8 gives cluster (0,1) from 8 and domain (1,1) from 3.
  const Case cases[] = {{1, "(1,0)", "(0,0)"}, {9, "(1,1)", "(0,0)"}, {63, "(7,7)", "(0,0)"},
                        {64, "(0,0)", "(1,0)"}, {200, "(0,1)", "(1,1)"}};
  for (const Case& c : cases) {
    const ExpPlacement5::ThreadLocation w(c.thread, 8, nullptr, g);
    EXPECT_EQ(Text(w.cluster), c.cluster) << c.thread;
    EXPECT_EQ(Text(w.domain), c.domain) << c.thread;
  }
  // exp5's text has one trailing number where exp4's has two.
  EXPECT_EQ(ExpPlacement5::ThreadLocation(9, 8, nullptr, g).ToString(),
            "(    1,     1) (    0,     0) (    0,     0) 0");
}

TEST(Exp5Placement, WritesOneLinePerInstanceNumberToStandardError) {
  TestSim sim;  // the default 8 x 8 grid; no elements are needed at set-up
  ExpPlacement5* s = MakeChild<ExpPlacement5>(&sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(1);
  ::testing::internal::CaptureStderr();
  s->DoInitialPlacement(app);
  const std::string err = ::testing::internal::GetCapturedStderr();
  std::istringstream in(err);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 64u);
  EXPECT_EQ(lines[0], "----------- 0 0 0 0");
  EXPECT_EQ(lines[9], "----------- 1 1 0 0");
  EXPECT_EQ(lines[63], "----------- 7 7 0 0");
  EXPECT_EQ(s->threadLocations.size(), 64u);
}

TEST(Exp5Placement, AGridTooSmallForItsStartPositionsEndsTheRunAtSetUp) {
  TestSim sim(ClusterGrid(2, 2));
  ExpPlacement5* s = MakeChild<ExpPlacement5>(&sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(1);
  // On a 2 x 2 cluster grid instance number 2 would start at cluster column 2, off the grid, so
  // set-up exits with 1; the parentheses are escaped because the message is a regular expression.
  EXPECT_EXIT(s->DoInitialPlacement(app), ::testing::ExitedWithCode(1),
              "placement \"exp5\": instance number 2 starts at cluster \\(2,0\\)");
  // Fewer instance numbers fit the same grid.
  TestSim small(ClusterGrid(2, 2));
  // With two copies only instance numbers 0 and 1 are placed, and both start on the grid.
  small.replicateInsts = 2;
  ExpPlacement5* t = MakeChild<ExpPlacement5>(&small);
  ::testing::internal::CaptureStderr();
  t->DoInitialPlacement(small.AddTestApplication(1));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(t->threadLocations.size(), 2u);
}

namespace {
// Requests an instance through the list form and carries the answer out as
// the interconnect does; returns the victim (or null).
OspreyInstructionState* Load(OspreyPlacementStrategy* s, TestSim& sim, OspreyInstructionState* i) {
  OspreyPlacementStrategy::LocationList locations;
  OspreyPlacementStrategy::InstanceList news, olds;
  // Every request here is expected to need a compulsory load, so a returned victim list is always
  // acted on.
  EXPECT_EQ(s->RequireInstruction(i, TrellisMessageConstRef(), locations, news, olds),
            OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED);
  // Victims leave their elements before the new instances arrive; news[k] goes to locations[k].
  for (OspreyInstructionState* o : olds)
    static_cast<OspreyProcessingElement*>(o->currentProcessingElement)->RemoveInstruction(o);
  for (size_t k = 0; k < news.size(); ++k) sim.ospreySubstrate->GetProcessingElement(locations[k])->AddInstruction(news[k]);
  // Only the first victim is returned; callers here expect at most one.
  return olds.empty() ? nullptr : olds[0];
}
}  // namespace

TEST(Exp4Placement, RequestsFollowTheWalkerRecordTheLayoutAndEvictAtCapacity) {
  TestSim sim(ClusterGrid(1, 1));
  sim.virtualInstructions = 2;
  sim.replicateInsts = 2;
  sim.geometry.clusterColumns = sim.geometry.clusterRows = 1;
  sim.geometry.domainColumns = 2;
  sim.geometry.domainRows = 1;  // one domain of two elements
  ExpPlacement4* s = Build<ExpPlacement4>(sim);
  EXPECT_TRUE(s->doSnake);
  SimpleSimulator::Application* app = sim.AddTestApplication(40);
  s->DoInitialPlacement(app);
  EXPECT_TRUE(s->threadLocations.empty()) << "a walker is made when its instance number is first placed";
  // The layout gets one entry per instruction of the application, 40 here, at set-up.
  EXPECT_EQ(s->layout->SizeOfVectors(), 40);
  // The walk alternates (0,0) and (1,0); four loads fill both.
  sim.SetCycle(5);
  // At cycle 5 the walker alternates elements, so ids 0 and 2 land on (0,0) and ids 1 and 3 on
  // (1,0), filling both two-slot elements without an eviction.
  for (int id = 0; id < 4; ++id) EXPECT_EQ(Load(s, sim, sim.Instance(app, id, 0)), nullptr) << id;
  // All four loads use instance number 0, so only one walker exists.
  EXPECT_EQ(s->threadLocations.size(), 1u);
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 2u);
  EXPECT_EQ(Text(s->layout->Pe(1)), "(1,0)");
  EXPECT_EQ(Text(s->layout->Pe(2)), "(0,0)");
  // (0,0) is full: of instances 0 and 2 the one that fired least recently
  // goes.
  sim.Instance(app, 0, 0)->lastExecuted = 9;
  sim.Instance(app, 2, 0)->lastExecuted = 3;
  sim.SetCycle(6);
  // Instance 2 last fired at cycle 3 and instance 0 at cycle 9, so instance 2 is evicted and id 4
  // takes its slot.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 4, 0)), sim.Instance(app, 2, 0));
  EXPECT_EQ(sim.Instance(app, 4, 0)->currentProcessingElement, sim.Element(0, 0));
  // lastPlacement records the cycle of the load, 6.
  EXPECT_EQ(sim.Instance(app, 4, 0)->lastPlacement, 6u);
  EXPECT_EQ(Text(s->layout->Pe(4)), "(0,0)");
  // Instance number 1 has its own walker, which starts at (0,0) too: the
  // instance placed in this cycle is no candidate, instance 0 goes.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 5, 1)), sim.Instance(app, 0, 0));
  EXPECT_EQ(sim.Instance(app, 5, 1)->currentProcessingElement, sim.Element(0, 0));
  // An evicted instance asked for again goes where its walker stands now.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 2, 0)), sim.Instance(app, 1, 0));
  EXPECT_EQ(sim.Instance(app, 2, 0)->currentProcessingElement, sim.Element(1, 0));
}

// Every copy allowed (an option file's -1): set-up makes no walker, and an
// instance number's walker, made at its first placement, starts where it
// does with 64 copies.
TEST(ExpPlacement, WalkersAreMadeAsInstanceNumbersArePlaced) {
  // Steps by 2, so only exp4 and exp6 are run.
  for (int kind = 4; kind <= 6; kind += 2) {
    // 4294967295 is the largest uint32_t, the value an option of -1 becomes.
    for (uint32_t copies : {64u, 4294967295u}) {
      TestSim sim;
      sim.replicateInsts = copies;
      OspreyPlacementStrategy* s = kind == 4 ? static_cast<OspreyPlacementStrategy*>(Build<ExpPlacement4>(sim))
                                             : static_cast<OspreyPlacementStrategy*>(Build<ExpPlacement6>(sim));
      SimpleSimulator::Application* app = sim.AddTestApplication(2);
      s->DoInitialPlacement(app);
      auto made = [&] {
        return kind == 4 ? static_cast<ExpPlacement4*>(s)->threadLocations.size()
                         : static_cast<ExpPlacement6*>(s)->threadLocations.size();
      };
      EXPECT_EQ(made(), 0u) << "exp" << kind << " " << copies;
      // Instance number 2 (odd ones share an even one's instance when the
      // copies are not a power of two) starts on cluster (6,2).
      Load(s, sim, sim.Instance(app, 0, 2));
      // Cluster (6,2) starts at element (6 x 8, 2 x 4) = (48,8).
      EXPECT_EQ(Text(sim.Instance(app, 0, 2)->currentProcessingElement->GetLocation()), "(48,8)")
          << "exp" << kind << " " << copies;
      Load(s, sim, sim.Instance(app, 1, 2));
      // Two loads for instance number 2 make a single walker.
      EXPECT_EQ(made(), 1u) << "exp" << kind << " " << copies;
    }
  }
}

// exp5 makes a walker and prints a line per copy at set-up: more copies than
// 2^22 end the run when the strategy is built.
TEST(Exp5Placement, MoreCopiesThanItMakesAtSetUpEndTheRunAtItsConstruction) {
  TestSim sim;
  sim.replicateInsts = 4194304;
  // 4194304 = 2^22 copies is still accepted.
  MakeChild<ExpPlacement5>(&sim);
  sim.replicateInsts = 4194305;
  // One more copy exits at construction, before any DoInitialPlacement call.
  EXPECT_EXIT(MakeChild<ExpPlacement5>(&sim), ::testing::ExitedWithCode(1),
              "^Illegal value 4194305 for option -sim/replicateInst: placement \"exp5\" makes 1 walker and one line "
              "per copy at set-up, at most 4194304 in all\n$");
}

TEST(Exp4Placement, AFullPeOfInstancesPlacedThisCycleGoesOneOverAndEvictsAtTheNextRequest) {
  TestSim sim(ClusterGrid(1, 1));
  sim.virtualInstructions = 1;
  sim.replicateInsts = 1;
  sim.geometry.clusterColumns = sim.geometry.clusterRows = 1;
  // A single element with one slot.
  sim.geometry.domainColumns = sim.geometry.domainRows = 1;  // one element
  ExpPlacement4* s = Build<ExpPlacement4>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(3);
  s->DoInitialPlacement(app);
  sim.SetCycle(7);
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 0, 0)), nullptr);
  // Both loads happen in cycle 7, so id 0 is no candidate for eviction and id 1 goes in over
  // capacity, leaving two instances on the one-slot element.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 1, 0)), nullptr);
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 2u);
  sim.SetCycle(8);
  // In cycle 8 id 0 is no longer this cycle's, so it is evicted and the element stays one over
  // capacity.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 2, 0)), sim.Instance(app, 0, 0));
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 2u) << "one over capacity still";
}

TEST(Exp5Placement, APeOverCapacityIsNeverSearchedAgain) {
  TestSim sim(ClusterGrid(1, 1));
  sim.virtualInstructions = 1;
  sim.replicateInsts = 1;
  sim.geometry.clusterColumns = sim.geometry.clusterRows = 1;
  sim.geometry.domainColumns = sim.geometry.domainRows = 1;
  ExpPlacement5* s = Build<ExpPlacement5>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(3);
  ::testing::internal::CaptureStderr();
  s->DoInitialPlacement(app);
  ::testing::internal::GetCapturedStderr();
  sim.SetCycle(7);
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 0, 0)), nullptr);
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 1, 0)), nullptr);
  sim.SetCycle(8);
  // exp5 evicts nothing here: the third instance joins an element already over capacity.
  EXPECT_EQ(Load(s, sim, sim.Instance(app, 2, 0)), nullptr);
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 3u);
  // exp5 leaves the layout without any entries.
  EXPECT_EQ(s->layout->SizeOfVectors(), 0) << "exp5 records no layout";
}

// The first application is the larger: its instructions are still recorded
// after the second one's set-up.
TEST(ExpPlacement, TwoApplicationsTheFirstLargerPlaceEveryInstance) {
  for (int kind = 4; kind <= 6; kind += 2) {
    TestSim sim(ClusterGrid(1, 1));
    sim.replicateInsts = 1;
    OspreyPlacementStrategy* s = kind == 4 ? static_cast<OspreyPlacementStrategy*>(Build<ExpPlacement4>(sim))
                                           : static_cast<OspreyPlacementStrategy*>(Build<ExpPlacement6>(sim));
    SimpleSimulator::Application* big = sim.AddTestApplication(30);
    SimpleSimulator::Application* small = sim.AddTestApplication(3);
    s->DoInitialPlacement(big);
    s->DoInitialPlacement(small);
    // The layout keeps the larger application's 30 entries after the 3-instruction application's
    // set-up.
    EXPECT_EQ(s->layout->SizeOfVectors(), 30) << "exp" << kind;
    for (int id = 0; id < 30; ++id) Load(s, sim, sim.Instance(big, id, 0));
    for (int id = 0; id < 3; ++id) Load(s, sim, sim.Instance(small, id, 0));
    // The last of the larger application's ids stays assigned after the smaller one's loads, and
    // its entry matches where it was loaded.
    EXPECT_TRUE(s->layout->IsAssigned(29)) << "exp" << kind;
    EXPECT_EQ(sim.Instance(big, 29, 0)->currentProcessingElement->GetLocation(), s->layout->Pe(29));
  }
}

TEST(ExpPlacement, ZeroSlotsOrSlicesEndTheRunAtSetUp) {
  TestSim sim(ClusterGrid(1, 1));
  sim.virtualInstructions = 0;
  ExpPlacement4* s = MakeChild<ExpPlacement4>(&sim);
  // Zero slots are accepted at construction and end the run only at DoInitialPlacement.
  EXPECT_EXIT(s->DoInitialPlacement(sim.AddTestApplication(1)), ::testing::ExitedWithCode(1),
              "-sim/PE/virtualInstructions is 0");
  TestSim other(ClusterGrid(1, 1));
  other.virtualInstructionSlices = 0;
  ExpPlacement6* t = MakeChild<ExpPlacement6>(&other);
  // Zero slices do the same for exp6.
  EXPECT_EXIT(t->DoInitialPlacement(other.AddTestApplication(1)), ::testing::ExitedWithCode(1),
              "-sim/PE/virtualInstructionSlices is 0");
}

TEST(Exp4Placement, DoSnakeIsAnOptionOfTheStrategy) {
  // The option reaches the strategy through the TestSim's option list.
  TestSim sim(ClusterGrid(1, 1), {{"-sim/placement/doSnake", "0"}});
  ExpPlacement4* s = MakeChild<ExpPlacement4>(&sim);
  EXPECT_FALSE(s->doSnake);
  s->DoInitialPlacement(sim.AddTestApplication(1));
  EXPECT_FALSE(s->threadLocations[0].doSnake);
}
