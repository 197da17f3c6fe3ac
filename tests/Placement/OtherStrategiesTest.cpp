// The depth-first family (dfs, stripe, combo), the binpacker, the random,
// file and hand placements, on small grids with hand-made operand graphs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/ComboPlacement.h"
#include "Trellis/Placement/DfsBinpacker.h"
#include "Trellis/Placement/FilePlacement.h"
#include "Trellis/Placement/HandPlacement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/NewStripePlacement.h"
#include "Trellis/Placement/RandomPlacement.h"
#include "tests/Placement/PlacementTestSupport.h"

using namespace placementtest;
// Short name for the strategy base, whose result codes and LocationList and InstanceList types
// every test below uses, whatever the concrete strategy.
typedef OspreyPlacementStrategy S;

namespace {

using testsupport::ClusterGrid;

// An operand arc from instruction `from` to `to` of the application.
void AddArc(SimpleSimulator::Application* app, int from, int to) {
  // Ids index the application's instruction list directly, so `from` must be below the count given
  // to AddTestApplication.
  Instruction* inst = app->instructions->instructions[static_cast<size_t>(from)];
  // Every arc hangs off output 0. The first arc from an instruction creates an outA output and
  // later arcs append to its consumer list, so consumers keep the order of the AddArc calls.
  if (inst->outputs.empty()) inst->outputs.push_back(Instruction::OutputState(Instruction::outA));
  // Value-initialised, so every field other than the target instruction is zero.
  _ENCODED_CONSUMER c{};
  c.inst = to;
  inst->outputs[0].consumers.push_back(Instruction::ConsumerState(c));
}

// Applies a request's answer as the interconnect does.
S::RequestResult Apply(S* s, TestSim& sim, OspreyInstructionState* i, S::LocationList& locations,
                       S::InstanceList& news, S::InstanceList& olds) {
  // An ALREADY_PRESENT answer returns before any PE is touched, leaving the caller's lists exactly
  // as the strategy left them.
  const S::RequestResult r = s->RequireInstruction(i, TrellisMessageConstRef(), locations, news, olds);
  if (r == S::ALREADY_PRESENT) return r;
  // Evictions go first so the element has its slots back before the new instances arrive.
  // locations[k] is the PE for news[k], with one entry in each list per load.
  for (OspreyInstructionState* o : olds)
    static_cast<OspreyProcessingElement*>(o->currentProcessingElement)->RemoveInstruction(o);
  for (size_t k = 0; k < news.size(); ++k) {
    sim.ospreySubstrate->GetProcessingElement(locations[k])->AddInstruction(news[k]);
    // Marks the instance placed; the tests below count an instance placed in the current cycle as
    // not yet removable.
    news[k]->Place();
  }
  return r;
}

// For tests that only need the result code; the answer's lists are dropped.
S::RequestResult Apply(S* s, TestSim& sim, OspreyInstructionState* i) {
  S::LocationList l;
  S::InstanceList n, o;
  return Apply(s, sim, i, l, n, o);
}

// Moves a resident onto a PE.
void Put(OspreyInstructionState* r, OspreyProcessingElement* pe) {
  // Leaves the current element first, so an instance is never on two elements. This goes around
  // the strategy, letting a test build residents and over-full elements by hand.
  if (r->currentProcessingElement != nullptr)
    static_cast<OspreyProcessingElement*>(r->currentProcessingElement)->RemoveInstruction(r);
  pe->AddInstruction(r);
}

// One of the depth-first family by its name: "dfs", "stripe" or "combo".
NewDfsPlacement* BuildDfsFamily(TestSim& sim, const std::string& kind) {
  // Any other name, not only "combo", builds the combo placement.
  if (kind == "dfs") return Build<NewDfsPlacement>(sim);
  if (kind == "stripe") return Build<NewStripePlacement>(sim);
  return Build<ComboPlacement>(sim);
}

}  // namespace

// ---- dfs -------------------------------------------------------------------------------------

TEST(DfsPlacement, TenInstructionsMakeThreeChainsInPreorder) {
  TestSim sim;
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(10);
  // 0 -> 5 -> 2, 0 -> 1; 3 -> 9; the rest alone.
  AddArc(app, 0, 5);
  AddArc(app, 5, 2);
  AddArc(app, 0, 1);
  AddArc(app, 3, 9);
  s->DoInitialPlacement(app);
  const NewDfsPlacement::ChainOrder& o = s->Order(app->applicationID);
  // Preorder from the roots in id order: 0's tree (0, 5, 2, 1), then 3's (3, 9), then the
  // unreached ids 4, 6, 7, 8 in list order.
  EXPECT_EQ(o.position2id, (std::vector<int32_t>{0, 5, 2, 1, 3, 9, 4, 6, 7, 8}));
  ASSERT_EQ(o.chainLocations.size(), 3u);
  const char* pe[] = {"(0,0)", "(1,0)", "(2,0)"};
  // Chains take four positions each: 0-3, 4-7 and 8-9. Ten positions therefore give three chains,
  // the last one short.
  const int chainOf[] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2};
  for (int p = 0; p < 10; ++p) {
    const int id = o.position2id[static_cast<size_t>(p)];
    EXPECT_EQ(s->ChainIndex(o, id), chainOf[p]) << p;
    // Each chain gets its own PE, the three stepping along row 0, and every id lands on the PE of
    // its chain.
    EXPECT_EQ(Text(s->layout->Pe(id)), pe[chainOf[p]]) << id;
  }
}

