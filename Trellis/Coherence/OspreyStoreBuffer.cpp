// The definitions of OspreyStoreBuffer.h. The store buffer of one cluster of
// osprey's machine.
#include "Trellis/Coherence/OspreyStoreBuffer.h"

#include "Core/OptionLimits.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
// True only for the two unordered request classes. These skip the thread check on the fast-load
// path and never get a protocol prefetch.
bool IsUnordered(const TrellisValue& v) {
  return v.IsA(Trellis::UnorderedLoadRequest) || v.IsA(Trellis::UnorderedStoreFullRequest);
}
}  // namespace

// ---- Options ----------------------------------------------------------------------------------

OspreyStoreBuffer::Options::Options(Component* parent, const std::string& name)
    : Component(parent, name),
      maxOpenCoherenceRequests(0),
      inputPorts(0),
      outputPortBuffers(0),
      outputPortInPerCycle(0),
      outputQueueLength(0),
      totalRequestsReceived(0),
      ignoreStackOperations(false),
      enqueuedWaveAdvances(0),
      localMessages(0),
      remoteMessages(0),
      totalMessages(0),
      localOutputPortStats(this, "localMessages"),
      remoteOutputPortStats(this, "remoteMessages"),
      actualInputsPerCycle(TwoResolutionBuckets::Standard()),
      doPrefetching(true) {
  // Ports and their buffers are built per store buffer (at most 1024; the
  // buffers of its two output ports at most 2^19 over the machine); the
  // queue and the open requests are capacities (at most 2^20 and 2^32 - 1).
  // None of the capacities may be 0.
  AddOption(&maxOpenCoherenceRequests, "maxOpenCoherenceRequests", 10000u).Count(OptionLimits::kNoCountBound);
  // One value sizes both input ports: the bounded remote port and the unclocked local port.
  AddOption(&inputPorts, "inputPorts", 4u).Count(OptionLimits::kMaxPartsPerOwner);
  // One value gives both output ports their buffer count. The per-machine check counts it once for
  // each store buffer.
  AddOption(&outputPortBuffers, "outputPortBuffers", 4u)
      .OutputPortBuffers()
      .PerMachine(OptionLimits::MachinePart::kStoreBuffers, "buffers per output port",
                  OptionLimits::kMaxSwitchBuffersPerMachine);
  // The number of messages each output port takes per cycle, shared by the local and remote ports.
  AddOption(&outputPortInPerCycle, "outputPortInPerCycle", 4u);
  AddOption(&outputQueueLength, "outputQueueLength", 2u).Count(OptionLimits::kMaxPerCycleOrQueue);
  AddOption(&ignoreStackOperations, "ignoreStackOperations", false);
  AddOption(&doPrefetching, "doPrefetching", true);
  // These statistics live on the shared Options component, so every counter accumulates over all
  // store buffers built with it.
  AddStat(&enqueuedWaveAdvances, "enqueuedWaveAdvances");
  AddStat(&totalRequestsReceived, "totalRequestsReceived");
  AddStat(&actualInputsPerCycle, "actualInputsPerCycle");
  AddStat(&totalMessages, "totalMessages");
  AddStat(&localMessages, "localMessages");
  AddStat(&remoteMessages, "remoteMessages");
}

OspreyStoreBuffer::Options::~Options() {}

// ---- Construction ------------------------------------------------------------------------------

namespace {
// The options, which the ports below are built from, must be given.
OspreyStoreBuffer::Options* Given(OspreyStoreBuffer::Options* o) {
  // Asserting inside the initializer list runs before the port members dereference opts for their
  // sizes. The constructor body would run too late to catch a null.
  TRELLIS_ASSERT(o != nullptr);
  return o;
}
}  // namespace

