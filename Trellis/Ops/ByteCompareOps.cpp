// The definitions of ByteCompareOps.h. Alpha byte-wise compare, sign
// extensions, zap and architecture mask, each in a register form and a
// literal form (_I.
#include "Trellis/Ops/ByteCompareOps.h"

#include "Trellis/Ops/IntegerSemantics.h"
#include "Util/Flavour.h"

namespace {

using IntegerSemantics::u64;
// The literal shape calls its computation with the value and the immediate; amask's result depends
// on the literal alone, so this adapter drops the first operand and returns Amask(imm).
u64 AmaskLiteral(u64, u64 imm) { return IntegerSemantics::Amask(imm); }

}  // namespace

// Each line builds one class's constructor and firing from a computation. The _I lines take
// operand b from the immediate. The register sign extensions are defined further down because
// their input count depends on the flavour, while their literal forms use the plain binary shape.
TRELLIS_DEFINE_BINARY(_cmpbge, AlphaInstruction, IntegerSemantics::Cmpbge)
TRELLIS_DEFINE_BINARY_I(_cmpbge_I, AlphaInstruction, IntegerSemantics::Cmpbge)
TRELLIS_DEFINE_BINARY_I(_sextb_I, AlphaInstruction, IntegerSemantics::Sextb)
TRELLIS_DEFINE_BINARY_I(_sextw_I, AlphaInstruction, IntegerSemantics::Sextw)
TRELLIS_DEFINE_BINARY(_zap, AlphaInstruction, IntegerSemantics::Zap)
TRELLIS_DEFINE_BINARY_I(_zap_I, AlphaInstruction, IntegerSemantics::Zap)
TRELLIS_DEFINE_BINARY(_zapnot, AlphaInstruction, IntegerSemantics::Zapnot)
TRELLIS_DEFINE_BINARY_I(_zapnot_I, AlphaInstruction, IntegerSemantics::Zapnot)
TRELLIS_DEFINE_UNARY(_amask, AlphaInstruction, IntegerSemantics::Amask)
TRELLIS_DEFINE_BINARY_I(_amask_I, AlphaInstruction, AmaskLiteral)

// The register sign extensions: two inputs (in0 for the tag, b on in1) in
// osprey, one input carrying b in glider.
#define DEFINE_SIGN_EXTENSION(Name, extend)                                        \
  Name::Name(const _ENCODED_INSTRUCTION* eInst)                                    \
      : AlphaInstruction(Flavour::IsGlider() ? 1 : 2, 0, 1, 0, eInst) {            \
    if (Flavour::IsGlider()) {                                                     \
      TRELLIS_OPERATE_SETS(inA)                                                    \
    } else {                                                                       \
      TRELLIS_OPERATE_SETS(inA, inB)                                               \
    }                                                                              \
  }                                                                                \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                           \
    const u64 first = OperateShapes::Operand(in, inA);                             \
    const u64 b = inputCount == 1 ? first : OperateShapes::Operand(in, inB);       \
    OperateShapes::Result(in, out, extend(b));                                     \
  }                                                                                \
  TRELLIS_OPERATE_COMMON(Name)

DEFINE_SIGN_EXTENSION(_sextb, IntegerSemantics::Sext8)
DEFINE_SIGN_EXTENSION(_sextw, IntegerSemantics::Sext16)
#undef DEFINE_SIGN_EXTENSION

const OpcodeClassList& ByteCompareOpClasses() {
  // Built once, on the first call. Every entry covers a single opcode, and each literal opcode is
  // its register opcode plus 335: cmpbge 46 gives 381, and amask 72 gives 407.
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(46, 46, _cmpbge), TRELLIS_OPCODE_CLASS_ENTRY(381, 381, _cmpbge_I),
      TRELLIS_OPCODE_CLASS_ENTRY(68, 68, _sextb),  TRELLIS_OPCODE_CLASS_ENTRY(403, 403, _sextb_I),
      TRELLIS_OPCODE_CLASS_ENTRY(69, 69, _sextw),  TRELLIS_OPCODE_CLASS_ENTRY(404, 404, _sextw_I),
      TRELLIS_OPCODE_CLASS_ENTRY(70, 70, _zap),    TRELLIS_OPCODE_CLASS_ENTRY(405, 405, _zap_I),
      TRELLIS_OPCODE_CLASS_ENTRY(71, 71, _zapnot), TRELLIS_OPCODE_CLASS_ENTRY(406, 406, _zapnot_I),
      TRELLIS_OPCODE_CLASS_ENTRY(72, 72, _amask),  TRELLIS_OPCODE_CLASS_ENTRY(407, 407, _amask_I),
  };
  // The list is a function-local static, so the reference stays valid for the rest of the run.
  return list;
}
