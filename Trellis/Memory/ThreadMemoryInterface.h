#pragma once
// The ordering state of one thread of an application. It keeps the thread's
// pending memory requests sorted by wave and link, releases them one wave
// after another along their MemLink chain (or earlier through the frontier,
// or at once when ordering is switched off), counts each wave's requests to
// know when the wave has finished, joins the two halves of decoupled stores
// and holds requests behind released stores whose data has not yet arrived
// and whose bytes overlap their own.
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Memory/FlatMap.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Memory/WaveOrderQueue.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/FreeListAllocated.h"
#include "Util/NodePoolAllocator.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class MemoryInterface;
class MemorySimulator;

class ThreadMemoryInterface : public Printable,
                              public FreeListAllocatedBase<1>,
                              public RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(ThreadMemoryInterface);
  typedef TrellisMemoryRequest::ConstRef RequestRef;
  typedef std::list<RequestRef, NodePoolAllocator<RequestRef>> RequestList;
  typedef TrellisMemoryRequest::RequestKey RequestKey;

  // The halves of decoupled stores waiting for their other halves, by key
  // (two keys are the same when their waves and their link.cur are); there
  // are seldom more than a few.
  template <class V>
  class HalfTable {
   public:
    typedef std::pair<std::pair<Wave, MemSequence>, V> value_type;
    typedef value_type* iterator;

    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    iterator end() { return entries.data() + entries.size(); }
    iterator find(const RequestKey& key) {
      const std::pair<Wave, MemSequence> k(key.first.wave, key.second.cur);
      for (value_type& e : entries)
        if (e.first == k) return &e;
      return end();
    }
    V& operator[](const RequestKey& key) {
      iterator at = find(key);
      if (at != end()) return at->second;
      entries.emplace_back(std::make_pair(key.first.wave, key.second.cur), V());
      return entries.back().second;
    }
    void erase(iterator at) { entries.erase(entries.begin() + (at - entries.data())); }
    std::size_t erase(const RequestKey& key) {
      iterator at = find(key);
      if (at == end()) return 0;
      erase(at);
      return 1;
    }

   private:
    std::vector<value_type> entries;
  };

  // The requests that wait behind released stores whose data has not come,
  // over one range of bytes: a store, and every request released after it
  // whose bytes overlap those of the queue, joins it; the range grows to
  // cover each one that joins. Each addition carries its release number
  // (ascending within a thread), by which two queues are merged.
  class AddressQueue : public Printable {
   public:
    explicit AddressQueue(const RefCount::Reference<const StoreAddressRequest>& address, uint64_t released = 0);
    ~AddressQueue() override;

    void AddStoreAddress(const RefCount::Reference<const StoreAddressRequest>& address, uint64_t released = 0);
    void AddLoadRequest(const RefCount::Reference<const LoadRequest>& r, uint64_t released = 0);
    void AddStoreFullRequest(const RefCount::Reference<const StoreFullRequest>& r, uint64_t released = 0);
    void AddSwapRequest(const RefCount::Reference<const SwapRequest>& r, uint64_t released = 0);
    void AddCompareAndSwapRequest(const RefCount::Reference<const CompareAndSwapRequest>& r, uint64_t released = 0);
    void AddTestAndSetRequest(const RefCount::Reference<const TestAndSetRequest>& r, uint64_t released = 0);
    // Takes every request of `other` (which is left empty), in release
    // order among its own: a request waits behind every store of either
    // queue released before it.
    void Merge(AddressQueue& other);
    void CompleteStore(const RefCount::Reference<const StoreAddressRequest>& address,
                       const RefCount::Reference<const StoreDataRequest>& data);
    bool IsEmpty() const;

    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    int32_t currentStoreNumber;
    int32_t currentCompletedStoreNumber;
    int32_t currentOrderNumber;
    RefCount::Reference<const StoreAddressRequest> currentStoreAddressRequest;
    // Starts the queue again for a new first store (as if newly built); the
    // queue must be empty.
    void Restart(const RefCount::Reference<const StoreAddressRequest>& address, uint64_t released = 0);

    // The bytes [first, last] that the requests which joined the queue read
    // or write, from the lowest to the highest: set from the first store, and
    // grown by the thread's QueueOver (and by Merge) before a request joins.
    uint64_t first;
    uint64_t last;

    // The held requests by (store number, order number): each store's
    // address half (order 0, replaced by the joined store when its data
    // comes), then the requests released after it.
    typedef std::pair<int32_t, int32_t> WaitKey;
    struct Waiting {
      RequestRef request;
      uint64_t released;
    };
    FlatMap<WaitKey, Waiting> waitQueue;
    // Completed stores whose earlier stores are not all complete yet.
    FlatSet<int32_t> finishedStoreNumbers;
    // The store number of each queued store whose data has not come.
    FlatMap<RequestKey, int32_t> storeNumbers;
    RequestList readyRequests;

   private:
    void AddWaiting(const RequestRef& r, uint64_t released);
  };

  ThreadMemoryInterface(ThreadID thread, Wave startingWave);
  ~ThreadMemoryInterface() override;

  void Reset();
  void Handle(const TrellisMessage& message);
  void Handle(const TrellisMessage::ConstRef& message) { Handle(*message); }
  void InsertRequest(RequestRef request);
  bool RequestCanFireByLink(const RequestRef& request) const;
  bool RequestCanFire(const RequestRef& request) const;
  void GetWaveOrderReadyOperations(std::vector<RequestRef>& readyOps);  // no caller in the tree
  void UpdateFrontier(const RequestRef& request);
  void WalkAndRelease();  // no caller in the tree
  void CollectReadyRequests();  // no caller in the tree
  void RequestStarts(Wave wave);
  void RequestCompletes(Wave wave);
  bool MessagesRemain() const;

  // Decoupled stores.
  void Handle(const RefCount::Reference<const StoreAddressRequest>& address);
  void Handle(const RefCount::Reference<const StoreDataRequest>& data);
  void StartPartialStore(const RefCount::Reference<const StoreAddressRequest>& address);
  void FinishPartialStore(const RefCount::Reference<const StoreAddressRequest>& address,
                          const RefCount::Reference<const StoreDataRequest>& data);

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  WaveTable pendingRequests;
  WaveTable biggestSequenceNumber;
  ThreadID thread;
  bool isDead;
  RequestList readyRequests;
  MemoryInterface* owner;
  Wave lastFinishedWave;
  Wave currentWave;
  MemSequence frontier;
  MemSequence walkerLogicalTime;
  bool expectingOpAtCurrentTime;
  WaveOrderQueue requests;
  HalfTable<RefCount::Reference<const StoreDataRequest>> waitingStoreData;
  HalfTable<RefCount::Reference<const StoreAddressRequest>> waitingStoreAddresses;
  HalfTable<RefCount::Reference<const StoreAddressRequest>> firedStoreAddresses;
  // The address queues of the released stores whose data has not come, by
  // the lowest byte of each queue; no two queues overlap.
  FlatMap<uint64_t, AddressQueue*> blockedAddresses;

 private:
  // The ordering options, read once per collection.
  struct Rules {
    bool ignoreOrdering;
    bool useFrontiers;
    uint64_t scanDepth;
    uint64_t maxQueues;
  };
  Rules ReadRules() const;
  bool CanFire(const WaveOrderQueue::Entry& e, const Rules& rules) const;
  bool CanFireByLink(const WaveOrderQueue::Entry& e) const;
  // One release scan of the positions from `from` on (Rules as read), then
  // the walk; returns the first position that the next scan must look at
  // (npos when it would release nothing).
  std::size_t ScanAndWalk(std::size_t from, const Rules& rules);
  void Collect(std::size_t from);
  // The walk; returns the number of requests it took from the order.
  std::size_t Walk();
  void Route(const RequestRef& m);
  // The number of queues whose first byte is at most `last`.
  std::size_t QueuesUpTo(uint64_t last);
  // The queue whose bytes overlap [first, last], grown to cover them (the
  // queues that overlap them all merged into one first); null when none
  // does.
  AddressQueue* QueueOver(uint64_t first, uint64_t last);
  // The position in blockedAddresses of the queue that holds a released
  // store with bytes [first, last].
  std::size_t QueueOf(uint64_t first, uint64_t last);
  MemorySimulator* Simulator() const;

  // No request before this position can be released in the present state
  // (npos: none at all); every change that may let an earlier one go lowers it.
  std::size_t scanFrom;
  // The requests released by the scan under way, reused from scan to scan.
  std::vector<RequestRef> released;
  // Address queues emptied and kept for the next blocked address.
  std::vector<AddressQueue*> spareQueues;
  // The release number of the last request that joined an address queue.
  uint64_t queued;
};

// The order of a thread's pending requests: by wave, a wave advance after
// every other request of its wave, then by link.cur.
bool LessThan(const ThreadMemoryInterface::RequestRef& a, const ThreadMemoryInterface::RequestRef& b);
