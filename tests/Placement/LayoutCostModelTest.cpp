// The layout cost model and its components: the worked values, the
// estimates against a fresh recalculation, and the model's printed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Trellis/Placement/DataSharingCostComponents.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Trellis/Placement/LayoutCostModel.h"
#include "Trellis/Placement/NetworkCostComponents.h"
#include "Trellis/Profile/Profile.h"
#include "Util/SimOutput.h"
#include "tests/Placement/PlacementTestSupport.h"

using namespace placementtest;

namespace {

// Clusters of 2 x 2 domains, domains of 4 x 2 elements: element (c, r) is in
// domain (c / 4, r / 2) and cluster (c / 8, r / 4).
using testsupport::ClusterGrid;

// Collects what the simulator's out channel (where the cost model writes)
// receives while it lives.
struct OutCapture : testsupport::CapturedOutput {
  // Only the out channel is captured here; the test that checks the other channels and standard
  // output captures them separately, around the same calls.
  OutCapture() : CapturedOutput(testsupport::kOutChannel) {}
};

// Returns whatever `print` writes to the FILE it is handed, so a component's Print output can be
// compared as one string.
std::string PrintedBy(const std::function<void(FILE*)>& print) { return testsupport::PrintedTo(print); }

}  // namespace

// ---- Latency ------------------------------------------------------------------------------

TEST(NetworkLatency, WorkedDistancesTimesTheArcWeight) {
  // A pair of elements, the expected latency between them per unit of arc weight, and a label for
  // the failure report.
  struct Case {
    Location a, b;
    int latency;
    const char* what;
  } cases[] = {
      {L(0, 0), L(0, 0), 0, "one element"},
      {L(0, 0), L(3, 1), 0, "two elements of one domain"},
      {L(0, 0), L(4, 0), 2, "two domains of one cluster"},
      {L(0, 0), L(8, 0), 3, "neighbouring clusters"},
      {L(0, 0), L(16, 4), 5, "clusters two columns and one row apart"},
  };
  // A fresh simulator, profile and layout for each case, so nothing from the previous case carries
  // over. On this 3 x 2 cluster grid the expected values are 0 within a domain, 2 between domains
  // of one cluster, and 2 plus the clusters' column and row distance between clusters: 2 + 1 = 3
  // for neighbours, 2 + 3 = 5 for two columns and one row apart.
  for (const Case& c : cases) {
    TestSim sim(ClusterGrid(3, 2));
    Profile profile;
    profile.AddInstrNode(0, 1);
    profile.AddInstrNode(1, 1);
    // Weight 7 on the one arc, so the whole latency cost is 7 times the distance; for neighbouring
    // clusters that is 21.
    profile.AddOpndArc(0, 1, 7);
    Layout layout(&sim);
    layout.Reset(2);
    layout.Assign(0, c.a);
    layout.Assign(1, c.b);
    NetworkLatencyCostComponent lat(&sim, &sim, &layout, &profile, "lat");
    EXPECT_EQ(lat.NetworkLatencyNodeToNode(0, 1), c.latency) << c.what;
    EXPECT_EQ(lat.CalculateCurrentValue(), 7.0 * c.latency) << c.what;
    // Node 1's own domain is the target, so the node-to-domain figure must match the node-to-node
    // one.
    EXPECT_EQ(lat.NetworkLatencyNodeToDomain(0, layout.Domain(1)), c.latency) << c.what;
  }
}

// Instruction 1 is never assigned, so the arc 0 -> 1 is dropped and only 2 -> 0 counts:
// neighbouring clusters, latency 3, times weight 5 gives 15.
TEST(NetworkLatency, ArcsWithAnUnplacedEndCountNothing) {
  TestSim sim(ClusterGrid(2, 1));
  Profile profile;
  for (int i = 0; i < 3; ++i) profile.AddInstrNode(i, 1);
  profile.AddOpndArc(0, 1, 5);
  profile.AddOpndArc(2, 0, 5);
  Layout layout(&sim);
  layout.Reset(3);
  layout.Assign(0, L(0, 0));
  layout.Assign(2, L(8, 0));
  NetworkLatencyCostComponent lat(&sim, &sim, &layout, &profile, "lat");
  EXPECT_EQ(lat.CalculateCurrentValue(), 15.0);  // only 2 -> 0, 3 apart
  // Latency prints as a whole number with no decimals.
  EXPECT_EQ(PrintedBy([&](FILE* f) { lat.Print(f); }), "Network Latency = 15\n");
}

