// The grid walk and the trivial and simple placements.
#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "Core/VisToolEvent.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/PlacementWalk.h"
#include "Trellis/Placement/SimplePlacement.h"
#include "Trellis/Placement/TrivialPlacementStrategy.h"
#include "tests/Placement/PlacementTestSupport.h"

using namespace placementtest;

namespace {

using testsupport::ClusterGrid;

// The walk's positions, in order.
std::vector<Location> Positions(const PlacementGeometry& g, uint32_t slots, uint32_t count) {
  // The first two callback arguments are ignored; only the positions are collected, in visiting
  // order.
  std::vector<Location> p;
  PlacementWalk::Walk(g, slots, count, 1, [&](uint32_t, uint32_t, const Location& l) { p.push_back(l); });
  return p;
}

}  // namespace

TEST(PlacementWalk, PositionsOnTheDefaultGrid) {
  // 16385 is one more than the 64 x 32 x 8 = 16384 positions of the default grid, so the last
  // entry shows the wrap.
  const std::vector<Location> p = Positions(PlacementGeometry(), 8, 16385);
  const Location first8[] = {L(0, 0), L(1, 0), L(2, 0), L(3, 0), L(0, 1), L(1, 1), L(2, 1), L(3, 1)};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(Text(p[i]), Text(first8[i])) << "position " << i;
    // Positions 8 to 15 repeat the first eight. The walk fills one slot on each of a domain's 4 x
    // 2 elements, then the next slot, for 64 positions per domain.
    EXPECT_EQ(Text(p[8 + i]), Text(first8[i])) << "position " << 8 + i;
  }
  EXPECT_EQ(Text(p[64]), "(0,2)") << "the first element of the domain below";
  // 16 domains of 2 rows cover the 32 rows before the walk moves 4 columns right: 64 x 16 = 1024.
  EXPECT_EQ(Text(p[64 * 16]), "(4,0)") << "the next domain column after 16 domains";
  EXPECT_EQ(Text(p[16383]), "(63,31)");
  EXPECT_EQ(Text(p[16384]), "(0,0)") << "the walk starts again";
  for (const Location& l : p) ASSERT_TRUE(l.column < 64 && l.row < 32) << Text(l);
}

TEST(TrivialPlacement, InstancesOfEachInstructionInTurnAlongTheWalk) {
  TestSim sim(ClusterGrid(1, 1));
  // Three instructions with two replicas give six instances. The walk places instance 0 of every
  // instruction before instance 1, so n maps to instruction n % 3, replica n / 3.
  sim.replicateInsts = 2;
  TrivialPlacementStrategy* s = Build<TrivialPlacementStrategy>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(3);
  s->DoInitialPlacement(app);
  const Location at[] = {L(0, 0), L(1, 0), L(2, 0), L(3, 0), L(0, 1), L(1, 1)};
  for (uint32_t n = 0; n < 6; ++n) {
    OspreyInstructionState* i = sim.Instance(app, static_cast<int>(n % 3), n / 3);
    EXPECT_EQ(i->currentProcessingElement, sim.Element(at[n].column, at[n].row)) << "position " << n;
    EXPECT_FALSE(i->placedInGrid) << "trivial attaches without placing";
    ASSERT_EQ(sim.Element(at[n].column, at[n].row)->instructions.size(), 1u);
  }
  // Position 6, (2,1), is never reached by the six instances.
  EXPECT_TRUE(sim.Element(2, 1)->instructions.empty());
  // Every request is answered ALREADY_PRESENT and leaves the out parameters.
  Location where(9, 9);
  OspreyInstructionState* old = sim.Instance(app, 0, 0);
  EXPECT_EQ(s->RequireInstruction(sim.Instance(app, 1, 0), TrellisMessageConstRef(), where, old),
            OspreyPlacementStrategy::ALREADY_PRESENT);
  // The location and old instance keep the values they went in with.
  EXPECT_EQ(where, L(9, 9));
  EXPECT_EQ(old, sim.Instance(app, 0, 0));
}

TEST(TrivialPlacement, APinnedInstructionLandsOnItsPinAndItsPositionStaysEmpty) {
  TestSim sim(ClusterGrid(1, 1));
  sim.replicateInsts = 1;
  TrivialPlacementStrategy* s = Build<TrivialPlacementStrategy>(sim);
  // Pin{3, 7} is row 3, column 7, so the instruction lands on element (7,3).
  SimpleSimulator::Application* app = sim.AddTestApplication(3, {{1, Pin{3, 7}}});
  s->DoInitialPlacement(app);
  EXPECT_EQ(sim.Instance(app, 1, 0)->currentProcessingElement, sim.Element(7, 3));
  // The pinned instruction still uses up walk position 1, (1,0), which stays empty, so instruction
  // 2 goes to position 2, (2,0).
  EXPECT_TRUE(sim.Element(1, 0)->instructions.empty());
  EXPECT_EQ(sim.Instance(app, 2, 0)->currentProcessingElement, sim.Element(2, 0));
}

