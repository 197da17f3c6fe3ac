// The definitions of SharingStoreBufferState.h. The store-buffer side of the
// sharing protocol.
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"

#include <sstream>

#include "Core/Domain.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SharingCoherence {

StoreBufferState::StoreBufferState(TrellisNetworkedComponent* parent, AbstractCoherence::Controller* aController,
                                   SharingCoherence::Options* anOptions, SharingCoherence::Stats* aStats,
                                   const std::string& name)
    : AbstractCoherence::StoreBufferState(parent, name),
      controller(aController),
      stats(aStats),
      options(anOptions),
      simulator(nullptr) {
  // Only options and stats are checked here; storeBuffer comes from the cast below, and simulator
  // stays null until SetSimulator, which SendValue asserts before any message.
  TRELLIS_ASSERT(options != nullptr && stats != nullptr);
  // The cast yields null when the parent is not an OspreyStoreBuffer, and SendValue then stops at
  // its assertion unless storeBuffer is set later.
  storeBuffer = dynamic_cast<OspreyStoreBuffer*>(parent);
}

StoreBufferState::~StoreBufferState() {}

// ---- The coherence interface ---------------------------------------------------------------------------

namespace {
// count sets of assoc ways, numbered from 0, each built in its place.
void BuildSets(std::vector<CacheLineSet>& sets, uint64_t count, uint64_t assoc) {
  // Clearing first makes a second Initialize rebuild the sets instead of appending to them.
  sets.clear();
  sets.reserve(count);
  // Each set gets assoc ways and its own index as its number, both narrowed to 32 bits.
  for (uint64_t i = 0; i < count; i++) sets.emplace_back(static_cast<uint32_t>(assoc), static_cast<uint32_t>(i));
}
}  // namespace

void StoreBufferState::Initialize() {
  // Integer division: 1024 lines of 4 ways give 256 sets numbered 0 to 255; leftover lines are
  // dropped.
  BuildSets(_cache, options->cacheLines / options->cacheAssoc, options->cacheAssoc);
  // Built even when stride prefetching is off; GetCacheLineSet consults it only when
  // doStridePrefetching is set.
  BuildSets(_prefetchCache, options->prefetchCacheLines / options->prefetchCacheAssoc, options->prefetchCacheAssoc);
}

void StoreBufferState::Reset() {
  for (CacheLineSet& s : _cache) s.Reset();
  for (CacheLineSet& s : _prefetchCache) s.Reset();
}

// False at the first set that reports itself non-empty, main cache first; true when both loops
// finish, including before Initialize has built any set.
bool StoreBufferState::IsEmpty() {
  for (CacheLineSet& s : _cache)
    if (!s.IsEmpty()) return false;
  for (CacheLineSet& s : _prefetchCache)
    if (!s.IsEmpty()) return false;
  return true;
}

void StoreBufferState::SetStats(AbstractCoherence::Stats* s) {
  // A stats object of another protocol casts to null, which the assertion turns into a fatal stop.
  stats = dynamic_cast<SharingCoherence::Stats*>(s);
  TRELLIS_ASSERT(stats != nullptr);
}

void StoreBufferState::SetOptions(AbstractCoherence::Options* o) {
  // As in SetStats, options of another protocol cast to null and stop the run.
  options = dynamic_cast<SharingCoherence::Options*>(o);
  TRELLIS_ASSERT(options != nullptr);
}

// Without a domain every cycle stamp is 0, so each latency recorded then is 0.
Cycle StoreBufferState::Now() const { return GetDomain() != nullptr ? GetDomain()->GetCurrentCycle() : 0; }

bool StoreBufferState::IsLoad(const MemoryTransaction& t) { return t.GetRequest()->IsA(Trellis::LoadRequest); }

// IsA accepts derived classes too; test-and-set, swap and compare-and-swap are neither load nor
// store, so they count only in accessCount and the overall latency.
bool StoreBufferState::IsStore(const MemoryTransaction& t) { return t.GetRequest()->IsA(Trellis::StoreFullRequest); }

// ---- The request path ----------------------------------------------------------------------------------