// The four port pointers store the addresses of members that are constructed later in the list.
// Only the address is taken at that point.
OspreyStoreBuffer::OspreyStoreBuffer(Component* cluster, Options* opts, const std::string& name)
    : SimpleStoreBuffer(cluster, name),
      localOutput(&localOutputPort),
      remoteOutput(&remoteOutputPort),
      localInput(&localInputPort),
      remoteInput(&remoteInputPort),
      theCluster(cluster),
      options(Given(opts)),
      coherence(nullptr),
      ospreySimulator(nullptr),
      localOutputPort(this, opts->outputPortInPerCycle, opts->outputQueueLength, opts->outputPortBuffers,
                      &opts->localOutputPortStats, "localOutput"),
      remoteOutputPort(this, opts->outputPortInPerCycle, opts->outputQueueLength, opts->outputPortBuffers,
                       &opts->remoteOutputPortStats, "remoteOutput"),
      remoteInputPort(this, opts->inputPorts, 0, "remoteInput"),
      localInputPort(this, this, &OspreyStoreBuffer::ReceiveMessageCallback, opts->inputPorts, "localInput",
                     nullptr) {
  SchedulePriority(1000);
  remoteInput->SetDoScheduleExternally(true);
  localInput->SetDoScheduleExternally(true);
}

OspreyStoreBuffer::~OspreyStoreBuffer() {}

void OspreyStoreBuffer::SetSimulator(OspreyMemorySimulator* s) {
  // Both simulators must exist. The base one is cached in the inherited simulator field, which
  // InterfaceOf and the response generation read.
  TRELLIS_ASSERT(s != nullptr && s->MemoryBaseSimulator() != nullptr);
  ospreySimulator = s;
  simulator = s->MemoryBaseSimulator();
}

void OspreyStoreBuffer::Reset() {}

// A filled slot is returned at once. Otherwise the application's memory interface must be an
// osprey one, and the vector grows with null slots to hold it. For example, the first lookup of
// asid 3 in an empty vector resizes it to 4 entries, leaving slots 0 to 2 null.
OspreyMemoryInterface* OspreyStoreBuffer::InterfaceOf(long asid) const {
  if (asid >= 0 && static_cast<std::size_t>(asid) < interfaces.size() && interfaces[asid] != nullptr)
    return interfaces[asid];
  TRELLIS_ASSERT(simulator != nullptr);
  SimpleSimulator::Application* app = simulator->GetApplication(asid);
  // The cache vector is mutable, so this const lookup can fill it.
  OspreyMemoryInterface* mi = dynamic_cast<OspreyMemoryInterface*>(app->memoryInterface);
  TRELLIS_ASSERT(mi != nullptr);
  if (interfaces.size() <= static_cast<std::size_t>(asid)) interfaces.resize(asid + 1, nullptr);
  interfaces[asid] = mi;
  return mi;
}

// ---- Receiving -----------------------------------------------------------------------------------

void OspreyStoreBuffer::ReceiveMessageCallback(InputPort*, const MessageConstRef& message) { ReceiveMessage(message); }

void OspreyStoreBuffer::ReceiveMessage(MessageConstRef message) {
  // The inner message is read without accepting it from the port. Acceptance happens only if the
  // fast path takes the message.
  TrellisMessageConstRef inner = UnwrapMessageSafely(message).downcast_or_abort<TrellisMessage>();
  const TrellisValue& value = *inner->value;
  // Fast-load path: with the fastLoads option on, a request the interface says can fire is handled
  // immediately instead of waiting for the receive and distribute phases.
  if (value.IsA(Trellis::MemoryRequest) && simulator->fastLoads) {
    OspreyMemoryInterface* mi = InterfaceOf(value.tag.asid);
    RefCount::Reference<const TrellisMemoryRequest> request =
        inner->value.static_downcast<const TrellisMemoryRequest>();
    // A request of a thread the interface does not know yet waits for the
    // ordinary path (the ordering cannot judge it).
    const bool known = IsUnordered(value) || mi->threadInterfaces.count(value.tag.thread) != 0;
    // RequestCanFire is consulted only for unordered requests or threads the interface already
    // knows; anything else falls through to the ordinary path.
    if (known && mi->RequestCanFire(request)) {
      simulator->fastLoadsExecuted++;
      // The message is accepted, its delivery recorded and then handled. Schedule(1) makes the
      // store buffer run next cycle for any transactions the handling made ready.
      AcceptMessageSafely(message);
      ospreySimulator->RecordMessageDelivery(inner, this);
      mi->Handle(inner);
      Schedule(1);
      return;
    }
  }
  // The ordinary path goes through the clocked component's receive.
  ClockedComponent::ReceiveMessage(message);
}

