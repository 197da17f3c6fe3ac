// Directory mode's statistics component and its two recorders: the
// statistics in order, the derived values, and what each recorder counts for
// each miss class.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "OptionsTestRig.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"

namespace {

using DirectoryCoherence::DCOptions;
using DirectoryCoherence::DCStats;
using DirectoryCoherence::L1StatsRecorder;
using DirectoryCoherence::L2StatsRecorder;
using dcopttest::MakeOptions;
using dcopttest::TransactionSource;
// T is shorthand for CacheTransaction, so the miss classes below read as T::CT_HIT and so on.
typedef CacheTransaction T;

// The registered statistics (the component's own name hides Stats()).
const std::vector<StatsContainer::AbstractStat*>& RegisteredStats(const StatsContainer& c) { return c.Stats(); }

// Members are built in declaration order, so the domain exists before the component, the options
// and the transaction source that take it. Both recorders take the stats and options already built
// above them.
struct StatsRig {
  // kv passes option values to the domain; empty means every default.
  explicit StatsRig(const dcopttest::KeyValues& kv = {})
      : sim(MakeOptions(kv), "sim"),
        stats(&sim),
        options(&sim),
        l1(&stats, &options),
        l2(&stats, &options),
        source(&sim) {}
  Domain sim;
  DCStats stats;
  DCOptions options;
  L1StatsRecorder l1;
  L2StatsRecorder l2;
  TransactionSource source;
};

// The component registers 40 statistics in a fixed order, and each one's description is its name.
TEST(DCStats, RegistersTheStatisticsInOrderEachDescribedByItsName) {
  Domain sim(OptionSet(), "sim");
  DCStats stats(&sim);
  const char* names[] = {"latency",
                         "averageLatency",
                         "transactionCount",
                         "accessCount",
                         "l1HitCount",
                         "l1MissCount",
                         "l1MissRate",
                         "l2HitCount",
                         "l2MissCount",
                         "l2MissRate",
                         "loadCount",
                         "storeCount",
                         "storeRatio",
                         "storeHitCount",
                         "storeMissCount",
                         "loadHitCount",
                         "loadMissCount",
                         "loadLatency",
                         "averageLoadLatency",
                         "storeLatency",
                         "averageStoreLatency",
                         "compulsoryMissCount",
                         "storeMissRate",
                         "loadSetConflictMissCount",
                         "loadBankConflictMissCount",
                         "loadMissRate",
                         "loadCapacityMissCount",
                         "loadUnknownMissCount",
                         "storeSetConflictMissCount",
                         "storeBankConflictMissCount",
                         "storeCapacityMissCount",
                         "storeUnknownMissCount",
                         "totalBankConflictMissCount",
                         "totalSetConflictMissCount",
                         "totalCapacityMissCount",
                         "totalBankConflictMissRate",
                         "totalSetConflictMissRate",
                         "totalCapacityMissRate",
                         "l2CapacityMissCount",
                         "l1SetIndexHistogram"};
  // The counts must match before indexing, so a shorter list fails here instead of reading past
  // names.
  ASSERT_EQ(RegisteredStats(stats).size(), 40u);
  for (std::size_t i = 0; i < 40; i++) {
    EXPECT_EQ(RegisteredStats(stats)[i]->Name(), names[i]) << i;
    EXPECT_EQ(RegisteredStats(stats)[i]->Description(), names[i]) << i;
  }
  EXPECT_EQ(stats.FullName(), "sim/coherence");
}

// Compute runs here on a component with no recorder attached and nothing recorded.
TEST(DCStats, WithNothingRecordedOnlyTheBaseRatesAreNumbers) {
  Domain sim(OptionSet(), "sim");
  DCStats stats(&sim);
  stats.Compute();
  // Only these two rates come out as 0; every other derived ratio is expected to be NaN.
  EXPECT_EQ(stats.l1MissRate, 0.0f);
  EXPECT_EQ(stats.l2MissRate, 0.0f);
  for (float v : {stats.loadMissRate, stats.storeMissRate, stats.storeRatio, stats.averageLatency,
                  stats.averageLoadLatency, stats.averageStoreLatency, stats.totalBankConflictMissRate,
                  stats.totalSetConflictMissRate, stats.totalCapacityMissRate})
    EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(stats.transactionCount, 0u);
}

TEST(DCStats, OneLoadHitAndOneLoadMiss) {
  StatsRig rig;
  // The third argument is the latency: 2 + 10 gives loadLatency a sum of 12, so averageLatency and
  // averageLoadLatency are both 12 / 2 = 6.
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_HIT, 2));
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_UNKNOWN_MISS, 10));
  rig.stats.Compute();
  EXPECT_EQ(rig.stats.loadMissRate, 0.5f);
  // With two accesses and one miss the expected rate is 1/3, not 1/2. The L2 test expects 4/6 for
  // five transactions in the same way.
  EXPECT_EQ(rig.stats.l1MissRate, static_cast<float>(1.0 / 3.0));
  EXPECT_EQ(rig.stats.accessCount, 2u);
  EXPECT_EQ(rig.stats.loadCount, 2u);
  EXPECT_EQ(rig.stats.storeCount, 0u);
  EXPECT_EQ(rig.stats.storeRatio, 0.0f);
  EXPECT_EQ(rig.stats.averageLatency, 6.0f);
  EXPECT_EQ(rig.stats.averageLoadLatency, 6.0f);
  EXPECT_TRUE(std::isnan(rig.stats.averageStoreLatency));
  EXPECT_EQ(rig.stats.latency.ItemCount(), 2u);
  EXPECT_EQ(rig.stats.loadLatency.Sum(), 12u);
  // The vis counters follow the L1 hit and miss counts one for one.
  EXPECT_EQ(rig.stats.visL1HitCount, 1u);
  EXPECT_EQ(rig.stats.visL1MissCount, 1u);
  // The miss rates of the misses alone divide by the misses.
  EXPECT_EQ(rig.stats.totalCapacityMissRate, 0.0f);
  // The L1 recorder never raises transactionCount, even after two reads.
  EXPECT_EQ(rig.stats.transactionCount, 0u);
}

