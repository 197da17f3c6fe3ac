// The definitions of ThreadMemoryInterface.h. The ordering state of one
// thread of an application.
#include "Trellis/Memory/ThreadMemoryInterface.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {

// The format attribute lets the compiler check each call's arguments against the format string.
void Append(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& s, const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  // A line longer than 255 characters fails the assertion instead of being cut short.
  TRELLIS_ASSERT(n >= 0 && static_cast<size_t>(n) < sizeof buf);
  s.append(buf, static_cast<size_t>(n));
}

std::string Text(const Printable& p) {
  std::string s;
  p.ToString(s);
  return s;
}

// Used by LessThan to place wave advances last within their wave.
bool IsWaveAdvance(const TrellisMemoryRequest& r) { return r.Class() == Trellis::WaveAdvanceRequest; }

}  // namespace

// Orders by wave. Within a wave, every non-advance request comes before a wave advance, and the
// rest are ordered by link.cur. Example: in wave 3, a load with cur 7 sorts before an advance with
// cur 1.
bool LessThan(const ThreadMemoryInterface::RequestRef& a, const ThreadMemoryInterface::RequestRef& b) {
  if (a->tag.wave < b->tag.wave) return true;
  if (a->tag.wave > b->tag.wave) return false;
  bool aAdvance = IsWaveAdvance(*a), bAdvance = IsWaveAdvance(*b);
  if (bAdvance && !aAdvance) return true;
  if (aAdvance && !bAdvance) return false;
  return a->link.cur < b->link.cur;
}

// ---- The ordering state ------------------------------------------------------

ThreadMemoryInterface::ThreadMemoryInterface(ThreadID t, Wave startingWave)
    : thread(0), isDead(false), owner(nullptr), lastFinishedWave(0), currentWave(0), frontier(0),
      walkerLogicalTime(1), expectingOpAtCurrentTime(true), scanFrom(0), queued(0) {
  // Reset sets currentWave to 0, so the thread and starting wave must be assigned after it.
  Reset();
  thread = t;
  currentWave = startingWave;
  // The starting wave is open from the first: no wave before it can finish.
  lastFinishedWave = startingWave - 1;
}

// Every queue is either in blockedAddresses or in spareQueues, never in both, so each is deleted
// once.
ThreadMemoryInterface::~ThreadMemoryInterface() {
  for (auto& entry : blockedAddresses) delete entry.second;
  for (AddressQueue* q : spareQueues) delete q;
}

// Leaves the address queues, pending counts and waiting store halves untouched.
void ThreadMemoryInterface::Reset() {
  requests.clear();
  isDead = false;
  currentWave = 0;
  frontier = 0;
  walkerLogicalTime = 1;
  expectingOpAtCurrentTime = true;
  scanFrom = 0;
}

// owner must be set before any ordering decision is made.
MemorySimulator* ThreadMemoryInterface::Simulator() const {
  TRELLIS_ASSERT(owner != nullptr);
  return owner->Simulator();
}

// Store halves go through pairing. Any other kind must be an ordered one, or the run crashes. A
// Collect then releases and routes whatever can now leave.
void ThreadMemoryInterface::Handle(const TrellisMessage& message) {
  RequestRef m = message.value.static_downcast<const TrellisMemoryRequest>();
  TRELLIS_ASSERT(m->IsA(Trellis::MemoryRequest));
  switch (m->Class()) {
    case Trellis::StoreDataRequest:
      SIM_TRACE(ThreadMemoryInterface, "Got store data. %s", Text(*m).c_str());
      Handle(std::move(m).static_downcast<const StoreDataRequest>());
      break;
    case Trellis::StoreAddressRequest:
      SIM_TRACE(ThreadMemoryInterface, "Got store address. %s", Text(*m).c_str());
      Handle(std::move(m).static_downcast<const StoreAddressRequest>());
      break;
    default:
      if (!KindOfMemoryRequest(m->Class()).isOrdered) SIM_CRASH("Illegal memory request type.");
      SIM_TRACE(ThreadMemoryInterface, "Got %s", Text(*m).c_str());
      InsertRequest(std::move(m));
  }
  // Every request before scanFrom stays where it was, and stays held.
  Collect(scanFrom);
  SIM_TRACE(ThreadMemoryInterface, "%s\n", Text(*this).c_str());
}

