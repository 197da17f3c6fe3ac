// Block lookup in banks and sets, bank resets, the eviction policies and
// their table.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "Core/Cache/EvictionPolicyTable.h"
#include "Core/Cache/LRUEvictionPolicy.h"
#include "Core/Cache/RoundRobinEvictionPolicy.h"
#include "StructureRig.h"
#include "tests/Support/Fixtures.h"

using namespace cachestructure;

namespace {

// Asks the policy for a victim and returns that frame's index within its set.
uint32_t Choose(const CacheEvictionPolicyRef& p) { return p->ChooseBlockToEvict()->GetBlockSetIndex(); }

// Four addresses in four different 64-byte blocks; with one bank and one set, all of them share
// set 0.
const TrellisAddress A = 0x1000, B = 0x2040, C = 0x3080, D = 0x40C0;

// Every name the README documents for a cache's evictionPolicy, in its
// order, and the class it builds.
using NamedPolicy = testsupport::NamedClass<CacheEvictionPolicy>;
// The documented names, in the order the table must list them, each paired with a check of the
// class it builds.
const NamedPolicy kDocumentedPolicies[] = {
    {"LRU", &NamedPolicy::Is<LRUEvictionPolicy>},
    {"RoundRobin", &NamedPolicy::Is<RoundRobinEvictionPolicy>},
};

}  // namespace

// ---------------------------------------------------------------- the table

TEST(CacheEvictionPolicyTable, HoldsEveryDocumentedNameInOrderEachBuildingItsPolicyForTheSet) {
  // The table must have one row per documented name, in the same order. FindCacheEvictionPolicy
  // returns the row itself. NewCacheEvictionPolicyByName builds a fresh policy bound to the given
  // set, separate from the set's own and held only by the returned reference.
  ASSERT_EQ(kCacheEvictionPolicyCount, std::size(kDocumentedPolicies));
  Rig rig({{CacheKey("numBanks"), "2"}, {CacheKey("numBlocks"), "8"}});
  CacheSet& s1 = rig.Set(1, 0);
  for (std::size_t i = 0; i < kCacheEvictionPolicyCount; ++i) {
    const CacheEvictionPolicyRow& row = kCacheEvictionPolicies[i];
    const NamedPolicy& documented = kDocumentedPolicies[i];
    SCOPED_TRACE(documented.name);
    EXPECT_STREQ(row.name, documented.name);
    EXPECT_EQ(FindCacheEvictionPolicy(documented.name), &row);
    CacheEvictionPolicyRef p = NewCacheEvictionPolicyByName(documented.name, s1);
    ASSERT_TRUE(p.isValid());
    EXPECT_TRUE(documented.is(p.get())) << "built a " << typeid(*p).name();
    EXPECT_EQ(&p->Set(), &s1);
    EXPECT_NE(p.get(), s1.EvictionPolicy().get());
    EXPECT_EQ(p->RefCountValue(), 1) << "the caller's reference is the only one";
  }
  // Lookups match exact names only. A different case, a trailing space, a prefix or an empty name
  // finds no row and builds nothing.
  for (const char* name : {"lru", "roundrobin", "LRU ", "Round", ""}) {
    EXPECT_EQ(FindCacheEvictionPolicy(name), nullptr) << '"' << name << '"';
    EXPECT_TRUE(NewCacheEvictionPolicyByName(name, s1).isNull()) << '"' << name << '"';
  }
}

// For each policy name, all four sets (2 banks of 2 sets) get an instance of that class bound to
// themselves, and no two sets share one.
TEST(CacheEvictionPolicyTable, TheOptionChoosesThePolicyOfEverySetEachItsOwn) {
  for (const NamedPolicy& documented : kDocumentedPolicies) {
    SCOPED_TRACE(documented.name);
    Rig rig({{CacheKey("numBanks"), "2"},
             {CacheKey("associativity"), "2"},
             {CacheKey("numBlocks"), "8"},
             {CacheKey("evictionPolicy"), documented.name}});
    std::vector<const CacheEvictionPolicy*> seen;
    for (uint32_t b = 0; b < 2; b++)
      for (uint32_t s = 0; s < 2; s++) {
        CacheSet& set = rig.Set(b, s);
        EXPECT_TRUE(documented.is(set.EvictionPolicy().get())) << b << "/" << s;
        EXPECT_EQ(&set.EvictionPolicy()->Set(), &set);
        seen.push_back(set.EvictionPolicy().get());
      }
    for (std::size_t i = 0; i < seen.size(); ++i)
      for (std::size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]) << "two sets never share a policy";
  }
}

