#pragma once
// Directory entries: the state a directory protocol keeps, one state machine
// per block. An entry is a StateMachine that also owns one input queue per
// protocol network; protocol messages and local triggers arrive in those
// queues, and once per cycle the entry turns the message at the head of one
// queue into an event of its machine (HandleOneEvent, written by the
// protocol). An entry handles at most one event per cycle, however often it
// is run (Exec).
//
//  - DCDirEntry: the directory side, one per block address, owned by the
//    directory controller; never made for block address 1.
//  - DCCacheEntry: the cache side, one per L1 block frame of a store-buffer
//    agent; its address is whatever block the frame holds now. It receives
//    the L1 cache's seven backing-store requests.
//
// Entries are made only by a protocol's DCEntryCreator, which declares the
// whole machine on each new entry, and run by their component's DCComponent
// mix-in.
#include <cstdint>
#include <deque>
#include <ostream>
#include <vector>

#include "Core/StateMachine.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Util/Assert.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class CacheBlock;
class CacheTransaction;

namespace DirectoryCoherence {

class DCController;
class DCStoreBufferState;
class DCCacheBlockStats;

class DCEntry : public StateMachine {
 public:
  typedef std::deque<DCCoherenceValueConstRef> ValueQueue;
  typedef std::vector<ValueQueue> ValueQueueVector;

  // No states, events or queues yet; the component runs the entry.
  explicit DCEntry(DCComponent* component);
  ~DCEntry() override;

  // "<component full name>/DCEntry(0x<address in hex>)".
  void Print(std::ostream& os) const override;
  using StateMachine::Print;

  // The block address the entry stands for.
  virtual TrellisAddress Address() const = 0;
  // Handles at most one event: chooses a queue (IsReady, in the protocol's
  // priority), maps its head message to an event and calls Handle. Does
  // nothing when every queue is empty. Removing the message is the job of
  // the transition's action (Pop or Recycle).
  virtual void HandleOneEvent() = 0;

  // Exactly n queues: extra ones go with their values, missing ones come
  // empty.
  void SetNumNetworks(int n);
  int NumNetworks() const { return static_cast<int>(_inputQueues.size()); }

  // Appends the value to the queue of its target network and makes the entry
  // ready. Always true.
  bool Push(const DCCoherenceValueConstRef& value);
  // The same, latency cycles from now (at once for 0).
  void Push(const DCCoherenceValueConstRef& value, Cycle latency);
  // The head of the network's queue, left in place; the queue must hold one.
  const DCCoherenceValueConstRef& PeekVal(int network) const {
    TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
    TRELLIS_ASSERT(!_inputQueues[network].empty());
    return _inputQueues[network].front();
  }
  bool IsReady(int network) const {
    TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
    return !_inputQueues[network].empty();
  }
  std::size_t QueueLength(int network) const {
    TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
    return _inputQueues[network].size();
  }
  // Removes the head of the network's queue and makes the entry ready.
  void Pop(int network);
  // Moves the head of the network's queue to its back and makes the entry
  // ready; a queue of one value is left alone (and the entry not made ready).
  void Recycle(int network);

  DCComponent* Component() const { return _component; }

  // Runs the entry for this cycle: one event at most. Run a second time
  // before the component's end phase, it only makes itself ready for the
  // next cycle.
  void Exec();
  // Called by the component's end phase.
  void ResetExec() { _execd = false; }
  bool Execd() const { return _execd; }

  // The message of type _MT at the head of the network's queue, left in
  // place; another type at the head ends the run.
  template <typename _MT>
  const _MT& Peek(NetworkId network) const {
    return DCCoherenceValueData<_MT>(PeekVal(network));
  }
  // Sends message, wrapped for network, from this entry's component to every
  // component of message.Destination() (in the set's order): one value, one
  // TrellisMessage per destination, each handed on after latency cycles.
  template <typename _MT>
  void SendMessage(NetworkId network, const _MT& message, uint64_t latency = 0);

  // Creation number: ready entries run in this order.
  uint64_t Serial() const { return _serial; }

 private:
  friend class DCComponent;
  static uint64_t _nextSerial;

  DCComponent* const _component;
  ValueQueueVector _inputQueues;
  bool _execd;
  // Member of the component's ready set.
  bool _ready;
  const uint64_t _serial;
};

// Sends one copy of a protocol value from sender to receiver: a message from
// the sender's networked component (output 0) to the receiver's (input 0),
// made by the sender's message maker and given to the sender's SendMessage.
void _SendMessage_Aux(DCComponent* sender, DCComponent* receiver, const TrellisValue::ConstRef& value,
                      uint64_t latency);

template <typename _MT>
void DCEntry::SendMessage(NetworkId network, const _MT& message, uint64_t latency) {
  TrellisValue::ConstRef value = DCCoherenceValue::Create<_MT>(network, message);
  for (DCComponent* receiver : message.Destination()) _SendMessage_Aux(_component, receiver, value, latency);
}

// The directory side: one entry per block address.
class DCDirEntry : public DCEntry {
 public:
  // Owned by controller; the block's statistics are the controller's
  // (DCController::NewBlockStats) and outlive the entry.
  DCDirEntry(DCController* controller, TrellisAddress address);
  // An entry on any component with statistics kept elsewhere (may be null
  // where nothing reads them).
  DCDirEntry(DCComponent* owner, DCCacheBlockStats* stats, TrellisAddress address);
  ~DCDirEntry() override;

  TrellisAddress Address() const override { return _address; }
  DCCacheBlockStats& Stats() const { return *_stats; }
  DCCacheBlockStats* StatsPtr() const { return _stats; }

 private:
  const TrellisAddress _address;
  DCCacheBlockStats* _stats;
};

// The cache side: the shadow of one L1 block frame.
class DCCacheEntry : public DCEntry {
 public:
  DCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block);
  DCCacheEntry(DCComponent* owner, const RefCount::Reference<CacheBlock>& block);
  ~DCCacheEntry() override;

  // The block address the frame holds now.
  TrellisAddress Address() const override;

  // The L1 cache's requests to its backing store, for this frame.
  virtual void Flush(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void WriteBack(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void LoadBlock(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void GetReadAccess(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void GetWriteAccess(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void Store(const RefCount::Reference<CacheTransaction>& transaction) = 0;
  virtual void Load(const RefCount::Reference<CacheTransaction>& transaction) = 0;

  const RefCount::Reference<CacheBlock>& Block() const { return _block; }

 private:
  const RefCount::Reference<CacheBlock> _block;
};

}  // namespace DirectoryCoherence