CacheLineSet* StoreBufferState::GetCacheLineSet(uint64_t address) {
  CacheLineSet* main = &_cache[options->CacheIndex(address)];
  // Without stride prefetching the main cache alone holds every line.
  if (!options->doStridePrefetching) return main;
  CacheLineSet* prefetch = &_prefetchCache[options->PrefetchCacheIndex(address)];
  const uint64_t line = options->CacheLineAddress(address);
  // A line is never held by both caches at once.
  TRELLIS_ASSERT(prefetch->GetLine(line) == nullptr || main->GetLine(line) == nullptr);
  // The prefetch set wins whenever it claims the line.
  return prefetch->ClaimsAddress(line) ? prefetch : main;
}

bool StoreBufferState::IsCacheMiss(const TransactionRef& t) {
  const CacheLine* line = GetCacheLineSet(t->lineAddress)->GetLine(t->lineAddress);
  if (line == nullptr) return true;
  // A hit needs an exclusive line, or a shared line for a load; a store or atomic on a shared
  // line, any pending state, and an absent line all miss.
  if (line->state == CacheLine::EXCLUSIVE_WRITE) return false;
  if (line->state == CacheLine::SHARED_READ && IsLoad(*t)) return false;
  return true;
}

void StoreBufferState::StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                                    const RefCount::Reference<const MemoryAccessState>& access) {
  // One new transaction per access, owned by the reference-counted TransactionRef and kept alive
  // by the set's queue or the controller's messages.
  TransactionRef t(new MemoryTransaction(storeBuffer, access, *options));
  t->handler = handler;
  t->startCycle = Now();

  // The in-flight count raised here is lowered in FinishRequest, so a hit enters and leaves it
  // within this call.
  stats->accessCount++;
  stats->outstandingMemoryRequestCount++;
  const bool store = IsStore(*t);
  const bool load = !store && IsLoad(*t);
  if (store)
    stats->storeCount++;
  else if (load)
    stats->loadCount++;
  // The index always comes from the main cache's CacheIndex, even when the line lives in the
  // prefetch cache.
  const uint32_t set = options->CacheIndex(t->lineAddress);
  stats->l1AccessLineDistribution.Increment(set);

  // Only the line's state decides; a hit completes at once even while other transactions wait in
  // the same set.
  if (IsCacheMiss(t)) {
    if (store)
      stats->storeMissCount++;
    else if (load)
      stats->loadMissCount++;
    stats->l1MissLineDistribution.Increment(set);
    stats->L1Miss();
    StartMiss(t, false);
  } else {
    if (store)
      stats->storeHitCount++;
    else if (load)
      stats->loadHitCount++;
    stats->l1HitLineDistribution.Increment(set);
    stats->L1Hit();
    // A hit finishes in the cycle it started, so its latency is 0.
    FinishRequest(t);
  }
}