// The refusal lists the rows' names as the table orders them.
TEST(CacheEvictionPolicyTableDeathTest, AnUnknownNameEndsTheRunListingTheRowsInOrder) {
  // Joins the table's names with ", " in row order, the list the refusal message is expected to
  // end with.
  std::string names;
  for (std::size_t i = 0; i < kCacheEvictionPolicyCount; ++i)
    names += std::string(i == 0 ? "" : ", ") + kCacheEvictionPolicies[i].name;
  EXPECT_EXIT({ Rig rig({{CacheKey("evictionPolicy"), "FIFO"}}, false); }, ::testing::ExitedWithCode(1),
              "Unknown cache eviction policy \"FIFO\" for option -sim/cacheOptions/evictionPolicy \\(known "
              "policies: " + names + "\\)\n");
}

// ------------------------------------------------------------ the policies

TEST(CacheEvictionPolicies, RoundRobinWalksTheFramesAndIgnoresUsesAndResets) {
  // RoundRobin over four frames hands out 0, 1, 2, 3 and then wraps to 0. A new instance starts
  // again at 0, and neither MarkUse nor Reset moves its position.
  Rig rig({{CacheKey("numBlocks"), "4"}, {CacheKey("evictionPolicy"), "RoundRobin"}});
  CacheSet& set = rig.Set(0, 0);
  const CacheEvictionPolicyRef& p = set.EvictionPolicy();
  std::vector<uint32_t> first;
  for (int i = 0; i < 5; i++) first.push_back(Choose(p));
  EXPECT_EQ(first, (std::vector<uint32_t>{0, 1, 2, 3, 0}));

  CacheEvictionPolicyRef q = NewCacheEvictionPolicyByName("RoundRobin", set);
  EXPECT_EQ(Choose(q), 0u);
  q->MarkUse(set.GetBlockVector()[2]);
  EXPECT_EQ(Choose(q), 1u);
  q->MarkUse(set.GetBlockVector()[2]);
  EXPECT_EQ(Choose(q), 2u);
  q->Reset();
  EXPECT_EQ(Choose(q), 3u) << "a reset does not rewind";
  // Frames are handed out whatever their state.
  Fill(*set.GetBlockVector()[0], A);
  // A valid dirty frame is still chosen when its turn comes.
  set.GetBlockVector()[0]->SetStateBits(CacheBlock::BS_DIRTY);
  EXPECT_EQ(Choose(q), 0u);
}

// With two frames, A fills frame 0 and B fills frame 1. The hit on A marks frame 0 used, so frame
// 1 is least recently used and C takes it; D then takes frame 0.
TEST(CacheEvictionPolicies, LruGivesUpTheLeastRecentlyUsedFrame) {
  Rig rig({{CacheKey("numBlocks"), "2"}});
  CacheSet& set = rig.Set(0, 0);
  CacheBlock::Ref a = set.GetBlockForAddress(A);
  ASSERT_EQ(a->GetBlockSetIndex(), 0u);
  Fill(*a, A);
  CacheBlock::Ref b = set.GetBlockForAddress(B);
  ASSERT_EQ(b->GetBlockSetIndex(), 1u);
  Fill(*b, B);
  EXPECT_EQ(set.GetBlockForAddress(A)->GetBlockSetIndex(), 0u) << "a hit";
  EXPECT_EQ(set.GetBlockForAddress(C)->GetBlockSetIndex(), 1u) << "B's frame is the victim";
  // The victim was marked used: the other frame goes next.
  EXPECT_EQ(set.GetBlockForAddress(D)->GetBlockSetIndex(), 0u);
}

// After uses of 0 and then 1, frame 0 is least recent. Reset empties the list, so after a use of 1
// only frame 1 is listed. After a further use of 0, frame 1 is again the least recent.
TEST(CacheEvictionPolicies, LruAfterAResetListsFramesInTheirNewOrderOfUse) {
  Rig rig({{CacheKey("numBlocks"), "2"}});
  CacheSet& set = rig.Set(0, 0);
  const CacheEvictionPolicyRef& p = set.EvictionPolicy();
  p->MarkUse(set.GetBlockVector()[0]);
  p->MarkUse(set.GetBlockVector()[1]);
  EXPECT_EQ(Choose(p), 0u);
  set.Reset();
  p->MarkUse(set.GetBlockVector()[1]);
  EXPECT_EQ(Choose(p), 1u) << "frame 0 is no longer listed";
  p->MarkUse(set.GetBlockVector()[0]);
  EXPECT_EQ(Choose(p), 1u);
}

