// The placement base: the three override levels and the list-form
// contract, homes from a layout, the strategies' table, Finalize; the static
// placement's homes and evictions.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/ComboPlacement.h"
#include "Trellis/Placement/ExpPlacement4.h"
#include "Trellis/Placement/ExpPlacement5.h"
#include "Trellis/Placement/ExpPlacement6.h"
#include "Trellis/Placement/FilePlacement.h"
#include "Trellis/Placement/HandPlacement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutCostModel.h"
#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/NewStripePlacement.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/PlacementStrategyTable.h"
#include "Trellis/Placement/RandomPlacement.h"
#include "Trellis/Placement/SimplePlacement.h"
#include "Trellis/Placement/StaticPlacement.h"
#include "Trellis/Placement/TrivialPlacementStrategy.h"
#include "tests/Placement/PlacementTestSupport.h"
#include "tests/Support/Fixtures.h"

using namespace placementtest;

namespace {

// This is one cluster column and one cluster row, with every other field at its default. Per the
// note on the return, that gives columns 0 to 7 and rows 0 to 3, so column 8 is already off the
// grid.
PlacementGeometry OneCluster() {
  PlacementGeometry g;
  g.columns = 1;
  g.rows = 1;
  return g;  // 2 x 2 domains of 4 x 2: 8 x 4 elements
}

// A strategy that overrides the single form and answers what it is told.
class SingleFormStrategy : public OspreyPlacementStrategy {
 public:
  // The strategy is built on the simulator under the name "placement", the name the base checks
  // report back.
  explicit SingleFormStrategy(PlacementSimulator* s) : OspreyPlacementStrategy(s, "placement") {}
  using OspreyPlacementStrategy::RequireInstruction;
  // The using-declaration above keeps the base's list form callable; without it this override
  // would hide that overload. The override ignores its inputs and copies the three answer fields
  // into its outputs.
  RequestResult RequireInstruction(OspreyInstructionState*, const TrellisMessageConstRef&, Location& newLocation,
                                   OspreyInstructionState*& oldInstruction) override {
    newLocation = answerLocation;
    oldInstruction = answerOld;
    return answer;
  }
  Location answerLocation;
  OspreyInstructionState* answerOld = nullptr;
  // If the test does not set an answer, a compulsory load is reported.
  RequestResult answer = COMPULSORY_LOAD_REQUIRED;
};

// A strategy that overrides RequestPlacement and answers what it is told.
class RequestLevelStrategy : public OspreyPlacementStrategy {
 public:
  explicit RequestLevelStrategy(PlacementSimulator* s) : OspreyPlacementStrategy(s, "placement") {}
  // The client is answered within the call, so a caller of the base's single form has its response
  // before RequestPlacement returns. The request count and request text are kept for the
  // assertions.
  void RequestPlacement(PlacementRequest::ConstRef req) override {
    ++requests;
    lastRequest = req->ToString();
    req->client->RequestPlacement_RETURN(
        PlacementResponse::ConstRef(new PlacementResponse(req, answerOld, answerPe, answer)));
  }
  int requests = 0;
  std::string lastRequest;
  OspreyProcessingElement* answerPe = nullptr;
  OspreyInstructionState* answerOld = nullptr;
  RequestResult answer = ALREADY_PRESENT;
};

// A static placement whose layout is set by the test.
class TestStatic : public StaticPlacement {
 public:
  explicit TestStatic(PlacementSimulator* s) : StaticPlacement(s, "placement") {}
  // Initial placement only declares the layout, so homes come solely from the test's own
  // layout->Assign calls.
  void DoInitialPlacement(SimpleSimulator::Application* app) override { DeclareInstructionLayout(app); }
};

struct StrategyRig {
  // The geometry defaults to OneCluster, which gives 8 x 4 elements.
  explicit StrategyRig(const PlacementGeometry& g = OneCluster()) : sim(g) {}
  template <typename T>
  T* Build() { return placementtest::Build<T>(sim); }
  TestSim sim;
};

}  // namespace

