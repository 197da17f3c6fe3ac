// The definitions of WaveAdvanceOps.h. The wave advance operations.
#include "Trellis/Ops/WaveAdvanceOps.h"

#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Memory/MemoryRequests.h"

namespace {
// A new data token with in0's value in the next wave of in0's tag (the wave
// wraps as a 32-bit signed number).
TrellisValue::Ref NextWave(const Instruction::InputSet& in) {
  const uint64_t v = OpBase::DataOperand(in, Instruction::inA);
  const ValueTag& t = in[Instruction::inA]->tag;
  const Wave next = static_cast<Wave>(static_cast<uint32_t>(t.wave) + 1u);
  return TrellisValue::Ref(new TrellisDataValue(v, ValueTag(next, t.thread, t.asid)));
}
}  // namespace

_wa::_wa(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 0, eInst) { TRELLIS_OPERATE_SETS(inA) }
_wa::~_wa() {}
void _wa::Fire0(const InputSet& in, OutputSet& out) { out[outA] = NextWave(in); }
void _wa::Fire1(const InputSet&, OutputSet&) {}
void _wa::Fire2(const InputSet&, OutputSet&) {}

_cwa::_cwa(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 1, 1, eInst) { TRELLIS_OPERATE_SETS(inA) }
_cwa::~_cwa() {}
void _cwa::Fire0(const InputSet& in, OutputSet& out) {
  out[outA] = NextWave(in);
  out[outB] = TrellisValue::Ref(new WaveAdvanceRequest(in[inA]->tag, link));
}
void _cwa::Fire1(const InputSet&, OutputSet&) {}
void _cwa::Fire2(const InputSet&, OutputSet&) {}

const OpcodeClassList& WaveAdvanceOpClasses() {
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(OP_wa, OP_wa, _wa),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_cwa, OP_cwa, _cwa),
  };
  return list;
}
