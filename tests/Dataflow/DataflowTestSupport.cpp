#include "DataflowTestSupport.h"

#include <cstring>

#include "Trellis/Isa/InstructionFactory.h"
#include "Util/OptionSet.h"

namespace dftest {

using OpBase::DataOperand;

TestAdd::TestAdd(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 0, e) {
  SetInvocationInputSet0(inA, inB);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
void TestAdd::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + DataOperand(in, inB));
}

TestAdd3::TestAdd3(const _ENCODED_INSTRUCTION* e) : Instruction(3, 0, 1, 0, e) {
  SetInvocationInputSet0(inA, inB, inC);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
void TestAdd3::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + DataOperand(in, inB) + DataOperand(in, inC));
}

TestPass::TestPass(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
void TestPass::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = new TrellisDataValue(in[inA].downcast_or_abort<TrellisDataValue>());
}

TestTwoSets::TestTwoSets(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1(inB);
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1(InvocationSet::Data, outA);
  SetInvocationOutputSet2();
}
void TestTwoSets::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + 1);
}
void TestTwoSets::Fire1(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inB, DataOperand(in, inB) + 2);
}

TestSend::TestSend(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 0, 1, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Indirect, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
void TestSend::Fire0(const InputSet& in, OutputSet& out) {
  TrellisValue::ConstRef carried(new TrellisDataValue(in[inA].downcast_or_abort<TrellisDataValue>()));
  out[outA] = new TrellisIndirectValue(
      carried, immediate, static_cast<uint64_t>(static_cast<int64_t>(extraInstructions)),
      regNum == 1 ? TrellisIndirectValue::UseID : TrellisIndirectValue::UsePC, isForFunctionCall != 0);
}

TestLoad::TestLoad(const _ENCODED_INSTRUCTION* e) : AlphaLoadInstruction(1, 1, 1, 1, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1();
  SetInvocationInputSet2(inB);
  SetInvocationOutputSet0(InvocationSet::Memory, outB);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2(InvocationSet::Data, outA);
}
void TestLoad::Fire0(const InputSet& in, OutputSet& out) {
  out[outB] = new TestLoadRequest(in[inA]->tag, link, DataOperand(in, inA), nullptr);
}
void TestLoad::Fire2(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inB, DataOperand(in, inB));
}

TestStore::TestStore(const _ENCODED_INSTRUCTION* e) : AlphaStoreInstruction(2, 0, 0, 0, e) {
  SetInvocationInputSet0(inA, inB);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0();
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}

TestOdd::TestOdd(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}
void TestOdd::Fire0(const InputSet& in, OutputSet& out) { out[outA] = new TrellisValue(in[inA]->tag); }

void RegisterTestClasses() {
  InstructionFactory::Clear();
  InstructionFactory::Replace(OP_Add, "TestAdd", &CreateOpcodeClass<TestAdd>);
  InstructionFactory::Replace(OP_AddI, "TestAdd3", &CreateOpcodeClass<TestAdd3>);
  for (FxOpCode op : {OP_func_start, OP_stub_receive, OP_stub_send, OP_isret, OP_nop})
    InstructionFactory::Replace(op, "TestPass", &CreateOpcodeClass<TestPass>);
  InstructionFactory::Replace(OP_is, "TestSend", &CreateOpcodeClass<TestSend>);
  InstructionFactory::Replace(OP_ldq, "TestLoad", &CreateOpcodeClass<TestLoad>);
  InstructionFactory::Replace(OP_stq, "TestStore", &CreateOpcodeClass<TestStore>);
  InstructionFactory::Replace(OP_mnop, "TestTwoSets", &CreateOpcodeClass<TestTwoSets>);
  InstructionFactory::Replace(OP_probe, "TestOdd", &CreateOpcodeClass<TestOdd>);
}

// ---- ProgramBuilder -------------------------------------------------------------

int ProgramBuilder::Add(FxOpCode op, unsigned nIn, unsigned nOut, int lineno) {
  Inst i;
  std::memset(static_cast<void*>(&i.rec), 0, sizeof i.rec);
  i.rec.opcode = op;
  i.rec.id = static_cast<InstructionID>(insts.size());
  i.rec.lineno = lineno;
  i.ins.resize(nIn);
  i.outs.resize(nOut);
  insts.push_back(i);
  return static_cast<int>(insts.size()) - 1;
}

void ProgramBuilder::Wire(int p, unsigned o, int c, unsigned i) {
  insts[c].ins[i].push_back(_ENCODED_PRODUCER{p, static_cast<OutputArgType>(o)});
  insts[p].outs[o].push_back(_ENCODED_CONSUMER{c, static_cast<InputArgType>(i)});
}

int ProgramBuilder::Function(const std::string& name, int first, PC pc, int stubID, bool native, bool isMain) {
  Func f;
  std::memset(static_cast<void*>(&f.rec), 0, sizeof f.rec);
  f.name = name;
  f.rec.firstInstruction = first;
  f.rec.pc = pc;
  f.rec.stubID = stubID;
  f.rec.isNativeEntry = native ? 1 : 0;
  f.rec.isMain = isMain ? 1 : 0;
  funcs.push_back(f);
  return static_cast<int>(funcs.size()) - 1;
}