// Magic-routed requests bypass the ports: there is no unwrap and no acceptance. They wait in
// receivedMessages for the next DistributeMessages.
void OspreyStoreBuffer::MagicReceive(const MessageConstRef& message) {
  TrellisMessageConstRef m = message.downcast_or_abort<TrellisMessage>();
  Schedule(1);
  ospreySimulator->RecordMessageDelivery(m, this);
  receivedMessages.push_back(message);
  options->totalRequestsReceived++;
}

void OspreyStoreBuffer::ReceiveHelper(const MessageConstRef& message) {
  // Port messages are unwrapped and accepted together here, unlike the fast path.
  MessageConstRef inner = UnwrapAndAcceptMessageSafely(message);
  ospreySimulator->RecordMessageDelivery(inner.downcast_or_abort<TrellisMessage>(), this);
  receivedMessages.push_back(inner);
  options->totalRequestsReceived++;
}

// The messages handed in by the base are merged with those collected on the remote input, and each
// goes through ReceiveHelper. Scheduling happens only if something arrived. The method returns
// true in every case.
bool OspreyStoreBuffer::DoReceive(MessageVector* messages) {
  scratch.clear();
  // Scratch was cleared first, so after the swap the caller's vector is left empty.
  scratch.swap(*messages);
  for (const MessageConstRef& m : remoteInput->Messages()) scratch.push_back(m);
  remoteInput->Clear();
  for (const MessageConstRef& m : scratch) ReceiveHelper(m);
  const bool any = !scratch.empty();
  scratch.clear();
  if (any) Schedule(1);
  return true;
}

// ---- The cycle -----------------------------------------------------------------------------------

bool OspreyStoreBuffer::DoStartCycle() {
  // The order matters. Queued wave advances start first, then received messages are distributed,
  // which may add ready transactions. Those are processed before the ports are filled from the
  // outbound queue and the ports send.
  StartWaitingWaves();
  DistributeMessages();
  ProcessReadyTransactions();
  FillOutputPorts();
  SendMessages();
  return true;
}

bool OspreyStoreBuffer::DoEndCycle() {
  // receivedMessages is not checked here because MagicReceive and DoReceive schedule on arrival.
  if (!outboundMessages.empty() || !readyTransactions.empty() || !waveAdvanceQueue.empty()) Schedule(1);
  return true;
}

void OspreyStoreBuffer::StartWaitingWaves() {
  // Queued advances start in FIFO order while the machine-wide open count is below the bound, and
  // each one taken raises the count. For example, with bound 4 and 3 open, one starts and the loop
  // stops at 4.
  while (!waveAdvanceQueue.empty() && StoreBufferAvailable(0)) {
    RefCount::Reference<const WaveAdvanceRequest> head = waveAdvanceQueue.front();
    Perform(head, simulator->GetApplication(head->tag.asid));
    TakeStoreBuffer(head->tag.thread);
    waveAdvanceQueue.pop_front();
  }
}

