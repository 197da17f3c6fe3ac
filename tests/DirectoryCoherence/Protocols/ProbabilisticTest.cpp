// The probabilistic protocol on real L1 caches: every access draws once from
// the seeded engine, a hit completes in the call, a miss costs REQ, DATA and
// ACK with the directory, and no frame is ever made valid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProtocolRig.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"
#include "Trellis/DirectoryCoherence/Probabilistic.h"
#include "Util/SeededTwister.h"

namespace {

using namespace protocoltest;
using namespace ProbabilisticCoherence;

// A rig running the probabilistic protocol: "prob" under "coherence", the
// real creators of both sides.
struct ProbRig : Rig {
  explicit ProbRig(const OptionList& options = {}, unsigned agents = 1) : Rig(options, agents) {
    prob = MakeChild<ProbabilisticCoherenceOptions>(coherence);
    cacheCreator.reset(new ProbabilisticCacheEntryCreator(prob));
    dirCreator.reset(new ProbabilisticDirEntryCreator());
    directory->factory = [this](RigDirectory* d, TrellisAddress a) {
      DCDirEntry* e = new ProbabilisticDirEntry(d, nullptr, a);
      dirCreator->Describe(e);
      return e;
    };
    for (auto& agent : this->agents)
      agent->factory = [this](RigAgent* owner, const CacheBlockRef& block) {
        DCCacheEntry* e = new ProbabilisticCacheEntry(owner, directory, block, prob);
        cacheCreator->Describe(e);
        return e;
      };
    Finish();
  }
  ~ProbRig() {
    // Entries go with the components, before their creators.
  }
  // Every frame of every L1 is free (never valid) and no frame is valid.
  void ExpectNoFrameValid() const {
    for (const auto& agent : agents) {
      EXPECT_EQ(agent->l1->NumFreeBlocks(), l1Options->NumBlocks());
      for (uint32_t b = 0; b < agent->l1->NumBanks(); ++b) EXPECT_EQ(agent->l1->Bank(b).NumFreeBlocks(), l1Options->NumBlocksPerBank());
    }
  }
  // The types, senders and receivers of the messages sent from index on.
  std::string Messages(std::size_t from = 0) const {
    std::string s;
    const char* names[] = {"REQ", "DATA", "ACK"};
    for (std::size_t i = from; i < sent.size(); ++i) {
      const auto& data = static_cast<const DirectoryCoherence::DCCoherenceValueImpl<RequestMessage>*>(sent[i].value)->Data();
      if (!s.empty()) s += " ";
      s += std::string(names[data.type]) + ":" + sent[i].from + ">" + sent[i].to;
    }
    return s;
  }
  ProbabilisticCoherenceOptions* prob;
  std::unique_ptr<ProbabilisticCacheEntryCreator> cacheCreator;
  std::unique_ptr<ProbabilisticDirEntryCreator> dirCreator;
};

// One access at a time, each run to its end; the addresses walk over two
// agents and several sets, and come back to blocks already used.
void RunAccesses(ProbRig& rig, unsigned count, std::vector<std::string>* messagesPerAccess = nullptr) {
  for (unsigned k = 0; k < count; ++k) {
    const unsigned agent = k % rig.agents.size();
    const TrellisAddress address = 0x1000 + 0x40 * ((k * 7) % 13) + (k % 5);
    const std::size_t before = rig.sent.size();
    if (k % 3 == 0) rig.Write(agent, address, std::to_string(k));
    else rig.Read(agent, address, std::to_string(k));
    rig.RunUntilFinished(k + 1);
    ASSERT_EQ(rig.finished.size(), k + 1u) << "access " << k << " did not finish";
    // The frame of every finished access is left 6, never valid.
    EXPECT_EQ(rig.finished.back().blockState, 6u) << k;
    rig.ExpectNoFrameValid();
    if (messagesPerAccess != nullptr) messagesPerAccess->push_back(rig.Messages(before));
    // Let the ACK reach its directory entry before the next access.
    rig.Step(2);
  }
}

TEST(ProbabilisticProtocol, TheKthDrawHitsExactlyWhenTheKthOutputIsAtMostTheBound) {
  ProbRig rig({}, 2);
  EXPECT_DOUBLE_EQ(rig.prob->L1HitProbability(), 0.8);
  EXPECT_GE(rig.prob->HitBound(), 3435973836.0);
  EXPECT_LT(rig.prob->HitBound(), 3435973837.0);
  const unsigned n = 300;
  std::vector<std::string> messages;
  RunAccesses(rig, n, &messages);
  boost::random::mt19937 engine = SeededTwister::Make();
  unsigned hits = 0;
  for (unsigned k = 0; k < n; ++k) {
    const uint32_t u = static_cast<uint32_t>(engine());
    const bool hit = u <= 3435973836u;
    hits += hit;
    const Finished& f = rig.finished[k];
    if (hit) {
      EXPECT_EQ(f.hitOrMiss, CacheTransaction::CT_HIT) << k;
      EXPECT_EQ(f.finishCycle, f.startCycle) << k;  // completed within the call
      EXPECT_EQ(messages[k], "") << k;
    } else {
      EXPECT_EQ(f.hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS) << k;
      EXPECT_GT(f.finishCycle, f.startCycle) << k;
      const std::string agent = "agent" + std::to_string(k % 2);
      EXPECT_EQ(messages[k], "REQ:" + agent + ">dir DATA:dir>" + agent + " ACK:" + agent + ">dir") << k;
    }
  }
  // The sequence is not trivial: both outcomes occur.
  EXPECT_GT(hits, n / 2);
  EXPECT_LT(hits, n);
  EXPECT_EQ(rig.prob->DrawCount(), n);
  EXPECT_TRUE(rig.prob->Engine() == engine);
}

TEST(ProbabilisticProtocol, AtZeroEveryAccessMissesWithoutADraw) {
  ProbRig rig(OptionList{{"-sim/coherence/prob/l1HitProbability", "0"}}, 2);
  std::vector<std::string> messages;
  RunAccesses(rig, 12, &messages);
  for (unsigned k = 0; k < 12; ++k) {
    const std::string agent = "agent" + std::to_string(k % 2);
    EXPECT_EQ(rig.finished[k].hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS) << k;
    EXPECT_EQ(messages[k], "REQ:" + agent + ">dir DATA:dir>" + agent + " ACK:" + agent + ">dir") << k;
  }
  EXPECT_EQ(rig.prob->DrawCount(), 0u);
  EXPECT_TRUE(rig.prob->Engine() == SeededTwister::Make());
  // One directory entry per block, each having answered and dropped its
  // messages.
  for (const auto& e : rig.directory->entries) {
    EXPECT_FALSE(e.second->IsReady(0));
    EXPECT_EQ(e.second->CurrentState()->Name(), "ProbablyValid");
  }
  EXPECT_FALSE(rig.directory->entries.empty());
}

TEST(ProbabilisticProtocol, AtOneEveryAccessHitsWithoutAMessageAndStillDraws) {
  ProbRig rig(OptionList{{"-sim/coherence/prob/l1HitProbability", "1"}}, 2);
  RunAccesses(rig, 20);
  for (const Finished& f : rig.finished) {
    EXPECT_EQ(f.hitOrMiss, CacheTransaction::CT_HIT);
    EXPECT_EQ(f.finishCycle, f.startCycle);
  }
  EXPECT_TRUE(rig.sent.empty());
  EXPECT_EQ(rig.maker.made, 0u);
  EXPECT_TRUE(rig.directory->entries.empty());
  EXPECT_EQ(rig.prob->DrawCount(), 20u);
  boost::random::mt19937 engine = SeededTwister::Make();
  engine.discard(20);
  EXPECT_TRUE(rig.prob->Engine() == engine);
}

TEST(ProbabilisticProtocol, TwoLoadsOfOneBlockDrawEachTime) {
  // The first two outputs of the engine are 4290933890 (a miss at 0.8) and
  // 2191955339 (a hit): the same block first misses, then hits.
  ProbRig rig;
  rig.Read(0, 0x2000, "a");
  rig.RunUntilFinished(1);
  rig.Step(2);
  rig.Read(0, 0x2000, "b");
  rig.RunUntilFinished(2);
  ASSERT_EQ(rig.finished.size(), 2u);
  EXPECT_EQ(rig.finished[0].hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS);
  EXPECT_EQ(rig.finished[1].hitOrMiss, CacheTransaction::CT_HIT);
  EXPECT_EQ(rig.agents[0]->requests, (std::vector<std::string>{"LoadBlock", "LoadBlock"}));
}

TEST(ProbabilisticProtocol, TheEntriesDeclareTheOneStateTwoNetworksAndFourEvents) {
  ProbRig rig(OptionList{{"-sim/coherence/prob/l1HitProbability", "0"}});
  rig.Read(0, 0x40, "a");
  rig.RunUntilFinished(1);
  DCCacheEntry* cacheEntry = rig.agents[0]->EntryForAddress(0x40);
  ASSERT_NE(cacheEntry, nullptr);
  ProbabilisticCacheEntry* c = dynamic_cast<ProbabilisticCacheEntry*>(cacheEntry);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->NumNetworks(), 2);
  EXPECT_EQ(c->_networkId, 0);
  EXPECT_EQ(c->_triggersId, 1);
  EXPECT_EQ(c->_eventREQ.Id(), 0);
  EXPECT_EQ(c->_eventDATA.Id(), 1);
  EXPECT_EQ(c->_eventACK.Id(), 2);
  EXPECT_EQ(c->_eventAccess.Id(), 3);
  EXPECT_EQ(c->CurrentState()->Name(), "ProbablyValid");
  EXPECT_TRUE(c->StoredTransaction().isNull());
  ASSERT_EQ(rig.directory->entries.size(), 1u);
  ProbabilisticDirEntry* d = dynamic_cast<ProbabilisticDirEntry*>(rig.directory->entries[0].second);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->NumNetworks(), 2);
  EXPECT_EQ(d->_eventAccess.Id(), 3);
}

