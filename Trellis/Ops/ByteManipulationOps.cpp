// The definitions of ByteManipulationOps.h. Alpha byte extract, insert and
// mask (low and high forms, byte to quadword widths), each in a register
// form and a literal form (_I.
#include "Trellis/Ops/ByteManipulationOps.h"

#include "Trellis/Ops/IntegerSemantics.h"

// The literal form of integer opcode n is opcode n + 335.
static const uint32_t kLiteral = 335;

#define DEFINE_PAIR(name, opcode, fn)                     \
  TRELLIS_DEFINE_BINARY(_##name, AlphaInstruction, fn)    \
  TRELLIS_DEFINE_BINARY_I(_##name##_I, AlphaInstruction, fn)
TRELLIS_BYTE_MANIPULATION_OPS(DEFINE_PAIR)
#undef DEFINE_PAIR

const OpcodeClassList& ByteManipulationOpClasses() {
#define ENTRIES(name, opcode, fn)                         \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode, opcode, _##name),    \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode + kLiteral, opcode + kLiteral, _##name##_I),
  static const OpcodeClassList list = {TRELLIS_BYTE_MANIPULATION_OPS(ENTRIES)};
#undef ENTRIES
  return list;
}
