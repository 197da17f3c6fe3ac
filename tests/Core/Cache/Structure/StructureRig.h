#pragma once
// A small domain with one cache over a fixed backing store, for the tests of
// the cache's structure: geometry, banks, sets, ports, eviction policies and
// the transaction monitor.
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/CacheTransactionMonitor.h"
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

// The domain "sim" with the options "cacheOptions" (default policy "LRU"),
// optionally the cache "cache" over the store "store". The domain deletes the
// components; the store, no component, goes with the rig, and so does the
// monitor, so that the next rig builds its own.
class Rig {
 public:
  explicit Rig(const KeyValues& kv = {}, bool withCache = true) : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<CacheOptions>(&sim, "cacheOptions", "LRU");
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
