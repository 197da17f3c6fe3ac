// Cache options: the declared options, the derived geometry and the values
// that end the run at construction.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CommandLineOption.h"
#include "StructureRig.h"

using namespace cachestructure;

namespace {

// Collects the keys of every declared option whose path contains the cache options segment or the
// transaction monitor segment, in the global list's order. Keeping that order lets the declaration
// test compare whole vectors. Any other option is dropped, and the result is empty if none match.
std::vector<std::string> DeclaredOptionNames(const Domain& sim) {
  std::vector<std::string> names;
  for (const CommandLineOption* o : sim.GlobalOptionList())
    if (o->Key().find("/cacheOptions/") != std::string::npos ||
        o->Key().find("/CacheTransactionMonitor/") != std::string::npos)
      names.push_back(o->Key());
  return names;
}

}  // namespace

// With no options set, 256 blocks in one bank with one set put all 256 frames in that set. A
// 64-byte block takes 6 offset bits, so the byte mask is 0x3F. With no bank or set bits, the tag
// starts right at bit 6.
TEST(CacheGeometry, DefaultsAreOneBankWithOneFullyAssociativeSetOf256Frames) {
  Rig rig({}, false);
  const CacheOptions& o = *rig.options;
  EXPECT_EQ(o.ReadHitLatency(), 1u);
  EXPECT_EQ(o.WriteHitLatency(), 1u);
  EXPECT_EQ(o.NumReadPortsPerBank(), 0u);
  EXPECT_EQ(o.NumWritePortsPerBank(), 0u);
  EXPECT_EQ(o.NumReadWritePortsPerBank(), 1u);
  EXPECT_EQ(o.NumControlPortsPerBank(), 1u);
  EXPECT_EQ(o.NumCacheBanks(), 1u);
  EXPECT_EQ(o.NumBlocks(), 256u);
  EXPECT_EQ(o.BlockSize(), 64u);
  EXPECT_EQ(o.NumSetsPerBank(), 1u);
  EXPECT_EQ(o.NumBlocksPerBank(), 256u);
  EXPECT_EQ(o.NumBlocksPerSet(), 256u);
  EXPECT_EQ(o.EvictionPolicyName(), "LRU");
  EXPECT_EQ(o.NumByteIndexBits(), 6u);
  EXPECT_EQ(o.NumBankIndexBits(), 0u);
  EXPECT_EQ(o.NumSetIndexBits(), 0u);
  EXPECT_EQ(o.TagBaseBit(), 6u);
  EXPECT_EQ(o.ByteIndexMask(), 0x3Fu);
  EXPECT_EQ(o.BankIndexMask(), 0u);
  EXPECT_EQ(o.SetIndexMask(), 0u);
  // Both masks clear only the 6 offset bits, since no index bits lie between the offset and the
  // tag.
  EXPECT_EQ(o.BlockAddressMask(), ~uint64_t(0x3F));
  EXPECT_EQ(o.BlockTagMask(), ~uint64_t(0x3F));
  // With zero bank and set bits, every address lands in bank 0, set 0, the all-ones address
  // included.
  for (TrellisAddress a : {0x0ull, 0x40ull, 0x1234567ull, ~0ull}) {
    EXPECT_EQ(o.BankIndexForAddress(a), 0u) << a;
    EXPECT_EQ(o.SetIndexForAddress(a), 0u) << a;
  }
}

// The expected keys are the eleven cache options in declaration order, then the two monitor
// options. Because whole vectors are compared, declaring any of them in another order or under
// another component fails here.
TEST(CacheGeometry, OptionsAreDeclaredInOrderUnderTheComponentsName) {
  Rig rig({}, false);
  std::vector<std::string> expected;
  for (const char* n : {"readHitLatency", "writeHitLatency", "numReadPortsPerBank", "numWritePortsPerBank",
                        "numReadWritePortsPerBank", "numControlPortsPerBank", "numBanks", "numBlocks", "blockSize",
                        "associativity", "evictionPolicy"})
    expected.push_back(CacheKey(n));
  expected.push_back(MonitorKey("expireTransactions"));
  expected.push_back(MonitorKey("maxTransactionCycles"));
  EXPECT_EQ(DeclaredOptionNames(rig.sim), expected);
}

