#pragma once
// The pattern every opcode class follows, and the intermediate bases it
// builds on. Names declared here: AlphaInstruction, AlphaLoadInstruction,
// AlphaUnorderedLoadInstruction, AlphaTokenLoadInstruction,
// AlphaStoreInstruction, AlphaUnorderedStoreInstruction,
// AlphaTokenStoreInstruction, AlphaBranchInstruction, AlphaJumpInstruction,
// AlphaPALInstruction, and the helpers in namespace OpBase.
//
// An opcode class is named "_" and the opcode's name (_addl, _ldq, _Add,
// _addl_I for a literal form, _ldq_U for an unordered form). It
//  1. derives from Instruction (the native operations) or from one of the
//     bases below, none of which adds data;
//  2. has the one constructor `explicit _x(const _ENCODED_INSTRUCTION* eInst)`
//     which passes (explicit inputs, automatic inputs, explicit outputs,
//     automatic outputs, eInst) to its base and then declares, in this order,
//     SetInvocationInputSet0/1/2(ports...) and
//     SetInvocationOutputSet0/1/2(destination type, ports...), using the
//     empty forms for the sets it leaves empty. Explicit ports are numbered
//     first, automatic ports after them;
//  3. defines Fire0, Fire1 and Fire2 (an empty body for an unused set): each
//     reads the input slots of its set and writes the output slots it
//     produces, every result a new pool-allocated value;
//  4. adds no class id and no port state: the factory appends the port
//     states after the constructor returns.
// Each family file hands its opcode-to-class list
// (Trellis/Dataflow/OpcodeClassEntry.h) to the factory through a line in
// RegisterAll.cpp.
//
// Example (a load: base address on in0, the memory reply on automatic in1;
// the result on out0, the request on automatic out1):
//
//   class _ldq : public AlphaLoadInstruction {
//    public:
//     explicit _ldq(const _ENCODED_INSTRUCTION* e) : AlphaLoadInstruction(1, 1, 1, 1, e) {
//       SetInvocationInputSet0(inA);
//       SetInvocationInputSet1();
//       SetInvocationInputSet2(inB);
//       SetInvocationOutputSet0(InvocationSet::Memory, outB);
//       SetInvocationOutputSet1();
//       SetInvocationOutputSet2(InvocationSet::Data, outA);
//     }
//     void Fire0(const InputSet& in, OutputSet& out) override;  // the request
//     void Fire1(const InputSet&, OutputSet&) override {}
//     void Fire2(const InputSet& in, OutputSet& out) override;  // the loaded value
//   };
#include <cstdint>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Isa/InstructionFormat.h"

// Every operation derived from an Alpha one (class id 1).
class AlphaInstruction : public Instruction {
 public:
  AlphaInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                   const _ENCODED_INSTRUCTION* eInst)
      : Instruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaInstructionClass);
  }
  ~AlphaInstruction() override {}
};

// Ordered loads (class id 2); the store buffer turns a reply into the
// load's result by calling Fire2 directly.
class AlphaLoadInstruction : public AlphaInstruction {
 public:
  AlphaLoadInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                       const _ENCODED_INSTRUCTION* eInst)
      : AlphaInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaLoadInstructionClass);
  }
  ~AlphaLoadInstruction() override {}
};

// Unordered loads (class id 3).
class AlphaUnorderedLoadInstruction : public AlphaLoadInstruction {
 public:
  AlphaUnorderedLoadInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                                const _ENCODED_INSTRUCTION* eInst)
      : AlphaLoadInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaUnorderedLoadInstructionClass);
  }
  ~AlphaUnorderedLoadInstruction() override {}
};

// Glider's token-ordered loads (class id 4).
class AlphaTokenLoadInstruction : public AlphaLoadInstruction {
 public:
  AlphaTokenLoadInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                            const _ENCODED_INSTRUCTION* eInst)
      : AlphaLoadInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaTokenLoadInstructionClass);
  }
  ~AlphaTokenLoadInstruction() override {}
};

