/*
 * Builds a 2 by 2 simulator in directory coherence mode whose protocol is replaced by a test
 * protocol, so the agent tests can watch what reaches the coherence entries. Directory and cache
 * entries made by the test creators write every handled event and every fill into one shared
 * ProtocolLog and grant access requests at once; fills can be held and later finished by Release.
 * The Rig constructor must call Initialize, then UseProtocol, then BuildComponents, and it
 * collects the store-buffer agents in column-major order. Helper functions build load, store and
 * coherence-value messages, each with a fresh tag.
 */
#include "ControllerRig.h"

#include "Core/Cache/CacheBlock.h"
#include "Core/StatsPrinter.h"
#include "Core/TheSimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace ctltest {

using namespace DirectoryCoherence;

// One function-local log is shared by every entry and test in the process; each Rig constructor
// resets it, so only the newest rig's events remain.
ProtocolLog& Log() {
  static ProtocolLog log;
  return log;
}

namespace {

// Reads the current cycle from the domain of the entry's component, so a logged event can be
// compared with the rig's clock.
Cycle NowOf(const DCEntry& e) { return e.Component()->TrComponent()->GetDomain()->GetCurrentCycle(); }

// Logs and pops the head of its one queue.
class LoggingDirEntry : public DCDirEntry {
 public:
  LoggingDirEntry(DCController* controller, TrellisAddress address) : DCDirEntry(controller, address) {}
  // Handles at most one event per call: it returns if the head of queue 0 is not ready, otherwise
  // it logs a directory event and pops that head.
  void HandleOneEvent() override {
    if (!IsReady(0)) return;
    Log().handled.push_back(Handled{true, NowOf(*this), this, PeekVal(0)->GetID()});
    Pop(0);
  }
};

// Grants every request at once; fills may be held by the test.
class GrantingCacheEntry : public DCCacheEntry {
 public:
  GrantingCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block)
      : DCCacheEntry(agent, block) {}
  void HandleOneEvent() override {
    if (!IsReady(0)) return;
    Log().handled.push_back(Handled{false, NowOf(*this), this, PeekVal(0)->GetID()});
    Pop(0);
  }
  void Flush(const CacheTransactionRef& t) override {
    t->Block()->SetState(CacheBlock::BS_INVALID);
    t->Resume();
  }
  void WriteBack(const CacheTransactionRef& t) override { t->Resume(); }
  // Every fill is logged as its transaction type ID and address; when holdFills is set, the
  // transaction is parked instead of resumed, which keeps the access open until Rig::Release.
  void LoadBlock(const CacheTransactionRef& t) override {
    Log().fills.emplace_back(static_cast<int>(t->TransactionType().TypeID()), t->Address());
    if (Log().holdFills) {
      Log().held.push_back(t);
      return;
    }
    Fill(t);
  }
  // Access is granted by setting the state bit locally, without any message to the directory.
  void GetReadAccess(const CacheTransactionRef& t) override {
    t->Block()->SetStateBits(CacheBlock::BS_READABLE);
    t->Resume();
  }
  void GetWriteAccess(const CacheTransactionRef& t) override {
    t->Block()->SetStateBits(CacheBlock::BS_WRITABLE);
    t->Resume();
  }
  void Store(const CacheTransactionRef& t) override { t->Resume(); }
  void Load(const CacheTransactionRef& t) override { t->Resume(); }

  // Static so that Rig::Release can finish held transactions without an entry instance.
  static void Fill(const CacheTransactionRef& t) {
    t->Block()->SetState(CacheBlock::BS_LOADED);
    t->Resume();
  }
};

// A creator with one network, one state "Idle" that is also the initial state, and no events,
// actions or transitions.
class OneStateCreator : public DCEntryCreator {
 public:
  void DeclareNetworks() override { DeclareNetwork("net"); }
  void DeclareStates() override { DeclareState("Idle", "Nothing to do"); }
  void DeclareEvents() override {}
  void DeclareActions() override {}
  void DeclareConstraints() override {}
  void DeclareTransitions() override {}
  StateRef InitialState() override { return State("Idle"); }
};

class DirCreator : public OneStateCreator {
 public:
  DCDirEntry* NewDCDirEntry(DCController* controller, TrellisAddress address) override {
    return new LoggingDirEntry(controller, address);
  }
};