TEST(DfsPlacement, ChainLengthBelowOneIsOne) {
  // Options are passed as name and text pairs; a chain length of 0 is raised to 1.
  TestSim sim({}, {{"-sim/placement/chainLength", "0"}});
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  EXPECT_EQ(s->chainLength, 1);
  EXPECT_EQ(s->chainsPerPe, 8);
}

TEST(DfsPlacement, ThreadsShiftTheSearchByClusters) {
  TestSim sim;
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(10);
  // There are no arcs, so the order is the list order 0-9.
  s->DoInitialPlacement(app);
  struct Case {
    uint32_t thread;
    const char* pe;  // the PE of chain 0 shifted by the thread's clusters
  } cases[] = {{0, "(0,0)"}, {1, "(24,4)"}, {8, "(0,12)"}, {9, "(24,16)"}};
  for (const Case& c : cases) {
    S::LocationList l;
    S::InstanceList n, o;
    // Called directly, not through Apply, so nothing is placed and each thread's request loads its
    // chain afresh.
    EXPECT_EQ(s->RequireInstruction(sim.Instance(app, 0, c.thread), TrellisMessageConstRef(), l, n, o),
              S::COMPULSORY_LOAD_REQUIRED);
    // The whole chain of four loads at once.
    ASSERT_EQ(l.size(), 4u) << c.thread;
    EXPECT_EQ(Text(l[0]), c.pe) << c.thread;
    // Only the requested instance is loaded on demand; the rest of its window is marked for
    // prefetch.
    EXPECT_FALSE(n[0]->markedForPrefetch);
    EXPECT_TRUE(n[1]->markedForPrefetch);
  }
}

TEST(DfsPlacement, PrefetchEvictsTheLeastRecentlyExecutedRemovables) {
  TestSim sim;
  sim.virtualInstructions = 5;  // 3 residents leave 2 free slots
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(10);
  s->DoInitialPlacement(app);
  sim.SetCycle(50);
  OspreyInstructionState* r1 = Resident(sim, 1, 30);
  OspreyInstructionState* r2 = Resident(sim, 1, 10);
  OspreyInstructionState* r3 = Resident(sim, 1, 20);
  for (OspreyInstructionState* r : {r1, r2, r3}) Put(r, sim.Element(0, 0));
  S::LocationList l;
  S::InstanceList n, o;
  EXPECT_EQ(Apply(s, sim, sim.Instance(app, 0, 0), l, n, o), S::COMPULSORY_LOAD_REQUIRED);
  // Four new instances need four slots and two are free, so exactly two residents go, r2 and then
  // r3, while r1 stays.
  EXPECT_EQ(n.size(), 4u);
  EXPECT_EQ(o, (S::InstanceList{r2, r3}));
}

TEST(DfsPlacement, AResidentPositionIsSkippedAndTheWindowEndsWithTheOrder) {
  TestSim sim;
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(10);
  s->DoInitialPlacement(app);
  OspreyInstructionState* two = sim.Instance(app, 2, 0);
  // Put only moves the instance; Place also marks it placed, as a load through the strategy would.
  Put(two, sim.Element(0, 0));
  two->Place();
  S::LocationList l;
  S::InstanceList n, o;
  // Without arcs the order is 0-9, so the window from position 1 covers positions 1-4.
  Apply(s, sim, sim.Instance(app, 1, 0), l, n, o);
  // Positions 1-4 make the window; 2 is there already and is not made up for.
  EXPECT_EQ(n, (S::InstanceList{sim.Instance(app, 1, 0), sim.Instance(app, 3, 0), sim.Instance(app, 4, 0)}));
  // Already there: the outputs stay as they are.
  EXPECT_EQ(s->RequireInstruction(two, TrellisMessageConstRef(), l, n, o), S::ALREADY_PRESENT);
  EXPECT_EQ(n.size(), 3u);
  // The last position loads alone.
  Apply(s, sim, sim.Instance(app, 9, 0), l, n, o);
  // Position 9 is the last in the order, so its window holds only itself instead of wrapping to
  // position 0.
  EXPECT_EQ(n, (S::InstanceList{sim.Instance(app, 9, 0)}));
}

TEST(DfsPlacement, EvictedInstanceComesBackAsCapacityLoad) {
  // A single element that holds one instance, given the one slot set below.
  TestSim sim(ClusterGrid(1, 1, 1, 1, 1, 1));
  sim.virtualInstructions = 1;
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(2);
  s->DoInitialPlacement(app);
  sim.SetCycle(5);
  EXPECT_EQ(Apply(s, sim, sim.Instance(app, 0, 0)), S::COMPULSORY_LOAD_REQUIRED);
  sim.SetCycle(6);
  // Instance 0, placed in cycle 5, is removable in cycle 6 and gives up the only slot.
  EXPECT_EQ(Apply(s, sim, sim.Instance(app, 1, 0)), S::COMPULSORY_LOAD_REQUIRED);
  EXPECT_EQ(sim.Element(0, 0)->instructions.size(), 1u);
  sim.SetCycle(7);
  // A second load of an instance that was loaded once before counts as a capacity load, not a
  // compulsory one.
  EXPECT_EQ(Apply(s, sim, sim.Instance(app, 0, 0)), S::CAPACITY_LOAD_REQUIRED);
}

