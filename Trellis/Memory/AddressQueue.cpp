// The definitions of AddressQueue.h. The decoupled stores' address queues of
// a thread's wave ordering (ThreadMemoryInterface keeps one for each range
// of blocked bytes).
#include "Trellis/Memory/AddressQueue.h"

#include <algorithm>
#include <vector>

#include "Util/Assert.h"

// The byte range starts as the first store's bytes. That store is numbered 0 because the counters
// start at -1.
AddressQueue::AddressQueue(const RefCount::Reference<const StoreAddressRequest>& address,
                                                  uint64_t released)
    : currentStoreNumber(-1), currentCompletedStoreNumber(-1), currentOrderNumber(-1) {
  BytesOf(*address, first, last);
  AddStoreAddress(address, released);
}

AddressQueue::~AddressQueue() {}

void AddressQueue::Restart(const RefCount::Reference<const StoreAddressRequest>& address,
                                                  uint64_t released) {
  // Only an empty queue may restart. The counters and the remembered address request are cleared,
  // and the byte range comes from the new store alone.
  TRELLIS_ASSERT(IsEmpty());
  currentStoreNumber = -1;
  currentCompletedStoreNumber = -1;
  currentOrderNumber = -1;
  currentStoreAddressRequest = RefCount::Reference<const StoreAddressRequest>();
  BytesOf(*address, first, last);
  AddStoreAddress(address, released);
}

void AddressQueue::AddStoreAddress(const RefCount::Reference<const StoreAddressRequest>& address,
                                                          uint64_t released) {
  // Each store address opens a new group: the store sits at key (n, 0), and later requests sit at
  // (n, 1), (n, 2) and so on. E.g. store, load, store give (0,0), (0,1), (1,0). storeNumbers lets
  // CompleteStore find n from the store's key.
  currentOrderNumber = 0;
  currentStoreNumber += 1;
  waitQueue[std::make_pair(currentStoreNumber, 0)] = Waiting{address, released};
  storeNumbers[address->Key()] = currentStoreNumber;
}

void AddressQueue::AddWaiting(const RequestRef& r, uint64_t released) {
  // Other requests wait behind the most recent store. The constructor and Restart always add a
  // store first, so currentStoreNumber is at least 0 here.
  currentOrderNumber += 1;
  waitQueue[std::make_pair(currentStoreNumber, currentOrderNumber)] = Waiting{r, released};
}

void AddressQueue::AddLoadRequest(const RefCount::Reference<const LoadRequest>& r,
                                                         uint64_t released) {
  AddWaiting(r, released);
}
void AddressQueue::AddStoreFullRequest(const RefCount::Reference<const StoreFullRequest>& r,
                                                              uint64_t released) {
  AddWaiting(r, released);
}
void AddressQueue::AddSwapRequest(const RefCount::Reference<const SwapRequest>& r,
                                                         uint64_t released) {
  AddWaiting(r, released);
}
void AddressQueue::AddCompareAndSwapRequest(
    const RefCount::Reference<const CompareAndSwapRequest>& r, uint64_t released) {
  AddWaiting(r, released);
}
void AddressQueue::AddTestAndSetRequest(const RefCount::Reference<const TestAndSetRequest>& r,
                                                               uint64_t released) {
  AddWaiting(r, released);
}

// Both queues begin with a store whose data has not come (what is behind
// the completed stores has left), so the merged one does as well and nothing
// can leave now. The numbers are dealt again in release order.
void AddressQueue::Merge(AddressQueue& other) {
  std::vector<std::pair<WaitKey, Waiting>> all;
  all.reserve(waitQueue.size() + other.waitQueue.size());
  for (auto& entry : waitQueue) all.push_back(std::move(entry));
  for (auto& entry : other.waitQueue) all.push_back(std::move(entry));
  // Entries are ordered by their release stamp alone. std::sort is not stable, so entries with
  // equal stamps may come out in either order.
  std::sort(all.begin(), all.end(), [](const std::pair<WaitKey, Waiting>& a, const std::pair<WaitKey, Waiting>& b) {
    return a.second.released < b.second.released;
  });
  for (AddressQueue* q : {this, &other}) {
    // Neither queue may hold requests ready to leave. Both maps are emptied, so other ends with no
    // waiting entries while this queue takes them all.
    TRELLIS_ASSERT(q->readyRequests.empty());
    q->waitQueue.clear();
    q->finishedStoreNumbers.clear();
    q->storeNumbers.clear();
  }
  currentStoreNumber = -1;
  currentCompletedStoreNumber = -1;
  currentOrderNumber = -1;
  for (auto& entry : all) {
    // Order number 0 marks a store. A store still waiting for data is renumbered in storeNumbers;
    // one already made whole is recorded as finished. E.g. store A (released 5) and a load (7)
    // here, with store B (6) in other, become A (0,0), B (1,0), load (1,1).
    if (entry.first.second == 0) {
      currentStoreNumber += 1;
      currentOrderNumber = 0;
      const RequestRef& store = entry.second.request;
      if (store->Class() == Trellis::StoreAddressRequest)
        storeNumbers[store->Key()] = currentStoreNumber;
      else
        finishedStoreNumbers.insert(currentStoreNumber);
    } else {
      currentOrderNumber += 1;
    }
    waitQueue[std::make_pair(currentStoreNumber, currentOrderNumber)] = std::move(entry.second);
  }
  // Store 0 must still await its data, which keeps currentCompletedStoreNumber at -1 consistent.
  TRELLIS_ASSERT(!finishedStoreNumbers.count(0));
  // The merged queue covers both byte ranges.
  first = std::min(first, other.first);
  last = std::max(last, other.last);
}

