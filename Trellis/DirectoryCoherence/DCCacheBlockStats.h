#pragma once
// The sharing statistics of one block address: sharing misses (a cache asks
// for a block that another cache owns), the invalidations the directory
// orders, and histograms of the sharing misses by pair of caches (the cache
// that asked, the cache that owned the block). Nine statistics, named
// "CacheBlock(0x<address>)/<name>" with no component path in front.
//
// The directory controller owns the statistics of its entries: they are
// added to its statistics as a sub-container and live until the end of the
// run, after the entry itself may be gone.
#include <cstdint>
#include <string>
#include <utility>

#include "Core/Cache/CacheCallback.h"
#include "Core/MapHistogram.h"
#include "Core/StatsContainer.h"
#include "Util/Reference.h"
#include "Util/Types.h"

namespace DirectoryCoherence {

class DCComponent;
class DCController;

class DCCacheBlockStats : public StatsContainer {
 public:
  // first: the requesting cache, second: the owning cache.
  typedef std::pair<const DCComponent*, const DCComponent*> DCComponentPair;

  // Every distinct pair of locations is a bucket; buckets go from the
  // largest requester location down, then from the largest owner location
  // down (the order of Location); components at one location share a bucket.
  class CachePairCrossProductBucketingPolicy {
   public:
    typedef DCComponentPair BucketIndexType;
    typedef Counter BucketCountType;
    typedef float QuotientType;

    class ItemComparatorType {
     public:
      bool operator()(const DCComponentPair& a, const DCComponentPair& b) const;
    };

    ItemComparatorType Comparator() const { return ItemComparatorType(); }
    const DCComponentPair& ItemToBucketIndex(const DCComponentPair& pair) const { return pair; }
    // "<req: L1Cache(c, r), own: L1Cache(c, r)>" with the cluster locations
    // of the two caches; the requester's domain must be the detailed
    // simulator (assertion "sim").
    static std::string BucketIndexToBucketName(const DCComponentPair& pair);
  };

  typedef Histograms::MapHistogram<DCComponentPair, CachePairCrossProductBucketingPolicy> CachePairHistogram;

  // The controller is not used here: the owner adds the statistics to the
  // controller's statistics.
  DCCacheBlockStats(DCController* controller, uint64_t blockAddress);
  ~DCCacheBlockStats() override;

  static void StartRecording() { _isRecording = true; }
  static void StopRecording() { _isRecording = false; }
  static bool IsRecording() { return _isRecording; }

  void RecordInvalidation() {
    if (_isRecording) _invalidations++;
  }
  // Counts a sharing miss of requester on a block owned by owner; the
  // requester's pending L1 transaction decides read (a dirty frame counts as
  // a write), write or invalidate. Any other type ends the run.
  void RecordSharingMiss(const DCComponent* requester, const DCComponent* owner,
                         const RefCount::Reference<const CacheTransaction>& transaction);

  uint64_t Address() const { return _address; }
  Counter CapacityMisses() const { return _capacityMisses; }
  Counter SharingMisses() const { return _sharingMisses; }
  Counter SharingReadMisses() const { return _sharingReadMisses; }
  Counter SharingWriteMisses() const { return _sharingWriteMisses; }
  Counter SharingInvalidateMisses() const { return _sharingInvalidateMisses; }
  Counter Invalidations() const { return _invalidations; }
  const CachePairHistogram& SharingHistogram() const { return _sharingHistogram; }
  const CachePairHistogram& SharingReadHistogram() const { return _sharingReadHistogram; }
  const CachePairHistogram& SharingWriteHistogram() const { return _sharingWriteHistogram; }

 private:
  const uint64_t _address;
  Counter _capacityMisses;
  Counter _sharingMisses;
  Counter _sharingReadMisses;
  Counter _sharingWriteMisses;
  Counter _sharingInvalidateMisses;
  Counter _invalidations;
  CachePairHistogram _sharingHistogram;
  CachePairHistogram _sharingReadHistogram;
  CachePairHistogram _sharingWriteHistogram;

  static bool _isRecording;
};

}  // namespace DirectoryCoherence