// The depth-first family on one element of one slot: a request that finds
// the element full of this cycle's placement places nothing and leaves the
// instance on the uncached element; in the next cycle the same request
// evicts the resident.
TEST(DfsPlacement, AnElementFullOfThisCyclesPlacementsDefersTheRequestToTheNextCycle) {
  // The same behaviour is checked for each family member, built by name.
  for (const char* kind : {"dfs", "stripe", "combo"}) {
    SCOPED_TRACE(kind);
    TestSim sim(ClusterGrid(1, 1, 1, 1, 1, 1));
    sim.virtualInstructions = 1;
    NewDfsPlacement* s = BuildDfsFamily(sim, kind);
    SimpleSimulator::Application* app = sim.AddTestApplication(2);
    s->DoInitialPlacement(app);
    OspreyInstructionState* first = sim.Instance(app, 0, 0);
    OspreyInstructionState* second = sim.Instance(app, 1, 0);
    sim.SetCycle(5);
    Apply(s, sim, first);
    ASSERT_EQ(first->currentProcessingElement, sim.Element(0, 0));
    // Outputs left from an earlier answer are emptied.
    S::LocationList l{Location(0, 0)};
    S::InstanceList n{first}, o{first};
    EXPECT_EQ(s->RequireInstruction(second, TrellisMessageConstRef(), l, n, o), S::PLACEMENT_DEFERRED);
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(n.empty());
    EXPECT_TRUE(o.empty());
    EXPECT_EQ(second->currentProcessingElement, sim.UncachedElement());
    // The resident placed in cycle 5 is kept, because it is not removable in the cycle that placed
    // it.
    EXPECT_EQ(sim.Element(0, 0)->instructions, (std::vector<InstructionState*>{first}));
    sim.SetCycle(6);
    // In cycle 6 the first instance is removable. The lists emptied by the deferred call are
    // reused here.
    EXPECT_EQ(Apply(s, sim, second, l, n, o), S::COMPULSORY_LOAD_REQUIRED);
    EXPECT_EQ(o, (S::InstanceList{first}));
    EXPECT_EQ(sim.Element(0, 0)->instructions, (std::vector<InstructionState*>{second}));
  }
}

// An element that a pin took over its capacity: one slot, two residents,
// one of them placed in this cycle. Its removable resident leaves no room
// (one free slot less than none, plus one), so the depth-first family passes
// the element over: with a second element the request goes there and evicts
// nothing; alone, the request is deferred. In the next cycle both residents
// are removable and the element takes one instance, giving up both.
TEST(DfsPlacement, AnElementOverItsCapacityIsPassedOverOrTheRequestDeferred) {
  struct Case {
    const char* kind;
    uint32_t elements;  // in one row
  } cases[] = {{"dfs", 2}, {"dfs", 1}, {"stripe", 1}, {"combo", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " on " + std::to_string(c.elements) + " element(s)");
    TestSim sim(ClusterGrid(1, 1, 1, 1, c.elements, 1));
    sim.virtualInstructions = 1;
    NewDfsPlacement* s = BuildDfsFamily(sim, c.kind);
    SimpleSimulator::Application* app = sim.AddTestApplication(3);
    s->DoInitialPlacement(app);
    OspreyInstructionState* earlier = sim.Instance(app, 1, 0);
    OspreyInstructionState* now = sim.Instance(app, 2, 0);
    OspreyInstructionState* required = sim.Instance(app, 0, 0);
    sim.SetCycle(5);
    // Put lets two residents onto a one-slot element, and each Place marks the cycle it happens
    // in.
    Put(earlier, sim.Element(0, 0));
    earlier->Place();
    sim.SetCycle(6);
    Put(now, sim.Element(0, 0));
    now->Place();
    ASSERT_TRUE(earlier->IsRemovable());
    ASSERT_FALSE(now->IsRemovable());
    // One slot holding two residents gives -1 free, and the one removable resident adds 1, so the
    // total is 0 and there is no room.
    EXPECT_FALSE(s->HasSpace(Location(0, 0)));
    S::LocationList l;
    S::InstanceList n, o;
    if (c.elements == 2) {
      // The request's chain stands on the over-full element.
      ASSERT_EQ(Text(s->layout->Pe(0)), "(0,0)");
      EXPECT_EQ(Apply(s, sim, required, l, n, o), S::COMPULSORY_LOAD_REQUIRED);
      EXPECT_EQ(n, (S::InstanceList{required}));
      // The request goes to the second element, (1,0), and no resident of (0,0) is evicted.
      EXPECT_EQ(Text(l.at(0)), "(1,0)");
      EXPECT_TRUE(o.empty());
      EXPECT_EQ(sim.Element(0, 0)->instructions, (std::vector<InstructionState*>{earlier, now}));
      continue;
    }
    EXPECT_EQ(s->RequireInstruction(required, TrellisMessageConstRef(), l, n, o), S::PLACEMENT_DEFERRED);
    EXPECT_TRUE(l.empty());
    EXPECT_TRUE(n.empty());
    EXPECT_TRUE(o.empty());
    EXPECT_EQ(required->currentProcessingElement, sim.UncachedElement());
    sim.SetCycle(7);
    // In cycle 7 neither resident was placed in this cycle, so both are removable: -1 + 2 = 1
    // slot.
    EXPECT_TRUE(s->HasSpace(Location(0, 0)));
    EXPECT_EQ(Apply(s, sim, required, l, n, o), S::COMPULSORY_LOAD_REQUIRED);
    EXPECT_EQ(n, (S::InstanceList{required}));
    // Compared as sets: the test fixes which residents go, not their order.
    EXPECT_EQ(std::set<OspreyInstructionState*>(o.begin(), o.end()),
              (std::set<OspreyInstructionState*>{earlier, now}));
    EXPECT_EQ(sim.Element(0, 0)->instructions, (std::vector<InstructionState*>{required}));
  }
}