// Worked layout: 32-byte blocks give offset bits 0 to 4, and 4 banks take bits 5 and 6 (mask
// 0x60). 256 / 4 = 64 blocks per bank, in 8 sets of 8, so the set takes bits 7 to 9 (mask 0x380).
// The tag begins at bit 10, and the block index joins bank and set bits: 0x60 | 0x380 = 0x3E0.
TEST(CacheGeometry, FourBanksOfEightSetsSplitTheAddressAboveThe32ByteOffset) {
  Rig rig({{CacheKey("numBlocks"), "256"},
           {CacheKey("numBanks"), "4"},
           {CacheKey("associativity"), "8"},
           {CacheKey("blockSize"), "32"}},
          false);
  const CacheOptions& o = *rig.options;
  EXPECT_EQ(o.NumBlocksPerBank(), 64u);
  EXPECT_EQ(o.NumBlocksPerSet(), 8u);
  EXPECT_EQ(o.BankIndexBaseBit(), 5u);
  EXPECT_EQ(o.BankIndexMask(), 0x60u);
  EXPECT_EQ(o.SetIndexBaseBit(), 7u);
  EXPECT_EQ(o.SetIndexMask(), 0x380u);
  EXPECT_EQ(o.TagBaseBit(), 10u);
  EXPECT_EQ(o.NumBlockIndexBits(), 5u);
  EXPECT_EQ(o.BlockIndexMask(), 0x3E0u);
  EXPECT_EQ(o.BlockTagMask(), ~uint64_t(0x3FF));
  EXPECT_EQ(o.BlockAddressMask(), ~uint64_t(0x1F));
  // Each case traces an address through that layout. For 0xABCDE5 the low ten bits are 0x1E5,
  // giving bank 3, set 3 and block index 0x1E0 >> 5 = 0xF, which equals bank + set * 4. 0x400 has
  // only tag bits set, so all three values are 0.
  const struct {
    TrellisAddress address;
    uint32_t bank, set, blockIndex;
  } cases[] = {
      {0x0, 0, 0, 0},          {0x1F, 0, 0, 0},         {0x20, 1, 0, 1},          {0x60, 3, 0, 3},
      {0x80, 0, 1, 4},         {0x3E0, 3, 7, 31},       {0x400, 0, 0, 0},         {0xABCDE5, 3, 3, 0xF},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(o.BankIndexForAddress(c.address), c.bank) << std::hex << c.address;
    EXPECT_EQ(o.SetIndexForAddress(c.address), c.set) << std::hex << c.address;
    EXPECT_EQ(o.BlockIndex(c.address), c.blockIndex) << std::hex << c.address;
    // BlockAddress keeps the tag and index bits and clears only the 5 offset bits.
    EXPECT_EQ(o.BlockAddress(c.address), c.address & ~uint64_t(0x1F)) << std::hex << c.address;
  }
}

// Here associativity counts the sets of a bank: 96 blocks / 2 banks = 48 per bank, split into 4
// sets of 12. 12 is no power of two, yet the rig is built. Every frame's in-set index runs 0 to
// 11, and all free counts start full.
TEST(CacheGeometry, BlockCountsNeedNotBePowersOfTwo) {
  Rig rig({{CacheKey("numBlocks"), "96"}, {CacheKey("numBanks"), "2"}, {CacheKey("associativity"), "4"}});
  EXPECT_EQ(rig.options->NumBlocksPerBank(), 48u);
  EXPECT_EQ(rig.options->NumBlocksPerSet(), 12u);
  ASSERT_EQ(rig.cache->NumBanks(), 2u);
  for (uint32_t b = 0; b < 2; b++) {
    ASSERT_EQ(rig.Bank(b).Sets().size(), 4u);
    for (uint32_t s = 0; s < 4; s++) {
      const auto& frames = rig.Set(b, s).GetBlockVector();
      ASSERT_EQ(frames.size(), 12u);
      // Frames are numbered by their position in the set's vector.
      for (uint32_t f = 0; f < 12; f++) EXPECT_EQ(frames[f]->GetBlockSetIndex(), f);
      EXPECT_EQ(rig.Set(b, s).NumFreeBlocks(), 12u);
    }
    EXPECT_EQ(rig.Bank(b).NumFreeBlocks(), 48u);
  }
  EXPECT_EQ(rig.cache->NumFreeBlocks(), 96u);
}

