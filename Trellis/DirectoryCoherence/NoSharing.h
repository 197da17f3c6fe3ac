#pragma once
// The NoSharing directory protocol (directory mode's default, the row
// "NoSharing" of DirectoryProtocolTable.cpp): a block is valid in at most one
// L1 cache at a time. The directory keeps the block owned by memory or by one
// cache; a cache that asks while another owns it waits in a
// first-come-first-served queue, the owner is told to give the block up
// (INV), its write-back (PUT) goes into the L2, and the block is handed to
// the next waiter from an L2 read (DATA), which the new owner acknowledges
// (DATA_ACK).
//
//  - NoSharingDirEntry / NoSharingDirDirectoryCreator: the directory machine
//    (MemOwned, CacheOwned, WritingBack, MemToCache).
//  - NoSharingCacheEntry / NoSharingCacheEntryCreator: the machine of one L1
//    block frame (Invalid, Valid, LoadingBlock, WritingBack) and the L1's
//    seven backing-store requests.
//
// Both entry kinds pop or recycle the value they handle in the transition's
// actions; a value leaves the entry's handled-value record when it is popped.
#include <cstdint>
#include <deque>

#include "Core/StateMachine.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Trellis/DirectoryCoherence/NoSharingMessages.h"
#include "Util/Reference.h"

class Cache;
class CacheBlock;
class CacheTransaction;

namespace DirectoryCoherence {
class DCController;
class DCStoreBufferState;
class DCCoherenceMonitor;
class DCOptions;
class DirectoryCoherenceCreator;
class DCCacheBlockStats;
}  // namespace DirectoryCoherence

namespace NoSharingDirectoryCoherence {

using DirectoryCoherence::DCCacheEntry;
using DirectoryCoherence::DCController;
using DirectoryCoherence::DCDirEntry;
using DirectoryCoherence::DCEntry;
using DirectoryCoherence::DCStoreBufferState;

// How a directory entry tells the caches among the senders of its requests,
// and finds the cache entry a waiting cache holds for a block (for the
// sharing-miss record). By default the caches are the store-buffer agents
// (DCStoreBufferState); a rig with components of its own installs its view.
class NoSharingCacheAgents {
 public:
  virtual ~NoSharingCacheAgents() {}
  virtual bool IsCacheAgent(DCComponent* component) const = 0;
  // The cache entry of the agent for the address, or null.
  virtual DCCacheEntry* EntryForAddress(DCComponent* agent, TrellisAddress address) const = 0;

  static const NoSharingCacheAgents& Current();
  // Not owned; null goes back to the store-buffer agents.
  static void Install(const NoSharingCacheAgents* agents);
};

// What both NoSharing creators declare: the two networks (request 0,
// trigger 1) and the shared empty action y_diisplayEntry.
class NoSharingEntryCreator : public DirectoryCoherence::DCEntryCreator {
 public:
  ~NoSharingEntryCreator() override {}

 protected:
  void DeclareNetworks() override;
  void DeclareActions() override;
};

// ---- Directory side ---------------------------------------------------------------

class NoSharingDirEntry : public DCDirEntry, public NoSharingEntry {
 public:
  typedef std::deque<DCComponent*> ComponentWaitQueue;

  // Memory (the controller) owns the block; no waiters.
  NoSharingDirEntry(DCController* controller, TrellisAddress address);
  // The same on another home component (memory), with the block's
  // statistics (may be null) and the L2 cache that serves the home.
  NoSharingDirEntry(DCComponent* home, DirectoryCoherence::DCCacheBlockStats* stats, TrellisAddress address,
                    Cache* l2);
  ~NoSharingDirEntry() override;

  DCComponent* Owner() { return _owner; }
  const DCComponent* Owner() const { return _owner; }
  void SetOwner(DCComponent* owner) { _owner = owner; }
  // Marks that the current owner has been sent its INV (at most once).
  void SetInvalidationSent();
  void ClearInvalidationSent() { _invalidationSent = false; }
  bool IsInvalidationSent() const { return _invalidationSent; }
  ComponentWaitQueue& Waiters() { return _waiters; }
  const ComponentWaitQueue& Waiters() const { return _waiters; }
  // Memory (the home component, the controller) owns the block.
  bool IsMemOwner() const { return _owner == _home; }
  DCComponent* Home() const { return _home; }
  Cache* L2() const { return _l2; }

