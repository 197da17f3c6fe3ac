// The definitions of FloatOps.h. Alpha floating-point operate instructions
// on T_floating (binary64) register values.
#include "Trellis/Ops/FloatOps.h"

#include "Trellis/Ops/FloatSemantics.h"
#include "Util/Flavour.h"

// The literal form of floating-point opcode n is opcode n + 307.
static const uint32_t kLiteral = 307;

// Literal opcodes are first mapped back by subtracting 307. Each arithmetic group spans 32 opcodes
// from its first: variant 0 is T, 1 is S, 2..16 are T qualifiers and 17..31 are S qualifiers. For
// example, 134 gives k = 33 and variant 1, so it is S. Literal 441 maps to 134 and gives the same
// answer.
bool IsSingleArithmetic(uint32_t op) {
  const uint32_t k = (op >= 101 + kLiteral ? op - kLiteral : op) - 101;
  const uint32_t variant = k % 32;
  return variant == 1 || variant >= 17;
}

// The arithmetic: the opcode's precision decides the computation.
#define DEFINE_ARITHMETIC(name, first, last, t, s)                                    \
  _##name::_##name(const _ENCODED_INSTRUCTION* eInst) : AlphaInstruction(2, 0, 1, 0, eInst) { \
    TRELLIS_OPERATE_SETS(inA, inB)                                                    \
  }                                                                                   \
  void _##name::Fire0(const InputSet& in, OutputSet& out) {                           \
    const uint64_t a = OperateShapes::Operand(in, inA);                               \
    const uint64_t b = OperateShapes::Operand(in, inB);                               \
    OperateShapes::Result(in, out, IsSingleArithmetic(opcode) ? s(a, b) : t(a, b));   \
  }                                                                                   \
  TRELLIS_OPERATE_COMMON(_##name)                                                     \
  _##name##_I::_##name##_I(const _ENCODED_INSTRUCTION* eInst) : AlphaInstruction(1, 0, 1, 0, eInst) { \
    TRELLIS_OPERATE_SETS(inA)                                                         \
  }                                                                                   \
  void _##name##_I::Fire0(const InputSet& in, OutputSet& out) {                       \
    const uint64_t a = OperateShapes::Operand(in, inA);                               \
    OperateShapes::Result(in, out, IsSingleArithmetic(opcode) ? s(a, immediate) : t(a, immediate)); \
  }                                                                                   \
  TRELLIS_OPERATE_COMMON(_##name##_I)
// One class serves a whole 32-opcode group, so the choice between T and S is made at each firing
// from the instance's own opcode.
TRELLIS_FLOAT_ARITHMETIC_OPS(DEFINE_ARITHMETIC)
#undef DEFINE_ARITHMETIC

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
  // glider has a single input, which carries the operand.
  if (Flavour::IsGlider()) {
    TRELLIS_OPERATE_SETS(inA)
  } else {
    // osprey has two inputs, and in0 only gates the firing.
    TRELLIS_OPERATE_SETS(inA, inB)
  }
}
void _opsqrt::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t first = OperateShapes::Operand(in, inA);
  // inputCount tells the flavours apart at firing time: with one input, in0's value is the
  // operand. In0 is still read in both cases.
  const uint64_t b = inputCount == 1 ? first : OperateShapes::Operand(in, inB);
  // Sqrt ignores its first argument, so 0 is passed.
  OperateShapes::Result(in, out, FloatSemantics::Sqrt(0, b));
}
TRELLIS_OPERATE_COMMON(_opsqrt)

// The literal square root computes sqrt(imm) in both programs.
TRELLIS_DEFINE_BINARY_I(_opsqrt_I, AlphaInstruction, FloatSemantics::Sqrt)

const OpcodeClassList& FloatOpClasses() {
// Each name gets a register range and a literal range shifted by 307: addt 101..132 also gives
// 408..439.
#define ENTRIES(name, first, last, fn)                    \
  TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),       \
  TRELLIS_OPCODE_CLASS_ENTRY(first + kLiteral, last + kLiteral, _##name##_I),
// A conditional move covers one opcode, so first and last are the same.
#define CMOVE_ENTRIES(name, opcode, cond) ENTRIES(name, opcode, opcode, cond)
// The arithmetic rows drop their S computation, since a list entry needs only the name and the
// range.
#define ARITHMETIC_ENTRIES(name, first, last, t, s) ENTRIES(name, first, last, t)
  // Square root covers 244..268 and, for its literal form, 551..575.
  static const OpcodeClassList list = {
      TRELLIS_FLOAT_ARITHMETIC_OPS(ARITHMETIC_ENTRIES) TRELLIS_FLOAT_BINARY_OPS(ENTRIES) TRELLIS_FLOAT_CONDITIONAL_MOVE_OPS(CMOVE_ENTRIES)
      ENTRIES(opsqrt, 244, 268, FloatSemantics::Sqrt)};
#undef ARITHMETIC_ENTRIES
#undef CMOVE_ENTRIES
#undef ENTRIES
  return list;
}
