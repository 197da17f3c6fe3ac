#pragma once
// A time-ordered container: every item is due in a given cycle, and the owner
// takes the items due at or before a cycle one at a time.
//
// Items due within the next NearFutureLength cycles live in a ring of
// per-cycle buckets; everything else (items far ahead, items pushed for a
// cycle that has passed, items left in a slot whose cycle passed) lives in one
// priority queue ordered by cycle, earliest on top.
//
// The bucket type is a policy. The default, OrderedFutureBucket, is an ordered
// set under T's less-than: a repeated push of one item for one near cycle is
// a no-op, and a cycle's items come out least first on odd cycles and
// greatest first on even cycles. An owner that does not care about the order
// within a cycle may supply a cheaper bucket with the same interface.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

#include "Util/Assert.h"
#include "Util/Types.h"

template <typename T>
class ScheduledValue {
 public:
  T theValue;
  Cycle theCycle;

  ScheduledValue(const T& aValue, Cycle aCycle) : theValue(aValue), theCycle(aCycle) {}
  ScheduledValue(const ScheduledValue&) = default;
  ScheduledValue(ScheduledValue&&) = default;
  ScheduledValue& operator=(const ScheduledValue&) = default;
  ScheduledValue& operator=(ScheduledValue&&) = default;

  // Runs against time: the greatest value is the earliest cycle.
  bool operator<(const ScheduledValue& other) const { return theCycle > other.theCycle; }
};

// The default slot of the ring: an ordered set of items, kept as a sorted
// vector that keeps its capacity (a slot holds a few items, and one that is
// emptied and filled again costs no allocation). The items before head were
// taken from the front and are already released.
template <typename T, typename Compare = std::less<T>>
class OrderedFutureBucket {
 public:
  OrderedFutureBucket() : head(0) {}
  void Bind(int /*slotIndex*/) {}
  bool Insert(const T& v) {
    auto it = std::lower_bound(items.begin() + static_cast<std::ptrdiff_t>(head), items.end(), v, Compare());
    if (it != items.end() && !Compare()(v, *it)) return false;
    items.insert(it, v);
    return true;
  }
  bool Empty() const { return head == items.size(); }
  std::size_t Count() const { return items.size() - head; }
  const T& First() const { return items[head]; }
  T TakeFirst() {
    T v = std::move(items[head++]);
    if (head == items.size()) Clear();
    return v;
  }
  T TakeLast() {
    T v = std::move(items.back());
    items.pop_back();
    if (head == items.size()) Clear();
    return v;
  }
  // Hands every item to f in the slot's order, then empties the slot.
  template <typename F>
  void Drain(F&& f) {
    for (std::size_t i = head; i < items.size(); ++i) f(items[i]);
    Clear();
  }
  void Clear() {
    items.clear();
    head = 0;
  }

 private:
  std::size_t head;
  std::vector<T> items;
};

// The ring's buckets come from RingAllocator, so that an owner can place them
// in storage of its own.
template <typename T, typename Bucket = OrderedFutureBucket<T>, typename RingAllocator = std::allocator<Bucket>>
class ScheduledQueue {
 public:
  typedef Bucket FutureBucket;

  ScheduledQueue(Cycle aCurrentCycle, int32_t aNearFutureLength, const RingAllocator& allocator = RingAllocator())
      : NearFuture(static_cast<std::size_t>(std::max(aNearFutureLength, int32_t(0))), allocator),
        NearFutureLength(aNearFutureLength), PresentLocation(0), CurrentCycle(aCurrentCycle), PQAccesses(0),
        FastAccesses(0), Size(0) {
    TRELLIS_ASSERT(aNearFutureLength > 0);
    // The ring is built empty, the priority queue too: nothing to reset.
    for (int32_t i = 0; i < NearFutureLength; ++i) NearFuture[i].Bind(i);
  }
  ScheduledQueue(const ScheduledQueue&) = delete;
  ScheduledQueue& operator=(const ScheduledQueue&) = delete;

  // Discards every item; the present cycle stays where it is.
  void Reset() {
    for (auto& b : NearFuture) b.Clear();
    PastAndFuture = PriorityQueue();
    PresentLocation = 0;
    FastAccesses = 0;
    PQAccesses = 0;
    Size = 0;
  }
  void Clear() { Reset(); }

  int32_t GetSize() const { return Size; }
  Cycle PresentCycle() const { return CurrentCycle; }
  int32_t GetPQAccesses() const { return PQAccesses; }
  int32_t GetFastAccesses() const { return FastAccesses; }

