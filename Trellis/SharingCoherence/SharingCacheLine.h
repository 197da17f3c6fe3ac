#pragma once
// Tag-only cache lines of the sharing protocol and the sets they live in.
// The protocol keeps no data: a line is a line address with its coherence
// state. A set holds its lines by value, a recency order of its ways, the
// transaction whose miss it is handling (the current waiter) and the
// transactions waiting behind it, oldest first. The store-buffer states
// build their L1 and prefetch stores of these sets and the controller its
// L2 tag store (where a line is only INVALID or EXCLUSIVE_WRITE, present).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

#include "Core/MeasuredList.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Util/Assert.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

namespace SharingCoherence {

class CacheLineSet;

// The ways of one set: a fixed number of items, chosen when the set is
// built, held inside the set up to kInline of them and on the heap beyond,
// so that the thousands of small sets built at start-up cost no allocation.
// A copy holds its own items.
template <typename T>
class WayArray {
 public:
  static constexpr uint32_t kInline = 4;
  typedef T* iterator;
  typedef const T* const_iterator;
  typedef std::reverse_iterator<T*> reverse_iterator;
  typedef std::reverse_iterator<const T*> const_reverse_iterator;

  // capacity items of room, count of them in use (default-built).
  WayArray(uint32_t capacity, uint32_t count) : room(capacity), used(count) {
    TRELLIS_ASSERT(count <= capacity);
    if (room > kInline) heap.reset(new T[room]);
  }
  WayArray(const WayArray& o) : room(o.room), used(o.used) {
    if (room > kInline) heap.reset(new T[room]);
    std::copy(o.begin(), o.end(), begin());
  }
  WayArray& operator=(const WayArray& o) {
    if (this == &o) return *this;
    if (o.room > kInline && o.room != room) heap.reset(new T[o.room]);
    if (o.room <= kInline) heap.reset();
    room = o.room;
    used = o.used;
    std::copy(o.begin(), o.end(), begin());
    return *this;
  }

  std::size_t size() const { return used; }
  bool empty() const { return used == 0; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  iterator begin() { return data(); }
  iterator end() { return data() + used; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + used; }
  reverse_iterator rbegin() { return reverse_iterator(end()); }
  reverse_iterator rend() { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  // Puts v in front of the items; there must be room.
  void push_front(const T& v) {
    TRELLIS_ASSERT(used < room);
    std::copy_backward(begin(), end(), end() + 1);
    data()[0] = v;
    ++used;
  }

 private:
  T* data() { return heap ? heap.get() : inlineItems; }
  const T* data() const { return heap ? heap.get() : inlineItems; }

  uint32_t room;
  uint32_t used;
  T inlineItems[kInline];
  std::unique_ptr<T[]> heap;
};

class CacheLine : public BetterPrintable {
 public:
  enum State : uint32_t {
    INVALID = 0,
    EXCLUSIVE_WRITE = 1,
    EXCLUSIVE_WRITE_PENDING = 2,
    INVALIDATION_PENDING = 3,
    SHARED_READ = 4,
    SHARED_READ_PENDING = 5,
  };

  CacheLine() : address(0), state(INVALID), index(0), setIndex(0), mySet(nullptr) {}
  ~CacheLine() override {}

  void SetAddress(uint64_t a) { address = a; }
  uint64_t GetAddress() const { return address; }  // no caller in the tree
  State GetState() const { return state; }
  // Only the changes of the line state machine; any other change (the same
  // state included) ends the run with an assertion naming the states
  // allowed from the current one:
  //   INVALID -> SHARED_READ_PENDING, EXCLUSIVE_WRITE_PENDING
  //   EXCLUSIVE_WRITE -> INVALID, INVALIDATION_PENDING, SHARED_READ
  //   EXCLUSIVE_WRITE_PENDING -> EXCLUSIVE_WRITE
  //   INVALIDATION_PENDING -> INVALID
  //   SHARED_READ -> INVALID, EXCLUSIVE_WRITE_PENDING, INVALIDATION_PENDING
  //   SHARED_READ_PENDING -> SHARED_READ
  void ChangeState(State s);
  void ForceChangeState(State s) { state = s; }
  // The enumerator's name; a value outside 0..5 ends the run.
  static const char* StateToString(State s);

  // "addr=0x<hex> state=<name>", no line end.
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

  uint64_t address;
  State state;
  // The number of the set that holds the line.
  uint32_t index;
  // The line's way in its set.
  uint32_t setIndex;
  // The set that holds the line; read by nothing.
  CacheLineSet* mySet;
};

class CacheLineSet : public BetterPrintable {
 public:
  typedef RefCount::Reference<MemoryTransaction> TransactionRef;
  typedef MeasuredList<TransactionRef> WaiterList;

  // assoc lines, way 0 the least and way assoc-1 the most recently used;
  // the set and its lines numbered anIndex.
  explicit CacheLineSet(uint32_t assoc, uint32_t anIndex = 0);
  // The same lines, waiters, current waiter and recency order (the copy's
  // lines belong to the copy).
  CacheLineSet(const CacheLineSet& o);
  CacheLineSet& operator=(const CacheLineSet& o);
  ~CacheLineSet() override {}

  // index = i, and the index of every line.
  void SetIndex(uint32_t i);
  uint32_t GetIndex() const { return index; }
  uint32_t Associativity() const { return static_cast<uint32_t>(lines.size()); }

  // The line holding address in any state but INVALID, or null.
  CacheLine* GetLine(uint64_t address) {
    for (CacheLine& l : lines)
      if (l.address == address && l.state != CacheLine::INVALID) return &l;
    return nullptr;
  }
  // The least recently used line that is INVALID, EXCLUSIVE_WRITE or
  // SHARED_READ; null when every line is pending. address is not used.
  CacheLine* GetEmptyLine(uint64_t address);
  // Marks the line holding address most recently used (nothing if none).
  void Use(uint64_t address);
  // Every line INVALID with address 0; recency and waiters stay.
  void Reset();
  bool IsEmpty() const { return true; }
  // A line holds address, or the current waiter or a waiter is for it.
  bool ClaimsAddress(uint64_t address);

  void AddWaiter(const TransactionRef& t) { waiters.push_back(t); }
  std::size_t HowManyWaiters() const { return waiters.size(); }
  WaiterList& GetWaiters() { return waiters; }
  bool HasCurrentWaiter() const { return currentWaiter.isValid(); }
  const TransactionRef& GetCurrentWaiter() const { return currentWaiter; }
  // There must be no current waiter, or w already.
  void SetCurrentWaiter(const TransactionRef& w);
  // There must be a current waiter; it is cleared.
  void FinishCurrentWaiter();

  // The way numbers from the least to the most recently used.
  std::vector<uint32_t> RecencyOrder() const { return std::vector<uint32_t>(lru.rbegin(), lru.rend()); }
  CacheLine& Line(uint32_t way) { return lines[way]; }

  // "Set 0x<index> currentWaiter=<t|NONE> waiters=<n>[<t>, ...]\n", then
  // "   [<line storage address>] <line>\n" per way.
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

 private:
  // Moves the way to the most recently used end.
  void UseWay(uint32_t way);
  void AdoptLines();

 public:
  uint32_t index;
  WaiterList waiters;
  TransactionRef currentWaiter;
  WayArray<CacheLine> lines;
  // The recency order of the ways, most recently used first: the behaviour
  // of an LRUList of way numbers, kept in one small array (a set is 2 or 4
  // ways, and the 64 store buffers build thousands of sets at start-up).
  WayArray<uint32_t> lru;
};

}  // namespace SharingCoherence
