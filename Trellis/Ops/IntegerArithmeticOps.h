#pragma once
// Alpha integer arithmetic: add and subtract (32- and 64-bit, scaled by 4 or
// 8), the five compares, the three bit counts and the three multiplies, each
// in a register form and a literal form (_I: operand b is the immediate).
// The overflow-trapping /v opcodes are built as their plain classes.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, computation)
#define TRELLIS_INTEGER_ARITHMETIC_OPS(X)        \
  X(addl, 0, 1, IntegerSemantics::Addl)         \
  X(s4addl, 2, 2, IntegerSemantics::S4addl)     \
  X(s8addl, 3, 3, IntegerSemantics::S8addl)     \
  X(addq, 4, 5, IntegerSemantics::Addq)         \
  X(s4addq, 6, 6, IntegerSemantics::S4addq)     \
  X(s8addq, 7, 7, IntegerSemantics::S8addq)     \
  X(cmpeq, 8, 8, IntegerSemantics::Cmpeq)       \
  X(cmple, 9, 9, IntegerSemantics::Cmple)       \
  X(cmplt, 10, 10, IntegerSemantics::Cmplt)     \
  X(cmpule, 11, 11, IntegerSemantics::Cmpule)   \
  X(cmpult, 12, 12, IntegerSemantics::Cmpult)   \
  X(ctlz, 13, 13, IntegerSemantics::Ctlz)       \
  X(ctpop, 14, 14, IntegerSemantics::Ctpop)     \
  X(cttz, 15, 15, IntegerSemantics::Cttz)       \
  X(mull, 16, 17, IntegerSemantics::Mull)       \
  X(mulq, 18, 19, IntegerSemantics::Mulq)       \
  X(umulh, 20, 20, IntegerSemantics::Umulh)     \
  X(subl, 21, 22, IntegerSemantics::Subl)       \
  X(s4subl, 23, 23, IntegerSemantics::S4subl)   \
  X(s8subl, 24, 24, IntegerSemantics::S8subl)   \
  X(subq, 25, 26, IntegerSemantics::Subq)       \
  X(s4subq, 27, 27, IntegerSemantics::S4subq)   \
  X(s8subq, 28, 28, IntegerSemantics::S8subq)

#define TRELLIS_DECLARE_REG_AND_LITERAL(name, first, last, fn) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);            \
  TRELLIS_OPERATE_CLASS(_##name##_I, AlphaInstruction);

TRELLIS_INTEGER_ARITHMETIC_OPS(TRELLIS_DECLARE_REG_AND_LITERAL)

// The opcodes of this family and their classes.
const OpcodeClassList& IntegerArithmeticOpClasses();