TEST(PlacementBase, BuildsTheLayoutObjectsAndTheCostModelChild) {
  StrategyRig rig;
  SingleFormStrategy* s = rig.Build<SingleFormStrategy>();
  // This default period is asserted as built, with no options given.
  EXPECT_EQ(s->period, 10000000u);
  ASSERT_NE(s->layout, nullptr);
  EXPECT_EQ(s->layout->SizeOfVectors(), 0);
  ASSERT_NE(s->profile, nullptr);
  ASSERT_NE(s->worstCaseLayout, nullptr);
  ASSERT_NE(s->costModel, nullptr);
  EXPECT_NE(s->annealer, nullptr);
  // The cost model is a child of the strategy, under its own name, rather than a child of the
  // simulator.
  EXPECT_EQ(s->costModel->Parent(), s);
  EXPECT_EQ(s->costModel->Name(), "layoutCostModel");
  EXPECT_EQ(s->Parent(), &rig.sim);
  EXPECT_EQ(s->Name(), "placement");
}

// The list form empties its lists, returns exactly one new instance and its
// location, and an old instance only when the answer names one.
TEST(PlacementBase, TheListFormKeepsItsContract) {
  StrategyRig rig;
  SingleFormStrategy* s = rig.Build<SingleFormStrategy>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(2);
  OspreyInstructionState* a = rig.sim.Instance(app, 0, 0);
  OspreyInstructionState* b = rig.sim.Instance(app, 1, 0);
  // The lists start with stale entries: two locations, b three times, and a in the old list. This
  // shows that the list form clears them instead of appending.
  OspreyPlacementStrategy::LocationList locations{L(5, 5), L(6, 6)};
  OspreyPlacementStrategy::InstanceList news{b, b, b};
  OspreyPlacementStrategy::InstanceList olds{a};

  s->answerLocation = L(3, 2);
  s->answer = OspreyPlacementStrategy::CAPACITY_LOAD_REQUIRED;
  EXPECT_EQ(s->RequireInstruction(a, TrellisMessageConstRef(), locations, news, olds),
            OspreyPlacementStrategy::CAPACITY_LOAD_REQUIRED);
  ASSERT_EQ(news.size(), 1u);
  // The one new instance is the one asked for, a, not any of the stale b entries.
  EXPECT_EQ(news[0], a);
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(locations[0], L(3, 2));
  // With answerOld still null, the old list ends empty.
  EXPECT_TRUE(olds.empty());

  s->answerOld = b;
  EXPECT_EQ(s->RequireInstruction(a, TrellisMessageConstRef(), locations, news, olds),
            OspreyPlacementStrategy::CAPACITY_LOAD_REQUIRED);
  ASSERT_EQ(olds.size(), 1u);
  EXPECT_EQ(olds[0], b);
  // A second call again leaves exactly one new instance and one location, so each call empties its
  // lists first.
  EXPECT_EQ(news.size(), 1u);
  EXPECT_EQ(locations.size(), 1u);
}

// The base's single form goes through RequestPlacement and a client of its
// own; the location is the answered PE's, even for ALREADY_PRESENT.
TEST(PlacementBase, TheSingleFormAnswersThroughRequestPlacement) {
  StrategyRig rig;
  RequestLevelStrategy* s = rig.Build<RequestLevelStrategy>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(2);
  OspreyInstructionState* a = rig.sim.Instance(app, 0, 0);
  OspreyInstructionState* b = rig.sim.Instance(app, 1, 0);
  // The answered element is (3,1). The single form reads its location from this element even
  // though the answer is ALREADY_PRESENT.
  s->answerPe = rig.sim.Element(3, 1);
  s->answerOld = b;
  // The location starts at (9,9), so an overwrite is visible.
  Location where(9, 9);
  OspreyInstructionState* old = nullptr;
  EXPECT_EQ(s->RequireInstruction(a, TrellisMessageConstRef(), where, old), OspreyPlacementStrategy::ALREADY_PRESENT);
  EXPECT_EQ(s->requests, 1);
  EXPECT_EQ(where, L(3, 1));
  EXPECT_EQ(old, b);
  // rfind with a start position of 0 succeeds only at index 0, so this is a prefix test on the
  // request text.
  EXPECT_EQ(s->lastRequest.rfind("PlacementRequest: client=0x", 0), 0u) << s->lastRequest;
  EXPECT_NE(s->lastRequest.find(" instToPlace=" + a->Name()), std::string::npos) << s->lastRequest;
}

