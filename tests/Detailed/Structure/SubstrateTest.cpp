// The substrate: grids, the five conversions, look-ups and their checks, the
// geometry checks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MachineRig.h"
#include "Trellis/Dataflow/AbstractInterconnect.h"

using namespace ospreyrig;

namespace {

// The arguments follow the order of Geometry's fields and of the substrate's constructor: clusters
// across and down, domains per cluster across and down, then elements per domain across and down.
Geometry Geo(uint32_t sc, uint32_t sr, uint32_t cc, uint32_t cr, uint32_t dc, uint32_t dr) {
  Geometry g;
  g.substrateColumns = sc;
  g.substrateRows = sr;
  g.clusterColumns = cc;
  g.clusterRows = cr;
  g.domainColumns = dc;
  g.domainRows = dr;
  return g;
}

// A substrate alone under the simulator, with no name and with no cluster, domain or element
// stored in its grids.
OspreySubstrate* Bare(RigSimulator& sim, const Geometry& g) {
  return MakeChild<OspreySubstrate>(&sim, g.substrateColumns, g.substrateRows, g.clusterColumns, g.clusterRows,
                             g.domainColumns, g.domainRows);
}

// (column, row) for readable tables.
struct CR {
  uint32_t column;
  uint32_t row;
};
Location L(CR p) { return Location(p.column, p.row); }

// Serves only as a pointer for SetInterconnect; each of its phases does nothing and returns true.
class Interconnect : public AbstractInterconnect {
 public:
  explicit Interconnect(Component* parent) : AbstractInterconnect(parent, "orb") {}
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
};

}  // namespace

// With the defaults, 8 clusters × 2 domains × 4 elements give 64 columns and 8 × 2 × 2 give 32
// rows. That makes 16 by 16 domains, and 8 by 8 clusters, store buffers and switches.
TEST(Substrate, GridsAreSizedColumnFirstAndStartEmpty) {
  RigSimulator sim;
  OspreySubstrate* s = Bare(sim, Geometry());
  EXPECT_EQ(s->totalColumns, 64u);
  EXPECT_EQ(s->totalRows, 32u);
  EXPECT_EQ(s->Name(), "NO NAME");
  struct Case {
    const char* grid;
    std::size_t columns, rows, nonNull;
  };
  auto count = [](const auto& grid) {
    std::size_t n = 0;
    for (const auto& column : grid)
      for (const auto* p : column) n += p != nullptr;
    return n;
  };
  const std::vector<Case> expected = {{"processingElements", 64, 32, 0}, {"domains", 16, 16, 0},
                                      {"clusters", 8, 8, 0},            {"storeBuffers", 8, 8, 0},
                                      {"networkSwitches", 8, 8, 0}};
  const std::vector<Case> got = {
      {"processingElements", s->processingElements.size(), s->processingElements[63].size(),
       count(s->processingElements)},
      {"domains", s->domains.size(), s->domains[15].size(), count(s->domains)},
      {"clusters", s->clusters.size(), s->clusters[7].size(), count(s->clusters)},
      {"storeBuffers", s->storeBuffers.size(), s->storeBuffers[7].size(), count(s->storeBuffers)},
      {"networkSwitches", s->networkSwitches.size(), s->networkSwitches[7].size(), count(s->networkSwitches)}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].grid);
    EXPECT_EQ(got[i].columns, expected[i].columns);
    EXPECT_EQ(got[i].rows, expected[i].rows);
    EXPECT_EQ(got[i].nonNull, 0u);
  }
  // A rectangular, non-square geometry keeps columns outside.
  OspreySubstrate* r = Bare(sim, Geo(3, 1, 1, 2, 2, 1));
  EXPECT_EQ(r->processingElements.size(), 6u);
  EXPECT_EQ(r->processingElements[0].size(), 2u);
  EXPECT_EQ(r->domains.size(), 3u);
  EXPECT_EQ(r->domains[0].size(), 2u);
  EXPECT_EQ(r->clusters.size(), 3u);
  EXPECT_EQ(r->clusters[0].size(), 1u);
  EXPECT_EQ(s->SubstrateColumns(), 8u);
  EXPECT_EQ(r->ClusterRows(), 2u);
  EXPECT_EQ(r->DomainColumns(), 2u);
}

