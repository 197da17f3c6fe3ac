// The cache component: starting accesses on bank ports, the unstarted list,
// the resumption queue and the start phase that drives both.
#include "Core/Cache/Cache.h"

#include <algorithm>

#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheStatsRecorder.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Domain.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

bool CacheResumptionOrder::operator()(const CacheTransactionRef& a, const CacheTransactionRef& b) const {
  return a->TransactionNumber() < b->TransactionNumber();
}

namespace {
const int32_t kNearFuture = 16;
const uint64_t kLatencyLimit = uint64_t(1) << 31;
}  // namespace

Cache::Cache(const CacheOptions* anOptions, Component* parent, const std::string& name)
    : ClockedComponent(parent, name),
      options(anOptions),
      lastCycle(~0ULL),
      backingStore(nullptr),
      scheduledResumptions(GetDomain() != nullptr ? GetDomain()->CurrentCycle : 0, kNearFuture),
      unstartedRequests(std::size_t(anOptions->NumCacheBanks()) * 4),
      numUnstartedRequests(0),
      lastArrival(0),
      recorder(nullptr),
      _numFreeBlocks(anOptions->NumBlocks()),
      resetGeneration(0) {
  scheduledResumptions.Reset();
  banks.reserve(options->NumCacheBanks());
  for (uint32_t i = 0; i < options->NumCacheBanks(); ++i) banks.push_back(CacheBankRef(new CacheBank(*this, i)));
}

Cache::~Cache() {
  // Transactions still in flight end with the cache, quietly; resetting the
  // banks then drops every reference between transactions, ports and frames.
  AbandonTransactionsInFlight();
  DropUnstartedRequests();
  scheduledResumptions.Reset();
  for (const CacheBankRef& bank : banks) bank->Reset();
}

void Cache::DropUnstartedRequests() {
  for (WaitingQueue& q : unstartedRequests) q.clear();
  numUnstartedRequests = 0;
}

void Cache::AbandonTransactionsInFlight() {
  std::vector<CacheTransactionRef> inFlight;
  const uint32_t portCounts[4] = {options->NumReadPortsPerBank(), options->NumWritePortsPerBank(),
                                  options->NumReadWritePortsPerBank(), options->NumControlPortsPerBank()};
  for (const CacheBankRef& bank : banks)
    for (unsigned kind = 0; kind < 4; ++kind)
      for (uint32_t p = 0; p < portCounts[kind]; ++p) {
        const CacheTransactionRef& t = bank->ActiveTransaction(kind, p);
        if (t.isValid()) inFlight.push_back(t);
      }
  std::sort(inFlight.begin(), inFlight.end(), CacheResumptionOrder());
  for (const CacheTransactionRef& t : inFlight) t->Abandon();
}

CacheBank& Cache::BankForAddress(TrellisAddress address) const {
  uint32_t bankIndex = options->BankIndexForAddress(address);
  TRELLIS_ASSERT(bankIndex < this->options->NumCacheBanks());
  return *banks[bankIndex];
}

CacheBank& Cache::Bank(uint32_t index) const {
  TRELLIS_ASSERT(index < banks.size());
  return *banks[index];
}

void Cache::StartTransactionOn(int kind, TrellisAddress address, const CacheCallback& callback,
                               const CacheBankPort& port) {
  const CacheTransaction::Type* type;
  switch (kind) {
    case CacheTransaction::Type::CTT_READ:
      type = &Singleton<CacheXReadType>::Instance();
      break;
    case CacheTransaction::Type::CTT_WRITE:
      type = &Singleton<CacheXWriteType>::Instance();
      break;
    default:
      type = &Singleton<CacheXInvalidateType>::Instance();
      break;
  }
  CacheTransactionRef t(new CacheTransaction(this, callback, *type, address, port));
  t->StartTransaction();
}

bool Cache::DoStartRead(TrellisAddress address, const CacheCallback& callback) {
  CacheBank& bank = BankForAddress(address);
  CacheBankPort port = bank.TryToTakeReadPort();
  if (port == CacheBankPort::INVALID) port = bank.TryToTakeReadWritePort();
  if (port == CacheBankPort::INVALID) return false;
  StartTransactionOn(CacheTransaction::Type::CTT_READ, address, callback, port);
  return true;
}

bool Cache::DoStartWrite(TrellisAddress address, const CacheCallback& callback) {
  CacheBank& bank = BankForAddress(address);
  CacheBankPort port = bank.TryToTakeWritePort();
  if (port == CacheBankPort::INVALID) port = bank.TryToTakeReadWritePort();
  if (port == CacheBankPort::INVALID) return false;
  StartTransactionOn(CacheTransaction::Type::CTT_WRITE, address, callback, port);
  return true;
}

bool Cache::DoStartInvalidate(TrellisAddress address, const CacheCallback& callback) {
  CacheBank& bank = BankForAddress(address);
  CacheBankPort port = bank.TryToTakeControlPort();
  if (port == CacheBankPort::INVALID) return false;
  StartTransactionOn(CacheTransaction::Type::CTT_INVALIDATE, address, callback, port);
  return true;
}

void Cache::QueueRequest(StartOperation op, TrellisAddress address, const CacheCallback& callback, unsigned firstPort,
                         unsigned secondPort) {
  CacheBank& bank = BankForAddress(address);
  unstartedRequests[bank.BankIndex() * 4 + firstPort].push_back(_UnstartedRequest{
      op, address, callback, &bank, static_cast<uint8_t>(firstPort), static_cast<uint8_t>(secondPort), ++lastArrival});
  ++numUnstartedRequests;
}