TEST(PlacementBase, RequestAndResponseAreValuesOfClasses54And55WithTheirTexts) {
  StrategyRig rig;
  RequestLevelStrategy* s = rig.Build<RequestLevelStrategy>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(1);
  OspreyInstructionState* a = rig.sim.Instance(app, 0, 0);
  // This dummy client keeps only the most recent response handed to it.
  OspreyPlacementStrategyDummyClient client;
  OspreyPlacementStrategy::PlacementRequest::ConstRef req(new OspreyPlacementStrategy::PlacementRequest(&client, a));
  EXPECT_EQ(req->Class(), 54u);
  EXPECT_EQ(req->tag.wave, 0);
  EXPECT_EQ(req->tag.thread, 0);
  EXPECT_EQ(req->tag.asid, 0);
  OspreyPlacementStrategy::PlacementResponse::ConstRef res(new OspreyPlacementStrategy::PlacementResponse(
      req, nullptr, rig.sim.Element(1, 0), OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED));
  EXPECT_EQ(res->Class(), 55u);
  // The response text wraps the request text in brackets and prints a null toRemove as "<null>".
  // The element name comes from BuildSubstrate's element%02u-%02u pattern, so column 1, row 0
  // becomes element01-00.
  EXPECT_EQ(res->ToString(), "PlacementResponse: Request=[" + req->ToString() + "] toRemove=<null> pe=element01-00");
  // The latest answer wins in the dummy client; sending through it is not
  // part of the synchronous protocol.
  client.RequestPlacement_RETURN(res);
  EXPECT_EQ(client.response, res);
  // An empty pattern lets any death message pass; only the death itself is checked.
  EXPECT_DEATH(client.PlacementStrategySendMessage(req, InputAddress(nullptr, 0)), "");
  (void)s;
}

TEST(PlacementBase, DeclareInstructionLayoutHomesEveryInstanceOfAssignedInstructions) {
  StrategyRig rig;
  // With four replicas, every instruction has instances 0 to 3, and each of them gets a home.
  rig.sim.replicateInsts = 4;
  TestStatic* s = rig.Build<TestStatic>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(3);
  s->layout->Reset(3);
  s->layout->Assign(0, L(2, 1));
  s->layout->Assign(2, L(7, 3));
  s->DeclareInstructionLayout(app);
  // 8 = 2 assigned instructions x 4 instances. Instruction 1 is never assigned and gets no home.
  EXPECT_EQ(s->homes.size(), 8u);
  for (uint32_t r = 0; r < 4; ++r) {
    EXPECT_EQ(s->homes.at(rig.sim.Instance(app, 0, r)), L(2, 1));
    EXPECT_EQ(s->homes.at(rig.sim.Instance(app, 2, r)), L(7, 3));
    EXPECT_EQ(s->homes.count(rig.sim.Instance(app, 1, r)), 0u);
  }
  // A second declaration replaces the homes it assigns and keeps the rest.
  s->layout->Reset(0);
  // Resetting to 0 and then to 3 leaves only instruction 2 assigned in the layout, while
  // instruction 0's homes survive from the first declaration.
  s->layout->Reset(3);
  s->layout->Assign(2, L(0, 3));
  s->DeclareInstructionLayout(app);
  EXPECT_EQ(s->homes.at(rig.sim.Instance(app, 2, 1)), L(0, 3));
  EXPECT_EQ(s->homes.at(rig.sim.Instance(app, 0, 1)), L(2, 1));
}

