#pragma once
// The containers of a thread's ordering state, built so that the steady
// flow of requests (one inserted near the back, one removed from the front)
// touches no allocator once they have grown to their working size.
//
// WaveOrderQueue holds the pending requests sorted by wave, a wave advance
// after every other request of its wave, then link.cur. A new request goes
// before every request that orders equal to it. Each entry keeps its sort key
// next to the reference, so that sorting and scanning never load the
// request itself. The entries live in one array whose front part is skipped
// (not moved) when requests leave from the front.
//
// WaveTable maps a wave to an unsigned 32-bit number, in ascending wave
// order, in one sorted array; new waves usually come at the back and finished
// ones leave from the front.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Util/Assert.h"

class WaveOrderQueue {
 public:
  typedef RefCount::Reference<const TrellisMemoryRequest> RequestRef;

  struct Entry {
    RequestRef request;
    // Copies of the request's fields that the ordering reads.
    Wave wave;
    MemSequence cur;
    MemSequence prev;
    MemSequence ind;
    uint8_t kind;  // the class id
    bool advance;  // a WaveAdvanceRequest: last of its wave

    // The order of requests: by wave, a wave advance last in its wave, then
    // by link.cur.
    bool OrdersBefore(Wave w, bool a, MemSequence c) const {
      if (wave != w) return wave < w;
      if (advance != a) return a;
      return cur < c;
    }
  };

  class const_iterator {
   public:
    typedef std::ptrdiff_t difference_type;
    typedef RequestRef value_type;
    typedef const RequestRef* pointer;
    typedef const RequestRef& reference;
    typedef std::forward_iterator_tag iterator_category;

    const_iterator() : at(nullptr) {}
    explicit const_iterator(const Entry* e) : at(e) {}
    reference operator*() const { return at->request; }
    pointer operator->() const { return &at->request; }
    const_iterator& operator++() {
      ++at;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++at;
      return before;
    }
    bool operator==(const const_iterator& o) const { return at == o.at; }
    bool operator!=(const const_iterator& o) const { return at != o.at; }

   private:
    const Entry* at;
  };
  typedef const_iterator iterator;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  WaveOrderQueue() : head(0) {}

  std::size_t size() const { return slots.size() - head; }
  bool empty() const { return slots.size() == head; }
  const RequestRef& front() const { return slots[head].request; }
  const RequestRef& back() const { return slots.back().request; }
  const_iterator begin() const { return const_iterator(slots.data() + head); }
  const_iterator end() const { return const_iterator(slots.data() + slots.size()); }

  // The entry at a position counted from the front.
  const Entry& At(std::size_t i) const { return slots[head + i]; }
  const RequestRef& operator[](std::size_t i) const { return slots[head + i].request; }

  void clear() {
    slots.clear();
    head = 0;
  }

  // Puts the request before the first request that does not order before
  // it; returns its position.
  std::size_t Insert(RequestRef r) {
    const unsigned kind = r->Class();
    const bool advance = kind == Trellis::WaveAdvanceRequest;
    const Wave w = r->tag.wave;
    const MemSequence c = r->link.cur;
    const MemSequence prev = r->link.prev, ind = r->link.ind;
    std::size_t at = LowerBound(w, advance, c);
    if (slots.size() == slots.capacity() && head > 0) {
      // Use the room left at the front before the array grows.
      slots.erase(slots.begin(), slots.begin() + static_cast<std::ptrdiff_t>(head));
      head = 0;
    }
    slots.insert(slots.begin() + static_cast<std::ptrdiff_t>(head + at), 
                 Entry{std::move(r), w, c, prev, ind, static_cast<uint8_t>(kind), advance});
    return at;
  }

  // The first position whose request does not order before (w, advance, c).
  std::size_t LowerBound(Wave w, bool advance, MemSequence c) const {
    // Requests mostly arrive in order: try the back first.
    if (empty() || slots.back().OrdersBefore(w, advance, c)) return size();
    auto first = slots.begin() + static_cast<std::ptrdiff_t>(head);
    auto found = std::partition_point(first, slots.end() - 1,
                                      [&](const Entry& e) { return e.OrdersBefore(w, advance, c); });
    return static_cast<std::size_t>(found - first);
  }

  void PopFront() {
    TRELLIS_ASSERT(!empty());
    slots[head].request = RequestRef();
    if (++head == slots.size()) clear();
  }

  void Erase(std::size_t i) {
    TRELLIS_ASSERT(i < size());
    if (i == 0) {
      PopFront();
      return;
    }
    slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(head + i));
  }

  // The position of this very request, or npos.
  std::size_t Find(const TrellisMemoryRequest* r) const {
    std::size_t i = LowerBound(r->tag.wave, r->Class() == Trellis::WaveAdvanceRequest, r->link.cur);
    for (; i < size(); ++i)
      if (At(i).request.get() == r) return i;
    return npos;
  }

 private:
  std::vector<Entry> slots;
  std::size_t head;  // entries before it have left
};

class WaveTable {
 public:
  typedef std::pair<Wave, uint32_t> value_type;
  typedef const value_type* const_iterator;
  typedef value_type* iterator;

  WaveTable() : head(0) {}

  std::size_t size() const { return entries.size() - head; }
  bool empty() const { return entries.size() == head; }
  iterator begin() { return entries.data() + head; }
  iterator end() { return entries.data() + entries.size(); }
  const_iterator begin() const { return entries.data() + head; }
  const_iterator end() const { return entries.data() + entries.size(); }

  iterator find(Wave w) {
    iterator at = LowerBound(w);
    return at != end() && at->first == w ? at : end();
  }
  const_iterator find(Wave w) const { return const_cast<WaveTable*>(this)->find(w); }
  std::size_t count(Wave w) const { return find(w) != end() ? 1 : 0; }
  const uint32_t& at(Wave w) const {
    const_iterator i = find(w);
    if (i == end()) throw std::out_of_range("WaveTable::at");
    return i->second;
  }

  // The entry of the wave, made at 0 when absent.
  uint32_t& operator[](Wave w) {
    if (!empty() && entries.back().first == w) return entries.back().second;
    iterator at = LowerBound(w);
    if (at != end() && at->first == w) return at->second;
    std::size_t i = static_cast<std::size_t>(at - entries.data());
    if (entries.size() == entries.capacity() && head > 0) {
      entries.erase(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(head));
      i -= head;
      head = 0;
    }
    return entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(i), value_type(w, 0))->second;
  }

  void erase(iterator at) {
    std::size_t i = static_cast<std::size_t>(at - entries.data());
    TRELLIS_ASSERT(i >= head && i < entries.size());
    if (i == head) {
      if (++head == entries.size()) clear();
    } else {
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  std::size_t erase(Wave w) {
    iterator at = find(w);
    if (at == end()) return 0;
    erase(at);
    return 1;
  }
  void clear() {
    entries.clear();
    head = 0;
  }

 private:
  iterator LowerBound(Wave w) {
    return std::partition_point(begin(), end(), [w](const value_type& e) { return e.first < w; });
  }

  std::vector<value_type> entries;
  std::size_t head;  // entries before it have been erased
};