// What one L1 read or write of each class adds, by statistic name.
TEST(L1StatsRecorder, CountsEachClassOfReadsAndWrites) {
  // One row per miss class. Compulsory misses name no class counter, because the recorder counts
  // them only as misses.
  const struct {
    T::CTHitOrMissType type;
    const char* classCounter;  // null: none of the four class counters
  } classes[] = {{T::CT_HIT, nullptr},
                 {T::CT_SET_CONFLICT_MISS, "SetConflictMissCount"},
                 {T::CT_BANK_CONFLICT_MISS, "BankConflictMissCount"},
                 {T::CT_CAPACITY_MISS, "CapacityMissCount"},
                 {T::CT_COMPULSORY_MISS, nullptr},
                 {T::CT_UNKNOWN_MISS, "UnknownMissCount"}};
  for (bool write : {false, true}) {
    for (const auto& c : classes) {
      SCOPED_TRACE(std::string(write ? "write " : "read ") + std::to_string(c.type));
      // Each class gets a fresh rig, so every counter starts at zero and only this one transaction
      // shows.
      StatsRig rig;
      if (write)
        rig.l1.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), c.type, 4));
      else
        rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), c.type, 4));
      rig.stats.Compute();
      const std::string kind = write ? "store" : "load";
      const bool hit = c.type == T::CT_HIT;
      // The bools turn into 0 or 1, so a hit sets the hit counters to 1 and a miss sets the miss
      // counters.
      std::map<std::string, uint64_t> expected = {
          {"accessCount", 1},
          {"l1HitCount", hit},
          {"l1MissCount", !hit},
          {kind + "Count", 1},
          {kind + "HitCount", hit},
          {kind + "MissCount", !hit},
      };
      // For example, "load" plus "SetConflictMissCount" gives loadSetConflictMissCount.
      if (c.classCounter != nullptr) expected[kind + c.classCounter] = 1;
      // Every counter statistic, by its registered name.
      unsigned checked = 0;
      for (const auto* s : RegisteredStats(rig.stats)) {
        const auto* counter = dynamic_cast<const StatsContainer::Stat<Counter>*>(s);
        // Non-counter statistics are skipped, and so are the total counters, which Compute derives
        // from the load and store counts.
        if (counter == nullptr || s->Name().rfind("total", 0) == 0) continue;
        checked++;
        const auto it = expected.find(s->Name());
        EXPECT_EQ(*counter->Storage(), it == expected.end() ? 0u : it->second) << s->Name();
      }
      // Every counter but the three derived totals.
      EXPECT_EQ(checked, 22u);
      // The latency goes only to the distribution of its own kind (4 here), and the other kind's
      // stays empty.
      const auto& own = write ? rig.stats.storeLatency : rig.stats.loadLatency;
      const auto& not_own = write ? rig.stats.loadLatency : rig.stats.storeLatency;
      EXPECT_EQ(own.ItemCount(), 1u);
      EXPECT_EQ(own.Sum(), 4u);
      EXPECT_EQ(not_own.ItemCount(), 0u);
      EXPECT_EQ(rig.stats.latency.ItemCount(), 1u);
      // Every access adds one observation to the set-index histogram, hit or miss.
      EXPECT_EQ(rig.stats.l1SetIndexHistogram.ItemCount(), 1u);
    }
  }
}