class CacheCreator : public OneStateCreator {
 public:
  DCCacheEntry* NewDCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block) override {
    return new GrantingCacheEntry(agent, block);
  }
};

void NoChecks(DCCoherenceMonitor*) {}

// Ignores the options and returns a new creator pair, using NoChecks as the monitor check.
const DirectoryCoherenceCreator* CreateCtlTest(DCOptions*) {
  return new DirectoryCoherenceCreator(new DirCreator, new CacheCreator, &NoChecks);
}

// The rig's protocol, put in place of the chosen one before any entry is
// made (the table does not hold it).
const DirectoryProtocolRow kCtlTestProtocol = {"CtlTest", &CreateCtlTest, false};

// The static wave counter is pre-incremented, so the first tag has wave 1 and tags keep rising
// across all rigs in the process.
ValueTag NextTag() {
  static Wave wave = 0;
  return ValueTag(++wave, 0, 0);
}

}  // namespace

DCCoherenceValueConstRef MakeValue(uint64_t address) {
  CtlMsg m;
  m.address = address;
  return DCCoherenceValue::Create<CtlMsg>(0, m);
}

AccessRef Access(TrellisMemoryRequest* request) {
  return AccessRef(new MemoryAccessState(RefCount::Reference<const TrellisMemoryRequest>(request), {}, false));
}
AccessRef Load(uint64_t address) {
  // Ordered requests carry the same MemLink and a fresh tag; their unordered variants below take
  // no MemLink.
  return Access(new LoadRequest(NextTag(), MemLink(0, 1, 2, 99), false, address, 64, Instruction::inB, nullptr));
}
AccessRef Store(uint64_t address) {
  return Access(new StoreFullRequest(NextTag(), MemLink(0, 1, 2, 99), true, 64, address, 7, Instruction::inInvalid));
}
AccessRef UnorderedLoad(uint64_t address) {
  return Access(new UnorderedLoadRequest(NextTag(), false, address, 64, Instruction::inB, nullptr));
}
AccessRef UnorderedStore(uint64_t address) {
  return Access(new UnorderedStoreFullRequest(NextTag(), true, 64, address, 7, Instruction::inInvalid));
}

Rig::Rig(const KeyValues& extra) : sim(nullptr), controller(nullptr) {
  // The instruction set and the stats output are set up once per process, because several rigs are
  // built in one test run.
  static bool isa = false;
  if (!isa) {
    InitializeInstructionSet();
    if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
    isa = true;
  }
  Log() = ProtocolLog();
  OptionSet o = testsupport::MakeOptions({{"-sim/coherenceMode", "directory"},
                                          {"-sim/dynamicPlacement", "trivial"},
                                          {"-sim/rows", "2"},
                                          {"-sim/cols", "2"}});
  // Extra options come after the defaults, which lets a test set L1 banks, associativity or block
  // count.
  for (const auto& p : extra) o.AddOption(p.first, p.second);
  sim = new OspreySimulator(o, "sim");
  Osprey::theSimulator = sim;
  sim->Initialize();
  // The protocol is swapped after Initialize but before BuildComponents, so every entry that is
  // built comes from the test creators.
  static_cast<DCOptions*>(sim->coherenceOptions)->UseProtocol(kCtlTestProtocol);
  sim->BuildComponents();
  controller = dynamic_cast<DCController*>(sim->coherenceController);
  // Clusters in creation order: column-major.
  for (uint32_t c = 0; c < sim->substrateColumns; c++)
    for (uint32_t r = 0; r < sim->substrateRows; r++)
      agents.push_back(
          dynamic_cast<DCStoreBufferState*>(sim->GetSubstrate()->GetStoreBuffer(Location(c, r))->coherence));
}

void Rig::Release() {
  std::vector<CacheTransactionRef> held;
  // Swapping the list out first means that any fills held again while transactions resume go into
  // a fresh list, instead of growing the vector that is being iterated.
  held.swap(Log().held);
  for (const CacheTransactionRef& t : held) GrantingCacheEntry::Fill(t);
}

// agent indexes agents in column-major order; the message runs from that agent's port 0 to the
// controller's port 0.
TrellisMessageConstRef Rig::MessageToController(const DCCoherenceValueConstRef& value, unsigned agent) {
  return sim->NewMessage(value, OutputAddress(agents[agent], nullptr, 0), InputAddress(controller, nullptr, 0),
                         nullptr);
}

}  // namespace ctltest
