#pragma once
// Moves between the integer and floating-point register files and the format
// conversions. One input, one output, no literal forms; the qualifier
// variants are built as the plain classes. The conversions to single
// precision round to the nearest single (overflow to infinity, subnormal
// singles kept) and hold it in the S_floating register format.
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OperateShapes.h"

// X(name, first opcode, last opcode, computation f(x))
#define TRELLIS_FLOAT_CONVERSION_OPS(X)          \
  X(itoft, 273, 273, FloatSemantics::Itoft)     \
  X(itofs, 274, 274, FloatSemantics::Itofs)     \
  X(ftoit, 275, 275, FloatSemantics::Ftoit)     \
  X(ftois, 276, 276, FloatSemantics::Ftois)     \
  X(cvtqt, 277, 284, FloatSemantics::Cvtqt)     \
  X(cvtqs, 285, 292, FloatSemantics::Cvtqs)     \
  X(cvtts, 293, 308, FloatSemantics::Cvtts)     \
  X(cvtql, 309, 311, FloatSemantics::Cvtql)     \
  X(cvtlq, 312, 312, FloatSemantics::Cvtlq)     \
  X(cvttq, 313, 328, FloatSemantics::Cvttq)

#define TRELLIS_DECLARE_CONVERSION(name, first, last, fn) TRELLIS_OPERATE_CLASS(_##name, AlphaInstruction);
TRELLIS_FLOAT_CONVERSION_OPS(TRELLIS_DECLARE_CONVERSION)

// The opcodes of this family and their classes.
const OpcodeClassList& FloatConversionOpClasses();