// Store data never enters the order; it only pairs with an address half.
void ThreadMemoryInterface::InsertRequest(RequestRef m) {
  TRELLIS_ASSERT(m->Class() != Trellis::StoreDataRequest && "0");
  const Wave wave = m->tag.wave;
  const std::size_t at = requests.Insert(std::move(m));
  // The new request may leave; the ones behind it moved by one and are as
  // held as they were.
  if (scanFrom == WaveOrderQueue::npos || scanFrom > at) scanFrom = at;
  RequestStarts(wave);
  SIM_TRACE(ThreadMemoryInterface, " <0, %ld, %ld> has %d pending\n", long(requests[at]->tag.thread), long(wave),
            int(pendingRequests[wave]));
}

// After a request with next == -1, the walker waits for a request whose prev equals the cur it
// holds instead. Example: after cur 4 and next -1, a request with prev 4 fires.
bool ThreadMemoryInterface::RequestCanFireByLink(const RequestRef& m) const {
  if (m->tag.wave != currentWave) return false;
  return (expectingOpAtCurrentTime ? m->link.cur : m->link.prev) == walkerLogicalTime;
}

// Apart from the link, a kind that leaves by frontier may fire in the current wave when its ind is
// below the frontier. A store address also needs room for another blocked-address queue.
bool ThreadMemoryInterface::RequestCanFire(const RequestRef& m) const {
  MemorySimulator* sim = Simulator();
  if (sim->IgnoreWaveOrdering()) return true;
  bool byLink = RequestCanFireByLink(m);
  bool byFrontier = false;
  if (sim->UseFrontierMemoryOrdering() && KindOfMemoryRequest(m->Class()).leavesByFrontier)
    byFrontier = m->tag.wave == currentWave && m->link.ind < frontier;
  if (m->Class() == Trellis::StoreAddressRequest)
    return blockedAddresses.size() < sim->MaxMemoryOrderingQueues() && (byLink || byFrontier);
  return byLink || byFrontier;
}

// Read once per Collect, so each scan does not call into the simulator for every entry.
ThreadMemoryInterface::Rules ThreadMemoryInterface::ReadRules() const {
  MemorySimulator* sim = Simulator();
  return Rules{sim->IgnoreWaveOrdering(), sim->UseFrontierMemoryOrdering(), sim->WaveOrderedScanDepth(),
               sim->MaxMemoryOrderingQueues()};
}

// The same test as RequestCanFireByLink, made on the fields the queue copied.
bool ThreadMemoryInterface::CanFireByLink(const WaveOrderQueue::Entry& e) const {
  return e.wave == currentWave && (expectingOpAtCurrentTime ? e.cur : e.prev) == walkerLogicalTime;
}

// RequestCanFire on the copied fields of a queued request.
bool ThreadMemoryInterface::CanFire(const WaveOrderQueue::Entry& e, const Rules& rules) const {
  if (rules.ignoreOrdering) return true;
  const bool byLink = CanFireByLink(e);
  const bool byFrontier =
      rules.useFrontiers && KindOfMemoryRequest(e.kind).leavesByFrontier && e.wave == currentWave && e.ind < frontier;
  if (e.kind == Trellis::StoreAddressRequest) return blockedAddresses.size() < rules.maxQueues && (byLink || byFrontier);
  return byLink || byFrontier;
}

// Scans once from the front and hands the released requests to the caller instead of routing them.
void ThreadMemoryInterface::GetWaveOrderReadyOperations(std::vector<RequestRef>& readyOps) {
  ScanAndWalk(0, ReadRules());
  readyOps.swap(released);
  released.clear();
  // The next Collect after this call rescans from the front.
  scanFrom = 0;
}

