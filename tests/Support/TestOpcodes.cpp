/*
 * Defines small test opcodes and registers them with the instruction factory in place of the
 * listed real opcodes. Each constructor names the ports of its invocation sets, and Fire0, Fire1
 * or Fire2 computes that set's outputs. Most opcodes copy an input, add operands, or wrap a value
 * for an indirect send. Every sink hands its inputs to one shared recorder.
 */
#include "tests/Support/TestOpcodes.h"

#include "Trellis/Dataflow/InstructionFactory.h"

namespace testsupport {

using OpBase::DataOperand;

// Only the sets and ports named are set up: an invocation set left out has
// no inputs and no outputs.

namespace {
// A new data value equal to the one on that port (value and tag).
TrellisDataValue* CopyOf(const Instruction::InputSet& in, unsigned port) {
  // The output is a fresh object rather than the input's own value, and downcast_or_abort stops
  // the run if the port holds anything but a data value.
  return new TrellisDataValue(in[port].downcast_or_abort<TrellisDataValue>());
}

TestSink::Recorder& SinkRecorder() {
  // A function-local static, so SetRecorder and every sink share one recorder, built on first use
  // whatever the order of static initialization.
  static TestSink::Recorder recorder;
  return recorder;
}
}  // namespace

TestSource::TestSource(const _ENCODED_INSTRUCTION* e) : Instruction(0, 1, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
void TestSource::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = CopyOf(in, inA);
}

TestReturn::TestReturn(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 0, 1, e) {
  SetInvocationInputSet0(inA, inB);
  SetInvocationOutputSet0(InvocationSet::Indirect, outA);
}
// Sends inA's value indirectly to the target given by inB's data, in ID mode and not as a function
// call.
void TestReturn::Fire0(const InputSet& in, OutputSet& out) {
  TrellisValue::ConstRef carried(CopyOf(in, inA));
  out[outA] = new TrellisIndirectValue(carried, DataOperand(in, inB), 0, TrellisIndirectValue::UseID, false);
}

TestPass::TestPass(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
void TestPass::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = CopyOf(in, inA);
}

void TestSink::SetRecorder(Recorder r) { SinkRecorder() = std::move(r); }

TestSink::TestSink(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 0, 0, e) {
  SetInvocationInputSet0(inA);
}
// With no recorder set, firing a sink does nothing.
void TestSink::Fire0(const InputSet& in, OutputSet&) {
  if (SinkRecorder()) SinkRecorder()(*this, in);
}

TestAdd::TestAdd(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 0, e) {
  SetInvocationInputSet0(inA, inB);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
void TestAdd::Fire0(const InputSet& in, OutputSet& out) {
  // Values 2 on inA and 3 on inB give 5 on outA.
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + DataOperand(in, inB));
}

TestAdd3::TestAdd3(const _ENCODED_INSTRUCTION* e) : Instruction(3, 0, 1, 0, e) {
  SetInvocationInputSet0(inA, inB, inC);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
void TestAdd3::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + DataOperand(in, inB) + DataOperand(in, inC));
}

// Two invocation sets, each firing on one port, both write outA: set 0 adds 1 to inA, and set 1
// adds 2 to inB, so 5 arriving on inB yields 7.
TestTwoSets::TestTwoSets(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1(inB);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
  SetInvocationOutputSet1(InvocationSet::Data, outA);
}
void TestTwoSets::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inA, DataOperand(in, inA) + 1);
}
void TestTwoSets::Fire1(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inB, DataOperand(in, inB) + 2);
}

TestSend::TestSend(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 0, 1, e) {
  SetInvocationInputSet0(inA);
  SetInvocationOutputSet0(InvocationSet::Indirect, outA);
}
void TestSend::Fire0(const InputSet& in, OutputSet& out) {
  TrellisValue::ConstRef carried(CopyOf(in, inA));
  // extraInstructions is widened through int64_t so that a negative count keeps its sign in the
  // 64-bit field (-1 becomes all ones). A regNum of 1 selects UseID, and any other value selects
  // UsePC.
  out[outA] = new TrellisIndirectValue(
      carried, immediate, static_cast<uint64_t>(static_cast<int64_t>(extraInstructions)),
      regNum == 1 ? TrellisIndirectValue::UseID : TrellisIndirectValue::UsePC, isForFunctionCall != 0);
}

