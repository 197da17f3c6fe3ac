// The striped-location cursor: its two orders, the snake walk, the frozen
// levels, Skip, the global location and the text.
#include <gtest/gtest.h>

#include <string>

#include "Trellis/Dataflow/StripableLocation.h"

namespace {

// Fixed sizes: substrate in clusters, cluster in domains, domain in PEs, each as columns and rows.
// ElementAt returns null, so only the cursor arithmetic runs.
class Grid : public StripeGeometry {
 public:
  Grid(uint32_t sc, uint32_t sr, uint32_t cc, uint32_t cr, uint32_t dc, uint32_t dr)
      : sc(sc), sr(sr), cc(cc), cr(cr), dc(dc), dr(dr) {}
  uint32_t SubstrateColumns() const override { return sc; }
  uint32_t SubstrateRows() const override { return sr; }
  uint32_t ClusterColumns() const override { return cc; }
  uint32_t ClusterRows() const override { return cr; }
  uint32_t DomainColumns() const override { return dc; }
  uint32_t DomainRows() const override { return dr; }
  AbstractProcessingElement* ElementAt(const Location&) const override { return nullptr; }
  uint32_t sc, sr, cc, cr, dc, dr;
};

// 8 by 8 clusters of 2 by 2 domains of 4 by 2 PEs: with two slots a domain holds 16 positions, a
// cluster 64, the machine 4096.
const Grid kDefault(8, 8, 2, 2, 4, 2);

// Renders the cursor as cluster/domain/PE/slot, each location as column,row.
std::string Pos(const StripableLocation& l) {
  char b[64];
  std::snprintf(b, sizeof b, "%u,%u/%u,%u/%u,%u/%u", l.cluster.column, l.cluster.row, l.domain.column,
                l.domain.row, l.pe.column, l.pe.row, l.virtNumber);
  return b;
}

}  // namespace

TEST(StripableLocation, WalksTheDefaultMachineInBothOrders) {
  struct Row {
    int step;
    const char* exp4;
    const char* exp6;
  } rows[] = {
      {0, "0,0/0,0/0,0/0", "0,0/0,0/0,0/0"},   {1, "0,0/0,0/1,0/0", "0,0/0,0/0,0/1"},
      {2, "0,0/0,0/2,0/0", "0,0/0,0/1,0/0"},   {4, "0,0/0,0/0,1/0", "0,0/0,0/2,0/0"},
      {8, "0,0/0,0/0,0/1", "0,0/0,0/0,1/0"},   {16, "0,0/1,0/0,0/0", "0,0/1,0/0,0/0"},
      {32, "0,0/0,1/0,0/0", "0,0/0,1/0,0/0"},  {64, "1,0/0,0/0,0/0", "1,0/0,0/0,0/0"},
      {448, "7,0/0,0/0,0/0", "7,0/0,0/0,0/0"}, {512, "7,1/0,0/0,0/0", "7,1/0,0/0,0/0"},
      {576, "6,1/0,0/0,0/0", "6,1/0,0/0,0/0"}, {4096, "0,0/0,0/0,0/0", "0,0/0,0/0,0/0"},
  };
  // exp4 steps PE column, then PE row, then slot; exp6 steps the slot first, then PE column and
  // row. Step 8 is slot 1 in exp4 but PE 0,1 in exp6. Both then carry into domain column, domain
  // row and cluster.
  for (const char* style : {"exp4", "exp6"}) {
    StripableLocation l(2, &kDefault, true, style);
    int at = 0;
    for (const Row& r : rows) {
      // Each row is reached by advancing from the previous row's step, so the table holds
      // cumulative step counts.
      l.Advance(r.step - at, true, true, true, true);
      at = r.step;
      EXPECT_EQ(Pos(l), std::string(style[3] == '4' ? r.exp4 : r.exp6)) << style << " step " << r.step;
      // Step 448 is cluster 7,0 at the right edge; the next cluster step drops a row and turns the
      // snake, so step 576 is at 6,1.
      if (r.step == 512) {
        EXPECT_EQ(l.deltaH, -1);
      }
      // 4096 steps cover all 64 clusters and wrap to the origin with the direction rightwards
      // again.
      if (r.step == 4096) {
        EXPECT_EQ(l.deltaH, 1);
      }
    }
  }
}

TEST(StripableLocation, AdvanceByCountIsThatManySingleSteps) {
  StripableLocation a(2, &kDefault, true, "exp4"), b(a);
  a.Advance(3, true, true, true, true);
  for (int k = 0; k < 3; k++) b.Advance(true, true, true, true);
  EXPECT_EQ(Pos(a), Pos(b));
  StripableLocation c(a);
  // Counts of zero and below leave the cursor where it was.
  c.Advance(0, true, true, true, true);
  c.Advance(-4, true, true, true, true);
  EXPECT_EQ(Pos(c), Pos(a));
}

