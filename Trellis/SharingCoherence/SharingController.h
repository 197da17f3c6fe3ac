#pragma once
// The home side of the sharing protocol: one directory controller for the
// whole machine ("SharingCoherenceController"). It keeps a directory entry
// per line that any store-buffer state has asked about, a tag-only model of
// a shared L2 whose hits and misses set the latency of grants, a delay queue
// in which grants wait out that latency, and one output port into the mesh.
//
// On the grid the controller acts as a set of directory slices: every
// message to or from it is placed, by its line address, at a cluster on the
// edge of the cluster grid (GetLocation), and enters or leaves the mesh at
// that cluster's switch ("L2Input").
//
// Requests for one line are served strictly first come first served: one
// transaction per line at a time, the others wait in the entry's queue and
// the acknowledgement that ends a transaction starts the oldest waiter.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Core/OutputPort.h"
#include "Core/ScheduledQueue.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/Location.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class CoherenceMesh;

namespace SharingCoherence {

class Options;
class Stats;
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
    Waiter(const Waiter& o) : BetterPrintable(), Pair(o) {}
    Waiter& operator=(const Waiter& o) {
      Pair::operator=(o);
      return *this;
    }
    ~Waiter() override {}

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

// Orders the grants that leave in one start phase by message id.
struct DelayedGrantCompare {
  bool operator()(const TrellisMessageConstRef& a, const TrellisMessageConstRef& b) const {
    return a->Id() < b->Id();
  }
};

// The L2 tag store: sets of tag-only lines, each valid (present) or not,
// with a recency order of the ways, in one flat array so that the 32768
// sets of the default geometry cost no allocation per set or way. Each set
// behaves as a CacheLineSet used as an L2 set: GetLine finds a valid line
// of the address, the replacement candidate is the least recently used
// way, and a new store's ways run from way 0 (least) to the last (most
// recently used).
class L2TagStore {
 public:
  L2TagStore() : sets(0), assoc(0), clock(0), ways(nullptr), mappedBytes(0) {}
  L2TagStore(const L2TagStore&) = delete;
  L2TagStore& operator=(const L2TagStore&) = delete;
  ~L2TagStore() { Release(); }

  // sets x assoc invalid lines at address 0. The array starts all zero and
  // is taken from the system as such, so building it touches no memory: a
  // way that was never used has recency stamp 0, and such ways rank below
  // every used one and among themselves by way number. A large array is a
  // mapping of its own (the heap would clear it word by word: its top is
  // kept as reusable padding), whose pages the system hands out zeroed when
  // first touched.
  void Build(uint64_t setCount, uint64_t associativity);
  uint64_t SetCount() const { return sets; }
  uint64_t Associativity() const { return assoc; }

  // The way of the valid line holding lineAddress in set, or -1.
  int64_t FindValid(uint64_t set, uint64_t lineAddress) const;
  // The least recently used way of set.
  uint64_t LeastRecentWay(uint64_t set) const;
  void Use(uint64_t set, uint64_t way) { ways[set * assoc + way].lastUse = ++clock; }
  void Fill(uint64_t set, uint64_t way, uint64_t lineAddress, bool valid) {
    Way& w = ways[set * assoc + way];
    w.address = lineAddress;
    w.valid = valid;
  }
  bool IsValid(uint64_t set, uint64_t way) const { return ways[set * assoc + way].valid; }
  uint64_t AddressOf(uint64_t set, uint64_t way) const { return ways[set * assoc + way].address; }
  // The ways of set from the least to the most recently used.
  std::vector<uint64_t> RecencyOrder(uint64_t set) const;

 private:
  struct Way {
    uint64_t address;
    uint64_t lastUse;
    bool valid;
  };
  void Release();

  uint64_t sets;
  uint64_t assoc;
  uint64_t clock;
  Way* ways;
  // The size of the mapping that holds ways; 0 when the heap holds it.
  std::size_t mappedBytes;
};

// The controller's way into the mesh: a queued output port of 1000000
// messages in per cycle, a queue of 100000000 and 10000 buffers, without
// port statistics. It sends, resends and frees exactly as QueuedOutputPort
// does, in the same orders, but it keeps the numbers of the buffers that
// hold a message, so that a cycle costs what is in flight rather than a
// walk over all 10000 buffers.
class ControllerOutputPort : public QueuedOutputPort {
 public:
  ControllerOutputPort(Component* parent, const std::string& name);
  ~ControllerOutputPort() override;

  bool DoStartCycle() override;
  bool DoEndCycle() override;
  void SendMessages() override;

 private:
  // Frees the accepted buffers (recording their departures) in buffer
  // order; true when no buffer holds a message any more.
  bool ClearAccepted();
  // Offers every held message again, from buffer (cycle modulo the buffer
  // count) round.
  void Resend();

  // The buffers that hold a message, ascending.
  std::vector<uint32_t> busy;
  std::vector<uint32_t> scratch;
  std::vector<uint32_t> added;
};

class Controller : public AbstractCoherence::Controller {
 public:
  typedef DirectoryEntry::Ref EntryRef;
  typedef RefCount::Reference<const TrellisCoherenceValue> ValueRef;
  typedef ScheduledQueue<TrellisMessageConstRef, OrderedFutureBucket<TrellisMessageConstRef, DelayedGrantCompare>>
      DelayQueue;

  // parent: the simulator; name: "SharingCoherenceController". The builder
  // then sets simulator, options, stats, orb and the mesh, and calls
  // Initialize once, before any store-buffer state is built.
  Controller(Component* parent, const std::string& name);
  ~Controller() override;

  // The grid the slices lie on; must be set before Initialize.
  void SetMesh(CoherenceMesh* m) { mesh = m; }
  CoherenceMesh* GetMesh() const { return mesh; }

