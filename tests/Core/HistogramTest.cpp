/*
 * Checks the histogram templates by filling them with known values and comparing the printed rows
 * and summary figures against results worked out by hand. BasicHistogram takes a bucket policy,
 * either fixed-width LinearBuckets or TwoResolutionBuckets, which maps each value to a bucket and
 * each bucket back to a printed label. MapHistogram keys its buckets through a policy's comparator
 * and naming function, and ListStat prints the items appended to it. Each printed row holds the
 * bucket label, its count and share, then the running count and running share, and ends in a tab.
 * Several cases check that single counts, which are tallied until the histogram is read, give the
 * same figures as counting each value at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

#include "Core/BasicHistogram.h"
#include "Core/ListStat.h"
#include "Core/MapHistogram.h"

namespace {

typedef BasicHistogram<uint32_t, LinearBuckets<uint32_t>> LinearHistogram;
typedef BasicHistogram<uint64_t, TwoResolutionBuckets> TwoResHistogram;

TEST(Histogram, LinearWorkedExample) {
  // With buckets 10 wide, 5 lands in bucket 0 and both 15 and 17 in bucket 10. The rows therefore
  // read 1 of 3 (0.333333), then 2 of 3 with a running count of 3 (1).
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  for (uint32_t v : {5u, 15u, 17u}) h.Increment(v, 1);
  EXPECT_EQ(h.ToString(),
            "        0[        1 0.333333         1 0.333333]\t"
            "       10[        2 0.666667         3        1]\t");
  EXPECT_EQ(h.Min(), 5u);
  EXPECT_EQ(h.Max(), 17u);
  // The mean divides the exact sum 5 + 15 + 17 = 37 by the count 3, not the sum of bucket labels.
  EXPECT_FLOAT_EQ(h.Mean(), 37.0f / 3.0f);
  EXPECT_EQ(h.Median(), 0u);  // half of 3 is 1, which bucket 0 reaches
  h.Increment(17, 1);
  // With four items the half is 2, and bucket 0 reaches only 1, so the median moves to bucket 10,
  // whose running count is 4.
  EXPECT_EQ(h.Median(), 10u);
}

TEST(Histogram, FreshAndResetHistogramsPrintNothing) {
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  EXPECT_EQ(h.ToString(), "");
  // With no items the mean is 0 divided by 0, which is NaN, while the median falls back to 0.
  EXPECT_TRUE(std::isnan(h.Mean()));
  EXPECT_EQ(h.Median(), 0u);
  h.Increment(55, 1);
  // After Reset the extremes are checked again below, so 55 must no longer count as the maximum.
  h.Reset();
  EXPECT_EQ(h.ToString(), "");
  h.Increment(3, 1);  // the first increment sets both extremes
  EXPECT_EQ(h.Min(), 3u);
  EXPECT_EQ(h.Max(), 3u);
  EXPECT_EQ(h.Median(), 0u);
}

TEST(Histogram, PrintingStartsAtTheLowestActiveBucketAndShowsEmptyOnesAbove) {
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  // 35 and 52 fall in buckets 30 and 50. The row for 40 is still printed, with a zero count and
  // unchanged running figures.
  h.Increment(35, 1);
  h.Increment(52, 1);
  EXPECT_EQ(h.ToString(),
            "       30[        1      0.5         1      0.5]\t"
            "       40[        0        0         1      0.5]\t"
            "       50[        1      0.5         2        1]\t");
}

TEST(Histogram, ValuesAboveTheCapFallIntoTheCapsBucket) {
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  // The row label is clamped to the cap 100, while Max keeps the true value 100000.
  h.Increment(100000, 1);
  EXPECT_EQ(h.ToString(), "      100[        1        1         1        1]\t");
  EXPECT_EQ(h.Max(), 100000u);
}

struct BucketCase {
  uint64_t value;
  uint32_t bucket;
  uint32_t label;
};

TEST(Histogram, TwoResolutionBucketsOfTheStandardPolicy) {
  TwoResolutionBuckets p(1, 100, 100, 500);
  // The expected buckets go up one per value to 100, then one per 100 more. So 200 gives 100 +
  // (200 - 100) / 100 = 101 with label 200, and 450 gives 103 with label 400. From 500 on every
  // value stays in bucket 104, including values at and past 2^32.
  const BucketCase cases[] = {{0, 0, 0},       {37, 37, 37},       {100, 100, 100},   {101, 100, 100},
                              {199, 100, 100}, {200, 101, 200},    {450, 103, 400},   {499, 103, 400},
                              {500, 104, 500}, {100000, 104, 500}, {1ull << 32, 104, 500},
                              {(1ull << 32) + 5, 104, 500}};
  for (const BucketCase& c : cases) {
    EXPECT_EQ(p.ValueToBucket(c.value), c.bucket) << c.value;
    EXPECT_EQ(p.BucketToValue(c.bucket), c.label) << c.value;
  }
  // At the crossover the small-bucket rule applies.
  TwoResolutionBuckets q(4, 100, 50, 1000);
  // With fine buckets 4 wide, 100 gives 100 / 4 = 25, and 150 gives 25 + 50 / 50 = 26, labelled
  // 150.
  EXPECT_EQ(q.ValueToBucket(100u), 25u);
  EXPECT_EQ(q.ValueToBucket(101u), 25u);
  EXPECT_EQ(q.ValueToBucket(150u), 26u);
  EXPECT_EQ(q.BucketToValue(26), 150u);
  // A cap below the crossover holds for the fine buckets too.
  TwoResolutionBuckets low(2, 100, 100, 50);
  // Here the fine buckets are 2 wide and the cap 50 gives bucket 25. So 49 is 24, and every value
  // from 50 up, 2^40 included, stays in 25.
  EXPECT_EQ(low.ValueToBucket(49u), 24u);
  EXPECT_EQ(low.ValueToBucket(50u), 25u);
  EXPECT_EQ(low.ValueToBucket(70u), 25u);
  EXPECT_EQ(low.ValueToBucket(1ull << 40), 25u);
}

TEST(Histogram, CountsAndBucketsAcrossGrowthAndReset) {
  TwoResHistogram h(TwoResolutionBuckets(1, 100, 100, 500));
  h.Increment(3, 1);
  h.Increment(250, 1);  // grows the buckets past the fine ones
  h.Increment(1, 1);    // below the first active bucket
  EXPECT_EQ(h.ItemCount(), 3u);
  EXPECT_EQ(h.Min(), 1u);
  EXPECT_EQ(h.Max(), 250u);
  std::string s = h.ToString();
  // Value 1 lies below the first active bucket 3, so the printed rows must now start at 1.
  const std::string first = "        1[        1 0.333333         1 0.333333]\t";
  EXPECT_EQ(s.substr(0, first.size()), first);
  // 250 falls in the coarse bucket labelled 200, the last one with an item, so its running count
  // is all 3.
  EXPECT_NE(s.find("      200[        1 0.333333         3        1]\t"), std::string::npos);
  h.Reset();
  EXPECT_EQ(h.ToString(), "");
  h.Increment(7, 1);
  // After Reset, printing starts at 7 rather than at the old lowest bucket 1.
  EXPECT_EQ(h.ToString(), "        7[        1        1         1        1]\t");
  EXPECT_EQ(h.Min(), 7u);
  EXPECT_EQ(h.Max(), 7u);
}

TEST(Histogram, ZeroDeltaMovesTheActiveBucketAndCancelledCountsPrintNan) {
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  // A zero delta adds no item but marks bucket 20 active, and the count at 5 then extends the
  // range down to 0. Once that count is cancelled, every share is 0 divided by 0 and prints as
  // nan.
  h.Increment(25, 0);
  EXPECT_EQ(h.ItemCount(), 0u);
  h.Increment(5, 2);
  h.Increment(5, -2);
  EXPECT_EQ(h.ItemCount(), 0u);
  EXPECT_EQ(h.ToString(),
            "        0[        0      nan         0      nan]\t"
            "       10[        0      nan         0      nan]\t"
            "       20[        0      nan         0      nan]\t");
}

TEST(Histogram, FloatBucketsPrintTheirLabelsAsFloats) {
  // Float buckets are 0.25 wide and capped at 1.0, so 0.3 goes to 0.25 and 0.6 to 0.5, and the
  // labels print as floats.
  BasicHistogram<float, LinearBuckets<float>> h(LinearBuckets<float>(0.25f, 1.0f));
  h.Increment(0.3f, 1);
  h.Increment(0.6f, 3);
  EXPECT_EQ(h.ToString(),
            "     0.25[        1     0.25         1     0.25]\t"
            "      0.5[        3     0.75         4        1]\t");
  EXPECT_FLOAT_EQ(h.Mean(), (0.3f + 3 * 0.6f) / 4);
  // Half of 4 is 2, and bucket 0.25 reaches only 1, so the median is the label 0.5.
  EXPECT_FLOAT_EQ(h.Median(), 0.5f);
}

TEST(Histogram, TwoResolutionHistogramMedian) {
  TwoResHistogram h(TwoResolutionBuckets(1, 100, 100, 500));
  for (uint64_t v : {1, 2, 250, 260, 470}) h.Increment(v, 1);
  EXPECT_EQ(h.Median(), 2u);  // half of 5 is 2, reached at bucket 2
  // Sum adds the raw values 1 + 2 + 250 + 260 + 470 = 983.
  EXPECT_EQ(h.Sum(), 983u);
}

// Single counts of small values are tallied and added when the histogram is
// read; every figure must come out as counting each value as it comes does.
TEST(Histogram, TalliedSmallValuesGiveTheFiguresOfCountingThemOneByOne) {
  TwoResHistogram h(TwoResolutionBuckets(1, 100, 100, 500));
  // The one-argument Increment adds one item each time. The small values land in fine buckets of
  // their own, while 250 goes to the coarse bucket labelled 200.
  for (uint64_t v : {3, 0, 3, 15, 16, 250, 3, 1}) h.Increment(v);
  EXPECT_EQ(h.ItemCount(), 8u);
  // 3 + 0 + 3 + 15 + 16 + 250 + 3 + 1 = 291.
  EXPECT_EQ(h.Sum(), 291u);
  EXPECT_EQ(h.Min(), 0u);
  EXPECT_EQ(h.Max(), 250u);
  EXPECT_EQ(h.Median(), 3u);  // half of 8 is 4, reached at bucket 3
  EXPECT_FLOAT_EQ(h.Mean(), 291.0f / 8);
  const std::string s = h.ToString();
  const std::string lowest =
      "        0[        1    0.125         1    0.125]\t"
      "        1[        1    0.125         2     0.25]\t";
  EXPECT_EQ(s.substr(0, lowest.size()), lowest);
  EXPECT_NE(s.find("        3[        3    0.375         5    0.625]\t"), std::string::npos);
  // The items at or below 16 are 0, 1, the three 3s, 15 and 16, which makes seven of the eight.
  EXPECT_NE(s.find("       16[        1    0.125         7    0.875]\t"), std::string::npos);

  // The same values read after each count, and a long mixed stream read
  // only at its end, against the same stream read after every count.
  TwoResHistogram eager(TwoResolutionBuckets(1, 100, 100, 500));
  TwoResHistogram lazy(TwoResolutionBuckets(1, 100, 100, 500));
  uint64_t x = 12345;
  for (int k = 0; k < 2000; ++k) {
    // A fixed-seed linear congruential step, so every run feeds both histograms the same 2000
    // values.
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    // The top four bits pick the range: 12 of their 16 values give a value below 20, and the rest
    // a value below 700 that may pass the cap 500.
    const uint64_t v = (x >> 60) < 12 ? (x >> 40) % 20 : (x >> 40) % 700;
    // Reading ItemCount after every count makes eager take in its tallies at once, while lazy
    // holds its counts until it is read below.
    eager.Increment(v);
    (void)eager.ItemCount();
    lazy.Increment(v);
  }
  EXPECT_EQ(lazy.ToString(), eager.ToString());
  EXPECT_EQ(lazy.ItemCount(), 2000u);
  EXPECT_EQ(lazy.Sum(), eager.Sum());
  EXPECT_EQ(lazy.Min(), eager.Min());
  EXPECT_EQ(lazy.Max(), eager.Max());
  EXPECT_EQ(lazy.Median(), eager.Median());
}

TEST(Histogram, OtherCountsResetAndCopiesTakeTheTalliedCountsIntoAccount) {
  // A count other than one comes after the tallied ones: a zero count of 25
  // after a count of 3 raises the maximum (it would replace both extremes of
  // a histogram that had counted nothing yet).
  LinearHistogram h(LinearBuckets<uint32_t>(10, 100));
  h.Increment(3);
  h.Increment(25, 0);
  EXPECT_EQ(h.Max(), 25u);
  EXPECT_EQ(h.Min(), 3u);
  EXPECT_EQ(h.ItemCount(), 1u);
  h.Increment(4);
  // The -1 must cancel the tallied count of 4, leaving one item and a sum of 3.
  h.Increment(4, -1);
  EXPECT_EQ(h.ItemCount(), 1u);
  EXPECT_EQ(h.Sum(), 3u);

  LinearHistogram copied(LinearBuckets<uint32_t>(10, 100));
  copied.Increment(40);
  h.Increment(2);
  h.Increment(2);
  // Both assignment and copy construction must carry the tallied counts: 3 items summing 3 + 2 + 2
  // = 7, with copied's earlier 40 gone.
  copied = h;
  const LinearHistogram built(h);
  for (const LinearHistogram* c : {static_cast<const LinearHistogram*>(&copied), &built}) {
    EXPECT_EQ(c->ItemCount(), 3u);
    EXPECT_EQ(c->Sum(), 7u);
    EXPECT_EQ(c->Min(), 2u);
  }
  // Copying leaves the source's figures intact.
  EXPECT_EQ(h.ItemCount(), 3u);

  h.Increment(5);
  // Reset must also drop the tallied 5, so after 7 only the bucket 0 row prints.
  h.Reset();
  EXPECT_EQ(h.ItemCount(), 0u);
  EXPECT_EQ(h.ToString(), "");
  h.Increment(7);
  EXPECT_EQ(h.ToString(), "        0[        1        1         1        1]\t");
}

// A policy shaped like the directory framework's cache-pair policy: a pair
// of (row, column) locations is its own key, ordered by the requester first
// and then the owner, and named after both.
struct Loc {
  uint32_t row, column;
  // Orders by row, then by column.
  bool operator<(const Loc& o) const { return row < o.row || (row == o.row && column < o.column); }
};
struct PairPolicy {
  typedef std::pair<Loc, Loc> BucketIndexType;
  typedef Counter BucketCountType;
  typedef float QuotientType;
  struct ItemComparatorType {
    bool operator()(const BucketIndexType& a, const BucketIndexType& b) const {
      if (a.first < b.first) return true;
      if (b.first < a.first) return false;
      return a.second < b.second;
    }
  };
  // Each pair is its own bucket key.
  BucketIndexType ItemToBucketIndex(const BucketIndexType& p) const { return p; }
  ItemComparatorType Comparator() const { return ItemComparatorType(); }
  // The name shows each location column first, then row.
  static std::string BucketIndexToBucketName(const BucketIndexType& p) {
    std::ostringstream os;
    os << "<req: L1Cache(" << p.first.column << ", " << p.first.row << "), own: L1Cache(" << p.second.column << ", "
       << p.second.row << ")>";
    return os.str();
  }
};

TEST(MapHistogram, KeysInPolicyOrderWithRatios) {
  Histograms::MapHistogram<PairPolicy::BucketIndexType, PairPolicy> h{PairPolicy()};
  // early sorts first because its requester row 0 is below late's row 1, even though it is added
  // second.
  const PairPolicy::BucketIndexType late{{1, 0}, {0, 0}}, early{{0, 3}, {0, 1}};
  h.Increment(late, 2);
  h.Increment(early, 1);
  std::ostringstream os;
  h.Print(os);
  // Shares print with three digits, so 1 of 3 shows as 0.333 and 2 of 3 as 0.667.
  EXPECT_EQ(os.str(),
            "<req: L1Cache(3, 0), own: L1Cache(1, 0)> [        1 0.333         1 0.333]\t"
            "<req: L1Cache(0, 1), own: L1Cache(0, 0)> [        2 0.667         3     1]\t");
  // Print leaves the stream's precision at 3.
  EXPECT_EQ(os.precision(), 3);
  EXPECT_EQ(h.ItemCount(), 3u);
  h.Reset();
  std::ostringstream empty;
  h.Print(empty);
  EXPECT_EQ(empty.str(), "");
}

TEST(ListStat, OneItemPerLine) {
  ListStat<std::string, '\n'> l;
  std::ostringstream none;
  // An empty list prints nothing.
  l.Print(none);
  EXPECT_EQ(none.str(), "");
  l.Append("a");
  l.Append("b");
  std::ostringstream os;
  l.Print(os);
  // Each item is followed by the separator, including the last.
  EXPECT_EQ(os.str(), "a\nb\n");
}

}  // namespace