// 64 blocks, 2 banks and 4 sets per bank, with 64-byte blocks, put the bank at bit 6 and the set
// at bits 7 and 8, so the block index has 3 bits. The expected values place the frame number above
// those bits. Unloaded, frame 3 gives 3 << 3 = 24. After loading an address in bank 1, set 2, the
// block index is 1 + 2 * 2 = 5, giving 24 | 5 = 29.
TEST(CacheGeometry, BlockIdentifierJoinsBankSetAndFrame) {
  Rig rig({{CacheKey("numBlocks"), "64"}, {CacheKey("numBanks"), "2"}, {CacheKey("associativity"), "4"}});
  CacheBlock& frame = rig.Frame(1, 2, 3);
  // Never loaded: the address is 0, so only the frame number shows.
  EXPECT_EQ(frame.GetBlockIndex(), 0u);
  EXPECT_EQ(frame.GetBlockIdentifier(), 3u << 3);
  // The address is built from tag 0x55 at bit 9, set 2, bank 1 and offset 0x11. The two asserts
  // confirm that split before the fill.
  const TrellisAddress a = (TrellisAddress(0x55) << 9) | (2u << 7) | (1u << 6) | 0x11;
  ASSERT_EQ(rig.options->BankIndexForAddress(a), 1u);
  ASSERT_EQ(rig.options->SetIndexForAddress(a), 2u);
  Fill(frame, a);
  EXPECT_EQ(frame.GetBlockIndex(), 1u + 2u * 2u);
  EXPECT_EQ(frame.GetBlockIdentifier(), 29u);
}

// ------------------------------------------------- values that end the run

struct RefusedCase {
  // name becomes the instantiated test's suffix; options are the keys set before the rig is built.
  const char* name;
  KeyValues options;
  const char* message;  // a regular expression over the error output
};

class CacheGeometryRefused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(CacheGeometryRefused, EndsTheRunAtConstructionWithItsMessage) {
  const RefusedCase& c = GetParam();
  // EXPECT_EXIT builds the rig in a child process, so the exit with code 1 and its message happen
  // there while the test process goes on.
  EXPECT_EXIT({ Rig rig(c.options, false); }, ::testing::ExitedWithCode(1), c.message);
}

