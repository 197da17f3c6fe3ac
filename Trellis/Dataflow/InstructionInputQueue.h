#pragma once
// One input queue of an instruction instance: the tokens waiting at one
// input, at most one per tag, in ascending tag order (MatchCompare: asid,
// then thread, then wave). A token whose tag waits already is not queued.
//
// Most queues hold none, one or two tokens at a time, and a token comes and
// goes with every firing, so the tokens are kept in a flat sorted array:
// two slots inside the queue itself, a larger buffer from the heap only when
// a queue first grows past them. The buffer is kept (and reused) for the
// queue's life, so a warm queue never allocates. Positions are plain
// pointers into the array: inserting or erasing moves the later tokens, so a
// position is good until the queue changes next.
//
// Beside each token the queue keeps the cycle in which it arrived, in a
// parallel array of the same room, so that a complete invocation can tell
// over how many cycles its operands came in.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "Trellis/Dataflow/TrellisValue.h"
#include "Util/Assert.h"
#include "Util/Types.h"

class InstructionInputQueue {
 public:
  typedef TrellisValue::ConstRef value_type;
  typedef const TrellisValue::ConstRef* iterator;
  typedef iterator const_iterator;

  InstructionInputQueue() noexcept
      : data(slots), arrivals(arrivalSlots), count(0), room(kInlineSlots), arrivalSlots() {}
  InstructionInputQueue(const InstructionInputQueue& other);
  InstructionInputQueue(InstructionInputQueue&& other) noexcept;
  InstructionInputQueue& operator=(const InstructionInputQueue& other);
  InstructionInputQueue& operator=(InstructionInputQueue&& other) noexcept;
  ~InstructionInputQueue();

  iterator begin() const { return data; }
  iterator end() const { return data + count; }
  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }

  // The token of that tag, or end().
  iterator find(const ValueTag& tag) const {
    iterator p = LowerBound(tag);
    return p != end() && SameKey((*p)->tag, tag) ? p : end();
  }
  iterator find(const TrellisValue::ConstRef& v) const { return find(v->tag); }

  // Queues v, arrived in cycle arrival, unless a token of its tag waits
  // already; returns the position of the token of that tag and whether it
  // is v.
  std::pair<iterator, bool> insert(const TrellisValue::ConstRef& v, Cycle arrival = 0) {
    return Insert(TrellisValue::ConstRef(v), arrival);
  }
  std::pair<iterator, bool> insert(TrellisValue::ConstRef&& v, Cycle arrival = 0) {
    return Insert(std::move(v), arrival);
  }
  // The cycle in which the token at pos (a position of this queue) arrived.
  Cycle arrival(iterator pos) const {
    TRELLIS_ASSERT(pos >= data && pos < data + count);
    return arrivals[pos - data];
  }

  // Removes the token at pos (a position of this queue); returns the
  // position of the token that followed it.
  iterator erase(iterator pos);
  // Moves the token at pos out of the queue (the later ones move up).
  TrellisValue::ConstRef take(iterator pos);
  void clear();

  // Slots of the array (the inline two, or the heap buffer's size).
  std::size_t capacity() const { return room; }

 private:
  static constexpr uint32_t kInlineSlots = 2;

  static bool Less(const ValueTag& x, const ValueTag& y) {
    if (x.asid != y.asid) return x.asid < y.asid;
    if (x.thread != y.thread) return x.thread < y.thread;
    return x.wave < y.wave;
  }
  static bool SameKey(const ValueTag& x, const ValueTag& y) {
    return x.wave == y.wave && x.thread == y.thread && x.asid == y.asid;
  }
  // The first position whose tag is not below tag.
  iterator LowerBound(const ValueTag& tag) const {
    const TrellisValue::ConstRef* first = data;
    std::size_t n = count;
    while (n > 0) {
      std::size_t half = n / 2;
      if (Less(first[half]->tag, tag)) {
        first += half + 1;
        n -= half + 1;
      } else {
        n = half;
      }
    }
    return first;
  }
  std::pair<iterator, bool> Insert(TrellisValue::ConstRef&& v, Cycle arrival);
  void Grow();
  bool OnHeap() const { return data != slots; }
  void Release();

  // Slots [0, room) are constructed; those from count on are null.
  // arrivals has room entries too, on the heap exactly when data is.
  TrellisValue::ConstRef* data;
  Cycle* arrivals;
  uint32_t count;
  uint32_t room;
  TrellisValue::ConstRef slots[kInlineSlots];
  Cycle arrivalSlots[kInlineSlots];
};

inline std::pair<InstructionInputQueue::iterator, bool> InstructionInputQueue::Insert(TrellisValue::ConstRef&& v,
                                                                                     Cycle arrival) {
  TRELLIS_ASSERT(v.isValid());
  iterator at = LowerBound(v->tag);
  if (at != end() && SameKey((*at)->tag, v->tag)) return std::make_pair(at, false);
  std::size_t pos = static_cast<std::size_t>(at - data);
  if (count == room) Grow();
  // Slot `count` is null: each token from pos on moves one slot further.
  for (std::size_t k = count; k > pos; --k) {
    data[k] = std::move(data[k - 1]);
    arrivals[k] = arrivals[k - 1];
  }
  data[pos] = std::move(v);
  arrivals[pos] = arrival;
  ++count;
  return std::make_pair(data + pos, true);
}

inline InstructionInputQueue::iterator InstructionInputQueue::erase(iterator pos) {
  take(pos);
  return pos;
}

inline TrellisValue::ConstRef InstructionInputQueue::take(iterator pos) {
  TRELLIS_ASSERT(pos >= data && pos < data + count);
  std::size_t at = static_cast<std::size_t>(pos - data);
  TrellisValue::ConstRef taken = std::move(data[at]);
  for (std::size_t k = at + 1; k < count; ++k) {
    data[k - 1] = std::move(data[k]);
    arrivals[k - 1] = arrivals[k];
  }
  --count;
  // The last slot was moved from (or was the taken one): it is null again.
  return taken;
}
