#pragma once
// Alpha integer logical operations, conditional moves and shifts, each in a
// register form and a literal form (_I: operand b is the immediate). A
// conditional move takes the destination's old value as its last input and
// always writes a result: b when its condition holds, the old value otherwise.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, opcode, computation f(a, b))
#define TRELLIS_LOGICAL_OPS(X)               \
  X(opand, 29, IntegerSemantics::And)       \
  X(bis, 30, IntegerSemantics::Bis)         \
  X(opxor, 31, IntegerSemantics::Xor)       \
  X(bic, 32, IntegerSemantics::Bic)         \
  X(ornot, 33, IntegerSemantics::Ornot)     \
  X(eqv, 34, IntegerSemantics::Eqv)         \
  X(sll, 43, IntegerSemantics::Sll)         \
  X(srl, 44, IntegerSemantics::Srl)         \
  X(sra, 45, IntegerSemantics::Sra)

// X(name, opcode, condition c(a))
#define TRELLIS_CONDITIONAL_MOVE_OPS(X)        \
  X(cmoveq, 35, IntegerSemantics::CondEq)     \
  X(cmovge, 36, IntegerSemantics::CondGe)     \
  X(cmovgt, 37, IntegerSemantics::CondGt)     \
  X(cmovlbc, 38, IntegerSemantics::CondLbc)   \
  X(cmovlbs, 39, IntegerSemantics::CondLbs)   \
  X(cmovle, 40, IntegerSemantics::CondLe)     \
  X(cmovlt, 41, IntegerSemantics::CondLt)     \
  X(cmovne, 42, IntegerSemantics::CondNe)

#define TRELLIS_DECLARE_LOGICAL_PAIR(name, opcode, fn) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);    \
  TRELLIS_OPERATE_CLASS(_##name##_I, AlphaInstruction);

TRELLIS_LOGICAL_OPS(TRELLIS_DECLARE_LOGICAL_PAIR)
TRELLIS_CONDITIONAL_MOVE_OPS(TRELLIS_DECLARE_LOGICAL_PAIR)

// The opcodes of this family and their classes.
const OpcodeClassList& LogicalOpClasses();