// ------------------------------------------------------------ block lookup

TEST(CacheSetLookup, AHitComesBeforeAFreeFrameAndAFreeFrameBeforeAVictim) {
  // The recording policy logs each frame marked used and each victim request. A + 0x3F lies in A's
  // 64-byte block, so it hits frame 2, and B takes frame 0, the lowest free frame.
  Rig rig({{CacheKey("numBlocks"), "3"}}, true, Policies::kRecording);
  CacheSet& set = rig.Set(0, 0);
  RecordingPolicy& policy = Recorder(set);
  Fill(rig.Frame(0, 0, 2), A);
  EXPECT_EQ(set.GetBlockForAddress(A + 0x3F)->GetBlockSetIndex(), 2u);
  EXPECT_EQ(set.GetBlockForAddress(B)->GetBlockSetIndex(), 0u) << "the first free frame";
  Fill(rig.Frame(0, 0, 0), B);
  // A frame that holds the address without BS_VALID is no hit.
  rig.Frame(0, 0, 1).SetBlockAddress(C);
  rig.Frame(0, 0, 1).SetState(CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE);
  // Frame 1 holds C but lacks BS_VALID, so it is found as a free frame, not as a hit.
  EXPECT_EQ(set.GetBlockForAddress(C)->GetBlockSetIndex(), 1u);
  Fill(rig.Frame(0, 0, 1), C);
  // No victim was asked for while a free frame existed.
  EXPECT_EQ(policy.choices, 0);
  // With all three frames valid, the set asks the policy, which is told to pick frame 1.
  policy.victim = 1;
  EXPECT_EQ(set.GetBlockForAddress(D)->GetBlockSetIndex(), 1u);
  EXPECT_EQ(policy.choices, 1);
  EXPECT_TRUE(rig.Frame(0, 0, 1).IsValidForAddress(C)) << "the victim keeps its contents";
  EXPECT_EQ(policy.uses, (std::vector<uint32_t>{2, 0, 1, 1})) << "every lookup marks its frame";
}

// The read miss keeps frame 0 locked, and the test then marks it invalid, yet the lookup for B
// skips it and returns frame 1.
TEST(CacheSetLookup, ALockedInvalidFrameIsNotFree) {
  Rig rig({{CacheKey("numBlocks"), "2"},
           {CacheKey("numReadWritePortsPerBank"), "2"}},
          true, Policies::kRecording);
  // A read miss locks frame 0 while its load runs.
  ASSERT_TRUE(rig.cache->DoStartRead(A, CacheCallback()));
  CacheBlock& f0 = rig.Frame(0, 0, 0);
  ASSERT_TRUE(f0.IsLocked());
  // (the load may already have made it valid; make it invalid but locked)
  f0.SetState(CacheBlock::BS_INVALID);
  EXPECT_EQ(rig.Set(0, 0).GetBlockForAddress(B)->GetBlockSetIndex(), 1u);
}

// A second read of A's block, while the first is still loading, gets the same frame from the bank,
// and the set's policy records no further use. A read of B goes to the set and gets frame 1,
// skipping the locked frame 0.
TEST(CacheBankLookup, AnAccessToABlockInFlightInTheBankGetsItsFrame) {
  Rig rig({{CacheKey("numBlocks"), "4"},
           {CacheKey("numReadWritePortsPerBank"), "3"}},
          true, Policies::kRecording);
  RecordingPolicy& policy = Recorder(rig.Set(0, 0));
  rig.RunUntil(1);
  ASSERT_TRUE(rig.cache->DoStartRead(A, CacheCallback()));  // a miss: loads for 1000 cycles
  ASSERT_TRUE(rig.cache->DoStartRead(A + 8, CacheCallback()));
  CacheBank& bank = rig.Bank(0);
  const auto& first = bank.ActiveTransaction(CacheBankPort::CBPORT_READ_WRITE, 0);
  const auto& second = bank.ActiveTransaction(CacheBankPort::CBPORT_READ_WRITE, 1);
  ASSERT_TRUE(first.isValid() && second.isValid());
  EXPECT_EQ(first->Block().get(), second->Block().get());
  EXPECT_EQ(policy.uses, (std::vector<uint32_t>{0})) << "the set was not asked again";
  // Another block: the set's lookup, which skips the locked frame.
  ASSERT_TRUE(rig.cache->DoStartRead(B, CacheCallback()));
  EXPECT_EQ(bank.ActiveTransaction(CacheBankPort::CBPORT_READ_WRITE, 2)->Block()->GetBlockSetIndex(), 1u);
  // Any offset inside the in-flight block, here A + 0x30, finds that frame at the bank.
  EXPECT_EQ(bank.GetBlockForAddress(A + 0x30).get(), first->Block().get());
}

