// Whole-protocol flows on the rig: real L1 caches talking to the directory
// entries, with the L2 and memory behind the directory.
#include <gtest/gtest.h>

#include "NoSharingRig.h"

namespace nstest {
namespace {

std::string StateOf(const DCEntry* e) { return e->CurrentState()->Name(); }

// A load that misses: GET to the directory, an L2 read (missing into
// memory), DATA when it completes, DATA_ACK, the load finishes; the frame
// is 7, the cache entry Valid, the directory CacheOwned, no INV.
TEST(NoSharingFlow, GetServedFromMemory) {
  Rig rig(2);
  rig.Read(0, 0x1f40, "load");
  rig.Step();
  ASSERT_EQ(rig.Log(), "GET A0>H 4");
  NoSharingCacheEntry* ce = rig.agents[0]->EntryForAddress(0x1f40);
  ASSERT_NE(ce, nullptr);
  EXPECT_EQ(StateOf(ce), "LoadingBlock");
  EXPECT_TRUE(ce->GetStoredTransaction().isValid());
  ASSERT_TRUE(rig.RunUntil([&] { return rig.sent.size() >= 2; }));
  EXPECT_EQ(rig.Log(), "GET A0>H 4; DATA H>A0 2");
  NoSharingDirEntry* de = rig.home->Entry(0x1f40);
  EXPECT_EQ(StateOf(de), "MemToCache");
  EXPECT_EQ(de->Owner(), rig.agents[0]);
  // The L2 missed into memory (10 cycles) before the DATA left.
  EXPECT_GE(rig.sent[1].cycle - rig.sent[0].cycle, 10u);
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("load") && StateOf(de) == "CacheOwned"; }));
  EXPECT_EQ(rig.Log(), "GET A0>H 4; DATA H>A0 2; DATA_ACK A0>H 4");
  EXPECT_EQ(StateOf(ce), "Valid");
  EXPECT_EQ(ce->Block()->GetState(), 7);
  EXPECT_TRUE(ce->GetStoredTransaction().isNull());
  EXPECT_TRUE(de->Waiters().empty());
  EXPECT_EQ(rig.home->Stats(0x1f40).Invalidations(), 0u);
}


// Index of the first sent message of the type and sender (npos: none).
std::size_t FindSent(const Rig& rig, CoherenceRequestType t, const DCComponent* from, std::size_t start = 0) {
  for (std::size_t i = start; i < rig.sent.size(); ++i)
    if (rig.sent[i].msg.type == t && rig.sent[i].msg.sender == from) return i;
  return std::string::npos;
}

// A second GET while MemToCache is queued without a message; the DATA_ACK
// sends the new owner its INV at once; its write-back hands the block on.
TEST(NoSharingFlow, SecondGetDuringMemToCache) {
  Rig rig(2);
  Agent* a0 = rig.agents[0];
  Agent* a1 = rig.agents[1];
  rig.Read(0, 0x1f40, "first");
  rig.Step(2);
  rig.Read(1, 0x1f48, "second");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("first") && rig.Done("second"); }));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.home->Entry(0x1f40)->CurrentState()->Name() == "CacheOwned"; }));
  EXPECT_EQ(rig.Log(),
            "GET A0>H 4; GET A1>H 4; DATA H>A0 2; DATA_ACK A0>H 4; INV H>A0 4; PUT A0>H 1; WB_ACK A0>A0 0; "
            "DATA H>A1 2; DATA_ACK A1>H 4");
  // The INV left in the cycle the DATA_ACK was handled.
  EXPECT_EQ(rig.sent[4].cycle, rig.sent[3].cycle + 2);
  EXPECT_LT(rig.done["first"], rig.sent[4].cycle);
  EXPECT_EQ(a0->EntryForAddress(0x1f40)->CurrentState()->Name(), "Invalid");
  EXPECT_EQ(a0->EntryForAddress(0x1f40)->Block()->GetState(), 0);
  EXPECT_EQ(a1->EntryForAddress(0x1f40)->CurrentState()->Name(), "Valid");
  EXPECT_EQ(rig.home->Entry(0x1f40)->Owner(), a1);
  // One invalidation, one sharing miss of A1's read on A0's block.
  EXPECT_EQ(rig.home->Stats(0x1f40).Invalidations(), 1u);
  EXPECT_EQ(rig.home->Stats(0x1f40).SharingMisses(), 1u);
  EXPECT_EQ(rig.home->Stats(0x1f40).SharingReadMisses(), 1u);
}