// A release scan looks at the first scanDepth requests of the order and
// releases, in order, each one not yet released that may leave at the moment
// the scan comes to it; every release may raise the frontier for the ones
// after it. A scan may start at `from` when no request before it could be
// released: they are exactly the ones that a scan from the front would pass.
std::size_t ThreadMemoryInterface::ScanAndWalk(std::size_t from, const Rules& rules) {
  released.clear();
  const std::size_t n = requests.size();
  // Example: 50 queued requests with scan depth 10 means only the first 10 are looked at.
  const std::size_t end = static_cast<std::size_t>(std::min<uint64_t>(n, rules.scanDepth));
  // The first request passed over that a higher frontier would release; the
  // requests before `from` count as passed over.
  std::size_t passed = from > 0 ? 0 : WaveOrderQueue::npos;
  bool raisedAfterPass = false;
  for (std::size_t i = from; i < end; ++i) {
    const WaveOrderQueue::Entry& e = requests.At(i);
    // In order, nothing of a later wave can leave; the queue is sorted by
    // wave, so the scan ends at the first such request.
    if (!rules.ignoreOrdering && e.wave > currentWave) break;
    // A released request stays in the queue until the walk removes it.
    if (e.request->isOrderSet) continue;
    if (CanFire(e, rules)) {
      e.request->isOrderSet = true;
      released.push_back(e.request);
      const MemSequence before = frontier;
      UpdateFrontier(e.request);
      // A raised frontier may now let the passed-over request leave, so the next scan must start
      // back there.
      if (frontier != before && passed != WaveOrderQueue::npos) raisedAfterPass = true;
    } else if (passed == WaveOrderQueue::npos && rules.useFrontiers && KindOfMemoryRequest(e.kind).leavesByFrontier &&
               e.wave == currentWave) {
      // Only a current-wave request that could leave by frontier can gain from a higher frontier
      // later.
      passed = i;
    }
  }
  std::size_t next = raisedAfterPass ? passed : WaveOrderQueue::npos;

  const Wave wave = currentWave;
  const std::size_t removed = Walk();
  // Nothing moved, so the next position is just the rescan point found above.
  if (removed == 0) return next;
  // A passed-over request was not released, so the walk did not take it.
  if (next != WaveOrderQueue::npos) next -= removed;
  // Returning 0 asks for a full rescan. That happens when the wave changed, ordering is ignored,
  // the walker waits on a prev, or the depth window slid over new requests.
  if (rules.ignoreOrdering || currentWave != wave || !expectingOpAtCurrentTime || n > end) return 0;
  // The walker moved on within its wave, expecting the request whose cur it
  // now holds: only such a request can newly leave by link.
  for (bool advance : {false, true}) {
    // Within a wave, non-advance requests sort before advance ones, so each group is searched
    // separately for the cur the walker expects.
    const std::size_t at = requests.LowerBound(currentWave, advance, walkerLogicalTime);
    if (at < requests.size()) {
      const WaveOrderQueue::Entry& e = requests.At(at);
      if (e.wave == currentWave && e.advance == advance && e.cur == walkerLogicalTime) next = std::min(next, at);
    }
  }
  return next;
}

// The frontier is the largest cur released so far in the current wave. The same number feeds the
// wave-length sample.
void ThreadMemoryInterface::UpdateFrontier(const RequestRef& m) {
  frontier = std::max(frontier, m->link.cur);
  uint32_t& biggest = biggestSequenceNumber[currentWave];
  biggest = std::max(biggest, static_cast<uint32_t>(frontier));
}

void ThreadMemoryInterface::WalkAndRelease() {
  Walk();
  scanFrom = 0;
}

// Pops requests from the front while the front one is released and matches the walker. A wave
// advance moves the walker to the next wave with the frontier reset. Example: popping cur 2 with
// next 3 leaves the walker expecting cur 3.
std::size_t ThreadMemoryInterface::Walk() {
  std::size_t removed = 0;
  while (!requests.empty()) {
    const WaveOrderQueue::Entry& e = requests.At(0);
    if (!(e.request->isOrderSet && CanFireByLink(e))) break;
    const TrellisMemoryRequest* m = e.request.get();
    TRELLIS_ASSERT(m->link.prev != -2);
    TRELLIS_ASSERT(m->link.next != -2);
    if (e.advance) {
      frontier = 0;
      currentWave += 1;
      TRELLIS_ASSERT(currentWave == m->tag.wave + 1);
    }
    if (m->link.next == -1) {
      expectingOpAtCurrentTime = false;
      walkerLogicalTime = m->link.cur;
    } else {
      expectingOpAtCurrentTime = true;
      walkerLogicalTime = m->link.next;
    }
    requests.PopFront();
    ++removed;
    // Records the largest walker time reached in the wave now current.
    uint32_t& biggest = biggestSequenceNumber[currentWave];
    biggest = std::max(biggest, static_cast<uint32_t>(walkerLogicalTime));
  }
  return removed;
}