// Each message is dispatched by class. Memory requests go to their interface for ordering, dummy
// values are dropped, coherence values go to the protocol, and any other class ends the run.
void OspreyStoreBuffer::DistributeMessages() {
  uint64_t handled = 0;
  for (std::size_t i = 0; i < receivedMessages.size(); ++i) {
    TrellisMessageConstRef m = receivedMessages[i].static_downcast<const TrellisMessage>();
    RecordRecievedAsFlightData(m);
    const TrellisValue& value = *m->value;
    if (value.IsA(Trellis::MemoryRequest)) {
      RefCount::Reference<const TrellisMemoryRequest> request = m->value.static_downcast<const TrellisMemoryRequest>();
      // Handle may release requests back into NotifyReadyRequest during this call.
      InterfaceOf(value.tag.asid)->Handle(m);
      // No prefetch without a protocol to start it in (it would stay in the
      // ready list), and none for the stack accesses that skip the protocol.
      if (options->doPrefetching && coherence != nullptr && !IsUnordered(value) &&
          !(options->ignoreStackOperations && IsStackAccess(request))) {
        // The prefetch entry carries no replies and is offered to the protocol at once, before the
        // interface releases the real request.
        readyTransactions.push_back(AccessRef(new MemoryAccessState(request, MessageList(), true)));
        ProcessReadyTransactions();
      }
    } else if (value.IsA(Trellis::TrellisDummyValue) || value.IsA(Trellis::TrellisDummyPingValue)) {
      // Stands for the rest of a line's data; nothing to do.
    } else if (value.IsA(Trellis::TrellisCoherenceValue)) {
      // Coherence traffic is legal only when a protocol exists; in mode "none" it ends the run
      // here.
      TRELLIS_ASSERT(coherence != nullptr);
      coherence->Handle(m);
    } else {
      SIM_CRASH("Illegal message type %u\n", static_cast<unsigned>(value.Class()));
    }
    handled++;
  }
  // size() is reread on every iteration, so anything appended during the loop is handled before
  // the clear.
  receivedMessages.clear();
  // The count covers every class handled, dummies included.
  options->actualInputsPerCycle.Increment(handled);
}

// Transactions start in FIFO order while the protocol's open count is below
// maxOpenCoherenceRequests. Without a protocol the loop never runs.
void OspreyStoreBuffer::ProcessReadyTransactions() {
  while (!readyTransactions.empty() && coherence != nullptr &&
         coherence->OpenRequestCount() < options->maxOpenCoherenceRequests) {
    // Taken off before it is handled, so that a nested call (a protocol that
    // finishes within StartRequest) never starts it twice.
    AccessRef head = readyTransactions.front();
    readyTransactions.pop_front();
    // The class's kind decides the route: transaction-starting requests go to StartRequest, and
    // the rest send their replies at once.
    if (KindOfMemoryRequest(head->request->Class()).startsTransaction)
      coherence->StartRequest(this, head);
    else
      TransactionReady(head);
  }
  // What the bound holds back is looked at again next cycle, until the open
  // count has fallen: the caller may be the memory interface releasing
  // requests within another component's phase, after which nothing else
  // would run this store buffer again.
  if (!readyTransactions.empty() && coherence != nullptr) Schedule(1);
}

// This is used only without a protocol. It drains the whole list regardless of any bound, sending
// each entry's replies.
void OspreyStoreBuffer::ReleaseAll() {
  while (!readyTransactions.empty()) {
    AccessRef head = readyTransactions.front();
    readyTransactions.pop_front();
    TransactionReady(head);
  }
}

// ---- Requests ------------------------------------------------------------------------------------

bool OspreyStoreBuffer::IsStackAccess(RefCount::Reference<const TrellisMemoryRequest> request) const {
  // Only plain loads and full stores qualify; the unordered classes are distinct and return false.
  const unsigned c = request->Class();
  if (c != Trellis::LoadRequest && c != Trellis::StoreFullRequest) return false;
  // The check compares the address bits above kStackTagShift with kStackTag.
  return (request->address >> kStackTagShift) == kStackTag;
}