// 16 blocks over 2 banks with 2 sets each give 4 frames per set. Bit 6 picks the bank and bit 7
// the set, so 0x40 + f * 0x100 fills bank 1's set 0 and 0xC0 goes to its set 1.
TEST(CacheBankReset, EveryFrameInvalidEveryPortFreeEveryCountFull) {
  Rig rig({{CacheKey("numBanks"), "2"},
           {CacheKey("associativity"), "2"},
           {CacheKey("numBlocks"), "16"},
           {CacheKey("numReadPortsPerBank"), "2"}},
          true, Policies::kRecording);
  CacheBank& bank = rig.Bank(1);
  // Fill every frame of set 0 and one of set 1, in bank 1.
  for (uint32_t f = 0; f < 4; f++) Fill(rig.Frame(1, 0, f), 0x40 + f * 0x100);
  Fill(rig.Frame(1, 1, 3), 0xC0);
  rig.Frame(1, 1, 3).SetStateBits(CacheBlock::BS_DIRTY);
  Fill(rig.Frame(0, 0, 0), 0x0);
  ASSERT_EQ(rig.Set(1, 0).NumFreeBlocks(), 0u);
  ASSERT_EQ(bank.NumFreeBlocks(), 3u);
  // 16 frames, less the 5 filled in bank 1 and the 1 in bank 0, leaves 10 free.
  ASSERT_EQ(rig.cache->NumFreeBlocks(), 10u);
  CacheBankPort r = bank.TryToTakeReadPort();
  CacheBankPort rw = bank.TryToTakeReadWritePort();
  ASSERT_EQ(bank.GetNumFreeReadPorts(), 1u);

  // Resetting bank 1 invalidates its frames, the dirty one included. It also resets only its own
  // sets' policies, frees its taken ports and refills its counts. Bank 0 is untouched, so the
  // cache has 15 frames free.
  bank.Reset();
  for (uint32_t s = 0; s < 2; s++) {
    for (const auto& f : rig.Set(1, s).GetBlockVector()) EXPECT_EQ(f->GetState(), CacheBlock::BS_INVALID);
    EXPECT_EQ(rig.Set(1, s).NumFreeBlocks(), 4u);
    EXPECT_EQ(Recorder(rig.Set(1, s)).resets, 1);
    EXPECT_EQ(Recorder(rig.Set(0, s)).resets, 0);
  }
  EXPECT_EQ(bank.NumFreeBlocks(), 8u);
  EXPECT_EQ(rig.cache->NumFreeBlocks(), 15u) << "bank 0's valid frame stays";
  EXPECT_EQ(bank.GetNumFreeReadPorts(), 2u);
  EXPECT_EQ(bank.GetNumFreeReadWritePorts(), 1u);
  EXPECT_EQ(bank.TryToTakeReadPort().PortNum(), 0u) << "the ports are back in ascending order";
}

// A set of two frames starts full, so incrementing the set's or the bank's count fails. Two set
// decrements bring the cache's total to 0, so the set's count feeds the totals above it. A third
// decrement fails at zero.
TEST(CacheFreeBlocksDeath, CountsCannotLeaveTheirRange) {
  Rig rig({{CacheKey("numBlocks"), "2"}});
  EXPECT_DEATH(rig.Set(0, 0).IncrementFreeBlocks(), "_numFreeBlocks < myBank.Options\\(\\)->NumBlocksPerSet\\(\\)");
  EXPECT_DEATH(rig.Bank(0).IncrementFreeBlocks(), "_numFreeBlocks < Options\\(\\)->NumBlocksPerBank\\(\\)");
  rig.Set(0, 0).DecrementFreeBlocks();
  rig.Set(0, 0).DecrementFreeBlocks();
  EXPECT_EQ(rig.cache->NumFreeBlocks(), 0u);
  EXPECT_DEATH(rig.Set(0, 0).DecrementFreeBlocks(), "_numFreeBlocks > 0");
}
