#pragma once
// The shapes shared by the operate opcode classes (integer, floating point,
// conversions, native integer): every one fires only through invocation set 0
// and writes one data token on output 0 that carries the tag of input 0.
//
// TRELLIS_OPERATE_CLASS declares a class; the TRELLIS_DEFINE_* macros give the
// constructor, destructor and the three firing operations of one shape:
//   BINARY       2+0 / 1+0   S0: in0, in1 -> Data out0   out0 = F(in0, in1)
//   BINARY_I     1+0 / 1+0   S0: in0 -> Data out0        out0 = F(in0, imm)
//   UNARY        1+0 / 1+0   S0: in0 -> Data out0        out0 = F(in0)
//   CMOVE        3+0 / 1+0   S0: in0, in1, in2 -> Data out0   out0 = C(in0) ? in1 : in2
//   CMOVE_I      2+0 / 1+0   S0: in0, in1 -> Data out0   out0 = C(in0) ? imm : in1
// F and C are plain functions of 64-bit values. Every operand of the set is
// read as a data token, also where its value does not enter the result.
#include <cstdint>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Ops/OpBase.h"

namespace OperateShapes {

// The value of the data token on an input port (ends the run for any other
// kind of token).
inline uint64_t Operand(const Instruction::InputSet& in, unsigned port) {
  return OpBase::DataOperand(in, port);
}

// Out0 = a new data token with value v and the tag of in0.
inline void Result(const Instruction::InputSet& in, Instruction::OutputSet& out, uint64_t v) {
  out[Instruction::outA] = OpBase::DataResult(in, Instruction::inA, v);
}

}  // namespace OperateShapes

#define TRELLIS_OPERATE_CLASS(Name, Base)                                 \
  class Name : public Base {                                              \
   public:                                                                \
    explicit Name(const _ENCODED_INSTRUCTION* eInst);                     \
    ~Name() override;                                                     \
    void Fire0(const InputSet& inputs, OutputSet& outputs) override;      \
    void Fire1(const InputSet& inputs, OutputSet& outputs) override;      \
    void Fire2(const InputSet& inputs, OutputSet& outputs) override;      \
  }

#define TRELLIS_OPERATE_COMMON(Name)                   \
  Name::~Name() {}                                     \
  void Name::Fire1(const InputSet&, OutputSet&) {}     \
  void Name::Fire2(const InputSet&, OutputSet&) {}

#define TRELLIS_OPERATE_SETS(...)                            \
  SetInvocationInputSet0(__VA_ARGS__);                       \
  SetInvocationInputSet1();                                  \
  SetInvocationInputSet2();                                  \
  SetInvocationOutputSet0(InvocationSet::Data, outA);        \
  SetInvocationOutputSet1();                                 \
  SetInvocationOutputSet2();

#define TRELLIS_DEFINE_BINARY(Name, Base, F)                                   \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(2, 0, 1, 0, eInst) {    \
    TRELLIS_OPERATE_SETS(inA, inB)                                             \
  }                                                                            \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                       \
    const uint64_t a = OperateShapes::Operand(in, inA);                        \
    const uint64_t b = OperateShapes::Operand(in, inB);                        \
    OperateShapes::Result(in, out, F(a, b));                                   \
  }                                                                            \
  TRELLIS_OPERATE_COMMON(Name)

#define TRELLIS_DEFINE_BINARY_I(Name, Base, F)                                 \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(1, 0, 1, 0, eInst) {    \
    TRELLIS_OPERATE_SETS(inA)                                                  \
  }                                                                            \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                       \
    const uint64_t a = OperateShapes::Operand(in, inA);                        \
    OperateShapes::Result(in, out, F(a, immediate));                           \
  }                                                                            \
  TRELLIS_OPERATE_COMMON(Name)

#define TRELLIS_DEFINE_UNARY(Name, Base, F)                                    \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(1, 0, 1, 0, eInst) {    \
    TRELLIS_OPERATE_SETS(inA)                                                  \
  }                                                                            \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                       \
    OperateShapes::Result(in, out, F(OperateShapes::Operand(in, inA)));        \
  }                                                                            \
  TRELLIS_OPERATE_COMMON(Name)

#define TRELLIS_DEFINE_CMOVE(Name, Base, C)                                    \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(3, 0, 1, 0, eInst) {    \
    TRELLIS_OPERATE_SETS(inA, inB, inC)                                        \
  }                                                                            \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                       \
    const uint64_t a = OperateShapes::Operand(in, inA);                        \
    const uint64_t b = OperateShapes::Operand(in, inB);                        \
    const uint64_t old = OperateShapes::Operand(in, inC);                      \
    OperateShapes::Result(in, out, C(a) ? b : old);                            \
  }                                                                            \
  TRELLIS_OPERATE_COMMON(Name)

#define TRELLIS_DEFINE_CMOVE_I(Name, Base, C)                                  \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(2, 0, 1, 0, eInst) {    \
    TRELLIS_OPERATE_SETS(inA, inB)                                             \
  }                                                                            \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                       \
    const uint64_t a = OperateShapes::Operand(in, inA);                        \
    const uint64_t old = OperateShapes::Operand(in, inB);                      \
    OperateShapes::Result(in, out, C(a) ? immediate : old);                    \
  }                                                                            \
  TRELLIS_OPERATE_COMMON(Name)
