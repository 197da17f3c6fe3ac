#pragma once
// The store buffer of one cluster of osprey's machine. Memory requests reach
// it through the cluster (localInput: delivered inside the cluster, handled
// at once; remoteInput: from the network switch, collected for the receive
// phase), go to their application's memory interface for wave ordering, are
// performed at once when released, and their replies wait in
// readyTransactions until the coherence state (if any) lets them go. It is
// also the network end point of its coherence state: coherence values that
// arrive are handed to the state's Handle, and the state sends through
// SendRequest. Outgoing messages leave through localOutput (source and
// destination in this cluster, not for the controller) or remoteOutput, both
// addressed to the cluster.
//
// Built by the simulator, one per cluster, as a child of the cluster; right
// after the constructor the builder sets the simulator (SetSimulator), the
// interconnect (orb), the location (the cluster's centre element) and the
// coherence state (null in coherence mode "none").
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "Core/BasicHistogram.h"
#include "Core/Component.h"
#include "Core/InputPort.h"
#include "Core/MeasuredList.h"
#include "Core/OutputPort.h"
#include "Core/OutputPortStats.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/Driver/SimpleStoreBuffer.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class MemoryInterface;
class OspreyMemoryInterface;
class OspreyMemorySimulator;

class OspreyStoreBuffer : public SimpleStoreBuffer, public AbstractCoherence::CoherenceTransactionCallbackHandler {
 public:
  // The options and statistics component "storeBuffer" that every store
  // buffer of the run shares (its statistics are machine-wide totals).
  class Options : public Component, public virtual RefCount::RefCounter {
   public:
    typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

    Options(Component* parent, const std::string& name);
    ~Options() override;

    uint32_t maxOpenCoherenceRequests;
    uint32_t inputPorts;
    uint32_t outputPortBuffers;
    uint32_t outputPortInPerCycle;
    uint32_t outputQueueLength;
    Counter totalRequestsReceived;
    bool ignoreStackOperations;
    Counter enqueuedWaveAdvances;
    Counter localMessages;
    Counter remoteMessages;
    Counter totalMessages;
    OutputPortStats localOutputPortStats;
    OutputPortStats remoteOutputPortStats;
    Histogram actualInputsPerCycle;
    bool doPrefetching;
  };

  typedef RefCount::Reference<const MemoryAccessState> AccessRef;
  typedef UnclockedInputPort<OspreyStoreBuffer> LocalInputPort;

  // cluster: the parent and the destination of every outgoing message.
  OspreyStoreBuffer(Component* cluster, Options* options, const std::string& name);
  ~OspreyStoreBuffer() override;

  // The simulator (also stored as the base's simulator).
  void SetSimulator(OspreyMemorySimulator* s);

  void AddInterface(MemoryInterface*) {}
  void RemoveInterface(MemoryInterface*) {}  // no caller in the tree

  // ---- Receiving ---------------------------------------------------------------
  void ReceiveMessage(MessageConstRef message) override;
  void ReceiveMessageCallback(InputPort* port, const MessageConstRef& message);
  // A request a processing element delivers outside the network (magic
  // memory routing).
  void MagicReceive(const MessageConstRef& message);

  // ---- The cycle -------------------------------------------------------------------
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* messages) override;
  bool DoEndCycle() override;

  // ---- Requests ------------------------------------------------------------------
  void NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) override;
  void Reset() override;
  void GenerateResponseMessages(RefCount::Reference<const TrellisMemoryRequest> request,
                                SimpleSimulator::Application* application, MessageList& responses) override;
  // Sends the replies of a finished access.
  void TransactionReady(const AccessRef& state) override;
  // The one way out, for the store buffer and its coherence state. A message
  // the output ports cannot take yet waits in outboundMessages, and the store
  // buffer runs again next cycle to offer it.
  void SendRequest(RefCount::Reference<const TrellisMessage> message);

  // ---- The bound on open store buffers (the thread does not matter) --------
  bool StoreBufferAvailable(long thread);
  void TakeStoreBuffer(long thread);
  // Never below 0.
  void ReleaseStoreBuffer(long thread);

  // ---- Steps -----------------------------------------------------------------------
  void StartWaitingWaves();
  void DistributeMessages();
  void ProcessReadyTransactions();
  void FillOutputPorts();
  void SendMessages();
  void ReceiveHelper(const MessageConstRef& message);
  // The tag that marks a stack address: its top byte (address >> 56) is 0x80.
  static constexpr unsigned kStackTagShift = 56;
  static constexpr uint64_t kStackTag = 0x80;
  // A load or full store whose address carries the stack tag.
  bool IsStackAccess(RefCount::Reference<const TrellisMemoryRequest> request) const;

  // The memory interface of the application with that asid (an osprey one).
  OspreyMemoryInterface* InterfaceOf(long asid) const;
  OspreyMemorySimulator* MemorySimulator() const { return ospreySimulator; }

  QueuedOutputPort* localOutput;
  QueuedOutputPort* remoteOutput;
  LocalInputPort* localInput;
  BoundedClockedInputPort* remoteInput;
  Component* theCluster;
  std::list<RefCount::Reference<const WaveAdvanceRequest>> waveAdvanceQueue;
  std::list<AccessRef> readyTransactions;
  MeasuredList<TrellisMessageConstRef> outboundMessages;
  Options* options;
  AbstractCoherence::StoreBufferState* coherence;

 private:
  // Releases the whole ready list (no coherence state).
  void ReleaseAll();

  OspreyMemorySimulator* ospreySimulator;
  MessageVector scratch;
  // The memory interfaces by asid, looked up once.
  mutable std::vector<OspreyMemoryInterface*> interfaces;
  // The four ports live inside the store buffer, built in this order;
  // localOutput, remoteOutput, localInput and remoteInput name them.
  QueuedOutputPort localOutputPort;
  QueuedOutputPort remoteOutputPort;
  BoundedClockedInputPort remoteInputPort;
  LocalInputPort localInputPort;
};
