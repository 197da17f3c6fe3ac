// The store-buffer agent in a machine built in directory mode: its parts,
// the request kinds StartRequest accepts and the ones that end the run, the
// open-request count around TransactionReady, the slot of a frame's entry,
// message intake into the entry holding the address, the "FREAK OUT!" path,
// IsEmpty and Reset.
#include <gtest/gtest.h>

#include <string>

#include "ControllerRig.h"
#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheTransaction.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"

using namespace ctltest;
using namespace DirectoryCoherence;

namespace {

typedef CacheTransaction::Type Kind;

// Cycles until the handler has heard of n accesses (at most 50 cycles),
// releasing held fills as they come.
void RunUntilReady(Rig& rig, FakeHandler& h, std::size_t n) {
  for (int i = 0; i < 50 && h.ready.size() < n; i++) {
    rig.Release();
    if (h.ready.size() >= n) break;
    rig.Step();
  }
}

std::size_t EntryCount(const DCStoreBufferState& agent) {
  std::size_t n = 0;
  for (DCCacheEntry* e : agent.Entries()) n += e != nullptr;
  return n;
}

TEST(DCAgentMachine, PartsAndLinksAsTheSimulatorBuildsThem) {
  Rig rig;
  ASSERT_EQ(rig.agents.size(), 4u);
  OspreySubstrate* grid = rig.sim->GetSubstrate();
  // Cluster (column 1, row 0) is the third built (column-major).
  DCStoreBufferState* agent = rig.agents[2];
  ASSERT_NE(agent, nullptr);
  OspreyStoreBuffer* sb = grid->GetStoreBuffer(Location(1, 0));
  EXPECT_EQ(agent->FullName(), "sim/cluster01-00/storeBuffer01-00/cache01-00");
  EXPECT_EQ(sb->coherence, agent);
  EXPECT_EQ(agent->storeBuffer, sb);
  EXPECT_EQ(agent->location, sb->location);
  EXPECT_EQ(&agent->DirectoryController(), rig.controller);
  EXPECT_EQ(agent->Options(), rig.controller->Options());
  EXPECT_EQ(agent->GetMonitor(), rig.controller->GetMonitor());
  ASSERT_NE(agent->L1Cache(), nullptr);
  EXPECT_EQ(agent->L1Cache()->FullName(), "sim/cluster01-00/storeBuffer01-00/cache01-00/L1Cache");
  EXPECT_EQ(agent->L1Cache()->BackingStore(), static_cast<CacheBackingStore*>(agent));
  EXPECT_EQ(agent->Stats(), rig.sim->coherenceStats);
  ASSERT_NE(agent->Recorder(), nullptr);
  EXPECT_EQ(agent->L1Cache()->Recorder(), agent->Recorder());
  // A slot per L1 frame, all empty before the first access.
  EXPECT_EQ(agent->Entries().size(), 256u);
  EXPECT_EQ(EntryCount(*agent), 0u);
  EXPECT_EQ(agent->OpenRequestCount(), 0u);
  EXPECT_TRUE(agent->IsEmpty());
}

// Loads (ordered or not) become L1 reads, full stores (ordered or not) L1
// writes; the open count holds the access until its transaction finishes,
// and the store buffer hears of it after the count has dropped.
TEST(DCAgentMachine, RequestKindsBecomeReadsOrWritesCountedUntilFinished) {
  struct Case {
    const char* name;
    AccessRef (*make)(uint64_t);
    int kind;
  };
  const Case cases[] = {
      {"load", &Load, Kind::CTT_READ},
      {"unordered load", &UnorderedLoad, Kind::CTT_READ},
      {"store", &Store, Kind::CTT_WRITE},
      {"unordered store", &UnorderedStore, Kind::CTT_WRITE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    DCStoreBufferState* agent = rig.agents[0];
    FakeHandler h(agent);
    Log().holdFills = true;
    AccessRef a = c.make(0x2468);
    agent->StartRequest(&h, a);
    EXPECT_EQ(agent->OpenRequestCount(), 1u);
    for (int i = 0; i < 5 && Log().fills.empty(); i++) rig.Step();
    ASSERT_EQ(Log().fills.size(), 1u);
    EXPECT_EQ(Log().fills[0].first, c.kind);
    EXPECT_EQ(Log().fills[0].second, 0x2468u);
    EXPECT_TRUE(h.ready.empty());
    EXPECT_EQ(agent->OpenRequestCount(), 1u);
    // Open requests do not make the agent busy.
    EXPECT_TRUE(agent->IsEmpty());
    RunUntilReady(rig, h, 1);
    ASSERT_EQ(h.ready.size(), 1u);
    EXPECT_EQ(h.ready[0], a);
    EXPECT_EQ(h.countsSeen[0], 0u);
    EXPECT_EQ(agent->OpenRequestCount(), 0u);
  }
}

TEST(DCAgentMachine, TwoAccessesAreCountedAndReportedSeparately) {
  Rig rig;
  DCStoreBufferState* agent = rig.agents[1];
  FakeHandler h(agent);
  Log().holdFills = true;
  AccessRef a = Load(0x1000);
  AccessRef b = Store(0x5040);
  agent->StartRequest(&h, a);
  agent->StartRequest(&h, b);
  EXPECT_EQ(agent->OpenRequestCount(), 2u);
  RunUntilReady(rig, h, 1);
  ASSERT_EQ(h.ready.size(), 1u);
  EXPECT_EQ(h.ready[0], a);
  EXPECT_EQ(h.countsSeen[0], 1u);
  EXPECT_EQ(agent->OpenRequestCount(), 1u);
  RunUntilReady(rig, h, 2);
  ASSERT_EQ(h.ready.size(), 2u);
  EXPECT_EQ(h.ready[1], b);
  EXPECT_EQ(h.countsSeen[1], 0u);
  EXPECT_EQ(agent->OpenRequestCount(), 0u);

  // A hit on the filled block finishes after the hit latency, no new fill.
  const std::size_t fills = Log().fills.size();
  AccessRef c = Load(0x1008);
  agent->StartRequest(&h, c);
  EXPECT_EQ(agent->OpenRequestCount(), 1u);
  RunUntilReady(rig, h, 3);
  ASSERT_EQ(h.ready.size(), 3u);
  EXPECT_EQ(h.ready[2], c);
  EXPECT_EQ(Log().fills.size(), fills);
  EXPECT_EQ(agent->OpenRequestCount(), 0u);
}

TEST(DCAgentMachineDeathTest, OtherRequestKindsEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    AccessRef access;
    const char* text;
  };
  const Case cases[] = {
      {Access(new TestAndSetRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), 0x40, Instruction::inB)),
       "Unhandled request type TestAndSetRequest"},
      {Access(new CompareAndSwapRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), 0x40, 1, 2, Instruction::inB)),
       "Unhandled request type CompareAndSwapRequest"},
      {Access(new SwapRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), 0x40, 1, Instruction::inB)),
       "Unhandled request type SwapRequest"},
      {Access(new NoopRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99))), "Invalid memory request"},
  };
  Rig rig;
  FakeHandler h(rig.agents[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DEATH(rig.agents[0]->StartRequest(&h, c.access), c.text);
  }
  EXPECT_EQ(rig.agents[0]->OpenRequestCount(), 0u);
}