// Ordered stores (class id 6); their instances skip the filling of
// zero-wired inputs.
class AlphaStoreInstruction : public AlphaInstruction {
 public:
  AlphaStoreInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                        const _ENCODED_INSTRUCTION* eInst)
      : AlphaInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaStoreInstructionClass);
  }
  ~AlphaStoreInstruction() override {}
};

// Unordered stores (class id 7).
class AlphaUnorderedStoreInstruction : public AlphaStoreInstruction {
 public:
  AlphaUnorderedStoreInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                                 const _ENCODED_INSTRUCTION* eInst)
      : AlphaStoreInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaUnorderedStoreInstructionClass);
  }
  ~AlphaUnorderedStoreInstruction() override {}
};

// Glider's token-ordered stores (class id 8).
class AlphaTokenStoreInstruction : public AlphaStoreInstruction {
 public:
  AlphaTokenStoreInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                             const _ENCODED_INSTRUCTION* eInst)
      : AlphaStoreInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaTokenStoreInstructionClass);
  }
  ~AlphaTokenStoreInstruction() override {}
};

// Conditional branches, integer and floating point (class id 9).
class AlphaBranchInstruction : public AlphaInstruction {
 public:
  AlphaBranchInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                         const _ENCODED_INSTRUCTION* eInst)
      : AlphaInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaBranchInstructionClass);
  }
  ~AlphaBranchInstruction() override {}

  // Keeps nothing; a branch whose condition holds reports taken.
  bool SetNextProgramCounter(unsigned long long) { return true; }
};

// The jumps and the subroutine branch (class id 10; also a load, id 2).
class AlphaJumpInstruction : public AlphaLoadInstruction {
 public:
  AlphaJumpInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                       const _ENCODED_INSTRUCTION* eInst)
      : AlphaLoadInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {
    JoinClass(Trellis::AlphaJumpInstructionClass);
  }
  ~AlphaJumpInstruction() override {}
};

// The PAL call (no id of its own: class id 1).
class AlphaPALInstruction : public AlphaInstruction {
 public:
  AlphaPALInstruction(unsigned inputs, unsigned autoInputs, unsigned outputs, unsigned autoOutputs,
                      const _ENCODED_INSTRUCTION* eInst)
      : AlphaInstruction(inputs, autoInputs, outputs, autoOutputs, eInst) {}
  ~AlphaPALInstruction() override {}
};

namespace OpBase {

// The failure of DataToken: a token of another kind prints its type and ends
// the run by the bad-cast exception; no token raises bad_typeid.
[[gnu::noinline, gnu::cold]] inline const TrellisDataValue& NotDataToken(const TrellisValue::ConstRef& v) {
  return *v.downcast_or_abort<TrellisDataValue>();
}

// The data token a handle holds, borrowed from the handle's owner (an input
// set holds its tokens for the whole firing). Only a data token carries the
// Value class id as its own, so that test is the whole check on the common
// path.
inline const TrellisDataValue& DataToken(const TrellisValue::ConstRef& token) {
  const TrellisValue* v = token.get();
  if (v != nullptr && v->Class() == Trellis::Value) [[likely]]
    return *static_cast<const TrellisDataValue*>(v);
  return NotDataToken(token);
}

// The data token on an input port.
inline const TrellisDataValue& DataToken(const Instruction::InputSet& in, unsigned port) { return DataToken(in[port]); }

// The 64-bit value of the data token on an input port; a token of any other
// kind ends the run with the bad-cast failure.
inline uint64_t DataOperand(const Instruction::InputSet& in, unsigned port) { return DataToken(in, port).value; }

// A new data token with value v and the tag of the token on input port.
inline TrellisValue::Ref DataResult(const Instruction::InputSet& in, unsigned port, uint64_t v) {
  return TrellisValue::Ref(new TrellisDataValue(v, in[port]->tag));
}

// A new data token with the value and tag of the data token on port.
inline TrellisValue::Ref CopyData(const Instruction::InputSet& in, unsigned port) {
  const TrellisDataValue& d = DataToken(in, port);
  return TrellisValue::Ref(new TrellisDataValue(d.value, d.tag));
}

}  // namespace OpBase
