#pragma once
// A small rig for the sharing protocol's store-buffer side: a domain "sim"
// with the protocol's options and statistics, a controller stand-in, one or
// more store-buffer states whose way out (SendValue) is recorded instead of
// sent, and a store-buffer stand-in that records every TransactionReady.
// Controller messages are scripted: the test builds the value and hands it
// to the state's Handle as a message from the controller.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/SharingCoherence/SharingCacheLine.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace sharingtest {

typedef std::vector<std::pair<std::string, std::string>> KeyValues;
typedef RefCount::Reference<const MemoryAccessState> AccessRef;
typedef RefCount::Reference<const TrellisValue> ValueRef;
typedef SharingCoherence::CacheLine Line;

using testsupport::MakeOptions;

// The controller's place in the machine: only an address for messages.
class FakeController : public AbstractCoherence::Controller {
 public:
  FakeController(Component* parent, const std::string& name) : AbstractCoherence::Controller(parent, name) {}
  void Initialize() override {}
  bool IsEmpty() override { return true; }
};

// Records the accesses the protocol completes.
class FakeStoreBuffer : public AbstractCoherence::CoherenceTransactionCallbackHandler {
 public:
  void TransactionReady(const AccessRef& access) override { ready.push_back(access); }
  std::vector<AccessRef> ready;
};

struct Sent {
  ValueRef value;
  TrellisNetworkedComponent* dst;
  unsigned Class() const { return value->Class(); }
  const TrellisCoherenceValue& Coherence() const { return static_cast<const TrellisCoherenceValue&>(*value); }
};

// A store-buffer state whose messages are recorded, not sent.
class RecordingState : public SharingCoherence::StoreBufferState {
 public:
  using SharingCoherence::StoreBufferState::StoreBufferState;
  void SendValue(const ValueRef& value, TrellisNetworkedComponent* dst) override { sent.push_back(Sent{value, dst}); }
  std::vector<Sent> sent;
};

struct Rig {
  explicit Rig(const KeyValues& kv = {}, unsigned stateCount = 1, uint32_t rows = 8, uint32_t columns = 8)
      : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<SharingCoherence::Options>(&sim, false);
    stats = MakeChild<SharingCoherence::Stats>(&sim);
    options->Initialize(rows, columns);
    controller = MakeChild<FakeController>(&sim, "SharingCoherenceController");
    for (unsigned i = 0; i < stateCount; i++) {
      char name[32];
      std::snprintf(name, sizeof name, "%02u-00", i);
      TrellisNetworkedComponent* holder = MakeChild<TrellisNetworkedComponent>(&sim, std::string("storeBuffer") + name);
      RecordingState* s = MakeChild<RecordingState>(holder, controller, options, stats, std::string("cache") + name);
      s->Initialize();
      states.push_back(s);
    }
    state = states[0];
    sim.UpdateNames();
  }

  static AccessRef Access(TrellisMemoryRequest* request, bool prefetch = false) {
    return AccessRef(new MemoryAccessState(RefCount::Reference<const TrellisMemoryRequest>(request), {}, prefetch));
  }
  // Every request gets a tag of its own (a new wave).
  static ValueTag NextTag() {
    static Wave wave = 0;
    return ValueTag(++wave, 0, 0);
  }
  static AccessRef Load(uint64_t address, bool prefetch = false) {
    return Access(new LoadRequest(NextTag(), MemLink(0, 1, 2, 99), false, address, 64, Instruction::inB, nullptr),
                  prefetch);
  }
  static AccessRef Store(uint64_t address, bool prefetch = false) {
    return Access(new StoreFullRequest(NextTag(), MemLink(0, 1, 2, 99), true, 64, address, 7, Instruction::inInvalid),
                  prefetch);
  }
  static AccessRef TestAndSet(uint64_t address) {
    return Access(new TestAndSetRequest(NextTag(), MemLink(0, 1, 2, 99), address, Instruction::inB));
  }

  // Starts an access on state i, as its store buffer does.
  AccessRef Start(const AccessRef& a, unsigned i = 0) {
    states[i]->StartRequest(&storeBuffer, a);
    return a;
  }
  // Hands a value from the controller to state i.
  void Deliver(const ValueRef& v, unsigned i = 0) {
    states[i]->Handle(TrellisMessageConstRef(
        new TrellisMessage(v, OutputAddress(controller, nullptr, 0), InputAddress(states[i], nullptr, 0))));
  }
  // The coherence value of what state i sent last.
  SharingCoherence::CoherenceValueRef Last(unsigned i = 0) {
    return states[i]->sent.back().value.static_downcast<const TrellisCoherenceValue>();
  }
  // Grants the request that state i sent last (shared for a read request).
  void GrantLast(unsigned i = 0) {
    SharingCoherence::CoherenceValueRef request = Last(i);
    if (request->Class() == Trellis::ReadSharedRequest)
      Deliver(ValueRef(new SharingCoherence::ReadSharedGrant(request)), i);
    else
      Deliver(ValueRef(new WriteExclusiveGrant(request)), i);
  }

  SharingCoherence::CacheLineSet& SetOf(uint64_t address, unsigned i = 0) {
    return *states[i]->GetCacheLineSet(address);
  }
  // The state of the valid line of address, or INVALID when none holds it.
  Line::State LineState(uint64_t address, unsigned i = 0) {
    const Line* l = SetOf(address, i).GetLine(options->CacheLineAddress(address));
    return l == nullptr ? Line::INVALID : l->state;
  }

  Domain sim;
  SharingCoherence::Options* options;
  SharingCoherence::Stats* stats;
  FakeController* controller;
  std::vector<RecordingState*> states;
  RecordingState* state;
  FakeStoreBuffer storeBuffer;
};

}  // namespace sharingtest