// A full element that holds nothing placed in this cycle has nothing that
// will become removable either: the run ends. (The set-up refuses a machine
// without slots; the capacity drops to 0 after it, which leaves exactly that
// element: full, and no resident.)
TEST(DfsPlacement, NoPeWithSpaceEndsTheRunNamingTheInstance) {
  TestSim sim(ClusterGrid(1, 1, 1, 1, 1, 1));
  sim.virtualInstructions = 1;
  NewDfsPlacement* s = Build<NewDfsPlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(2);
  s->DoInitialPlacement(app);
  // Capacity is cut only after DoInitialPlacement, so set-up succeeds and the request then finds
  // the element full with nothing to evict.
  sim.virtualInstructions = 0;
  sim.SetCycle(5);
  // The name is taken before the death test, because the message must name the requested instance.
  const std::string name = sim.Instance(app, 0, 0)->Name();
  EXPECT_EXIT(Apply(s, sim, sim.Instance(app, 0, 0)), ::testing::ExitedWithCode(1),
              "no processing element has a free slot or a removable instance for " + name);
}

TEST(DfsPlacement, TwoApplicationsKeepTheirOwnOrdersAndInstances) {
  for (const char* kind : {"dfs", "combo"}) {
    TestSim sim;
    // The two family members are built directly here, one on each pass of the loop.
    NewDfsPlacement* s = std::string(kind) == "dfs" ? Build<NewDfsPlacement>(sim) : Build<ComboPlacement>(sim);
    SimpleSimulator::Application* a = sim.AddTestApplication(3);
    SimpleSimulator::Application* b = sim.AddTestApplication(9);
    AddArc(b, 0, 8);
    s->DoInitialPlacement(a);
    s->DoInitialPlacement(b);
    // After b's placement the layout's vectors hold nine entries, b's instruction count.
    EXPECT_EQ(s->layout->SizeOfVectors(), 9) << kind;
    EXPECT_EQ(s->Order(a->applicationID).position2id.size(), 3u) << kind;
    S::LocationList l;
    S::InstanceList n, o;
    s->RequireInstruction(sim.Instance(a, 2, 0), TrellisMessageConstRef(), l, n, o);
    // Position 2 is the last in a's three-entry order, so the window stops there and takes nothing
    // from b.
    EXPECT_EQ(n, (S::InstanceList{sim.Instance(a, 2, 0)})) << kind << ": the first application's order ends";
    s->RequireInstruction(sim.Instance(b, 0, 0), TrellisMessageConstRef(), l, n, o);
    // b's preorder is 0, then 8 (0's consumer), then 1, 2 and so on; the window is its first four
    // positions.
    EXPECT_EQ(n, (S::InstanceList{sim.Instance(b, 0, 0), sim.Instance(b, 8, 0), sim.Instance(b, 1, 0),
                                  sim.Instance(b, 2, 0)}))
        << kind;
  }
}

// ---- stripe ----------------------------------------------------------------------------------

TEST(StripePlacement, ListOrderChainsOnConsecutiveCursorSteps) {
  TestSim sim;
  NewStripePlacement* s = Build<NewStripePlacement>(sim);
  SimpleSimulator::Application* app = sim.AddTestApplication(10);
  AddArc(app, 0, 9);  // ignored: list order
  s->DoInitialPlacement(app);
  // Four consecutive ids per PE along row 0: ids 0-3, 4-7 and 8-9.
  const char* pe[] = {"(0,0)", "(0,0)", "(0,0)", "(0,0)", "(1,0)", "(1,0)", "(1,0)", "(1,0)", "(2,0)", "(2,0)"};
  for (int id = 0; id < 10; ++id) EXPECT_EQ(Text(s->layout->Pe(id)), pe[id]) << id;
  // Three chains, as with dfs, though built from list order instead of preorder.
  EXPECT_EQ(s->Order(app->applicationID).chainLocations.size(), 3u);
}

// ---- combo -----------------------------------------------------------------------------------