// Each case runs one conversion on a fresh substrate of its geometry. The expected values follow
// from integer division by the element counts of a domain or a cluster.
TEST(Substrate, ConversionsTable) {
  enum Op { PE_TO_DOMAIN, DOMAIN_TO_CLUSTER, PE_TO_CLUSTER, DOMAIN_CENTRE, CLUSTER_CENTRE };
  struct Case {
    const char* what;
    Geometry g;
    Op op;
    CR in;
    CR out;
  };
  const Geometry def;
  const Geometry odd = Geo(3, 3, 3, 3, 3, 3);
  const Geometry one = Geo(1, 1, 1, 1, 1, 1);
  const uint32_t M = 4294967295u;
  // In the default machine, PE (13,5) lies in domain (13/4, 5/2) = (3,2) and in cluster (13/8,
  // 5/4) = (1,1). The centre of domain (3,2) is (12 + 4/2, 4 + 2/2) = (14,5), and that of cluster
  // (1,1) is (8 + 4, 4 + 2) = (12,6). With 3 everywhere, a domain is 3 wide with centre offset 1,
  // and a cluster is 9 wide with offset 4. The largest uint32_t is divided by 4 and 2, or by 8 and
  // 4, with no check.
  const std::vector<Case> cases = {
      // The worked example of the default machine.
      {"PE (13,5) lies in domain (3,2)", def, PE_TO_DOMAIN, {13, 5}, {3, 2}},
      {"PE (13,5) lies in cluster (1,1)", def, PE_TO_CLUSTER, {13, 5}, {1, 1}},
      {"domain (3,2) lies in cluster (1,1)", def, DOMAIN_TO_CLUSTER, {3, 2}, {1, 1}},
      {"centre of domain (3,2)", def, DOMAIN_CENTRE, {3, 2}, {14, 5}},
      {"centre of cluster (1,1)", def, CLUSTER_CENTRE, {1, 1}, {12, 6}},
      {"centre of cluster (7,7)", def, CLUSTER_CENTRE, {7, 7}, {60, 30}},
      {"store buffer of cluster (r,c) at (8c+4, 4r+2)", def, CLUSTER_CENTRE, {3, 5}, {28, 22}},
      {"last PE in last domain", def, PE_TO_DOMAIN, {63, 31}, {15, 15}},
      {"edge: PE column 3 / 4 split", def, PE_TO_DOMAIN, {4, 1}, {1, 0}},
      // Odd dimensions: the centre rounds down.
      {"odd: centre of domain row 1", odd, DOMAIN_CENTRE, {1, 1}, {4, 4}},
      {"odd: centre of cluster (2,0)", odd, CLUSTER_CENTRE, {2, 0}, {22, 4}},
      {"odd: PE (26,8) in domain (8,2)", odd, PE_TO_DOMAIN, {26, 8}, {8, 2}},
      {"odd: PE (26,8) in cluster (2,0)", odd, PE_TO_CLUSTER, {26, 8}, {2, 0}},
      {"odd: domain (8,2) in cluster (2,0)", odd, DOMAIN_TO_CLUSTER, {8, 2}, {2, 0}},
      // The uncached location: plain arithmetic, no failure.
      {"uncached to domain", def, PE_TO_DOMAIN, {M, M}, {1073741823u, 2147483647u}},
      {"uncached to cluster", def, PE_TO_CLUSTER, {M, M}, {536870911u, 1073741823u}},
      // One cluster of one domain of one element.
      {"one: PE to domain", one, PE_TO_DOMAIN, {0, 0}, {0, 0}},
      {"one: PE to cluster", one, PE_TO_CLUSTER, {0, 0}, {0, 0}},
      {"one: domain to cluster", one, DOMAIN_TO_CLUSTER, {0, 0}, {0, 0}},
      {"one: domain centre", one, DOMAIN_CENTRE, {0, 0}, {0, 0}},
      {"one: cluster centre", one, CLUSTER_CENTRE, {0, 0}, {0, 0}},
  };
  RigSimulator sim;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OspreySubstrate* s = Bare(sim, c.g);
    Location got;
    switch (c.op) {
      case PE_TO_DOMAIN: got = s->ProcessingElementLocationToDomainLocation(L(c.in)); break;
      case DOMAIN_TO_CLUSTER: got = s->DomainLocationToClusterLocation(L(c.in)); break;
      // Element locations map to the store buffer at their cluster's location; the store-buffer
      // grid has the cluster grid's size.
      case PE_TO_CLUSTER: got = s->ProcessingElementLocationToStoreBufferLocation(L(c.in)); break;
      case DOMAIN_CENTRE: got = s->DomainLocationToProcessingElementLocation(L(c.in)); break;
      // Turns a store buffer's location back into the element at the centre of its cluster.
      case CLUSTER_CENTRE: got = s->StoreBufferLocationToProcessingElementLocation(L(c.in)); break;
    }
    EXPECT_EQ(got.column, c.out.column);
    EXPECT_EQ(got.row, c.out.row);
  }
}