// The interface calls this when it releases a request. The replies are generated at once, and only
// their sending differs between routes. Stack bypass sends immediately, the protocol route queues
// under the bound, and without a protocol ReleaseAll flushes everything, including earlier
// entries.
void OspreyStoreBuffer::NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) {
  TRELLIS_ASSERT(simulator != nullptr);
  SimpleSimulator::Application* app = simulator->GetApplication(request->tag.asid);
  MessageList replies;
  if (coherence != nullptr) {
    if (options->ignoreStackOperations && IsStackAccess(request)) {
      // Performed and released at once, without the protocol.
      GenerateResponseMessages(request, app, replies);
      TransactionReady(AccessRef(new MemoryAccessState(request, replies, false)));
      return;
    }
    GenerateResponseMessages(request, app, replies);
    readyTransactions.push_back(AccessRef(new MemoryAccessState(request, replies, false)));
    ProcessReadyTransactions();
    return;
  }
  GenerateResponseMessages(request, app, replies);
  readyTransactions.push_back(AccessRef(new MemoryAccessState(request, replies, false)));
  ReleaseAll();
}

void OspreyStoreBuffer::GenerateResponseMessages(RefCount::Reference<const TrellisMemoryRequest> request,
                                                 SimpleSimulator::Application* application, MessageList& responses) {
  const unsigned c = request->Class();
  // Only with a store-buffer bound do these classes adjust the machine-wide open count before the
  // base builds the replies.
  if (ospreySimulator->BoundStoreBuffers() != 0) {
    switch (c) {
      case Trellis::WaveAdvanceRequest: {
        options->enqueuedWaveAdvances++;
        // The new advance joins the back of the queue. When a slot is free, the oldest queued
        // advance gets its replies now, and that may be an earlier one rather than this request.
        waveAdvanceQueue.push_back(request.static_downcast<const WaveAdvanceRequest>());
        if (StoreBufferAvailable(request->tag.thread)) {
          RefCount::Reference<const WaveAdvanceRequest> oldest = waveAdvanceQueue.front();
          waveAdvanceQueue.pop_front();
          SimpleStoreBuffer::GenerateResponseMessages(oldest, application, responses);
        } else {
          // The advance stays queued, and StartWaitingWaves picks it up in a later cycle.
          Schedule(1);
          ReleaseStoreBuffer(request->tag.thread);
        }
        return;
      }
      case Trellis::ThreadCreateRequest: {
        RefCount::Reference<const ThreadCreateRequest> create = request.static_downcast<const ThreadCreateRequest>();
        // This store buffer is recorded as the owner of the new thread's starting wave before the
        // slot is taken.
        InterfaceOf(request->tag.asid)->SetStoreBufferForWave(create->threadID, create->startingWave, this);
        TakeStoreBuffer(request->tag.thread);
        break;
      }
      case Trellis::ThreadDestroyRequest:
        // A destroyed thread must belong to this store buffer.
        TRELLIS_ASSERT(InterfaceOf(request->tag.asid)->GetStoreBuffer(request, request->tag, Location(0, 0)) == this);
        ReleaseStoreBuffer(request->tag.thread);
        break;
      default:
        break;
    }
  }
  SimpleStoreBuffer::GenerateResponseMessages(request, application, responses);
  if (c == Trellis::ThreadCreateRequest) {
    // The base keeps only 32 bits of maxOpenWaves for the new thread.
    InterfaceOf(request->tag.asid)->OpenThread(request.static_downcast<const ThreadCreateRequest>()->threadID);
  }
}

