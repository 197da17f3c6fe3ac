#pragma once
// Directory mode's statistics component "coherence" and the two cache
// statistics recorders that feed it.
//
// DCStats prints the common coherence statistics (latency, averageLatency,
// transactionCount, accessCount, the L1 and L2 hit and miss counts and
// rates), then its own: load and
// store counts, hit and miss counts by miss class, their latencies and
// rates, the number of directory entries created (compulsoryMissCount), L2
// capacity misses and a histogram of L1 set indices. Every count covers all
// L1 caches (or the one L2 cache) of the machine.
//
// The controller installs an L2StatsRecorder in its L2 cache, every
// store-buffer agent an L1StatsRecorder in its L1 cache; the one who makes a
// recorder owns it.
#include <cstdint>

#include "Core/BasicHistogram.h"
#include "Core/Cache/CacheStatsRecorder.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Util/Reference.h"
#include "Util/Types.h"

namespace DirectoryCoherence {

class DCOptions;

class DCStats : public AbstractCoherence::Stats {
 public:
  typedef AbstractCoherence::Stats::Histogram Histogram;

  explicit DCStats(Component* parent);
  ~DCStats() override;
  DCStats(const DCStats&) = delete;
  DCStats& operator=(const DCStats&) = delete;

  // The rates, averages and the three totals. Only the base's two rates add
  // 1 to their denominator; the others of empty counts are NaN.
  void Compute() override;
  // One more directory entry made.
  void RecordCompulsoryMiss() { compulsoryMissCount++; }

  Histogram storeLatency;
  float averageStoreLatency;
  Histogram loadLatency;
  float averageLoadLatency;
  Counter storeCount;
  Counter loadCount;
  Counter totalBankConflictMissCount;
  Counter totalSetConflictMissCount;
  Counter totalCapacityMissCount;
  Counter storeHitCount;
  Counter storeMissCount;
  Counter storeBankConflictMissCount;
  Counter storeSetConflictMissCount;
  Counter storeCapacityMissCount;
  Counter storeUnknownMissCount;
  Counter loadHitCount;
  Counter loadMissCount;
  Counter loadBankConflictMissCount;
  Counter loadSetConflictMissCount;
  Counter loadCapacityMissCount;
  Counter loadUnknownMissCount;
  float loadMissRate;
  float storeMissRate;
  float totalCapacityMissRate;
  float totalBankConflictMissRate;
  float totalSetConflictMissRate;
  float storeRatio;
  Counter compulsoryMissCount;
  Counter l2CapacityMissCount;
  Histogram l1SetIndexHistogram;
};

// Counts every finished read and write of an L1 cache: hit or miss, latency,
// access count, L1 set index, and the load or store counts by miss class.
class L1StatsRecorder : public CacheStatsRecorder {
 public:
  // Neither is owned; options supplies the L1 set-index field.
  L1StatsRecorder(DCStats* stats, const DCOptions* options) : _stats(stats), _options(options) {}
  ~L1StatsRecorder() override;

  void RecordReadTransaction(const RefCount::Reference<const CacheTransaction>& t) override;
  void RecordWriteTransaction(const RefCount::Reference<const CacheTransaction>& t) override;

 private:
  DCStats* _stats;
  const DCOptions* _options;
};

// Counts every finished read and write of the L2 cache: hit or miss, and
// capacity misses.
class L2StatsRecorder : public CacheStatsRecorder {
 public:
  // Neither is owned; the options are kept and not used.
  L2StatsRecorder(DCStats* stats, const DCOptions* options) : _stats(stats), _options(options) {}
  ~L2StatsRecorder() override;

  void RecordReadTransaction(const RefCount::Reference<const CacheTransaction>& t) override;
  void RecordWriteTransaction(const RefCount::Reference<const CacheTransaction>& t) override;

 private:
  DCStats* _stats;
  const DCOptions* _options;
};

}  // namespace DirectoryCoherence