TEST(ComboPlacement, ThreadCursorsStartNearTheCentre) {
  TestSim sim;
  ComboPlacement* s = Build<ComboPlacement>(sim);
  EXPECT_TRUE(s->threadLocations.empty()) << "a cursor is made when its thread is first placed";
  struct Case {
    int thread;
    const char* cluster;
  } cases[] = {{0, "(4,4)"}, {1, "(7,4)"}, {2, "(2,5)"}, {3, "(5,5)"}, {8, "(4,7)"}};
  // Each thread has its own cursor, and the tested ones sit in clusters around the middle of the 8
  // by 8 cluster grid.
  for (const Case& c : cases) EXPECT_EQ(Text(s->threadLocations[c.thread].cluster), c.cluster) << c.thread;
  // The first request of thread 0 lands one step on: PE 1,0 of cluster 4,4.
  SimpleSimulator::Application* app = sim.AddTestApplication(4);
  s->DoInitialPlacement(app);
  S::LocationList l;
  S::InstanceList n, o;
  s->RequireInstruction(sim.Instance(app, 0, 0), TrellisMessageConstRef(), l, n, o);
  // Cluster (4,4) starts at column 4*8 = 32 and row 4*4 = 16, since these grids have eight columns
  // and four rows per cluster. PE (1,0) within it is therefore (33,16).
  EXPECT_EQ(Text(l[0]), "(33,16)");
  EXPECT_EQ(Text(s->threadLocations[1].cluster), "(7,4)") << "thread 1's cursor does not move";
}

TEST(ComboPlacement, MaxFreeSlotsHoldsTheCursorInItsDomain) {
  struct Case {
    int residents;
    bool staysInDomain;
  } cases[] = {{60, true}, {61, false}};
  for (const Case& c : cases) {
    TestSim sim(ClusterGrid(8, 8), {{"-sim/placement/maxFreeSlots", "4"}});
    ComboPlacement* s = Build<ComboPlacement>(sim);
    SimpleSimulator::Application* app = sim.AddTestApplication(1);
    s->DoInitialPlacement(app);
    // Thread 0's cursor at the last PE and slot of domain 1,1 of cluster 4,4.
    StripableLocation& cur = s->threadLocations[0];
    cur.domain = Location(1, 1);
    cur.pe = Location(3, 1);
    // The cursor sits at the last PE and slot of the domain, so its next step cannot stay inside
    // the domain without wrapping.
    cur.virtNumber = cur.virtDegree - 1;
    // With eight columns and four rows per cluster, (36,18) is the corner of domain (1,1). The
    // domain is four PEs wide and two tall.
    const uint32_t c0 = 4 * 8 + 4, r0 = 4 * 4 + 2;  // first PE of that domain
    int placed = 0;
    sim.SetCycle(2);
    // Eight residents go on each PE in turn until the count is reached. The domain has 8 PEs with
    // 8 slots each, 64 slots in all.
    for (uint32_t pc = 0; pc < 4; ++pc)
      for (uint32_t pr = 0; pr < 2; ++pr)
        for (int k = 0; k < 8 && placed < c.residents; ++k, ++placed) {
          Put(Resident(sim, 1, 1), sim.Element(c0 + pc, r0 + pr));
        }
    // With maxFreeSlots at 4, 64 - 60 = 4 free slots keep the cursor in the domain and 64 - 61 = 3
    // move it out.
    EXPECT_EQ(s->DomainFreeSlots(cur), 64 - c.residents);
    S::LocationList l;
    S::InstanceList n, o;
    // Called directly: only the cursor's move is checked, and nothing is placed.
    s->RequireInstruction(sim.Instance(app, 0, 0), TrellisMessageConstRef(), l, n, o);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(Text(s->threadLocations[0].domain) == "(1,1)", c.staysInDomain) << c.residents;
  }
}

// ---- binpacker and random --------------------------------------------------------------------

TEST(DfsBinpacker, AFullDomainGetsVirtualInstructionsPerPe) {
  TestSim sim(ClusterGrid(1, 1, 1, 1, 2, 1));
  // Two slots on each of two elements: four slots for four instructions.
  sim.virtualInstructions = 2;
  SimpleSimulator::Application* app = sim.AddTestApplication(4);
  AddArc(app, 0, 3);
  Layout layout(&sim);
  layout.Reset(4);
  // All four start on one PE of the domain, twice its slots, so the binpacker must spread them.
  for (int id = 0; id < 4; ++id) layout.Assign(id, Location(1, 0));
  DfsBinpacker p(&sim, &layout, app);
  p.Reset();
  // Reset comes before Binpack, as here.
  p.Binpack();
  // 0 then its consumer 3 share the first PE; 1 and 2 the second.
  EXPECT_EQ(Text(layout.Pe(0)), "(0,0)");
  EXPECT_EQ(Text(layout.Pe(3)), "(0,0)");
  EXPECT_EQ(Text(layout.Pe(1)), "(1,0)");
  EXPECT_EQ(Text(layout.Pe(2)), "(1,0)");
}

TEST(RandomPlacement, PackingBlocksAndTheirClipping) {
  struct Case {
    PlacementGeometry g;
    int32_t instrs;
    int32_t cols, rows;
  } cases[] = {{ClusterGrid(8, 8), 100, 8, 2},      {ClusterGrid(8, 8), 64, 4, 2}, {ClusterGrid(8, 8), 16384, 64, 32},
               {ClusterGrid(1, 64), 1000, 8, 8}};
  for (const Case& c : cases) {
    TestSim sim(c.g);
    RandomPackingPlacement* s = Build<RandomPackingPlacement>(sim);
    int32_t cols = 0, rows = 0;
    s->PackingBlock(c.instrs, cols, rows);
    EXPECT_EQ(cols, c.cols) << c.instrs;
    EXPECT_EQ(rows, c.rows) << c.instrs;
  }
}