  // Queues the item for ReadyCycle; false when it already was in that
  // cycle's slot of the ring (then nothing changes).
  bool Push(const T& Value, Cycle ReadyCycle) {
    int32_t Delta = static_cast<int32_t>(ReadyCycle - CurrentCycle);
    if (Delta >= 0 && Delta < NearFutureLength) {
      if (!NearFuture[SlotOf(Delta)].Insert(Value)) return false;
      ++Size;
      return true;
    }
    PushFar(Value, ReadyCycle);
    return true;
  }

  // Removes and returns one item due in atCycle or earlier; T() when none.
  T Pop(Cycle atCycle) {
    if (atCycle != CurrentCycle) AdvancePresent(atCycle);
    if (!PastAndFuture.empty() && PastAndFuture.top().theCycle <= atCycle) {
      T v = PastAndFuture.top().theValue;
      PastAndFuture.pop();
      ++PQAccesses;
      --Size;
      return v;
    }
    ++FastAccesses;
    Bucket& b = NearFuture[PresentLocation];
    if (b.Empty()) return T();
    --Size;
    if (atCycle & 1) return b.TakeFirst();
    return b.TakeLast();
  }

  // Removes every item due in atCycle or earlier and hands each to f: the
  // same items as calling Pop until it yields T(), for owners that order
  // the items themselves (f sees the priority-queue items first, then the
  // present slot in the slot's order). Counts one access per path used.
  template <typename F>
  void PopAllDue(Cycle atCycle, F&& f) {
    if (atCycle != CurrentCycle) AdvancePresent(atCycle);
    while (!PastAndFuture.empty() && PastAndFuture.top().theCycle <= atCycle) {
      T v = PastAndFuture.top().theValue;
      PastAndFuture.pop();
      ++PQAccesses;
      --Size;
      f(v);
    }
    ++FastAccesses;
    Bucket& b = NearFuture[PresentLocation];
    Size -= static_cast<int32_t>(b.Count());
    b.Drain(f);
  }

  // Returns, without removing, an item due in atCycle or earlier; T() when none.
  T Peek(Cycle atCycle) {
    if (atCycle != CurrentCycle) AdvancePresent(atCycle);
    if (!PastAndFuture.empty() && PastAndFuture.top().theCycle <= atCycle) {
      ++PQAccesses;
      return PastAndFuture.top().theValue;
    }
    ++FastAccesses;
    Bucket& b = NearFuture[PresentLocation];
    if (b.Empty()) return T();
    return b.First();
  }

  bool ItemsRemain(Cycle atCycle) {
    if (atCycle != CurrentCycle) AdvancePresent(atCycle);
    if (!PastAndFuture.empty() && PastAndFuture.top().theCycle <= atCycle) {
      ++PQAccesses;
      return true;
    }
    ++FastAccesses;
    return !NearFuture[PresentLocation].Empty();
  }

  // Moves the present to aCycle, demoting the slots of the cycles that pass.
  void AdvancePresent(Cycle aCycle) {
    int32_t Delta = static_cast<int32_t>(aCycle - CurrentCycle);
    if (Delta < 0 || Delta >= NearFutureLength) {
      for (int32_t i = 0; i < NearFutureLength; ++i)
        DemoteCycle(CurrentCycle + i, NearFuture[SlotOf(i)]);
      CurrentCycle = aCycle;
      PresentLocation = 0;
      return;
    }
    for (int32_t i = 0; i < Delta; ++i) {
      DemoteCycle(CurrentCycle, NearFuture[PresentLocation]);
      ++CurrentCycle;
      if (++PresentLocation == NearFutureLength) PresentLocation = 0;
    }
  }

  // Moves the slot's items into the priority queue as due in aCycle.
  void DemoteCycle(Cycle aCycle, Bucket& aArray) {
    if (aArray.Empty()) return;
    aArray.Drain([&](const T& v) { PastAndFuture.push(ScheduledValue<T>(v, aCycle)); });
  }

 private:
  typedef std::priority_queue<ScheduledValue<T>, std::vector<ScheduledValue<T>>> PriorityQueue;

  // Out of line, so that the ring's path stays small where Push is inlined.
  [[gnu::noinline]] void PushFar(const T& Value, Cycle ReadyCycle) {
    PastAndFuture.push(ScheduledValue<T>(Value, ReadyCycle));
    ++Size;
  }

  // Both terms lie in [0, NearFutureLength): one subtraction, no division.
  int32_t SlotOf(int32_t delta) const {
    int32_t s = delta + PresentLocation;
    return s >= NearFutureLength ? s - NearFutureLength : s;
  }

  std::vector<Bucket, RingAllocator> NearFuture;
  int32_t NearFutureLength;
  int32_t PresentLocation;
  Cycle CurrentCycle;
  int32_t PQAccesses;
  int32_t FastAccesses;
  int32_t Size;
  PriorityQueue PastAndFuture;
};