// There are four reads, all misses, so loadMissRate is 1. There are three writes with two misses,
// so storeMissRate is 2/3. storeRatio is 3 writes out of 7.
TEST(DCStats, TotalsAddLoadsAndStoresAndTheirRatesDivideByAllMisses) {
  StatsRig rig;
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_SET_CONFLICT_MISS));
  rig.l1.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), T::CT_SET_CONFLICT_MISS));
  rig.l1.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), T::CT_CAPACITY_MISS));
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_BANK_CONFLICT_MISS));
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_UNKNOWN_MISS));
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_UNKNOWN_MISS));
  rig.l1.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), T::CT_HIT));
  rig.stats.Compute();
  // Each total adds the load and store counts of its class: set conflict is 1 read + 1 write = 2.
  EXPECT_EQ(rig.stats.totalSetConflictMissCount, 2u);
  EXPECT_EQ(rig.stats.totalBankConflictMissCount, 1u);
  EXPECT_EQ(rig.stats.totalCapacityMissCount, 1u);
  // The total rates divide by all 6 misses, not by the 7 accesses.
  EXPECT_EQ(rig.stats.totalSetConflictMissRate, 2.0f / 6.0f);
  EXPECT_EQ(rig.stats.totalBankConflictMissRate, 1.0f / 6.0f);
  EXPECT_EQ(rig.stats.totalCapacityMissRate, 1.0f / 6.0f);
  EXPECT_EQ(rig.stats.storeMissRate, static_cast<float>(2.0 / 3.0));
  EXPECT_EQ(rig.stats.loadMissRate, 1.0f);
  EXPECT_EQ(rig.stats.storeRatio, static_cast<float>(3.0 / 7.0));
  EXPECT_EQ(rig.stats.l1MissRate, static_cast<float>(6.0 / 8.0));
  // Computing again gives the same totals (they are not accumulated).
  rig.stats.Compute();
  EXPECT_EQ(rig.stats.totalSetConflictMissCount, 2u);
}