TEST(PlacementBase, ALayoutOutsideTheGridEndsTheRunWithAMessage) {
  StrategyRig rig;
  TestStatic* s = rig.Build<TestStatic>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(2);
  s->layout->Reset(2);
  // Column 8 is one past the last column of the 8-column grid.
  s->layout->Assign(1, L(8, 0));
  // The parentheses are escaped because the death message is matched as a regular expression.
  EXPECT_EXIT(s->DeclareInstructionLayout(app), ::testing::ExitedWithCode(1),
              "instruction 1 on the processing element \\(8,0\\), outside the grid");
}

TEST(PlacementBase, FinalizeWritesTheLayoutOnlyWhenAnOutputFileIsNamed) {
  StrategyRig rig;
  TestStatic* s = rig.Build<TestStatic>();
  s->layout->Reset(3);
  s->layout->Assign(2, L(4, 1));
  s->Finalize();  // no name: nothing is written
  const std::string path = TempPath();
  rig.sim.layoutOutputFile = path;
  s->Finalize();
  // Each assigned instruction gets one line of the form "id -> p (column,row)". Instructions 0 and
  // 1 are unassigned and write nothing.
  EXPECT_EQ(ReadFile(path), "2 -> p (4,1)\n");
  std::remove(path.c_str());
}

namespace {
// Every name that -sim/dynamicPlacement documents, in its order, and the
// class its strategy is made of.
using NamedStrategy = testsupport::NamedClass<OspreyPlacementStrategy>;
// The order of this list must match kPlacementStrategies row by row. Each Is<T> entry tests the
// dynamic type of a built strategy.
const NamedStrategy kDocumentedStrategies[] = {
    {"exp4", &NamedStrategy::Is<ExpPlacement4>},
    {"exp5", &NamedStrategy::Is<ExpPlacement5>},
    {"exp6", &NamedStrategy::Is<ExpPlacement6>},
    {"trivial", &NamedStrategy::Is<TrivialPlacementStrategy>},
    {"simple", &NamedStrategy::Is<SimplePlacement>},
    {"dfs", &NamedStrategy::Is<NewDfsPlacement>},
    {"combo", &NamedStrategy::Is<ComboPlacement>},
    {"stripe", &NamedStrategy::Is<NewStripePlacement>},
    {"randomPacking", &NamedStrategy::Is<RandomPackingPlacement>},
    {"randomSpreading", &NamedStrategy::Is<RandomSpreadingPlacement>},
    {"file", &NamedStrategy::Is<FilePlacement>},
    {"byhand", &NamedStrategy::Is<HandPlacement>},
};

// The hand placement's options: its pin file, its secondary placer, and
// for a hand placement as the secondary, the inner one's pin file.
std::vector<std::pair<std::string, std::string>> HandPins(const std::string& path, const std::string& secondary) {
  // The inner pin-file key points at the same file. That way a hand placement whose secondary is
  // another hand placement ("byhand" in the secondary test) still finds pins at both levels.
  return {{"-sim/HandPlacement/layoutFile", path},
          {"-sim/HandPlacement/secondaryPlacer", secondary},
          {"-sim/HandPlacement/HandPlacement/layoutFile", path}};
}
}  // namespace

TEST(PlacementStrategyTable, HoldsEveryDocumentedNameInOrder) {
  // Comparing the counts first keeps the loop below inside both arrays.
  ASSERT_EQ(kPlacementStrategyCount, std::size(kDocumentedStrategies));
  for (std::size_t i = 0; i < kPlacementStrategyCount; ++i)
    EXPECT_STREQ(kPlacementStrategies[i].name, kDocumentedStrategies[i].name) << i;
}

