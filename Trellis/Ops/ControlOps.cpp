// The definitions of ControlOps.h. The Alpha control-flow operations in the
// dataflow graph.
#include "Trellis/Ops/ControlOps.h"

#include "Util/SimOutput.h"

using OpBase::DataOperand;
using OpBase::DataResult;

// Only set 0 fires for these operations. This gives sets 1 and 2 and the destructor empty bodies,
// which completes the overrides that TRELLIS_CONTROL_CLASS declares.
#define TRELLIS_CONTROL_UNUSED_SETS(Name)          \
  Name::~Name() {}                                 \
  void Name::Fire1(const InputSet&, OutputSet&) {} \
  void Name::Fire2(const InputSet&, OutputSet&) {}

// ---- Jumps ---------------------------------------------------------------------

// The shape of the jumps: set 0 takes in0 and gives the return address on
// out0 and the target on out1, both data.
#define TRELLIS_DEFINE_JUMP(Name)                                                           \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : AlphaJumpInstruction(1, 0, 2, 0, eInst) { \
    SetInvocationInputSet0(inA);                                                            \
    SetInvocationInputSet1();                                                               \
    SetInvocationInputSet2();                                                               \
    SetInvocationOutputSet0(InvocationSet::Data, outA, outB);                               \
    SetInvocationOutputSet1();                                                              \
    SetInvocationOutputSet2();                                                              \
  }                                                                                         \
  TRELLIS_CONTROL_UNUSED_SETS(Name)

// One _jmp class serves opcodes 87 to 90 (see the list below), so all four jump kinds compute the
// same two results.
TRELLIS_DEFINE_JUMP(_jmp)
void _jmp::Fire0(const InputSet& in, OutputSet& out) {
  // The target comes from Ra, which arrives as data on in0.
  const uint64_t ra = DataOperand(in, inA);
  // The return address is the next instruction, and it carries in0's tag, as the target does.
  out[outA] = DataResult(in, inA, pc + 4);
  // The two low bits are cleared, so the target is 4-byte aligned: Ra = 0x1003 gives 0x1000.
  out[outB] = DataResult(in, inA, ra & ~3ull);
}

TRELLIS_DEFINE_JUMP(_bsr)
// The immediate holds the displacement in bytes already.
void _bsr::Fire0(const InputSet& in, OutputSet& out) {
  DataOperand(in, inA);  // only the trigger; still a data token
  // The return address doubles as the base of the target, because the displacement counts from the
  // next instruction.
  const uint64_t ret = pc + 4;
  out[outA] = DataResult(in, inA, ret);
  // With pc 0x100 and immediate 0x20, out0 is 0x104 and out1 is 0x124.
  out[outB] = DataResult(in, inA, ret + immediate);
}
#undef TRELLIS_DEFINE_JUMP

// ---- Conditional branches --------------------------------------------------------

#define TRELLIS_DEFINE_BRANCH(Name, opcode, cond)                                         \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : AlphaBranchInstruction(1, 0, 1, 0, eInst) { \
    SetInvocationInputSet0(inA);                                                          \
    SetInvocationInputSet1();                                                             \
    SetInvocationInputSet2();                                                             \
    SetInvocationOutputSet0(InvocationSet::Data, outA);                                   \
    SetInvocationOutputSet1();                                                            \
    SetInvocationOutputSet2();                                                            \
  }                                                                                       \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                                  \
    uint64_t taken = 0;                                                                   \
    if (cond(DataOperand(in, inA))) taken = SetNextProgramCounter(0) ? 1 : 0;             \
    out[outA] = DataResult(in, inA, taken);                                               \
  }                                                                                       \
  TRELLIS_CONTROL_UNUSED_SETS(Name)
// One class per row. Fire0 writes 1 only when the condition holds and SetNextProgramCounter(0)
// also returns true; otherwise it writes 0. Either way the tag is in0's.
TRELLIS_CONDITIONAL_BRANCHES(TRELLIS_DEFINE_BRANCH)
#undef TRELLIS_DEFINE_BRANCH

// ---- PAL call ----------------------------------------------------------------------

_call_pal::_call_pal(const _ENCODED_INSTRUCTION* eInst) : AlphaPALInstruction(1, 0, 0, 0, eInst) {
  // in0 only triggers the call. All three output sets are empty, so no token leaves call_pal and
  // nothing downstream can wait on it.
  SetInvocationInputSet0(inA);
  SetInvocationInputSet1();
  SetInvocationInputSet2();
  SetInvocationOutputSet0();
  SetInvocationOutputSet1();
  SetInvocationOutputSet2();
}

// Only reported; the dataflow machine carries out no PAL function.
void _call_pal::Fire0(const InputSet&, OutputSet&) {
  // The immediate, which holds the PAL function, is printed in hex. The run goes on.
  SIM_WARN("Syscal 0x%llx\n", static_cast<unsigned long long>(immediate));
}
TRELLIS_CONTROL_UNUSED_SETS(_call_pal)

const OpcodeClassList& ControlOpClasses() {
// Each branch row becomes a single-opcode entry. The list then holds 92..99 and 329..334 between
// bsr at 91 and call_pal at 100.
#define ENTRY(Name, opcode, cond) TRELLIS_OPCODE_CLASS_ENTRY(opcode, opcode, Name),
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(87, 90, _jmp),
      TRELLIS_OPCODE_CLASS_ENTRY(91, 91, _bsr),
      TRELLIS_CONDITIONAL_BRANCHES(ENTRY)
      TRELLIS_OPCODE_CLASS_ENTRY(100, 100, _call_pal),
  };
#undef ENTRY
  return list;
}
