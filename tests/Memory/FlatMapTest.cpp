// The sorted-array containers of the ordering state against std::map and
// std::set: random runs of insertions (mostly at the back, as the ordering
// makes them, some anywhere), look-ups and erasures must leave the same
// entries in the same order; keys that compare equivalent are one key, and
// the first one inserted is the one kept.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Trellis/Memory/FlatMap.h"

namespace {

// A key ordered by its first field only, like a request key that orders by
// wave and link.cur and ignores the rest.
struct Key {
  int order;
  int payload;
};
struct ByOrder {
  bool operator()(const Key& a, const Key& b) const { return a.order < b.order; }
};

template <class Flat, class Model>
void ExpectSame(const Flat& flat, const Model& model, int step) {
  ASSERT_EQ(flat.size(), model.size()) << "step " << step;
  auto m = model.begin();
  for (const auto& e : flat) {
    ASSERT_EQ(e.first.order, m->first.order) << "step " << step;
    ASSERT_EQ(e.first.payload, m->first.payload) << "step " << step;
    ASSERT_EQ(e.second, m->second) << "step " << step;
    ++m;
  }
}

TEST(FlatMap, BehavesAsAMapWithTheSameComparison) {
  std::mt19937 rng(7);
  FlatMap<Key, int, ByOrder> flat;
  std::map<Key, int, ByOrder> model;
  int back = 0;
  for (int step = 0; step < 20000; ++step) {
    const int op = static_cast<int>(rng() % 10);
    const Key k{op < 4 ? ++back : static_cast<int>(rng() % (back + 2)), step};
    if (op < 6) {
      // operator[] makes or finds the entry; an equivalent key finds it.
      flat[k] += step;
      model[k] += step;
    } else if (op < 8) {
      ASSERT_EQ(flat.erase(k), model.erase(k)) << "step " << step;
    } else if (op < 9) {
      auto f = flat.find(k);
      auto m = model.find(k);
      ASSERT_EQ(f == flat.end(), m == model.end()) << "step " << step;
      ASSERT_EQ(flat.count(k), model.count(k));
      if (m != model.end()) {
        ASSERT_EQ(f->first.payload, m->first.payload);
        ASSERT_EQ(flat.at(k), m->second);
        flat.erase(f);
        model.erase(m);
      } else {
        ASSERT_THROW(flat.at(k), std::out_of_range);
      }
    } else if (!model.empty()) {
      // The oldest entries leave together.
      const std::size_t n = 1 + rng() % model.size();
      flat.erase_front(n);
      for (std::size_t i = 0; i < n; ++i) model.erase(model.begin());
    }
    ExpectSame(flat, model, step);
    if (step % 5000 == 4999) {
      flat.clear();
      model.clear();
      ASSERT_TRUE(flat.empty());
    }
  }
}

TEST(FlatMap, KeepsTheFirstOfEquivalentKeysAndItsRoomAfterClearing) {
  FlatMap<Key, int, ByOrder> m;
  m[Key{5, 1}] = 50;
  m[Key{2, 1}] = 20;
  m[Key{5, 2}] += 1;  // the same key as {5, 1}
  m[Key{9, 1}] = 90;
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.begin()->first.order, 2);
  EXPECT_EQ(m.find(Key{5, 7})->first.payload, 1);
  EXPECT_EQ(m.at(Key{5, 0}), 51);
  EXPECT_EQ(m.lower_bound(Key{6, 0})->first.order, 9);
  m.clear();
  for (int i = 100; i > 0; --i) m[Key{i, i}] = i;
  int expected = 1;
  for (const auto& e : m) EXPECT_EQ(e.second, expected++);
}

TEST(FlatSet, BehavesAsASet) {
  std::mt19937 rng(11);
  FlatSet<int32_t> flat;
  std::set<int32_t> model;
  for (int step = 0; step < 20000; ++step) {
    const int32_t k = static_cast<int32_t>(rng() % 64) - 8;
    switch (rng() % 3) {
      case 0: ASSERT_EQ(flat.insert(k), model.insert(k).second) << "step " << step; break;
      case 1: ASSERT_EQ(flat.erase(k), model.erase(k)) << "step " << step; break;
      default: ASSERT_EQ(flat.count(k), model.count(k)) << "step " << step;
    }
    ASSERT_EQ(std::vector<int32_t>(flat.begin(), flat.end()), std::vector<int32_t>(model.begin(), model.end()))
        << "step " << step;
  }
  flat.clear();
  EXPECT_TRUE(flat.empty());
  EXPECT_TRUE(flat.insert(3));
  EXPECT_FALSE(flat.insert(3));
}

}  // namespace
