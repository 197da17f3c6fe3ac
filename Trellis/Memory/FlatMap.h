#pragma once
// Small ordered containers in one sorted array, for the ordering state's
// bookkeeping, which seldom holds more than a few entries at a time: no node
// is allocated per entry, and the room grown once is kept.
//
// FlatMap behaves as std::map with the same comparison: entries in ascending
// key order, two keys that compare equivalent are one key (the first one
// inserted stays), operator[] makes an absent entry with a default value. A
// new key greater than every key present (the usual case) goes at the back
// without a search. Iterators and references are invalidated by every
// insertion and erasure. FlatSet is the same for plain keys.
#include <algorithm>
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Util/Assert.h"

template <class K, class V, class Compare = std::less<K>>
class FlatMap {
 public:
  typedef K key_type;
  typedef V mapped_type;
  typedef std::pair<K, V> value_type;
  typedef value_type* iterator;
  typedef const value_type* const_iterator;

  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  iterator begin() { return entries.data(); }
  iterator end() { return entries.data() + entries.size(); }
  const_iterator begin() const { return entries.data(); }
  const_iterator end() const { return entries.data() + entries.size(); }
  value_type& front() { return entries.front(); }
  const value_type& front() const { return entries.front(); }

  iterator lower_bound(const K& k) {
    return std::partition_point(begin(), end(), [&](const value_type& e) { return less(e.first, k); });
  }
  iterator find(const K& k) {
    iterator at = lower_bound(k);
    return at != end() && !less(k, at->first) ? at : end();
  }
  const_iterator find(const K& k) const { return const_cast<FlatMap*>(this)->find(k); }
  std::size_t count(const K& k) const { return find(k) != end() ? 1 : 0; }
  const V& at(const K& k) const {
    const_iterator i = find(k);
    if (i == end()) throw std::out_of_range("FlatMap::at");
    return i->second;
  }

  V& operator[](const K& k) {
    if (entries.empty() || less(entries.back().first, k)) {
      entries.emplace_back(k, V());
      return entries.back().second;
    }
    iterator at = lower_bound(k);
    if (at != end() && !less(k, at->first)) return at->second;
    return entries.insert(entries.begin() + (at - begin()), value_type(k, V()))->second;
  }

  void erase(iterator at) {
    TRELLIS_ASSERT(at >= begin() && at < end());
    entries.erase(entries.begin() + (at - begin()));
  }
  std::size_t erase(const K& k) {
    iterator at = find(k);
    if (at == end()) return 0;
    erase(at);
    return 1;
  }
  // Removes the first n entries.
  void erase_front(std::size_t n) {
    TRELLIS_ASSERT(n <= entries.size());
    entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(n));
  }
  void clear() { entries.clear(); }

 private:
  bool less(const K& a, const K& b) const { return Compare()(a, b); }

  std::vector<value_type> entries;
};

template <class K, class Compare = std::less<K>>
class FlatSet {
 public:
  typedef K value_type;
  typedef const K* const_iterator;
  typedef const_iterator iterator;

  std::size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
  const_iterator begin() const { return keys.data(); }
  const_iterator end() const { return keys.data() + keys.size(); }

  // True when the key was not there yet.
  bool insert(const K& k) {
    if (keys.empty() || less(keys.back(), k)) {
      keys.push_back(k);
      return true;
    }
    auto at = LowerBound(k);
    if (at != keys.end() && !less(k, *at)) return false;
    keys.insert(at, k);
    return true;
  }
  std::size_t count(const K& k) const {
    auto at = LowerBound(k);
    return at != keys.end() && !less(k, *at) ? 1 : 0;
  }
  std::size_t erase(const K& k) {
    auto at = LowerBound(k);
    if (at == keys.end() || less(k, *at)) return 0;
    keys.erase(at);
    return 1;
  }
  void clear() { keys.clear(); }

 private:
  bool less(const K& a, const K& b) const { return Compare()(a, b); }
  typename std::vector<K>::const_iterator LowerBound(const K& k) const {
    return std::partition_point(keys.begin(), keys.end(), [&](const K& e) { return less(e, k); });
  }

  std::vector<K> keys;
};