_ENCODED_PROGRAM* ProgramBuilder::Build() {
  recs.clear();
  inLists.assign(insts.size(), {});
  outLists.assign(insts.size(), {});
  for (size_t k = 0; k < insts.size(); ++k) {
    Inst& i = insts[k];
    for (auto& l : i.ins)
      inLists[k].push_back(_EncodedProducerList{static_cast<uint32_t>(l.size()), l.empty() ? nullptr : l.data()});
    for (auto& l : i.outs)
      outLists[k].push_back(_EncodedConsumerList{static_cast<uint32_t>(l.size()), l.empty() ? nullptr : l.data()});
  }
  for (size_t k = 0; k < insts.size(); ++k) {
    _ENCODED_INSTRUCTION r = insts[k].rec;
    r.inputs.length = static_cast<uint32_t>(inLists[k].size());
    r.inputs.items = inLists[k].empty() ? nullptr : inLists[k].data();
    r.outputs.length = static_cast<uint32_t>(outLists[k].size());
    r.outputs.items = outLists[k].empty() ? nullptr : outLists[k].data();
    recs.push_back(r);
  }
  frecs.clear();
  for (Func& f : funcs) {
    _ENCODED_FUNCTION r = f.rec;
    r.name.length = static_cast<uint32_t>(f.name.size());
    r.name.items = f.name.empty() ? nullptr : reinterpret_cast<unsigned char*>(f.name.data());
    frecs.push_back(r);
  }
  program = _ENCODED_PROGRAM{};
  program.instructions.length = static_cast<uint32_t>(recs.size());
  program.instructions.items = recs.empty() ? nullptr : recs.data();
  program.functions.length = static_cast<uint32_t>(frecs.size());
  program.functions.items = frecs.empty() ? nullptr : frecs.data();
  return &program;
}

// ---- The machine ------------------------------------------------------------------

void TestInterconnect::ReceiveMessage(MessageConstRef m) {
  TrellisMessageConstRef tm = m.downcast_or_abort<TrellisMessage>();
  if (record) delivered.push_back(tm);
  else ++count;
  TrellisNetworkedComponent* dst = tm->dst.dst;
  if (dst->IsA(Trellis::InstructionState)) {
    InstructionState* inst = static_cast<InstructionState*>(dst);
    if (inst->currentProcessingElement == nullptr)
      sim->apps[tm->value->tag.asid].elements[inst->inst->id]->AddInstruction(inst);
  }
  dst->ReceiveMessage(m);
}

TestSimulator::TestSimulator() : Domain(OptionSet(), "sim") {
  Initialize();
  interconnect = new TestInterconnect(this, this);
}

TestSimulator::~TestSimulator() {}

long TestSimulator::Load(_ENCODED_PROGRAM* program) {
  Application a;
  const long id = static_cast<long>(apps.size());
  a.list = new InstructionList(this, this);
  a.memory = new TestMemoryInterface(this, "memory" + std::to_string(id));
  apps.push_back(a);
  apps.back().list->LoadProgram(program);
  for (size_t k = 0; k < apps.back().list->instructions.size(); ++k) {
    TestProcessingElement* pe =
        new TestProcessingElement(this, "element" + std::to_string(id) + "-" + std::to_string(k));
    pe->Simulator(this);
    pe->location = Location(static_cast<unsigned>(id), static_cast<unsigned>(k));
    pe->orb = interconnect;
    apps.back().elements.push_back(pe);
  }
  return id;
}

void TestSimulator::Start() { Finalize(); }

void TestSimulator::Inject(InstructionID id, unsigned input, TrellisValue::ConstRef value) {
  Instruction* inst = Inst(value->tag.asid, id);
  InstructionState* state = GetOrAllocateDstInstructionInstance(inst, input, value);
  TrellisMessageRef m = NewMessage(value, OutputAddress(nullptr, 0), InputAddress(state, input), nullptr);
  interconnect->ReceiveMessage(m);
}

void TestSimulator::Run(int limit) {
  for (int i = 0; i < limit; ++i) {
    DoCycle();
    if (!WorkToDo()) break;
  }
}

InstructionState* TestSimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  return new InstructionState(this, inst, instanceNumber, this);
}

void TestSimulator::RecordInstructionExecution(const InstructionState* inst, long application) {
  executions.push_back(Execution{inst->inst->id, inst->thread, application});
  apps[application].executions++;
}

void TestSimulator::CatchFluxionOutput(const InstructionState* source, TrellisDataValue::ConstRef value) {
  caught.emplace_back(source, value);
}

void TestSimulator::ReceiveStubValue(Instruction* inst, TrellisValue::Ref value) {
  stubValues.emplace_back(inst, value);
}

uint64_t DataOf(const TrellisMessageConstRef& m) {
  return m->value.downcast_or_abort<TrellisDataValue>()->value;
}

}  // namespace dftest
