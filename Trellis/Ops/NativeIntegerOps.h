#pragma once
// The native integer operations of the dataflow instruction set: add,
// subtract, multiply and six compares, each in a register form and a literal
// form (AddI ...: operand b is the immediate). Unsigned 64-bit, wrapping; a
// compare gives 1 or 0.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(register name, literal name, opcode of the register form, computation)
#define TRELLIS_NATIVE_INTEGER_OPS(X)                    \
  X(Add, AddI, 592, IntegerSemantics::NativeAdd)        \
  X(Sub, SubI, 593, IntegerSemantics::NativeSub)        \
  X(Mul, MulI, 594, IntegerSemantics::NativeMul)        \
  X(LT, LTI, 595, IntegerSemantics::NativeLT)           \
  X(GT, GTI, 596, IntegerSemantics::NativeGT)           \
  X(GE, GEI, 597, IntegerSemantics::NativeGE)           \
  X(LE, LEI, 598, IntegerSemantics::NativeLE)           \
  X(EQ, EQI, 599, IntegerSemantics::NativeEQ)           \
  X(NE, NEI, 600, IntegerSemantics::NativeNE)

#define TRELLIS_DECLARE_NATIVE_PAIR(name, literal, opcode, fn) \
  TRELLIS_OPERATE_CLASS(_##name, Instruction);                 \
  TRELLIS_OPERATE_CLASS(_##literal, Instruction);

TRELLIS_NATIVE_INTEGER_OPS(TRELLIS_DECLARE_NATIVE_PAIR)

// The opcodes of this family and their classes.
const OpcodeClassList& NativeIntegerOpClasses();