TEST(RandomPlacement, DrawsStayInsideAndRepeatUnderOneClock) {
  for (bool packing : {false, true}) {
    TestSim sim(ClusterGrid(1, 64));
    // Spreading and packing are checked by the same loop body.
    S* s = packing ? static_cast<S*>(Build<RandomPackingPlacement>(sim))
                   : static_cast<S*>(Build<RandomSpreadingPlacement>(sim));
    SimpleSimulator::Application* a = sim.AddTestApplication(1000);
    s->DoInitialPlacement(a);
    std::vector<std::string> first;
    for (int id = 0; id < 1000; ++id) {
      // Every id must be assigned, and to a PE inside the grid.
      ASSERT_TRUE(s->layout->IsAssigned(id));
      EXPECT_TRUE(sim.geometry.Contains(s->layout->Pe(id))) << id;
      first.push_back(Text(s->layout->Pe(id)));
    }
    // Binpacked: a PE holds more than virtualInstructions only when its
    // domain was drawn fuller than its slots.
    for (uint32_t c = 0; c < sim.geometry.TotalColumns(); ++c)
      for (uint32_t r = 0; r < sim.geometry.TotalRows(); ++r) {
        const Location pe(c, r);
        // A domain with 64 or fewer instructions fits its slots, so none of its PEs may hold more
        // than eight. A domain drawn fuller is not checked.
        if (s->layout->NumberInstrsInDomain(s->layout->Pe2Domain(pe)) <= 64) {
          EXPECT_LE(s->layout->NumberInstrsInPe(pe), 8);
        }
      }
    // The same second gives the same layout (unless the clock ticked).
    const time_t before = time(0);
    s->DoInitialPlacement(a);
    std::vector<std::string> again;
    for (int id = 0; id < 1000; ++id) again.push_back(Text(s->layout->Pe(id)));
    if (time(0) == before) {
      // A fresh application of the same size; within the same second its layout must match a's
      // second placement.
      SimpleSimulator::Application* b = sim.AddTestApplication(1000);
      s->DoInitialPlacement(b);
      std::vector<std::string> third;
      for (int id = 0; id < 1000; ++id) third.push_back(Text(s->layout->Pe(id)));
      if (time(0) == before) { EXPECT_EQ(again, third); }
    }
  }
}

// ---- file ------------------------------------------------------------------------------------

TEST(FilePlacement, UnnamedIdsLoadAtTheOriginAndOutsideLinesFail) {
  const std::string path = TempPath();
  // Pins instruction 1 to (5,1); instruction 0 is not named in the file.
  WriteFile(path, "1 -> p (5,1)\n");
  TestSim sim;
  FilePlacement* s = MakeChild<FilePlacement>(&sim, path);
  s->Initialize(sim.BuildSubstrate());
  SimpleSimulator::Application* app = sim.AddTestApplication(3);
  // DoInitialPlacement reads the file, so rewriting the file below changes the next placement.
  s->DoInitialPlacement(app);
  Apply(s, sim, sim.Instance(app, 0, 0));
  Apply(s, sim, sim.Instance(app, 1, 0));
  // Id 0, which the file does not name, goes to element (0,0).
  EXPECT_EQ(sim.Instance(app, 0, 0)->currentProcessingElement, sim.Element(0, 0));
  EXPECT_EQ(sim.Instance(app, 1, 0)->currentProcessingElement, sim.Element(5, 1));
  WriteFile(path, "0 -> p (64,0)\n");
  // Column 64 is one past the last of the default grid's 64 columns.
  EXPECT_EXIT(s->DoInitialPlacement(app), ::testing::ExitedWithCode(1), "instruction 0 at column 64, row 0");
  std::remove(path.c_str());
}

// ---- hand ------------------------------------------------------------------------------------

TEST(HandPlacementParser, Lines) {
  struct Case {
    const char* line;
    bool ok;
    int id, thread;
    unsigned row, column;
  } cases[] = {
      {"12, 0 -> (3, 5)\n", true, 12, 0, 3, 5},
      {"12,0->(3,5)\n", true, 12, 0, 3, 5},
      {"12 , 0 -> ( 3 , 5 )   # the loop head\n", true, 12, 0, 3, 5},
      {"12,0->(3,5)#c\n", true, 12, 0, 3, 5},
      {"12,0->(3,5)", true, 12, 0, 3, 5},
      {"2147483647,1->(0,0)\n", true, 2147483647, 1, 0, 0},
      {"-12,0->(3,5)\n", false, 0, 0, 0, 0},
      {"+12,0->(3,5)\n", false, 0, 0, 0, 0},
      {"\n", false, 0, 0, 0, 0},
      {"# only a comment\n", false, 0, 0, 0, 0},
      {"12,0->(3,5) x\n", false, 0, 0, 0, 0},
      {"12,0- >(3,5)\n", false, 0, 0, 0, 0},
      {"1 2,0->(3,5)\n", false, 0, 0, 0, 0},
      {"4294967295,0->(3,5)\n", false, 0, 0, 0, 0},
      {"2147483648,0->(3,5)\n", false, 0, 0, 0, 0},
      {"1,2147483648->(3,5)\n", false, 0, 0, 0, 0},
      {"4294967296,0->(3,5)\n", false, 0, 0, 0, 0},
      // A byte outside ASCII is no part of the grammar, and harmless in a
      // comment.
      {"\xe9\n", false, 0, 0, 0, 0},
      {"3,0->(1,2)\xe9\n", false, 0, 0, 0, 0},
      {"3,0\xa0->(1,2)\n", false, 0, 0, 0, 0},
      {"\xff" "3,0->(1,2)\n", false, 0, 0, 0, 0},
      {"3,0->(1,2) # caf\xe9 \xff\n", true, 3, 0, 1, 2},
  };
  for (const Case& c : cases) {
    InstructionLocationDescription d;
    // Accepted lines have the form "id, thread -> (row, column)", with optional spaces and an
    // optional '#' comment, and the final line feed may be missing. Signs, blank or comment-only
    // lines, stray text, a split arrow or number, non-ASCII bytes outside a comment, and ids or
    // threads above 2147483647 are refused.
    ASSERT_EQ(ParseInstructionLocationDescription(c.line, d), c.ok) << c.line;
    if (!c.ok) continue;
    // The first number in the parentheses is the row and the second the column.
    EXPECT_EQ(d._instNum, c.id) << c.line;
    EXPECT_EQ(d._threadNum, c.thread) << c.line;
    EXPECT_EQ(d._location.row, c.row) << c.line;
    EXPECT_EQ(d._location.column, c.column) << c.line;
  }
}