// The README's list of -sim/dynamicPlacement is the table's, in its order.
TEST(PlacementStrategyTable, TheReadmeListsEveryRowInOrder) {
  // The README is found through testsupport::SourceDir(). An empty result means no row for the
  // option was found, and the message below reports it.
  const std::vector<std::string> documented = testsupport::ReadmeChoices("-sim/dynamicPlacement");
  ASSERT_FALSE(documented.empty()) << "no row of -sim/dynamicPlacement in " << testsupport::SourceDir() << "/README.md";
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < kPlacementStrategyCount; ++i) rows.push_back(kPlacementStrategies[i].name);
  EXPECT_EQ(documented, rows);
}

TEST(PlacementStrategyTable, EveryNameBuildsItsStrategyUnderTheParentGiven) {
  const std::string pins = TempPath();
  // The pin file is written once and shared by every iteration. It is the file the hand
  // placement's options point to.
  WriteFile(pins, "0,0->(0,1)\n");
  for (const NamedStrategy& c : kDocumentedStrategies) {
    // Each name gets a fresh simulator, so no strategy sees another's children. combo is the hand
    // placement's secondary here.
    TestSim sim(OneCluster(), HandPins(pins, "combo"));
    // The file placement takes its layout file name from this field, as the check inside the loop
    // confirms.
    sim.layoutInputFile = "layout-in.txt";
    OspreyPlacementStrategy* s = CreatePlacementStrategyByName(c.name, &sim, &sim);
    ASSERT_NE(s, nullptr) << c.name;
    EXPECT_TRUE(c.is(s)) << c.name << " built a " << typeid(*s).name();
    EXPECT_EQ(s->Parent(), &sim) << c.name;
    EXPECT_EQ(s->simulator, &sim) << c.name;
    if (FilePlacement* f = dynamic_cast<FilePlacement*>(s)) {
      EXPECT_EQ(f->layoutFileName, "layout-in.txt");
    }
  }
  std::remove(pins.c_str());
  TestSim sim(OneCluster());
  // Names differing in case, a prefix, a trailing space, the empty name and a class name all yield
  // nullptr, so lookup is an exact match on the table's names.
  for (const char* name : {"Exp6", "exp", "", "exp4 ", "HandPlacement"})
    EXPECT_EQ(CreatePlacementStrategyByName(name, &sim, &sim), nullptr) << '"' << name << '"';
}

TEST(PlacementStrategyTable, EveryNameServesAsTheHandPlacementsSecondaryPlacer) {
  const std::string pins = TempPath();
  WriteFile(pins, "0,0->(0,1)\n");
  for (const NamedStrategy& c : kDocumentedStrategies) {
    TestSim sim(OneCluster(), HandPins(pins, c.name));
    HandPlacement* h = dynamic_cast<HandPlacement*>(CreatePlacementStrategyByName("byhand", &sim, &sim));
    ASSERT_NE(h, nullptr) << c.name;
    // Every documented name, including byhand itself, builds as the secondary, with the hand
    // placement as its parent.
    EXPECT_TRUE(c.is(h->_secondaryPlacer)) << c.name;
    EXPECT_EQ(h->_secondaryPlacer->Parent(), h) << c.name;
  }
  std::remove(pins.c_str());
}

// ---- Static placement --------------------------------------------------------------------

namespace {
// What the interconnect does with an answer: evictions first, then loads.
void CarryOut(OspreyPlacementStrategy* s, OspreyInstructionState* inst, TestSim& sim,
              OspreyPlacementStrategy::RequestResult* result = nullptr, OspreyInstructionState** evicted = nullptr) {
  // The strategy's answer is carried out the way the interconnect would. The outputs are recorded
  // first, then evictions run before loads, so a full element frees its slot before the new
  // instance arrives.
  OspreyPlacementStrategy::LocationList locations;
  OspreyPlacementStrategy::InstanceList news, olds;
  const auto r = s->RequireInstruction(inst, TrellisMessageConstRef(), locations, news, olds);
  if (result != nullptr) *result = r;
  if (evicted != nullptr) *evicted = olds.empty() ? nullptr : olds[0];
  // ALREADY_PRESENT leaves the elements untouched.
  if (r == OspreyPlacementStrategy::ALREADY_PRESENT) return;
  for (OspreyInstructionState* o : olds)
    static_cast<OspreyProcessingElement*>(o->currentProcessingElement)->RemoveInstruction(o);
  // locations[i] is the destination of news[i]; the two lists are parallel.
  for (size_t i = 0; i < news.size(); ++i) sim.ospreySubstrate->GetProcessingElement(locations[i])->AddInstruction(news[i]);
}
}  // namespace

