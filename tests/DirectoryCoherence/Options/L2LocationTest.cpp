// The L2 option set of directory mode: one bank per cluster position along
// the grid's four edges in the detailed simulator, the bank of an address
// mapped to its cluster, and the geometry the bank count must suit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "OptionsTestRig.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "tests/Support/MeshDouble.h"

namespace {

using DirectoryCoherence::DCL2CacheOptions;
using dcopttest::KeyValues;
using dcopttest::MakeOsprey;

// Formats a grid label such as "8x8" for the scoped traces.
std::string Grid(uint32_t rows, uint32_t cols) { return std::to_string(rows) + "x" + std::to_string(cols); }

// One worked example: the grid, an address, the bank it must map to, and the row and column of
// that bank's cluster.
struct Case {
  uint32_t rows;
  uint32_t cols;
  uint64_t address;
  uint32_t bank;
  uint32_t row;
  uint32_t column;
};

// The worked examples: 64-byte blocks, bank field just above the byte bits.
const Case kCases[] = {
    {8, 8, 0x0, 0, 0, 0},     {8, 8, 0x3F, 0, 0, 0},    {8, 8, 0x40, 1, 0, 1},    {8, 8, 0x1C0, 7, 0, 7},
    {8, 8, 0x200, 8, 0, 7},   {8, 8, 0x3C0, 15, 7, 7},  {8, 8, 0x400, 16, 7, 0},  {8, 8, 0x5C0, 23, 7, 7},
    {8, 8, 0x600, 24, 0, 0},  {8, 8, 0x7C0, 31, 7, 0},  {8, 8, 0x800, 0, 0, 0},   {8, 8, 0x1640, 25, 1, 0},
    {8, 8, 0x9A40, 9, 1, 7},  {4, 12, 0x200, 8, 0, 8},  {4, 12, 0x3C0, 15, 3, 11}, {4, 12, 0x400, 16, 3, 0},
    {4, 12, 0x600, 24, 3, 8}, {4, 12, 0x7C0, 31, 3, 0}, {2, 2, 0x1C0, 7, 1, 0},
};

// Each case builds its own simulator with that grid. After SetMesh the bank count is 2 × (rows +
// cols): 32 for both 8x8 and 4x12, and 8 for 2x2.
TEST(DCL2CacheOptions, MapsEveryWorkedAddressToItsBankAndCluster) {
  for (const Case& c : kCases) {
    auto sim = MakeOsprey({{"-sim/rows", std::to_string(c.rows)}, {"-sim/cols", std::to_string(c.cols)}});
    DCL2CacheOptions l2(sim.get(), "L2Cache");
    l2.SetMesh(*sim);
    SCOPED_TRACE(Grid(c.rows, c.cols) + " address " + std::to_string(c.address));
    EXPECT_EQ(l2.numBanks, 2 * (c.rows + c.cols));
    // For 32 banks the bank is address bits 6–10. For example, 0x1640 >> 6 = 89, and 89 & 31 = 25.
    EXPECT_EQ(l2.BankIndexForAddress(c.address), c.bank);
    const Location where = l2.L2LocationForAddress(c.address);
    EXPECT_EQ(where.row, c.row);
    EXPECT_EQ(where.column, c.column);
  }
}

// Corners host two banks, other edge clusters one, inner clusters none; the
// bottom and left edges run left to right and top to bottom.
TEST(DCL2CacheOptions, EveryEdgeClusterHostsItsBanksAndCornersTwo) {
  // Grids include one that is a single row (1x3) and one with no inner cluster (2x2).
  const struct {
    uint32_t rows, cols;
  } grids[] = {{8, 8}, {4, 12}, {2, 2}, {1, 3}};
  for (const auto& g : grids) {
    SCOPED_TRACE(Grid(g.rows, g.cols));
    auto sim = MakeOsprey({{"-sim/rows", std::to_string(g.rows)}, {"-sim/cols", std::to_string(g.cols)}});
    DCL2CacheOptions l2(sim.get(), "L2Cache");
    l2.SetMesh(*sim);
    ASSERT_EQ(l2.SubstrateRows(), g.rows);
    ASSERT_EQ(l2.SubstrateCols(), g.cols);
    const uint32_t R = g.rows, C = g.cols;
    std::map<std::pair<uint32_t, uint32_t>, std::set<uint32_t>> banksAt;
    // at returns a copy of the set, and operator[] adds an empty entry for a cluster with no bank.
    auto at = [&banksAt](uint32_t row, uint32_t column) { return banksAt[std::make_pair(row, column)]; };
    typedef std::set<uint32_t> Banks;
    for (uint32_t b = 0; b < l2.numBanks; b++) {
      // Shifting b to bankIndexBaseBit puts b in the bank field with every other bit zero.
      const Location l = l2.L2LocationForAddress(uint64_t(b) << l2.bankIndexBaseBit);
      ASSERT_LT(l.row, R);
      ASSERT_LT(l.column, C);
      banksAt[std::make_pair(l.row, l.column)].insert(b);
    }
    for (const auto& where : banksAt) {
      const bool edge = where.first.first == 0 || where.first.first == R - 1 || where.first.second == 0 ||
                        where.first.second == C - 1;
      EXPECT_TRUE(edge) << "bank on an inner cluster";
    }
    // The corner numbers hold only with at least two rows and two columns. In 8x8 they are: banks
    // 0 and 24 at (0,0), 7 and 8 at (0,7), 15 and 23 at (7,7), 16 and 31 at (7,0).
    if (R > 1 && C > 1) {
      EXPECT_EQ(at(0, 0), (Banks{0, 2 * C + R}));
      EXPECT_EQ(at(0, C - 1), (Banks{C - 1, C}));
      EXPECT_EQ(at(R - 1, C - 1), (Banks{C + R - 1, 2 * C + R - 1}));
      EXPECT_EQ(at(R - 1, 0), (Banks{C + R, 2 * C + 2 * R - 1}));
    }
    // With three or more rows, (1,0) is a left-edge cluster but not a corner, and it holds only
    // the left edge's second bank.
    if (R > 2) {
      EXPECT_EQ(at(1, 0), (Banks{2 * C + R + 1}));
    }
  }
}

// The default grid gives 32 banks of 64-byte blocks, so the bank field repeats every 32 × 64 =
// 2048 bytes.
TEST(DCL2CacheOptions, AddressesOfOneBlockShareAPositionAndTwoKiBApartShareABank) {
  auto sim = MakeOsprey();
  DCL2CacheOptions l2(sim.get(), "L2Cache");
  l2.SetMesh(*sim);
  for (uint64_t a = 0x1000; a < 0x1000 + 64 * 40; a += 64) {
    const Location first = l2.L2LocationForAddress(a);
    EXPECT_EQ(l2.L2LocationForAddress(a + 63), first);
    EXPECT_EQ(l2.BankIndexForAddress(a + 2048), l2.BankIndexForAddress(a));
    EXPECT_EQ(l2.L2LocationForAddress(a + 2048), first);
  }
}

// The option's 4 is overridden. Bank bits start at 6, the mask 0x7C0 covers bits 6–10 for 32
// banks, and 256 blocks / 32 banks = 8 blocks a bank.
TEST(DCL2CacheOptions, TheGridReplacesTheBankOption) {
  auto sim = MakeOsprey({{"-sim/L2Cache/numBanks", "4"}});
  DCL2CacheOptions l2(sim.get(), "L2Cache");
  l2.SetMesh(*sim);
  EXPECT_EQ(l2.numBanks, 32u);
  EXPECT_EQ(l2.bankIndexBaseBit, 6u);
  EXPECT_EQ(l2.bankIndexMask, 0x7C0u);
  EXPECT_EQ(l2.numBlocksPerBank, 8u);
}

// A mesh that is not the simulator, not even a domain, sets the banks as the
// detailed simulator does.
TEST(DCL2CacheOptions, OnAnyMeshTheBanksFollowItsGrid) {
  Domain sim(dcopttest::MakeOptions({{"-sim/L2Cache/numBanks", "4"}}), "sim");
  DCL2CacheOptions l2(&sim, "L2Cache");
  // The double takes columns first: the expectations read 4 rows and 12 columns.
  const testsupport::MeshDouble mesh(12, 4);
  l2.SetMesh(mesh);
  EXPECT_EQ(l2.numBanks, 32u);
  EXPECT_EQ(l2.SubstrateRows(), 4u);
  EXPECT_EQ(l2.SubstrateCols(), 12u);
  // Location(11, 3) is row 3, column 11, which is bank 15 at the bottom-right corner. 0x7C0 is
  // bank 31, the last of the left edge, at row 3, column 0.
  EXPECT_EQ(l2.L2LocationForAddress(0x3C0), Location(11, 3));
  EXPECT_EQ(l2.L2LocationForAddress(0x7C0), Location(0, 3));
}

// One row and 2^31 columns give 2 × (1 + 2^31) banks, which overflows 32 bits.
TEST(DCL2CacheOptionsDeathTest, AMeshWithMoreBanksThan32BitsHoldEndsTheRun) {
  Domain sim(OptionSet(), "sim");
  DCL2CacheOptions l2(&sim, "L2Cache");
  const testsupport::MeshDouble mesh(0x80000000u, 1);
  EXPECT_EXIT(l2.SetMesh(mesh), testing::ExitedWithCode(1),
              "Illegal machine geometry for coherence mode \"directory\": 1 cluster rows and 2147483648 columns "
              "give 4294967298 L2 banks \\(-sim/L2Cache/numBanks\\); at most 2147483648 are possible");
}

// Without SetMesh, the bank option's value stands and the grid is 0 x 0.
TEST(DCL2CacheOptions, WithoutAMeshTheBankOptionStays) {
  Domain sim(dcopttest::MakeOptions({{"-sim/L2Cache/numBanks", "4"}}), "sim");
  DCL2CacheOptions l2(&sim, "L2Cache");
  EXPECT_EQ(l2.numBanks, 4u);
  EXPECT_EQ(l2.SubstrateRows(), 0u);
  EXPECT_EQ(l2.SubstrateCols(), 0u);
}

// The option's value is still checked against numBlocks (256) and ends the run, although SetMesh
// would replace 3 with the grid's 32.
TEST(DCL2CacheOptionsDeathTest, ABankOptionThatCannotBeAGeometryStopsTheRunEvenThoughItIsReplaced) {
  EXPECT_EXIT(
      {
        auto sim = MakeOsprey({{"-sim/L2Cache/numBanks", "3"}});
        DCL2CacheOptions l2(sim.get(), "L2Cache");
        l2.SetMesh(*sim);
      },
      testing::ExitedWithCode(1),
      "^Illegal value 3 for option -sim/L2Cache/numBanks: the banks hold equal shares of the blocks, so the count "
      "must divide numBlocks \\(256\\)\n$");
}

// Each case changes the default 8x8 geometry so that the grid's bank count no longer suits it. The
// message is matched as a regular expression.
TEST(DCL2CacheOptionsDeathTest, TheGridsBankCountMustSuitTheGeometry) {
  const struct {
    KeyValues kv;
    const char* message;
  } cases[] = {
      // 2 x (8 + 8) = 32 banks do not divide 48 blocks.
      {{{"-sim/L2Cache/numBlocks", "48"}}, "numBanks \\(32\\) does not divide numBlocks \\(48\\) evenly"},
      // 2 x (3 + 2) = 10 banks: not a power of two.
      {{{"-sim/rows", "3"}, {"-sim/cols", "2"}, {"-sim/L2Cache/numBlocks", "320"}},
       "Expected a power of 2, got 10"},
      // 256 / 32 = 8 blocks a bank, not divided by 16 sets.
      {{{"-sim/L2Cache/associativity", "16"}},
       "associativity \\(16\\) does not divid numBlocksPerBank \\(8\\) evenly"},
  };
  for (const auto& c : cases) {
    EXPECT_DEATH(
        {
          auto sim = MakeOsprey(c.kv);
          DCL2CacheOptions l2(sim.get(), "L2Cache");
          l2.SetMesh(*sim);
        },
        c.message);
  }
}

// L2LocationForAddress asserts that the bank index is below SubstrateRows(), and without a mesh
// that is 0.
TEST(DCL2CacheOptionsDeathTest, ABankBeyondTheEdgesFailsTheAssertion) {
  // Without a mesh the grid is 0 x 0: no bank has a place.
  EXPECT_DEATH(
      {
        Domain sim(OptionSet(), "sim");
        DCL2CacheOptions l2(&sim, "L2Cache");
        l2.L2LocationForAddress(0);
      },
      "bankIndex < SubstrateRows\\(\\)");
}

}  // namespace
