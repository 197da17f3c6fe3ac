// The L1 side of the simple protocol: one per cluster's store buffer.
#include <cstdio>

#include "Core/Domain.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SimpleCoherence {

StoreBufferState::StoreBufferState(OspreyStoreBuffer* sb, Controller* aController, const std::string& name)
    : AbstractCoherence::StoreBufferState(sb, name),
      openRequestCount(0),
      controller(aController),
      stats(nullptr),
      options(nullptr),
      north(nullptr),
      south(nullptr),
      east(nullptr),
      west(nullptr) {
  // storeBuffer is set here from sb as well as in the base's construction.
  storeBuffer = sb;
}

StoreBufferState::~StoreBufferState() {}

Cycle StoreBufferState::Now() const { return GetDomain()->GetCurrentCycle(); }

// Any call stops the run through the assertion.
void StoreBufferState::KickInTheHead() { TRELLIS_ASSERT(0); }

void StoreBufferState::SetStats(AbstractCoherence::Stats* s) {
  // The dynamic_cast yields null for statistics of another type, so the assertion fails for those.
  // A null argument passes.
  stats = dynamic_cast<SimpleCoherence::Stats*>(s);
  TRELLIS_ASSERT(this->stats == s);
}

void StoreBufferState::SetOptions(AbstractCoherence::Options* opts) {
  options = dynamic_cast<Options*>(opts);
  TRELLIS_ASSERT(this->options == opts);
}

// SetOptions must run first. The L1 gets cacheLines / cacheAssoc sets of cacheAssoc ways.
void StoreBufferState::Initialize() {
  TRELLIS_ASSERT(options != nullptr);
  cache.assign(options->cacheLines / options->cacheAssoc, CacheLineSet(static_cast<uint32_t>(options->cacheAssoc)));
}

void StoreBufferState::Reset() {
  for (CacheLineSet& set : cache) set.Reset();
  openRequestCount = 0;
}

const char* StoreBufferState::ToString(std::string& s) const {
  char buf[256];
  std::string where;
  location.ToString(where);
  std::snprintf(buf, sizeof buf, "StoreBuffer %p Cache @ %s:\n", static_cast<const void*>(this), where.c_str());
  s = buf;
  std::string line;
  for (std::size_t i = 0; i < cache.size(); ++i) {
    for (const CacheLine& l : cache[i].lines) {
      if (l.state == CacheLine::INVALID) continue;
      // Each valid way is printed after its set index in hex. snprintf cuts the text at 256 bytes.
      std::snprintf(buf, sizeof buf, "0x%x: %s\n", static_cast<unsigned>(i), l.ToString(line));
      s += buf;
    }
  }
  s += "\n";
  return s.c_str();
}

void StoreBufferState::Send(const RefCount::Reference<const TrellisValue>& v, TrellisNetworkedComponent* dst) {
  TRELLIS_ASSERT(storeBuffer != nullptr && storeBuffer->MemorySimulator() != nullptr);
  TrellisMessageConstRef m = storeBuffer->MemorySimulator()->MemoryBaseSimulator()->NewMessage(
      v, OutputAddress(this, nullptr, 0), InputAddress(dst, nullptr, 0), nullptr);
  // Every message from this L1 leaves through its store buffer's SendRequest.
  storeBuffer->SendRequest(m);
}

void StoreBufferState::StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                                    const RefCount::Reference<const MemoryAccessState>& access) {
  TRELLIS_ASSERT(handler != nullptr && options != nullptr && stats != nullptr && controller != nullptr);
  OspreyStoreBuffer* sb = static_cast<OspreyStoreBuffer*>(handler);
  TransactionRef t(new MemoryTransaction(sb, access, options));
  t->startCycle = Now();
  const bool store = t->IsStore();
  const bool load = t->IsLoad();
  // Atomic requests (test-and-set, compare-and-swap, swap) count as accesses but neither as loads
  // nor as stores.
  stats->accessCount++;
  if (store)
    stats->storeCount++;
  else if (load)
    stats->loadCount++;
  if (IsCacheMiss(t->lineAddress)) {
    if (store)
      stats->storeMissCount++;
    else if (load)
      stats->loadMissCount++;
    stats->L1Miss();
    StartMiss(t);
  } else {
    if (store)
      stats->storeHitCount++;
    else if (load)
      stats->loadHitCount++;
    stats->L1Hit();
    // A hit finishes in the same cycle, with a latency of 0.
    FinishRequest(t);
  }
}

bool StoreBufferState::IsCacheMiss(uint64_t address) {
  CacheLine* l = cache[options->CacheIndex(address)].GetLine(address);
  // Only EXCLUSIVE_WRITE is a hit. A way still waiting for its grant counts as a miss.
  return !(l != nullptr && l->state == CacheLine::EXCLUSIVE_WRITE);
}

void StoreBufferState::StartMiss(const TransactionRef& t) {
  const uint64_t a = t->lineAddress;
  CacheLineSet& set = cache[options->CacheIndex(a)];
  // Only the first call for a transaction reserves a way, joins the waiters and raises the open
  // count. A restart from a grant reuses myLine.
  if (t->myLine == nullptr) {
    CacheLine* l = set.GetLine(a);
    if (l == nullptr) {
      // Take the least recently used way over; the directory forgets this
      // L1 as the owner of the line it held.
      l = set.GetEmptyLine(a);
      l->state = CacheLine::INVALID;
      controller->MagicInvalidate(l->address);
    }
    t->myLine = l;
    waiters.push_back(t);
    openRequestCount++;
  }
  CacheLine* way = t->myLine;
  const ValueTag& tag = t->GetRequest()->tag;
  if (!options->aggressive && way->state == CacheLine::EXCLUSIVE_WRITE) {
    // The way was granted for another line meanwhile.
    controller->MagicInvalidate(a);
    Send(RefCount::Reference<const TrellisValue>(new TrellisDummyPingValue(tag, t)), controller);
  }
  // A way that is EXCLUSIVE_WRITE_PENDING sends nothing here.
  if (way->state == CacheLine::INVALID || way->state == CacheLine::EXCLUSIVE_WRITE) {
    way->address = a;
    way->state = CacheLine::EXCLUSIVE_WRITE_PENDING;
    Send(RefCount::Reference<const TrellisValue>(new WriteExclusiveRequest(a, tag, t)), controller);
  }
  // EXCLUSIVE_WRITE_PENDING: a request for the way is under way; its grant
  // finishes this miss too.
}

