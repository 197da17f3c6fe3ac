#pragma once
// The contract between osprey's store buffers and a coherence protocol.
// Every protocol has one store-buffer state per cluster (its L1 side, child
// of the cluster's store buffer), one controller for the machine (its
// directory and L2 side), one options and one statistics component (both
// "coherence", children of the simulator) and one transaction per access it
// works on. A store buffer starts an access with StartRequest; the protocol
// answers, exactly once per access, through the handler's TransactionReady.
#include <cstdint>
#include <string>

#include "Core/BasicHistogram.h"
#include "Core/Component.h"
#include "Core/InputPort.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class OspreyStoreBuffer;
class OspreyMemorySimulator;

namespace AbstractCoherence {

class Options;
class Stats;

// The way back from a protocol to the store buffer that started an access.
class CoherenceTransactionCallbackHandler {
 public:
  virtual void TransactionReady(const RefCount::Reference<const MemoryAccessState>& access) = 0;
};

// The L1 side of a protocol in one cluster. Its own class is 6 (it joins 0,
// 9 and 6). Messages for it never reach the protocol directly: they join the
// store buffer's incoming messages and come back through Handle.
class StoreBufferState : public TrellisNetworkedComponent {
 public:
  typedef UnclockedInputPort<StoreBufferState> Port;

  // parent: the cluster's store buffer (its location is copied; (0,0)
  // without a parent).
  StoreBufferState(TrellisNetworkedComponent* parent, const std::string& name);
  ~StoreBufferState() override;

  virtual void KickInTheHead() {}
  virtual void Initialize() = 0;
  virtual void StartRequest(CoherenceTransactionCallbackHandler* handler,
                            const RefCount::Reference<const MemoryAccessState>& access) = 0;
  virtual uint32_t OpenRequestCount() = 0;
  virtual void Reset() = 0;
  virtual bool IsEmpty() = 0;
  virtual bool Handle(RefCount::Reference<const TrellisMessage> message) = 0;
  virtual void SetStats(AbstractCoherence::Stats* stats) = 0;
  virtual void SetOptions(AbstractCoherence::Options* options) = 0;

  // Passes the message to the store buffer's ReceiveMessage.
  void ReceiveMessage(MessageConstRef message) override;
  using TrellisNetworkedComponent::Handle;

  void ReceiveMessageCallBack(InputPort* port, const MessageConstRef& message);
  InputPort* GetInputPort() { return inputPort; }

  // 10000000 arrivals a cycle; each arrival takes a slot of its cycle.
  Port* inputPort;
  OspreyStoreBuffer* storeBuffer;
};

// The directory and L2 side of a protocol. Its own class is 7 (it joins 0,
// 9 and 7).
class Controller : public TrellisNetworkedComponent {
 public:
  typedef UnclockedInputPort<Controller> Port;

  Controller(Component* parent, const std::string& name);
  ~Controller() override;

  virtual void Reset() {}
  virtual void Initialize() = 0;
  virtual bool IsEmpty() = 0;
  // The Alpha engine's data accesses while warming caches; true on a miss.
  virtual bool DoL2AccessAndCheckMiss(uint64_t address);

  void SetStats(AbstractCoherence::Stats* s) { stats = s; }
  void SetOptions(AbstractCoherence::Options* o) { options = o; }
  void SetSimulator(OspreyMemorySimulator* s) { simulator = s; }
  void ReceiveMessageCallBack(InputPort* port, const MessageConstRef& message);
  InputPort* GetInputPort() { return inputPort; }

  // Scheduled externally: the cluster reserves the slots of an arrival ahead.
  Port* inputPort;
  AbstractCoherence::Options* options;
  AbstractCoherence::Stats* stats;
  OspreyMemorySimulator* simulator;
};

// The options component "coherence" of a protocol; declares nothing itself.
class Options : public Component {
 public:
  explicit Options(Component* parent);
  ~Options() override;
  // Refuses, naming the option, a count of what the protocol builds per
  // store buffer that no one option's value gives (a cache's ports: per bank
  // times its banks) whose total over the machine's storeBuffers passes the
  // bounds of Core/OptionLimits.h. A count that is one option's value notes
  // its total where it is declared (OptionLimits::Declared::PerMachine).
  virtual void RequireMachineFits(uint64_t storeBuffers) const;
};

// The statistics component "coherence" shared by every protocol.
class Stats : public Component {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

  explicit Stats(Component* parent);
  ~Stats() override;

  void L1Hit() {
    l1HitCount++;
    visL1HitCount++;
  }
  void L1Miss() {
    l1MissCount++;
    visL1MissCount++;
  }
  void L2Hit() {
    l2HitCount++;
    visL2HitCount++;
  }
  void L2Miss() {
    l2MissCount++;
    visL2MissCount++;
  }

  // The two miss rates, misses / (misses + hits + 1).
  void Compute() override;

  float l2MissRate;
  float l1MissRate;
  Counter l2HitCount;
  Counter l2MissCount;
  Counter l1HitCount;
  Counter l1MissCount;
  // Per visualisation period; not printed.
  Counter visL2HitCount;
  Counter visL2MissCount;
  Counter visL1HitCount;
  Counter visL1MissCount;
  Counter accessCount;
  Counter transactionCount;
  Histogram latency;
  float averageLatency;
};

// The statistics of the protocols with a private L1 per cluster (simple,
// aggressive and sharing): after the base's ten, these sixteen, in this
// order. Each protocol computes the rates and averages itself.
class L1Stats : public Stats {
 public:
  explicit L1Stats(Component* parent);
  ~L1Stats() override;

  Counter loadCount;
  Counter storeCount;
  float storeRatio;
  Counter storeHitCount;
  Counter storeMissCount;
  Counter loadHitCount;
  Counter loadMissCount;
  Counter twoHopTransactionCount;
  Counter oneHopTransactionCount;
  Histogram loadLatency;
  float averageLoadLatency;
  Histogram storeLatency;
  float averageStoreLatency;
  float storeMissRate;
  float loadMissRate;
  Counter neighborHitCount;
};

// One access a protocol works on. lineAddress is the request's whole address;
// protocols align it themselves.
class MemoryTransaction : public Printable,
                          public virtual RefCount::RefCounter,
                          public virtual FreeListAllocatedBase<0> {
 public:
  REFCOUNT_TYPES(MemoryTransaction);

  // Loads, full stores, swaps, compare-and-swaps, test-and-sets and the
  // unordered load and store; any other kind ends the run.
  MemoryTransaction(OspreyStoreBuffer* storeBuffer, const RefCount::Reference<const MemoryAccessState>& access);
  ~MemoryTransaction() override;

  // "MemoryTransaction <access>, 0x<lineAddress>".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  const RefCount::Reference<const TrellisMemoryRequest>& GetRequest() const { return accessState->request; }

 private:
  AllocationTracker<MemoryTransaction> __tracker;

 public:
  RefCount::Reference<const MemoryAccessState> accessState;
  OspreyStoreBuffer* storeBuffer;
  uint64_t lineAddress;
};

}  // namespace AbstractCoherence
