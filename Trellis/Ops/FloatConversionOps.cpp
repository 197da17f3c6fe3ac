// The definitions of FloatConversionOps.h. Moves between the integer and
// floating-point register files and the format conversions.
#include "Trellis/Ops/FloatConversionOps.h"

#include "Trellis/Ops/FloatSemantics.h"

#define DEFINE_CONVERSION(name, first, last, fn) TRELLIS_DEFINE_UNARY(_##name, AlphaInstruction, fn)
TRELLIS_FLOAT_CONVERSION_OPS(DEFINE_CONVERSION)
#undef DEFINE_CONVERSION

const OpcodeClassList& FloatConversionOpClasses() {
#define ENTRIES(name, first, last, fn) TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),
  static const OpcodeClassList list = {TRELLIS_FLOAT_CONVERSION_OPS(ENTRIES)};
#undef ENTRIES
  return list;
}