  const StateMachine::Event& EventGET() const { return _eventGET; }  // no caller in the tree
  const StateMachine::Event& EventPUT() const { return _eventPUT; }  // no caller in the tree
  const StateMachine::Event& EventPUT_Done() const { return _eventPUT_Done; }
  const StateMachine::Event& EventPASS() const { return _eventPASS; }

  // A pending trigger first, else the head request (GET, PUT, DATA_ACK).
  void HandleOneEvent() override;

 private:
  friend class NoSharingDirDirectoryCreator;

  DCComponent* const _home;
  Cache* const _l2;
  DCComponent* _owner;
  ComponentWaitQueue _waiters;
  bool _invalidationSent;
  StateMachine::Event _eventGET;
  StateMachine::Event _eventPUT;
  StateMachine::Event _eventPUT_Done;
  StateMachine::Event _eventPASS;
  StateMachine::Event _eventDATA_Ack;
};

class NoSharingDirDirectoryCreator : public NoSharingEntryCreator {
 public:
  using DCEntryCreator::NewDCCacheEntry;
  ~NoSharingDirDirectoryCreator() override {}

 protected:
  DCDirEntry* NewDCDirEntry(DCController* controller, TrellisAddress address) override;
  void DeclareStates() override;
  void DeclareEvents() override;
  void DeclareActions() override;
  void DeclareConstraints() override;
  void DeclareTransitions() override;
  StateRef InitialState() override;
};

// ---- Cache side ---------------------------------------------------------------------

class NoSharingCacheEntry : public DCCacheEntry, public NoSharingEntry {
 public:
  typedef RefCount::Reference<CacheTransaction> TransactionRef;

  // The directory is the agent's directory controller.
  NoSharingCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block);
  // The same on another owning component, with the directory to talk to.
  NoSharingCacheEntry(DCComponent* owner, const RefCount::Reference<CacheBlock>& block, DCComponent* directory);
  ~NoSharingCacheEntry() override;

  // A directory message first, else the L1's own trigger.
  void HandleOneEvent() override;

  // "Evict": a trigger with the flush transaction, then the entry runs.
  void Flush(const TransactionRef& transaction) override;
  // Never asked by the L1: ends the run.
  void WriteBack(const TransactionRef& transaction) override;
  // "Access": a trigger with the fill transaction, then the entry runs.
  void LoadBlock(const TransactionRef& transaction) override;
  // Never asked under this protocol: end the run.
  void GetReadAccess(const TransactionRef& transaction) override;
  void GetWriteAccess(const TransactionRef& transaction) override;
  // Marks the block dirty and resumes.
  void Store(const TransactionRef& transaction) override;
  // Resumes.
  void Load(const TransactionRef& transaction) override;

  // At most one transaction waits on the protocol.
  void StoreTransaction(const TransactionRef& transaction);
  // Empties the store, then resumes what it held (nothing when empty).
  void ResumeTransaction();
  const TransactionRef& GetStoredTransaction() const { return _storedTransaction; }

  DCComponent* Directory() const { return _directory; }

  const StateMachine::Event& EventAccess() const { return _eventAccess; }
  const StateMachine::Event& EventEvict() const { return _eventEvict; }

 private:
  friend class NoSharingCacheEntryCreator;
  void RaiseEvent(const StateMachine::Event& event, const TransactionRef& transaction);

  DCComponent* const _directory;
  TransactionRef _storedTransaction;
  StateMachine::Event _eventEvict;
  StateMachine::Event _eventAccess;
  StateMachine::Event _eventData;
  StateMachine::Event _eventInvalidate;
  StateMachine::Event _eventWBAck;
};

class NoSharingCacheEntryCreator : public NoSharingEntryCreator {
 public:
  using DCEntryCreator::NewDCDirEntry;
  ~NoSharingCacheEntryCreator() override {}

 protected:
  DCCacheEntry* NewDCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block) override;
  void DeclareStates() override;
  void DeclareEvents() override;
  void DeclareActions() override;
  void DeclareConstraints() override;
  void DeclareTransitions() override;
  StateRef InitialState() override;
};

// The protocol as the framework sees it: a new creator that the caller owns
// (its row in DirectoryProtocolTable.cpp).
const DirectoryCoherence::DirectoryCoherenceCreator* MakeProtocol(DirectoryCoherence::DCOptions* options);

}  // namespace NoSharingDirectoryCoherence
