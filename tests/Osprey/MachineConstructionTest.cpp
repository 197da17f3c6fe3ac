// The machine the detailed simulator builds: names (column first), the
// column-major creation order, the mesh links without wrap-around, the
// store-buffer positions, the coherence parts per mode, the shared option
// components and the store-buffer bound.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Core/StatsPrinter.h"
#include "Core/TheSimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/OptionSet.h"

namespace {

OspreySimulator* Build(const std::vector<std::pair<std::string, std::string>>& pairs) {
  static bool isa = false;
  if (!isa) {
    InitializeInstructionSet();
    if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
    isa = true;
  }
  OptionSet o;
  o.AddOption("-sim/coherenceMode", "none");
  o.AddOption("-sim/dynamicPlacement", "trivial");
  for (const auto& p : pairs) o.AddOption(p.first, p.second);
  OspreySimulator* sim = new OspreySimulator(o, "sim");
  Osprey::theSimulator = sim;
  sim->Initialize();
  sim->BuildComponents();
  return sim;
}

TEST(OspreyMachine, DefaultGridNamesColumnFirstAndPositions) {
  OspreySimulator* sim = Build({});
  OspreySubstrate* grid = sim->GetSubstrate();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->totalColumns, 64u);
  EXPECT_EQ(grid->totalRows, 32u);
  EXPECT_EQ(sim->boundStoreBuffers, 256u);

  // Cluster (row 0, column 7) is "cluster07-00"; its store buffer, switch and
  // domains hang under it.
  OspreyCluster* cluster = grid->GetCluster(Location(7, 0));
  ASSERT_NE(cluster, nullptr);
  EXPECT_EQ(cluster->Name(), "cluster07-00");
  EXPECT_EQ(cluster->FullName(), "sim/cluster07-00");
  EXPECT_EQ(grid->GetNetworkSwitch(Location(7, 0))->FullName(), "sim/cluster07-00/switch07-00");
  OspreyStoreBuffer* sb = grid->GetStoreBuffer(Location(7, 0));
  EXPECT_EQ(sb->FullName(), "sim/cluster07-00/storeBuffer07-00");
  // The store buffer of cluster (r, c) sits at PE location (4r + 2, 8c + 4).
  EXPECT_EQ(sb->location, Location(8 * 7 + 4, 2));
  EXPECT_EQ(grid->GetStoreBuffer(Location(3, 5))->location, Location(8 * 3 + 4, 4 * 5 + 2));
  EXPECT_EQ(sb->coherence, nullptr);

  // Domains and elements, named by their own grid positions.
  EXPECT_EQ(grid->GetDomain(Location(15, 3))->FullName(), "sim/cluster07-01/domain15-03");
  OspreyProcessingElement* pe = grid->GetProcessingElement(Location(63, 31));
  EXPECT_EQ(pe->FullName(), "sim/cluster07-07/domain15-15/element63-31");
  EXPECT_EQ(pe->domainLocation, Location(15, 15));
  EXPECT_EQ(pe->networkSwitch, grid->GetNetworkSwitch(Location(7, 7)));
  EXPECT_EQ(pe->Domain(), grid->GetDomain(Location(15, 15)));

  // Column-major creation: the simulator's clusters come in the order
  // (0,0), (0,1), ... down the first column, then the next column.
  std::vector<std::string> clusters;
  for (Component* c : sim->Children())
    if (c->Name().rfind("cluster", 0) == 0 && c->Name().size() == 12) clusters.push_back(c->Name());
  ASSERT_EQ(clusters.size(), 64u);
  EXPECT_EQ(clusters[0], "cluster00-00");
  EXPECT_EQ(clusters[1], "cluster00-01");
  EXPECT_EQ(clusters[8], "cluster01-00");
  // A domain's elements in column-major order too.
  OspreyDomain* d = grid->GetDomain(Location(0, 0));
  ASSERT_EQ(d->processingElements.size(), 8u);
  EXPECT_EQ(d->processingElements[0]->Name(), "element00-00");
  EXPECT_EQ(d->processingElements[1]->Name(), "element00-01");
  EXPECT_EQ(d->processingElements[2]->Name(), "element01-00");
  EXPECT_EQ(cluster->GetDomainCount(), 4u);

