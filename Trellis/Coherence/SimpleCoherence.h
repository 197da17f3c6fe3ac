#pragma once
// The simple coherence protocol of osprey's coherence modes "simple" and
// "aggressive". Every store buffer keeps a private L1 of line tags in which
// a line is held exclusively or not at all (StoreBufferState); one
// Controller for the machine keeps the directory of those lines and the tags
// of a shared L2. Only tags and states are modelled: the store buffer has
// already performed the access, the protocol decides when its replies leave.
//
// The controller is one object but it is spread over the grid: every message
// to or from it belongs to the directory slice of its line, which sits at a
// cluster on one of the four edges of the cluster grid. In mode "aggressive"
// every request is granted (after its L2 delay) without a directory.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/OutputPort.h"
#include "Core/ScheduledQueue.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Util/LRUList.h"
#include "Util/Location.h"
#include "Util/Printable.h"

class InputPort;
class OspreyMemorySimulator;

namespace SimpleCoherence {

class Controller;
class StoreBufferState;

// ---- Options and address arithmetic ---------------------------------------------------

class Options : public AbstractCoherence::Options {
 public:
  // Declares the options of the protocol under parent (the simulator).
  Options(Component* parent, bool aggressive);
  ~Options() override;

  // The number of the lowest set bit of count, which must be a power of two
  // (0 is not one).
  static uint32_t CountToBits(uint64_t count);

  // Computes the derived fields from the counts, the line sizes and
  // substrateRows. Called once, by the controller's Initialize.
  void Initialize();
  // Refuses, naming the option, a cache that the machine cannot build
  // (OptionLimits): a count that is no power of two, more ways than lines,
  // line counts above 2^14 per store buffer or 2^20 for the L2, lines of
  // more than 4096 bytes. Called when the machine is built.
  void RequireBuildableCaches() const;

  uint32_t GetDirectionIndex(uint64_t address) const {
    return static_cast<uint32_t>((address & directionMask) >> cacheLineSizeBits);
  }
  uint32_t GetSliceIndex(uint64_t address) const {
    return static_cast<uint32_t>((address & directorySliceMask) >> (cacheLineSizeBits + 2));
  }
  uint64_t CacheIndex(uint64_t address) const {
    uint64_t r = (address & cacheLineIndexMask) >> cacheLineSizeBits;
    TRELLIS_ASSERT(r < cacheSetCount);
    return r;
  }
  uint64_t CacheLineAddress(uint64_t address) const { return address & cacheLineAddressMask; }
  uint64_t L2CacheIndex(uint64_t address) const {
    uint64_t r = (address & l2cacheLineIndexMask) >> l2cacheLineSizeBits;
    TRELLIS_ASSERT(r < l2cacheSetCount);
    return r;
  }
  uint64_t L2CacheLineAddress(uint64_t address) const { return address & l2cacheLineAddressMask; }

  // Data messages that follow a grant: (cacheLineSize / 16) - 1, none for
  // lines below 16 bytes.
  uint64_t DummyMessagesPerGrant() const { return cacheLineSize < 16 ? 0 : cacheLineSize / 16 - 1; }

  uint64_t cacheLines;
  uint64_t cacheLineSize;
  uint64_t cacheAssoc;
  uint64_t l2cacheLines;
  uint64_t l2cacheLineSize;
  uint64_t l2cacheAssoc;
  uint64_t l2HitDelay;
  uint64_t l2MissDelay;
  bool aggressive;
  // Set by the controller before Initialize.
  OspreyMemorySimulator* simulator;
  // The number of cluster rows; set by the controller before Initialize.
  uint32_t substrateRows;
  uint32_t cacheLineBits;
  uint32_t cacheLineSizeBits;
  uint32_t cacheAssocBits;
  uint64_t cacheLineIndexMask;
  uint64_t cacheLineAddressMask;
  uint32_t cacheSetCount;
  uint32_t l2cacheLineBits;
  uint32_t l2cacheLineSizeBits;
  uint32_t l2cacheAssocBits;
  uint64_t l2cacheLineIndexMask;
  uint64_t l2cacheLineAddressMask;
  uint32_t l2cacheSetCount;
  uint64_t directionMask;
  uint64_t directorySliceMask;
  bool favorSameLine;
  bool supressAcks;
  // Declared and shown; read by nothing.
  uint32_t neighborDelay;
  bool prioritizeStores;
  bool sendDummyMessages;
};

// ---- Tags --------------------------------------------------------------------------------

class CacheLine : public Printable {
 public:
  enum State { INVALID = 0, EXCLUSIVE_WRITE = 1, EXCLUSIVE_WRITE_PENDING = 2 };
  static const char* StateName(State s);

