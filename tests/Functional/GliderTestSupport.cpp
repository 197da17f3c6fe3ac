#include "tests/Functional/GliderTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Core/StatsPrinter.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Isa/InstructionFactory.h"
#include "Trellis/Isa/Ops/OpBase.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"

namespace glidertest {
namespace {

Domain* current = nullptr;

class TestSource : public Instruction {
 public:
  explicit TestSource(const _ENCODED_INSTRUCTION* e) : Instruction(0, 1, 1, 0, e) {
    SetInvocationInputSet0(inA);
    SetInvocationInputSet1();
    SetInvocationInputSet2();
    SetInvocationOutputSet0(InvocationSet::Data, outA);
    SetInvocationOutputSet1();
    SetInvocationOutputSet2();
  }
  void Fire0(const InputSet& in, OutputSet& out) override {
    out[outA] = new TrellisDataValue(in[inA].downcast_or_abort<TrellisDataValue>());
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

class TestReturn : public Instruction {
 public:
  explicit TestReturn(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 0, 1, e) {
    SetInvocationInputSet0(inA, inB);
    SetInvocationInputSet1();
    SetInvocationInputSet2();
    SetInvocationOutputSet0(InvocationSet::Indirect, outA);
    SetInvocationOutputSet1();
    SetInvocationOutputSet2();
  }
  void Fire0(const InputSet& in, OutputSet& out) override {
    TrellisValue::ConstRef carried(new TrellisDataValue(in[inA].downcast_or_abort<TrellisDataValue>()));
    out[outA] = new TrellisIndirectValue(carried, OpBase::DataOperand(in, inB), 0, TrellisIndirectValue::UseID,
                                         false);
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

class TestSink : public Instruction {
 public:
  explicit TestSink(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 0, 0, e) {
    SetInvocationInputSet0(inA);
    SetInvocationInputSet1();
    SetInvocationInputSet2();
    SetInvocationOutputSet0();
    SetInvocationOutputSet1();
    SetInvocationOutputSet2();
  }
  void Fire0(const InputSet& in, OutputSet&) override {
    const Cycle now = current != nullptr ? current->CurrentCycle : 0;
    SunkValues().push_back(Sunk{id, OpBase::DataOperand(in, inA), now});
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Emits an unordered 64-bit load of input 0 + imm; the reply comes back
// through Fire2 to the consumers of output 0.
class TestLoad : public Instruction {
 public:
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
    const uint64_t address = OpBase::DataOperand(in, inA) + immediate;
    out[outB] = new UnorderedLoadRequest(in[inA]->tag, false, address, 64, inB, nullptr);
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet& in, OutputSet& out) override {
    out[outA] = new TrellisDataValue(in[inA], OpBase::DataOperand(in, inA) + 1000);
  }
};

// Emits an unordered 64-bit store of input 0 at input 1 + imm; its answer
// goes to the consumers of output 0.
class TestStore : public Instruction {
 public:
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
    out[outB] = new UnorderedStoreFullRequest(in[inA]->tag, true, 64, address, OpBase::DataOperand(in, inA), inA);
  }
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

}  // namespace

std::vector<Sunk>& SunkValues() {
  static std::vector<Sunk> values;
  return values;
}

void SetUpIsa() {
  static bool done = false;
  if (done) return;
  done = true;
  Flavour::Set(Flavour::GLIDER);
  Instruction::InitializeISA();
  InstructionFactory::Replace(OP_func_start, "TestSource", &CreateOpcodeClass<TestSource>);
  InstructionFactory::Replace(OP_isret, "TestReturn", &CreateOpcodeClass<TestReturn>);
  InstructionFactory::Replace(OP_sink, "TestSink", &CreateOpcodeClass<TestSink>);
  InstructionFactory::Replace(OP_ldq, "TestLoad", &CreateOpcodeClass<TestLoad>);
  InstructionFactory::Replace(OP_stq, "TestStore", &CreateOpcodeClass<TestStore>);
  if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
}

std::string Fixture(const std::string& name) {
  return std::string(TRELLIS_BINARY_DIR_PATH) + "/fixtures/glider_" + name + ".fx";
}

OptionSet Options(const std::vector<std::pair<std::string, std::string>>& pairs) {
  OptionSet o;
  o.AddOption("_COMMAND_LINE", "test command line");
  o.AddOption("USER", "tester");
  o.AddOption("PWD", "/somewhere");
  for (const auto& p : pairs) o.AddOption("-" + p.first, p.second);
  return o;
}

FunctionalSimulator* NewSimulator(const std::vector<std::pair<std::string, std::string>>& options) {
  SetUpIsa();
  SunkValues().clear();
  OptionSet set = Options(options);
  FunctionalSimulator* sim = new FunctionalSimulator(set, "sim");
  SimOutput::ProcessCommandLine(sim);
  sim->Initialize();
  sim->BuildComponents();
  current = sim;
  return sim;
}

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

CapturedTrace::CapturedTrace() : file(std::tmpfile()) {
  SimOutput::SetTrace(file);
  SimOutput::SetDebug(file);
}

CapturedTrace::~CapturedTrace() {
  SimOutput::SetTrace(stderr);
  SimOutput::SetDebug(stderr);
  std::fclose(file);
}

std::string CapturedTrace::Text() {
  std::fflush(file);
  std::string s;
  std::rewind(file);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
  return s;
}

int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (std::size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) n++;
  return n;
}

}  // namespace glidertest
