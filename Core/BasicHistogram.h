#pragma once
// Counts of observed values in buckets chosen by a bucket policy, with the
// count, sum, minimum, maximum, mean and median. Printed on one line, one
// tab-ended group per bucket: label, count, fraction, cumulative count and
// cumulative fraction.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/StatsContainer.h"
#include "Util/Printable.h"

// Buckets of equal width up to a cap.
template <typename T>
class LinearBuckets {
 public:
  LinearBuckets(T aBucketSize, T aMaxValue) : maxValue(aMaxValue), bucketSize(aBucketSize) {}
  uint32_t ValueToBucket(T iValue) const {
    T v = std::min(iValue, maxValue);
    return static_cast<uint32_t>(v / bucketSize);
  }
  T BucketToValue(uint32_t bucket) const { return static_cast<T>(bucket) * bucketSize; }

  T maxValue;
  T bucketSize;
};

// Fine buckets up to a crossover, coarse ones above it, up to a cap.
class TwoResolutionBuckets {
 public:
  TwoResolutionBuckets(uint32_t aSmallBucketSize, uint32_t aCrossover, uint32_t aBigBucketSize, uint32_t aMaxValue)
      : maxValue(aMaxValue), bigBucketSize(aBigBucketSize), smallBucketSize(aSmallBucketSize), crossover(aCrossover),
        smallBucketCount(aCrossover / aSmallBucketSize), fineLimit(std::min(aCrossover, aMaxValue)) {}
  // The buckets of the machines' histograms: one per value up to 100, then
  // one per hundred up to the cap of 500.
  static TwoResolutionBuckets Standard() { return TwoResolutionBuckets(1, 100, 100, 500); }

  template <typename V>
  uint32_t ValueToBucket(V iValue) const {
    // Most values are small: below both the crossover and the cap.
    if (iValue <= static_cast<V>(fineLimit)) return static_cast<uint32_t>(iValue) / smallBucketSize;
    // The cap is applied at the value's full width.
    uint32_t v = iValue > static_cast<V>(maxValue) ? maxValue : static_cast<uint32_t>(iValue);
    if (v > crossover) return (v - crossover) / bigBucketSize + smallBucketCount;
    return v / smallBucketSize;
  }
  uint32_t BucketToValue(uint32_t bucket) const {
    if (bucket > crossover / smallBucketSize) return crossover + (bucket - smallBucketCount) * bigBucketSize;
    return bucket * smallBucketSize;
  }

  uint32_t maxValue;
  uint32_t bigBucketSize;
  uint32_t smallBucketSize;
  uint32_t crossover;
  uint32_t smallBucketCount;
  // The largest value that falls into a fine bucket unchanged by the cap.
  uint32_t fineLimit;
};

template <typename T, typename Policy>
class BasicHistogram : public Printable {
 public:
  typedef T ItemType;
  typedef float MeanType;
  typedef T MedianType;

  explicit BasicHistogram(const Policy& aPolicy) : policy(aPolicy) { Reset(); }
  BasicHistogram(const BasicHistogram&) = default;
  BasicHistogram& operator=(const BasicHistogram&) = default;
  ~BasicHistogram() override {}

  void Reset() {
    smallestActiveBucket = 1000000000;
    data.clear();
    bucketCount = 0;
    itemCount = 0;
    sum = 0;
    maxValue = std::numeric_limits<T>::min();
    minValue = std::numeric_limits<T>::max();
    tally.fill(0);
  }

  // Called several times per simulated instruction. Single counts of the
  // small unsigned values that most figures take are only tallied, and added
  // (a value at a time) before anything is read: counts of one added in any
  // order leave every figure as counting them as they come would.
  void Increment(T value, int32_t delta = 1) {
    if constexpr (kTallied != 0) {
      if (delta == 1) {
        if (value < static_cast<T>(kTallied)) [[likely]] {
          ++tally[static_cast<std::size_t>(value)];
          return;
        }
      } else {
        Settle();
      }
    }
    Add(value, delta);
  }

