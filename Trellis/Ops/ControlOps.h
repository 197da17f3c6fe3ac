#pragma once
// The Alpha control-flow operations in the dataflow graph. No program counter
// moves: a jump or a subroutine branch writes its return address (out0) and
// its target (out1) as data tokens, a conditional branch writes a predicate
// (1 taken, 0 not taken) for the steering operations, and call_pal only
// reports the call. Every result carries the tag of in0; set 0 alone fires.
//
//   _jmp      jmp jsr ret jsr_coroutine   1+0 / 2+0   out0 = pc+4, out1 = Ra & ~3
//   _bsr      bsr                          1+0 / 2+0   out0 = pc+4, out1 = pc+4+imm (bytes)
//   _beq .. _bne, _fbeq .. _fbne           1+0 / 1+0   out0 = condition on Ra
//   _call_pal call_pal                     1+0 / 0+0   warning "Syscal 0x<imm>"
#include "Trellis/Dataflow/OpcodeClassEntry.h"
#include "Trellis/Ops/OpBase.h"

// The conditions of the conditional branches on the 64-bit register value.
// The floating-point ones test the bit pattern only: bit 63 is the sign,
// bits 0..62 all clear is zero (both +0 and -0); NaNs take the same tests.
namespace ControlSemantics {
inline bool Eq(uint64_t r) { return r == 0; }
inline bool Ge(uint64_t r) { return static_cast<int64_t>(r) >= 0; }
inline bool Gt(uint64_t r) { return static_cast<int64_t>(r) > 0; }
inline bool Lbc(uint64_t r) { return (r & 1) == 0; }
inline bool Lbs(uint64_t r) { return (r & 1) != 0; }
inline bool Le(uint64_t r) { return static_cast<int64_t>(r) <= 0; }
inline bool Lt(uint64_t r) { return static_cast<int64_t>(r) < 0; }
inline bool Ne(uint64_t r) { return r != 0; }

inline bool FSign(uint64_t r) { return (r >> 63) != 0; }
inline bool FZero(uint64_t r) { return (r & ~(1ull << 63)) == 0; }
inline bool FEq(uint64_t r) { return FZero(r); }
inline bool FNe(uint64_t r) { return !FZero(r); }
inline bool FLt(uint64_t r) { return FSign(r) && !FZero(r); }
inline bool FLe(uint64_t r) { return FSign(r) || FZero(r); }
inline bool FGt(uint64_t r) { return !FSign(r) && !FZero(r); }
inline bool FGe(uint64_t r) { return !FSign(r) || FZero(r); }
}  // namespace ControlSemantics

#define TRELLIS_CONTROL_CLASS(Name, Base)                             \
  class Name : public Base {                                          \
   public:                                                            \
    explicit Name(const _ENCODED_INSTRUCTION* eInst);                 \
    ~Name() override;                                                 \
    void Fire0(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire1(const InputSet& inputs, OutputSet& outputs) override;  \
    void Fire2(const InputSet& inputs, OutputSet& outputs) override;  \
  }

TRELLIS_CONTROL_CLASS(_jmp, AlphaJumpInstruction);
TRELLIS_CONTROL_CLASS(_bsr, AlphaJumpInstruction);
TRELLIS_CONTROL_CLASS(_call_pal, AlphaPALInstruction);

// X(class, opcode, condition)
#define TRELLIS_CONDITIONAL_BRANCHES(X) \
  X(_beq, 92, ControlSemantics::Eq)     \
  X(_bge, 93, ControlSemantics::Ge)     \
  X(_bgt, 94, ControlSemantics::Gt)     \
  X(_blbc, 95, ControlSemantics::Lbc)   \
  X(_blbs, 96, ControlSemantics::Lbs)   \
  X(_ble, 97, ControlSemantics::Le)     \
  X(_blt, 98, ControlSemantics::Lt)     \
  X(_bne, 99, ControlSemantics::Ne)     \
  X(_fbeq, 329, ControlSemantics::FEq)  \
  X(_fbge, 330, ControlSemantics::FGe)  \
  X(_fbgt, 331, ControlSemantics::FGt)  \
  X(_fble, 332, ControlSemantics::FLe)  \
  X(_fblt, 333, ControlSemantics::FLt)  \
  X(_fbne, 334, ControlSemantics::FNe)

#define TRELLIS_DECLARE_BRANCH(Name, opcode, cond) TRELLIS_CONTROL_CLASS(Name, AlphaBranchInstruction);
TRELLIS_CONDITIONAL_BRANCHES(TRELLIS_DECLARE_BRANCH)
#undef TRELLIS_DECLARE_BRANCH

// The opcodes of this family and their classes.
const OpcodeClassList& ControlOpClasses();
