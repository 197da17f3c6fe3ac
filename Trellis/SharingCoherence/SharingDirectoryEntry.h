#pragma once
// The sharing directory's record of one line: its state, its write owner or
// read sharers, the request being served and the requests waiting, first
// come first served.
#include <cstdint>
#include <deque>
#include <ostream>
#include <utility>
#include <vector>

#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

namespace SharingCoherence {

class StoreBufferState;

// The directory's record of one line.
class DirectoryEntry : public BetterPrintable, public virtual RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(DirectoryEntry);

  enum State : uint32_t {
    INVALID = 0,
    READY = 1,
    WRITE_TRANSACTION_PENDING = 2,
    READ_TRANSACTION_PENDING = 3,
    SHARED_INVALIDATES_PENDING = 4,
    ONE_SHARED_INVALIDATE_PENDING = 5,
    EXCLUSIVE_INVALIDATES_PENDING = 6,
    EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING = 7,
    DEMOTION_TRANSACTION_PENDING = 8,
  };

  // A request with the store-buffer state that made it. The empty waiter
  // has neither.
  class Waiter : public BetterPrintable,
                 public std::pair<StoreBufferState*, RefCount::Reference<const TrellisCoherenceValue>> {
   public:
    typedef std::pair<StoreBufferState*, RefCount::Reference<const TrellisCoherenceValue>> Pair;
    Waiter() : Pair(nullptr, RefCount::Reference<const TrellisCoherenceValue>()) {}
    Waiter(StoreBufferState* requester, const RefCount::Reference<const TrellisCoherenceValue>& request)
        : Pair(requester, request) {}

    // Both the requester and the request object are the same.
    bool operator==(const Waiter& o) const { return first == o.first && second == o.second; }
    bool operator!=(const Waiter& o) const { return !(*this == o); }

    // "<requester name or none, request text>".
    void Print(std::ostream& os) const override;
    using BetterPrintable::Print;
  };

  typedef std::vector<StoreBufferState*> SharerList;
  typedef std::deque<Waiter> WaiterList;

  // state INVALID, no owner, no sharers, no current waiter, no waiters.
  explicit DirectoryEntry(uint64_t address);
  ~DirectoryEntry() override;

  static bool IsQuietState(State s) { return s == INVALID || s == READY; }
  static bool IsBusyState(State s) { return s >= WRITE_TRANSACTION_PENDING && s <= DEMOTION_TRANSACTION_PENDING; }
  bool InQuietState() const { return IsQuietState(state); }
  bool InBusyState() const { return IsBusyState(state); }
  State GetState() const { return state; }
  // From INVALID only to READ_ or WRITE_TRANSACTION_PENDING; always from a
  // quiet state to a busy one or back (assertions).
  void ChangeState(State s);

  bool isASharer(const StoreBufferState* b) const;
  // b must not be a sharer yet and there must be no write owner.
  void AddSharer(StoreBufferState* b);
  // Removes every occurrence of b.
  void RemoveSharer(const StoreBufferState* b);
  bool HasSharers() const { return !readSharers.empty(); }
  SharerList::const_iterator GetSharersBegin() const { return readSharers.begin(); }
  SharerList::const_iterator GetSharersEnd() const { return readSharers.end(); }
  // There must be no sharers; null clears the owner.
  void SetOwner(StoreBufferState* b);
  StoreBufferState* GetOwner() const { return writeOwner; }
  bool HasCurrentWaiter() const { return currentWaiter.first != nullptr; }
  void CompleteCurrentWaiter() { currentWaiter = Waiter(); }
  // The state is quiet or busy; never an owner and sharers at once.
  void Sanity() const;

  // The enumerator's name; a value outside 0..8 fails "0".
  static const char* StateToString(State s);

  // One line: "<hex address> writeOwner = <name|nil> state = <name>
  // working = <waiter> waiters = <n>[ <w>, ... ] sharers = <n>[<s>, ...]".
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

  State state;
  StoreBufferState* writeOwner;
  SharerList readSharers;
  uint64_t address;
  Waiter currentWaiter;
  WaiterList waiters;
};

}  // namespace SharingCoherence
