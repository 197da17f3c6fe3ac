#pragma once
// A small domain with one cache over a fixed backing store, for the tests of
// the cache's structure: geometry, banks, sets, ports, eviction policies and
// the transaction monitor.
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/CacheTransactionMonitor.h"
#include "Core/Cache/EvictionPolicy.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Core/Domain.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace cachestructure {

typedef std::vector<std::pair<std::string, std::string>> KeyValues;

using testsupport::MakeOptions;

// Option keys of the rig's components.
inline std::string CacheKey(const std::string& option) { return "-sim/cacheOptions/" + option; }
inline std::string StoreKey(const std::string& option) { return "-sim/store/" + option; }
inline std::string MonitorKey(const std::string& option) { return "-sim/CacheTransactionMonitor/" + option; }

// Records what its set tells it; gives up the frame `victim`.
class RecordingPolicy : public CacheEvictionPolicy {
 public:
  explicit RecordingPolicy(CacheSet& set) : CacheEvictionPolicy(set) {}
  void MarkUse(const RefCount::Reference<CacheBlock>& b) override { uses.push_back(b->GetBlockSetIndex()); }
  RefCount::Reference<CacheBlock> ChooseBlockToEvict() override {
    choices++;
    return cacheSet.GetBlockVector().at(victim);
  }
  void Reset() override { resets++; }

  std::vector<uint32_t> uses;
  int choices = 0;
  int resets = 0;
  uint32_t victim = 0;
};

// Cache options whose every set gets a RecordingPolicy, whatever the option
// names.
class RecordingPolicyOptions : public CacheOptions {
 public:
  using CacheOptions::CacheOptions;
  RefCount::Reference<CacheEvictionPolicy> NewCacheEvictionPolicy(CacheSet& set) const override {
    return RefCount::Reference<CacheEvictionPolicy>(new RecordingPolicy(set));
  }
};

// The policy of a set built with Policies::kRecording.
inline RecordingPolicy& Recorder(CacheSet& set) {
  RecordingPolicy* p = dynamic_cast<RecordingPolicy*>(set.EvictionPolicy().get());
  if (p == nullptr) throw std::runtime_error("the set has no recording policy");
  return *p;
}

// Where the rig's sets get their policies: by the option's name from the
// table, or each a RecordingPolicy.
enum class Policies { kByName, kRecording };

// The domain "sim" with the options "cacheOptions" (default policy "LRU"),
// optionally the cache "cache" over the store "store". The domain deletes the
// components; the store, no component, goes with the rig, and so does the
// monitor, so that the next rig builds its own.
class Rig {
 public:
  explicit Rig(const KeyValues& kv = {}, bool withCache = true, Policies policies = Policies::kByName)
      : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = policies == Policies::kRecording ? MakeChild<RecordingPolicyOptions>(&sim, "cacheOptions", "LRU")
                                               : MakeChild<CacheOptions>(&sim, "cacheOptions", "LRU");
    if (withCache) {
      storeOptions = MakeChild<FixedBackingStore::Options>(&sim, "store");
      store = new FixedBackingStore(storeOptions, &sim, "store");
      cache = MakeChild<Cache>(options, &sim, "cache");
      cache->SetBackingStore(store);
    }
    sim.UpdateNames();
  }
  ~Rig() {
    ReleaseGlobalCacheTransactionMonitor();
    delete store;
  }

  void At(uint64_t cycle) { sim.CurrentCycle = cycle; }
  // Runs whole cycles until the current cycle is `cycle` (the cycle not yet run).
  void RunUntil(uint64_t cycle) {
    while (sim.CurrentCycle < cycle) sim.DoCycle();
  }

  CacheBank& Bank(uint32_t i) const { return cache->Bank(i); }
  CacheSet& Set(uint32_t bank, uint32_t set) const { return cache->Bank(bank).GetSet(set); }
  CacheBlock& Frame(uint32_t bank, uint32_t set, uint32_t frame) const {
    return *Set(bank, set).GetBlockVector().at(frame);
  }

  // The printed lines of a component's statistics.
  static std::vector<std::string> StatLines(const StatsContainer& c) {
    std::vector<std::string> lines;
    for (const StatsContainer::AbstractStat* s : c.Stats()) lines.push_back(s->ToString());
    return lines;
  }

  Domain sim;
  CacheOptions* options = nullptr;
  FixedBackingStore::Options* storeOptions = nullptr;
  FixedBackingStore* store = nullptr;
  Cache* cache = nullptr;
};

// Makes the frame hold address validly (readable and writable).
inline void Fill(CacheBlock& b, TrellisAddress a) {
  b.SetBlockAddress(a);
  b.SetState(CacheBlock::BS_LOADED);
}

}  // namespace cachestructure
