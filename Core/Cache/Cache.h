#pragma once
// A banked, timing-only cache: the clocked component through which reads,
// writes and invalidations are started. Each access becomes a transaction
// over a port of the bank its address maps to; an access that finds no free
// port waits in the unstarted list (oldest first) and is retried in the
// cache's next start phase. Transactions that wait a number of cycles park in
// the resumption queue and are resumed, by transaction number, in the start
// phase of the cycle they fall due, before the unstarted list is retried.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Core/Cache/CacheCallback.h"
#include "Core/ClockedComponent.h"
#include "Core/ScheduledQueue.h"
#include "Util/Reference.h"

typedef uint64_t TrellisAddress;

class CacheBackingStore;
class CacheBank;
class CacheBankPort;
class CacheOptions;
class CacheStatsRecorder;

// Orders the resumption queue's same-cycle slots by transaction number.
struct CacheResumptionOrder {
  bool operator()(const CacheTransactionRef& a, const CacheTransactionRef& b) const;
};

class Cache : public ClockedComponent {
 public:
  typedef RefCount::Reference<CacheBank> CacheBankRef;
  typedef ScheduledQueue<CacheTransactionRef, OrderedFutureBucket<CacheTransactionRef, CacheResumptionOrder>>
      ResumptionQueue;
  typedef bool (Cache::*StartOperation)(TrellisAddress, const CacheCallback&);

  struct _UnstartedRequest {
    StartOperation operation;
    TrellisAddress address;
    CacheCallback callback;
    // The bank of the address and the kinds of port the operation tries, in
    // its order (CacheBankPort::_Type; the second may be CBPORT_INVALID).
    CacheBank* bank;
    uint8_t firstPort;
    uint8_t secondPort;
    // The request's place in the order of arrival, from 1.
    uint64_t arrival;
  };
  // The waiting requests of one bank that try the same kinds of port, in
  // their order of arrival.
  typedef std::list<_UnstartedRequest> WaitingQueue;

  Cache(const CacheOptions* options, Component* parent, const std::string& name);
  ~Cache() override;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  void SetBackingStore(CacheBackingStore* store) { backingStore = store; }
  CacheBackingStore* BackingStore() const { return backingStore; }
  void SetRecorder(CacheStatsRecorder* r) { recorder = r; }
  CacheStatsRecorder* Recorder() const { return recorder; }
  const CacheOptions* Options() const { return options; }

  // The users' entry points: start now when a port is free, else queue the
  // request for the next start phase. A non-empty callback is called once,
  // with the finished transaction (possibly before these return).
  void StartReadOrWait(TrellisAddress address, const CacheCallback& callback);
  void StartWriteOrWait(TrellisAddress address, const CacheCallback& callback);
  void StartInvalidateOrWait(TrellisAddress address, const CacheCallback& callback);

  // One attempt each: true when a transaction was created and started.
  bool DoStartRead(TrellisAddress address, const CacheCallback& callback);
  bool DoStartWrite(TrellisAddress address, const CacheCallback& callback);
  bool DoStartInvalidate(TrellisAddress address, const CacheCallback& callback);

  // Resumes t after latency cycles: at once for 0, else in the start phase
  // of the cycle the latency ends in. latency must stay below 2^31.
  void ScheduleResumeTransaction(const CacheTransactionRef& t, uint64_t latency);

  void RecordReadTransaction(const CacheTransactionConstRef& t);
  void RecordWriteTransaction(const CacheTransactionConstRef& t);

  CacheBank& BankForAddress(TrellisAddress address) const;
  CacheBank& Bank(uint32_t index) const;
  uint32_t NumBanks() const { return static_cast<uint32_t>(banks.size()); }
  const std::vector<CacheBankRef>& Banks() const { return banks; }

  uint32_t NumFreeBlocks() const { return _numFreeBlocks; }
  void IncrementFreeBlocks();
  void DecrementFreeBlocks();

  // Back to the constructed state: waiting requests and parked transactions
  // are dropped without their callbacks; transactions in flight are
  // abandoned. Backing store, recorder and options stay.
  void Reset();

  bool DoStartCycle() override;
  bool DoReceive(MessageVector* messages) override;
  bool DoEndCycle() override;

  // Inspection.
  Cycle LastCycle() const { return lastCycle; }
  std::size_t NumUnstartedRequests() const { return numUnstartedRequests; }
  std::size_t NumScheduledResumptions() const { return static_cast<std::size_t>(scheduledResumptions.GetSize()); }

 private:
  // kind: a CacheTransaction::Type::CTT_Type.
  void StartTransactionOn(int kind, TrellisAddress address, const CacheCallback& callback,
                          const CacheBankPort& port);
  void AbandonTransactionsInFlight();
  void DropUnstartedRequests();
  void QueueRequest(StartOperation op, TrellisAddress address, const CacheCallback& callback, unsigned firstPort,
                    unsigned secondPort);

  const CacheOptions* const options;
  Cycle lastCycle;
  std::vector<CacheBankRef> banks;
  CacheBackingStore* backingStore;
  ResumptionQueue scheduledResumptions;
  // The unstarted requests, one queue per bank and first kind of port
  // (bank index * 4 + kind); a request that fails keeps its place.
  std::vector<WaitingQueue> unstartedRequests;
  std::size_t numUnstartedRequests;
  uint64_t lastArrival;
  CacheStatsRecorder* recorder;
  uint32_t _numFreeBlocks;
  // Raised by Reset, so that a walk that a callback's Reset interrupts stops.
  uint64_t resetGeneration;
  std::vector<CacheTransactionRef> dueScratch;
};
