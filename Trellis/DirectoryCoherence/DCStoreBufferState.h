#pragma once
// The cache side of coherence mode "directory": one agent per cluster, a
// child of the cluster's store buffer ("cache%02d-%02d"), installed as that
// store buffer's coherence state. It owns a private L1 "L1Cache" and is
// itself that cache's backing store: every miss, eviction, permission
// request and access of the L1 becomes an operation of the cache entry of
// the frame concerned (one entry per L1 block frame, made when the frame is
// first touched), whose protocol machine talks to the directory controller.
//
// The store buffer starts each load and full store here (StartRequest); the
// access becomes an L1 read or write, and the store buffer's TransactionReady
// is called when the L1 finishes it.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/Cache/CacheBackingStore.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Util/Reference.h"

class Cache;
class CacheBlock;
class CacheTransaction;

namespace DirectoryCoherence {

class DCController;
class DCOptions;
class DCStats;
class DCCacheEntry;
class L1StatsRecorder;

typedef std::vector<DCCacheEntry*> DCCacheEntryVector;

class DCStoreBufferState : public AbstractCoherence::StoreBufferState, public CacheBackingStore, public DCComponent {
 public:
  typedef CacheTransactionRef TransactionRef;
  typedef RefCount::Reference<CacheBlock> BlockRef;

  // sb: the cluster's store buffer (parent and location; its domain must be
  // the detailed simulator). The agent takes the controller's monitor and
  // options and builds its L1 from the options' "L1Cache" set.
  DCStoreBufferState(TrellisNetworkedComponent* sb, DCController& controller, const std::string& name);
  ~DCStoreBufferState() override;

  // ---- Networked component -------------------------------------------------------
  // A protocol message: its value goes into the cache entry holding its
  // address; none ends the run ("FREAK OUT!", "entry is NULL").
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoEndCycle() override;

  // ---- The coherence interface ---------------------------------------------------
  void Initialize() override;
  // A full store becomes an L1 write, a load an L1 read; any other kind
  // ends the run.
  void StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* storeBuffer,
                    const RefCount::Reference<const MemoryAccessState>& accessState) override;
  uint32_t OpenRequestCount() override { return _openRequestCount; }
  void Reset() override;
  // True when no cache entry is ready.
  bool IsEmpty() override;
  // Passes the message to ReceiveMessage; always false.
  bool Handle(RefCount::Reference<const TrellisMessage> m) override;
  using AbstractCoherence::StoreBufferState::Handle;
  // Once only, with directory mode's statistics.
  void SetStats(AbstractCoherence::Stats* stats) override;
  // Must be the controller's options.
  void SetOptions(AbstractCoherence::Options* options) override;

  // ---- DCComponent ------------------------------------------------------------------
  // Hands the message to the store buffer (SendRequest).
  void TransmitMessage(const TrellisMessageConstRef& m) override;
  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }

  // ---- The L1's backing store: each goes to the entry of the transaction's frame --
  void DoFlush(const TransactionRef& t) override;
  void DoWriteBack(const TransactionRef& t) override;
  void DoLoadBlock(const TransactionRef& t) override;
  void DoGetReadAccess(const TransactionRef& t) override;
  void DoGetWriteAccess(const TransactionRef& t) override;
  void DoStore(const TransactionRef& t) override;
  void DoLoad(const TransactionRef& t) override;

  // ---- Entries ------------------------------------------------------------------------
  // The first existing entry whose frame holds the address's L1 block; null
  // when none (creates nothing).
  DCCacheEntry* EntryForAddress(uint64_t address);
  // The entry of a frame, made on the frame's first use.
  DCCacheEntry* EntryForBlock(const BlockRef& block);
  // The slot of a frame: its way shifted above the bank and set index bits,
  // or'ed with those bits of its block address.
  std::size_t SlotForBlock(const CacheBlock& block) const;
  void DeleteAllEntries();
  const DCCacheEntryVector& Entries() const { return _coherenceEntries; }

  const DCOptions* Options() const { return _options; }
  const DCController& DirectoryController() const { return _dirController; }
  Cache* L1Cache() const { return _localL1Cache; }
  DCStats* Stats() const { return _stats; }
  L1StatsRecorder* Recorder() const { return _recorder; }

 private:
  const DCOptions* _options;
  DCStats* _stats;
  L1StatsRecorder* _recorder;
  Cache* _localL1Cache;
  const DCController& _dirController;
  DCCacheEntryVector _coherenceEntries;
  uint32_t _openRequestCount;
};

}  // namespace DirectoryCoherence