// Each reply is recorded and restamped, then either delivered straight to an element (magic
// routing) or sent through the network. A prefetch entry has no replies, so nothing is sent.
void OspreyStoreBuffer::TransactionReady(const AccessRef& state) {
  for (const TrellisMessageConstRef& reply : state->responses) {
    RecordCreationAsFlightData(reply);
    ospreySimulator->ResetMessageForSend(reply);
    if (ospreySimulator->MagicMemoryRouting()) {
      TrellisNetworkedComponent* dst = reply->dst.dst;
      TRELLIS_ASSERT(dst != nullptr);
      AbstractProcessingElement* element = nullptr;
      // The destination is either an element or an instruction state whose current element
      // receives the reply. Anything else fails the assertion.
      if (dst->IsA(Trellis::ProcessingElement)) {
        element = static_cast<AbstractProcessingElement*>(dst);
      } else {
        TRELLIS_ASSERT(dst->IsA(Trellis::InstructionState));
        element = static_cast<InstructionState*>(dst)->currentProcessingElement;
      }
      TRELLIS_ASSERT(element != nullptr);
      ospreySimulator->MagicDeliver(element, reply);
    } else {
      SendRequest(reply);
    }
  }
}

// ---- Sending ---------------------------------------------------------------------------------------

void OspreyStoreBuffer::SendRequest(RefCount::Reference<const TrellisMessage> message) {
  const TrellisNetworkedComponent* dst = message->dst.dst;
  // Messages addressed to this store buffer or its protocol loop back through ReceiveMessage and
  // never use a port.
  if (dst == this || (coherence != nullptr && dst == coherence)) {
    ReceiveMessage(message);
    return;
  }
  outboundMessages.push_back(message);
  // The send is tried immediately instead of waiting for the next start-cycle phase.
  FillOutputPorts();
  SendMessages();
  // A message the ports could not take yet is offered again next cycle: the
  // caller may be a protocol's or another store buffer's phase, after which
  // nothing else would run this store buffer again.
  if (!outboundMessages.empty()) Schedule(1);
}

void OspreyStoreBuffer::FillOutputPorts() {
  while (!outboundMessages.empty()) {
    TrellisMessageConstRef m = outboundMessages.front();
    // A message that waits is restamped on each retry, so it leaves with current locations.
    ospreySimulator->ResetMessageForSend(m);
    // A message is local when source and destination share a fixed cluster and the destination is
    // not a coherence controller. For example, a reply to an element in this cluster goes local,
    // while a request to a controller in this cluster goes remote.
    const bool local = m->metaData.srcFixedClusterLoc == m->metaData.dstFixedClusterLoc &&
                       !(m->dst.dst != nullptr && m->dst.dst->IsA(Trellis::CoherenceControllerComponent));
    QueuedOutputPort* port = local ? localOutput : remoteOutput;
    // Sending stops at the first refusal to keep FIFO order. A later message never passes a
    // blocked head, even one bound for the other port.
    if (!port->TryToSendMessage(m, theCluster)) break;
    RecordCreationAsFlightData(m);
    outboundMessages.pop_front();
    // Counting happens only once a port has taken the message.
    options->totalMessages++;
    if (local)
      options->localMessages++;
    else
      options->remoteMessages++;
  }
}

void OspreyStoreBuffer::SendMessages() {
  localOutput->SendMessages();
  remoteOutput->SendMessages();
}

// ---- The bound on open store buffers -------------------------------------------------------

bool OspreyStoreBuffer::StoreBufferAvailable(long) {
  // A bound of 0 means no limit. With bound 8, an open count of 7 is available and 8 is not.
  const uint64_t bound = ospreySimulator->BoundStoreBuffers();
  return bound == 0 || ospreySimulator->OpenStoreBuffers() < bound;
}

// The increment is unconditional; only StoreBufferAvailable consults the bound.
void OspreyStoreBuffer::TakeStoreBuffer(long) { ospreySimulator->OpenStoreBuffers()++; }

void OspreyStoreBuffer::ReleaseStoreBuffer(long) {
  uint64_t& open = ospreySimulator->OpenStoreBuffers();
  if (open > 0) open--;
  // Scheduling lets queued wave advances retry in the next StartWaitingWaves.
  Schedule(1);
}
