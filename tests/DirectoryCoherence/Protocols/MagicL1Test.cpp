// MagicL1 on real L1 caches: every request granted in the call, no message,
// no directory entry; and the cache-side operations of both protocols that
// keep no sharing state, as a table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ProtocolRig.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/MagicL1.h"
#include "Trellis/DirectoryCoherence/Probabilistic.h"

namespace {

using namespace protocoltest;
using namespace MagicL1Coherence;

struct MagicRig : Rig {
  explicit MagicRig(const OptionList& options = {}, unsigned agents = 1) : Rig(options, agents) {
    directory->factory = [this](RigDirectory* d, TrellisAddress a) {
      DCDirEntry* e = new MagicL1DirEntry(d, nullptr, a);
      dirCreator.Describe(e);
      return e;
    };
    for (auto& agent : this->agents)
      agent->factory = [this](RigAgent* owner, const CacheBlockRef& block) {
        DCCacheEntry* e = new MagicL1CacheEntry(owner, block);
        cacheCreator.Describe(e);
        return e;
      };
    Finish();
  }
  uint8_t StateOf(unsigned agent, TrellisAddress a) const {
    CacheBlockRef b = agents[agent]->l1->BankForAddress(a).GetBlockForAddress(a);
    return b->GetState();
  }
  MagicL1CacheEntryCreator cacheCreator;
  MagicL1DirEntryCreator dirCreator;
};

// Direct-mapped (4 sets of one frame), 64-byte blocks: 0x0 and 0x100 share
// a frame.
const OptionList kSmallL1 = {{"-sim/coherence/L1Cache/numBlocks", "4"},
                             {"-sim/coherence/L1Cache/associativity", "4"},
                             {"-sim/coherence/L1Cache/readHitLatency", "2"},
                             {"-sim/coherence/L1Cache/writeHitLatency", "3"}};

TEST(MagicL1Protocol, RequestsAreGrantedInTheCallAndTheFrameStateFollowsTheTable) {
  MagicRig rig(kSmallL1);
  RigAgent& agent = *rig.agents[0];
  // A read of an invalid frame: LoadBlock alone, state 7, finished at once
  // with no hit latency.
  rig.Read(0, 0x10, "fill");
  ASSERT_EQ(rig.finished.size(), 1u);
  EXPECT_EQ(rig.finished[0].finishCycle, rig.finished[0].startCycle);
  EXPECT_NE(rig.finished[0].hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(rig.finished[0].blockState, 7u);
  EXPECT_EQ(agent.requests, (std::vector<std::string>{"LoadBlock"}));
  // A write hit: after the write hit latency, Store adds BS_DIRTY.
  rig.Write(0, 0x18, "write");
  rig.RunUntilFinished(2);
  ASSERT_EQ(rig.finished.size(), 2u);
  EXPECT_EQ(rig.finished[1].hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(rig.finished[1].finishCycle - rig.finished[1].startCycle, 3u);
  EXPECT_EQ(rig.StateOf(0, 0x10), 15u);
  // A read hit leaves 15.
  rig.Read(0, 0x20, "read");
  rig.RunUntilFinished(3);
  EXPECT_EQ(rig.finished[2].hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(rig.finished[2].finishCycle - rig.finished[2].startCycle, 2u);
  EXPECT_EQ(rig.StateOf(0, 0x10), 15u);
  // A miss on the same frame evicts the dirty block with no write-back:
  // Flush, then LoadBlock, in one call.
  rig.Write(0, 0x100, "evict");
  rig.RunUntilFinished(4);
  ASSERT_EQ(rig.finished.size(), 4u);
  EXPECT_EQ(rig.finished[3].finishCycle, rig.finished[3].startCycle);
  EXPECT_EQ(rig.finished[3].blockState, 7u);  // filled by a write: clean
  EXPECT_EQ(agent.requests,
            (std::vector<std::string>{"LoadBlock", "Store", "Load", "Flush", "LoadBlock"}));
  // Nothing was sent, no directory entry exists, one entry per touched frame.
  EXPECT_TRUE(rig.sent.empty());
  EXPECT_EQ(rig.maker.made, 0u);
  EXPECT_TRUE(rig.directory->entries.empty());
  DCCacheEntry* e = agent.EntryForAddress(0x100);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->NumNetworks(), 0);
  EXPECT_EQ(e->CurrentState()->Name(), "Valid");
  EXPECT_FALSE(agent.HasReadyEntries());
  // Three frames stay free.
  EXPECT_EQ(agent.l1->NumFreeBlocks(), 3u);
}

TEST(MagicL1Protocol, TwoAgentsHoldOneBlockDirtyAtOnce) {
  MagicRig rig({}, 2);
  for (unsigned agent = 0; agent < 2; ++agent) {
    rig.Write(agent, 0x4000, "fill" + std::to_string(agent));
    rig.Write(agent, 0x4008, "dirty" + std::to_string(agent));
  }
  rig.RunUntilFinished(4);
  ASSERT_EQ(rig.finished.size(), 4u);
  EXPECT_EQ(rig.StateOf(0, 0x4000), 15u);
  EXPECT_EQ(rig.StateOf(1, 0x4000), 15u);
  EXPECT_TRUE(rig.sent.empty());
  EXPECT_TRUE(rig.directory->entries.empty());
}

TEST(MagicL1Protocol, TheThreeNeverCalledPathsEndTheRun) {
  MagicRig rig;
  rig.Read(0, 0x40, "a");
  DCCacheEntry* e = rig.agents[0]->EntryForAddress(0x40);
  ASSERT_NE(e, nullptr);
  EXPECT_DEATH(e->HandleOneEvent(), "MagicL1CacheEntry shouldn't receive any events");
  EXPECT_DEATH(e->WriteBack(CacheTransactionRef()),
               "I'm pretty sure this method should never be called: MagicL1CacheEntry::WriteBack");
  DCDirEntry* d = rig.directory->EntryFor(0x40);
  EXPECT_EQ(d->CurrentState()->Name(), "Valid");
  EXPECT_DEATH(d->HandleOneEvent(), "MagicL1DirEntry shouldn't receive any events");
  // Each creator refuses the other side.
  EXPECT_DEATH(rig.dirCreator.NewDCCacheEntry(nullptr, CacheBlockRef()),
               "This DCEntryCreator cannot create instances of DCCacheEntry");
  EXPECT_DEATH(rig.cacheCreator.NewDCDirEntry(nullptr, 0x40),
               "This DCEntryCreator cannot create instances of DCDirEntry");
}

TEST(MagicL1Protocol, IsRegisteredAndInstallsNoChecks) {
  Domain sim(MakeOptions({{"-sim/coherence/protocol", "MagicL1"}}), "sim");
  sim.Initialize();
  DirectoryCoherence::DCOptions options(&sim);
  ASSERT_NE(options.Creator(), nullptr);
  EXPECT_NE(dynamic_cast<const MagicL1CacheEntryCreator*>(options.Creator()->CacheCreator()), nullptr);
  EXPECT_NE(dynamic_cast<const MagicL1DirEntryCreator*>(options.Creator()->DirCreator()), nullptr);
  // No "prob" options with this protocol.
  for (Component* c : options.Children()) EXPECT_NE(c->Name(), "prob");
}

// ---- The cache-side operations as a table --------------------------------------------

// The operations reached with a held access on a frame put into a chosen
// state: the new state, and the access finishes (resumed in the call).
struct OperationCase {
  const char* protocol;
  const char* operation;
  uint8_t before;
  uint8_t after;
};

void (DCCacheEntry::*OperationNamed(const std::string& name))(const CacheTransactionRef&) {
  if (name == "Flush") return &DCCacheEntry::Flush;
  if (name == "LoadBlock") return &DCCacheEntry::LoadBlock;
  if (name == "GetReadAccess") return &DCCacheEntry::GetReadAccess;
  if (name == "GetWriteAccess") return &DCCacheEntry::GetWriteAccess;
  if (name == "Store") return &DCCacheEntry::Store;
  return &DCCacheEntry::Load;
}

TEST(CacheSideOperations, TheStateByteTable) {
  const OperationCase cases[] = {
      {"MagicL1", "Flush", 15, 0},         {"MagicL1", "Flush", 7, 0},
      {"MagicL1", "LoadBlock", 0, 7},      {"MagicL1", "LoadBlock", 6, 7},
      {"MagicL1", "GetReadAccess", 5, 7},  {"MagicL1", "GetReadAccess", 13, 15},
      {"MagicL1", "GetWriteAccess", 3, 7}, {"MagicL1", "GetWriteAccess", 11, 15},
      {"MagicL1", "Store", 7, 15},         {"MagicL1", "Store", 15, 15},
      {"MagicL1", "Load", 7, 7},           {"MagicL1", "Load", 15, 15},
      {"Probabilistic", "Flush", 15, 0},   {"Probabilistic", "GetReadAccess", 5, 7},
      {"Probabilistic", "GetWriteAccess", 3, 7}, {"Probabilistic", "Store", 7, 0},
      {"Probabilistic", "Load", 15, 0},
  };
  for (const OperationCase& c : cases) {
    SCOPED_TRACE(std::string(c.protocol) + " " + c.operation + " from " + std::to_string(c.before));
    MagicRig rig;
    ProbabilisticCoherence::ProbabilisticCoherenceOptions* prob =
        MakeChild<ProbabilisticCoherence::ProbabilisticCoherenceOptions>(rig.coherence);
    ProbabilisticCoherence::ProbabilisticCacheEntryCreator probCreator(prob);
    RigAgent& agent = *rig.agents[0];
    // Fill the frame, then hold a read hit on it.
    rig.Read(0, 0x80, "fill");
    ASSERT_EQ(rig.finished.size(), 1u);
    agent.holdNextAccess = true;
    rig.Read(0, 0x88, "held");
    rig.Step(3);
    ASSERT_TRUE(agent.held.isValid());
    CacheTransactionRef t = agent.held;
    agent.held = CacheTransactionRef();
    const uint32_t freeBefore = agent.l1->NumFreeBlocks();
    t->Block()->SetState(c.before);
    const uint32_t freeSet = agent.l1->NumFreeBlocks();
    EXPECT_EQ(freeSet, freeBefore + ((c.before & 1) ? 0 : 1));
    DCCacheEntry* entry = nullptr;
    std::unique_ptr<DCCacheEntry> probEntry;
    if (std::string(c.protocol) == "MagicL1") {
      entry = agent.EntryForBlock(t->Block());
    } else {
      probEntry.reset(new ProbabilisticCoherence::ProbabilisticCacheEntry(&agent, rig.directory, t->Block(), prob));
      probCreator.Describe(probEntry.get());
      entry = probEntry.get();
    }
    (entry->*OperationNamed(c.operation))(t);
    EXPECT_EQ(t->Block()->GetState(), c.after);
    // The free-frame count follows BS_VALID.
    EXPECT_EQ(agent.l1->NumFreeBlocks(), freeSet + ((c.before & 1) ? 1 : 0) - ((c.after & 1) ? 1 : 0));
    // Resumed in the call: the access has finished.
    ASSERT_EQ(rig.finished.size(), 2u);
    EXPECT_EQ(rig.finished[1].tag, "held");
    EXPECT_TRUE(rig.sent.empty());
  }
}

}  // namespace
