// The definitions of SharingStats.h. The statistics component "coherence" of
// the sharing protocol.
#include "Trellis/SharingCoherence/SharingStats.h"

namespace SharingCoherence {

namespace {

float Quotient(double a, double b) { return static_cast<float>(a / b); }

template <typename H>
float MeanOf(const H& h) {
  return Quotient(static_cast<double>(h.Sum()), static_cast<double>(h.ItemCount()));
}

}  // namespace

// The three line distributions are incremented with set indexes in StartRequest, and
// outstandingMissesOnDeferral with the number of requests in flight at each deferral.
Stats::Stats(Component* parent)
    : AbstractCoherence::L1Stats(parent),
      outstandingMemoryRequests(TwoResolutionBuckets::Standard()),
      l1AccessLineDistribution(LinearBuckets<Counter>(1, 1024)),
      l1HitLineDistribution(LinearBuckets<Counter>(1, 1024)),
      l1MissLineDistribution(LinearBuckets<Counter>(1, 1024)),
      outstandingMissesOnDeferral(LinearBuckets<unsigned int>(1, 1024)),
      waiterQueueLength(TwoResolutionBuckets::Standard()),
      noPrefetchLatency(TwoResolutionBuckets::Standard()),
      prefetchLatency(TwoResolutionBuckets::Standard()) {
  // The bases registered the first 26.
  AddStat(&outstandingMemoryRequestCount, "outstandingMemoryRequestCount");
  AddStat(&outstandingMemoryRequests, "outstandingMemoryRequests");
  AddStat(&outstandingMemoryRequestsMean, "outstandingMemoryRequestsMean");
  AddStat(&outstandingMemoryRequestsMedian, "outstandingMemoryRequestsMedian");
  AddStat(&l1AccessLineDistribution, "l1AccessLineDistribution");
  AddStat(&l1HitLineDistribution, "l1HitLineDistribution");
  AddStat(&l1MissLineDistribution, "l1MissLineDistribution");
  AddStat(&outstandingMissesOnDeferral, "outstandingMissesOnDeferral");
  AddStat(&waiterQueueLength, "waiterQueueLength");
  AddStat(&waiterQueueLengthMean, "waiterQueueLengthMean");
  AddStat(&waiterQueueLengthMedian, "waiterQueueLengthMedian");
  AddStat(&l1DeferredAccessCount, "l1DeferredAccessCount");
  AddStat(&l1DeferralRatio, "l1DeferralRatio");
  AddStat(&noPrefetchLatency, "noPrefetchLatency");
  AddStat(&noPrefetchLatencyMean, "noPrefetchLatencyMean");
  AddStat(&noPrefetchLatencyMedian, "noPrefetchLatencyMedian");
  AddStat(&prefetchLatency, "prefetchLatency");
  AddStat(&prefetchLatencyMean, "prefetchLatencyMean");
  AddStat(&prefetchLatencyMedian, "prefetchLatencyMedian");
  AddStat(&unsuccessfulTransfers, "unsuccessfulTransfers");
  AddStat(&successfulTransfers, "successfulTransfers");
  AddStat(&correctStrideHitRatio, "correctStrideHitRatio");
  AddStat(&correctStridePredictionHits, "correctStridePredictionHits");
  AddStat(&correctStrideRedundantRatio, "correctStrideRedundantRatio");
  AddStat(&correctStridePredictionRedundant, "correctStridePredictionRedundant");
  AddStat(&correctStrideMissRatio, "correctStrideMissRatio");
  AddStat(&correctStridePredictionMisses, "correctStridePredictionMisses");
}

Stats::~Stats() {}

// Each call adds one sample whose value is the current number of requests in flight; with one call
// per cycle, the histogram's mean becomes the number in flight averaged over cycles.
void Stats::Collect() { outstandingMemoryRequests.Increment(outstandingMemoryRequestCount); }

// Every quotient is taken in double and only then narrowed to float; an empty denominator gives
// NaN or infinity rather than a fault.
void Stats::Compute() {
  // l1MissRate and l2MissRate, with 1 added to their denominators.
  AbstractCoherence::Stats::Compute();
  // The shared denominator of storeRatio, l1DeferralRatio and the three stride ratios, so each of
  // those is a fraction of all accesses: for example, 25 deferred out of 1000 accesses gives
  // 0.025.
  const double accesses = static_cast<double>(accessCount);
  // Misses over the load accesses that reached a hit or miss decision: 30 hits and 10 misses give
  // 10 / 40 = 0.25.
  loadMissRate = Quotient(static_cast<double>(loadMissCount),
                          static_cast<double>(loadHitCount) + static_cast<double>(loadMissCount));
  storeMissRate = Quotient(static_cast<double>(storeMissCount),
                           static_cast<double>(storeHitCount) + static_cast<double>(storeMissCount));
  storeRatio = Quotient(static_cast<double>(storeCount), accesses);
  // Each mean is the histogram's sum over its item count: a sum of 120 cycles over 40 samples
  // gives 3.0.
  averageLatency = MeanOf(latency);
  averageStoreLatency = MeanOf(storeLatency);
  averageLoadLatency = MeanOf(loadLatency);
  outstandingMemoryRequestsMean = MeanOf(outstandingMemoryRequests);
  // The median comes from the histogram itself as a Counter, so it is whole where the mean is
  // fractional.
  outstandingMemoryRequestsMedian = outstandingMemoryRequests.Median();
  waiterQueueLengthMean = MeanOf(waiterQueueLength);
  waiterQueueLengthMedian = waiterQueueLength.Median();
  prefetchLatencyMedian = prefetchLatency.Median();
  prefetchLatencyMean = MeanOf(prefetchLatency);
  noPrefetchLatencyMedian = noPrefetchLatency.Median();
  noPrefetchLatencyMean = MeanOf(noPrefetchLatency);
  l1DeferralRatio = Quotient(static_cast<double>(l1DeferredAccessCount), accesses);
  // These stride ratios divide by all accesses, not by the number of predictions.
  correctStrideHitRatio = Quotient(static_cast<double>(correctStridePredictionHits), accesses);
  correctStrideRedundantRatio = Quotient(static_cast<double>(correctStridePredictionRedundant), accesses);
  correctStrideMissRatio = Quotient(static_cast<double>(correctStridePredictionMisses), accesses);
}

}  // namespace SharingCoherence