// ---- Bandwidth ----------------------------------------------------------------------------

TEST(NetworkBandwidth, TheSpreadOfOneRouteAndItsRemoval) {
  // On a 3 x 2 cluster grid the link array has one entry per cluster, indexed [column][row]; the
  // two size checks pin that shape before any index is used.
  TestSim sim(ClusterGrid(3, 2));
  Profile profile;
  Layout layout(&sim);
  NetworkBandwidthCostComponent bw(&sim, &sim, &layout, &profile, "bw");
  NETWORK_LINK_LOAD_ARRAY links;
  bw.ClearNetworkLinks(links);
  ASSERT_EQ(links.size(), 3u);
  ASSERT_EQ(links[0].size(), 2u);
  // A load of 4 from cluster (0,0) to (2,1): both end clusters get the full 4, and the spread over
  // the table adds up to 16.
  bw.UpdateNetworkLinkLoad(links, L(0, 0), L(2, 1), 4);
  const double expected[3][2] = {{4, 2}, {2, 3}, {1, 4}};  // [column][row]
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(links[c][r], expected[c][r]) << c << "," << r;
  // Adding the same route with the opposite sign must bring every entry back to exactly zero,
  // which is what lets a change be undone by subtraction.
  bw.UpdateNetworkLinkLoad(links, L(0, 0), L(2, 1), -4);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 2; ++r) EXPECT_EQ(links[c][r], 0.0) << c << "," << r;

  // A route along one row puts the full load on each of that row's three entries and nothing on
  // the other row.
  bw.UpdateNetworkLinkLoad(links, L(2, 0), L(0, 0), 3);  // along a row, leftwards
  EXPECT_EQ(links[0][0], 3.0);
  EXPECT_EQ(links[1][0], 3.0);
  EXPECT_EQ(links[2][0], 3.0);
  EXPECT_EQ(links[0][1] + links[1][1] + links[2][1], 0.0);
  bw.ClearNetworkLinks(links);
  // A route from a cluster to itself loads only that entry, and only once.
  bw.UpdateNetworkLinkLoad(links, L(1, 1), L(1, 1), 5);  // to itself
  double sum = 0;
  for (auto& col : links)
    for (double e : col) sum += e;
  EXPECT_EQ(links[1][1], 5.0);
  EXPECT_EQ(sum, 5.0);
}

// Two clusters side by side, so the link array has two entries.
TEST(NetworkBandwidth, ValueStatisticsAndPrintedLines) {
  TestSim sim(ClusterGrid(2, 1));
  Profile profile;
  profile.AddInstrNode(0, 1);
  profile.AddInstrNode(1, 1);
  profile.AddOpndArc(0, 0, 2);  // a self arc: load on its cluster only
  Layout layout(&sim);
  layout.Reset(2);
  layout.Assign(0, L(0, 0));
  layout.Assign(1, L(8, 0));
  NetworkBandwidthCostComponent bw(&sim, &sim, &layout, &profile, "bw");
  // Loads (2, 0): average 1, positive deviance 1 over two entries.
  EXPECT_DOUBLE_EQ(bw.CalculateCurrentValue(), 0.5);
  // The largest single entry is the self arc's 2.
  EXPECT_EQ(bw.MaxNetworkLinkLoad(bw.currNetworkLinks), 2.0);
  // No entry exceeds 5, so the positive deviance above 5 is 0.
  EXPECT_EQ(bw.MaxPosDevianceFromValue(bw.currNetworkLinks, 5.0), 0.0);
  // Compute fills the four statistics fields: average (2 + 0) / 2 = 1, maximum 2, mean positive
  // deviance (1 + 0) / 2 = 0.5, largest deviance 1.
  bw.Compute();
  EXPECT_EQ(bw.avgNetworkLinkLoad, 1.0);
  EXPECT_EQ(bw.maxNetworkLinkLoad, 2.0);
  EXPECT_EQ(bw.avgPosDevianceAboveAvg, 0.5);
  EXPECT_EQ(bw.maxPosDevianceAboveAvg, 1.0);
  // Bandwidth values print with three decimals, and each link-load line ends with a space before
  // the line feed.
  EXPECT_EQ(PrintedBy([&](FILE* f) { bw.Print(f); }),
            "Network Bandwidth = 0.500\n"
            "Link Load (0,0) = 2.000 \n"
            "Link Load (1,0) = 0.000 \n"
            "Avg Network Link Load = 1.000\n"
            "Max Network Link Load = 2.000\n"
            "Avg Pos Deviance from Avg = 0.500\n"
            "Max Pos Deviance from Avg = 1.000\n");
}

