/*
 * Tallies items into buckets keyed by the policy's mapping, one count per key in a map ordered by
 * the policy's comparator. Print writes every bucket with its count, its share and the running
 * totals. Only keys that were incremented appear.
 */
#pragma once
// Counts per key, for keys that are not numbers. The policy maps an item to
// its key, orders the keys and names them.
#include <iomanip>
#include <map>
#include <ostream>

#include "Core/StatsContainer.h"
#include "Util/Printable.h"
#include "Util/Types.h"

namespace Histograms {

template <typename Item, typename Policy>
class MapHistogram : public BetterPrintable {
 public:
  typedef typename Policy::BucketIndexType BucketIndexType;
  typedef typename Policy::BucketCountType BucketCountType;
  typedef typename Policy::QuotientType RatioType;
  typedef typename Policy::ItemComparatorType ComparatorType;
  typedef std::map<BucketIndexType, BucketCountType, ComparatorType> BucketContainer;

  // _policy is declared before _buckets, so it is built first and its comparator exists when the
  // map is made.
  explicit MapHistogram(const Policy& aPolicy) : _policy(aPolicy), _buckets(_policy.Comparator()), _itemCount(0) {}
  ~MapHistogram() override {}

  void Increment(const Item& item, Counter count = 1) {
    // A new key's bucket is created at zero by operator[], then takes count.
    _buckets[_policy.ItemToBucketIndex(item)] += count;
    _itemCount += count;
  }
  void Reset() {
    _buckets.clear();
    _itemCount = 0;
  }
  Counter ItemCount() const { return _itemCount; }
  const BucketContainer& Buckets() const { return _buckets; }

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override {
    Counter cumulative = 0;
    os << std::setprecision(3);
    for (const auto& entry : _buckets) {
      cumulative += entry.second;
      // Buckets print in key order: counts 3 then 1 of 4 items give "3 0.75 3 0.75" then "1 0.25 4
      // 1".
      os << Policy::BucketIndexToBucketName(entry.first) << " [" << std::setw(9) << entry.second << " "
         << std::setw(5) << static_cast<RatioType>(entry.second) / static_cast<RatioType>(_itemCount) << " "
         << std::setw(9) << cumulative << " " << std::setw(5);
      os << static_cast<RatioType>(cumulative) / static_cast<RatioType>(_itemCount) << "]\t";
    }
  }

 private:
  Policy _policy;
  BucketContainer _buckets;
  Counter _itemCount;
};

}  // namespace Histograms

template <typename Item, typename Policy>
struct StatInitialValue<Histograms::MapHistogram<Item, Policy>> {
  static void Apply(Histograms::MapHistogram<Item, Policy>* storage) { storage->Reset(); }
};