// Two GETs while CacheOwned: one INV; the first waiter gets the block, the
// second stays queued until then and is served after it.
TEST(NoSharingFlow, TwoGetsWhileCacheOwned) {
  Rig rig(3);
  rig.Write(0, 0x1f40, "owner");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.home->Entry(0x1f40)->CurrentState()->Name() == "CacheOwned"; }));
  const std::size_t start = rig.sent.size();
  rig.Read(1, 0x1f40, "r1");
  rig.Read(2, 0x1f40, "r2");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("r1"); }));
  // Exactly one INV so far, to the owner; A1 owns, A2 waits.
  EXPECT_EQ(rig.Log(start).find("INV H>A0 4"), rig.Log(start).rfind("INV H>A0 4"));
  const std::size_t dataA1 = FindSent(rig, DATA, rig.home, start);
  ASSERT_NE(dataA1, std::string::npos);
  EXPECT_EQ(rig.sent[dataA1].receiver, rig.agents[1]);
  NoSharingDirEntry* d = rig.home->Entry(0x1f40);
  EXPECT_FALSE(rig.Done("r2"));
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("r2"); }));
  EXPECT_EQ(d->Owner(), rig.agents[2]);
  EXPECT_EQ(rig.agents[1]->EntryForAddress(0x1f40)->CurrentState()->Name(), "Invalid");
  // A0's block was written (dirty) and given back as every other.
  EXPECT_EQ(rig.home->Stats(0x1f40).Invalidations(), 2u);
  EXPECT_EQ(rig.home->Stats(0x1f40).SharingMisses(), 2u);
}

// An eviction by conflict: PUT (clean or dirty alike), WB_ACK in the cycle
// the PUT is handled, well before the L2 write completes; then PUT_Done
// without waiters returns the block to memory, and a later GET starts from
// MemOwned.
TEST(NoSharingFlow, EvictionWritesBackThroughTheL2) {
  Rig rig(2, {{"-sim/L2Cache/writeHitLatency", "20"}});
  rig.Read(0, 0x1f40, "x");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("x"); }));
  NoSharingDirEntry* d = rig.home->Entry(0x1f40);
  ASSERT_TRUE(rig.RunUntil([&] { return d->CurrentState()->Name() == "CacheOwned"; }));
  // 4 direct-mapped frames of 64 bytes: 0x1f40 + 0x100 takes the same frame.
  rig.Read(0, 0x2040, "y");
  Cycle wbAckCycle = 0, memOwnedCycle = 0;
  ASSERT_TRUE(rig.RunUntil([&] {
    if (wbAckCycle == 0 && FindSent(rig, WB_ACK, rig.agents[0]) != std::string::npos) {
      wbAckCycle = rig.sent[FindSent(rig, WB_ACK, rig.agents[0])].cycle;
      EXPECT_EQ(d->CurrentState()->Name(), "WritingBack");
    }
    if (memOwnedCycle == 0 && d->CurrentState()->Name() == "MemOwned") memOwnedCycle = rig.Now();
    return rig.Done("y") && memOwnedCycle != 0;
  }));
  ASSERT_NE(wbAckCycle, 0u);
  // The L2 write (a hit, the block came through the L2) takes 20 cycles.
  EXPECT_GE(memOwnedCycle, wbAckCycle + 20) << rig.Log();
  EXPECT_NE(rig.Log().find("PUT A0>H 1; WB_ACK A0>A0 0; GET A0>H 4"), std::string::npos) << rig.Log();
  EXPECT_TRUE(d->IsMemOwner());
  const std::size_t start = rig.sent.size();
  rig.Read(1, 0x1f40, "again");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("again"); }));
  EXPECT_EQ(rig.Log(start), "GET A1>H 4; DATA H>A1 2; DATA_ACK A1>H 4");
}

// An INV that reaches a cache entry in LoadingBlock is handled after the
// DATA: the fill completes and its access finishes first, then the block
// is invalidated and written back.
TEST(NoSharingFlow, InvalidateDuringFillHandledAfterData) {
  Rig rig(1);
  rig.Read(0, 0x1f40, "load");
  rig.Step();
  NoSharingCacheEntry* e = rig.agents[0]->EntryForAddress(0x1f40);
  ASSERT_EQ(e->CurrentState()->Name(), "LoadingBlock");
  rig.PushRequest(e, rig.Request(INV, 0x1f40, rig.home, rig.agents[0]));
  rig.Step(3);
  EXPECT_EQ(e->CurrentState()->Name(), "LoadingBlock");
  EXPECT_EQ(e->QueueLength(e->RequestNetworkId()), 1u);
  ASSERT_TRUE(rig.RunUntil([&] { return FindSent(rig, PUT, rig.agents[0]) != std::string::npos; }));
  ASSERT_TRUE(rig.Done("load"));
  const std::size_t put = FindSent(rig, PUT, rig.agents[0]);
  EXPECT_LE(rig.done["load"], rig.sent[put].cycle);
  EXPECT_LT(FindSent(rig, DATA_ACK, rig.agents[0]), put);
  ASSERT_TRUE(rig.RunUntil([&] { return e->CurrentState()->Name() == "Invalid"; }));
  EXPECT_EQ(e->Block()->GetState(), 0);
}

}  // namespace
}  // namespace nstest
