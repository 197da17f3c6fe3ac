#pragma once
// The entry-scheduling mix-in of the directory coherence mode. A clocked
// component that hosts directory-protocol entries (the directory controller,
// every store-buffer agent) inherits DCComponent beside its coherence base:
//  - an entry that gains input (or must run again) is made ready
//    (EntryReady), which schedules the component for the next cycle;
//  - the owner's start phase calls SendReadyMessages, then ExecReadyEntries:
//    every ready entry runs once (DCEntry::Exec), in entry creation order;
//  - the owner's end phase calls ResetExecdEntries;
//  - messages and entry inputs with a latency wait in two delay queues (a
//    near-future ring of 16 cycles) and are released in the start phase of
//    the cycle they fall due in, messages before pushes.
// The mix-in owns no entries; the owners create, find and delete them.
//
// Messages are built through a DCMessageMaker, the seam between the
// framework and the simulator: in osprey it is the simulator's NewMessage
// (SetSimulator installs that), tests install a fake (SetMessageMaker).
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Core/ScheduledQueue.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Util/FreeListAllocated.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class Component;
class CoherenceMesh;
class OspreyMemorySimulator;

namespace DirectoryCoherence {

class DCEntry;
class DCCoherenceMonitor;

// Makes the TrellisMessage of one copy of a protocol message and records the
// delivery of a message to its receiver. NewMessage does not send: the caller
// hands the message on.
class DCMessageMaker {
 public:
  virtual ~DCMessageMaker() {}
  virtual TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                            const InputAddress& dst) = 0;
  virtual void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) = 0;
};

// The message maker of osprey: the simulator's NewMessage (no sending
// instruction) and RecordMessageDelivery.
class DCSimulatorMessageMaker : public DCMessageMaker {
 public:
  DCSimulatorMessageMaker() : _dataflow(nullptr), _memory(nullptr) {}
  void Bind(DataflowSimulator* dataflow, OspreyMemorySimulator* memory) {
    _dataflow = dataflow;
    _memory = memory;
  }
  TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                    const InputAddress& dst) override;
  void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) override;

 private:
  DataflowSimulator* _dataflow;
  OspreyMemorySimulator* _memory;
};

class DCComponent {
 public:
  // A value waiting to be pushed into an entry.
  class DelayedPushEntry : public FreeListAllocated, public RefCount::RefCounter {
   public:
    REFCOUNT_TYPES(DelayedPushEntry);
    DelayedPushEntry(DCEntry* entry, const DCCoherenceValueConstRef& value, uint64_t sequence)
        : _entry(entry), _value(value), _sequence(sequence) {}
    ~DelayedPushEntry() override {}

    DCEntry* _entry;
    DCCoherenceValueConstRef _value;
    // Order of issue: the order of the records within one cycle's slot.
    uint64_t _sequence;
  };
  typedef DelayedPushEntry::Ref DelayedPushEntryRef;
  typedef DelayedPushEntry::ConstRef DelayedPushEntryConstRef;

  struct MessageOrder {
    bool operator()(const TrellisMessageConstRef& a, const TrellisMessageConstRef& b) const {
      return a->Id() < b->Id();
    }
  };
  struct PushOrder {
    bool operator()(const DelayedPushEntryConstRef& a, const DelayedPushEntryConstRef& b) const {
      return a->_sequence < b->_sequence;
    }
  };
  typedef ScheduledQueue<TrellisMessageConstRef, OrderedFutureBucket<TrellisMessageConstRef, MessageOrder>>
      MessageDelayQueue;
  typedef ScheduledQueue<DelayedPushEntryConstRef, OrderedFutureBucket<DelayedPushEntryConstRef, PushOrder>>
      PushDelayQueue;
  typedef std::vector<DCEntry*> EntryDeque;
  typedef std::vector<DCEntry*> EntrySet;

  explicit DCComponent(DCCoherenceMonitor* monitor);
  DCComponent(const DCComponent&) = delete;
  DCComponent& operator=(const DCComponent&) = delete;
  virtual ~DCComponent();