// The name generator turns each case's name into its test name, so every name must be unique and a
// valid identifier.
INSTANTIATE_TEST_SUITE_P(
    Texts, CacheGeometryRefused,
    ::testing::Values(
        RefusedCase{"BanksLeaveARemainder",
                    {{CacheKey("numBlocks"), "100"}, {CacheKey("numBanks"), "8"}},
                    "^Illegal value 8 for option -sim/cacheOptions/numBanks: the banks hold equal shares of the "
                    "blocks, so the count must divide numBlocks \\(100\\)\n$"},
        RefusedCase{"SetsLeaveARemainder",
                    {{CacheKey("numBlocks"), "96"}, {CacheKey("associativity"), "64"}},
                    "associativity \\(64\\) does not divid numBlocksPerBank \\(96\\) evenly"},
        RefusedCase{"AssociativityNotAPowerOfTwo",
                    {{CacheKey("numBlocks"), "96"}, {CacheKey("associativity"), "3"}},
                    "Expected a power of 2, got 3 for option -sim/cacheOptions/associativity"},
        RefusedCase{"BlockSizeNotAPowerOfTwo", {{CacheKey("blockSize"), "48"}}, "Expected a power of 2, got 48 for option -sim/cacheOptions/blockSize"},
        RefusedCase{"BlockSizeZero", {{CacheKey("blockSize"), "0"}}, "Expected a power of 2, got 0 for option -sim/cacheOptions/blockSize"},
        // Decided: a block holds at most 4096 bytes, as every protocol's line.
        RefusedCase{"BlockSizeAbove4096", {{CacheKey("blockSize"), "8192"}},
                    "Illegal value 8192 for option -sim/cacheOptions/blockSize: at most 4096 bytes per block"},
        RefusedCase{"BankCountNotAPowerOfTwo",
                    {{CacheKey("numBlocks"), "96"}, {CacheKey("numBanks"), "3"}},
                    "Expected a power of 2, got 3 for option -sim/cacheOptions/numBanks"},
        // Decided: zero counts end the run before any division.
        RefusedCase{"ZeroBanks", {{CacheKey("numBanks"), "0"}},
                    "Illegal value 0 for option -sim/cacheOptions/numBanks"},
        RefusedCase{"ZeroAssociativity", {{CacheKey("associativity"), "0"}},
                    "Illegal value 0 for option -sim/cacheOptions/associativity"},
        RefusedCase{"ZeroBlocks", {{CacheKey("numBlocks"), "0"}},
                    "Illegal value 0 for option -sim/cacheOptions/numBlocks"},
        // Decided: latencies of 2^31 cycles or more would wrap as delays.
        RefusedCase{"ReadHitLatencyOf2To31", {{CacheKey("readHitLatency"), "2147483648"}},
                    "Illegal value 2147483648 for option -sim/cacheOptions/readHitLatency"},
        RefusedCase{"WriteHitLatencyHuge", {{CacheKey("writeHitLatency"), "18446744073709551615"}},
                    "Illegal value 18446744073709551615 for option -sim/cacheOptions/writeHitLatency"},
        RefusedCase{"MonitorBoundOf2To31", {{MonitorKey("maxTransactionCycles"), "2147483648"}},
                    "Illegal value 2147483648 for option -sim/CacheTransactionMonitor/maxTransactionCycles"},
        // Decided: an eviction policy the registry lacks, named at construction.
        RefusedCase{"UnknownPolicy", {{CacheKey("evictionPolicy"), "FIFO"}},
                    "Unknown cache eviction policy \"FIFO\" for option -sim/cacheOptions/evictionPolicy"},
        RefusedCase{"PolicyNameIsCaseSensitive", {{CacheKey("evictionPolicy"), "lru"}},
                    "Unknown cache eviction policy \"lru\""}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// 2^31 - 1 is accepted by each of the three options, one below the refused 2^31 cases.
TEST(CacheGeometry, LatenciesJustBelow2To31AreAccepted) {
  Rig rig({{CacheKey("readHitLatency"), "2147483647"},
           {CacheKey("writeHitLatency"), "2147483647"},
           {MonitorKey("maxTransactionCycles"), "2147483647"}},
          false);
  EXPECT_EQ(rig.options->ReadHitLatency(), 2147483647u);
  EXPECT_EQ(rig.options->WriteHitLatency(), 2147483647u);
  // The monitor bound is read back from the global monitor, not from the cache options.
  EXPECT_EQ(GlobalCacheTransactionMonitor::Instance()->MaximumTransactionLifeInCycles(), 2147483647u);
}

// Starting from the defaults, setting numBanks to 32 and calling ComputeOptions redo the
// derivation. 256 / 32 = 8 blocks per bank, and the bank takes 5 bits from bit 6 (mask 0x7C0). So
// address 0x5C0 is in bank 0x5C0 >> 6 = 23, and the set begins at bit 11.
TEST(CacheGeometry, ADerivedOptionClassMayChangeTheBankCountAndDeriveAgain) {
  Rig rig({}, false);
  rig.options->numBanks = 32;
  rig.options->ComputeOptions();
  EXPECT_EQ(rig.options->NumBlocksPerBank(), 8u);
  EXPECT_EQ(rig.options->BankIndexMask(), 0x7C0u);
  EXPECT_EQ(rig.options->BankIndexForAddress(0x5C0), 23u);
  EXPECT_EQ(rig.options->SetIndexBaseBit(), 11u);
}