// ---- Contention ---------------------------------------------------------------------------

TEST(PeContention, MovesBetweenElementsOfGivenOccupancy) {
  // Instructions on the first element, instructions on the second, and the change in contention
  // when one moves from the first to the second. With capacity 8, {9, 8} goes from 1 + 0 to 0 + 1
  // and {8, 8} from 0 to 0 + 1.
  struct Case {
    int from, to, delta;
  } cases[] = {{9, 8, 0}, {8, 7, 0}, {10, 0, -1}, {8, 8, 1}, {3, 3, 0}};
  for (const Case& c : cases) {
    TestSim sim(ClusterGrid(1, 1));  // capacity 8
    Layout layout(&sim);
    // Ids 0 .. from-1 sit on the first element and the rest on the second, so id 0 is always on
    // the first.
    layout.Reset(c.from + c.to);
    for (int i = 0; i < c.from; ++i) layout.Assign(i, L(0, 0));
    for (int i = 0; i < c.to; ++i) layout.Assign(c.from + i, L(1, 0));
    Profile profile;
    PeContentionCostComponent pe(&sim, &sim, &layout, &profile, "pe");
    const double before = pe.CalculateCurrentValue();
    // Contention is the sum of each element's excess above capacity 8; for {10, 0} that is 2
    // before the move and 1 after it.
    EXPECT_EQ(before, std::max(0, c.from - 8) + std::max(0, c.to - 8));
    const LayoutChange move(LayoutChange::MOVE, 0, L(1, 0));
    EXPECT_EQ(pe.HypotheticalValue(move), before + c.delta) << c.from << " -> " << c.to;
    // A move onto the element it is already on changes nothing.
    EXPECT_EQ(pe.HypotheticalValue(LayoutChange(LayoutChange::MOVE, 0, L(0, 0))), before) << "onto its own element";
    // A swap exchanges two positions and leaves each element's count unchanged, so the value stays
    // the same.
    EXPECT_EQ(pe.HypotheticalValue(LayoutChange(LayoutChange::SWAP, 0, c.from + c.to - 1)), before);
    // The component is updated while the layout still shows the old placement, and the change is
    // applied to the layout only afterwards; the model test below keeps the same order.
    pe.UpdateCurrentValue(move);
    layout.MakeChange(move);
    // The cached value after the update and a full recalculation on the changed layout must both
    // equal the estimate.
    EXPECT_EQ(pe.CurrentValue(), before + c.delta);
    EXPECT_EQ(pe.CalculateCurrentValue(), before + c.delta);
  }
  TestSim sim(ClusterGrid(1, 1));
  Layout layout(&sim);
  Profile profile;
  PeContentionCostComponent pe(&sim, &sim, &layout, &profile, "pe");
  // The field is set directly, so only the printed form is tested.
  pe.currContention = 3;
  EXPECT_EQ(PrintedBy([&](FILE* f) { pe.Print(f); }), "Pe Contention = 3\n");
}

// ---- Data sharing -------------------------------------------------------------------------

