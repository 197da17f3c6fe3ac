/*
 * Checks a set-associative key/value cache whose placement functor puts key k in set (k / 100)
 * modulo the set count, and whose eviction draws from a generator shared through a static member.
 * Each test builds a cache through the rig's Make and writes keys. It then checks the status that
 * Write, Read, Invalidate, CheckHit or Update reports, and which line a write took or evicted.
 * Lines are numbered set by set, so set s of an a-way cache covers lines s*a to s*a+a-1. A
 * parameterised case expects death for shapes that hold no whole set, and the last test checks an
 * array addressed through a modulus functor.
 */
#include <gtest/gtest.h>

#include <set>

#include "Core/Domain.h"
#include "Core/GeneralCache.h"
#include "Core/HashIndexArray.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

// Key k lives in set (k / 100) modulo the number of sets.
struct BySet {
  // With 4 sets, key 101 goes to 101/100 = 1, set 1, and key 600 goes to 6 % 4 = 2, set 2.
  uint32_t operator()(uint32_t key, uint32_t sets) const { return (key / 100) % sets; }
};

typedef Quill::GeneralCache<uint32_t, uint32_t, Quill::GeneralCacheRandomEviction, BySet> Cache;

class GeneralCacheRig : public ::testing::Test {
 protected:
  GeneralCacheRig() : sim(Options(), "sim") {}
  // The cache is the domain's child matchingCache, which is why the death message starts with
  // sim/matchingCache; lines is the total line count and assoc the ways per set.
  Cache* Make(uint32_t lines, uint32_t assoc) {
    return MakeChild<Cache>(&sim, "matchingCache", lines, assoc, Quill::GeneralCacheRandomEviction(), BySet());
  }
  Domain sim;
};

TEST_F(GeneralCacheRig, WritingAKeyTwiceFillsAnEmptyWayThenHits) {
  // 8 lines of 2 ways give 4 sets, and key 101 falls in set 1.
  Cache* c = Make(8, 2);
  Cache::WriteResult first = c->Write(101, 7);
  EXPECT_EQ(first.status, Cache::Invalid);
  EXPECT_EQ(c->CountValidLines(), 1u);
  Cache::WriteResult second = c->Write(101, 9);
  EXPECT_EQ(second.status, Cache::Hit);
  // A hit writes in place, so it reports the line the first write took, with a zero evicted index
  // and zero evicted data.
  EXPECT_EQ(second.evictedLine, first.evictedLine);
  EXPECT_EQ(second.evictedIndex, 0u);
  EXPECT_EQ(second.evictedData, 0u);
  EXPECT_EQ(c->CountValidLines(), 1u);
  EXPECT_EQ(c->Read(101).data, 9u);
  EXPECT_EQ(c->Read(101).status, Cache::Hit);
  EXPECT_EQ(c->Read(102).status, Cache::Miss);
  // Set 1 of 4 holds lines 2 and 3.
  EXPECT_TRUE(first.evictedLine == 2 || first.evictedLine == 3);
}

TEST_F(GeneralCacheRig, ANewKeyTakesTheLastEmptyWayOfItsSet) {
  Cache* c = Make(8, 4);  // two sets of four
  for (uint32_t k : {100u, 101u, 102u, 103u}) c->Write(k, k);
  // Ways by construction: the last empty way is used each time, so the keys
  // went into ways 3, 2, 1, 0.
  EXPECT_EQ(c->Write(103, 0).evictedLine, 4u);
  EXPECT_EQ(c->Invalidate(102), Cache::Hit);  // way 1
  EXPECT_EQ(c->Invalidate(100), Cache::Hit);  // way 3
  Cache::WriteResult r = c->Write(150, 1);
  EXPECT_EQ(r.status, Cache::Invalid);
  EXPECT_EQ(r.evictedLine, 4u + 3u);
  EXPECT_EQ(c->Write(151, 1).evictedLine, 4u + 1u);
}

TEST_F(GeneralCacheRig, AFullOneWaySetDisplacesItsKey) {
  Cache* c = Make(4, 1);
  c->Write(200, 20);
  for (uint32_t k : {600u, 1000u}) {  // all in set 2
    Cache::WriteResult r = c->Write(k, k / 10);
    EXPECT_EQ(r.status, Cache::Miss);
    EXPECT_EQ(r.evictedLine, 2u);
    EXPECT_EQ(r.evictedIndex, k == 600 ? 200u : 600u);
    EXPECT_EQ(r.evictedData, k == 600 ? 20u : 60u);
  }
  EXPECT_EQ(c->CountValidLines(), 1u);
}

TEST_F(GeneralCacheRig, AFullMultiWaySetEvictsTheWayTheSharedGeneratorDraws) {
  Cache* c = Make(8, 4);
  for (uint32_t k : {100u, 101u, 102u, 103u}) c->Write(k, k + 1);
  std::set<uint32_t> present{100, 101, 102, 103};
  for (int i = 0; i < 20; ++i) {
    // The same draw from a copy of the shared generator predicts the way.
    Quill::GeneralCacheRandomEviction::mt19937 copy = Quill::GeneralCacheRandomEviction::rng;
    boost::random::uniform_int_distribution<uint32_t> way(0, 3);
    const uint32_t expected = 4 + way(copy);
    const uint32_t key = 110 + i;
    Cache::WriteResult r = c->Write(key, key + 1);
    EXPECT_EQ(r.status, Cache::Miss);
    EXPECT_EQ(r.evictedLine, expected);
    // Erase returns 1 only for a key still held, so every eviction must remove a key that was
    // actually in the set.
    EXPECT_EQ(present.erase(r.evictedIndex), 1u);
    EXPECT_EQ(r.evictedData, r.evictedIndex + 1);
    present.insert(key);
  }
  EXPECT_EQ(c->CountValidLines(), 4u);
}

