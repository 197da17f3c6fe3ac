/*
 * Checks the sharing protocol's statistics child. The tests cover its 53 statistics in declaration
 * order, that it is the domain's last child under the name coherence, the quotients Compute
 * derives, how an empty run prints and where the histograms put values. StatsMachine builds an
 * initialized domain with the Stats child. Tests set counters and histograms directly, call
 * Collect once per cycle to sample the outstanding-request count, and then call Compute.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/SharingCoherence/SharingStats.h"

namespace {

using SharingCoherence::Stats;

struct StatsMachine {
  StatsMachine() : sim(OptionSet(), "sim") {
    sim.Initialize();
    stats = MakeChild<Stats>(&sim);
  }
  Domain sim;
  Stats* stats;
};

// The printed value of the statistic called name ("name = value").
std::string Printed(const Stats& s, const std::string& name) {
  // The helper returns the text after the first " = " in the statistic's printed line. A wrong
  // name yields "<missing>", so the comparison fails rather than matching by accident.
  for (const StatsContainer::AbstractStat* a : static_cast<const StatsContainer&>(s).Stats())
    if (a->Name() == name) {
      std::ostringstream os;
      a->Print(os);
      const std::string text = os.str();
      return text.substr(text.find(" = ") + 3);
    }
  return "<missing>";
}

TEST(SharingStats, FiftyThreeStatisticsOnceEachInOrder) {
  StatsMachine m;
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
                         "twoHopTransactionCount",
                         "oneHopTransactionCount",
                         "loadLatency",
                         "averageLoadLatency",
                         "storeLatency",
                         "averageStoreLatency",
                         "storeMissRate",
                         "loadMissRate",
                         "neighborHitCount",
                         "outstandingMemoryRequestCount",
                         "outstandingMemoryRequests",
                         "outstandingMemoryRequestsMean",
                         "outstandingMemoryRequestsMedian",
                         "l1AccessLineDistribution",
                         "l1HitLineDistribution",
                         "l1MissLineDistribution",
                         "outstandingMissesOnDeferral",
                         "waiterQueueLength",
                         "waiterQueueLengthMean",
                         "waiterQueueLengthMedian",
                         "l1DeferredAccessCount",
                         "l1DeferralRatio",
                         "noPrefetchLatency",
                         "noPrefetchLatencyMean",
                         "noPrefetchLatencyMedian",
                         "prefetchLatency",
                         "prefetchLatencyMean",
                         "prefetchLatencyMedian",
                         "unsuccessfulTransfers",
                         "successfulTransfers",
                         "correctStrideHitRatio",
                         "correctStridePredictionHits",
                         "correctStrideRedundantRatio",
                         "correctStridePredictionRedundant",
                         "correctStrideMissRatio",
                         "correctStridePredictionMisses"};
  const auto& stats = static_cast<const StatsContainer*>(m.stats)->Stats();
  // Each statistic's description repeats its name.
  ASSERT_EQ(stats.size(), 53u);
  for (std::size_t i = 0; i < 53; i++) {
    EXPECT_EQ(stats[i]->Name(), names[i]) << i;
    EXPECT_EQ(stats[i]->Description(), names[i]) << i;
  }
  EXPECT_EQ(m.sim.Children().back(), m.stats);
  EXPECT_EQ(m.stats->Name(), "coherence");
}

TEST(SharingStats, AnEmptyRunPrintsNanForThePlainQuotients) {
  StatsMachine m;
  // Ten samples of an outstanding count of zero.
  for (int i = 0; i < 10; i++) m.stats->Collect();
  m.stats->Compute();
  for (const char* nan :
       {"loadMissRate", "storeMissRate", "storeRatio", "averageLatency", "averageLoadLatency", "averageStoreLatency",
        "noPrefetchLatencyMean", "prefetchLatencyMean", "waiterQueueLengthMean", "l1DeferralRatio",
        "correctStrideHitRatio", "correctStrideRedundantRatio", "correctStrideMissRatio"})
    EXPECT_EQ(Printed(*m.stats, nan), "nan") << nan;
  // These three print 0 instead. The mean is over ten zero samples, and the two miss rates match
  // miss/(hit+miss+1) below, which gives 0/1.
  EXPECT_EQ(Printed(*m.stats, "outstandingMemoryRequestsMean"), "0");
  EXPECT_EQ(Printed(*m.stats, "l1MissRate"), "0");
  EXPECT_EQ(Printed(*m.stats, "l2MissRate"), "0");
  for (const char* zero : {"loadCount", "neighborHitCount", "twoHopTransactionCount", "oneHopTransactionCount",
                           "correctStridePredictionHits", "successfulTransfers", "outstandingMemoryRequestCount"})
    EXPECT_EQ(Printed(*m.stats, zero), "0") << zero;
}

TEST(SharingStats, TheFormulas) {
  StatsMachine m;
  Stats& s = *m.stats;
  s.l2HitCount = 3;
  s.l2MissCount = 1;
  s.l1HitCount = 6;
  s.l1MissCount = 3;
  s.loadHitCount = 3;
  s.loadMissCount = 1;
  s.storeHitCount = 1;
  s.storeMissCount = 3;
  s.accessCount = 8;
  s.storeCount = 4;
  s.l1DeferredAccessCount = 2;
  s.correctStridePredictionHits = 1;
  s.correctStridePredictionRedundant = 4;
  s.correctStridePredictionMisses = 6;
  for (uint64_t v : {2, 4, 9}) s.latency.Increment(v);
  s.loadLatency.Increment(3);
  s.loadLatency.Increment(4);
  s.storeLatency.Increment(700);  // capped in its bucket, not in the sum
  for (uint64_t v : {1, 1, 4}) s.waiterQueueLength.Increment(v);
  s.prefetchLatency.Increment(10);
  s.noPrefetchLatency.Increment(1);
  s.noPrefetchLatency.Increment(2);
  // One request in flight during 3 of 10 cycles.
  for (int i = 0; i < 10; i++) {
    s.outstandingMemoryRequestCount = i < 3 ? 1 : 0;
    s.Collect();
  }
  s.Compute();
  // The expected rates match miss/(hit+miss+1): 1/(3+1+1) = 0.2 and 3/(6+3+1) = 0.3.
  EXPECT_FLOAT_EQ(s.l2MissRate, 0.2f);
  EXPECT_FLOAT_EQ(s.l1MissRate, 0.3f);
  // These are plain quotients: 1/(3+1) load misses, 3/(1+3) store misses, and 4 stores in 8
  // accesses.
  EXPECT_FLOAT_EQ(s.loadMissRate, 0.25f);
  EXPECT_FLOAT_EQ(s.storeMissRate, 0.75f);
  EXPECT_FLOAT_EQ(s.storeRatio, 0.5f);
  // Latency averages are sum over count: 15/3 = 5 and 7/2 = 3.5. The store average uses the
  // uncapped sum, 700.
  EXPECT_FLOAT_EQ(s.averageLatency, 5.0f);
  EXPECT_FLOAT_EQ(s.averageLoadLatency, 3.5f);
  EXPECT_FLOAT_EQ(s.averageStoreLatency, 700.0f);
  EXPECT_EQ(s.outstandingMemoryRequests.ItemCount(), 10u);
  // Three 1s in ten samples give a mean of 0.3 and a median of 0.
  EXPECT_FLOAT_EQ(s.outstandingMemoryRequestsMean, 0.3f);
  EXPECT_EQ(s.outstandingMemoryRequestsMedian, 0u);
  // (1+1+4)/3 = 2, with a median of 1.
  EXPECT_FLOAT_EQ(s.waiterQueueLengthMean, 2.0f);
  EXPECT_EQ(s.waiterQueueLengthMedian, 1u);
  EXPECT_FLOAT_EQ(s.prefetchLatencyMean, 10.0f);
  EXPECT_EQ(s.prefetchLatencyMedian, s.prefetchLatency.Median());
  EXPECT_FLOAT_EQ(s.noPrefetchLatencyMean, 1.5f);
  // These four divide by accessCount 8: 2/8, 1/8, 4/8 and 6/8.
  EXPECT_FLOAT_EQ(s.l1DeferralRatio, 0.25f);
  EXPECT_FLOAT_EQ(s.correctStrideHitRatio, 0.125f);
  EXPECT_FLOAT_EQ(s.correctStrideRedundantRatio, 0.5f);
  EXPECT_FLOAT_EQ(s.correctStrideMissRatio, 0.75f);
  // Compute changes nothing it reads: a second pass gives the same values.
  const float rate = s.l2MissRate, mean = s.outstandingMemoryRequestsMean;
  s.Compute();
  EXPECT_EQ(s.l2MissRate, rate);
  EXPECT_EQ(s.outstandingMemoryRequestsMean, mean);
  // Compute takes no sample of its own.
  EXPECT_EQ(s.outstandingMemoryRequests.ItemCount(), 10u);
}

TEST(SharingStats, HistogramBuckets) {
  StatsMachine m;
  Stats& s = *m.stats;
  // Value 99 gets its own bucket. Load latency puts 250 in bucket 101, and the waiter queue puts
  // 500 and 100000 in the same bucket.
  EXPECT_EQ(s.latency.GetPolicy().ValueToBucket(uint64_t(99)), 99u);
  EXPECT_EQ(s.loadLatency.GetPolicy().ValueToBucket(uint64_t(250)), 101u);
  EXPECT_EQ(s.waiterQueueLength.GetPolicy().ValueToBucket(uint64_t(100000)),
            s.waiterQueueLength.GetPolicy().ValueToBucket(uint64_t(500)));
  EXPECT_EQ(s.l1AccessLineDistribution.GetPolicy().ValueToBucket(63), 63u);
  // The test expects 5000 to land in bucket 1024 of the miss distribution.
  EXPECT_EQ(s.l1MissLineDistribution.GetPolicy().ValueToBucket(5000), 1024u);
  EXPECT_EQ(s.outstandingMissesOnDeferral.GetPolicy().ValueToBucket(7u), 7u);
}

}  // namespace
