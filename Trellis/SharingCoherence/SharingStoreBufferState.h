#pragma once
// The store-buffer side of the sharing protocol: one private tag-only L1
// agent per cluster, a child of the cluster's store buffer. The store buffer
// performs every access on the memory image at once; this state decides
// only when the access may complete. An access that hits completes within
// StartRequest; one that misses becomes the current waiter of its set and
// asks the controller for its line (ReadSharedRequest for a load,
// WriteExclusiveRequest for a store or test-and-set, after giving up a
// valid victim with a SelfInvalidationRequest), or waits in its set behind
// the transaction already in flight there. The controller's grants complete
// the waiting accesses of their line; invalidations and demotions are
// applied to the lines and acknowledged; each one moves the set's queue on.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/SharingCoherence/SharingCacheLine.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"

namespace SharingCoherence {

class StoreBufferState : public AbstractCoherence::StoreBufferState {
 public:
  typedef RefCount::Reference<MemoryTransaction> TransactionRef;

  // parent: the cluster's store buffer (storeBuffer is set to it when it is
  // an OspreyStoreBuffer; the builder may set it again). controller: the
  // machine's SharingCoherence::Controller, the destination of every
  // request. options and stats: the run's one protocol options and
  // statistics. The caches are built by Initialize.
  StoreBufferState(TrellisNetworkedComponent* parent, AbstractCoherence::Controller* controller,
                   SharingCoherence::Options* options, SharingCoherence::Stats* stats, const std::string& name);
  ~StoreBufferState() override;
  // The simulator that makes this state's messages (as the controllers have
  // theirs); set by the builder before the first request.
  void SetSimulator(OspreyMemorySimulator* s) { simulator = s; }

  // ---- The coherence interface ---------------------------------------------------------
  // Builds the private cache (cacheLines / cacheAssoc sets of cacheAssoc
  // lines) and the prefetch cache, numbering the sets from 0.
  void Initialize() override;
  void StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                    const RefCount::Reference<const MemoryAccessState>& access) override;
  // Always 0: the store buffer's bound on open requests never holds back.
  uint32_t OpenRequestCount() override { return 0; }
  // Every line of both caches INVALID with address 0.
  void Reset() override;
  // Always true (a set is always empty), even with accesses in flight.
  bool IsEmpty() override;
  // Checks the value against its line (CheckValue) and dispatches it.
  bool Handle(RefCount::Reference<const TrellisMessage> message) override;
  using AbstractCoherence::StoreBufferState::Handle;
  // Fatal unless s / o are the sharing protocol's.
  void SetStats(AbstractCoherence::Stats* s) override;
  void SetOptions(AbstractCoherence::Options* o) override;

  bool DoStartCycle() override { return true; }
  // "StoreBuffer <name>:\n<sets>\nPrefetch <sets>\n".
  const char* ToString(std::string& s) const override;
  using TrellisNetworkedComponent::ToString;

  // ---- The request path ----------------------------------------------------------------
  CacheLineSet* GetCacheLineSet(uint64_t address);
  bool IsCacheMiss(const TransactionRef& t);
  // (Re)starts t in its set: wait, evict, fetch or ready.
  void StartMiss(const TransactionRef& t, bool isPrefetch);
  // Records t's completion and reports it (unless a prefetch) to its store
  // buffer through TransactionReady.
  void FinishRequest(const TransactionRef& t);

  // ---- The controller's messages ---------------------------------------------------------
  // Ends the run ("BAD VALUE in ...") when v does not fit its line's state.
  void CheckValue(const CoherenceValueRef& v);
  void HandleExclusiveGrant(const RefCount::Reference<const WriteExclusiveGrant>& g);
  void HandleSharedGrant(const RefCount::Reference<const ReadSharedGrant>& g);
  CacheLineSet* TakeGrant(const TransactionRef& t, uint64_t address, CacheLine::State granted, bool loadsOnly);
  void HandleDemotion(const RefCount::Reference<const CacheLineDemotion>& d);
  // InvalidateRead and InvalidateWrite (acknowledged by their own Ack).
  void HandleInvalidation(const CoherenceValueRef& v);
  void HandleInvalidateAndForward(const RefCount::Reference<const InvalidateAndForward>& f);

  // ---- The per-set queue ----------------------------------------------------------------------
  // StartMiss(current waiter, false).
  void ResumeCurrentWaiter(CacheLineSet* set);
  // Starts the oldest waiter, if any.
  void StartNextTransaction(CacheLineSet* set);
  // FinishRequest of the current waiter, then clears it.
  void FinishCurrentWaiter(CacheLineSet* set);

  // The way out for every value this state sends: a message from this state
  // (output 0) to dst (input 0), made by the simulator's
  // NewMessage and handed to the store buffer's SendRequest. Virtual so that
  // a test rig can take the messages instead.
  virtual void SendValue(const RefCount::Reference<const TrellisValue>& value, TrellisNetworkedComponent* dst);

  // The current cycle (the domain's; 0 without a domain).
  Cycle Now() const;

  std::vector<CacheLineSet> _cache;
  std::vector<CacheLineSet> _prefetchCache;
  AbstractCoherence::Controller* controller;
  SharingCoherence::Stats* stats;
  SharingCoherence::Options* options;
  OspreyMemorySimulator* simulator;

 private:
  // Completes the waiting transactions of t's line in set (every one, or
  // only loads), in queue order, taking them out of the list.
  void FinishWaitersOfLine(CacheLineSet* set, uint64_t lineAddress, bool loadsOnly);
  // A load for the statistics (class 3 or derived).
  static bool IsLoad(const MemoryTransaction& t);
  // A store for the statistics (class 6 or derived).
  static bool IsStore(const MemoryTransaction& t);
};

}  // namespace SharingCoherence