void StoreBufferState::StartMiss(const TransactionRef& t, bool isPrefetch) {
  // mySet is null only on the first call; later restarts from the queue or from
  // ResumeCurrentWaiter reuse the set chosen then, and the deferral statistics below are counted
  // once.
  const bool firstStart = t->mySet == nullptr;
  if (firstStart)
    t->mySet =
        isPrefetch ? &_prefetchCache[options->PrefetchCacheIndex(t->lineAddress)] : GetCacheLineSet(t->lineAddress);
  CacheLineSet* set = t->mySet;

  enum { WAIT, EVICT, FETCH, READY } outcome;
  CacheLine* line = nullptr;
  // Any other transaction in flight in the set blocks this one, even when it is for a different
  // line.
  if (set->HasCurrentWaiter() && set->GetCurrentWaiter() != t) {
    outcome = WAIT;
  } else if ((line = set->GetLine(t->lineAddress)) != nullptr) {
    const bool ready =
        line->state == CacheLine::EXCLUSIVE_WRITE || (line->state == CacheLine::SHARED_READ && IsLoad(*t));
    // A line present in a state that does not serve t, such as shared for a store, is fetched
    // again in place, turning a shared line into an exclusive request.
    outcome = ready ? READY : FETCH;
  } else {
    // No usable slot means waiting; a valid victim must be given up first; an invalid slot can be
    // fetched into directly.
    line = set->GetEmptyLine(t->lineAddress);
    if (line == nullptr)
      outcome = WAIT;
    else if (line->state == CacheLine::SHARED_READ || line->state == CacheLine::EXCLUSIVE_WRITE)
      outcome = EVICT;
    else {
      TRELLIS_ASSERT(line->state == CacheLine::INVALID);
      outcome = FETCH;
    }
  }
  // TakeGrant finds the line through myLine, so it is recorded before any request goes out.
  if (line != nullptr) t->myLine = line;

  switch (outcome) {
    case WAIT:
      // A transaction that is requeued adds waiter-queue samples again but counts as deferred only
      // once.
      if (firstStart) {
        stats->l1DeferredAccessCount++;
        stats->outstandingMissesOnDeferral.Increment(stats->outstandingMemoryRequestCount);
      }
      set->AddWaiter(t);
      // Sampled after adding, so the third transaction waiting in a set records 3.
      stats->waiterQueueLength.Increment(set->HowManyWaiters());
      return;

    case EVICT: {
      // Becoming the current waiter holds the set; the answer to the SelfInvalidationRequest finds
      // the line INVALIDATION_PENDING and resumes this same transaction through
      // ResumeCurrentWaiter, so StartMiss runs again once the victim is invalid.
      set->SetCurrentWaiter(t);
      line->ChangeState(CacheLine::INVALIDATION_PENDING);
      const RefCount::Reference<const TrellisMemoryRequest>& request = t->GetRequest();
      SendValue(
          RefCount::Reference<const TrellisValue>(new SelfInvalidationRequest(line->address, request->tag, t, request)),
          controller);
      return;
    }

    case FETCH: {
      set->SetCurrentWaiter(t);
      // The address is set before the request so that CheckValue and the grant find this line,
      // pending, under t's line address.
      line->SetAddress(options->CacheLineAddress(t->lineAddress));
      const ValueTag& tag = t->GetRequest()->tag;
      // Loads ask for a shared copy; stores and atomics ask for exclusive ownership.
      if (IsLoad(*t)) {
        line->ChangeState(CacheLine::SHARED_READ_PENDING);
        SendValue(RefCount::Reference<const TrellisValue>(new ReadSharedRequest(t->lineAddress, tag, t)), controller);
      } else {
        line->ChangeState(CacheLine::EXCLUSIVE_WRITE_PENDING);
        SendValue(RefCount::Reference<const TrellisValue>(new WriteExclusiveRequest(t->lineAddress, tag, t)),
                  controller);
      }
      return;
    }

    case READY:
      TRELLIS_ASSERT(line->address == t->lineAddress);
      set->SetCurrentWaiter(t);
      // Nothing goes to the controller, so the set is freed and its next waiter started right
      // away.
      FinishCurrentWaiter(set);
      StartNextTransaction(set);
      return;
  }
}

void StoreBufferState::FinishRequest(const TransactionRef& t) {
  t->finishCycle = Now();
  // Use is applied to the set that GetCacheLineSet picks at completion time.
  GetCacheLineSet(t->lineAddress)->Use(t->lineAddress);
  // Cycles from StartRequest to completion: start 100 and finish 142 give 42.
  const uint64_t latency = t->finishCycle - t->startCycle;
  const TrellisMemoryRequest& request = *t->GetRequest();
  if (IsStore(*t)) {
    stats->storeLatency.Increment(latency);
  } else if (IsLoad(*t)) {
    stats->loadLatency.Increment(latency);
  } else {
    TRELLIS_ASSERT(request.IsA(Trellis::TestAndSetRequest) || request.IsA(Trellis::SwapRequest) ||
                   request.IsA(Trellis::CompareAndSwapRequest));
  }
  stats->latency.Increment(latency);
  const bool prefetch = t->accessState->isPrefetch;
  if (prefetch)
    stats->prefetchLatency.Increment(latency);
  else
    stats->noPrefetchLatency.Increment(latency);
  // Lowers the in-flight count raised in StartRequest.
  stats->outstandingMemoryRequestCount--;
  // Prefetches complete silently; every other access must carry a handler to report to.
  if (!prefetch) {
    TRELLIS_ASSERT(t->handler != nullptr);
    t->handler->TransactionReady(t->accessState);
  }
}

