// The definitions of IntegerArithmeticOps.h. Alpha integer arithmetic.
#include "Trellis/Ops/IntegerArithmeticOps.h"

#include "Trellis/Ops/IntegerSemantics.h"

// The literal form of integer opcode n is opcode n + 335.
static const uint32_t kLiteral = 335;

#define DEFINE_PAIR(name, first, last, fn)                \
  TRELLIS_DEFINE_BINARY(_##name, AlphaInstruction, fn)    \
  TRELLIS_DEFINE_BINARY_I(_##name##_I, AlphaInstruction, fn)
TRELLIS_INTEGER_ARITHMETIC_OPS(DEFINE_PAIR)
#undef DEFINE_PAIR

const OpcodeClassList& IntegerArithmeticOpClasses() {
#define ENTRIES(name, first, last, fn)                  \
  TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),     \
  TRELLIS_OPCODE_CLASS_ENTRY(first + kLiteral, last + kLiteral, _##name##_I),
  static const OpcodeClassList list = {TRELLIS_INTEGER_ARITHMETIC_OPS(ENTRIES)};
#undef ENTRIES
  return list;
}
