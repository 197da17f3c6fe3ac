// The definitions of AbstractCoherence.h. The contract between osprey's
// store buffers and a coherence protocol.
#include "Trellis/Coherence/AbstractCoherence.h"

#include <cstdio>

#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace AbstractCoherence {

// ---- StoreBufferState ----------------------------------------------------------------

StoreBufferState::StoreBufferState(TrellisNetworkedComponent* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name), inputPort(nullptr), storeBuffer(nullptr) {
  // The parent's location is copied once, at construction; a later change to the parent's location
  // is not followed.
  location = parent != nullptr ? parent->location : Location(0, 0);
  autoAcceptMessages = true;
  JoinClass(Trellis::MemorySystemComponent);
  JoinClass(Trellis::CoherenceStoreBufferStateComponent);
  // The port's callback forwards each message to ReceiveMessage. storeBuffer starts null and must
  // be set before the first arrival, or the assertion there fires.
  inputPort = MakeChild<Port>(this, this, &StoreBufferState::ReceiveMessageCallBack, "inputPort");
}

StoreBufferState::~StoreBufferState() {}

void StoreBufferState::ReceiveMessage(MessageConstRef message) {
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->ReceiveMessage(message);
}

void StoreBufferState::ReceiveMessageCallBack(InputPort*, const MessageConstRef& message) { ReceiveMessage(message); }

// ---- Controller ------------------------------------------------------------------------

Controller::Controller(Component* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name), inputPort(nullptr), options(nullptr), stats(nullptr), simulator(nullptr) {
  JoinClass(Trellis::MemorySystemComponent);
  JoinClass(Trellis::CoherenceControllerComponent);
  inputPort = MakeChild<Port>(this, this, &Controller::ReceiveMessageCallBack, "inputPort");
  // This port, unlike the store-buffer state's, is scheduled externally, and the callback reaches
  // whatever ReceiveMessage the concrete protocol defines.
  inputPort->SetDoScheduleExternally(true);
}

Controller::~Controller() {}

// By default no address ever counts as a miss, so a protocol that does not override this shows
// every warming access as a hit.
bool Controller::DoL2AccessAndCheckMiss(uint64_t) { return false; }

void Controller::ReceiveMessageCallBack(InputPort*, const MessageConstRef& message) { ReceiveMessage(message); }

// ---- Options and Stats -------------------------------------------------------------------

Options::Options(Component* parent) : Component(parent, "coherence") {}

Options::~Options() {}

// The base accepts any number of store buffers; a protocol whose per-store-buffer counts come from
// more than one option overrides this.
void Options::RequireMachineFits(uint64_t) const {}

Stats::Stats(Component* parent)
    : Component(parent, "coherence"),
      l2MissRate(0),
      l1MissRate(0),
      l2HitCount(0),
      l2MissCount(0),
      l1HitCount(0),
      l1MissCount(0),
      visL2HitCount(0),
      visL2MissCount(0),
      visL1HitCount(0),
      visL1MissCount(0),
      accessCount(0),
      transactionCount(0),
      latency(TwoResolutionBuckets::Standard()),
      averageLatency(0) {
  // Only these ten are registered; the four visualisation counters are never added, which is why
  // they are not printed.
  AddStat(&latency, "latency");
  AddStat(&averageLatency, "averageLatency");
  AddStat(&transactionCount, "transactionCount");
  AddStat(&accessCount, "accessCount");
  AddStat(&l1HitCount, "l1HitCount");
  AddStat(&l1MissCount, "l1MissCount");
  AddStat(&l1MissRate, "l1MissRate");
  AddStat(&l2HitCount, "l2HitCount");
  AddStat(&l2MissCount, "l2MissCount");
  AddStat(&l2MissRate, "l2MissRate");
}

Stats::~Stats() {}

void Stats::Compute() {
  // The +1 keeps the rate defined when nothing has been counted: 0 misses and 0 hits give 0/1 = 0,
  // and 3 misses with 6 hits give 3/10 = 0.3, not 1/3. The counters are converted to double first,
  // so the division is not an integer division.
  l2MissRate = static_cast<float>(static_cast<double>(l2MissCount) /
                                  (static_cast<double>(l2MissCount) + static_cast<double>(l2HitCount) + 1.0));
  l1MissRate = static_cast<float>(static_cast<double>(l1MissCount) /
                                  (static_cast<double>(l1MissCount) + static_cast<double>(l1HitCount) + 1.0));
}

L1Stats::L1Stats(Component* parent)
    : Stats(parent),
      loadCount(0),
      storeCount(0),
      storeRatio(0),
      storeHitCount(0),
      storeMissCount(0),
      loadHitCount(0),
      loadMissCount(0),
      twoHopTransactionCount(0),
      oneHopTransactionCount(0),
      loadLatency(TwoResolutionBuckets::Standard()),
      averageLoadLatency(0),
      storeLatency(TwoResolutionBuckets::Standard()),
      averageStoreLatency(0),
      storeMissRate(0),
      loadMissRate(0),
      neighborHitCount(0) {
  // Registered after the base constructor's ten. The rates and averages start at 0 and stay there
  // unless the protocol computes them.
  AddStat(&loadCount, "loadCount");
  AddStat(&storeCount, "storeCount");
  AddStat(&storeRatio, "storeRatio");
  AddStat(&storeHitCount, "storeHitCount");
  AddStat(&storeMissCount, "storeMissCount");
  AddStat(&loadHitCount, "loadHitCount");
  AddStat(&loadMissCount, "loadMissCount");
  AddStat(&twoHopTransactionCount, "twoHopTransactionCount");
  AddStat(&oneHopTransactionCount, "oneHopTransactionCount");
  AddStat(&loadLatency, "loadLatency");
  AddStat(&averageLoadLatency, "averageLoadLatency");
  AddStat(&storeLatency, "storeLatency");
  AddStat(&averageStoreLatency, "averageStoreLatency");
  AddStat(&storeMissRate, "storeMissRate");
  AddStat(&loadMissRate, "loadMissRate");
  AddStat(&neighborHitCount, "neighborHitCount");
}

L1Stats::~L1Stats() {}

// ---- MemoryTransaction ---------------------------------------------------------------------

MemoryTransaction::MemoryTransaction(OspreyStoreBuffer* sb, const RefCount::Reference<const MemoryAccessState>& access)
    : accessState(access), storeBuffer(sb), lineAddress(0) {
  // Both the access and its request must be valid before the request's kind is read; a kind
  // without a line ends the run.
  TRELLIS_ASSERT(access.isValid() && access->request.isValid());
  if (!KindOfMemoryRequest(access->request->Class()).hasLine)
    SIM_CRASH("Illegal memory request type in coherence transaction.");
  // The whole request address is kept, not aligned to a line.
  lineAddress = access->request->address;
}

MemoryTransaction::~MemoryTransaction() {}

const char* MemoryTransaction::ToString(std::string& s) const {
  std::string access;
  // An access state that is not valid prints as an empty string.
  if (accessState.isValid()) accessState->ToString(access);
  char buf[64];
  // 64 bytes is ample for ", 0x" followed by at most 16 hex digits.
  std::snprintf(buf, sizeof buf, ", 0x%llx", static_cast<unsigned long long>(lineAddress));
  s = "MemoryTransaction ";
  s += access;
  s += buf;
  // The pointer returned points into s and is valid only while s is unchanged.
  return s.c_str();
}

}  // namespace AbstractCoherence