TestLoad::TestLoad(const _ENCODED_INSTRUCTION* e) : AlphaLoadInstruction(1, 1, 1, 1, e) {
  // Set 0 issues a memory request for the address on inA through outB; set 2 later forwards the
  // data arriving on inB to outA.
  SetInvocationInputSet0(inA);
  SetInvocationInputSet2(inB);
  SetInvocationOutputSet0(InvocationSet::Memory, outB);
  SetInvocationOutputSet2(InvocationSet::Data, outA);
}
void TestLoad::Fire0(const InputSet& in, OutputSet& out) {
  out[outB] = new TestLoadRequest(in[inA]->tag, link, DataOperand(in, inA), nullptr);
}
void TestLoad::Fire2(const InputSet& in, OutputSet& out) {
  out[outA] = OpBase::DataResult(in, inB, DataOperand(in, inB));
}

// Only set 0 is set up, taking both ports and producing no outputs; no Fire is defined for it
// here.
TestStore::TestStore(const _ENCODED_INSTRUCTION* e) : AlphaStoreInstruction(2, 0, 0, 0, e) {
  SetInvocationInputSet0(inA, inB);
}

TestOdd::TestOdd(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 1, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
// The output carries only inA's tag, with no data.
void TestOdd::Fire0(const InputSet& in, OutputSet& out) { out[outA] = new TrellisValue(in[inA]->tag); }

TestTc::TestTc(const _ENCODED_INSTRUCTION* e) : Instruction(2, 0, 1, 0, e) {
  SetInvocationInputSet0(inA, inB);
  SetInvocationOutputSet0(InvocationSet::Data, outA);
}
void TestTc::Fire0(const InputSet& in, OutputSet& out) {
  // Waits for both inputs but forwards only inB's value.
  out[outA] = CopyOf(in, inB);
}

TestFork::TestFork(const _ENCODED_INSTRUCTION* e) : Instruction(1, 0, 2, 0, e) {
  SetInvocationInputSet0(inA);
  SetInvocationOutputSet0(InvocationSet::Data, outA, outB);
}
void TestFork::Fire0(const InputSet& in, OutputSet& out) {
  // Each output gets its own copy, so the two consumers never share one object.
  out[outA] = CopyOf(in, inA);
  out[outB] = CopyOf(in, inA);
}

void RegisterDataflowTestClasses() {
  // The factory is cleared before the replacements below are made.
  InstructionFactory::Clear();
  InstructionFactory::Replace(OP_Add, "TestAdd", &CreateOpcodeClass<TestAdd>);
  InstructionFactory::Replace(OP_AddI, "TestAdd3", &CreateOpcodeClass<TestAdd3>);
  // These five opcodes all become TestPass, so each forwards its one input unchanged.
  for (FxOpCode op : {OP_func_start, OP_stub_receive, OP_stub_send, OP_isret, OP_nop})
    InstructionFactory::Replace(op, "TestPass", &CreateOpcodeClass<TestPass>);
  InstructionFactory::Replace(OP_is, "TestSend", &CreateOpcodeClass<TestSend>);
  InstructionFactory::Replace(OP_ldq, "TestLoad", &CreateOpcodeClass<TestLoad>);
  InstructionFactory::Replace(OP_stq, "TestStore", &CreateOpcodeClass<TestStore>);
  InstructionFactory::Replace(OP_mnop, "TestTwoSets", &CreateOpcodeClass<TestTwoSets>);
  InstructionFactory::Replace(OP_probe, "TestOdd", &CreateOpcodeClass<TestOdd>);
}

void RegisterElementTestClasses() {
  // The element tests get every dataflow class plus TestTc and TestFork; because the dataflow
  // registration clears the factory first, anything registered earlier is cleared along with it.
  RegisterDataflowTestClasses();
  InstructionFactory::Replace(OP_tc, "TestTc", &CreateOpcodeClass<TestTc>);
  InstructionFactory::Replace(OP_cmoveq, "TestFork", &CreateOpcodeClass<TestFork>);
}

// Wraps a value and a tag as a data token that tests can feed into input ports.
TrellisValue::ConstRef DataToken(uint64_t value, const ValueTag& tag) {
  return TrellisValue::ConstRef(new TrellisDataValue(value, tag));
}

}  // namespace testsupport
