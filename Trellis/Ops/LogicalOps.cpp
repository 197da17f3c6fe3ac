// The definitions of LogicalOps.h. Alpha integer logical operations,
// conditional moves and shifts, each in a register form and a literal form
// (_I.
#include "Trellis/Ops/LogicalOps.h"

#include "Trellis/Ops/IntegerSemantics.h"

// The literal form of integer opcode n is opcode n + 335.
static const uint32_t kLiteral = 335;

#define DEFINE_LOGICAL(name, opcode, fn)                  \
  TRELLIS_DEFINE_BINARY(_##name, AlphaInstruction, fn)    \
  TRELLIS_DEFINE_BINARY_I(_##name##_I, AlphaInstruction, fn)
TRELLIS_LOGICAL_OPS(DEFINE_LOGICAL)
#undef DEFINE_LOGICAL

#define DEFINE_CMOVE(name, opcode, cond)                  \
  TRELLIS_DEFINE_CMOVE(_##name, AlphaInstruction, cond)   \
  TRELLIS_DEFINE_CMOVE_I(_##name##_I, AlphaInstruction, cond)
TRELLIS_CONDITIONAL_MOVE_OPS(DEFINE_CMOVE)
#undef DEFINE_CMOVE

const OpcodeClassList& LogicalOpClasses() {
#define ENTRIES(name, opcode, fn)                         \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode, opcode, _##name),    \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode + kLiteral, opcode + kLiteral, _##name##_I),
  static const OpcodeClassList list = {TRELLIS_LOGICAL_OPS(ENTRIES) TRELLIS_CONDITIONAL_MOVE_OPS(ENTRIES)};
#undef ENTRIES
  return list;
}
