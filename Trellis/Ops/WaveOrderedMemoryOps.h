#pragma once
// The wave-ordered Alpha memory operations: the loads (a request on the
// automatic out1, the register value from the reply through set 2), the
// stores (a data half and an address half that fire on their own operand
// each and meet again in the memory interface), and the address arithmetic
// lda and ldah, which touch no memory. Every request carries the
// instruction's memory link, so its thread's memory order places it.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/MemoryOpShapes.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, bits, floating point, unaligned quadword
//   form (address rounded down to a multiple of 8), reply to register value)
#define TRELLIS_ORDERED_LOADS(X)                                     \
  X(ldbu, 73, 73, 8, false, false, MemoryOpShapes::Unchanged)        \
  X(ldwu, 74, 74, 16, false, false, MemoryOpShapes::Unchanged)       \
  X(ldl, 75, 76, 32, false, false, MemoryOpShapes::SignExtend32)     \
  X(ldq, 77, 78, 64, false, false, MemoryOpShapes::Unchanged)        \
  X(ldq_u, 79, 79, 64, false, true, MemoryOpShapes::Unchanged)       \
  X(lds, 269, 269, 32, true, false, MemoryOpShapes::ExpandS)         \
  X(ldt, 270, 270, 64, true, false, MemoryOpShapes::Unchanged)

// X(name, opcode, bits, unaligned quadword form (address rounded down to a
//   multiple of 8, not aligned), register value to store data)
#define TRELLIS_ORDERED_STORES(X)                           \
  X(stb, 80, 8, false, MemoryOpShapes::Low8)                \
  X(stw, 81, 16, false, MemoryOpShapes::Low16)              \
  X(stl, 82, 32, false, MemoryOpShapes::Low32)              \
  X(stq, 83, 64, false, MemoryOpShapes::Unchanged)          \
  X(stq_u, 84, 64, true, MemoryOpShapes::Unchanged)         \
  X(sts, 271, 32, false, MemoryOpShapes::CompressS)         \
  X(stt, 272, 64, false, MemoryOpShapes::Unchanged)

#define TRELLIS_DECLARE_ORDERED_LOAD(name, first, last, bits, fp, quad, r) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaLoadInstruction);
#define TRELLIS_DECLARE_ORDERED_STORE(name, op, bits, quad, d) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaStoreInstruction);

TRELLIS_ORDERED_LOADS(TRELLIS_DECLARE_ORDERED_LOAD)
TRELLIS_ORDERED_STORES(TRELLIS_DECLARE_ORDERED_STORE)

// out0 = in0 + imm, and in0 + (imm << 16).
TRELLIS_OPERATE_CLASS(_lda, AlphaInstruction);
TRELLIS_OPERATE_CLASS(_ldah, AlphaInstruction);

// The opcodes of this family and their classes.
const OpcodeClassList& WaveOrderedMemoryOpClasses();