// Default domains are 4 columns by 2 rows of elements and clusters are 8 by 4, so each answer
// changes across multiples of those sizes.
TEST(Substrate, SameDomainAndSameClusterPredicates) {
  struct Case {
    CR a, b;
    bool sameDomain, sameCluster;
  };
  const std::vector<Case> cases = {
      {{4, 0}, {7, 0}, true, true},   // columns 4..7: one domain
      {{3, 0}, {4, 0}, false, true},  // columns 3 and 4: two domains of cluster 0
      {{0, 0}, {0, 3}, false, true},  // rows 0 and 3: one cluster, two domain rows
      {{0, 3}, {0, 4}, false, false}, // rows 3 and 4: two clusters
      {{7, 1}, {8, 1}, false, false}, // columns 7 and 8: two clusters
      {{5, 0}, {5, 1}, true, true},   // rows 0 and 1: one domain
      {{9, 9}, {9, 9}, true, true},
  };
  RigSimulator sim;
  OspreySubstrate* s = Bare(sim, Geometry());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "(" << c.a.column << "," << c.a.row << ") vs (" << c.b.column << ","
                                    << c.b.row << ")");
    EXPECT_EQ(s->LocationsInSameDomain(L(c.a), L(c.b)), c.sameDomain);
    EXPECT_EQ(s->LocationsInSameDomain(L(c.b), L(c.a)), c.sameDomain);
    EXPECT_EQ(s->LocationsInSameCluster(L(c.a), L(c.b)), c.sameCluster);
  }
}

// Geo(2,1,1,1,2,2) gives 4 by 2 elements, and (3,1) sits in domain (1,0) of cluster (1,0). Only
// the location with both coordinates at M reaches the uncached element.
TEST(Substrate, GetAnswersTheUncachedElementOnlyAtItsOwnLocation) {
  MachineRig rig(Geo(2, 1, 1, 1, 2, 2));
  OspreySubstrate* s = rig.substrate;
  const uint32_t M = Location::MAX_COLUMN;
  EXPECT_EQ(s->Get(Location(M, M)), static_cast<AbstractProcessingElement*>(rig.uncachedElement));
  EXPECT_EQ(s->ElementAt(Location(M, M)), static_cast<AbstractProcessingElement*>(rig.uncachedElement));
  EXPECT_EQ(s->Get(Location(3, 1)), static_cast<AbstractProcessingElement*>(rig.Element(3, 1)));
  EXPECT_EQ(s->Get(Location(3, 1))->FullName(), "sim/cluster01-00/domain01-00/element03-01");
  EXPECT_EQ(s->ElementAt(Location(0, 0)), static_cast<AbstractProcessingElement*>(rig.Element(0, 0)));
}