  CacheLine() : address(0), setIndex(0), state(INVALID) {}

  // "CacheLine addr=0x%llx state=%s".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  uint64_t address;
  uint32_t setIndex;
  State state;
};

class CacheLineSet : public Printable {
 public:
  // n ways; way n-1 the most recently used, way 0 the least.
  explicit CacheLineSet(uint32_t assoc);
  CacheLineSet(const CacheLineSet& o) = default;
  CacheLineSet& operator=(const CacheLineSet& o) = default;
  ~CacheLineSet() override {}

  // Every way INVALID with address 0; the recency order stays.
  void Reset();
  void Use(uint64_t address);
  void Invalidate(uint64_t address);
  bool IsEmpty() const { return true; }
  // The first way holding address, whatever its state; null when none.
  CacheLine* GetLine(uint64_t address);
  // The least recently used way (not marked used).
  CacheLine* GetEmptyLine(uint64_t address);

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  std::vector<CacheLine> lines;
  LRUList<unsigned> lru;
};

// ---- Statistics -----------------------------------------------------------------------------

class Stats : public AbstractCoherence::L1Stats {
 public:
  explicit Stats(Component* parent);
  ~Stats() override;

  // The rates and averages (no guard: 0 / 0 is not a number), then the base's.
  void Compute() override;
};

// ---- Transactions -------------------------------------------------------------------------

class MemoryTransaction : public AbstractCoherence::MemoryTransaction {
 public:
  REFCOUNT_TYPES(MemoryTransaction);

  // lineAddress becomes the L1 line of the request's address.
  MemoryTransaction(OspreyStoreBuffer* storeBuffer, const RefCount::Reference<const MemoryAccessState>& access,
                    const Options* options);
  ~MemoryTransaction() override;

  bool IsLoad() const { return GetRequest()->IsA(Trellis::LoadRequest); }
  bool IsStore() const { return GetRequest()->IsA(Trellis::StoreFullRequest); }

  Cycle startCycle;
  Cycle finishCycle;
  // The L1 way reserved for the miss; null for a hit and until first handled.
  CacheLine* myLine;

 private:
  AllocationTracker<MemoryTransaction> __tracker;
};

// ---- The directory and L2 controller ------------------------------------------------------

class Controller : public AbstractCoherence::Controller {
 public:
  class DirectoryEntry : public Printable, public virtual RefCount::RefCounter {
   public:
    REFCOUNT_TYPES(DirectoryEntry);
    enum State { INVALID = 0, READY = 1, TRANSACTION_PENDING = 2 };
    typedef std::pair<StoreBufferState*, RefCount::Reference<const WriteExclusiveRequest>> Waiter;

    explicit DirectoryEntry(uint64_t a) : state(INVALID), address(a), owner(nullptr) {}
    ~DirectoryEntry() override {}
    // "0x%llx owner = %p state = %d waiters = %lu".
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    State state;
    uint64_t address;
    StoreBufferState* owner;
    std::list<Waiter> waiters;
  };
  typedef RefCount::Reference<DirectoryEntry> EntryRef;

  // The delay queue's slot: the grants of one cycle in the order they were
  // queued (never by address).
  class FifoBucket {
   public:
    void Bind(int) {}
    bool Insert(const TrellisMessageConstRef& v) {
      items.push_back(v);
      return true;
    }
    bool Empty() const { return items.empty(); }
    std::size_t Count() const { return items.size(); }
    const TrellisMessageConstRef& First() const { return items.front(); }
    TrellisMessageConstRef TakeFirst() {
      TrellisMessageConstRef v = items.front();
      items.erase(items.begin());
      return v;
    }
    TrellisMessageConstRef TakeLast() {
      TrellisMessageConstRef v = items.back();
      items.pop_back();
      return v;
    }
    template <typename F>
    void Drain(F&& f) {
      for (std::size_t i = 0; i < items.size(); ++i) f(items[i]);
      items.clear();
    }
    void Clear() { items.clear(); }

   private:
    std::vector<TrellisMessageConstRef> items;
  };
  typedef ScheduledQueue<TrellisMessageConstRef, FifoBucket> DelayQueue;

  Controller(Component* parent, const std::string& name);
  ~Controller() override;

  // The machine (before Initialize): the assembly's view of the mesh, or any
  // other CoherenceMesh (not owned).
  void SetMesh(CoherenceMesh* m) { mesh = m; }

