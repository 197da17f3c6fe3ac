#include "Trellis/Isa/Ops/FloatOps.h"

#include "Trellis/Isa/Ops/FloatSemantics.h"
#include "Util/Flavour.h"

// The literal form of floating-point opcode n is opcode n + 307.
static const uint32_t kLiteral = 307;

#define DEFINE_PAIR(name, first, last, fn)                \
  TRELLIS_DEFINE_BINARY(_##name, AlphaInstruction, fn)    \
  TRELLIS_DEFINE_BINARY_I(_##name##_I, AlphaInstruction, fn)
TRELLIS_FLOAT_BINARY_OPS(DEFINE_PAIR)
#undef DEFINE_PAIR

#define DEFINE_CMOVE(name, opcode, cond)                  \
  TRELLIS_DEFINE_CMOVE(_##name, AlphaInstruction, cond)   \
  TRELLIS_DEFINE_CMOVE_I(_##name##_I, AlphaInstruction, cond)
TRELLIS_FLOAT_CONDITIONAL_MOVE_OPS(DEFINE_CMOVE)
#undef DEFINE_CMOVE

// Square root: osprey reads in0 (tag only) and the operand in1; glider has the
// single input in0 carrying the operand.
_opsqrt::_opsqrt(const _ENCODED_INSTRUCTION* eInst)
    : AlphaInstruction(Flavour::IsGlider() ? 1 : 2, 0, 1, 0, eInst) {
  if (Flavour::IsGlider()) {
    TRELLIS_OPERATE_SETS(inA)
  } else {
    TRELLIS_OPERATE_SETS(inA, inB)
  }
}
void _opsqrt::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t first = OperateShapes::Operand(in, inA);
  const uint64_t b = inputCount == 1 ? first : OperateShapes::Operand(in, inB);
  OperateShapes::Result(in, out, FloatSemantics::Sqrt(0, b));
}
TRELLIS_OPERATE_COMMON(_opsqrt)

// The literal square root computes sqrt(imm) in both programs.
TRELLIS_DEFINE_BINARY_I(_opsqrt_I, AlphaInstruction, FloatSemantics::Sqrt)

const OpcodeClassList& FloatOpClasses() {
#define ENTRIES(name, first, last, fn)                    \
  TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),       \
  TRELLIS_OPCODE_CLASS_ENTRY(first + kLiteral, last + kLiteral, _##name##_I),
#define CMOVE_ENTRIES(name, opcode, cond) ENTRIES(name, opcode, opcode, cond)
  static const OpcodeClassList list = {
      TRELLIS_FLOAT_BINARY_OPS(ENTRIES) TRELLIS_FLOAT_CONDITIONAL_MOVE_OPS(CMOVE_ENTRIES)
      ENTRIES(opsqrt, 244, 268, FloatSemantics::Sqrt)};
#undef CMOVE_ENTRIES
#undef ENTRIES
  return list;
}
