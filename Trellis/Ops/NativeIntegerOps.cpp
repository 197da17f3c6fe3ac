// The definitions of NativeIntegerOps.h. The native integer operations of
// the dataflow instruction set.
#include "Trellis/Ops/NativeIntegerOps.h"

#include "Trellis/Ops/IntegerSemantics.h"

// The literal forms follow the nine register forms.
static const uint32_t kLiteral = 9;

#define DEFINE_PAIR(name, literal, opcode, fn)           \
  TRELLIS_DEFINE_BINARY(_##name, Instruction, fn)        \
  TRELLIS_DEFINE_BINARY_I(_##literal, Instruction, fn)
TRELLIS_NATIVE_INTEGER_OPS(DEFINE_PAIR)
#undef DEFINE_PAIR

const OpcodeClassList& NativeIntegerOpClasses() {
#define ENTRIES(name, literal, opcode, fn)                \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode, opcode, _##name),    \
  TRELLIS_OPCODE_CLASS_ENTRY(opcode + kLiteral, opcode + kLiteral, _##literal),
  static const OpcodeClassList list = {TRELLIS_NATIVE_INTEGER_OPS(ENTRIES)};
#undef ENTRIES
  return list;
}
