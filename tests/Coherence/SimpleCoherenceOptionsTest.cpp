// The simple protocol's options and address arithmetic, its tag sets and its
// statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "tests/Coherence/CoherenceRig.h"

using namespace cohtest;
using SimpleCoherence::CacheLine;
using SimpleCoherence::CacheLineSet;
using SimpleCoherence::Options;

namespace {

// Option key and value pairs handed to a Rig.
typedef std::vector<std::pair<std::string, std::string>> Pairs;

// Options alone, under a rig without a protocol, for a grid of `rows` rows.
Options* MakeOptions(Rig& rig, uint32_t rows) {
  // The second argument sets aggressive, as DefaultsAndGivenDerivedFields shows. substrateRows
  // must be set before Initialize, because the slice fields derived there depend on the row count.
  Options* o = MakeChild<Options>(&rig, false);
  o->substrateRows = rows;
  o->Initialize();
  return o;
}

// One geometry: the options it sets, and every field and address split that Initialize is expected
// to derive from them.
struct Geometry {
  const char* name;
  Pairs pairs;
  uint32_t rows;
  // Bit counts are base-2 logarithms. The defaults give 256 lines (8 bits), 64-byte lines (6 bits)
  // and 4 ways (2 bits), so 256 / 4 = 64 sets. The index mask is then (64 - 1) << 6 = 0xfc0.
  uint32_t lineBits, sizeBits, assocBits, sets;
  uint64_t indexMask, addressMask;
  uint32_t l2LineBits, l2SizeBits, l2AssocBits, l2Sets;
  uint64_t l2IndexMask, l2AddressMask;
  // The direction field sits just above the line offset, taking two bits, and the slice field sits
  // above it, log2(rows) bits wide. With 32-byte lines and 4 rows this gives direction 0x60 and
  // slice 0x180.
  uint64_t directionMask, sliceMask;
  // An address and its L1 index, L1 line, L2 index, L2 line, direction and slice.
  uint64_t address, index, line, l2Index, l2Line;
  uint32_t direction, slice;
};

TEST(SimpleCoherenceOptions, GeometryTable) {
  const Geometry table[] = {
      // Defaults: L1 sets on bits 6-11, L2 on 7-21, direction 6-7, slice 8-10 on 8 rows.
      {"defaults", {}, 8, 8, 6, 2, 64, 0xfc0, ~uint64_t(0x3f), 17, 7, 2, 32768, 0x3fff80, ~uint64_t(0x7f), 0xc0,
       0x700, 0x12345ec4, 0x3b, 0x12345ec0, 0x68bd, 0x12345e80, 3, 6},
      // Small caches, 32-byte lines, 4 rows.
      {"small",
       {{"sim/coherence/cacheLines", "64"}, {"sim/coherence/cacheAssoc", "1"}, {"sim/coherence/cacheLineSize", "32"},
        {"sim/coherence/l2cacheLines", "1024"}, {"sim/coherence/l2cacheAssoc", "2"},
        {"sim/coherence/l2cacheLineSize", "64"}},
       4, 6, 5, 0, 64, 0x7e0, ~uint64_t(0x1f), 10, 6, 1, 512, 0x7fc0, ~uint64_t(0x3f), 0x60, 0x180, 0xabcd, 0x1e,
       0xabc0, 0xaf, 0xabc0, 2, 3},
      // Sets x line size of 2^32 bytes: the index reaches bit 31.
      {"wide",
       {{"sim/coherence/cacheLines", "67108864"}, {"sim/coherence/cacheAssoc", "1"},
        {"sim/coherence/l2cacheLines", "33554432"}, {"sim/coherence/l2cacheAssoc", "1"}},
       2, 26, 6, 0, 67108864, 0xffffffc0, ~uint64_t(0x3f), 25, 7, 0, 33554432, 0xffffff80, ~uint64_t(0x7f), 0xc0,
       0x100, 0x1c0000140, 0x3000005, 0x1c0000140, 0x1800002, 0x1c0000100, 1, 1},
  };
  // Worked defaults example for 0x12345ec4: L1 index (0xec0 >> 6) = 0x3b, L2 index (0x345e80 >> 7)
  // = 0x68bd, direction (0xc0 >> 6) = 3, and slice (0x600 >> 8) = 6.
  for (const Geometry& g : table) {
    SCOPED_TRACE(g.name);
    // Each geometry gets a rig without a protocol, so only the Options under test derive anything.
    Rig rig(1, 1, "none", g.pairs);
    Options* o = MakeOptions(rig, g.rows);
    EXPECT_EQ(o->cacheLineBits, g.lineBits);
    EXPECT_EQ(o->cacheLineSizeBits, g.sizeBits);
    EXPECT_EQ(o->cacheAssocBits, g.assocBits);
    EXPECT_EQ(o->cacheSetCount, g.sets);
    EXPECT_EQ(o->cacheLineIndexMask, g.indexMask);
    EXPECT_EQ(o->cacheLineAddressMask, g.addressMask);
    EXPECT_EQ(o->l2cacheLineBits, g.l2LineBits);
    EXPECT_EQ(o->l2cacheLineSizeBits, g.l2SizeBits);
    EXPECT_EQ(o->l2cacheAssocBits, g.l2AssocBits);
    EXPECT_EQ(o->l2cacheSetCount, g.l2Sets);
    EXPECT_EQ(o->l2cacheLineIndexMask, g.l2IndexMask);
    EXPECT_EQ(o->l2cacheLineAddressMask, g.l2AddressMask);
    EXPECT_EQ(o->directionMask, g.directionMask);
    EXPECT_EQ(o->directorySliceMask, g.sliceMask);
    EXPECT_EQ(o->CacheIndex(g.address), g.index);
    EXPECT_EQ(o->CacheLineAddress(g.address), g.line);
    EXPECT_EQ(o->L2CacheIndex(g.address), g.l2Index);
    EXPECT_EQ(o->L2CacheLineAddress(g.address), g.l2Line);
    EXPECT_EQ(o->GetDirectionIndex(g.address), g.direction);
    EXPECT_EQ(o->GetSliceIndex(g.address), g.slice);
  }
}

// Decided change: the masks are 64-bit values. In signed 32 bits the wide
// index mask also covered bits 32 to 63, and such addresses failed the index
// check; here they index like their low bits.
TEST(SimpleCoherenceOptions, WideMasksLeaveTheHighAddressBitsOut) {
  Rig rig(1, 1, "none",
          {{"sim/coherence/cacheLines", "67108864"}, {"sim/coherence/cacheAssoc", "1"},
           {"sim/coherence/l2cacheLines", "33554432"}, {"sim/coherence/l2cacheAssoc", "1"}});
  Options* o = MakeOptions(rig, 8);
  // Both index masks stop at bit 31. So 0xffff000000000040 indexes as 0x40, set 1, and
  // 0x8000000100000080 indexes in the L2 as 0x80 >> 7 = 1.
  EXPECT_EQ(o->cacheLineIndexMask >> 32, 0u);
  EXPECT_EQ(o->l2cacheLineIndexMask >> 32, 0u);
  EXPECT_EQ(o->CacheIndex(0xffff000000000040ull), 1u);
  EXPECT_EQ(o->L2CacheIndex(0x8000000100000080ull), 1u);
  // 0xffffffc0 >> 6 gives the last of the 2^26 sets.
  EXPECT_EQ(o->CacheIndex(0x00000000ffffffc0ull), 67108863u);
}

// CountToBits returns the exponent of an exact power of two. Any other count fails the shown
// check, and so does 2^32 or more, which 1u << i cannot reach.
TEST(SimpleCoherenceOptions, CountToBitsTakesPowersOfTwoOnly) {
  EXPECT_EQ(Options::CountToBits(1), 0u);
  EXPECT_EQ(Options::CountToBits(64), 6u);
  EXPECT_EQ(Options::CountToBits(131072), 17u);
  EXPECT_EQ(Options::CountToBits(0x80000000u), 31u);
  for (uint64_t bad : {uint64_t(3), uint64_t(6), uint64_t(96), uint64_t(1) << 32, (uint64_t(1) << 32) + 256}) {
    SCOPED_TRACE(bad);
    EXPECT_DEATH(Options::CountToBits(bad), "\\(1u << i\\) == count");
  }
}

// Decided change: a count of 0 fails like a non-power of two (the search for
// its lowest set bit never ended).
TEST(SimpleCoherenceOptions, ACountOfZeroFailsInsteadOfSearchingForEver) {
  // Zero fails the same check, both called directly and when Initialize meets an l2cacheAssoc of
  // 0.
  EXPECT_DEATH(Options::CountToBits(0), "\\(1u << i\\) == count");
  Rig rig(1, 1, "none", {{"sim/coherence/l2cacheAssoc", "0"}});
  EXPECT_DEATH(MakeOptions(rig, 8), "\\(1u << i\\) == count");
}

// The default L1 has 256 lines, which 512 ways exceed. Two L2 lines fall below the default L2
// associativity of 4.
TEST(SimpleCoherenceOptions, AssociativityAboveTheLineCountFails) {
  {
    Rig rig(1, 1, "none", {{"sim/coherence/cacheAssoc", "512"}});
    EXPECT_DEATH(MakeOptions(rig, 8), "cacheAssoc <= cacheLines");
  }
  {
    Rig rig(1, 1, "none", {{"sim/coherence/l2cacheLines", "2"}});
    EXPECT_DEATH(MakeOptions(rig, 8), "l2cacheAssoc <= l2cacheLines");
  }
}

TEST(SimpleCoherenceOptions, SixRowsGiveSlicesZeroOneFourAndFive) {
  Rig rig(1, 1, "none");
  Options* o = MakeOptions(rig, 6);
  std::set<uint32_t> slices;
  // Stepping 64 bytes through 64 KiB covers every pattern of the direction and slice bits, yet
  // with 6 rows only slices 0, 1, 4 and 5 appear.
  for (uint64_t a = 0; a < (1u << 16); a += 64) slices.insert(o->GetSliceIndex(a));
  EXPECT_EQ(slices, (std::set<uint32_t>{0, 1, 4, 5}));
}

// The option values cacheSetCount 7 and directionMask 5 are read at construction. Initialize later
// replaces both with derived values.
TEST(SimpleCoherenceOptions, DefaultsAndGivenDerivedFields) {
  Rig rig(1, 1, "none", {{"sim/coherence/cacheSetCount", "7"}, {"sim/coherence/directionMask", "5"}});
  Options* o = MakeChild<Options>(&rig, true);
  EXPECT_TRUE(o->aggressive);
  EXPECT_EQ(o->cacheSetCount, 7u);
  EXPECT_EQ(o->l2HitDelay, 20u);
  EXPECT_EQ(o->l2MissDelay, 1000u);
  EXPECT_EQ(o->neighborDelay, 4u);
  EXPECT_FALSE(o->favorSameLine);
  EXPECT_FALSE(o->supressAcks);
  EXPECT_FALSE(o->prioritizeStores);
  EXPECT_TRUE(o->sendDummyMessages);
  EXPECT_EQ(o->FullName(), "sim/coherence");
  o->substrateRows = 8;
  o->Initialize();
  // The derived values for 8 rows and 64-byte lines: 64 sets, direction mask 0xc0, and 64 / 16 - 1
  // = 3 data messages per grant.
  EXPECT_EQ(o->cacheSetCount, 64u);
  EXPECT_EQ(o->directionMask, 0xc0u);
  EXPECT_EQ(o->DummyMessagesPerGrant(), 3u);
}

// Decided change: the domain schedules with a signed 32-bit delay, so larger
// L2 delays are refused at start-up.
TEST(SimpleCoherenceOptions, DelaysOfTwoToTheThirtyOneAreRefused) {
  {
    // 2^31 is refused with exit code 1 and a message naming the option; 2^31 - 1 is accepted.
    Rig rig(1, 1, "none", {{"sim/coherence/l2MissDelay", "2147483648"}});
    EXPECT_EXIT(MakeOptions(rig, 8), testing::ExitedWithCode(1),
                "Illegal value 2147483648 for option -sim/coherence/l2MissDelay: a delay must be below 2147483648 "
                "cycles");
  }
  {
    Rig rig(1, 1, "none", {{"sim/coherence/l2HitDelay", "18446744073709551615"}});
    EXPECT_EXIT(MakeOptions(rig, 8), testing::ExitedWithCode(1),
                "Illegal value 18446744073709551615 for option -sim/coherence/l2HitDelay");
  }
  Rig rig(1, 1, "none", {{"sim/coherence/l2MissDelay", "2147483647"}});
  EXPECT_EQ(MakeOptions(rig, 8)->l2MissDelay, 2147483647u);
}

// Decided change: the machine builds no cache it cannot hold or run; the
// refusal names the option (the arithmetic above takes wider geometries).
TEST(SimpleCoherenceOptions, CachesTheMachineCannotBuildAreRefusedByName) {
  // Each case gives one option value and the expected refusal text, which is used as a death-test
  // regex.
  const struct {
    const char* key;
    const char* value;
    const char* text;
  } cases[] = {
      {"cacheLines", "32768", "Illegal value 32768 for option -sim/coherence/cacheLines: at most 16384 lines are built "
                              "per store buffer"},
      {"cacheLines", "96", "Illegal value 96 for option -sim/coherence/cacheLines: \\(1u << i\\) == count fails"},
      {"cacheAssoc", "512", "Illegal value 512 for option -sim/coherence/cacheAssoc: cacheAssoc <= cacheLines fails"},
      {"l2cacheLines", "2147483648", "Illegal value 2147483648 for option -sim/coherence/l2cacheLines: at most 1048576 "
                                     "lines are built for the L2"},
      {"l2cacheAssoc", "0", "Illegal value 0 for option -sim/coherence/l2cacheAssoc: \\(1u << i\\) == count fails"},
      {"cacheLineSize", "8192", "Illegal value 8192 for option -sim/coherence/cacheLineSize: at most 4096 bytes per "
                                "line"},
      {"l2cacheLineSize", "2147483648", "Illegal value 2147483648 for option -sim/coherence/l2cacheLineSize: at most "
                                        "4096 bytes per line"},
  };
  // RequireBuildableCaches runs without Initialize and exits with code 1, naming the option. The
  // limits are 16384 lines per store buffer, 1048576 L2 lines and 4096 bytes per line.
  for (const auto& c : cases) {
    Rig rig(1, 1, "none", {{std::string("sim/coherence/") + c.key, c.value}});
    Options* o = MakeChild<Options>(&rig, false);
    EXPECT_EXIT(o->RequireBuildableCaches(), testing::ExitedWithCode(1), c.text) << c.key;
  }
  // Every value exactly at its limit is accepted without exiting.
  Rig rig(1, 1, "none",
          {{"sim/coherence/cacheLines", "16384"}, {"sim/coherence/cacheAssoc", "16384"},
           {"sim/coherence/l2cacheLines", "1048576"}, {"sim/coherence/cacheLineSize", "4096"},
           {"sim/coherence/l2cacheLineSize", "4096"}});
  (MakeChild<Options>(&rig, false))->RequireBuildableCaches();
}

// Decided change: lines below 16 bytes are followed by no data messages.
TEST(SimpleCoherenceOptions, LinesBelowSixteenBytesHaveNoDataMessages) {
  // The expected counts fit line / 16 - 1 from 32 bytes up (32 gives 1, 128 gives 7), and lines of
  // 16 bytes or less give 0.
  for (auto [size, expected] : {std::pair<const char*, uint64_t>{"8", 0}, {"16", 0}, {"32", 1}, {"128", 7}}) {
    Rig rig(1, 1, "none", {{"sim/coherence/cacheLineSize", size}});
    EXPECT_EQ(MakeOptions(rig, 8)->DummyMessagesPerGrant(), expected) << size;
  }
}

// ---- Tag sets ----------------------------------------------------------------------------------

TEST(SimpleCoherenceSets, ANewSetUsesItsWaysInOrder) {
  // A set of four ways numbers them 0 to 3, all INVALID, with way 0 the least recently used.
  CacheLineSet set(4);
  ASSERT_EQ(set.lines.size(), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(set.lines[i].setIndex, i);
    EXPECT_EQ(set.lines[i].state, CacheLine::INVALID);
  }
  // Way 0 is the least recently used, and stays so until used.
  EXPECT_EQ(set.GetEmptyLine(0x40)->setIndex, 0u);
  // GetEmptyLine does not change the order, so asking twice gives way 0 both times.
  EXPECT_EQ(set.GetEmptyLine(0x80)->setIndex, 0u);
  // A never-used way is found for address 0.
  EXPECT_EQ(set.GetLine(0), &set.lines[0]);
  EXPECT_EQ(set.GetLine(0x40), nullptr);
  set.lines[0].address = 0x40;
  // Use moves way 0 away from the front, so the next empty way is way 1.
  set.Use(0x40);
  EXPECT_EQ(set.GetEmptyLine(0)->setIndex, 1u);
  set.lines[2].address = 0x80;
  set.lines[2].state = CacheLine::EXCLUSIVE_WRITE;
  // Invalidating way 2 puts it at the front, so it becomes the next empty way.
  set.Invalidate(0x80);
  EXPECT_EQ(set.lines[2].state, CacheLine::INVALID);
  EXPECT_EQ(set.GetEmptyLine(0)->setIndex, 2u);
  // A copy keeps the order, with its own list.
  CacheLineSet copy(set);
  set.Use(0x80);
  EXPECT_EQ(copy.GetEmptyLine(0)->setIndex, 2u);
  EXPECT_EQ(set.GetEmptyLine(0)->setIndex, 1u);
  // Reset clears the tags and keeps the order.
  set.Reset();
  EXPECT_EQ(set.lines[0].address, 0u);
  EXPECT_EQ(set.lines[2].state, CacheLine::INVALID);
  EXPECT_EQ(set.GetEmptyLine(0)->setIndex, 1u);
  EXPECT_TRUE(set.IsEmpty());
  // A single-way set always returns way 0, whether or not it has been used.
  CacheLineSet one(1);
  one.Use(0);
  EXPECT_EQ(one.GetEmptyLine(0)->setIndex, 0u);
  std::string s;
  set.lines[1].address = 0x1c0;
  set.lines[1].state = CacheLine::EXCLUSIVE_WRITE_PENDING;
  EXPECT_STREQ(set.lines[1].ToString(s), "CacheLine addr=0x1c0 state=EXCLUSIVE_WRITE_PENDING");
}

// ---- Statistics ------------------------------------------------------------------------------

TEST(SimpleCoherenceStats, RatesHaveNoGuardAndCountsStartAtZero) {
  Rig rig(1, 1, "simple");
  SimpleCoherence::Stats* s = rig.simpleStats;
  // With every count at zero, Compute divides zero by zero, and these rates come out NaN.
  s->Compute();
  EXPECT_TRUE(std::isnan(s->loadMissRate));
  EXPECT_TRUE(std::isnan(s->storeMissRate));
  EXPECT_TRUE(std::isnan(s->storeRatio));
  EXPECT_TRUE(std::isnan(s->averageLoadLatency));
  EXPECT_EQ(s->neighborHitCount, 0u);
  s->loadHitCount = 3;
  s->loadMissCount = 1;
  s->storeMissCount = 2;
  s->storeCount = 2;
  s->accessCount = 8;
  s->loadLatency.Increment(4);
  s->loadLatency.Increment(8);
  s->l1MissCount = 1;
  // The expected values fit 1 / (3 + 1) = 0.25, 2 / 2 = 1, 2 / 8 = 0.25 and (4 + 8) / 2 = 6.
  s->Compute();
  EXPECT_FLOAT_EQ(s->loadMissRate, 0.25f);
  EXPECT_FLOAT_EQ(s->storeMissRate, 1.0f);
  EXPECT_FLOAT_EQ(s->storeRatio, 0.25f);
  EXPECT_FLOAT_EQ(s->averageLoadLatency, 6.0f);
  // The base's rates keep their guard.
  EXPECT_FLOAT_EQ(s->l1MissRate, 0.5f);
}

}  // namespace