  // Mesh links without wrap-around: the corner (0, 0) has East and South.
  OspreyNetworkSwitch* corner = grid->GetNetworkSwitch(Location(0, 0));
  EXPECT_EQ(corner->GetSwitch(North), nullptr);
  EXPECT_EQ(corner->GetSwitch(West), nullptr);
  EXPECT_EQ(corner->GetSwitch(East), grid->GetNetworkSwitch(Location(1, 0))->GetSwitchInput(West));
  EXPECT_EQ(corner->GetSwitch(South), grid->GetNetworkSwitch(Location(0, 1))->GetSwitchInput(North));
  OspreyNetworkSwitch* far = grid->GetNetworkSwitch(Location(7, 7));
  EXPECT_EQ(far->GetSwitch(South), nullptr);
  EXPECT_EQ(far->GetSwitch(East), nullptr);
  EXPECT_EQ(far->GetSwitch(West), grid->GetNetworkSwitch(Location(6, 7))->GetSwitchInput(East));
  EXPECT_EQ(far->GetSwitch(North), grid->GetNetworkSwitch(Location(7, 6))->GetSwitchInput(South));
  // Store-buffer and L1 destinations are the store buffer's remote input;
  // no L2 in mode none.
  EXPECT_EQ(corner->GetStoreBuffer(), grid->GetStoreBuffer(Location(0, 0))->remoteInput);
  EXPECT_EQ(corner->GetL1DataCache(), grid->GetStoreBuffer(Location(0, 0))->remoteInput);
  EXPECT_EQ(corner->GetL2DataCache(), nullptr);
  EXPECT_EQ(grid->coherenceController, nullptr);

  // The uncached trio and the monitor, outside every grid.
  ASSERT_NE(grid->uncachedProcessingElement, nullptr);
  EXPECT_EQ(grid->uncachedProcessingElement->FullName(), "sim/UncachedCluster/UncachedDomain/UncachedProcessingElement");
  EXPECT_NE(grid->ospreyDomainMonitor, nullptr);

  // The shared option components, coherence first (none here).
  std::vector<std::string> order;
  for (Component* c : sim->Children()) {
    const std::string& n = c->Name();
    if (n == "PE" || n == "domain" || n == "cluster" || n == "switch" || n == "storeBuffer" || n == "coherence")
      order.push_back(n);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"PE", "domain", "cluster", "switch", "storeBuffer"}));
}

TEST(OspreyMachine, TrivialModeBuildsControllerAndStates) {
  OspreySimulator* sim = Build({{"-sim/coherenceMode", "trivial"}, {"-sim/rows", "2"}, {"-sim/cols", "3"}});
  OspreySubstrate* grid = sim->GetSubstrate();
  ASSERT_NE(grid->coherenceController, nullptr);
  EXPECT_EQ(grid->coherenceController->FullName(), "sim/TrivialCoherence::Controller");
  EXPECT_EQ(grid->coherenceController->stats, sim->coherenceStats);
  EXPECT_EQ(grid->coherenceController->options, sim->coherenceOptions);
  // Statistics before options, both "coherence", before "PE".
  std::vector<Component*> coherence;
  for (Component* c : sim->Children())
    if (c->Name() == "coherence") coherence.push_back(c);
  ASSERT_EQ(coherence.size(), 2u);
  EXPECT_EQ(coherence[0], sim->coherenceStats);
  EXPECT_EQ(coherence[1], sim->coherenceOptions);
  OspreyStoreBuffer* sb = grid->GetStoreBuffer(Location(2, 1));
  ASSERT_NE(sb->coherence, nullptr);
  EXPECT_EQ(sb->coherence->FullName(), "sim/cluster02-01/storeBuffer02-01/cache02-01");
  EXPECT_EQ(sb->coherence->storeBuffer, sb);
  EXPECT_EQ(grid->GetNetworkSwitch(Location(2, 1))->GetL2DataCache(), grid->coherenceController);
  EXPECT_EQ(sim->boundStoreBuffers, 24u);
}

TEST(OspreyMachine, OneClusterWideNamesAndNoBound) {
  // 13 columns of clusters of 2 x 4 elements: element columns up to 103,
  // named with all their digits; a 1-row mesh has no North or South links.
  OspreySimulator* sim = Build({{"-sim/rows", "1"}, {"-sim/cols", "13"}, {"-sim/doBoundStoreBuffers", "false"}});
  OspreySubstrate* grid = sim->GetSubstrate();
  EXPECT_EQ(sim->boundStoreBuffers, 0u);
  EXPECT_EQ(grid->GetProcessingElement(Location(103, 3))->Name(), "element103-03");
  EXPECT_EQ(grid->GetCluster(Location(12, 0))->Name(), "cluster12-00");
  OspreyNetworkSwitch* s = grid->GetNetworkSwitch(Location(5, 0));
  EXPECT_EQ(s->GetSwitch(North), nullptr);
  EXPECT_EQ(s->GetSwitch(South), nullptr);
  EXPECT_NE(s->GetSwitch(East), nullptr);
  EXPECT_NE(s->GetSwitch(West), nullptr);
}

TEST(OspreyMachine, SingleClusterHasNoLinks) {
  OspreySimulator* sim = Build({{"-sim/rows", "1"}, {"-sim/cols", "1"}});
  OspreyNetworkSwitch* s = sim->GetSubstrate()->GetNetworkSwitch(Location(0, 0));
  for (OspreyNetworkDirection d : {North, South, East, West}) EXPECT_EQ(s->GetSwitch(d), nullptr);
}

}  // namespace