TEST(TrivialPlacement, PastTheGridsCapacityTheWalkWrapsAndOverfillsTheFirstElement) {
  TestSim sim(ClusterGrid(1, 1));  // 32 elements x 8 slots = 256 positions
  sim.replicateInsts = 1;
  TrivialPlacementStrategy* s = Build<TrivialPlacementStrategy>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(257);
  s->DoInitialPlacement(app);
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 9u);
  EXPECT_EQ(sim.Element(1, 0)->instructions.size(), 8u);
  // The walk holds 256 positions, so instruction 256 wraps to position 0, element (0,0), which
  // ends with 9 instances.
  EXPECT_EQ(sim.Instance(app, 256, 0)->currentProcessingElement, sim.Element(0, 0));
}

TEST(TrivialPlacement, APinOutsideTheGridOrNoSlotsEndTheRunAtSetUp) {
  struct Case {
    Pin pin;
    uint32_t slots;
    const char* message;
  };
  const Case cases[] = {
      {{4, 0}, 8, "instruction 0 is pinned to row 4, column 0, outside the grid"},
      {{0, 8}, 8, "instruction 0 is pinned to row 0, column 8, outside the grid"},
      {{-1, 0}, 8, "instruction 0 is pinned to row -1, column 0, outside the grid"},
      {{0, 0}, 0, "-sim/PE/virtualInstructions is 0"},
  };
  for (const Case& c : cases) {
    TestSim sim(ClusterGrid(1, 1));
    sim.virtualInstructions = c.slots;
    TrivialPlacementStrategy* s = Build<TrivialPlacementStrategy>(sim);
    SimpleSimulator::Application* app = sim.AddTestApplication(2, {{0, c.pin}});
    EXPECT_EXIT(s->DoInitialPlacement(app), ::testing::ExitedWithCode(1), c.message);
  }
}

TEST(TrivialPlacement, ASecondApplicationStartsTheWalkAgain) {
  TestSim sim(ClusterGrid(1, 1));
  sim.replicateInsts = 1;
  TrivialPlacementStrategy* s = Build<TrivialPlacementStrategy>(sim);
  SimpleSimulator::Application* a = sim.AddTestApplication(2);
  SimpleSimulator::Application* b = sim.AddTestApplication(2);
  s->DoInitialPlacement(a);
  s->DoInitialPlacement(b);
  // The second application restarts the walk at (0,0), so (0,0) holds one instance from each
  // application.
  EXPECT_EQ(sim.Instance(b, 0, 0)->currentProcessingElement, sim.Element(0, 0));
  EXPECT_EQ(sim.Instance(b, 1, 0)->currentProcessingElement, sim.Element(1, 0));
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 2u);
}

// Homes are the walk positions' elements: one instance per element of the
// domain per pass, not one domain coordinate for 64 instances.
TEST(SimplePlacement, HomesAreTheWalkPositionsElements) {
  TestSim sim(ClusterGrid(1, 1));
  sim.replicateInsts = 1;
  SimplePlacement* s = Build<SimplePlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(65);
  s->DoInitialPlacement(app);
  // The homes are compared with a walk of 8 slots over the same geometry.
  const std::vector<Location> walk = Positions(sim.geometry, 8, 65);
  for (int id = 0; id < 65; ++id) {
    OspreyInstructionState* i = sim.Instance(app, id, 0);
    EXPECT_EQ(Text(s->homes.at(i)), Text(walk[static_cast<size_t>(id)])) << "instance " << id;
    // The simple placement only records homes. Instances stay on the uncached element until they
    // are loaded.
    EXPECT_EQ(i->currentProcessingElement, sim.UncachedElement());
  }
  // Instance 5 takes walk position 5, (1,1). Instance 64 takes position 64, the first element of
  // the domain below, (0,2).
  EXPECT_EQ(Text(s->homes.at(sim.Instance(app, 5, 0))), "(1,1)");
  EXPECT_EQ(Text(s->homes.at(sim.Instance(app, 64, 0))), "(0,2)");
  // SimplePlacement declares its own homes, which hides the base member. Reaching the base's homes
  // through a cast shows that one stays empty.
  EXPECT_TRUE(static_cast<OspreyPlacementStrategy*>(s)->homes.empty()) << "the base's homes stay empty";
}