  // ---- Component, clocked and networked component ----------------------------------
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  // The processing-element location of the message's directory slice.
  Location GetLocation(const TrellisMessageConstRef& m) override;
  using TrellisNetworkedComponent::GetLocation;
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  // ---- Coherence controller -------------------------------------------------------------
  // Empties the delay queue and the directory; the L2 tags stay.
  void Reset() override;
  // Initialises the options (after checking the grid), then builds the L2.
  void Initialize() override;
  bool IsEmpty() override;

  // The cluster location of the directory slice of a line address.
  Location SliceCluster(uint64_t address) const;
  uint32_t GetL2Delay(const TrellisMessageConstRef& m);
  void SendMessage(const TrellisMessageConstRef& m);
  void TransmitMessage(const TrellisMessageConstRef& m);
  void Handle(StoreBufferState* requester, RefCount::Reference<const WriteExclusiveRequest> request);
  void Handle(StoreBufferState* requester, RefCount::Reference<const GrantAck> ack);
  using AbstractCoherence::Controller::Handle;
  // Forgets the owner of a line.
  void MagicInvalidate(uint64_t address);

  Options* GetOptions() const { return static_cast<Options*>(options); }
  SimpleCoherence::Stats* GetStats() const { return static_cast<SimpleCoherence::Stats*>(stats); }

  DelayQueue delayQueue;
  std::vector<CacheLineSet> cache;
  std::map<uint64_t, EntryRef> directory;
  Cycle lastCycleStarted;
  QueuedOutputPort* outputPort;

 private:
  // A new message from the controller to dst.
  TrellisMessageConstRef NewMessage(const RefCount::Reference<const TrellisValue>& v, TrellisNetworkedComponent* dst);
  void Grant(StoreBufferState* requester, const RefCount::Reference<const WriteExclusiveRequest>& request);
  void Forward(StoreBufferState* owner, StoreBufferState* requester,
               const RefCount::Reference<const WriteExclusiveRequest>& request);
  Cycle Now() const;

  CoherenceMesh* mesh;
  // The grants of the cycle being started; kept to reuse its storage.
  std::vector<TrellisMessageConstRef> dueGrants;
};

// ---- The L1 of one store buffer -----------------------------------------------------------

class StoreBufferState : public AbstractCoherence::StoreBufferState {
 public:
  typedef RefCount::Reference<MemoryTransaction> TransactionRef;

  // controller: the machine's controller (null when it is of another protocol).
  StoreBufferState(OspreyStoreBuffer* storeBuffer, Controller* controller, const std::string& name);
  ~StoreBufferState() override;

  bool DoStartCycle() override { return true; }
  // "StoreBuffer %p Cache @ %s:\n", then the valid ways of each set.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  // Not supported by this protocol (fatal).
  void KickInTheHead() override;
  // Builds the L1: cacheLines / cacheAssoc sets of cacheAssoc ways.
  void Initialize() override;
  void StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                    const RefCount::Reference<const MemoryAccessState>& access) override;
  uint32_t OpenRequestCount() override { return openRequestCount; }
  // Resets every set and the open count; waiters and recency orders stay.
  void Reset() override;
  bool IsEmpty() override { return true; }
  // A grant or a forward; anything else ends the run.
  bool Handle(RefCount::Reference<const TrellisMessage> m) override;
  using AbstractCoherence::StoreBufferState::Handle;
  // Only this protocol's statistics and options (fatal otherwise).
  void SetStats(AbstractCoherence::Stats* s) override;
  void SetOptions(AbstractCoherence::Options* o) override;

  bool IsCacheMiss(uint64_t address);
  void StartMiss(const TransactionRef& t);
  void Handle(RefCount::Reference<const WriteExclusiveGrant> grant);
  void Handle(RefCount::Reference<const InvalidateAndForward> forward);
  void FinishRequest(const TransactionRef& t);

  Options* GetOptions() const { return options; }
  SimpleCoherence::Stats* GetStats() const { return stats; }
  Controller* GetController() const { return controller; }  // no caller in the tree

  std::vector<CacheLineSet> cache;
  uint32_t openRequestCount;
  Controller* controller;
  SimpleCoherence::Stats* stats;
  Options* options;
  std::list<TransactionRef> waiters;
  // The neighbouring clusters' states (null at the border); set by the
  // simulator, not consulted by the protocol.
  StoreBufferState* north;
  StoreBufferState* south;
  StoreBufferState* east;
  StoreBufferState* west;

 private:
  // Sends a new message from this state to dst through the store buffer.
  void Send(const RefCount::Reference<const TrellisValue>& v, TrellisNetworkedComponent* dst);
  Cycle Now() const;
};

}  // namespace SimpleCoherence