void StoreBufferState::SendValue(const RefCount::Reference<const TrellisValue>& value, TrellisNetworkedComponent* dst) {
  TRELLIS_ASSERT(storeBuffer != nullptr && simulator != nullptr && dst != nullptr);
  TrellisMessageConstRef m = simulator->MemoryBaseSimulator()->NewMessage(value, OutputAddress(this, nullptr, 0),
                                                                         InputAddress(dst, nullptr, 0), nullptr);
  // Each message leaves through the store buffer, never directly.
  storeBuffer->SendRequest(m);
}

// ---- The controller's messages ---------------------------------------------------------------------------

bool StoreBufferState::Handle(RefCount::Reference<const TrellisMessage> m) {
  TRELLIS_ASSERT(m.isValid());
  TRELLIS_ASSERT(m->value.isValid() && m->value->IsA(Trellis::TrellisCoherenceValue));
  const CoherenceValueRef v = m->value.static_downcast<const TrellisCoherenceValue>();
  // Checked before dispatch, so a value that does not fit its line stops the run before any state
  // changes.
  CheckValue(v);
  switch (v->Class()) {
    case Trellis::WriteExclusiveGrant:
      HandleExclusiveGrant(v.static_downcast<const WriteExclusiveGrant>());
      break;
    case Trellis::InvalidateRead:
    case Trellis::InvalidateWrite:
      HandleInvalidation(v);
      break;
    case Trellis::CacheLineDemotion:
      HandleDemotion(v.static_downcast<const CacheLineDemotion>());
      break;
    case Trellis::ReadSharedGrant:
      HandleSharedGrant(v.static_downcast<const ReadSharedGrant>());
      break;
    case Trellis::InvalidateAndForward:
      HandleInvalidateAndForward(v.static_downcast<const InvalidateAndForward>());
      break;
    default:
      SIM_CRASH("Illegal message for SharingCoherence::StoreBufferState");
  }
  // Every accepted message returns true; unknown classes never get here.
  return true;
}

void StoreBufferState::CheckValue(const CoherenceValueRef& v) {
  const uint64_t lineAddress = options->CacheLineAddress(v->address);
  const CacheLine* line = GetCacheLineSet(v->address)->GetLine(lineAddress);
  const unsigned c = v->Class();
  bool accepted = false;
  // With no line, only an invalidation that answers a SelfInvalidationRequest is accepted.
  if (line == nullptr) {
    if (c == Trellis::InvalidateRead || c == Trellis::InvalidateWrite) {
      // Only the answer to this state's own self-invalidation.
      const CoherenceValueRef& cause = c == Trellis::InvalidateRead
                                           ? static_cast<const InvalidateRead&>(*v).invalidateFor
                                           : static_cast<const InvalidateWrite&>(*v).invalidateFor;
      accepted = cause.isValid() && cause->Class() == Trellis::SelfInvalidationRequest;
    }
  } else {
    // Accepted classes by state: exclusive takes demotion, forward or write invalidation; pending
    // exclusive takes its grant or a read invalidation; pending invalidation takes any
    // invalidation, forward or demotion; shared takes a read invalidation; pending shared takes
    // its grant or either invalidation.
    switch (line->state) {
      case CacheLine::EXCLUSIVE_WRITE:
        accepted =
            c == Trellis::CacheLineDemotion || c == Trellis::InvalidateAndForward || c == Trellis::InvalidateWrite;
        break;
      case CacheLine::EXCLUSIVE_WRITE_PENDING:
        accepted = c == Trellis::WriteExclusiveGrant || c == Trellis::InvalidateRead;
        break;
      case CacheLine::INVALIDATION_PENDING:
        accepted = c == Trellis::InvalidateRead || c == Trellis::InvalidateWrite ||
                   c == Trellis::InvalidateAndForward || c == Trellis::CacheLineDemotion;
        break;
      case CacheLine::SHARED_READ:
        accepted = c == Trellis::InvalidateRead;
        break;
      case CacheLine::SHARED_READ_PENDING:
        accepted = c == Trellis::ReadSharedGrant || c == Trellis::InvalidateRead || c == Trellis::InvalidateWrite;
        break;
      default:
        // An INVALID line or any other state accepts nothing.
        accepted = false;
    }
  }
  if (accepted) return;
  std::ostringstream text;
  // Prints the line's pointer in hex with its contents, or NULL LINE, and flushes so the text is
  // out before the assertion stops the run.
  text << "BAD VALUE in " << FullName() << "->"
       << "[" << std::hex << reinterpret_cast<uintptr_t>(line) << std::dec << "] "
       << (line != nullptr ? Util::ToString(*line) : std::string("NULL LINE")) << " GOT " << v->ToString() << "\n";
  SimOutput::cerr << text.str();
  SimOutput::cerr.flush();
  TRELLIS_ASSERT(accepted);
}