TEST(DataSharing, OneLineFromOneAndFromThreeClusters) {
  // Each case is one cache line and the elements that access it. In one cluster, all 10 accesses
  // cost one miss and 9 hits in both counts. Across three clusters, the min count takes one miss
  // per cluster (3) and 7 hits, while the max count makes all 10 misses.
  struct Case {
    std::vector<std::pair<Location, int>> accesses;  // element, accesses
    int minMisses, minHits, maxMisses, maxHits;
  } cases[] = {
      {{{L(0, 0), 4}, {L(1, 0), 6}}, 1, 9, 1, 9},
      {{{L(0, 0), 4}, {L(8, 0), 3}, {L(0, 4), 3}}, 3, 7, 10, 0},
      {{{L(0, 0), 4}, {L(8, 0), 3}, {L(0, 4), 3}, {L(8, 4), 0}}, 3, 7, 10, 0},
  };
  for (const Case& c : cases) {
    TestSim sim(ClusterGrid(2, 2));
    Profile profile;
    Layout layout(&sim);
    // One extra id for the unplaced accessor added below.
    layout.Reset(int(c.accesses.size()) + 1);
    profile.AddCacheLineNode(0x1234567890ULL, 1);
    for (size_t i = 0; i < c.accesses.size(); ++i) {
      profile.AddInstrNode(int(i), 1);
      // A zero count adds no arc, so the fourth instruction in case three does not add a fourth
      // cluster and the counts match case two.
      if (c.accesses[i].second > 0) profile.AddMemoryAccessArc(0x1234567890ULL, int(i), c.accesses[i].second);
      layout.Assign(int(i), c.accesses[i].first);
    }
    // An instruction that is not placed: its accesses count nowhere.
    const int unplaced = int(c.accesses.size());
    profile.AddInstrNode(unplaced, 1);
    // The unplaced accessor's 50 accesses appear in neither the miss and hit counts nor
    // NumberAccesses, which stays 10.
    profile.AddMemoryAccessArc(0x1234567890ULL, unplaced, 50);
    MinPingPongDataCostComponent minData(&sim, &sim, &layout, &profile, "min");
    MaxPingPongDataCostComponent maxData(&sim, &sim, &layout, &profile, "max");
    // CalculateCurrentValue also fills the miss and hit counts read below.
    minData.CalculateCurrentValue();
    maxData.CalculateCurrentValue();
    EXPECT_EQ(minData.currMissCount, c.minMisses);
    EXPECT_EQ(minData.currHitCount, c.minHits);
    EXPECT_EQ(maxData.currMissCount, c.maxMisses);
    EXPECT_EQ(maxData.currHitCount, c.maxHits);
    EXPECT_EQ(minData.NumberAccesses(0x1234567890ULL), 10);
  }
}

// The only accessor is never assigned, so the line counts nothing: the value and both counts are
// 0.
TEST(DataSharing, LinesWithoutPlacedAccessorsAndPrintedLines) {
  TestSim sim(ClusterGrid(2, 2));
  Profile profile;
  Layout layout(&sim);
  layout.Reset(1);
  profile.AddInstrNode(0, 1);
  profile.AddCacheLineNode(64, 1);
  profile.AddMemoryAccessArc(64, 0, 5);
  MinPingPongDataCostComponent minData(&sim, &sim, &layout, &profile, "min");
  EXPECT_EQ(minData.CalculateCurrentValue(), 0.0);
  EXPECT_EQ(minData.currMissCount, 0);
  EXPECT_EQ(minData.currHitCount, 0);
  // With the counts set directly, the printed cost is 3 misses out of 3 + 7 accesses, 0.300.
  minData.currMissCount = 3;
  minData.currHitCount = 7;
  EXPECT_EQ(PrintedBy([&](FILE* f) { minData.Print(f); }),
            "Min Ping Pong Miss Count = 3\nMin Ping Pong Hit Count = 7\nMin Ping Pong Data Cost = 0.300\n");
}

// ---- The model ----------------------------------------------------------------------------

TEST(LayoutCostModel, ChildrenInOrderAndTheTotalAtTheWorstCaseValues) {
  TestSim sim(ClusterGrid(2, 2));
  sim.virtualInstructions = 1;
  Profile profile;
  for (int i = 0; i < 4; ++i) profile.AddInstrNode(i, 1);
  profile.AddOpndArc(0, 1, 3);
  profile.AddOpndArc(1, 2, 2);
  profile.AddCacheLineNode(128, 1);
  profile.AddMemoryAccessArc(128, 0, 4);
  profile.AddMemoryAccessArc(128, 2, 4);
  Layout layout(&sim);
  layout.Reset(4);
  layout.Assign(0, L(0, 0));
  layout.Assign(1, L(8, 0));
  layout.Assign(2, L(8, 0));
  layout.Assign(3, L(8, 4));
  OutCapture out;
  // The same layout is passed as both the current and the worst-case layout, so each component and
  // its worst-case counterpart are computed over the same placement.
  LayoutCostModel model(&sim, &sim, &layout, &layout, &profile, "layoutCostModel");
  std::vector<std::string> names;
  // The five current components come first, then their five worst-case counterparts in the same
  // order.
  for (Component* c : model.Children()) names.push_back(c->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"netLatency", "netBandwidth", "minData", "maxData", "peContention",
                                             "wcNetLatency", "wcNetBandwidth", "wcMinData", "wcMaxData",
                                             "wcPeContention"}));
  EXPECT_GT(model.wcNetLatencyVal, 0);
  EXPECT_GT(model.wcMinDataVal, 0);
  EXPECT_GT(model.wcPeContentionVal, 0);
  // Before any calculation the cached total holds its starting value, 0.
  EXPECT_EQ(model.CurrentCost(), 0.0) << "the starting values";
  // 0.97 is the weighted total when every current value equals its worst-case value.
  EXPECT_NEAR(model.CalculateCurrentCost(), 0.97, 1e-12);
}