void ThreadMemoryInterface::CollectReadyRequests() { Collect(0); }

// Repeats scan, walk and route until a scan releases nothing or leaves no position worth
// rescanning.
void ThreadMemoryInterface::Collect(std::size_t from) {
  const Rules rules = ReadRules();
  for (;;) {
    // A scan that cannot release anything still ends in a walk.
    const std::size_t next = ScanAndWalk(from == WaveOrderQueue::npos ? requests.size() : from, rules);
    if (released.empty()) break;
    // Routing may change the blocked-address count, which the next scan's store-address test
    // reads.
    for (std::size_t i = 0; i < released.size(); ++i) Route(released[i]);
    // The next scan would release nothing: the walk would not move either.
    if (next == WaveOrderQueue::npos) break;
    from = next;
  }
  released.clear();
  // npos marks that nothing needs a rescan until an insert or a store half lowers scanFrom.
  scanFrom = WaveOrderQueue::npos;
}

// A request that overlaps a blocked address waits in that queue and stays pending. Any other
// request completes its wave count at once and joins readyRequests. A store address opens a
// partial store instead.
void ThreadMemoryInterface::Route(const RequestRef& m) {
  SIM_TRACE(ThreadMemoryInterface, "Finalized order for %s\n", Text(*m).c_str());
  const unsigned kind = m->Class();
  switch (kind) {
    case Trellis::LoadRequest:
    case Trellis::StoreFullRequest:
    case Trellis::SwapRequest:
    case Trellis::CompareAndSwapRequest:
    case Trellis::TestAndSetRequest: {
      if (!blockedAddresses.empty()) {
        uint64_t first, last;
        AddressQueue::BytesOf(*m, first, last);
        if (AddressQueue* q = QueueOver(first, last)) {
          // This local is a sequence number from queued, not the member vector of released
          // requests.
          const uint64_t released = ++queued;
          if (kind == Trellis::LoadRequest)
            q->AddLoadRequest(m.static_downcast<const LoadRequest>(), released);
          else if (kind == Trellis::StoreFullRequest)
            q->AddStoreFullRequest(m.static_downcast<const StoreFullRequest>(), released);
          else if (kind == Trellis::SwapRequest)
            q->AddSwapRequest(m.static_downcast<const SwapRequest>(), released);
          else if (kind == Trellis::CompareAndSwapRequest)
            q->AddCompareAndSwapRequest(m.static_downcast<const CompareAndSwapRequest>(), released);
          else
            q->AddTestAndSetRequest(m.static_downcast<const TestAndSetRequest>(), released);
          break;
        }
      }
      RequestCompletes(m->tag.wave);
      readyRequests.push_back(m);
      break;
    }
    case Trellis::StoreAddressRequest:
      StartPartialStore(m.static_downcast<const StoreAddressRequest>());
      break;
    case Trellis::StoreDataRequest:
      TRELLIS_ASSERT(0);
      break;
    default:
      RequestCompletes(m->tag.wave);
      readyRequests.push_back(m);
  }
}

// The queues are sorted by their first byte and do not overlap, so their
// last bytes ascend as well: the ones that overlap [first, last] stand just
// before the first queue that begins after `last`.
std::size_t ThreadMemoryInterface::QueuesUpTo(uint64_t last) {
  // last + 1 would wrap to 0 here, so every queue counts.
  if (last == UINT64_MAX) return blockedAddresses.size();
  return static_cast<std::size_t>(blockedAddresses.lower_bound(last + 1) - blockedAddresses.begin());
}

