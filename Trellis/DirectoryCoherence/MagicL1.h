#pragma once
// The MagicL1 directory protocol (the row "MagicL1" of
// DirectoryProtocolTable.cpp): ideal L1 caches. Every request a store-buffer
// agent's L1 makes of the protocol (fill a frame, grant read or write
// permission, note a finished load or store, drop a block) is granted inside
// the call, in the cycle it is made. No message is ever sent, no entry
// machine ever runs, the controller (with its L2 and main memory) sees no
// traffic and the coherence monitor gets no checks. The L1 caches are not
// kept coherent: a block may be valid, and dirty, in several of them at once.
//
// What the protocol changes is the L1 frame's state byte only:
//   Flush          -> 0 (nothing written anywhere)
//   LoadBlock      -> 7 (valid, readable, writable, clean)
//   GetReadAccess  -> + BS_READABLE      GetWriteAccess -> + BS_WRITABLE
//   Store          -> + BS_DIRTY         Load           -> unchanged
// and each then resumes the transaction.
#include <cstdint>

#include "Core/Cache/CacheTransaction.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"

namespace DirectoryCoherence {
class DCCacheBlockStats;
class DCOptions;
class DirectoryCoherenceCreator;
}  // namespace DirectoryCoherence

namespace MagicL1Coherence {

using DirectoryCoherence::DCCacheEntry;
using DirectoryCoherence::DCComponent;
using DirectoryCoherence::DCController;
using DirectoryCoherence::DCDirEntry;
using DirectoryCoherence::DCStoreBufferState;

class MagicL1DirEntry : public DCDirEntry {
 public:
  MagicL1DirEntry(DCController* controller, TrellisAddress address) : DCDirEntry(controller, address) {}
  MagicL1DirEntry(DCComponent* owner, DirectoryCoherence::DCCacheBlockStats* stats, TrellisAddress address)
      : DCDirEntry(owner, stats, address) {}
  // Ends the run: the entry has no networks and no events.
  void HandleOneEvent() override;
};

class MagicL1CacheEntry : public DCCacheEntry {
 public:
  MagicL1CacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block) : DCCacheEntry(agent, block) {}
  MagicL1CacheEntry(DCComponent* owner, const CacheBlockRef& block) : DCCacheEntry(owner, block) {}
  // Ends the run: the entry has no networks and no events.
  void HandleOneEvent() override;

  void Flush(const CacheTransactionRef& ctransaction) override;
  void WriteBack(const CacheTransactionRef& ctransaction) override;
  void LoadBlock(const CacheTransactionRef& ctransaction) override;
  void GetReadAccess(const CacheTransactionRef& ctransaction) override;
  void GetWriteAccess(const CacheTransactionRef& ctransaction) override;
  void Store(const CacheTransactionRef& ctransaction) override;
  void Load(const CacheTransactionRef& ctransaction) override;
};

// The machine both sides declare: no networks, one state "Valid", no
// events, actions, constraints or transitions.
class MagicL1EntryCreator : public DirectoryCoherence::DCEntryCreator {
 public:
  void DeclareNetworks() override {}
  void DeclareStates() override;
  void DeclareEvents() override {}
  void DeclareActions() override {}
  void DeclareConstraints() override {}
  void DeclareTransitions() override {}
  StateRef InitialState() override;
};

class MagicL1DirEntryCreator : public MagicL1EntryCreator {
 public:
  DCDirEntry* NewDCDirEntry(DCController* controller, TrellisAddress address) override;
};

class MagicL1CacheEntryCreator : public MagicL1EntryCreator {
 public:
  DCCacheEntry* NewDCCacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block) override;
};

// The protocol as the framework sees it: a new creator that the caller owns
// (its row in DirectoryProtocolTable.cpp).
const DirectoryCoherence::DirectoryCoherenceCreator* MakeProtocol(DirectoryCoherence::DCOptions* options);

}  // namespace MagicL1Coherence