// With 2 banks of 4 sets of 2 frames: the bank is bit 6, the set bits 7-8;
// a frame's slot is its way shifted above those 3 bits, or'ed with them.
TEST(DCAgentMachine, EachFrameHasTheSlotOfItsWayAndIndexAndTheEntryFollowsTheFrame) {
  Rig rig({{"-sim/coherence/L1Cache/numBanks", "2"},
           {"-sim/coherence/L1Cache/associativity", "4"},
           {"-sim/coherence/L1Cache/numBlocks", "16"}});
  DCStoreBufferState* agent = rig.agents[0];
  ASSERT_EQ(agent->Entries().size(), 16u);
  FakeHandler h(agent);
  agent->StartRequest(&h, Load(0x1c0));  // bank 1, set 3: index 7, way 0
  RunUntilReady(rig, h, 1);
  ASSERT_NE(agent->Entries()[7], nullptr);
  EXPECT_EQ(EntryCount(*agent), 1u);
  agent->StartRequest(&h, Load(0x3c4));  // the same set, the free way 1
  RunUntilReady(rig, h, 2);
  ASSERT_NE(agent->Entries()[15], nullptr);
  EXPECT_EQ(EntryCount(*agent), 2u);
  DCCacheEntry* way0 = agent->Entries()[7];
  DCCacheEntry* way1 = agent->Entries()[15];
  EXPECT_EQ(way0->Address(), 0x1c0u);
  EXPECT_EQ(way1->Address(), 0x3c0u);
  EXPECT_EQ(agent->EntryForAddress(0x1ff), way0);
  EXPECT_EQ(agent->EntryForAddress(0x3c0), way1);
  EXPECT_EQ(agent->SlotForBlock(*way1->Block()), 15u);
  EXPECT_EQ(agent->EntryForAddress(0x5c0), nullptr);

  // A third block of the set evicts the least recently used frame (way 0);
  // its entry stays in its slot and now stands for the new block.
  agent->StartRequest(&h, Load(0x5c0));
  RunUntilReady(rig, h, 3);
  EXPECT_EQ(agent->Entries()[7], way0);
  EXPECT_EQ(way0->Address(), 0x5c0u);
  EXPECT_EQ(agent->EntryForAddress(0x5c8), way0);
  EXPECT_EQ(agent->EntryForAddress(0x1c0), nullptr);
  EXPECT_EQ(EntryCount(*agent), 2u);
}