// Only the exact uncached location is special. A single maximal coordinate, or one equal to the
// grid's size, fails the grid assertion.
TEST(SubstrateDeathTest, GetOutsideTheGridFailsItsAssertion) {
  MachineRig rig(Geo(2, 1, 1, 1, 2, 2));
  OspreySubstrate* s = rig.substrate;
  const char* text = "l.column < processingElements.size\\(\\) && l.row < processingElements\\[l.column\\].size\\(\\)";
  EXPECT_DEATH(s->Get(Location(0, Location::MAX_ROW)), text);
  EXPECT_DEATH(s->Get(Location(Location::MAX_COLUMN, 0)), text);
  EXPECT_DEATH(s->Get(Location(s->totalColumns, 0)), text);
  EXPECT_DEATH(s->Get(Location(0, s->totalRows)), text);
}

// On a bare substrate every grid cell holds null, so look-ups at the last cell of each grid return
// nullptr rather than failing.
TEST(Substrate, GetBeforeAnythingIsStoredAnswersNull) {
  RigSimulator sim;
  OspreySubstrate* s = Bare(sim, Geometry());
  EXPECT_EQ(s->Get(Location(63, 31)), nullptr);
  EXPECT_EQ(s->GetDomain(Location(15, 15)), nullptr);
  EXPECT_EQ(s->GetCluster(Location(7, 7)), nullptr);
  EXPECT_EQ(s->GetStoreBuffer(Location(7, 0)), nullptr);
  EXPECT_EQ(s->GetNetworkSwitch(Location(0, 7)), nullptr);
}

// An element's index in its domain is its local column × 2 plus its local row. Element (13,5) is
// at local (1,1) of domain (3,2), whose first element is (12,4), so its index is 3.
TEST(Substrate, ElementIndexInItsDomainIsLocalColumnTimesRowsPlusLocalRow) {
  MachineRig rig;  // 4 columns by 2 rows per domain
  OspreyDomain* d = rig.DomainAt(3, 2);
  ASSERT_EQ(d->GetProcessingElementCount(), 8u);
  for (uint32_t lc = 0; lc < 4; ++lc)
    for (uint32_t lr = 0; lr < 2; ++lr)
      EXPECT_EQ(d->GetProcessingElement(lc * 2 + lr), rig.Element(12 + lc, 4 + lr)) << lc << "," << lr;
  EXPECT_EQ(rig.Element(13, 5)->domainLocation, Location(3, 2));
  EXPECT_EQ(rig.Element(13, 5)->Domain(), d);
  EXPECT_EQ(d->GetCluster(), rig.ClusterAt(1, 1));
}

// Geo(2,2,1,2,2,1) has 4 by 4 elements, and all sixteen get the interconnect. The uncached element
// lies outside the grid and keeps null.
TEST(Substrate, SetInterconnectReachesEveryGridElementAndNothingElse) {
  MachineRig rig(Geo(2, 2, 1, 2, 2, 1));
  Interconnect orb(&rig.sim);
  rig.substrate->SetInterconnect(&orb);
  for (uint32_t c = 0; c < rig.substrate->totalColumns; ++c)
    for (uint32_t r = 0; r < rig.substrate->totalRows; ++r)
      EXPECT_EQ(rig.Element(c, r)->orb, &orb) << c << "," << r;
  EXPECT_EQ(rig.uncachedElement->orb, nullptr);
}

// The bare substrate's element cells are empty, so handing out the interconnect meets a null
// element and asserts.
TEST(SubstrateDeathTest, SetInterconnectNeedsEveryElement) {
  RigSimulator sim;
  OspreySubstrate* s = Bare(sim, Geo(1, 1, 1, 1, 2, 1));
  Interconnect orb(&sim);
  EXPECT_DEATH(s->SetInterconnect(&orb), "element != nullptr");
}