void StoreBufferState::FinishWaitersOfLine(CacheLineSet* set, uint64_t lineAddress, bool loadsOnly) {
  // Taken out first, then finished in queue order: a store buffer that
  // starts new accesses from TransactionReady finds the list consistent.
  CacheLineSet::WaiterList& waiters = set->GetWaiters();
  if (waiters.empty()) return;
  std::vector<TransactionRef> done;
  for (CacheLineSet::WaiterList::iterator i = waiters.begin(); i != waiters.end();) {
    // With loadsOnly a shared grant completes only the waiting loads of the line; stores stay
    // queued and restart later to ask for exclusive ownership.
    if (options->CacheLineAddress((*i)->lineAddress) == lineAddress && (!loadsOnly || IsLoad(**i))) {
      done.push_back(*i);
      i = waiters.erase(i);
    } else {
      ++i;
    }
  }
  for (const TransactionRef& t : done) FinishRequest(t);
}

// A grant of either kind: the transaction's line takes the granted state and
// the line address, the line's waiters (loads only for a shared grant) and the
// set's current waiter finish. Answers the set, whose next transaction starts
// after the acknowledgement.
CacheLineSet* StoreBufferState::TakeGrant(const TransactionRef& t, uint64_t address, CacheLine::State granted,
                                          bool loadsOnly) {
  TRELLIS_ASSERT(t.isValid() && address == t->lineAddress);
  CacheLineSet* set = t->mySet;
  CacheLine* line = t->myLine;
  TRELLIS_ASSERT(set != nullptr && line != nullptr);
  // A grant must answer the set's current waiter, the transaction that sent the request.
  TRELLIS_ASSERT(set->GetCurrentWaiter() == t);
  line->ChangeState(granted);
  line->SetAddress(options->CacheLineAddress(address));
  // Queued accesses to the granted line finish before the current waiter does.
  FinishWaitersOfLine(set, line->address, loadsOnly);
  FinishCurrentWaiter(set);
  return set;
}

void StoreBufferState::HandleExclusiveGrant(const RefCount::Reference<const WriteExclusiveGrant>& g) {
  CacheLineSet* set =
      TakeGrant(g->state.static_downcast<MemoryTransaction>(), g->address, CacheLine::EXCLUSIVE_WRITE, false);
  // The acknowledgement is sent before the next transaction's request leaves this set.
  SendValue(RefCount::Reference<const TrellisValue>(new GrantAck(g)), controller);
  StartNextTransaction(set);
}

void StoreBufferState::HandleSharedGrant(const RefCount::Reference<const ReadSharedGrant>& g) {
  CacheLineSet* set =
      TakeGrant(g->state.static_downcast<MemoryTransaction>(), g->address, CacheLine::SHARED_READ, true);
  SendValue(RefCount::Reference<const TrellisValue>(new SharedGrantAck(g)), controller);
  StartNextTransaction(set);
}

void StoreBufferState::HandleDemotion(const RefCount::Reference<const CacheLineDemotion>& d) {
  CacheLine* line = GetCacheLineSet(d->address)->GetLine(options->CacheLineAddress(d->address));
  TRELLIS_ASSERT(line != nullptr);
  // Only an exclusive line is demoted; a line pending invalidation keeps its state but is still
  // acknowledged, and the set's queue is not moved.
  if (line->state == CacheLine::EXCLUSIVE_WRITE) line->ChangeState(CacheLine::SHARED_READ);
  SendValue(RefCount::Reference<const TrellisValue>(new CacheLineDemotionAck(d)), controller);
}