bool StoreBufferState::Handle(RefCount::Reference<const TrellisMessage> m) {
  TRELLIS_ASSERT(m.isValid());
  switch (m->value->Class()) {
    case Trellis::WriteExclusiveGrant:
      Handle(m->value.static_downcast<const WriteExclusiveGrant>());
      break;
    case Trellis::InvalidateAndForward:
      Handle(m->value.static_downcast<const InvalidateAndForward>());
      break;
    default:
      SIM_CRASH("Illegal message for SimpleCoherence::StoreBufferState");
  }
  return true;
}

// The reserved way takes the granted line and becomes EXCLUSIVE_WRITE.
void StoreBufferState::Handle(RefCount::Reference<const WriteExclusiveGrant> grant) {
  TRELLIS_ASSERT(grant->address == grant->state.downcast_or_abort<MemoryTransaction>()->lineAddress);
  const uint64_t a = grant->address;
  const uint64_t s = options->CacheIndex(a);
  MemoryTransaction* granted = static_cast<MemoryTransaction*>(grant->state.get());
  TRELLIS_ASSERT(granted->myLine != nullptr);
  granted->myLine->address = a;
  granted->myLine->state = CacheLine::EXCLUSIVE_WRITE;

  // Every waiting access to the line finishes, in list order.
  std::vector<TransactionRef> done;
  // Every waiter for this line address finishes, whatever way it reserved, and each one lowers the
  // open count.
  for (auto i = waiters.begin(); i != waiters.end();) {
    if ((*i)->lineAddress == a) {
      done.push_back(*i);
      i = waiters.erase(i);
      openRequestCount--;
    } else {
      ++i;
    }
  }
  for (const TransactionRef& t : done) FinishRequest(t);

  if (!options->aggressive) {
    RefCount::Reference<const TrellisValue> ack(new GrantAck(grant));
    // With supressAcks the ack is handed to the controller's ReceiveMessage in this same call and
    // does not cross the network.
    if (options->supressAcks) {
      TrellisMessageConstRef m = storeBuffer->MemorySimulator()->MemoryBaseSimulator()->NewMessage(
          ack, OutputAddress(this, nullptr, 0), InputAddress(controller, nullptr, 0), nullptr);
      controller->ReceiveMessage(m);
    } else {
      Send(ack, controller);
    }
  }

  if (waiters.empty()) return;
  // With favorSameLine only the first waiter whose line maps to the granted set is restarted. If
  // there is none, nothing is restarted until the next grant.
  if (options->favorSameLine) {
    for (const TransactionRef& t : waiters) {
      if (options->CacheIndex(t->lineAddress) == s) {
        TransactionRef restart = t;
        StartMiss(restart);
        return;
      }
    }
    return;
  }
  // Otherwise the oldest waiter is restarted.
  TransactionRef restart = waiters.front();
  StartMiss(restart);
}

void StoreBufferState::Handle(RefCount::Reference<const InvalidateAndForward> forward) {
  TRELLIS_ASSERT(forward->address == forward->state.downcast_or_abort< MemoryTransaction>()->lineAddress);
  const uint64_t a = forward->address;
  // The owner drops its copy first. Then the grant goes straight to the requester, which acks to
  // the controller as for a grant from the L2.
  cache[options->CacheIndex(a)].Invalidate(a);
  TRELLIS_ASSERT(forward->dst != nullptr);
  Send(RefCount::Reference<const TrellisValue>(new WriteExclusiveGrant(forward)), forward->dst);
  // Unlike grants from the controller, which always send their data messages, data from an owner
  // is sent only when sendDummyMessages is set. For example, a 32-byte line gives 1.
  if (!options->sendDummyMessages) return;
  const uint64_t dummies = options->DummyMessagesPerGrant();
  for (uint64_t i = 0; i < dummies; ++i)
    Send(RefCount::Reference<const TrellisValue>(new TrellisDummyValue(forward)), forward->dst);
}

void StoreBufferState::FinishRequest(const TransactionRef& t) {
  t->finishCycle = Now();
  // The finished line becomes the most recently used way of its set.
  cache[options->CacheIndex(t->lineAddress)].Use(t->lineAddress);
  const Cycle latency = t->finishCycle - t->startCycle;
  const TrellisMemoryRequest& r = *t->GetRequest();
  // Loads and stores get their own latency histograms. Atomics count only in the overall
  // histogram, and any other request kind asserts.
  if (r.IsA(Trellis::StoreFullRequest))
    stats->storeLatency.Increment(latency);
  else if (r.IsA(Trellis::LoadRequest))
    stats->loadLatency.Increment(latency);
  else if (!(r.IsA(Trellis::TestAndSetRequest) || r.IsA(Trellis::CompareAndSwapRequest) ||
             r.IsA(Trellis::SwapRequest)))
    TRELLIS_ASSERT(0);
  stats->latency.Increment(latency);
  t->storeBuffer->TransactionReady(t->accessState);
}

}  // namespace SimpleCoherence
