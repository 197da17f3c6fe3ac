#pragma once
// glider's token-ordered loads and stores (_TOK): the unordered forms of the
// same width with one more explicit input, an ordering token, that must be
// present with the tag of the operands before the operation fires. The token
// is never read; only its tag takes part in matching. The request goes to
// memory as an unordered one, so nothing but the tokens the program wires
// orders these operations. The loaded value, or for a store the written
// value as its acknowledgement, reaches the consumers of out0, which a
// program wires to the ordering inputs of later operations.
//
//   TOKEN_LOAD   2+1 / 1+1   S0: in0, in1 -> Memory out1; S2: in2 -> Data out0
//                out1 = UnorderedLoadRequest(ea(in0), bits, fp, reply inC)
//                Fire2: out0 = R(in2) [tag in2]
//   TOKEN_STORE  3+1 / 1+1   S0: in0, in1, in2 -> Memory out1; S1: in3 -> Data out0
//                out1 = UnorderedStoreFullRequest(ea(in1), bits, D(in0), reply inD)
//                Fire1: out0 = copy in3
//
// The opcode numbers exist in glider only; the factory refuses them in
// osprey before it looks for a class.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/MemoryOpShapes.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, bits, floating point, quadword-aligned
//   address, reply to register value)
#define TRELLIS_TOKEN_LOADS(X)                                         \
  X(ldbu_TOK, 645, 645, 8, false, false, MemoryOpShapes::Unchanged)    \
  X(ldwu_TOK, 646, 646, 16, false, false, MemoryOpShapes::Unchanged)   \
  X(ldl_TOK, 647, 648, 32, false, false, MemoryOpShapes::SignExtend32) \
  X(ldq_TOK, 649, 650, 64, false, false, MemoryOpShapes::Unchanged)    \
  X(ldq_u_TOK, 651, 651, 64, false, true, MemoryOpShapes::Unchanged)   \
  X(lds_TOK, 657, 657, 32, true, false, MemoryOpShapes::ExpandS)       \
  X(ldt_TOK, 658, 658, 64, true, false, MemoryOpShapes::Unchanged)

// X(name, opcode, bits, quadword-aligned (unaligned) address, register value
//   to store data)
#define TRELLIS_TOKEN_STORES(X)                          \
  X(stb_TOK, 652, 8, false, MemoryOpShapes::Low8)        \
  X(stw_TOK, 653, 16, false, MemoryOpShapes::Low16)      \
  X(stl_TOK, 654, 32, false, MemoryOpShapes::Low32)      \
  X(stq_TOK, 655, 64, false, MemoryOpShapes::Unchanged)  \
  X(stq_u_TOK, 656, 64, true, MemoryOpShapes::Unchanged) \
  X(sts_TOK, 659, 32, false, MemoryOpShapes::CompressS)  \
  X(stt_TOK, 660, 64, false, MemoryOpShapes::Unchanged)

#define TRELLIS_DECLARE_TOKEN_LOAD(name, first, last, bits, fp, quad, r) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaTokenLoadInstruction);
#define TRELLIS_DECLARE_TOKEN_STORE(name, op, bits, quad, d) \
  TRELLIS_OPERATE_CLASS(_##name, AlphaTokenStoreInstruction);

TRELLIS_TOKEN_LOADS(TRELLIS_DECLARE_TOKEN_LOAD)
TRELLIS_TOKEN_STORES(TRELLIS_DECLARE_TOKEN_STORE)

// The opcodes of this family and their classes.
const OpcodeClassList& TokenMemoryOpClasses();