// Example: with the queues above, the range [0x1F0,0x1F7] meets only [0x200,0x20F]? No: its last
// byte 0x1F7 is below 0x200, so nothing overlaps and it returns null, while [0x1F0,0x203] widens
// that queue to [0x1F0,0x20F] and re-keys it.
ThreadMemoryInterface::AddressQueue* ThreadMemoryInterface::QueueOver(uint64_t first, uint64_t last) {
  const std::size_t end = QueuesUpTo(last);
  std::size_t begin = end;
  while (begin > 0 && blockedAddresses.begin()[begin - 1].second->last >= first) --begin;
  if (begin == end) return nullptr;
  AddressQueue* q = blockedAddresses.begin()[begin].second;
  if (end - begin == 1 && q->first <= first && q->last >= last) return q;
  // One queue grows, or several become one: a request that overlaps them
  // all waits behind each one's stores, and so do the requests after it.
  for (std::size_t i = begin + 1; i < end; ++i) {
    AddressQueue* other = blockedAddresses.begin()[i].second;
    q->Merge(*other);
    spareQueues.push_back(other);
  }
  q->first = std::min(q->first, first);
  q->last = std::max(q->last, last);
  // Erasing from the back keeps the lower indices valid. The surviving queue is then re-added
  // under its possibly smaller first byte.
  for (std::size_t i = end; i-- > begin;) blockedAddresses.erase(blockedAddresses.begin() + i);
  blockedAddresses[q->first] = q;
  return q;
}

// The queue that holds a started store's bytes must still exist when its data arrives; the
// assertion checks this.
std::size_t ThreadMemoryInterface::QueueOf(uint64_t first, uint64_t last) {
  const std::size_t end = QueuesUpTo(last);
  TRELLIS_ASSERT(end > 0 && blockedAddresses.begin()[end - 1].second->last >= first && "0");
  return end - 1;
}

void ThreadMemoryInterface::RequestStarts(Wave wave) { pendingRequests[wave] += 1; }

// A wave is finished only when its last pending request completes and the walker has already moved
// past it. The owner is then told, the wave length is sampled, and the wave's bookkeeping is
// dropped.
void ThreadMemoryInterface::RequestCompletes(Wave wave) {
  uint32_t& pending = pendingRequests[wave];
  TRELLIS_ASSERT(pending != 0);
  const uint32_t count = --pending;
  SIM_TRACE(ThreadMemoryInterface, " <0, %ld, %ld> has %d pending\n", long(thread), long(wave), int(count));
  if (count == 0 && wave < currentWave) {
    SIM_TRACE(ThreadMemoryInterface, "Really finished <0,%ld,%ld>\n", long(thread), long(wave));
    lastFinishedWave = std::max(lastFinishedWave, wave);
    if (owner) owner->FinishWave(thread, wave);
    auto biggest = biggestSequenceNumber.find(wave);
    Simulator()->RecordWaveLength(biggest == biggestSequenceNumber.end() ? 0 : biggest->second);
    pendingRequests.erase(wave);
    if (biggest != biggestSequenceNumber.end()) biggestSequenceNumber.erase(biggest);
  }
}

// Held store addresses count even when the order is empty, because their queues still hold
// requests.
bool ThreadMemoryInterface::MessagesRemain() const { return !requests.empty() || !blockedAddresses.empty(); }

// Returns a pointer into s, valid while s is left unchanged.
const char* ThreadMemoryInterface::ToString(std::string& s) const {
  s.clear();
  Append(s, "Thread %ld\n", long(thread));
  Append(s, "CurrentWave             : %ld\n", long(currentWave));
  Append(s, "walkerLogicalTime       : %ld\n", long(walkerLogicalTime));
  Append(s, "frontier                : %ld\n", long(frontier));
  Append(s, "ExpectingOpAtCurrentTime: %s\n", expectingOpAtCurrentTime ? "TRUE" : "FALSE");
  std::string t;
  for (const RequestRef& r : requests) {
    s += r->ToString(t);
    s += "\n";
  }
  s += "\n";
  for (const auto& entry : blockedAddresses) {
    s += "------------------------------\n";
    Append(s, "Address:  0x%llx\n", static_cast<unsigned long long>(entry.first));
    s += entry.second->ToString(t);
    s += "\n";
  }
  for (const auto& entry : pendingRequests)
    Append(s, "Wave %ld with %d pending requests.\n", long(entry.first), int(entry.second));
  return s.c_str();
}

// ---- Decoupled stores ----------------------------------------------------------

