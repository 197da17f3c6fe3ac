#pragma once
// The opcode classes of the tests' own, which the test machines put in the
// factory in place of the real ones: small, fixed behaviours whose outcome a
// test can predict, one definition each.
#include <cstdint>
#include <functional>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Ops/OpBase.h"

namespace testsupport {

// A function source: S0 {automatic in0} -> Data out0, a copy of in0.
class TestSource : public Instruction {
 public:
  explicit TestSource(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// A return: S0 {in0, in1} -> Indirect on automatic out0; sends in0 to the
// instruction whose id is the low 32 bits of in1.
class TestReturn : public Instruction {
 public:
  explicit TestReturn(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Pass: S0 {in0} -> Data out0; a copy of in0 (function sources, stub
// receives and sends, returns where no indirection is wanted).
class TestPass : public Instruction {
 public:
  explicit TestPass(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// A sink: S0 {in0} -> nothing. Every firing is handed to the recorder when
// one is set (for the whole process: the factory builds sinks itself).
class TestSink : public Instruction {
 public:
  typedef std::function<void(const TestSink& sink, const InputSet& in)> Recorder;
  static void SetRecorder(Recorder r);

  explicit TestSink(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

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

// tc: S0 {in0, in1} -> Data out0, a copy of in1.
class TestTc : public Instruction {
 public:
  explicit TestTc(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Fork: S0 {in0} -> Data out0 and out1, both copies of in0.
class TestFork : public Instruction {
 public:
  explicit TestFork(const _ENCODED_INSTRUCTION* e);
  void Fire0(const InputSet& in, OutputSet& out) override;
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// A static instruction with no ports, never fired.
class BareInstruction : public Instruction {
 public:
  explicit BareInstruction(const _ENCODED_INSTRUCTION* e) : Instruction(0, 0, 0, 0, e) {}
  void Fire0(const InputSet&, OutputSet&) override {}
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// Empties the factory and registers the dataflow machine's classes: Add,
// AddI (three inputs), func_start/stub_receive/stub_send/isret/nop
// (pass), is (send), ldq (load), stq (store), mnop (two sets), probe (odd).
void RegisterDataflowTestClasses();

// The dataflow machine's classes, plus tc (TestTc) and cmoveq (TestFork).
void RegisterElementTestClasses();

// A data token of that value and tag.
TrellisValue::ConstRef DataToken(uint64_t value, const ValueTag& tag);

}  // namespace testsupport
