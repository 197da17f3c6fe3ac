// Tags, values, memory links, locations and their texts and orders.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Trellis/Dataflow/MemLink.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Util/Location.h"
#include "Util/Regression.h"

namespace {

// ToString replaces s; starting from "left over" makes any appended text show up in the checks.
std::string Text(const Printable& p) {
  std::string s = "left over";
  p.ToString(s);
  return s;
}

TEST(ValueTag, TextIsAsidThreadWaveUnsigned) {
  // Tags are built as (wave, thread, asid) but print as asid:thread:wave.
  EXPECT_EQ(Text(ValueTag(3, 1, 0)), "<0:1:3>");
  // Wave -1 prints as an unsigned 32-bit number.
  EXPECT_EQ(Text(ValueTag(-1, 0, 0)), "<0:0:4294967295>");
}

TEST(ValueTag, OrderComparesWaveOnlyLargestFirst) {
  // The larger wave orders first; thread is ignored, so neither of two wave-4 tags is less than
  // the other.
  EXPECT_TRUE(ValueTag(5, 0, 0) < ValueTag(4, 7, 0));
  EXPECT_FALSE(ValueTag(4, 0, 0) < ValueTag(4, 9, 0));
  EXPECT_FALSE(ValueTag(4, 9, 0) < ValueTag(4, 0, 0));
}

TEST(ValueTag, KeyMapIteratesFromLargestToSmallest) {
  std::map<ValueTag::Key, int> m;
  m[ValueTag::Key(ValueTag(1, 0, 0))] = 1;
  m[ValueTag::Key(ValueTag(2, 0, 0))] = 2;
  m[ValueTag::Key(ValueTag(2, 1, 0))] = 3;
  m[ValueTag::Key(ValueTag(2, 1, 1))] = 4;
  std::vector<int> order;
  for (auto& e : m) order.push_back(e.second);
  // Each later key differs by a larger wave, thread or asid, and iteration visits them from the
  // largest down.
  EXPECT_EQ(order, (std::vector<int>{4, 3, 2, 1}));
}

TEST(TrellisValue, IdsInConstructionOrderAcrossClassesAndCopies) {
  // One counter serves every value class and clones; each construction takes the next id.
  const uint64_t first = TrellisValue::_nextValueID;
  TrellisDataValue::Ref a(new TrellisDataValue(1, ValueTag(0, 0, 0)));
  TrellisValue::Ref b(new TrellisIndirectValue(a, 5, 0, TrellisIndirectValue::UseID, false));
  TrellisValue::Ref c = a->Clone();
  EXPECT_EQ(a->GetID(), first);
  EXPECT_EQ(b->GetID(), first + 1);
  EXPECT_EQ(c->GetID(), first + 2);
  EXPECT_EQ(c->Class(), Trellis::Value);
}

TEST(TrellisDataValue, TextOfWorkedExamples) {
  TrellisDataValue::Ref v(new TrellisDataValue(255, ValueTag(3, 1, 0)));
  EXPECT_EQ(Text(*v), "Data <0:1:3>:255 0xff");
  TrellisDataValue::Ref all(new TrellisDataValue(~uint64_t(0), ValueTag(3, 1, 0)));
  // All bits set prints as -1 in decimal and at full width in hex.
  EXPECT_EQ(Text(*all), "Data <0:1:3>:-1 0xffffffffffffffff");
}

TEST(TrellisDataValue, CountersFollowLifeAndCloneCountsOneMore) {
  const uint64_t live = TrellisDataValue::liveValues;
  const uint64_t alloc = TrellisValue::allocated;
  const uint64_t tracked = AllocationTracker<TrellisDataValue>::liveInstances;
  {
    TrellisDataValue::Ref v(new TrellisDataValue(7, ValueTag(0, 0, 0)));
    TrellisValue::Ref c = v->Clone();
    // A clone counts as one more value in each counter.
    EXPECT_EQ(TrellisDataValue::liveValues, live + 2);
    EXPECT_EQ(AllocationTracker<TrellisDataValue>::liveInstances, tracked + 2);
    EXPECT_EQ(TrellisValue::allocated, alloc + 2);
    EXPECT_NE(c.get(), v.get());
    EXPECT_EQ(c.static_downcast<TrellisDataValue>()->value, 7u);
  }
  EXPECT_EQ(TrellisDataValue::liveValues, live);
  EXPECT_EQ(TrellisValue::allocated, alloc);
  EXPECT_EQ(AllocationTracker<TrellisDataValue>::liveInstances, tracked);
}

TEST(TrellisIndirectValue, DestinationByIdOrByPc) {
  TrellisValue::ConstRef d(new TrellisDataValue(9, ValueTag(2, 1, 0)));
  // 1 in the high 32 bits and 5 in the low.
  const uint64_t dest = (uint64_t(1) << 32) + 5;
  TrellisIndirectValue::Ref byId(new TrellisIndirectValue(d, dest, 3, TrellisIndirectValue::UseID, false));
  // By id keeps only the low 32 bits, 5, and dstPC stays 0.
  EXPECT_EQ(byId->dstID, 5);
  EXPECT_EQ(byId->dstPC, 0u);
  EXPECT_EQ(byId->Class(), Trellis::IndirectValue);
  EXPECT_TRUE(byId->tag.SameAs(d->tag));
  EXPECT_EQ(Text(*byId), "Indirect Data <0:1:2>:9 0x9 to ID 5 + 3");
  TrellisIndirectValue::Ref byPc(new TrellisIndirectValue(d, dest, ~uint64_t(0), TrellisIndirectValue::UsePC, true));
  EXPECT_EQ(byPc->dstID, 0);
  // By pc keeps the full 64 bits, and dstID stays 0.
  EXPECT_EQ(byPc->dstPC, dest);
  // The offset ~0 prints as -1.
  EXPECT_EQ(Text(*byPc), "Indirect Data <0:1:2>:9 0x9 to PC 0x100000005 + -1");
}

TEST(TrellisValueDeathTest, CloneOfIndirectEndsTheRun) {
  TrellisValue::ConstRef d(new TrellisDataValue(9, ValueTag(2, 1, 0)));
  TrellisIndirectValue::Ref v(new TrellisIndirectValue(d, 1, 0, TrellisIndirectValue::UseID, false));
  // Cloning an indirect value exits with code 1.
  EXPECT_EXIT(
      {
        Regression::Initialize();
        v->Clone();
      },
      testing::ExitedWithCode(1), "Clone not implemented NOT IMPLEMENTED");
}

TEST(MatchCompare, AscendingByAsidThreadWaveAndFirstOfEqualTagsStays) {
  std::set<TrellisValue::ConstRef, MatchCompare> q;
  TrellisValue::ConstRef a1(new TrellisDataValue(1, ValueTag(5, 0, 1)));
  TrellisValue::ConstRef a0(new TrellisDataValue(2, ValueTag(9, 3, 0)));
  TrellisValue::ConstRef wm1(new TrellisDataValue(3, ValueTag(-1, 0, 0)));
  TrellisValue::ConstRef w0(new TrellisDataValue(4, ValueTag(0, 0, 0)));
  TrellisValue::ConstRef dup(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  for (auto& v : {a1, a0, wm1, w0}) q.insert(v);
  // dup has w0's tag, so the set keeps w0 and rejects dup.
  EXPECT_FALSE(q.insert(dup).second);
  std::vector<const TrellisValue*> order;
  for (auto& v : q) order.push_back(v.get());
  // Ascending by asid first, then thread, then signed wave: wave -1 precedes wave 0, and asid 1
  // comes last.
  EXPECT_EQ(order, (std::vector<const TrellisValue*>{wm1.get(), w0.get(), a0.get(), a1.get()}));
}

TEST(MemLink, TextAndOrder) {
  EXPECT_EQ(Text(MemLink(1, 2, 3, 0)), "<1, 2, 3>*0");
  EXPECT_EQ(Text(MemLink(-1, 0, -2, 5)), "<-1, 0, -2>*5");
  // Only the second field is compared, larger first; the first field alone never orders two links.
  EXPECT_TRUE(MemLink(0, 7, 0, 0) < MemLink(0, 3, 0, 0));
  EXPECT_FALSE(MemLink(1, 3, 0, 0) < MemLink(2, 3, 0, 0));
  EXPECT_FALSE(MemLink(2, 3, 0, 0) < MemLink(1, 3, 0, 0));
}

TEST(TrellisMemoryRequest, NewRequestAndKeyOrder) {
  TrellisMemoryRequest::Ref r(new TrellisMemoryRequest(ValueTag(4, 1, 0), MemLink(0, 0, 0, 0), 0x100, Instruction::inB, nullptr));
  EXPECT_TRUE(r->IsA(Trellis::MemoryRequest));
  EXPECT_EQ(r->Class(), Trellis::MemoryRequest);
  EXPECT_EQ(r->storeBuffer, nullptr);
  EXPECT_FALSE(r->isOrderSet);
  EXPECT_EQ(Text(r->link), "<0, 0, 0>*0");
  // Same wave and cur: the same key, whatever thread and prev.
  auto k1 = TrellisMemoryRequest::RequestKey(ValueTag(4, 1, 0), MemLink(1, 3, 4, 0));
  auto k2 = TrellisMemoryRequest::RequestKey(ValueTag(4, 2, 0), MemLink(2, 3, 5, 0));
  // Neither key is less, so they are equal.
  EXPECT_FALSE(k1 < k2);
  EXPECT_FALSE(k2 < k1);
  auto k3 = TrellisMemoryRequest::RequestKey(ValueTag(5, 0, 0), MemLink(0, 0, 0, 0));
  // A larger wave orders first.
  EXPECT_TRUE(k3 < k1);
}

TEST(Location, OrderFieldsTextAndDistance) {
  // Location(column, row): the larger row orders first, then the larger column.
  EXPECT_TRUE(Location(0, 3) < Location(7, 2));
  EXPECT_TRUE(Location(7, 2) < Location(1, 2));
  EXPECT_FALSE(Location(1, 2) < Location(1, 2));
  Location l(4, 9);
  EXPECT_EQ(l.column, 4u);
  EXPECT_EQ(l.row, 9u);
  EXPECT_EQ(Text(Location(3, 12)), "(    3,    12)");
  EXPECT_EQ(Text(Location(Location::MAX_COLUMN, Location::MAX_ROW)), "(4294967295, 4294967295)");
  // |5 - 2| + |1 - 4| = 6, the same in either direction.
  EXPECT_EQ(Location(5, 1).ManhattanDistance(Location(2, 4)), 6u);
  EXPECT_EQ(Location(2, 4).ManhattanDistance(Location(5, 1)), 6u);
  EXPECT_TRUE(Location(1, 2) == Location(1, 2));
  EXPECT_TRUE(Location(1, 2) != Location(2, 1));
}

}  // namespace