TEST_F(GeneralCacheRig, HitsAndEmptyWaysDrawNothing) {
  Cache* c = Make(8, 4);
  // The second write to 100 is a hit and 101 finds an empty way, so if no draw is made the
  // generator stays equal to this copy.
  Quill::GeneralCacheRandomEviction::mt19937 before = Quill::GeneralCacheRandomEviction::rng;
  c->Write(100, 1);
  c->Write(100, 2);
  c->Write(101, 3);
  EXPECT_TRUE(before == Quill::GeneralCacheRandomEviction::rng);
}

TEST_F(GeneralCacheRig, InvalidateRemovesOnlyAPresentKey) {
  Cache* c = Make(8, 2);
  c->Write(300, 1);
  EXPECT_EQ(c->Invalidate(301), Cache::Miss);
  EXPECT_EQ(c->CountValidLines(), 1u);
  EXPECT_EQ(c->Invalidate(300), Cache::Hit);
  EXPECT_EQ(c->CountValidLines(), 0u);
  EXPECT_EQ(c->Invalidate(300), Cache::Miss);
  // After the invalidation the write finds an empty way and reports Invalid, not Hit.
  EXPECT_EQ(c->Write(300, 2).status, Cache::Invalid);
}

TEST_F(GeneralCacheRig, LinesBeyondTheLastWholeSetAreNeverUsed) {
  Cache* c = Make(10, 4);
  EXPECT_EQ(c->Sets(), 2u);
  for (uint32_t k = 0; k < 2000; k += 7) c->Write(k, 1);
  uint32_t line = 0;
  for (auto it = c->Begin(); it != c->End(); ++it, ++line) EXPECT_EQ(it->IsValid(), line < 8) << line;
  EXPECT_EQ(line, 10u);
  EXPECT_EQ(c->CountValidLines(), 8u);
}

TEST_F(GeneralCacheRig, CheckHitAndUpdate) {
  Cache* c = Make(4, 2);
  // 4 lines of 2 ways give 2 sets, and 100, 300 and 500 all fall in set 1; an empty set reports
  // Invalid, while a full set without the key reports Miss.
  EXPECT_EQ(c->CheckHit(100), Cache::Invalid);
  c->Write(100, 1);
  c->Write(300, 3);  // both in set 1
  EXPECT_EQ(c->CheckHit(100), Cache::Hit);
  EXPECT_EQ(c->CheckHit(500), Cache::Miss);
  // Update changes the data only on a hit, and a miss inserts nothing, so the count stays 2.
  EXPECT_EQ(c->Update(100, 5), Cache::Hit);
  EXPECT_EQ(c->Read(100).data, 5u);
  EXPECT_EQ(c->Update(500, 5), Cache::Miss);
  EXPECT_EQ(c->CountValidLines(), 2u);
}

struct BadShape {
  uint32_t lines;
  uint32_t assoc;
};

// Lets gtest print a shape in failure messages as lines and ways.
void PrintTo(const BadShape& c, std::ostream* os) { *os << c.lines << " lines, " << c.assoc << " ways"; }

class GeneralCacheShape : public GeneralCacheRig, public ::testing::WithParamInterface<BadShape> {};

TEST_P(GeneralCacheShape, ATableWithoutASetIsRefused) {
  // Each shape has zero ways or fewer lines than ways, so it yields no set.
  EXPECT_DEATH(Make(GetParam().lines, GetParam().assoc), "sim/matchingCache: a cache of [0-9]+ lines with [0-9]+ ways has no set");
}

INSTANTIATE_TEST_SUITE_P(Shapes, GeneralCacheShape,
                         ::testing::Values(BadShape{8, 0}, BadShape{0, 0}, BadShape{3, 4}, BadShape{0, 1}),
                         [](const ::testing::TestParamInfo<BadShape>& i) {
                           // Names the cases after their shape, for example lines8_ways0.
                           return "lines" + std::to_string(i.param.lines) + "_ways" + std::to_string(i.param.assoc);
                         });

struct Modulus {
  std::size_t operator()(uint64_t key, std::size_t size) const { return key % size; }
};

TEST(HashIndexArray, AddressesItsEntriesThroughTheFunctor) {
  // Four entries: key 5 hashes to 5 % 4 = 1, so table[1] is the same entry.
  Quill::HashIndexArray<uint64_t, int, Modulus> table(4, Modulus());
  table[5] = 3;
  EXPECT_EQ(table[1], 3);
  EXPECT_EQ(table[2], 0);
  EXPECT_EQ(table.ComputeHash(7), 3u);
  // After resizing to 8, key 7 hashes to 7 % 8 = 7.
  table.Resize(8);
  EXPECT_EQ(table.ComputeHash(7), 7u);
}

}  // namespace