TEST(SimplePlacement, CompulsoryThenAlreadyPresentThenCapacity) {
  TestSim sim(ClusterGrid(1, 1));
  sim.replicateInsts = 1;
  SimplePlacement* s = Build<SimplePlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(7);
  s->DoInitialPlacement(app);
  // Instance 6 takes walk position 6, (2,1).
  OspreyInstructionState* i = sim.Instance(app, 6, 0);  // home (2,1)
  sim.SetCycle(33);

  OspreyPlacementStrategy::LocationList locations;
  OspreyPlacementStrategy::InstanceList news, olds;
  EXPECT_EQ(s->RequireInstruction(i, TrellisMessageConstRef(), locations, news, olds),
            OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED);
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(Text(locations[0]), "(2,1)");
  EXPECT_TRUE(olds.empty());
  EXPECT_TRUE(i->placedInGrid);
  EXPECT_EQ(i->lastPlacement, 33u);
  // The test loads the instance itself, as the interconnect would after a load answer.
  sim.Element(2, 1)->AddInstruction(i);

  Location where(9, 9);
  OspreyInstructionState* old = i;
  EXPECT_EQ(s->RequireInstruction(i, TrellisMessageConstRef(), where, old), OspreyPlacementStrategy::ALREADY_PRESENT);
  EXPECT_EQ(where, L(9, 9));
  EXPECT_EQ(old, i);

  sim.Element(2, 1)->RemoveInstruction(i);
  // Once the instance has been placed and then removed, the next request is a capacity load rather
  // than a compulsory one. It goes to the same home, and the old instance is cleared to null.
  EXPECT_EQ(s->RequireInstruction(i, TrellisMessageConstRef(), where, old),
            OspreyPlacementStrategy::CAPACITY_LOAD_REQUIRED);
  EXPECT_EQ(Text(where), "(2,1)");
  EXPECT_EQ(old, nullptr);
}

TEST(SimplePlacement, AnInstanceWithoutAHomeLoadsAtTheOrigin) {
  TestSim sim(ClusterGrid(1, 1));
  sim.replicateInsts = 1;
  SimplePlacement* s = Build<SimplePlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(1);
  // DoInitialPlacement is never called, so the instance has no home yet.
  OspreyInstructionState* i = sim.Instance(app, 0, 0);  // never walked
  Location where(9, 9);
  OspreyInstructionState* old = i;
  EXPECT_EQ(s->RequireInstruction(i, TrellisMessageConstRef(), where, old),
            OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED);
  EXPECT_EQ(Text(where), "(0,0)");
  EXPECT_EQ(s->homes.at(i), L(0, 0));
}

TEST(SimplePlacement, EveryLoadWritesOnePeFireEventToTheTrace) {
  const std::string path = TempPath();
  TestSim sim(ClusterGrid(1, 1), {{"-sim/vis/outFilename", path}});
  sim.replicateInsts = 4;
  sim.vis = MakeChild<VisTool>(&sim);
  sim.vis->InitializeForWrite();
  SimplePlacement* s = Build<SimplePlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(3);
  s->DoInitialPlacement(app);
  sim.SetCycle(41);
  // Three instructions x replica 3 + instruction 2 gives walk position 11. Positions 8 to 15
  // repeat 0 to 7, so position 11 is (3,0).
  OspreyInstructionState* i = sim.Instance(app, 2, 3);  // walk position 11: (3,0)
  Location where;
  OspreyInstructionState* old = nullptr;
  s->RequireInstruction(i, TrellisMessageConstRef(), where, old);
  // Output is flushed so that the reader sees the written event.
  std::fflush(nullptr);

  TestSim reader(ClusterGrid(1, 1));
  VisTool in(&reader);
  in.SetInFilename(path);
  in.InitializeForRead();
  RefCount::Reference<VisToolEvent> e;
  ASSERT_EQ(in.ReadEvent(e), File::SUCCESS);
  EXPECT_EQ(e->Class(), unsigned(VisToolEvent::PE_FIRE));
  EXPECT_EQ(e->cyc, 41u);
  // The event's thread field carries the replica number, 3.
  EXPECT_EQ(e->thread, 3u);
  EXPECT_EQ(Text(static_cast<LocationEvent*>(e.get())->l), "(3,0)");
  // Only the load writes an event; no event comes from the initial placement.
  EXPECT_NE(in.ReadEvent(e), File::SUCCESS) << "one event only";
  std::remove(path.c_str());
}