  // Puts a message on its way now.
  virtual void TransmitMessage(const TrellisMessageConstRef& message) = 0;
  // The networked component that is the owner itself.
  virtual TrellisNetworkedComponent* TrComponent() = 0;
  virtual const TrellisNetworkedComponent* TrComponent() const = 0;

  bool HasReadyEntries() const { return !_readyEntries.empty(); }
  // The entry has input waiting (or must run again): it runs in the next
  // cycle; the component is scheduled for it.
  void EntryReady(DCEntry* e);
  // The entry handled an event since the last end phase.
  void EntryExecd(DCEntry* e) { _execdEntries.push_back(e); }
  // Pushes value into entry now (latency 0) or latency cycles from now.
  void DelayPush(DCEntry* entry, const DCCoherenceValueConstRef& value, Cycle latency);
  // Transmits msg now (latency 0) or latency cycles from now.
  void SendMessage(const TrellisMessageConstRef& msg, Cycle latency);
  // Tells the monitor, when there is one, of an address an entry touched.
  void MonitorAddressThisCycle(TrellisAddress address);

  // The start phase: SendReadyMessages, then ExecReadyEntries.
  void SendReadyMessages();
  void ExecReadyEntries();
  // The end phase.
  void ResetExecdEntries();
  // Drops the ready and executed lists (clearing the entries' per-cycle
  // marks) and everything delayed; resets the monitor. An owner calls it
  // before it deletes its entries.
  void Reset();

  DCCoherenceMonitor* GetMonitor() const { return _monitor; }
  // The mesh the component sits on (the assembly's view of it).
  const CoherenceMesh* Mesh() const { return _mesh; }
  // The simulator builds and records this component's messages.
  template <class Simulator>
  void SetSimulator(Simulator* sim) {
    _simMaker.Bind(sim, sim);
    _messageMaker = &_simMaker;
  }
  // The assembly's view of the mesh (not owned).
  void SetMesh(const CoherenceMesh* mesh) { _mesh = mesh; }
  // The same simulator and mesh as another component (a store-buffer agent
  // takes its controller's).
  void UseSimulatorOf(const DCComponent& other) {
    _mesh = other._mesh;
    _simMaker = other._simMaker;
    _messageMaker = &_simMaker;
  }
  // Another message maker (a test's); not owned.
  void SetMessageMaker(DCMessageMaker* maker) { _messageMaker = maker; }
  // A new message of one copy of a protocol message (through the maker).
  TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                    const InputAddress& dst);
  // Records the delivery of a message the owner takes in (through the maker).
  void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver);

  // Creation number of the component: destination sets go by it.
  uint64_t Serial() const { return _serial; }
  // The current cycle of TrComponent()'s domain.
  Cycle Now() const;

  const EntryDeque& ExecdEntries() const { return _execdEntries; }
  const EntrySet& ReadyEntries() const { return _readyEntries; }
  const MessageDelayQueue& MessageDelays() const { return _msgDelayQueue; }
  const PushDelayQueue& PushDelays() const { return _pushDelayQueue; }

 private:
  static uint64_t _nextSerial;

  DCCoherenceMonitor* _monitor;
  EntryDeque _execdEntries;
  // Entries with input waiting, each once (DCEntry marks membership); run in
  // ascending entry serial number.
  EntrySet _readyEntries;
  EntrySet _runScratch;
  MessageDelayQueue _msgDelayQueue;
  PushDelayQueue _pushDelayQueue;
  const CoherenceMesh* _mesh;
  DCSimulatorMessageMaker _simMaker;
  DCMessageMaker* _messageMaker;
  uint64_t _pushSequence;
  const uint64_t _serial;
};

// Orders components by creation.
struct DCComponentOrder {
  bool operator()(const DCComponent* a, const DCComponent* b) const { return a->Serial() < b->Serial(); }
};
// The destinations of a protocol message, in component creation order.
typedef std::set<DCComponent*, DCComponentOrder> DCComponentSet;

// "{ name, name }": the full names of the members' networked components in
// the set's order; an empty set prints "{ " and " }".
void PrintDCComponentSet(std::ostream& os, const DCComponentSet& set);

}  // namespace DirectoryCoherence
