#pragma once
// The unordered forms of the Alpha loads and stores (_U): the same
// addresses, widths and values as the wave-ordered ones, but the requests
// carry no memory link and the memory system does not hold them for their
// thread's wave order. A store waits for its data and its address together,
// sends one complete request and passes the acknowledgement on to out0, where
// later operations can wait for it. No zero-store form: the data is always in0.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/MemoryOpShapes.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, bits, floating point, unaligned quadword
//   form (address rounded down to a multiple of 8), reply to register value)
#define TRELLIS_UNORDERED_LOADS(X)                                     \
  X(ldbu_U, 576, 576, 8, false, false, MemoryOpShapes::Unchanged)      \
  X(ldwu_U, 577, 577, 16, false, false, MemoryOpShapes::Unchanged)     \
  X(ldl_U, 578, 579, 32, false, false, MemoryOpShapes::SignExtend32)   \
  X(ldq_U, 580, 581, 64, false, false, MemoryOpShapes::Unchanged)      \
  X(ldq_u_U, 582, 582, 64, false, true, MemoryOpShapes::Unchanged)     \
  X(lds_U, 588, 588, 32, true, false, MemoryOpShapes::ExpandS)         \
  X(ldt_U, 589, 589, 64, true, false, MemoryOpShapes::Unchanged)

// X(name, opcode, bits, unaligned quadword form (address rounded down to a
//   multiple of 8, not aligned), register value to store data)
#define TRELLIS_UNORDERED_STORES(X)                         \
  X(stb_U, 583, 8, false, MemoryOpShapes::Low8)             \
  X(stw_U, 584, 16, false, MemoryOpShapes::Low16)           \
  X(stl_U, 585, 32, false, MemoryOpShapes::Low32)           \
  X(stq_U, 586, 64, false, MemoryOpShapes::Unchanged)       \
  X(stq_u_U, 587, 64, true, MemoryOpShapes::Unchanged)      \
  X(sts_U, 590, 32, false, MemoryOpShapes::CompressS)       \
  X(stt_U, 591, 64, false, MemoryOpShapes::Unchanged)

#define TRELLIS_DECLARE_UNORDERED_LOAD(name, first, last, bits, fp, quad, r) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaUnorderedLoadInstruction);
#define TRELLIS_DECLARE_UNORDERED_STORE(name, op, bits, quad, d) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaUnorderedStoreInstruction);

TRELLIS_UNORDERED_LOADS(TRELLIS_DECLARE_UNORDERED_LOAD)
TRELLIS_UNORDERED_STORES(TRELLIS_DECLARE_UNORDERED_STORE)

// The opcodes of this family and their classes.
const OpcodeClassList& UnorderedMemoryOpClasses();
