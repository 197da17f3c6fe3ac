/*
 * Checks the sharing protocol's options: the 38 keys declared and their order, the geometry
 * derived for a grid of rows and columns, the address-to-index functions for 0x678 and the prime
 * hash. It also checks the refusals that end the run with exit code 1: counts that are not powers
 * of two, associativities larger than their caches, unbuildable caches, bad grids, long L2 delays
 * and stride prefetching. Machine builds a domain from key-value options, initializes it, makes
 * the Options child and then calls Initialize with the grid. The derived fields hold their
 * computed values only after that last step.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Core/CommandLineOption.h"
#include "SharingTestRig.h"

namespace {

using SharingCoherence::Options;
using sharingtest::KeyValues;
using sharingtest::MakeOptions;

// The grid defaults to 8 rows and 8 columns. The domain must be initialized before the child is
// made, and Initialize comes last.
struct Machine {
  explicit Machine(const KeyValues& kv = {}, uint32_t rows = 8, uint32_t columns = 8) : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<Options>(&sim, false);
    options->Initialize(rows, columns);
  }
  Domain sim;
  Options* options;
};

TEST(SharingOptions, DeclaresTheOptionsInOrderUnderCoherence) {
  Domain sim(OptionSet(), "sim");
  sim.Initialize();
  // Options are appended to the domain's global list, so only the entries past this count belong
  // to the new child.
  const std::size_t before = sim.GlobalOptionList().size();
  MakeChild<Options>(&sim, false);
  const char* names[] = {"cacheAssoc",
                         "cacheLines",
                         "cacheLineSize",
                         "prefetchCacheAssoc",
                         "prefetchCacheLines",
                         "l2cacheAssoc",
                         "l2cacheLines",
                         "l2cacheLineSize",
                         "cacheAssocBits",
                         "cacheLineBits",
                         "cacheLineSizeBits",
                         "cacheLineIndexMask",
                         "cacheLineAddressMask",
                         "cacheSetCount",
                         "prefetchCacheAssocBits",
                         "prefetchCacheLineBits",
                         "prefetchCacheLineIndexMask",
                         "prefetchCacheSetCount",
                         "l2cacheAssocBits",
                         "l2cacheLineBits",
                         "l2cacheLineSizeBits",
                         "l2cacheLineIndexMask",
                         "l2cacheLineAddressMask",
                         "l2cacheSetCount",
                         "localizeL2Accesses",
                         "migratorySharing",
                         "l2HitDelay",
                         "l2MissDelay",
                         "directionMask",
                         "directorySliceMask",
                         "favorSameLine",
                         "neighborDelay",
                         "supressAcks",
                         "prioritizeStores",
                         "sendDummyMessages",
                         "usePrimeHashing",
                         "doStridePrefetching",
                         "stridePrefetchingTableSize"};
  const auto& list = sim.GlobalOptionList();
  // Derived fields such as the masks are declared as options too, which is why they can be given
  // on the command line at all.
  ASSERT_EQ(list.size() - before, 38u);
  for (std::size_t i = 0; i < 38; i++) {
    EXPECT_EQ(list[before + i]->Key(), std::string("-sim/coherence/") + names[i]) << i;
    EXPECT_EQ(list[before + i]->Description(), names[i]) << i;
  }
}

TEST(SharingOptions, DefaultsDeriveTheDocumentedGeometry) {
  Machine m;
  const Options& o = *m.options;
  EXPECT_EQ(o.cacheAssoc, 4u);
  EXPECT_EQ(o.cacheLines, 256u);
  EXPECT_EQ(o.cacheLineSize, 64u);
  EXPECT_EQ(o.l2HitDelay, 20u);
  EXPECT_EQ(o.l2MissDelay, 1000u);
  EXPECT_TRUE(o.migratorySharing);
  EXPECT_TRUE(o.usePrimeHashing);
  EXPECT_TRUE(o.sendDummyMessages);
  EXPECT_FALSE(o.localizeL2Accesses);
  EXPECT_EQ(o.neighborDelay, 4u);
  EXPECT_EQ(o.stridePrefetchingTableSize, 8u);
  // Bit counts are log2 of the counts: 256 lines give 8 bits, 64-byte lines give 6 and 4 ways give
  // 2. That leaves 8 - 2 = 6 set bits: 64 sets, indexed by bits 6..11, which is 0xFC0.
  EXPECT_EQ(o.cacheLineBits, 8u);
  EXPECT_EQ(o.cacheLineSizeBits, 6u);
  EXPECT_EQ(o.cacheAssocBits, 2u);
  EXPECT_EQ(o.cacheLineIndexMask, 0xFC0u);
  EXPECT_EQ(o.cacheLineAddressMask, ~uint64_t(0x3F));
  EXPECT_EQ(o.cacheSetCount, 64u);
  // The prefetch cache has 32 lines in 2 ways, so 16 sets indexed by bits 6..9, which is 0x3C0.
  EXPECT_EQ(o.prefetchCacheLineBits, 5u);
  EXPECT_EQ(o.prefetchCacheAssocBits, 1u);
  EXPECT_EQ(o.prefetchCacheLineIndexMask, 0x3C0u);
  EXPECT_EQ(o.prefetchCacheSetCount, 16u);
  // The two direction bits sit just above the line offset, bits 6 and 7. With 8 rows the slice
  // mask is 8 - 1 = 7, shifted to bit 8.
  EXPECT_EQ(o.directionMask, 0xC0u);
  EXPECT_EQ(o.directorySliceMask, 0x700u);
  // The L2 has 2^17 lines of 128 bytes in 4 ways. That gives 2^15 sets, whose 15 index bits start
  // at bit 7: 0x3FFF80.
  EXPECT_EQ(o.l2cacheLineBits, 17u);
  EXPECT_EQ(o.l2cacheLineSizeBits, 7u);
  EXPECT_EQ(o.l2cacheAssocBits, 2u);
  EXPECT_EQ(o.l2cacheLineIndexMask, 0x3FFF80u);
  EXPECT_EQ(o.l2cacheLineAddressMask, ~uint64_t(0x7F));
  EXPECT_EQ(o.l2cacheSetCount, 32768u);
}

TEST(SharingOptions, TheWorkedExampleOf0x678) {
  Machine m;
  Options& o = *m.options;
  // 0x678 & ~0x3F = 0x640, whose line number is 0x640 >> 6 = 0x19.
  EXPECT_EQ(o.CacheLineAddress(0x678), 0x640u);
  // 0x19 has bits 0, 3 and 4 set. The clear bits among the low eight are 1, 2, 5, 6 and 7, whose
  // primes give 2 ^ 3 ^ 11 ^ 13 ^ 17 = 22.
  EXPECT_EQ(o.PrimeHash(0x19), 22u);
  EXPECT_EQ(o.CacheIndex(0x678), 22u);
  // The prefetch index is the plain masked bits: (0x678 & 0x3C0) >> 6 = 0x240 >> 6 = 9.
  EXPECT_EQ(o.PrefetchCacheIndex(0x678), 9u);
  // With 128-byte L2 lines, 0x678 & ~0x7F = 0x600, and (0x600 & 0x3FFF80) >> 7 = 12.
  EXPECT_EQ(o.L2CacheLineAddress(0x678), 0x600u);
  EXPECT_EQ(o.L2CacheIndex(0x678), 12u);
  // (0x678 & 0xC0) >> 6 = 1, and (0x678 & 0x700) >> 8 = 6.
  EXPECT_EQ(o.GetDirectionIndex(0x678), 1u);
  EXPECT_EQ(o.GetSliceIndex(0x678), 6u);
  // Without the hash, the index is the raw line-number bits, 0x19 = 25.
  o.usePrimeHashing = false;
  EXPECT_EQ(o.CacheIndex(0x678), 25u);
}

TEST(SharingOptions, PrimeHashOverTheClearBitsOfTheLowLineNumberBits) {
  Machine m;
  const Options& o = *m.options;
  // Line number 0: every bit clear, 1^2^3^5^7^11^13^17.
  EXPECT_EQ(o.CacheIndex(0x0), 21u);
  // Low 8 bits of the line number all set.
  EXPECT_EQ(o.CacheIndex(0x3FC0), 0u);
  // Bits at and above cacheLineBits are ignored.
  EXPECT_EQ(o.CacheIndex(0x4000), 21u);
  // PrimeHash takes a line number, not an address. 0x100 differs from 0 only in bit 8, above
  // cacheLineBits.
  EXPECT_EQ(o.PrimeHash(0x100), o.PrimeHash(0));
  // Every byte of a line maps with the line.
  for (uint64_t line : {0x0ull, 0x640ull, 0x12345680ull})
    for (uint64_t b = 0; b < 64; b += 7) EXPECT_EQ(o.CacheIndex(line + b), o.CacheIndex(line)) << line << "+" << b;
  // Entry 0 is 1 rather than a prime, and the table reaches at least index 64.
  EXPECT_EQ(Options::kPrimes[0], 1u);
  EXPECT_EQ(Options::kPrimes[31], 127u);
  EXPECT_EQ(Options::kPrimes[64], 311u);
}

TEST(SharingOptions, SixRowsGiveOnlySlicesWithinTheMaskOfFive) {
  Machine m({}, 6, 8);
  // With 6 rows the slice mask is 6 - 1 = 5, binary 101, at bit 8.
  EXPECT_EQ(m.options->directorySliceMask, uint64_t(5) << 8);
  std::set<uint32_t> slices;
  // Stepping by one 64-byte line through 64 KiB covers every combination of bits 8..10. Masking
  // with 101 can only give 0, 1, 4 or 5.
  for (uint64_t a = 0; a < 0x10000; a += 0x40) slices.insert(m.options->GetSliceIndex(a));
  EXPECT_EQ(slices, (std::set<uint32_t>{0, 1, 4, 5}));
}

TEST(SharingOptions, GivenDerivedValuesAreReplacedByInitialize) {
  Machine m(KeyValues{{"-sim/coherence/cacheSetCount", "3"},
                      {"-sim/coherence/directionMask", "1"},
                      {"-sim/coherence/directorySliceMask", "1"},
                      {"-sim/coherence/cacheLineIndexMask", "5"}});
  // Each given derived value was overwritten with the one computed from the geometry.
  EXPECT_EQ(m.options->cacheSetCount, 64u);
  EXPECT_EQ(m.options->directionMask, 0xC0u);
  EXPECT_EQ(m.options->directorySliceMask, 0x700u);
  EXPECT_EQ(m.options->cacheLineIndexMask, 0xFC0u);
}

TEST(SharingOptions, OneFullyAssociativeSet) {
  Machine m(KeyValues{{"-sim/coherence/cacheAssoc", "256"}, {"-sim/coherence/usePrimeHashing", "false"}});
  // 256 ways over 256 lines make one set, so with hashing off every address indexes set 0.
  EXPECT_EQ(m.options->cacheSetCount, 1u);
  for (uint64_t a : {0x0ull, 0x678ull, 0xFFFFFFFFFFFFull}) EXPECT_EQ(m.options->CacheIndex(a), 0u);
}

TEST(SharingOptions, CountToBits) {
  // CountToBits returns log2 of a power of two and asserts on anything else, including 0.
  EXPECT_EQ(Options::CountToBits(1), 0u);
  EXPECT_EQ(Options::CountToBits(64), 6u);
  EXPECT_EQ(Options::CountToBits(0x80000000u), 31u);
  EXPECT_DEATH(Options::CountToBits(0), "\\(1u << i\\) == count");
  EXPECT_DEATH(Options::CountToBits(96), "\\(1u << i\\) == count");
}

// Bad geometry values end the run with a message naming the option.
TEST(SharingOptions, BadCountsAndAssociativitiesAreRefused) {
  const struct {
    const char* key;
    const char* value;
    const char* text;
  } cases[] = {
      {"cacheLines", "96", "cacheLines: \\(1u << i\\) == count"},
      {"cacheLineSize", "0", "cacheLineSize: \\(1u << i\\) == count"},
      {"l2cacheAssoc", "3", "l2cacheAssoc: \\(1u << i\\) == count"},
      {"prefetchCacheLines", "4294967296", "prefetchCacheLines: \\(1u << i\\) == count"},
      {"cacheAssoc", "512", "cacheAssoc <= cacheLines"},
      {"l2cacheAssoc", "262144", "l2cacheAssoc <= l2cacheLines"},
      {"prefetchCacheAssoc", "64", "prefetchCacheAssoc <= prefetchCacheLines"},
  };
  // Each case runs in a child process, and the text is a regular expression, hence the escaped
  // parentheses. 4294967296 is refused by the same power-of-two check.
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          Machine m(KeyValues{{std::string("-sim/coherence/") + c.key, c.value}});
        },
        testing::ExitedWithCode(1), c.text)
        << c.key;
}

// ---- Decided changes ------------------------------------------------------------------------------------------

// The machine builds no cache it cannot hold or run: at most 2^14 lines per
// store buffer, 2^20 lines of L2 and 4096 bytes per line, named by option.
TEST(SharingOptionsDecided, CachesTheMachineCannotBuildAreRefusedByName) {
  const struct {
    const char* key;
    const char* value;
    const char* text;
  } cases[] = {
      {"cacheLines", "2147483648", "Illegal value 2147483648 for option -sim/coherence/cacheLines: at most 16384 lines "
                                   "are built per store buffer"},
      {"prefetchCacheLines", "32768", "Illegal value 32768 for option -sim/coherence/prefetchCacheLines: at most 16384"},
      {"prefetchCacheAssoc", "64", "prefetchCacheAssoc <= prefetchCacheLines fails"},
      {"l2cacheLines", "2097152", "Illegal value 2097152 for option -sim/coherence/l2cacheLines: at most 1048576 lines "
                                  "are built for the L2"},
      {"cacheLineSize", "16777216", "Illegal value 16777216 for option -sim/coherence/cacheLineSize: at most 4096 bytes"},
      {"l2cacheLineSize", "8192", "Illegal value 8192 for option -sim/coherence/l2cacheLineSize: at most 4096 bytes"},
  };
  // RequireBuildableCaches is called on a fresh child without Initialize, so only the raw option
  // values are checked.
  for (const auto& c : cases)
    EXPECT_EXIT(
        {
          Domain sim(MakeOptions(KeyValues{{std::string("-sim/coherence/") + c.key, c.value}}), "sim");
          sim.Initialize();
          (MakeChild<Options>(&sim, false))->RequireBuildableCaches();
        },
        testing::ExitedWithCode(1), c.text)
        << c.key;
  // Each limit itself is accepted.
  Domain sim(MakeOptions(KeyValues{{"-sim/coherence/cacheLines", "16384"},
                                   {"-sim/coherence/prefetchCacheLines", "16384"},
                                   {"-sim/coherence/l2cacheLines", "1048576"},
                                   {"-sim/coherence/cacheLineSize", "4096"},
                                   {"-sim/coherence/l2cacheLineSize", "4096"}}),
             "sim");
  sim.Initialize();
  (MakeChild<Options>(&sim, false))->RequireBuildableCaches();
}

// The masks are 64-bit: a set index reaching bit 31 does not spread into
// the upper half of the address.
TEST(SharingOptionsDecided, MasksReachingBit31StayBelowBit32) {
  // Lines of 2^16 bytes and 2^16 one-way sets put 16 index bits at 16..31 in each cache.
  Machine m(KeyValues{{"-sim/coherence/cacheLineSize", "65536"},
                      {"-sim/coherence/cacheLines", "65536"},
                      {"-sim/coherence/cacheAssoc", "1"},
                      {"-sim/coherence/usePrimeHashing", "false"},
                      {"-sim/coherence/prefetchCacheLines", "65536"},
                      {"-sim/coherence/prefetchCacheAssoc", "1"},
                      {"-sim/coherence/l2cacheLineSize", "65536"},
                      {"-sim/coherence/l2cacheLines", "65536"},
                      {"-sim/coherence/l2cacheAssoc", "1"}});
  const Options& o = *m.options;
  EXPECT_EQ(o.cacheLineIndexMask, 0xFFFF0000u);
  EXPECT_EQ(o.prefetchCacheLineIndexMask, 0xFFFF0000u);
  EXPECT_EQ(o.l2cacheLineIndexMask, 0xFFFF0000u);
  const uint64_t a = 0x0000000912340000ull;
  // (0x912340000 & 0xFFFF0000) >> 16 = 0x1234; the 9 at bit 32 is dropped.
  EXPECT_EQ(o.CacheIndex(a), 0x1234u);
  EXPECT_EQ(o.PrefetchCacheIndex(a), 0x1234u);
  EXPECT_EQ(o.L2CacheIndex(a), 0x1234u);
  // Only bits 16..31 of 0xFFFFFFFF80000000 count, giving 0x8000.
  EXPECT_EQ(o.CacheIndex(0xFFFFFFFF80000000ull), 0x8000u);
}

// A line size of 2^30 puts the direction bits at 30 and 31.
TEST(SharingOptionsDecided, DirectionAndSliceMasksAre64Bit) {
  // 2^30-byte lines fill bits 0..29 with the offset, so the slice mask of 7 starts at bit 32,
  // above the direction bits.
  Machine m(KeyValues{{"-sim/coherence/cacheLineSize", "1073741824"}, {"-sim/coherence/cacheLines", "4"}});
  EXPECT_EQ(m.options->directionMask, 0xC0000000ull);
  EXPECT_EQ(m.options->directorySliceMask, uint64_t(7) << 32);
  // 0x80000000 has only bit 31 set, giving direction 2. 0x100000000 has no direction bit set.
  // 0x300000000 sets bits 32 and 33, giving slice 3.
  EXPECT_EQ(m.options->GetDirectionIndex(0x80000000ull), 2u);
  EXPECT_EQ(m.options->GetDirectionIndex(0x100000000ull), 0u);
  EXPECT_EQ(m.options->GetSliceIndex(0x300000000ull), 3u);
}

// The refusal names the options that set the grid.
TEST(SharingOptionsDecided, MoreRowsThanColumnsIsRefused) {
  // More rows than columns is refused, and so are zero rows. Square and wide grids take rows - 1
  // as the slice mask.
  EXPECT_EXIT({ Machine m({}, 8, 4); }, testing::ExitedWithCode(1),
              "Illegal machine geometry for coherence mode \"sharing\": -sim/rows 8 and -sim/cols 4;");
  EXPECT_EXIT({ Machine m({}, 0, 4); }, testing::ExitedWithCode(1), "-sim/rows 0 and -sim/cols 4;");
  Machine square({}, 4, 4);
  EXPECT_EQ(square.options->directorySliceMask, uint64_t(3) << 8);
  Machine wide({}, 2, 8);
  EXPECT_EQ(wide.options->directorySliceMask, uint64_t(1) << 8);
}

TEST(SharingOptionsDecided, L2DelaysOf2To31OrMoreAreRefused) {
  // 2147483648 is 2^31, and 4294968296 exceeds 2^32. 2^31 - 1 and 0 are accepted unchanged.
  EXPECT_EXIT(
      {
        Machine m(KeyValues{{"-sim/coherence/l2HitDelay", "2147483648"}});
      },
      testing::ExitedWithCode(1), "2147483648 for option -sim/coherence/l2HitDelay");
  EXPECT_EXIT(
      {
        Machine m(KeyValues{{"-sim/coherence/l2MissDelay", "4294968296"}});
      },
      testing::ExitedWithCode(1), "4294968296 for option -sim/coherence/l2MissDelay");
  Machine most(KeyValues{{"-sim/coherence/l2HitDelay", "2147483647"}, {"-sim/coherence/l2MissDelay", "0"}});
  EXPECT_EQ(most.options->l2HitDelay, 2147483647u);
  EXPECT_EQ(most.options->l2MissDelay, 0u);
}

TEST(SharingOptionsDecided, StridePrefetchingIsRefusedAtStartUp) {
  // Turning the option on ends the run at startup; left off, it stays false.
  EXPECT_EXIT(
      {
        Machine m(KeyValues{{"-sim/coherence/doStridePrefetching", "true"}});
      },
      testing::ExitedWithCode(1), "doStridePrefetching: stride prefetching is not supported");
  Machine off(KeyValues{{"-sim/coherence/doStridePrefetching", "false"}});
  EXPECT_FALSE(off.options->doStridePrefetching);
}

}  // namespace