void AddressQueue::CompleteStore(const RefCount::Reference<const StoreAddressRequest>& address,
                                                        const RefCount::Reference<const StoreDataRequest>& data) {
  auto numbered = storeNumbers.find(address->Key());
  TRELLIS_ASSERT(numbered != storeNumbers.end());
  const int32_t n = numbered->second;
  storeNumbers.erase(numbered);
  // The store's entry is replaced in place by a full store that pairs the address with the data.
  waitQueue[std::make_pair(n, 0)].request = RequestRef(new StoreFullRequest(address, data));
  // The oldest incomplete store completes (the usual case) without passing
  // through the set of stores completed out of order.
  if (n == currentCompletedStoreNumber + 1)
    currentCompletedStoreNumber = n;
  else
    finishedStoreNumbers.insert(n);
  // Store numbers finished out of order are absorbed once the gap closes. E.g. with 0 completed
  // and 2 finished, completing 1 moves currentCompletedStoreNumber to 2.
  while (!finishedStoreNumbers.empty() && finishedStoreNumbers.count(currentCompletedStoreNumber + 1)) {
    finishedStoreNumbers.erase(currentCompletedStoreNumber + 1);
    currentCompletedStoreNumber += 1;
  }
  std::size_t done = 0;
  // Entries move to readyRequests in key order, up to and including the last completed group. The
  // loop stops at the first entry of a store still awaiting data, and erase_front then removes the
  // moved count.
  for (auto& entry : waitQueue) {
    if (entry.first.first > currentCompletedStoreNumber) break;
    const unsigned kind = entry.second.request->Class();
    TRELLIS_ASSERT(kind == Trellis::StoreFullRequest || kind == Trellis::LoadRequest ||
                   kind == Trellis::TestAndSetRequest || kind == Trellis::CompareAndSwapRequest ||
                   kind == Trellis::SwapRequest);
    readyRequests.push_back(std::move(entry.second.request));
    ++done;
  }
  waitQueue.erase_front(done);
}

bool AddressQueue::IsEmpty() const {
  if (!waitQueue.empty()) return false;
  // An empty wait queue must leave nothing finished, numbered or ready.
  TRELLIS_ASSERT(finishedStoreNumbers.empty());
  TRELLIS_ASSERT(storeNumbers.empty());
  TRELLIS_ASSERT(readyRequests.empty());
  return true;
}

const char* AddressQueue::ToString(std::string& s) const {
  // The text is built in the caller's string, and the returned pointer is valid only while that
  // string is unchanged.
  s.clear();
  std::string t, u;
  s += "currentStoreNumber:   " + std::to_string(currentStoreNumber) + "\n";
  s += "currentCompletedStoreNumber: " + std::to_string(currentCompletedStoreNumber) + "\n";
  s += "currentOrderNumber:          " + std::to_string(currentOrderNumber) + "\n";
  s += "CurrentStoreAddressRequestn: ";
  s += currentStoreAddressRequest.isValid() ? currentStoreAddressRequest->ToString(t) : "(null)";
  s += "\n";
  s += "WaitQueue:\n";
  for (const auto& entry : waitQueue) {
    s += "(" + std::to_string(entry.first.first) + ", " + std::to_string(entry.first.second) + ") -> ";
    s += entry.second.request->ToString(t);
    s += "\n";
  }
  s += "\n";
  s += "finishedStoreNumbers:\n";
  for (int32_t n : finishedStoreNumbers) s += std::to_string(n) + ", ";
  s += "\n\n";
  s += "storeNumbers:\n";
  for (const auto& entry : storeNumbers) {
    s += "<";
    s += entry.first.first.ToString(t);
    s += ", ";
    s += entry.first.second.ToString(u);
    s += "> -> " + std::to_string(entry.second) + "\n";
  }
  s += "\n";
  s += "readyRequests:\n";
  for (const RequestRef& r : readyRequests) {
    s += r->ToString(t);
    s += "\n";
  }
  s += "\n";
  return s.c_str();
}