  // ---- Component / networked component -----------------------------------------------
  // Takes a message delivered by a switch's L2 output or by inputPort and
  // hands it, with its sending store-buffer state, to the request handling.
  void ReceiveMessage(MessageConstRef m) override;
  // Sends the grants whose L2 delay has run out, each followed by its dummy
  // messages (exclusive grants only).
  bool DoStartCycle() override;
  // The centre processing element of the cluster that holds the slice of
  // the message's line address.
  Location GetLocation(TrellisMessageConstRef m) override;
  using TrellisNetworkedComponent::GetLocation;
  // "Directory:\n" and every entry's line followed by "\n".
  const char* ToString(std::string& s) const override;
  using TrellisNetworkedComponent::ToString;

  // ---- The coherence controller --------------------------------------------------------
  // Forgets every entry and every pending grant (the L2 tags stay).
  void Reset() override;
  // Initialises the options for the substrate's grid and builds the L2.
  void Initialize() override;
  // True when no entry has queued waiters and no grant is pending; otherwise
  // warns (and prints the directory when some entry has waiters).
  bool IsEmpty() override;
  // Looks the address up in the L2, fills it on a miss; true on a miss.
  bool DoL2AccessAndCheckMiss(uint64_t address) override;

  // ---- Structure and transport -----------------------------------------------------------
  // The line's entry, created (INVALID) when absent.
  EntryRef GetDirectoryEntry(uint64_t lineAddress);
  // The cluster (column, row) that holds the slice of the address.
  Location SliceClusterLocation(uint64_t address) const;
  // The latency of a grant: l2HitDelay or l2MissDelay (counted as an L2 hit
  // or miss), by an L2 access for the line of its transaction.
  uint32_t GetL2Delay(const TrellisMessageConstRef& m);
  // Grants wait in the delay queue for their L2 delay; any other message is
  // transmitted at once.
  void SendMessage(const TrellisMessageConstRef& m);
  using AbstractCoherence::Controller::SendMessage;
  // Into the output port, toward the switch of the message's slice.
  void TransmitMessage(const TrellisMessageConstRef& m);
  // Where a message of the controller enters the mesh: the L2 input of the
  // switch of that cluster. Virtual so that a rig can take the messages.
  virtual Component* SliceInput(const Location& clusterLocation);
  // The dummy messages that follow an exclusive grant: (cacheLineSize / 16)
  // - 1, none for lines under 16 bytes.
  uint64_t DummyMessagesPerExclusiveGrant() const;

  // ---- Request handling ----------------------------------------------------------------
  // Checks the value against its line's entry and calls its class's handler.
  // m is empty when a waiting request is handled again.
  void Handle(StoreBufferState* src, const ValueRef& value, const TrellisMessageConstRef& m);
  using AbstractCoherence::Controller::Handle;
  // "BAD VALUE in ..." and an assertion when the entry of the value's line
  // (if the directory has one) does not accept the value's class.
  void CheckValue(const ValueRef& value);
  void HandleWriteExclusiveRequest(StoreBufferState* src, const RefCount::Reference<const WriteExclusiveRequest>& r);
  void HandleReadSharedRequest(StoreBufferState* src, const RefCount::Reference<const ReadSharedRequest>& r);
  void HandleSelfInvalidationRequest(StoreBufferState* src,
                                     const RefCount::Reference<const SelfInvalidationRequest>& r);
  void HandleGrantAck(StoreBufferState* src, const RefCount::Reference<const GrantAck>& ack);
  void HandleSharedGrantAck(StoreBufferState* src, const RefCount::Reference<const SharedGrantAck>& ack);
  void HandleCacheLineDemotionAck(StoreBufferState* src, const RefCount::Reference<const CacheLineDemotionAck>& ack);
  void HandleInvalidateReadAck(StoreBufferState* src, const RefCount::Reference<const InvalidateReadAck>& ack);
  void HandleInvalidateWriteAck(StoreBufferState* src, const RefCount::Reference<const InvalidateWriteAck>& ack);
  // Answers a dummy ping with a dummy value to its sender.
  void HandleDummyPing(const TrellisMessageConstRef& m);
  // Handles the current waiter's request again.
  void ResumeCurrentWaiter(const EntryRef& entry);
  // Takes the oldest waiter and handles its request.
  void StartNextWaiter(const EntryRef& entry);

  // ---- Read access for the machine and tests -----------------------------------------------
  const std::map<uint64_t, EntryRef>& Directory() const { return directory; }
  const L2TagStore& L2() const { return cache; }
  DelayQueue& GetDelayQueue() { return delayQueue; }
  QueuedOutputPort* GetOutputPort() const { return outputPort; }
  Options* SharingOptions() const { return sharingOptions; }

 protected:
  // A message from this controller (output 0) to dst (input 0).
  TrellisMessageConstRef MakeMessage(const RefCount::Reference<const TrellisValue>& value,
                                     TrellisNetworkedComponent* dst);
  // Sends value to dst through SendMessage.
  void SendValue(const RefCount::Reference<const TrellisValue>& value, StoreBufferState* dst);
  // The L2 touch of a grant about to leave: the line takes the replacement
  // candidate's place on a miss (keeping its state) and is used if valid.
  void TouchL2(uint64_t address);

  DelayQueue delayQueue;
  L2TagStore cache;
  std::map<uint64_t, EntryRef> directory;
  QueuedOutputPort* outputPort;
  CoherenceMesh* mesh;
  Options* sharingOptions;
  // The grants popped in one start phase, reused from cycle to cycle.
  std::vector<TrellisMessageConstRef> dueGrants;
};

}  // namespace SharingCoherence