// The kinds of port each start operation tries, in its order.
void Cache::StartReadOrWait(TrellisAddress address, const CacheCallback& callback) {
  if (!DoStartRead(address, callback))
    QueueRequest(&Cache::DoStartRead, address, callback, CacheBankPort::CBPORT_READ, CacheBankPort::CBPORT_READ_WRITE);
}

void Cache::StartWriteOrWait(TrellisAddress address, const CacheCallback& callback) {
  if (!DoStartWrite(address, callback))
    QueueRequest(&Cache::DoStartWrite, address, callback, CacheBankPort::CBPORT_WRITE,
                 CacheBankPort::CBPORT_READ_WRITE);
}

void Cache::StartInvalidateOrWait(TrellisAddress address, const CacheCallback& callback) {
  if (!DoStartInvalidate(address, callback))
    QueueRequest(&Cache::DoStartInvalidate, address, callback, CacheBankPort::CBPORT_CONTROL,
                 CacheBankPort::CBPORT_INVALID);
}

void Cache::ScheduleResumeTransaction(const CacheTransactionRef& t, uint64_t latency) {
  if (latency == 0) {
    t->Resume();
    return;
  }
  // A latency becomes a signed 32-bit scheduling delay; the option
  // components refuse larger values, so this only catches a faulty store.
  TRELLIS_ASSERT(latency < kLatencyLimit);
  const bool added = scheduledResumptions.Push(t, GetDomain()->CurrentCycle + latency);
  // One transaction waits in one place: a second push for the same cycle
  // would lose a resumption.
  TRELLIS_ASSERT(added);
  GetDomain()->ScheduleComponent(this, static_cast<int32_t>(latency));
}

void Cache::RecordReadTransaction(const CacheTransactionConstRef& t) {
  if (recorder != nullptr) recorder->RecordReadTransaction(t);
}

void Cache::RecordWriteTransaction(const CacheTransactionConstRef& t) {
  if (recorder != nullptr) recorder->RecordWriteTransaction(t);
}

void Cache::IncrementFreeBlocks() {
  TRELLIS_ASSERT(_numFreeBlocks < Options()->NumBlocks());
  ++_numFreeBlocks;
}

void Cache::DecrementFreeBlocks() {
  TRELLIS_ASSERT(_numFreeBlocks > 0);
  --_numFreeBlocks;
}

bool Cache::DoStartCycle() {
  const Cycle now = GetDomain()->CurrentCycle;
  if (lastCycle == now) {
    TRELLIS_ASSERT(scheduledResumptions.Peek( GetDomain()->CurrentCycle ).isNull());
    return true;
  }
  lastCycle = now;
  const uint64_t generation = resetGeneration;

  // Resumptions first, in transaction-number order. A resumed step only ever
  // schedules later cycles, so the due set is fixed once it is taken.
  dueScratch.clear();
  for (CacheTransactionRef t = scheduledResumptions.Pop(now); t.isValid(); t = scheduledResumptions.Pop(now))
    dueScratch.push_back(std::move(t));
  if (dueScratch.size() > 1) std::sort(dueScratch.begin(), dueScratch.end(), CacheResumptionOrder());
  for (std::size_t i = 0; i < dueScratch.size() && generation == resetGeneration; ++i) {
    CacheTransactionRef t = std::move(dueScratch[i]);
    t->Resume();
  }
  dueScratch.clear();

  // Then the unstarted requests, oldest first. A request that fails again
  // keeps its place; requests appended by callbacks during the walk are
  // reached by it. A request whose bank has no port free of the kinds it
  // tries would fail without changing anything, and so would every later one
  // of its queue until a port of that bank is freed: the walk takes, at each
  // step, the oldest request not yet passed among the queues whose bank has
  // such a port. When a waiting request's watchdog has run out, every
  // request is passed in turn instead, so that the check fails where it
  // would for the first of them.
  bool passEveryRequest = false;
  for (const WaitingQueue& q : unstartedRequests)
    if (!q.empty() && q.front().bank->WatchdogExpired(q.front().firstPort, q.front().secondPort, now))
      passEveryRequest = true;
  uint64_t passed = 0;  // the arrival of the latest request passed
  while (generation == resetGeneration) {
    WaitingQueue* queue = nullptr;
    WaitingQueue::iterator request;
    for (WaitingQueue& q : unstartedRequests) {
      if (q.empty()) continue;
      if (!passEveryRequest && !q.front().bank->HasFreePort(q.front().firstPort, q.front().secondPort)) continue;
      auto it = q.begin();
      while (it != q.end() && it->arrival <= passed) ++it;
      if (it != q.end() && (queue == nullptr || it->arrival < request->arrival)) {
        queue = &q;
        request = it;
      }
    }
    if (queue == nullptr) break;
    passed = request->arrival;
    if (!request->bank->CanTakePort(request->firstPort, request->secondPort, now)) continue;
    bool started = (this->*(request->operation))(request->address, request->callback);
    if (generation != resetGeneration) break;
    if (started) {
      queue->erase(request);
      --numUnstartedRequests;
    }
  }
  return true;
}

bool Cache::DoReceive(MessageVector* messages) {
  if (messages != nullptr && !messages->empty()) SIM_CRASH("Cache should not receive messages");
  return true;
}

bool Cache::DoEndCycle() { return true; }

void Cache::Reset() {
  ++resetGeneration;
  lastCycle = 0;
  DropUnstartedRequests();
  // Transactions in flight are cut off: they leave the monitor and end
  // silently when their last holder lets go.
  AbandonTransactionsInFlight();
  scheduledResumptions.Reset();
  for (const CacheBankRef& bank : banks) bank->Reset();
}