// Five L2 transactions: one hit and four misses. Only capacity misses, one read and one write, get
// their own count. Set-conflict and compulsory misses count only as misses.
TEST(L2StatsRecorder, CountsHitsMissesAndCapacityMissesOnly) {
  StatsRig rig;
  rig.l2.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_HIT));
  rig.l2.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), T::CT_CAPACITY_MISS));
  rig.l2.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_CAPACITY_MISS));
  rig.l2.RecordWriteTransaction(TransactionSource::With(rig.source.Write(), T::CT_SET_CONFLICT_MISS));
  rig.l2.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_COMPULSORY_MISS));
  rig.stats.Compute();
  EXPECT_EQ(rig.stats.l2HitCount, 1u);
  EXPECT_EQ(rig.stats.visL2HitCount, 1u);
  EXPECT_EQ(rig.stats.l2MissCount, 4u);
  EXPECT_EQ(rig.stats.visL2MissCount, 4u);
  EXPECT_EQ(rig.stats.l2CapacityMissCount, 2u);
  EXPECT_EQ(rig.stats.l2MissRate, static_cast<float>(4.0 / 6.0));
  // The L2 recorder leaves every L1, load, store and latency statistic untouched.
  EXPECT_EQ(rig.stats.accessCount, 0u);
  EXPECT_EQ(rig.stats.l1HitCount + rig.stats.l1MissCount + rig.stats.loadCount + rig.stats.storeCount, 0u);
  EXPECT_EQ(rig.stats.latency.ItemCount(), 0u);
}

TEST(L1StatsRecorder, ObservesTheL1SetIndexOfEveryAccess) {
  // Four sets of 64 frames: the set index is address bits 6 and 7.
  StatsRig rig(dcopttest::KeyValues{{"-sim/coherence/L1Cache/associativity", "4"}});
  // The base 0x200000 keeps bits 6 and 7 clear. 0x100 wraps to set 0 and 0x1C0 lands in set 3, so
  // the sum is 9.
  for (TrellisAddress a : {0x0, 0x40, 0x80, 0xC0, 0x100, 0x1C0})
    rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(0x200000 + a), T::CT_HIT));
  // The histogram is read without Compute, so it is filled as each transaction is recorded.
  EXPECT_EQ(rig.stats.l1SetIndexHistogram.ItemCount(), 6u);
  EXPECT_EQ(rig.stats.l1SetIndexHistogram.Sum(), 0u + 1 + 2 + 3 + 0 + 3);
  EXPECT_EQ(rig.stats.l1SetIndexHistogram.Max(), 3u);

  // One set: every access observes 0.
  StatsRig plain;
  for (int i = 0; i < 3; i++)
    plain.l1.RecordWriteTransaction(TransactionSource::With(plain.source.Write(), T::CT_HIT));
  EXPECT_EQ(plain.stats.l1SetIndexHistogram.ItemCount(), 3u);
  EXPECT_EQ(plain.stats.l1SetIndexHistogram.Max(), 0u);
}

// A compulsory-miss read raises loadMissCount but not compulsoryMissCount. Only
// RecordCompulsoryMiss raises the latter, once per call.
TEST(DCStats, CompulsoryMissesAreCountedOnlyThroughTheController) {
  StatsRig rig;
  rig.l1.RecordReadTransaction(TransactionSource::With(rig.source.Read(), T::CT_COMPULSORY_MISS));
  EXPECT_EQ(rig.stats.compulsoryMissCount, 0u);
  rig.stats.RecordCompulsoryMiss();
  rig.stats.RecordCompulsoryMiss();
  EXPECT_EQ(rig.stats.compulsoryMissCount, 2u);
  EXPECT_EQ(rig.stats.loadMissCount, 1u);
}

// Value 7 is not among the six classes the recorder handles, for reads or for writes.
TEST(L1StatsRecorderDeathTest, AClassOutsideTheModelEndsTheRun) {
  for (bool write : {false, true}) {
    // The whole rig is built inside the death statement, so the exit happens in the child process.
    EXPECT_DEATH(
        {
          StatsRig rig;
          auto t = write ? rig.source.Write() : rig.source.Read();
          TransactionSource::With(t, static_cast<T::CTHitOrMissType>(7));
          if (write)
            rig.l1.RecordWriteTransaction(t);
          else
            rig.l1.RecordReadTransaction(t);
        },
        "Unknown miss type 7");
  }
}

}  // namespace