TEST(ProbabilisticProtocol, ABadMessageTypeEndsTheRunWithTheAddressInHex) {
  ProbRig rig(OptionList{{"-sim/coherence/prob/l1HitProbability", "0"}});
  rig.Read(0, 0x1f40, "a");
  rig.RunUntilFinished(1);
  rig.Step(2);  // the ACK reaches the directory entry
  DCCacheEntry* e = rig.agents[0]->EntryForAddress(0x1f40);
  ASSERT_NE(e, nullptr);
  RequestMessage req;
  req.address = 0x1f40;
  req.type = REQ;
  EXPECT_DEATH(
      {
        e->Push(DirectoryCoherence::DCCoherenceValue::Create<RequestMessage>(0, req));
        e->ResetExec();
        e->HandleOneEvent();
      },
      "Invalid message type 0 in directory request queue for address 0x1f40");
  DCDirEntry* d = rig.directory->entries[0].second;
  RequestMessage data;
  data.address = 0x1f40;
  data.type = DATA;
  EXPECT_DEATH(
      {
        d->Push(DirectoryCoherence::DCCoherenceValue::Create<RequestMessage>(0, data));
        d->HandleOneEvent();
      },
      "Invalid message type 1 in directory request queue for address 0x1f40");
}

TEST(ProbabilisticOptions, AProbabilityOutsideZeroToOneEndsTheRunWithStatus1) {
  EXPECT_EXIT(ProbRig(OptionList{{"-sim/coherence/prob/l1HitProbability", "1.5"}}), ::testing::ExitedWithCode(1), "p <= 1");
  EXPECT_EXIT(ProbRig(OptionList{{"-sim/coherence/prob/l1HitProbability", "-0.25"}}), ::testing::ExitedWithCode(1),
              "p >= 0");
}

TEST(ProbabilisticOptions, TheRegistryBuildsProbUnderCoherence) {
  Domain sim(MakeOptions({{"-sim/coherence/protocol", "Probabilistic"},
                          {"-sim/coherence/prob/l1HitProbability", "0.25"}}),
             "sim");
  sim.Initialize();
  DirectoryCoherence::DCOptions options(&sim);
  ASSERT_NE(options.Creator(), nullptr);
  EXPECT_NE(dynamic_cast<const ProbabilisticCacheEntryCreator*>(options.Creator()->CacheCreator()), nullptr);
  EXPECT_NE(dynamic_cast<const ProbabilisticDirEntryCreator*>(options.Creator()->DirCreator()), nullptr);
  ProbabilisticCoherenceOptions* prob = nullptr;
  for (Component* c : options.Children())
    if (c->Name() == "prob") prob = dynamic_cast<ProbabilisticCoherenceOptions*>(c);
  ASSERT_NE(prob, nullptr);
  EXPECT_DOUBLE_EQ(prob->L1HitProbability(), 0.25);
  EXPECT_NE(DirectoryCoherence::FindDirectoryProtocol("MagicL1"), nullptr);
}

}  // namespace