namespace {
std::vector<std::pair<std::string, std::string>> HandOptions(const std::string& path,
                                                             const std::string& secondary = "combo") {
  // Both options are passed as text; the secondary placer defaults to combo.
  return {{"-sim/HandPlacement/layoutFile", path}, {"-sim/HandPlacement/secondaryPlacer", secondary}};
}
}  // namespace

TEST(HandPlacement, BadFilesEndTheRunWithTheLineAndItsNumber) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"1,0->(0,0)\n\n", "at line 2.  Line is:\n\t\n"},
      {"1,0->(0,0)\n# c\n", "at line 2.  Line is:\n\t# c\n"},
      {"-1,0->(0,0)\n", "at line 1.  Line is:\n\t-1,0->\\(0,0\\)\n"},
      {"1,0->(0,0) z\n", "at line 1"},
      {"1,0->(0,0)\n4294967295,0->(0,0)", "at line 2"},
      {"3,0->(1,2)\n\xe9\n", "at line 2"},
  };
  // The expected messages are regular expressions, so their parentheses are escaped.
  for (const Case& c : cases) {
    const std::string path = TempPath();
    WriteFile(path, c.text);
    // Construction alone reads and parses the file, and a bad line ends the run there.
    EXPECT_EXIT(
        {
          TestSim sim({}, HandOptions(path));
          MakeChild<HandPlacement>(&sim, &sim);
        },
        ::testing::ExitedWithCode(1),
        std::string("Failed to parse hand placement file \"") + path +
            "\" \\(option -sim/HandPlacement/layoutFile\\) " + c.message);
    std::remove(path.c_str());
  }
  // A missing file ends the run with its own message, naming the path and the option.
  EXPECT_EXIT(
      {
        TestSim sim({}, HandOptions("/nonexistent/pins.txt"));
        MakeChild<HandPlacement>(&sim, &sim);
      },
      ::testing::ExitedWithCode(1),
      "HandPlacement: Cannot open input file \"/nonexistent/pins.txt\" \\(option -sim/HandPlacement/layoutFile\\)");
}

TEST(HandPlacement, SecondaryPlacerByName) {
  const std::string path = TempPath();
  WriteFile(path, "0,0->(0,1)\n");
  {
    TestSim sim({}, HandOptions(path, "dfs"));
    HandPlacement* h = MakeChild<HandPlacement>(&sim, &sim);
    // A ComboPlacement is also a NewDfsPlacement, so the second check is what tells "dfs" apart
    // from "combo".
    EXPECT_NE(dynamic_cast<NewDfsPlacement*>(h->_secondaryPlacer), nullptr);
    EXPECT_EQ(dynamic_cast<ComboPlacement*>(h->_secondaryPlacer), nullptr);
  }
  EXPECT_EXIT(
      {
        TestSim sim({}, HandOptions(path, "nope"));
        MakeChild<HandPlacement>(&sim, &sim);
      },
      ::testing::ExitedWithCode(1), "Invalid name for secondary placer: nope");
  // A bad file is reported before the bad name.
  WriteFile(path, "x\n");
  EXPECT_EXIT(
      {
        TestSim sim({}, HandOptions(path, "nope"));
        MakeChild<HandPlacement>(&sim, &sim);
      },
      ::testing::ExitedWithCode(1), "Failed to parse");
  std::remove(path.c_str());
}

