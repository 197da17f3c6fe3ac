#pragma once
// The decoupled stores' address queues of a thread's wave ordering
// (ThreadMemoryInterface keeps one for each range of blocked bytes).
#include <cstdint>
#include <list>
#include <string>
#include <utility>

#include "Trellis/Memory/FlatMap.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/NodePoolAllocator.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

// The requests that wait behind released stores whose data has not come,
// over one range of bytes: a store, and every request released after it
// whose bytes overlap those of the queue, joins it; the range grows to
// cover each one that joins. Each addition carries its release number
// (ascending within a thread), by which two queues are merged.
class AddressQueue : public Printable {
 public:
  typedef TrellisMemoryRequest::ConstRef RequestRef;
  typedef std::list<RequestRef, NodePoolAllocator<RequestRef>> RequestList;
  typedef TrellisMemoryRequest::RequestKey RequestKey;

  // The bytes [first, last] that a load, a store (either form) or an atomic
  // operation reads or writes; the atomic operations take eight bytes.
  static void BytesOf(const TrellisMemoryRequest& r, uint64_t& first, uint64_t& last) {
    unsigned bits = 64;
    switch (r.Class()) {
      case Trellis::LoadRequest: bits = static_cast<const LoadRequest&>(r).bits; break;
      case Trellis::StoreFullRequest: bits = static_cast<const StoreFullRequest&>(r).bits; break;
      case Trellis::StoreAddressRequest: bits = static_cast<const StoreAddressRequest&>(r).bits; break;
      default: break;
    }
    const uint64_t width = bits < 8 ? 1 : bits > 64 ? 8 : bits / 8;
    first = r.address;
    last = first > UINT64_MAX - (width - 1) ? UINT64_MAX : first + (width - 1);
  }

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