void ThreadMemoryInterface::Handle(const RefCount::Reference<const StoreAddressRequest>& address) {
  // If the data came first, the joined full store is ordered at once. Otherwise the address is
  // ordered alone and remembered for its data.
  auto waiting = waitingStoreData.find(address->Key());
  if (waiting != waitingStoreData.end()) {
    RequestRef joined(new StoreFullRequest(address, waiting->second));
    waitingStoreData.erase(waiting);
    InsertRequest(joined);
  } else {
    InsertRequest(address);
    waitingStoreAddresses[address->Key()] = address;
  }
}

void ThreadMemoryInterface::Handle(const RefCount::Reference<const StoreDataRequest>& data) {
  const RequestKey key = data->Key();
  auto waitingAddress = waitingStoreAddresses.find(key);
  auto firedAddress = firedStoreAddresses.find(key);
  // A key waits in one of the two address maps at most.
  TRELLIS_ASSERT(waitingAddress == waitingStoreAddresses.end() || firedAddress == firedStoreAddresses.end());
  if (waitingAddress != waitingStoreAddresses.end()) {
    RefCount::Reference<const StoreAddressRequest> address = waitingAddress->second;
    RequestRef joined(new StoreFullRequest(address, data));
    const std::size_t inOrder = requests.Find(address.get());
    TRELLIS_ASSERT(inOrder != WaveOrderQueue::npos);
    // The joined store takes the unreleased address's place. Erasing shifts indices, so the next
    // scan starts from the front.
    requests.Erase(inOrder);
    scanFrom = 0;
    waitingStoreAddresses.erase(waitingAddress);
    InsertRequest(joined);
    // The erased address and the joined store were each counted as pending, so one completion
    // leaves a single pending request.
    RequestCompletes(joined->tag.wave);
  } else if (firedAddress != firedStoreAddresses.end()) {
    const RefCount::Reference<const StoreAddressRequest> address = std::move(firedAddress->second);
    firedStoreAddresses.erase(firedAddress);
    FinishPartialStore(address, data);
    // Fewer blocked addresses may let a held store address go.
    scanFrom = 0;
  } else {
    // Data that arrives before its address waits here until the address arrives.
    waitingStoreData[key] = data;
  }
}

void ThreadMemoryInterface::StartPartialStore(const RefCount::Reference<const StoreAddressRequest>& address) {
  SIM_TRACE(ThreadMemoryInterface, "Starting partial store %s\n", Text(*address).c_str());
  // The address moves from waiting to fired, so its data will finish the store rather than join
  // it.
  waitingStoreAddresses.erase(address->Key());
  firedStoreAddresses[address->Key()] = address;
  uint64_t first, last;
  AddressQueue::BytesOf(*address, first, last);
  const uint64_t released = ++queued;
  // An overlapping queue takes the store as well. Otherwise a spare queue is reused, or a new one
  // is made, keyed by the first byte.
  if (AddressQueue* q = QueueOver(first, last))
    q->AddStoreAddress(address, released);
  else if (!spareQueues.empty()) {
    AddressQueue* spare = spareQueues.back();
    spareQueues.pop_back();
    spare->Restart(address, released);
    blockedAddresses[first] = spare;
  } else {
    blockedAddresses[first] = new AddressQueue(address, released);
  }
}

// CompleteStore moves the requests that no longer wait into q->readyRequests. Each then completes
// its wave and is spliced onto readyRequests without copying.
void ThreadMemoryInterface::FinishPartialStore(const RefCount::Reference<const StoreAddressRequest>& address,
                                               const RefCount::Reference<const StoreDataRequest>& data) {
  SIM_TRACE(ThreadMemoryInterface, "Finishing partial store %s %s\n", Text(*address).c_str(), Text(*data).c_str());
  uint64_t first, last;
  AddressQueue::BytesOf(*address, first, last);
  const std::size_t at = QueueOf(first, last);
  AddressQueue* q = blockedAddresses.begin()[at].second;
  q->CompleteStore(address, data);
  Simulator()->RecordAddressQueueLength(q->waitQueue.size());
  for (const RequestRef& r : q->readyRequests) RequestCompletes(r->tag.wave);
  readyRequests.splice(readyRequests.end(), q->readyRequests);
  // An emptied queue goes to the spares, keeping its object for reuse by StartPartialStore.
  if (q->IsEmpty()) {
    spareQueues.push_back(q);
    blockedAddresses.erase(blockedAddresses.begin() + at);
  }
}