TEST(HandPlacement, PinsFirstLineWinsEvictionAndLoadKinds) {
  const std::string path = TempPath();
  // No final line feed on the last line.
  WriteFile(path, "1,0->(0,2)\n1,0->(3,3)\n2,0->(0,2)\n3, 0 -> (0, 2)");
  TestSim sim(ClusterGrid(8, 8), HandOptions(path, "dfs"));
  sim.virtualInstructions = 2;
  HandPlacement* h = MakeChild<HandPlacement>(&sim, &sim);
  h->Initialize(sim.BuildSubstrate());
  // Three pins from four lines: the second line for instruction 1 is dropped.
  EXPECT_EQ(h->_ilocations.size(), 3u);
  SimpleSimulator::Application* app = sim.AddTestApplication(8);
  h->DoInitialPlacement(app);
  sim.SetCycle(3);
  S::LocationList l;
  S::InstanceList n, o;
  EXPECT_EQ(Apply(h, sim, sim.Instance(app, 1, 0), l, n, o), S::COMPULSORY_LOAD_REQUIRED);
  // The pin (0,2) means row 0, column 2, which prints column first as (2,0).
  EXPECT_EQ(Text(l[0]), "(2,0)") << "row first, the first line wins";
  EXPECT_TRUE(o.empty());
  Apply(h, sim, sim.Instance(app, 2, 0));
  // Firing times are set by hand: instance 1 last fired at 2 and instance 2 at 1.
  sim.Instance(app, 1, 0)->lastExecuted = 2;
  sim.Instance(app, 2, 0)->lastExecuted = 1;
  sim.SetCycle(4);
  // The PE is full: exactly one eviction, the least recently fired.
  EXPECT_EQ(Apply(h, sim, sim.Instance(app, 3, 0), l, n, o), S::COMPULSORY_LOAD_REQUIRED);
  // Instance 2, with the earlier firing time, is the one given up.
  EXPECT_EQ(o, (S::InstanceList{sim.Instance(app, 2, 0)}));
  sim.SetCycle(5);
  // Instance 2 was loaded once before, so its reload is a capacity load.
  EXPECT_EQ(Apply(h, sim, sim.Instance(app, 2, 0), l, n, o), S::CAPACITY_LOAD_REQUIRED);
  EXPECT_EQ(h->RequireInstruction(sim.Instance(app, 2, 0), TrellisMessageConstRef(), l, n, o), S::ALREADY_PRESENT);
  // Another thread, and an unpinned instruction, go to the secondary placer.
  Apply(h, sim, sim.Instance(app, 1, 1), l, n, o);
  EXPECT_NE(Text(l[0]), "(2,0)");
  std::remove(path.c_str());
}

// Only a removable resident (not placed in this cycle) is given up; with
// none, the element takes the pinned instance over its capacity. Pinned
// instances that share an element would otherwise evict each other within
// one cycle without end.
TEST(HandPlacement, OnlyRemovableResidentsAreEvicted) {
  const std::string path = TempPath();
  WriteFile(path, "1,0->(0,2)\n2,0->(0,2)\n3,0->(0,2)\n4,0->(0,2)\n");
  TestSim sim(ClusterGrid(8, 8), HandOptions(path, "dfs"));
  sim.virtualInstructions = 2;
  HandPlacement* h = MakeChild<HandPlacement>(&sim, &sim);
  h->Initialize(sim.BuildSubstrate());
  SimpleSimulator::Application* app = sim.AddTestApplication(8);
  h->DoInitialPlacement(app);
  OspreyProcessingElement* pe = sim.Element(2, 0);
  S::LocationList l;
  S::InstanceList n, o;
  sim.SetCycle(3);
  // Loaded in cycle 3, so instance 1 is removable from cycle 4 on.
  Apply(h, sim, sim.Instance(app, 1, 0));
  sim.Instance(app, 1, 0)->lastExecuted = 3;
  sim.SetCycle(4);
  Apply(h, sim, sim.Instance(app, 2, 0));
  // Full; instance 2 fired never but was placed in this cycle: instance 1
  // goes, though it fired later.
  Apply(h, sim, sim.Instance(app, 3, 0), l, n, o);
  EXPECT_EQ(o, (S::InstanceList{sim.Instance(app, 1, 0)}));
  // Full again, both residents placed in this cycle: no eviction, and the
  // element holds three.
  EXPECT_EQ(Apply(h, sim, sim.Instance(app, 4, 0), l, n, o), S::COMPULSORY_LOAD_REQUIRED);
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(n, (S::InstanceList{sim.Instance(app, 4, 0)}));
  // The element has two slots and now holds three instances.
  EXPECT_EQ(pe->instructions.size(), 3u);
  // In a later cycle the least recently fired removable resident goes.
  sim.Instance(app, 2, 0)->lastExecuted = 4;
  sim.Instance(app, 3, 0)->lastExecuted = 4;
  sim.Instance(app, 4, 0)->lastExecuted = 2;
  sim.SetCycle(5);
  // Instance 1 was evicted in cycle 4, so its return is a capacity load. Exactly one resident
  // goes, instance 4 (last fired at 2), even though the element held three instances in two slots.
  EXPECT_EQ(Apply(h, sim, sim.Instance(app, 1, 0), l, n, o), S::CAPACITY_LOAD_REQUIRED);
  EXPECT_EQ(o, (S::InstanceList{sim.Instance(app, 4, 0)}));
  std::remove(path.c_str());
}

TEST(HandPlacement, APinOutsideTheGridEndsTheSetUp) {
  const std::string path = TempPath();
  WriteFile(path, "1,0->(32,0)\n");
  TestSim sim(ClusterGrid(8, 8), HandOptions(path));
  HandPlacement* h = MakeChild<HandPlacement>(&sim, &sim);
  // Row 32 is one past the last of the grid's 32 rows. The check fails at Initialize, not at
  // construction.
  EXPECT_EXIT(h->Initialize(sim.BuildSubstrate()), ::testing::ExitedWithCode(1), "pins instruction 1 of thread 0 to row 32");
  std::remove(path.c_str());
}