// Decided change: every look-up and registration checks its grid.
TEST(SubstrateDeathTest, EveryLookUpAndSetChecksItsGrid) {
  // Elements, domains, clusters, store buffers and switches all form a 2 by 1 grid here, so column
  // 2 or row 1 is one past the end of each.
  MachineRig rig(Geo(2, 1, 1, 1, 1, 1));
  OspreySubstrate* s = rig.substrate;
  struct Case {
    const char* grid;
    std::function<void()> call;
  };
  const Location pastColumn(2, 0), pastRow(0, 1);
  const std::vector<Case> cases = {
      {"domains", [&] { s->GetDomain(pastColumn); }},
      {"domains", [&] { s->GetDomain(pastRow); }},
      {"domains", [&] { s->SetDomain(pastColumn, nullptr); }},
      {"clusters", [&] { s->GetCluster(pastRow); }},
      {"clusters", [&] { s->SetCluster(pastColumn, nullptr); }},
      {"storeBuffers", [&] { s->GetStoreBuffer(pastColumn); }},
      {"storeBuffers", [&] { s->SetStoreBuffer(pastRow, nullptr); }},
      {"networkSwitches", [&] { s->GetNetworkSwitch(pastRow); }},
      {"networkSwitches", [&] { s->SetNetworkSwitch(pastColumn, nullptr); }},
      {"processingElements", [&] { s->Set(pastColumn, nullptr); }},
      {"processingElements", [&] { s->Set(Location(Location::MAX_COLUMN, Location::MAX_ROW), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grid);
    // Each assertion text starts with the bound check on the grid being indexed, so the grid name
    // shows which check fired.
    EXPECT_DEATH(c.call(), std::string("l.column < ") + c.grid);
  }
  // Inside the grid the same calls work.
  EXPECT_EQ(s->GetDomain(Location(1, 0)), rig.DomainAt(1, 0));
  EXPECT_EQ(s->GetCluster(Location(1, 0)), rig.ClusterAt(1, 0));
}

TEST(SubstrateDeathTest, SetTakesOnlyGridElementsOfTheDetailedKind) {
  MachineRig rig(Geo(1, 1, 1, 1, 1, 1));
  // Set refuses the uncached element even at a valid grid location.
  EXPECT_DEATH(rig.substrate->Set(Location(0, 0), rig.uncachedElement), "uncachedProcessingElement");
}

// Decided change: a bad geometry ends the run with a message naming the
// geometry options and status 1.
TEST(SubstrateDeathTest, BadGeometryEndsTheRunNamingTheOptions) {
  struct Case {
    const char* what;
    Geometry g;
  };
  // Any zero dimension is refused. So is a total of 10000 element columns (2500 × 2 × 2) or 10000
  // rows (10000 × 1 × 1). The case 65536 × 65536 × 2 = 2^33 columns does not fit in 32 bits and
  // must be refused as well.
  const std::vector<Case> cases = {
      {"cols 0", Geo(0, 8, 2, 2, 4, 2)},
      {"rows 0", Geo(8, 0, 2, 2, 4, 2)},
      {"clusterColumns 0", Geo(8, 8, 0, 2, 4, 2)},
      {"clusterRows 0", Geo(8, 8, 2, 0, 4, 2)},
      {"domainColumns 0", Geo(8, 8, 2, 2, 0, 2)},
      {"domainRows 0", Geo(8, 8, 2, 2, 4, 0)},
      {"10000 columns", Geo(2500, 1, 2, 1, 2, 1)},
      {"10000 rows", Geo(1, 10000, 1, 1, 1, 1)},
      {"columns beyond 32 bits", Geo(65536, 1, 65536, 1, 2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each geometry is built in a child process, which must exit with status 1 and list all six
    // options with their values.
    EXPECT_EXIT(
        {
          RigSimulator sim;
          Bare(sim, c.g);
        },
        testing::ExitedWithCode(1),
        "Illegal machine geometry: -sim/cols [0-9]+, -sim/rows [0-9]+, -sim/clusterColumns [0-9]+, "
        "-sim/clusterRows [0-9]+, -sim/domainColumns [0-9]+, -sim/domainRows [0-9]+");
  }
}

// 9999 element columns are accepted while 10000 are refused, and the grids are allocated at that
// size.
TEST(Substrate, LargestAcceptedGeometryBuilds) {
  RigSimulator sim;
  OspreySubstrate* s = Bare(sim, Geo(9999, 1, 1, 1, 1, 1));
  EXPECT_EQ(s->totalColumns, 9999u);
  EXPECT_EQ(s->clusters.size(), 9999u);
}
