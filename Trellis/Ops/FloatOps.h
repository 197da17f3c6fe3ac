#pragma once
// Alpha floating-point operate instructions on T_floating (binary64) register
// values: add, subtract, multiply, divide, the three compares, the sign
// copies, the conditional moves and square root, each in a register form and
// a literal form (_I: operand b is the immediate, taken as a raw register
// value). Every qualifier variant and every S_floating form is built as the
// T_floating class; the S_floating forms of the arithmetic round their
// results to single precision (FloatSemantics::Adds ...).
//
// The register square root differs between the programs: osprey's waits for
// in0 (which only gives the tag) and takes its operand from in1; glider's has
// the single input in0, which carries the operand.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, T_floating computation, S_floating computation)
#define TRELLIS_FLOAT_ARITHMETIC_OPS(X)                                 \
  X(addt, 101, 132, FloatSemantics::Addt, FloatSemantics::Adds)         \
  X(subt, 133, 164, FloatSemantics::Subt, FloatSemantics::Subs)         \
  X(mult, 165, 196, FloatSemantics::Mult, FloatSemantics::Muls)         \
  X(divt, 197, 228, FloatSemantics::Divt, FloatSemantics::Divs)

// X(name, first opcode, last opcode, computation f(a, b))
#define TRELLIS_FLOAT_BINARY_OPS(X)               \
  X(cmpteq, 229, 230, FloatSemantics::Cmpteq)    \
  X(cmptlt, 231, 232, FloatSemantics::Cmptlt)    \
  X(cmptle, 233, 234, FloatSemantics::Cmptle)    \
  X(cpys, 235, 235, FloatSemantics::Cpys)        \
  X(cpysn, 236, 236, FloatSemantics::Cpysn)      \
  X(cpyse, 237, 237, FloatSemantics::Cpyse)

// X(name, opcode, condition c(a))
#define TRELLIS_FLOAT_CONDITIONAL_MOVE_OPS(X)      \
  X(fcmoveq, 238, FloatSemantics::CondEq)         \
  X(fcmovge, 239, FloatSemantics::CondGe)         \
  X(fcmovgt, 240, FloatSemantics::CondGt)         \
  X(fcmovle, 241, FloatSemantics::CondLe)         \
  X(fcmovlt, 242, FloatSemantics::CondLt)         \
  X(fcmovne, 243, FloatSemantics::CondNe)

#define TRELLIS_DECLARE_FLOAT_PAIR(name, first, last, fn) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);       \
  TRELLIS_OPERATE_CLASS(_##name##_I, AlphaInstruction);
#define TRELLIS_DECLARE_FLOAT_CMOVE_PAIR(name, opcode, cond) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);          \
  TRELLIS_OPERATE_CLASS(_##name##_I, AlphaInstruction);

#define TRELLIS_DECLARE_FLOAT_ARITHMETIC_PAIR(name, first, last, t, s) \
  TRELLIS_DECLARE_FLOAT_PAIR(name, first, last, t)

TRELLIS_FLOAT_ARITHMETIC_OPS(TRELLIS_DECLARE_FLOAT_ARITHMETIC_PAIR)
TRELLIS_FLOAT_BINARY_OPS(TRELLIS_DECLARE_FLOAT_PAIR)
TRELLIS_FLOAT_CONDITIONAL_MOVE_OPS(TRELLIS_DECLARE_FLOAT_CMOVE_PAIR)
TRELLIS_OPERATE_CLASS(_opsqrt, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_opsqrt_I, AlphaInstruction);

// Whether the register or literal arithmetic opcode op (an opcode of an
// arithmetic group: the T form, the S form, then fifteen qualifier variants of
// each) is an S_floating form.
bool IsSingleArithmetic(uint32_t op);

// The opcodes of this family and their classes.
const OpcodeClassList& FloatOpClasses();
