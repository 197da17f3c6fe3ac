#pragma once
// A small machine for the core's tests: a simulator with applications, an
// interconnect that delivers every message at once (placing an instance on
// the element of its static instruction at the first delivery), one
// processing element per static instruction, a memory interface that keeps
// what it gets, a few opcode classes of the tests' own and a builder of
// decoded programs.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Dataflow/SimpleProcessingElement.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Isa/Ops/OpBase.h"

namespace dftest {

// ---- Opcode classes of the tests ---------------------------------------------

// Add: S0 {in0, in1} -> Data out0; out0 = in0 + in1 with the tag of in0.
class TestAdd : public Instruction {
 public:
  explicit TestAdd(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Three-input add: S0 {in0, in1, in2} -> Data out0.
class TestAdd3 : public Instruction {
 public:
  explicit TestAdd3(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Pass: S0 {in0} -> Data out0; a copy of in0 (function sources, stub
// receives and sends).
class TestPass : public Instruction {
 public:
  explicit TestPass(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Two ways to fire: S0 {in0} -> out0 = in0 + 1, S1 {in1} -> out0 = in1 + 2.
class TestTwoSets : public Instruction {
 public:
  explicit TestTwoSets(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet& in, OutputSet& out) override;
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Indirect send: S0 {in0} -> Indirect on automatic out0. The destination is
// the record's immediate, the offset its extraInstructions; regNum 1 names
// the destination by id, 0 by pc; isForFunctionCall marks a function pc.
class TestSend : public Instruction {
 public:
  explicit TestSend(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// A load request kind of the tests' own (class id 3).
class TestLoadRequest : public TrellisMemoryRequest {
 public:
  TestLoadRequest(const ValueTag& tag, const MemLink& link, uint64_t address, InstructionState* state)
      : TrellisMemoryRequest(tag, link, address, Instruction::inB, state) {
    JoinClass(Trellis::LoadRequest);
  }
};

// Load: 1+1 / 1+1; S0 {in0} -> Memory out1 (a request for address in0),
// S2 {in1} -> Data out0 (a copy of the reply).
class TestLoad : public AlphaLoadInstruction {
 public:
  explicit TestLoad(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet& in, OutputSet& out) override;
};

// A store: 2+0 / 0+0, S0 {in0, in1} -> none (class id 6: never zero-filled).
class TestStore : public AlphaStoreInstruction {
 public:
  explicit TestStore(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet&, OutputSet&) override {}
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Writes a value of a class the distribution does not know (id 0).
class TestOdd : public Instruction {
 public:
  explicit TestOdd(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Registers the test classes in place of the real ones: Add, AddI (three
// inputs), func_start/stub_receive/stub_send/isret/src/nop (pass), is
// (send), ldq (load), stq (store), mnop (two sets), probe (odd).
void RegisterTestClasses();

// ---- Programs -------------------------------------------------------------------

// Builds a decoded program in memory; the arrays live as long as the builder.
class ProgramBuilder {
 public:
  struct Inst {
    _ENCODED_INSTRUCTION rec{};
    std::vector<std::vector<_ENCODED_PRODUCER>> ins;
    std::vector<std::vector<_ENCODED_CONSUMER>> outs;
  };
  struct Func {
    _ENCODED_FUNCTION rec{};
    std::string name;
  };

  // A new instruction with nIn input lists and nOut output lists; its id.
  int Add(FxOpCode op, unsigned nIn, unsigned nOut, int lineno = 0);
  // Wires output port o of p to input port i of c (both lists).
  void Wire(int p, unsigned o, int c, unsigned i);
  _ENCODED_INSTRUCTION& Rec(int id) { return insts[id].rec; }
  int Function(const std::string& name, int first, PC pc, int stubID = 0, bool native = false, bool isMain = false);

  _ENCODED_PROGRAM* Build();

  std::vector<Inst> insts;
  std::vector<Func> funcs;

 private:
  _ENCODED_PROGRAM program{};
  std::vector<_ENCODED_INSTRUCTION> recs;
  std::vector<_ENCODED_FUNCTION> frecs;
  std::vector<std::vector<_EncodedProducerList>> inLists;
  std::vector<std::vector<_EncodedConsumerList>> outLists;
};

// ---- The machine ------------------------------------------------------------------

class TestProcessingElement : public SimpleProcessingElement {
 public:
  TestProcessingElement(Component* parent, const std::string& name) : SimpleProcessingElement(parent, name) {}
  void AddInstruction(InstructionState* inst) {
    instructions.push_back(inst);
    inst->AttachToProcessingElement(this);
  }
  using AbstractProcessingElement::fireQueue;
};

// Keeps every message it receives.
class TestMemoryInterface : public TrellisNetworkedComponent {
 public:
  TestMemoryInterface(Component* parent, const std::string& name) : TrellisNetworkedComponent(parent, name) {}
};

class TestSimulator;

class TestInterconnect : public AbstractInterconnect {
 public:
  TestInterconnect(Component* parent, TestSimulator* sim) : AbstractInterconnect(parent, "interconnect"), sim(sim) {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  // Every message handed over, in order (while record is set; otherwise
  // only counted).
  std::vector<TrellisMessageConstRef> delivered;
  bool record = true;
  uint64_t count = 0;

 private:
  TestSimulator* sim;
};

class TestSimulator : public Domain, public DataflowSimulator {
 public:
  struct Application {
    InstructionList* list = nullptr;
    TestMemoryInterface* memory = nullptr;
    std::vector<TestProcessingElement*> elements;  // one per static instruction
    long executions = 0;
  };
  struct Execution {
    InstructionID id;
    ThreadID thread;
    long application;
  };

  TestSimulator();
  ~TestSimulator() override;

  // Loads a program as a new application: its list, memory interface and
  // one processing element per instruction. Returns the application id.
  long Load(_ENCODED_PROGRAM* program);
  // Makes the domain ready for cycles (after every Load).
  void Start();
  // Sends value to input of instruction id of the application of its asid.
  void Inject(InstructionID id, unsigned input, TrellisValue::ConstRef value);
  // Runs cycles until nothing is scheduled (at most limit cycles).
  void Run(int limit = 50);

  InstructionList* List(long app) { return apps[app].list; }
  Instruction* Inst(long app, InstructionID id) { return apps[app].list->instructions[id]; }

  // DataflowSimulator
  std::size_t ApplicationCount() const override { return apps.size(); }
  InstructionList* ApplicationInstructions(long app) override { return apps[app].list; }
  TrellisNetworkedComponent* ApplicationMemoryInterface(long app) override { return apps[app].memory; }
  unsigned ReplicateInst() const override { return replicateInst; }
  bool StrictInstructionAccounting() const override { return strictInstructionAccounting; }
  bool SplashCompatibility() const override { return splashCompatibility; }
  bool DecoupleStores() const override { return true; }
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
  void RecordInstructionExecution(const InstructionState* inst, long application) override;
  void CatchFluxionOutput(const InstructionState* source, TrellisDataValue::ConstRef value) override;
  void ReceiveStubValue(Instruction* inst, TrellisValue::Ref value) override;

  std::vector<Application> apps;
  TestInterconnect* interconnect;
  unsigned replicateInst = 64;
  bool strictInstructionAccounting = true;
  bool splashCompatibility = false;

  std::vector<Execution> executions;
  std::vector<std::pair<const InstructionState*, TrellisDataValue::ConstRef>> caught;
  std::vector<std::pair<Instruction*, TrellisValue::Ref>> stubValues;
};

// The data value carried by a message.
uint64_t DataOf(const TrellisMessageConstRef& m);

}  // namespace dftest