// With no instructions, every worst-case value is 0. The expected total of exactly 0.0 also rules
// out a NaN from dividing by those zeros.
TEST(LayoutCostModel, AnEmptyProfileCostsNothing) {
  TestSim sim(ClusterGrid(2, 2));
  Profile profile;
  Layout layout(&sim);
  Layout worst(&sim);
  OutCapture out;
  LayoutCostModel model(&sim, &sim, &layout, &worst, &profile, "layoutCostModel");
  EXPECT_EQ(model.wcNetLatencyVal, 0.0);
  EXPECT_EQ(model.wcMinDataVal, 0.0);
  EXPECT_EQ(model.wcPeContentionVal, 0.0);
  EXPECT_EQ(model.CalculateCurrentCost(), 0.0);
  model.Compute();
  EXPECT_EQ(model.cost, 0.0);
}

// Six lines per evaluation on the simulator's out channel, "COMPUTE" first in
// Compute; nothing on the process's standard output, which is the simulated
// program's, nor on the other channels.
TEST(LayoutCostModel, EveryEvaluationWritesItsBlockOnTheOutChannel) {
  // The worst case puts the two ends in neighbouring clusters (latency 3) and the layout puts them
  // in two domains of one cluster (latency 2). The latency ratio is 2/3, and weighted by 0.57 it
  // gives the total 0.380.
  TestSim sim(ClusterGrid(2, 1));
  Profile profile;
  profile.AddInstrNode(0, 1);
  profile.AddInstrNode(1, 1);
  profile.AddOpndArc(0, 1, 1);
  Layout worst(&sim);
  worst.Reset(2);
  worst.Assign(0, L(0, 0));
  worst.Assign(1, L(8, 0));
  Layout layout(&sim);
  layout.Reset(2);
  layout.Assign(0, L(0, 0));
  layout.Assign(1, L(4, 0));
  // The texts are taken while standard output is captured, and checked once
  // it is back (a failure's report goes there).
  std::string afterConstruction, afterCompute, afterAll, onTheChannels, onStandardOutput;
  LayoutCostModel* made = nullptr;
  {
    testsupport::CapturedOutput standardOutput(testsupport::kStandardOutput);
    testsupport::CapturedOutput channels(testsupport::kErrChannel | testsupport::kTraceChannel |
                                         testsupport::kDebugChannel);
    OutCapture out;
    // Construction alone must write nothing on the out channel.
    made = MakeChild<LayoutCostModel>(&sim, &sim, &layout, &worst, &profile, "layoutCostModel");
    afterConstruction = out.Text();
    // Compute writes "COMPUTE" and then one block.
    made->Compute();
    afterCompute = out.Text();
    // CurrentCost writes the same block a second time, and the hypothetical move of id 1 to (1,0)
    // writes a third. That move puts id 1 in id 0's domain, so every term is 0.
    made->CurrentCost();
    made->HypotheticalNewCost(LayoutChange(LayoutChange::MOVE, 1, L(1, 0)));
    afterAll = out.Text();
    onTheChannels = channels.Text();
    // Anything still buffered in stdout is flushed before the capture is read, so buffered text
    // cannot escape the check.
    fflush(stdout);
    onStandardOutput = standardOutput.Text();
  }
  LayoutCostModel& model = *made;
  EXPECT_EQ(afterConstruction, "") << "construction evaluates nothing";
  const std::string block =
      "CombineContentions():\n"
      "\tnetworkLatency = 0.667\n"
      "\tnetworkBandwidth = 0.000\n"
      "\tminPingPongData = 0.000\n"
      "\tpeCont = 0.000\n"
      "Combined, Total cost = 0.380\n";
  EXPECT_EQ(afterCompute, "COMPUTE\n" + block);
  // 0.57 times the latency ratio 2/3.
  EXPECT_NEAR(model.cost, 0.57 * 2 / 3, 1e-12);
  EXPECT_EQ(afterAll, "COMPUTE\n" + block + block +
                          "CombineContentions():\n\tnetworkLatency = 0.000\n\tnetworkBandwidth = 0.000\n"
                          "\tminPingPongData = 0.000\n\tpeCont = 0.000\nCombined, Total cost = 0.000\n");
  EXPECT_EQ(onTheChannels, "");
  EXPECT_EQ(onStandardOutput, "");
  const std::string printed = PrintedBy([&](FILE* f) { model.PrintCost(f); });
  // 38 characters cover exactly the total line (18) and the latency line (20).
  EXPECT_EQ(printed.substr(0, 38), "Total Cost: 0.380\nNetwork Latency = 2\n");
  EXPECT_NE(printed.find("Link Load (0,0) = 1.000 \nLink Load (1,0) = 0.000 \n"), std::string::npos);
  EXPECT_NE(printed.find("Max Ping Pong Data Cost = 0.000\nPe Contention = 0\n"), std::string::npos);
  // A default-constructed change has no type and ends the run with this message.
  EXPECT_DEATH(model.HypotheticalNewCost(LayoutChange()), "Unidentified type of LayoutChange");
}