TEST(StripableLocation, ClearFlagsFreezeTheirDigitsButLetCarriesThrough) {
  // With advVirt clear, slot 0 passes the carry on to the domain.
  StripableLocation l(2, &kDefault, false, "exp4");
  l.Advance(8, true, true, true, false);
  EXPECT_EQ(Pos(l), "0,0/1,0/0,0/0");
  // At slot 1 the PE digits wrap and the step ends in the same domain.
  StripableLocation m(2, &kDefault, false, "exp4");
  m.virtNumber = 1;
  m.Advance(8, true, true, true, false);
  EXPECT_EQ(Pos(m), "0,0/0,0/0,0/1");
  // With advDomain clear a cursor in domain 1,0 never leaves it.
  StripableLocation n(2, &kDefault, false, "exp6");
  n.domain = Location(1, 0);
  n.Advance(100, true, false, true, true);
  EXPECT_EQ(n.domain, Location(1, 0));
  EXPECT_EQ(n.cluster, Location(0, 0));
  // All flags clear: nothing moves, except the turn of a snake at the edge.
  StripableLocation s(2, &kDefault, true, "exp4");
  // Column 7 is the last of eight, so even an all-clear step turns the direction.
  s.cluster = Location(7, 3);
  s.Advance(false, false, false, false);
  EXPECT_EQ(Pos(s), "7,3/0,0/0,0/0");
  EXPECT_EQ(s.deltaH, -1);
}

TEST(StripableLocation, ClusterStepsWithoutSnakeFollowTheDiagonal) {
  StripableLocation l(1, &kDefault, false, "exp6");
  for (unsigned k = 1; k <= 8; k++) {
    // With one slot a cluster holds 1·8·4 = 32 positions, so each advance of 32 moves one cluster;
    // without snake the cluster moves along the diagonal and wraps to 0,0 after eight.
    l.Advance(32, true, true, true, true);
    EXPECT_EQ(l.cluster, Location(k % 8, k % 8));
  }
  // One column of clusters with snake on: every cluster step turns.
  const Grid column(1, 3, 1, 1, 1, 1);
  // Each row is a single cluster, so every step is a turn and deltaH alternates.
  StripableLocation c(1, &column, true, "exp4");
  c.Advance(true, true, true, true);
  EXPECT_EQ(c.deltaH, -1);
  EXPECT_EQ(c.cluster, Location(0, 1));
  c.Advance(true, true, true, true);
  EXPECT_EQ(c.deltaH, 1);
  EXPECT_EQ(c.cluster, Location(0, 2));
}

TEST(StripableLocation, OneSlotMakesBothOrdersTheSame) {
  StripableLocation a(1, &kDefault, true, "exp4"), b(1, &kDefault, true, "exp6");
  // 700 steps pass more than two cluster rows of 256 positions, so turns are compared too.
  for (int k = 0; k < 700; k++) {
    a.Advance(true, true, true, true);
    b.Advance(true, true, true, true);
    ASSERT_EQ(Pos(a), Pos(b)) << k;
  }
}

TEST(StripableLocation, SkipWrapsEachLevelWithoutCarry) {
  StripableLocation l(2, &kDefault, true, "exp4");
  l.cluster = Location(7, 7);
  l.domain = Location(1, 0);
  l.pe = Location(3, 1);
  l.virtNumber = 1;
  // Cluster 7+1 wraps to 0 in both directions; zero offsets leave the other levels, and no carry
  // reaches a higher level.
  l.Skip(Location(1, 1), Location(0, 0), Location(0, 0), 0);
  EXPECT_EQ(Pos(l), "0,0/1,0/3,1/1");
  // Domain 1+0, 0+1 gives 0,1; PE (3+2) mod 4 = 1 and (1+1) mod 2 = 0; slot (1+3) mod 2 = 0.
  l.Skip(Location(0, 0), Location(1, 1), Location(2, 1), 3);
  EXPECT_EQ(Pos(l), "0,0/0,1/1,0/0");
}

TEST(StripableLocation, GlobalLocationAndText) {
  StripableLocation l(2, &kDefault, true, "exp4");
  l.cluster = Location(3, 2);
  l.domain = Location(1, 1);
  l.pe = Location(2, 1);
  // Column 30 and row 11: each level is scaled by the size of the level below and added.
  EXPECT_EQ(l.GetPELocation(), Location((3 * 2 + 1) * 4 + 2, (2 * 2 + 1) * 2 + 1));
  StripableLocation origin(2, &kDefault, true, "exp4");
  const std::string text = origin.ToString();
  // Three bracketed locations of two five-wide fields, 15 characters each, then the slot and a
  // space: 45+2 = 47.
  EXPECT_EQ(text.size(), 47u);
  EXPECT_EQ(text, "(    0,     0) (    0,     0) (    0,     0) 0 ");
}

TEST(StripableLocation, AnUnknownStyleEndsTheRunAtTheFirstStep) {
  StripableLocation l(2, &kDefault, true, "exp5");
  // Construction accepts the style; the check comes at the first Advance, which ends the process.
  EXPECT_DEATH(l.Advance(true, true, true, true), "StripableLocation: unrecognized stripe style");
}