TEST(DCAgentMachine, AMessageGoesIntoTheEntryHoldingItsAddressAndRunsNextCycle) {
  Rig rig;
  DCStoreBufferState* agent = rig.agents[3];
  FakeHandler h(agent);
  agent->StartRequest(&h, Store(0x7700));
  RunUntilReady(rig, h, 1);
  DCCacheEntry* entry = agent->EntryForAddress(0x7700);
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(agent->IsEmpty());

  DCCoherenceValueConstRef v = MakeValue(0x773f);
  TrellisMessageConstRef m = rig.sim->NewMessage(v, OutputAddress(rig.controller, nullptr, 0),
                                                 InputAddress(agent, nullptr, 0), nullptr);
  EXPECT_FALSE(agent->Handle(m));
  EXPECT_EQ(entry->QueueLength(0), 1u);
  EXPECT_EQ(entry->PeekVal(0), v);
  EXPECT_FALSE(agent->IsEmpty());
  const Cycle now = rig.Now();
  Log().handled.clear();
  rig.Step();  // the cycle of the arrival
  EXPECT_TRUE(Log().handled.empty());
  rig.Step();
  ASSERT_EQ(Log().handled.size(), 1u);
  EXPECT_FALSE(Log().handled[0].directory);
  EXPECT_EQ(Log().handled[0].entry, entry);
  EXPECT_EQ(Log().handled[0].cycle, now + 1);
  EXPECT_EQ(Log().handled[0].valueId, v->GetID());
}

TEST(DCAgentMachineDeathTest, AMessageForABlockNoFrameHoldsFreaksOut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig;
  DCStoreBufferState* agent = rig.agents[0];
  FakeHandler h(agent);
  // Frame of set 0 holds 0x1000; 0x2000 maps to the same frame.
  agent->StartRequest(&h, Load(0x1000));
  RunUntilReady(rig, h, 1);
  ASSERT_NE(agent->EntryForAddress(0x1000), nullptr);
  TrellisMessageConstRef m = rig.sim->NewMessage(MakeValue(0x2000), OutputAddress(rig.controller, nullptr, 0),
                                                 InputAddress(agent, nullptr, 0), nullptr);
  EXPECT_DEATH(agent->Handle(m), "FREAK OUT!Unprintable ");
  EXPECT_DEATH(agent->Handle(m), "entry is NULL");
}

TEST(DCAgentMachine, ResetEmptiesEverySlotAndTheNextAccessMakesAFreshEntry) {
  Rig rig;
  DCStoreBufferState* agent = rig.agents[0];
  FakeHandler h(agent);
  agent->StartRequest(&h, Load(0x40));
  agent->StartRequest(&h, Load(0x80));
  RunUntilReady(rig, h, 2);
  EXPECT_EQ(EntryCount(*agent), 2u);
  Log().holdFills = true;
  agent->StartRequest(&h, Load(0xc0));
  EXPECT_EQ(agent->OpenRequestCount(), 1u);
  agent->Reset();
  Log().held.clear();
  EXPECT_EQ(EntryCount(*agent), 0u);
  EXPECT_EQ(agent->Entries().size(), 256u);
  EXPECT_EQ(agent->OpenRequestCount(), 0u);
  EXPECT_EQ(agent->EntryForAddress(0x40), nullptr);
  Log().holdFills = false;
  agent->StartRequest(&h, Load(0x40));
  RunUntilReady(rig, h, 3);
  EXPECT_EQ(EntryCount(*agent), 1u);
  ASSERT_NE(agent->EntryForAddress(0x40), nullptr);
  EXPECT_EQ(agent->OpenRequestCount(), 0u);
}

}  // namespace