// The strongest check: random swaps and moves, self arcs and cross-cluster
// accesses included; after every estimate, update and change a fresh
// calculation agrees for every component.
TEST(LayoutCostModel, EstimatesAndUpdatesAgreeWithAFreshCalculation) {
  TestSim sim(ClusterGrid(2, 2));
  sim.virtualInstructions = 2;
  const int n = 24;
  // A fixed seed keeps the profile, the layouts and all 600 steps the same from run to run.
  srand(12345);
  Profile profile;
  for (int i = 0; i < n; ++i) profile.AddInstrNode(i, 1 + rand() % 9);
  for (int k = 0; k < 60; ++k) {
    const int s = rand() % n, d = rand() % n;
    // Duplicate arcs are skipped, so each (source, destination) pair has at most one arc.
    if (profile.FindOpndArc(s, d) == nullptr) profile.AddOpndArc(s, d, 1 + rand() % 20);
  }
  // A self arc on every fourth instruction, so self arcs are always exercised.
  for (int i = 0; i < n; i += 4)
    if (profile.FindOpndArc(i, i) == nullptr) profile.AddOpndArc(i, i, 5);
  for (int line = 0; line < 6; ++line) profile.AddCacheLineNode(0x100000000ULL + 64 * line, 1);
  for (int k = 0; k < 30; ++k) {
    const uint64_t line = 0x100000000ULL + 64 * (rand() % 6);
    const int i = rand() % n;
    if (profile.FindMemoryAccessArc(line, i) == nullptr) profile.AddMemoryAccessArc(line, i, 1 + rand() % 10);
  }
  const PlacementGeometry g = sim.geometry;
  // A few elements, so that they fill beyond capacity: two of one domain,
  // another domain of that cluster, and the three other clusters.
  const std::vector<Location> pes = {L(0, 0), L(1, 0), L(4, 2), L(8, 0), L(3, 4), L(15, 7)};
  for (const Location& p : pes) ASSERT_TRUE(g.Contains(p));
  auto randomPe = [&] { return pes[size_t(rand()) % pes.size()]; };
  Layout layout(&sim);
  // Ids 24 and 25 have no profile node; ids 22 and 23 are profiled but never assigned.
  layout.Reset(n + 2);  // two ids without nodes stay unplaced
  for (int i = 0; i < n - 2; ++i) layout.Assign(i, randomPe());  // and two profiled ones too
  Layout worst(&sim);
  worst.Reset(n);
  for (int i = 0; i < n; ++i) worst.Assign(i, randomPe());

  OutCapture out;
  LayoutCostModel model(&sim, &sim, &layout, &worst, &profile, "layoutCostModel");
  // This fills every component's cached value before the first estimate.
  model.CalculateCurrentCost();
  std::vector<LayoutCostComponent*> current = {&model.netLatency, &model.netBandwidth, &model.minData,
                                               &model.maxData, &model.peContention};
  // Changes are copied into this layout and scored from scratch by independent components, as the
  // reference.
  Layout after(&sim);
  NetworkLatencyCostComponent lat(&sim, &sim, &after, &profile, "lat");
  NetworkBandwidthCostComponent bw(&sim, &sim, &after, &profile, "bw");
  MinPingPongDataCostComponent minData(&sim, &sim, &after, &profile, "min");
  MaxPingPongDataCostComponent maxData(&sim, &sim, &after, &profile, "max");
  PeContentionCostComponent pe(&sim, &sim, &after, &profile, "pe");
  std::vector<LayoutCostComponent*> fresh = {&lat, &bw, &minData, &maxData, &pe};
  const char* names[] = {"latency", "bandwidth", "min data", "max data", "contention"};

  int swaps = 0, moves = 0, crossCluster = 0;
  for (int step = 0; step < 600; ++step) {
    // Only ids 0 .. n-3 are chosen, so every change involves placed instructions.
    const int id1 = rand() % (n - 2);
    LayoutChange chg;
    if (rand() % 2) {
      // One swap in five is of an instruction with itself.
      const int id2 = rand() % 5 == 0 ? id1 : rand() % (n - 2);
      chg = LayoutChange(LayoutChange::SWAP, id1, id2);
      ++swaps;
      crossCluster += layout.Cluster(id1) != layout.Cluster(id2);
    } else {
      // One move in six is onto the element the instruction already occupies.
      chg = LayoutChange(LayoutChange::MOVE, id1, rand() % 6 == 0 ? layout.Pe(id1) : randomPe());
      ++moves;
      crossCluster += layout.Cluster(id1) != layout.Pe2Cluster(chg.Pe());
    }
    std::vector<double> before, estimate;
    for (auto* c : current) before.push_back(c->CurrentValue());
    for (auto* c : current) estimate.push_back(c->HypotheticalValue(chg));
    for (size_t k = 0; k < current.size(); ++k)
      ASSERT_EQ(current[k]->CurrentValue(), before[k]) << names[k] << ": the estimate changed the value";
    after = layout;
    after.MakeChange(chg);
    for (size_t k = 0; k < fresh.size(); ++k)
      ASSERT_NEAR(estimate[k], fresh[k]->CalculateCurrentValue(), 1e-9) << names[k] << " step " << step;
    // The model's estimate of the total must equal its total after the update.
    const double hypothetical = model.HypotheticalNewCost(chg);
    model.UpdateCurrentCost(chg);
    layout.MakeChange(chg);
    ASSERT_NEAR(model.CurrentCost(), hypothetical, 1e-12);
    // The fresh components' values come from the calculation above, so this checks each
    // incrementally updated value against a full recount.
    for (size_t k = 0; k < fresh.size(); ++k)
      ASSERT_NEAR(current[k]->CurrentValue(), fresh[k]->CurrentValue(), 1e-9) << names[k] << " step " << step;
    // The bandwidth component's per-cluster link loads must also match the recount, entry by
    // entry.
    for (size_t c = 0; c < bw.currNetworkLinks.size(); ++c)
      for (size_t r = 0; r < bw.currNetworkLinks[c].size(); ++r)
        ASSERT_NEAR(model.netBandwidth.currNetworkLinks[c][r], bw.currNetworkLinks[c][r], 1e-9);
    ASSERT_EQ(model.minData.currMissCount, minData.currMissCount);
    ASSERT_EQ(model.maxData.currHitCount, maxData.currHitCount);
  }
  // These lower bounds make sure the fixed seed really exercised both kinds of change, moves
  // across clusters, contention and data sharing.
  EXPECT_GT(swaps, 200);
  EXPECT_GT(moves, 200);
  EXPECT_GT(crossCluster, 300);
  EXPECT_GT(model.peContention.CurrentValue(), 0) << "the fixture should exercise contention";
  EXPECT_GT(model.minData.CurrentValue(), 0);
}