TEST(StaticPlacement, LoadsOnTheHomeAndEvictsOnlyAtExactlyFullOccupancy) {
  StrategyRig rig;
  // Four slots per element, as the first loop shows: four loads fill the home without evicting.
  rig.sim.virtualInstructions = 4;
  rig.sim.replicateInsts = 1;
  TestStatic* s = rig.Build<TestStatic>();
  SimpleSimulator::Application* app = rig.sim.AddTestApplication(8);
  s->layout->Reset(8);
  // Instructions 0 to 6 share the home (5,2). Instruction 7 is left without one for the last step.
  for (int id = 0; id < 7; ++id) s->layout->Assign(id, L(5, 2));
  s->DoInitialPlacement(app);
  OspreyProcessingElement* home = rig.sim.Element(5, 2);

  // Four loads fill the home; none evicts.
  for (int id = 0; id < 4; ++id) {
    // Cycles 10 to 13 keep every placement earlier than cycle 100, so all four are removable
    // there.
    rig.sim.SetCycle(10 + id);
    OspreyPlacementStrategy::RequestResult r;
    OspreyInstructionState* v = nullptr;
    CarryOut(s, rig.sim.Instance(app, id, 0), rig.sim, &r, &v);
    EXPECT_EQ(r, OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED);
    EXPECT_EQ(v, nullptr);
  }
  ASSERT_EQ(home->instructions.size(), 4u);
  const uint64_t fired[] = {40, 12, 12, 90};
  // These are the firings of the eviction test's first case: 40, 12, 12, 90. The tie at 12 goes to
  // instance 1, the earlier resident.
  for (int id = 0; id < 4; ++id) rig.sim.Instance(app, id, 0)->lastExecuted = fired[id];
  rig.sim.SetCycle(100);
  OspreyInstructionState* v = nullptr;
  CarryOut(s, rig.sim.Instance(app, 4, 0), rig.sim, nullptr, &v);
  EXPECT_EQ(v, rig.sim.Instance(app, 1, 0)) << "the first of the two that last fired at 12";
  // One resident leaves and one arrives, so the occupancy stays at 4.
  EXPECT_EQ(home->instructions.size(), 4u);

  // All placed in this cycle: no victim, the home goes one over and is not
  // searched again while it stays over.
  for (InstructionState* i : home->instructions) static_cast<OspreyInstructionState*>(i)->lastPlacement = 100;
  CarryOut(s, rig.sim.Instance(app, 5, 0), rig.sim, nullptr, &v);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(home->instructions.size(), 5u);
  rig.sim.SetCycle(200);
  // At cycle 200 the residents are no longer placed this cycle, yet the home holds 5 rather than
  // exactly 4, so no victim is taken and it grows to 6.
  CarryOut(s, rig.sim.Instance(app, 6, 0), rig.sim, nullptr, &v);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(home->instructions.size(), 6u);

  // An instance without a home loads at (0, 0), its home from then on.
  OspreyPlacementStrategy::RequestResult r;
  CarryOut(s, rig.sim.Instance(app, 7, 0), rig.sim, &r, &v);
  EXPECT_EQ(r, OspreyPlacementStrategy::COMPULSORY_LOAD_REQUIRED);
  // The homeless instance lands on element (0,0), and that location is recorded as its home.
  EXPECT_EQ(rig.sim.Instance(app, 7, 0)->currentProcessingElement, rig.sim.Element(0, 0));
  EXPECT_EQ(s->homes.at(rig.sim.Instance(app, 7, 0)), L(0, 0));
}
