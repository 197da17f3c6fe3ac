/*
 * Builds and drives a FunctionalSimulator inside the test process. SetUpIsa runs once per process:
 * it fills the opcode tables and swaps the test classes in for source, return, sink, load and
 * store. NewSimulator then builds and initialises a simulator and makes it the one whose cycle
 * stamps the sink records. LoadNative loads a fixture, and RunSimulator sets the simulation up and
 * runs it. Every recording sink appends to one process-wide vector of Sunk records, which
 * NewSimulator empties, so the calls must come in that order.
 */
#include "tests/Functional/GliderTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Core/DebugSwitches.h"
#include "Core/StatsPrinter.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Ops/OpBase.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"
#include "tests/Support/Fixtures.h"
#include "tests/Support/Options.h"
#include "tests/Support/TestOpcodes.h"

namespace glidertest {
namespace {

// The domain whose CurrentCycle stamps each sink record. It is set by NewSimulator; while it is
// null, records get cycle 0.
Domain* current = nullptr;

// Emits an unordered 64-bit load of input 0 + imm; the reply comes back
// through Fire2 to the consumers of output 0.
class TestLoad : public Instruction {
 public:
  // Set 0 fires on input A alone and sends its request to memory through output B. The reply set
  // reads its word from input A.
  explicit TestLoad(const _ENCODED_INSTRUCTION* e) : Instruction(1, 1, 1, 1, e) {
    JoinClass(Trellis::AlphaInstructionClass);
    JoinClass(Trellis::AlphaLoadInstructionClass);
    SetInvocationInputSet0(inA);
    SetInvocationInputSet1();
    SetInvocationInputSet2();
    SetInvocationOutputSet0(InvocationSet::Memory, outB);
    SetInvocationOutputSet1();
    SetInvocationOutputSet2();
  }
  void Fire0(const InputSet& in, OutputSet& out) override {
    // The address is input A's data plus the immediate; for example, data 4096 with immediate 0
    // reads 4096.
    const uint64_t address = OpBase::DataOperand(in, inA) + immediate;
    // The request is a 64-bit unordered load with input A's tag, and its reply comes back on port
    // inB.
    out[outB] = new UnorderedLoadRequest(in[inA]->tag, false, address, 64, inB, nullptr);
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  // Gets the loaded word on input A and passes on word + 1000 under input A's value; a stored 77
  // arrives at the consumers as 1077.
  void Fire2(const InputSet& in, OutputSet& out) override {
    out[outA] = new TrellisDataValue(in[inA], OpBase::DataOperand(in, inA) + 1000);
  }
};

// Emits an unordered 64-bit store of input 0 at input 1 + imm; its answer
// goes to the consumers of output 0.
class TestStore : public Instruction {
 public:
  // Set 0 waits for both the value on input A and the base address on input B before it fires.
  explicit TestStore(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 1, e) {
    SetInvocationInputSet0(inA, inB);
    SetInvocationInputSet1();
    SetInvocationInputSet2();
    SetInvocationOutputSet0(InvocationSet::Memory, outB);
    SetInvocationOutputSet1();
    SetInvocationOutputSet2();
  }
  void Fire0(const InputSet& in, OutputSet& out) override {
    const uint64_t address = OpBase::DataOperand(in, inB) + immediate;
    // Writes 64 bits of input A's data at input B's data plus the immediate, under input A's tag.
    out[outB] = new UnorderedStoreFullRequest(in[inA]->tag, true, 64, address, OpBase::DataOperand(in, inA), inA);
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

}  // namespace

// A function-local static, so the vector exists on first use and is shared by every recorder and
// every test in the process.
std::vector<Sunk>& SunkValues() {
  static std::vector<Sunk> values;
  return values;
}

// The done flag makes every call after the first return at once. The flavour, the factory
// replacements and the recorder are therefore installed only once.
void SetUpIsa() {
  static bool done = false;
  if (done) return;
  done = true;
  Flavour::Set(Flavour::GLIDER);
  InitializeInstructionSet();
  using testsupport::TestReturn;
  using testsupport::TestSink;
  using testsupport::TestSource;
  // Each sink firing records its own id, the data on input A and the current cycle.
  TestSink::SetRecorder([](const TestSink& sink, const Instruction::InputSet& in) {
    const Cycle now = current != nullptr ? current->CurrentCycle : 0;
    SunkValues().push_back(Sunk{sink.id, OpBase::DataOperand(in, Instruction::inA), now});
  });
  InstructionFactory::Replace(OP_func_start, "TestSource", &CreateOpcodeClass<TestSource>);
  InstructionFactory::Replace(OP_isret, "TestReturn", &CreateOpcodeClass<TestReturn>);
  InstructionFactory::Replace(OP_sink, "TestSink", &CreateOpcodeClass<TestSink>);
  InstructionFactory::Replace(OP_ldq, "TestLoad", &CreateOpcodeClass<TestLoad>);
  InstructionFactory::Replace(OP_stq, "TestStore", &CreateOpcodeClass<TestStore>);
  // A stats printer is created only if no output has been set yet.
  if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
}

// For example, "add" becomes the path FixturePath gives for "glider_add.fx".
std::string Fixture(const std::string& name) { return testsupport::FixturePath("glider_" + name + ".fx"); }

OptionSet Options(const std::vector<std::pair<std::string, std::string>>& pairs) {
  return testsupport::EntryOptions(pairs);
}

// SetUpIsa comes first, so that building components finds the test opcode classes. SunkValues is
// emptied so that an earlier test's records cannot match. current is set only after
// BuildComponents.
FunctionalSimulator* NewSimulator(const std::vector<std::pair<std::string, std::string>>& options) {
  SetUpIsa();
  SunkValues().clear();
  OptionSet set = Options(options);
  FunctionalSimulator* sim = new FunctionalSimulator(set, "sim");
  DeclareDebugSwitches(sim);
  sim->Initialize();
  sim->BuildComponents();
  current = sim;
  return sim;
}

// argv is "native" followed by the inputs, ending in a null. The char pointers point into words,
// which lives until the load returns. The environment holds only TERM=dumb. If the fixture fails
// to load, the process aborts.
void LoadNative(FunctionalSimulator* sim, const std::string& fixture, const std::vector<std::string>& inputs) {
  std::vector<std::string> words{"native"};
  for (const std::string& w : inputs) words.push_back(w);
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  char term[] = "TERM=dumb";
  char* envp[] = {term, nullptr};
  const std::string fx = Fixture(fixture);
  if (!sim->LoadExecutable(fx.c_str(), "native", argv.data(), envp)) {
    std::fprintf(stderr, "fixture %s does not load\n", fx.c_str());
    std::abort();
  }
}

void RunSimulator(FunctionalSimulator* sim) {
  sim->SetUpSimulation();
  sim->RunSimulation();
}

}  // namespace glidertest
