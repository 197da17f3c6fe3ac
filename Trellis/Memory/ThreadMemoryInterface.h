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

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Memory/AddressQueue.h"
#include "Trellis/Memory/FlatMap.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Memory/WaveOrderQueue.h"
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
  typedef ::AddressQueue::RequestRef RequestRef;
  typedef ::AddressQueue::RequestList RequestList;
  typedef ::AddressQueue::RequestKey RequestKey;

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

  // The requests that wait behind a released store whose data has not come.
  typedef ::AddressQueue AddressQueue;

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
