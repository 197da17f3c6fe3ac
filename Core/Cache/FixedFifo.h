#pragma once
// A ring of fixed capacity. One slot always stays empty, so a ring of n slots
// holds at most n - 1 items. A bank keeps the numbers of its free ports of one
// kind in one, in the order they were freed.
#include <memory>

#include "Util/Assert.h"

template <class T>
class FixedFifo {
 public:
  explicit FixedFifo(unsigned capacity = 1) : storage(new T[capacity]), max_size(capacity), head(0), tail(0) {
    TRELLIS_ASSERT(capacity > 0);
  }
  FixedFifo(const FixedFifo&) = delete;
  FixedFifo& operator=(const FixedFifo&) = delete;

  unsigned Capacity() const { return max_size; }
  unsigned Size() const { return Difference(tail, head); }
  bool IsEmpty() const { return head == tail; }
  bool IsFull() const { return Size() == max_size - 1; }

  void Enqueue(const T& x) {
    TRELLIS_ASSERT(! this->IsFull());
    storage[tail] = x;
    tail = Sum(tail, 1);
  }
  T Dequeue() {
    TRELLIS_ASSERT(! this->IsEmpty());
    T x = storage[head];
    head = Sum(head, 1);
    return x;
  }

  bool Contains(const T& x) const {
    for (unsigned i = head; i != tail; i = Sum(i, 1))
      if (storage[i] == x) return true;
    return false;
  }

  // n slots (new storage only when n differs), empty.
  void ResetCapacity(unsigned n) {
    TRELLIS_ASSERT(n > 0);
    if (n != max_size) {
      storage.reset(new T[n]);
      max_size = n;
    }
    Reset();
  }
  void Reset() { head = tail = 0; }

 private:
  unsigned Difference(unsigned a, unsigned b) const {
    TRELLIS_ASSERT(a < this->max_size);
    TRELLIS_ASSERT(b < this->max_size);
    return a >= b ? a - b : a + max_size - b;
  }
  unsigned Sum(unsigned a, unsigned b) const {
    TRELLIS_ASSERT(a < this->max_size);
    TRELLIS_ASSERT(b < this->max_size);
    return a + b < max_size ? a + b : a + b - max_size;
  }

  std::unique_ptr<T[]> storage;
  unsigned max_size;
  unsigned head;
  unsigned tail;
};
