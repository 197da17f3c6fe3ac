#pragma once
// The statistics component "coherence" of the sharing protocol: the common
// coherence statistics of the base (latency, the access, hit and miss counts
// and rates) followed by the protocol's own, 53 in all, each registered
// under its member's name with that name as its description. The protocol
// updates the members directly; Compute derives the means, medians, ratios
// and rates (only l1MissRate and l2MissRate add 1 to their denominator, so
// the other quotients of empty counts are NaN); Collect samples the number
// of requests in flight once per cycle.
#include <cstdint>

#include "Core/BasicHistogram.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Util/Types.h"

namespace SharingCoherence {

class Stats : public AbstractCoherence::L1Stats {
 public:
  typedef AbstractCoherence::Stats::Histogram Histogram;
  typedef BasicHistogram<Counter, LinearBuckets<Counter>> LineHistogram;
  typedef BasicHistogram<unsigned int, LinearBuckets<unsigned int>> DeferralHistogram;

  explicit Stats(Component* parent);
  ~Stats() override;

  void Compute() override;
  // One sample of outstandingMemoryRequestCount into outstandingMemoryRequests.
  void Collect() override;

  // Requests the protocol works on now.
  unsigned int outstandingMemoryRequestCount;
  Histogram outstandingMemoryRequests;
  float outstandingMemoryRequestsMean;
  Counter outstandingMemoryRequestsMedian;
  LineHistogram l1AccessLineDistribution;
  LineHistogram l1HitLineDistribution;
  LineHistogram l1MissLineDistribution;
  DeferralHistogram outstandingMissesOnDeferral;
  Histogram waiterQueueLength;
  float waiterQueueLengthMean;
  Counter waiterQueueLengthMedian;
  Counter l1DeferredAccessCount;
  float l1DeferralRatio;
  Histogram noPrefetchLatency;
  float noPrefetchLatencyMean;
  Counter noPrefetchLatencyMedian;
  Histogram prefetchLatency;
  float prefetchLatencyMean;
  Counter prefetchLatencyMedian;
  Counter unsuccessfulTransfers;
  Counter successfulTransfers;
  float correctStrideHitRatio;
  Counter correctStridePredictionHits;
  float correctStrideRedundantRatio;
  Counter correctStridePredictionRedundant;
  float correctStrideMissRatio;
  Counter correctStridePredictionMisses;
};

}  // namespace SharingCoherence