  T Max() const { return Settled().maxValue; }
  T Min() const { return Settled().minValue; }
  T Sum() const { return Settled().sum; }
  uint64_t ItemCount() const { return Settled().itemCount; }
  const Policy& GetPolicy() const { return policy; }

  MeanType Mean() const {
    Settle();
    return static_cast<float>(static_cast<double>(sum) / static_cast<double>(itemCount));
  }

  MedianType Median() const {
    Settle();
    uint64_t total = 0;
    const uint64_t half = itemCount / 2;
    for (std::size_t i = 0; i < data.size(); ++i) {
      total += data[i];
      if (total >= half) return policy.BucketToValue(static_cast<uint32_t>(i));
    }
    return policy.BucketToValue(static_cast<uint32_t>(data.size()));
  }

  const char* ToString(std::string& buf) const override {
    Settle();
    std::ostringstream os;
    uint64_t cumulative = 0;
    const double count = static_cast<double>(itemCount);
    for (std::size_t i = smallestActiveBucket; i < data.size(); ++i) {
      cumulative += data[i];
      os << std::setw(9) << policy.BucketToValue(static_cast<uint32_t>(i)) << "[" << std::setw(9) << data[i] << " "
         << std::setw(8);
      PrintFloating(os, static_cast<double>(data[i]) / count);
      os << " " << std::setw(9) << cumulative << " " << std::setw(8);
      PrintFloating(os, static_cast<double>(cumulative) / count);
      os << "]\t";
    }
    buf = os.str();
    return buf.c_str();
  }
  using Printable::ToString;

 private:
  // The values below this are tallied; only unsigned values are, whose sum
  // of n counts is the value times n exactly.
  static constexpr std::size_t kTallied = std::is_integral_v<T> && std::is_unsigned_v<T> ? 16 : 0;

  // delta counts of value.
  void Add(T value, int64_t delta) const {
    if (itemCount != 0) [[likely]] {
      if (value > maxValue) maxValue = value;
      if (value < minValue) minValue = value;
    } else {
      maxValue = value;
      minValue = value;
    }
    const uint32_t bucket = policy.ValueToBucket(value);
    if (bucket < smallestActiveBucket) smallestActiveBucket = bucket;
    sum += value * static_cast<T>(delta);
    itemCount += static_cast<uint64_t>(delta);
    if (bucket >= bucketCount) [[unlikely]] Grow(bucket);
    data[bucket] += static_cast<uint64_t>(delta);
  }
  // Adds the tallied counts.
  void Settle() const {
    for (std::size_t v = 0; v < kTallied; ++v)
      if (tally[v] != 0) {
        Add(static_cast<T>(v), static_cast<int64_t>(tally[v]));
        tally[v] = 0;
      }
  }
  const BasicHistogram& Settled() const {
    Settle();
    return *this;
  }
  [[gnu::noinline]] void Grow(uint32_t bucket) const {
    bucketCount = static_cast<std::size_t>(bucket) + 1;
    data.resize(bucketCount, 0);
  }

  // The counted figures; mutable since reading them first adds the tally,
  // which changes none of them as seen from outside.
  mutable uint32_t smallestActiveBucket;
  mutable T sum;
  mutable T maxValue;
  mutable T minValue;
  mutable uint64_t itemCount;
  mutable std::vector<uint64_t> data;
  // data's length, kept at hand for the increment.
  mutable std::size_t bucketCount;
  // The counts of each small value not yet added.
  mutable std::array<uint64_t, kTallied> tally;
  Policy policy;
};

// AddStat on a histogram empties it; the 64-bit two-resolution histogram also
// gets the standard policy.
template <typename T, typename Policy>
struct StatInitialValue<BasicHistogram<T, Policy>> {
  static void Apply(BasicHistogram<T, Policy>* storage) { storage->Reset(); }
};
template <>
struct StatInitialValue<BasicHistogram<uint64_t, TwoResolutionBuckets>> {
  static void Apply(BasicHistogram<uint64_t, TwoResolutionBuckets>* storage) {
    *storage = BasicHistogram<uint64_t, TwoResolutionBuckets>(TwoResolutionBuckets::Standard());
  }
};
