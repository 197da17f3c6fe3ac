#pragma once
// The option component "coherence" of the sharing protocol: the geometry of
// the three tag stores (each store buffer's L1 line store and its prefetch
// line store, the controller's L2 tag store), the L2 latencies and a few
// switches, and the arithmetic that maps a data address to its line, to a
// set of each store and to the directory slice and grid edge that serve it.
// One object per run, shared by the controller and every store-buffer state.
//
// The derived fields (bit counts, masks, set counts, directionMask and
// directorySliceMask) are options too, so that they print in SETTINGS; a
// value given for them is printed and then replaced by Initialize.
#include <cstdint>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Util/Assert.h"

namespace SharingCoherence {

class Options : public AbstractCoherence::Options {
 public:
  // Declares the options under parent (the component is "coherence").
  // beAggressive is not read. An l2HitDelay or l2MissDelay of 2^31 or more
  // and doStridePrefetching set end the run here (message, status 1).
  Options(Component* parent, bool beAggressive);
  ~Options() override;

  // Derives the bit counts, masks and set counts and checks the geometry.
  // rows and columns are the substrate's cluster rows and columns: the
  // directory slices lie along the grid's edges, numbered by row, so a grid
  // with more rows than columns is refused. A count that is zero or not a
  // power of two, or an associativity above its line count, ends the run
  // with a message naming the option and the condition (status 1).
  void Initialize(uint32_t rows, uint32_t columns);

  // Refuses, naming the option, a cache that the machine cannot build
  // (OptionLimits): line counts above 2^14 per store buffer or 2^20 for the
  // L2, lines of more than 4096 bytes. Called when the machine is built;
  // Initialize's arithmetic takes any geometry up to 2^31.
  void RequireBuildableCaches() const;

  // log2 of a power of two; anything else fails "(1u << i) == count".
  static uint32_t CountToBits(uint32_t count);

  uint64_t CacheLineAddress(uint64_t address) const { return address & cacheLineAddressMask; }
  // The L1 set: by the prime hash (usePrimeHashing) or by address bits.
  uint32_t CacheIndex(uint64_t address) const {
    uint64_t r;
    if (usePrimeHashing)
      r = PrimeHash(address >> cacheLineSizeBits) % cacheSetCount;
    else
      r = (address & cacheLineIndexMask) >> cacheLineSizeBits;
    TRELLIS_ASSERT(r < cacheSetCount);
    return static_cast<uint32_t>(r);
  }
  uint32_t PrefetchCacheIndex(uint64_t address) const {
    const uint64_t r = (address & prefetchCacheLineIndexMask) >> cacheLineSizeBits;
    TRELLIS_ASSERT(r < prefetchCacheSetCount);
    return static_cast<uint32_t>(r);
  }
  uint64_t L2CacheLineAddress(uint64_t address) const { return address & l2cacheLineAddressMask; }
  uint32_t L2CacheIndex(uint64_t address) const {
    const uint64_t r = (address & l2cacheLineIndexMask) >> l2cacheLineSizeBits;
    TRELLIS_ASSERT(r < l2cacheSetCount);
    return static_cast<uint32_t>(r);
  }
  // The grid edge of the directory slice, 0 to 3.
  uint32_t GetDirectionIndex(uint64_t address) const {
    return static_cast<uint32_t>((address & directionMask) >> cacheLineSizeBits);
  }
  // The slice along that edge.
  uint32_t GetSliceIndex(uint64_t address) const {
    return static_cast<uint32_t>((address & directorySliceMask) >> (cacheLineSizeBits + 2));
  }
  // XOR of the prime table's entries at the clear bits 0 .. cacheLineBits-1
  // of the line number.
  uint64_t PrimeHash(uint64_t lineNumber) const {
    uint64_t h = 0;
    for (uint32_t i = 0; i < cacheLineBits; i++)
      if ((lineNumber & (uint64_t(1) << i)) == 0) h ^= kPrimes[i];
    return h;
  }

  // 1, then the first 64 primes.
  static const uint32_t kPrimes[65];

  // ---- Options, in declaration order -----------------------------------------------
  uint64_t cacheAssoc;
  uint64_t cacheLines;
  uint64_t cacheLineSize;
  uint64_t prefetchCacheAssoc;
  uint64_t prefetchCacheLines;
  uint64_t l2cacheAssoc;
  uint64_t l2cacheLines;
  uint64_t l2cacheLineSize;
  uint32_t cacheAssocBits;
  uint32_t cacheLineBits;
  uint32_t cacheLineSizeBits;
  uint64_t cacheLineIndexMask;
  uint64_t cacheLineAddressMask;
  uint32_t cacheSetCount;
  uint32_t prefetchCacheAssocBits;
  uint32_t prefetchCacheLineBits;
  uint64_t prefetchCacheLineIndexMask;
  uint32_t prefetchCacheSetCount;
  uint32_t l2cacheAssocBits;
  uint32_t l2cacheLineBits;
  uint32_t l2cacheLineSizeBits;
  uint64_t l2cacheLineIndexMask;
  uint64_t l2cacheLineAddressMask;
  uint32_t l2cacheSetCount;
  bool localizeL2Accesses;
  bool migratorySharing;
  uint64_t l2HitDelay;
  uint64_t l2MissDelay;
  uint64_t directionMask;
  uint64_t directorySliceMask;
  bool favorSameLine;
  uint32_t neighborDelay;
  bool supressAcks;
  bool prioritizeStores;
  bool sendDummyMessages;
  bool usePrimeHashing;
  bool doStridePrefetching;
  uint32_t stridePrefetchingTableSize;

  // The substrate's cluster rows and columns given to Initialize (0 before).
  uint32_t substrateRows;
  uint32_t substrateColumns;
};

}  // namespace SharingCoherence
