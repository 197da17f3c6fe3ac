#pragma once
// A first-in first-out queue in a ring of slots that keeps its capacity: a
// queue whose length goes up and down costs no allocation once the ring has
// grown to its longest. A slot is emptied (its value reset to T()) when its
// item is taken, so a held handle is let go at the same moment as from a
// list.
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "Util/Assert.h"

template <typename T>
class RingQueue {
 public:
  typedef T value_type;
  typedef std::size_t size_type;

  // Over the items, oldest first.
  template <typename Q, typename V>
  class Iterator {
   public:
    typedef std::forward_iterator_tag iterator_category;
    typedef V value_type;
    typedef std::ptrdiff_t difference_type;
    typedef V* pointer;
    typedef V& reference;

    Iterator() : q(nullptr), i(0) {}
    Iterator(Q* aQueue, size_type index) : q(aQueue), i(index) {}
    V& operator*() const { return q->At(i); }
    V* operator->() const { return &q->At(i); }
    Iterator& operator++() {
      ++i;
      return *this;
    }
    Iterator operator++(int) {
      Iterator old = *this;
      ++i;
      return old;
    }
    bool operator==(const Iterator& o) const { return i == o.i; }
    bool operator!=(const Iterator& o) const { return i != o.i; }

   private:
    Q* q;
    size_type i;
  };
  typedef Iterator<RingQueue, T> iterator;
  typedef Iterator<const RingQueue, const T> const_iterator;

  RingQueue() : slots(), head(0), count(0) {}

  bool empty() const { return count == 0; }
  size_type size() const { return count; }
  size_type capacity() const { return slots.size(); }

  T& front() { return At(0); }
  const T& front() const { return At(0); }
  T& back() { return At(count - 1); }
  const T& back() const { return At(count - 1); }

  void push_back(const T& v) {
    if (count == slots.size()) Grow();
    slots[Slot(count)] = v;
    ++count;
  }
  void pop_front() {
    TRELLIS_ASSERT(count > 0);
    slots[head] = T();
    head = Slot(1);
    --count;
  }
  void clear() {
    while (count > 0) pop_front();
    head = 0;
  }

  iterator begin() { return iterator(this, 0); }
  iterator end() { return iterator(this, count); }
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, count); }

  // The item i places behind the front.
  T& At(size_type i) { return slots[Slot(i)]; }
  const T& At(size_type i) const { return slots[Slot(i)]; }

 private:
  size_type Slot(size_type i) const {
    const size_type s = head + i;
    return s >= slots.size() ? s - slots.size() : s;
  }
  // Doubles the ring, the items moved to its start in queue order.
  void Grow() {
    std::vector<T> bigger(slots.empty() ? 4 : 2 * slots.size());
    for (size_type i = 0; i < count; ++i) bigger[i] = std::move(At(i));
    slots.swap(bigger);
    head = 0;
  }

  std::vector<T> slots;
  size_type head;
  size_type count;
};