void StoreBufferState::HandleInvalidation(const CoherenceValueRef& v) {
  CacheLineSet* set = GetCacheLineSet(v->address);
  CacheLine* line = set->GetLine(options->CacheLineAddress(v->address));
  // Decided before the state changes below, which would erase the pending mark.
  const bool ownVictim = line != nullptr && line->state == CacheLine::INVALIDATION_PENDING;
  // Pending fetch states are kept: a shared-read-pending line hit by an invalidation still waits
  // for its grant.
  if (line != nullptr && (line->state == CacheLine::SHARED_READ || line->state == CacheLine::EXCLUSIVE_WRITE ||
                          line->state == CacheLine::INVALIDATION_PENDING))
    line->ChangeState(CacheLine::INVALID);
  if (v->Class() == Trellis::InvalidateRead)
    SendValue(RefCount::Reference<const TrellisValue>(new InvalidateReadAck(v)), controller);
  else
    SendValue(RefCount::Reference<const TrellisValue>(new InvalidateWriteAck(v)), controller);
  // This state's own victim restarts the transaction that evicted it; any other invalidation
  // starts the next queued one.
  if (ownVictim)
    ResumeCurrentWaiter(set);
  else
    StartNextTransaction(set);
}

void StoreBufferState::HandleInvalidateAndForward(const RefCount::Reference<const InvalidateAndForward>& f) {
  CacheLineSet* set = GetCacheLineSet(f->address);
  CacheLine* line = set->GetLine(options->CacheLineAddress(f->address));
  const bool ownVictim = line != nullptr && line->state == CacheLine::INVALIDATION_PENDING;
  if (line != nullptr && (line->state == CacheLine::SHARED_READ || line->state == CacheLine::EXCLUSIVE_WRITE ||
                          line->state == CacheLine::INVALIDATION_PENDING))
    line->ChangeState(CacheLine::INVALID);
  TRELLIS_ASSERT(f->dst != nullptr);
  // The grant built from the forward goes to f->dst instead of the controller, and no
  // acknowledgement is sent.
  SendValue(RefCount::Reference<const TrellisValue>(new WriteExclusiveGrant(f)), f->dst);
  if (ownVictim)
    ResumeCurrentWaiter(set);
  else
    StartNextTransaction(set);
}

// ---- The per-set queue -----------------------------------------------------------------------------------------

void StoreBufferState::ResumeCurrentWaiter(CacheLineSet* set) {
  TRELLIS_ASSERT(set->HasCurrentWaiter());
  const TransactionRef t = set->GetCurrentWaiter();
  StartMiss(t, false);
}

void StoreBufferState::StartNextTransaction(CacheLineSet* set) {
  CacheLineSet::WaiterList& waiters = set->GetWaiters();
  if (waiters.empty()) return;
  // The reference is copied before the pop so the transaction stays alive; StartMiss may queue it
  // again if the set is still busy.
  const TransactionRef t = waiters.front();
  waiters.pop_front();
  StartMiss(t, false);
}

void StoreBufferState::FinishCurrentWaiter(CacheLineSet* set) {
  TRELLIS_ASSERT(set->HasCurrentWaiter());
  const TransactionRef t = set->GetCurrentWaiter();
  FinishRequest(t);
  // Cleared only after FinishRequest has reported the transaction.
  set->FinishCurrentWaiter();
}

// ---- Printing --------------------------------------------------------------------------------------------------

const char* StoreBufferState::ToString(std::string& s) const {
  std::ostringstream text;
  text << "StoreBuffer " << FullName() << ":\n"
       << PrintableRange(_cache.begin(), _cache.end(), "", "", "") << "\n"
       << "Prefetch " << PrintableRange(_prefetchCache.begin(), _prefetchCache.end(), "", "", "") << "\n";
  // The returned pointer points into s and stays valid while s is unchanged.
  s = text.str();
  return s.c_str();
}

}  // namespace SharingCoherence
