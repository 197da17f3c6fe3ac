// The Alpha operations. Every function carries out one decoded instruction on
// the processor's registers and memory image; the run loop moves the program
// counter to NextProgramCounter afterwards. A floating-point result rounds as
// its rounding qualifier says (none: to nearest, ties to even; c: toward zero;
// m: toward minus infinity; d: the FPCR's dynamic mode) and sets the FPCR's
// exception status bits as an Alpha machine with its arithmetic traps
// disabled does (the inexact bit only where the row detects it); the trapping
// and software-completion qualifiers change nothing else, no trap is ever
// taken, and no lock flag is kept.
#include "Engines/SimulatedAlpha/AlphaImplementations.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "Engines/SimulatedAlpha/AlphaDecodingTables.h"
#include "Engines/SimulatedAlpha/AlphaOperations.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Engines/SimulatedAlpha/HostFloatingPoint.h"
#include "Util/Assert.h"

namespace Quill {

using namespace AlphaOperations;

namespace {

typedef AlphaProcessor P;
typedef AlphaInstruction I;

// ---- operand access -------------------------------------------------------

inline uint64_t ReadA(P* Proc, const I* ai) {
  // Marks on the processor that Ra was read, then returns its value. The integer helpers set such
  // a flag for every register they touch, while the floating-point helpers FA, FB and FC below set
  // none.
  Proc->readIRa = true;
  return Proc->GeneralPurposeRegisters[ai->Ra];
}
inline uint64_t ReadB(P* Proc, const I* ai) {
  // An operate instruction's second operand is either the decoded literal or register Rb. Only the
  // source actually used gets its flag set, so a literal form never reports Rb as read.
  if (ai->LiteralOrNot) {
    Proc->readLiteral = true;
    return ai->Literal;
  }
  Proc->readIRb = true;
  return Proc->GeneralPurposeRegisters[ai->Rb];
}
// Unlike ReadB, this always reads register Rb. It serves the memory and jump formats, where Rb is
// the base register and there is no literal.
inline uint64_t ReadRb(P* Proc, const I* ai) {
  Proc->readIRb = true;
  return Proc->GeneralPurposeRegisters[ai->Rb];
}
// Reads the destination's old value. The conditional moves and the no-effect operations need it so
// they can write Rc back unchanged.
inline uint64_t ReadC(P* Proc, const I* ai) {
  Proc->readIRc = true;
  return Proc->GeneralPurposeRegisters[ai->Rc];
}
// WriteA and WriteC store the value and then mark which destination field was written, so each
// instruction leaves a record of the integer register it changed.
inline void WriteA(P* Proc, const I* ai, uint64_t v) {
  Proc->GeneralPurposeRegisters[ai->Ra] = v;
  Proc->wroteIRa = true;
}
inline void WriteC(P* Proc, const I* ai, uint64_t v) {
  Proc->GeneralPurposeRegisters[ai->Rc] = v;
  Proc->wroteIRc = true;
}
// Returns a reference into the floating-point register file, so one helper both reads and assigns.
// These accesses set none of the processor's read or write flags.
inline uint64_t& FA(P* Proc, const I* ai) { return Proc->FloatingPointRegisters[ai->Ra]; }
inline uint64_t& FB(P* Proc, const I* ai) { return Proc->FloatingPointRegisters[ai->Rb]; }
inline uint64_t& FC(P* Proc, const I* ai) { return Proc->FloatingPointRegisters[ai->Rc]; }


// Computes the effective address of a memory instruction: Rb plus the displacement. The
// displacement is converted to uint64_t, so a negative value wraps into a subtraction; for
// example, Rb 0x2000 with displacement -16 gives 0x1FF0. The address is also stored in the
// instruction's MemoryAddress, which is why ai is not const here.
inline uint64_t Address(P* Proc, I* ai) {
  const uint64_t address = ReadRb(Proc, ai) + static_cast<uint64_t>(ai->MemoryDisplacement);
  ai->MemoryAddress = address;
  return address;
}

// The target is relative to the instruction after the branch. With ProgramCounter 0x1000 and
// BranchDisplacement -8, the target is 0x0FFC. The displacement is added as it is, without
// scaling.
inline uint64_t BranchTarget(P* Proc, const I* ai) {
  return Proc->ProgramCounter + 4 + static_cast<uint64_t>(ai->BranchDisplacement);
}

// Only a taken branch overwrites NextProgramCounter; a branch that is not taken leaves it as it
// was.
inline void ConditionalBranch(P* Proc, const I* ai, bool taken) {
  if (taken) Proc->NextProgramCounter = BranchTarget(Proc, ai);
}

}  // namespace

// Defines the implementation function of one operation. The instruction word parameter is left
// unnamed because these bodies never use it. The functions that do need it (opsqrt and the rounded
// rows) are written out in full instead.
#define IMPL(name) void name##_AlphaImplementation(AlphaProcessor* Proc, uint32_t, AlphaInstruction* ai)

// Rc := f(a, b).
#define INT_OPERATE(name, expr)              \
  IMPL(name) {                               \
    const uint64_t a = ReadA(Proc, ai);      \
    const uint64_t b = ReadB(Proc, ai);      \
    WriteC(Proc, ai, (expr));                \
  }
// Rc := f(b); Ra is not read.
#define INT_OPERATE_B(name, expr)            \
  IMPL(name) {                               \
    const uint64_t b = ReadB(Proc, ai);      \
    WriteC(Proc, ai, (expr));                \
  }
// Rc := b when the condition on a holds, else Rc keeps its value.
#define CMOVE(name, cond)                                    \
  IMPL(name) {                                               \
    const uint64_t a = ReadA(Proc, ai);                      \
    const uint64_t b = ReadB(Proc, ai);                      \
    const int64_t sa = static_cast<int64_t>(a);              \
    (void)sa;                                                \
    WriteC(Proc, ai, (cond) ? b : ReadC(Proc, ai));          \
  }

// ---- integer operate ---------------------------------------------------------

ALPHA_INTEGER_OPERATIONS(INT_OPERATE)
ALPHA_CONDITIONAL_MOVES(CMOVE)

INT_OPERATE_B(sextb, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int8_t>(b))))
INT_OPERATE_B(sextw, static_cast<uint64_t>(static_cast<int64_t>(static_cast<int16_t>(b))))
INT_OPERATE_B(ctpop, static_cast<uint64_t>(__builtin_popcountll(b)))
INT_OPERATE_B(ctlz, b == 0 ? 64 : static_cast<uint64_t>(__builtin_clzll(b)))
INT_OPERATE_B(cttz, b == 0 ? 64 : static_cast<uint64_t>(__builtin_ctzll(b)))
INT_OPERATE_B(amask, b & ~AMASK_IMPLEMENTED)
IMPL(implver) { WriteC(Proc, ai, 7); }

// ---- motion-video operations ---------------------------------------------------

ALPHA_MVI_OPERATIONS(INT_OPERATE)
ALPHA_MVI_PACKS(INT_OPERATE_B)

// ---- miscellaneous ------------------------------------------------------------

#define NO_EFFECT(name) \
  IMPL(name) { WriteC(Proc, ai, ReadC(Proc, ai)); }
NO_EFFECT(mb)
NO_EFFECT(wmb)
NO_EFFECT(wh64)
NO_EFFECT(trapb)
NO_EFFECT(ecb)
NO_EFFECT(excb)
NO_EFFECT(fetch)
NO_EFFECT(fetch_m)
IMPL(rpcc) { WriteA(Proc, ai, Proc->CycleCounter); }
// A PAL call is handed whole to the processor, which receives the decoded instruction.
IMPL(call_pal) { Proc->HandleCallPAL(ai); }

// ---- integer memory -----------------------------------------------------------

IMPL(lda) { WriteA(Proc, ai, ReadRb(Proc, ai) + static_cast<uint64_t>(ai->MemoryDisplacement)); }
// The displacement is multiplied by 65536 before the add. So 0x1234 adds 0x12340000, and -1 adds
// -65536 (0xFFFFFFFFFFFF0000 after conversion).
IMPL(ldah) { WriteA(Proc, ai, ReadRb(Proc, ai) + static_cast<uint64_t>(ai->MemoryDisplacement * 65536)); }
// Address runs first, which also records the address in MemoryAddress; the loaded value is then
// written to Ra. The other loads follow the same order.
IMPL(ldbu) { const uint64_t address = Address(Proc, ai); WriteA(Proc, ai, Proc->Load8(address)); }
IMPL(ldwu) { const uint64_t address = Address(Proc, ai); WriteA(Proc, ai, Proc->Load16(address)); }
// The loaded longword is sign-extended to 64 bits. For example, 0x80000000 becomes
// 0xFFFFFFFF80000000, while 0x7FFFFFFF stays positive.
IMPL(ldl) { const uint64_t address = Address(Proc, ai); WriteA(Proc, ai, Sext32(Proc->Load32(address))); }
IMPL(ldq) { const uint64_t address = Address(Proc, ai); WriteA(Proc, ai, Proc->Load64(address)); }
// ldq_u clears the low three bits of the sum, so addresses 0x1003 and 0x1007 both load the
// quadword at 0x1000. It forms the address itself rather than calling Address, so that
// MemoryAddress records the aligned value.
IMPL(ldq_u) {
  const uint64_t address = (ReadRb(Proc, ai) + static_cast<uint64_t>(ai->MemoryDisplacement)) & ~uint64_t(7);
  ai->MemoryAddress = address;
  WriteA(Proc, ai, Proc->Load64(address));
}
// Ra is read after the address is formed. Only its low byte reaches memory; stw and stl keep the
// low 16 and 32 bits in the same way.
IMPL(stb) { const uint64_t address = Address(Proc, ai); Proc->Store8(address, static_cast<uint8_t>(ReadA(Proc, ai))); }
IMPL(stw) { const uint64_t address = Address(Proc, ai); Proc->Store16(address, static_cast<uint16_t>(ReadA(Proc, ai))); }
IMPL(stl) { const uint64_t address = Address(Proc, ai); Proc->Store32(address, static_cast<uint32_t>(ReadA(Proc, ai))); }
IMPL(stq) { const uint64_t address = Address(Proc, ai); Proc->Store64(address, ReadA(Proc, ai)); }
// Uses the same alignment as ldq_u: the quadword is stored at the sum with its low three bits
// cleared, and that aligned address is the one recorded.
IMPL(stq_u) {
  const uint64_t address = (ReadRb(Proc, ai) + static_cast<uint64_t>(ai->MemoryDisplacement)) & ~uint64_t(7);
  ai->MemoryAddress = address;
  Proc->Store64(address, ReadA(Proc, ai));
}
// The store always happens, and Ra is then set to 1, the success value, since no lock flag is
// kept. The value to store is read before Ra is overwritten with the status.
IMPL(stl_c) {
  const uint64_t address = Address(Proc, ai);
  Proc->Store32(address, static_cast<uint32_t>(ReadA(Proc, ai)));
  WriteA(Proc, ai, 1);
}
// Works like stl_c for a quadword: an unconditional store, then 1 in Ra.
IMPL(stq_c) {
  const uint64_t address = Address(Proc, ai);
  Proc->Store64(address, ReadA(Proc, ai));
  WriteA(Proc, ai, 1);
}

// ---- branches and jumps -------------------------------------------------------

IMPL(br) {
  // The return address is the address of the next instruction. Ra is written before the target is
  // computed, which cannot change the target, because BranchTarget reads only the program counter
  // and the displacement.
  WriteA(Proc, ai, Proc->ProgramCounter + 4);
  Proc->NextProgramCounter = BranchTarget(Proc, ai);
}
// Has the same body as br; the two differ only in the operation each is bound to.
IMPL(bsr) {
  WriteA(Proc, ai, Proc->ProgramCounter + 4);
  Proc->NextProgramCounter = BranchTarget(Proc, ai);
}
// sa is the signed view of Ra, for the conditions that test its sign. The void cast silences the
// unused-variable warning for conditions that test only equality or the low bit. Every expansion
// reads Ra, so every integer branch marks Ra as read, whether or not it is taken.
#define INT_BRANCH(name, cond)                                    \
  IMPL(name) {                                                     \
    const uint64_t a = ReadA(Proc, ai);                            \
    const int64_t sa = static_cast<int64_t>(a);                    \
    (void)sa;                                                      \
    ConditionalBranch(Proc, ai, (cond));                           \
  }
// Expands INT_BRANCH once for each integer conditional branch, each with its own condition written
// in terms of a and sa.
ALPHA_INTEGER_BRANCHES(INT_BRANCH)
#define FP_BRANCH(name, test) \
  IMPL(name) { ConditionalBranch(Proc, ai, test(FA(Proc, ai))); }
ALPHA_FLOAT_BRANCHES(FP_BRANCH)
IMPL(jmp) {
  // The target is read from Rb and masked before Ra receives the return address. So when Ra and Rb
  // are the same register, the jump still goes to the old Rb value. The low two bits are cleared;
  // for example, Rb 0x2003 jumps to 0x2000.
  const uint64_t target = ReadRb(Proc, ai) & ~uint64_t(3);
  WriteA(Proc, ai, Proc->ProgramCounter + 4);
  Proc->NextProgramCounter = target;
}

// ---- floating-point memory and moves -------------------------------------------

IMPL(lds) { const uint64_t address = Address(Proc, ai); FA(Proc, ai) = ExpandSingle(Proc->Load32(address)); }
// ldt loads the 64 bits into Fa unchanged, while lds widens the 32-bit memory form with
// ExpandSingle. sts narrows the value back with CompressSingle before storing 32 bits.
IMPL(ldt) { const uint64_t address = Address(Proc, ai); FA(Proc, ai) = Proc->Load64(address); }
IMPL(sts) { const uint64_t address = Address(Proc, ai); Proc->Store32(address, CompressSingle(FA(Proc, ai))); }
IMPL(stt) { const uint64_t address = Address(Proc, ai); Proc->Store64(address, FA(Proc, ai)); }
// itoft and ftoit copy the bits unchanged between the register files. itofs takes only Ra's low 32
// bits and widens them as lds does.
IMPL(itoft) { FC(Proc, ai) = ReadA(Proc, ai); }
IMPL(itofs) { FC(Proc, ai) = ExpandSingle(static_cast<uint32_t>(ReadA(Proc, ai))); }
IMPL(ftoit) { WriteC(Proc, ai, FA(Proc, ai)); }
// ftois narrows Fa to the 32-bit form and sign-extends the result into the integer register, as
// ldl does for a loaded longword.
IMPL(ftois) { WriteC(Proc, ai, Sext32(CompressSingle(FA(Proc, ai)))); }

// ---- conversions ----------------------------------------------------------------

IMPL(cvtlq) { FC(Proc, ai) = Sext32(CompressSingle(FB(Proc, ai))); }
// A quadword outside the longword range overflows (its low 32 bits are kept).
IMPL(cvtql) {
  // Sext32(b) differs from b exactly when b lies outside the signed 32-bit range. For example,
  // 0x100000000 sign-extends to 0 and sets FPCR_IOV, while 0xFFFFFFFF80000000 equals its own
  // extension and sets nothing.
  const uint64_t b = FB(Proc, ai);
  if (Sext32(b) != b) Proc->FloatingPointControlRegister |= FPCR_IOV;
  // Only b's low 32 bits are kept and widened into the register form, whether or not the value
  // overflowed.
  FC(Proc, ai) = ExpandSingle(static_cast<uint32_t>(b));
}

// ---- floating-point arithmetic ------------------------------------------------------

// The IEEE exceptions of the floating-point operations set the FPCR's
// exception status bits, as an Alpha machine with its traps disabled sets
// them: invalid operation, division by zero, overflow, underflow and a
// conversion's integer overflow on every row, inexact only on the rows that
// detect it (/I). The host's arithmetic raises the first four in the host's
// own flags, which the processor folds into the FPCR
// (CollectFloatingPointStatus); a row that detects inexact results reads the
// host's inexact flag around its own arithmetic (NoteInexact).
namespace {
using HostFloatingPoint::Fenced;
// The inexact status after an operation that detects it, whose arithmetic ran
// with the host's inexact flag cleared: the host's flag, or the integer
// overflow of a conversion (which the host's arithmetic does not see).
inline void NoteInexact(uint64_t& fpcr, uint64_t before) {
  // Inexact is set when the host flag has been raised since ClearInexact, or when this instruction
  // newly set FPCR_IOV. The term fpcr & ~before keeps only bits that were clear in before, so an
  // IOV already present before the operation does not count.
  if (HostFloatingPoint::Inexact() || ((fpcr & ~before) & FPCR_IOV)) fpcr |= HostFloatingPoint::FPCR_INE;
}
}  // namespace

// Serves sqrtt's plain, /U, /SU and /SUI rows and the sqrtf rows. It takes the instruction word so
// that it can test QUALIFIER_INEXACT itself.
void opsqrt_AlphaImplementation(AlphaProcessor* Proc, uint32_t word, AlphaInstruction* ai) {
  uint64_t& fpcr = Proc->FloatingPointControlRegister;
  // Without the inexact qualifier, no host flag is cleared or read here. The root is computed
  // directly and written to Fc.
  if (!(word & QUALIFIER_INEXACT)) {
    FC(Proc, ai) = Bits(std::sqrt(D(FB(Proc, ai))));
    return;
  }
  // The order matters. before is captured before the arithmetic so that NoteInexact can spot a
  // newly raised IOV. The host's inexact flag is cleared so that only this square root can raise
  // it. The operand and result pass through Fenced, as in every inexact-detecting row, and Fc is
  // written only after the flag has been read.
  const uint64_t before = fpcr;
  HostFloatingPoint::ClearInexact();
  const uint64_t result = Fenced(Bits(std::sqrt(D(Fenced(FB(Proc, ai))))));
  NoteInexact(fpcr, before);
  FC(Proc, ai) = result;
}

// Fc := expression of fa (Fa) and fb (Fb): arithmetic, comparisons, sign
// copies and the conversions between quadwords, doubles and singles. The
// single-precision operations round their results to single precision;
// cvtst widens a single exactly (the compiler loads every double constant
// that a single can hold as lds followed by cvtst).
#define FP_OPERATE(name, expression)                               \
  IMPL(name) {                                                     \
    const uint64_t fa = FA(Proc, ai), fb = FB(Proc, ai);           \
    uint64_t& fpcr = Proc->FloatingPointControlRegister;           \
    (void)fa;                                                      \
    (void)fpcr;                                                    \
    FC(Proc, ai) = (expression);                                   \
  }
// Expands FP_OPERATE once for each operation that has a plain row. fa, fb and fpcr are declared
// for every expression, and the void casts stop warnings for the ones an expression ignores.
ALPHA_FLOAT_OPERATIONS(FP_OPERATE)

// The same operations on the rows that detect inexact results.
#define FP_INEXACT(name, expression)                               \
  IMPL(name##_inexact) {                                           \
    uint64_t& fpcr = Proc->FloatingPointControlRegister;           \
    const uint64_t before = fpcr;                                  \
    HostFloatingPoint::ClearInexact();                             \
    const uint64_t fa = Fenced(FA(Proc, ai)), fb = Fenced(FB(Proc, ai)); \
    (void)fa;                                                      \
    const uint64_t result = Fenced(expression);                    \
    NoteInexact(fpcr, before);                                     \
    FC(Proc, ai) = result;                                         \
  }
ALPHA_FLOAT_ARITHMETIC(FP_INEXACT)

// The rows with the rounding qualifiers c, m and d. The qualifier is the
// function field's bits 7-6 (bits 12-11 of the word): 0 chopped, 1 toward
// minus infinity, 2 normal, 3 dynamic, which reads the FPCR's bits 59-58 (0
// chopped, 1 toward minus infinity, 2 to nearest, 3 toward plus infinity).
// The host computes the result under that rounding mode, and its own mode is
// restored afterwards; to nearest needs no switch.
namespace {
// Maps the word to a mode number from 0 to 3. Qualifier bits 12-11 give the mode directly unless
// they are 3, in which case the FPCR's bits 59-58 are used instead. For example, a /D row with
// FPCR bits 59-58 equal to 1 yields 1, toward minus infinity. So the value 3 can come only from
// the FPCR, where it means toward plus infinity.
inline unsigned AlphaRoundingMode(uint32_t word, uint64_t fpcr) {
  const unsigned qualifier = (word >> 11) & 3;
  return qualifier == 3 ? (fpcr >> 58) & 3 : qualifier;
}
// The mode number that matches the host's own rounding, so rows in this mode run without switching
// it.
constexpr unsigned ALPHA_TO_NEAREST = 2;
}  // namespace

// A row whose mode is to nearest, the host's own, computes as the rows
// without a rounding qualifier do (with inexact detection, as FP_INEXACT);
// the others switch the host's mode around their arithmetic.
#define FP_ROUNDED(name, expression)                                                                     \
  void name##_rounded_AlphaImplementation(AlphaProcessor* Proc, uint32_t word, AlphaInstruction* ai) {    \
    uint64_t& fpcr = Proc->FloatingPointControlRegister;                                                  \
    const unsigned mode = AlphaRoundingMode(word, fpcr);                                                  \
    const bool detectsInexact = (word & QUALIFIER_INEXACT) != 0;                                          \
    if (mode == ALPHA_TO_NEAREST && !detectsInexact) {                                                    \
      const uint64_t fa = FA(Proc, ai), fb = FB(Proc, ai);                                                \
      (void)fa;                                                                                           \
      FC(Proc, ai) = (expression);                                                                        \
      return;                                                                                             \
    }                                                                                                     \
    const uint64_t before = fpcr;                                                                         \
    if (detectsInexact) HostFloatingPoint::ClearInexact();                                                \
    uint64_t result;                                                                                      \
    if (mode == ALPHA_TO_NEAREST) {                                                                       \
      const uint64_t fa = Fenced(FA(Proc, ai)), fb = Fenced(FB(Proc, ai));                                \
      (void)fa;                                                                                           \
      result = Fenced(expression);                                                                        \
    } else {                                                                                              \
      const HostFloatingPoint::Rounding rounding(mode);                                                   \
      const uint64_t fa = Fenced(FA(Proc, ai)), fb = Fenced(FB(Proc, ai));                                \
      (void)fa;                                                                                           \
      result = Fenced(expression);                                                                        \
    }                                                                                                     \
    if (detectsInexact) NoteInexact(fpcr, before);                                                        \
    FC(Proc, ai) = result;                                                                                \
  }
// Expands FP_ROUNDED for each operation that has c, m or d rows, defining
// name_rounded_AlphaImplementation. A /D row under an FPCR set to nearest, without /I, takes the
// plain path and needs no mode switch. In the switched branch, the Rounding object lives only for
// the else block, so it ends before NoteInexact runs and before Fc is written.
ALPHA_ROUNDED_OPERATIONS(FP_ROUNDED)

// sqrts: the square root of a single, computed in binary32 under the row's
// rounding, so that it is rounded once. Its rows go through these functions,
// as sqrtt's plain rows do (the run loop has no direct form for either).
#define SQRTS_RESULT SingleFloat::FromFloat(std::sqrt(SingleFloat::Float(fb)))
FP_OPERATE(sqrts, SQRTS_RESULT)
FP_INEXACT(sqrts, SQRTS_RESULT)
FP_ROUNDED(sqrts, SQRTS_RESULT)
#undef SQRTS_RESULT

#define FP_CMOVE(name, test) \
  IMPL(name) {               \
    if (test(FA(Proc, ai))) FC(Proc, ai) = FB(Proc, ai); \
  }
ALPHA_FLOAT_MOVES(FP_CMOVE)
IMPL(mf_fpcr) {
  // Host flags raised since the last collection are folded into the FPCR first, so the value
  // copied to Fa includes the status of earlier instructions.
  Proc->CollectFloatingPointStatus();
  FA(Proc, ai) = Proc->FloatingPointControlRegister;
}
IMPL(mt_fpcr) {
  // Pending host status is dropped before the new value is written. This keeps exceptions raised
  // under the old value from being folded into the one being installed.
  Proc->DiscardFloatingPointStatus();
  Proc->FloatingPointControlRegister = FA(Proc, ai);
}

#undef IMPL

// ---- binding ----------------------------------------------------------------------

int y[256];

// Fills the shared array y and returns the count, for Bind or SetOperands to consume. y holds only
// the latest list, so each FormArray result must be used before the next FormArray call.
int FormArray(int a) {
  y[0] = a;
  return 1;
}
// The two- and three-argument forms store each argument as an entry. They give -1 no special
// meaning, so their count is fixed.
int FormArray(int a, int b) {
  y[0] = a;
  y[1] = b;
  return 2;
}
int FormArray(int a, int b, int c) {
  y[0] = a;
  y[1] = b;
  y[2] = c;
  return 3;
}
// Copies values into y until the first -1, which ends the list. FormArray(jmp, jsr, ret,
// jsr_coroutine, -1, ...) yields 4, with y[4] set to -1 and no later value read. A list with no -1
// counts every value, so it returns 16 or 32. The index is clamped to 255, which these callers
// never reach.
static int FormList(std::initializer_list<int> values) {
  int n = 0;
  bool counting = true;
  for (int v : values) {
    y[n < 256 ? n : 255] = v;
    if (v == -1) counting = false;
    if (counting) ++n;
    else break;
  }
  return n;
}
// The 16- and 32-argument forms take a fixed number of arguments, so shorter lists are padded with
// -1, which FormList treats as the end.
int FormArray(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
              int a12, int a13, int a14, int a15) {
  return FormList({a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15});
}
int FormArray(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11,
              int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22,
              int a23, int a24, int a25, int a26, int a27, int a28, int a29, int a30, int a31) {
  return FormList({a0,  a1,  a2,  a3,  a4,  a5,  a6,  a7,  a8,  a9,  a10, a11, a12, a13, a14, a15,
                   a16, a17, a18, a19, a20, a21, a22, a23, a24, a25, a26, a27, a28, a29, a30, a31});
}

// Sets the implementation function of the first count rows named in y. Each operation number is
// looked up through ReverseMapping, which the decoding engine builds. A number whose entry is
// null, including index 0, fails the assertion. A row bound twice keeps the function from the last
// call.
static void Bind(AlphaImplementorFunction function, int count) {
  for (int i = 0; i < count; ++i) {
    AlphaOp* row = ReverseMapping[y[i]];
    TRELLIS_ASSERT(row != nullptr);
    row->AlphaImplementationFunction = function;
  }
}

// Copies the output and input lists into the Outputs and Inputs of each of the first count rows in
// y. Only as many entries as each list holds are written, and later entries of those arrays keep
// their previous contents. So a row named in two calls ends with the second call's entries over
// the first call's.
static void SetOperands(int count, std::initializer_list<int> outputs, std::initializer_list<int> inputs) {
  for (int i = 0; i < count; ++i) {
    AlphaOp* row = ReverseMapping[y[i]];
    TRELLIS_ASSERT(row != nullptr);
    int k = 0;
    for (int o : outputs) row->Outputs[k++] = o;
    k = 0;
    for (int in : inputs) row->Inputs[k++] = in;
  }
}

// Set only at the end of InitializeAlphaExecutionEngine, after every row has its function and
// operand lists.
bool AlphaProcessor::ExecutionEngineIsInitialized = false;

// Rows are found through ReverseMapping, so the decoding engine must be initialized first, as the
// assertion demands. The function returns true once its assertions hold.
bool AlphaProcessor::InitializeAlphaExecutionEngine() {
  TRELLIS_ASSERT(DecodingEngineIsInitialized);
  // Implementation functions.
  Bind(addl_AlphaImplementation, FormArray(addl, addl_v));
  // The overflow-trapping /V rows share the plain integer function, since no trap is ever taken.
  Bind(addq_AlphaImplementation, FormArray(addq, addq_v));
  Bind(subl_AlphaImplementation, FormArray(subl, subl_v));
  Bind(subq_AlphaImplementation, FormArray(subq, subq_v));
  Bind(mull_AlphaImplementation, FormArray(mull, mull_v));
  Bind(mulq_AlphaImplementation, FormArray(mulq, mulq_v));
  // The locked loads ldl_l and ldq_l run as ordinary ldl and ldq, and set no lock flag.
  Bind(ldl_AlphaImplementation, FormArray(ldl, ldl_l));
  Bind(ldq_AlphaImplementation, FormArray(ldq, ldq_l));
  // jmp, jsr, ret and jsr_coroutine share one function: it saves the return address in Ra and
  // jumps to Rb with the low two bits cleared.
  Bind(jmp_AlphaImplementation, FormArray(jmp, jsr, ret, jsr_coroutine, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  // Each floating-point operation is bound in up to three groups. Its plain rows go to
  // name_AlphaImplementation and its /SUI row to the inexact-detecting form. Its c, m and d rows,
  // including those with /SUI, go to the rounded form, which reads the qualifier from the word.
  Bind(cvtqt_AlphaImplementation, FormArray(cvtqt));
  Bind(cvtqt_inexact_AlphaImplementation, FormArray(cvtqt_sui));
  Bind(cvtqt_rounded_AlphaImplementation, FormArray(cvtqt_c, cvtqt_m, cvtqt_d, cvtqt_suic, cvtqt_suim, cvtqt_suid, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  Bind(cvtqs_AlphaImplementation, FormArray(cvtqs));
  Bind(cvtqs_inexact_AlphaImplementation, FormArray(cvtqs_sui));
  Bind(cvtqs_rounded_AlphaImplementation, FormArray(cvtqs_c, cvtqs_m, cvtqs_d, cvtqs_suic, cvtqs_suim, cvtqs_suid, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1));
  // cvtts's /U and /SU rows share the plain function, because the trapping and software-completion
  // qualifiers change nothing.
  Bind(cvtts_AlphaImplementation, FormArray(cvtts, cvtts_u, cvtts_su));
  Bind(cvtts_inexact_AlphaImplementation, FormArray(cvtts_sui));
  Bind(cvtts_rounded_AlphaImplementation, FormArray(cvtts_c, cvtts_m, cvtts_d, cvtts_uc, cvtts_um, cvtts_ud, cvtts_suc, cvtts_sum, cvtts_sud, cvtts_suic, cvtts_suim, cvtts_suid, -1, -1, -1, -1));
  Bind(cvttq_AlphaImplementation, FormArray(cvttq, cvttq_v, cvttq_sv));
  Bind(cvttq_inexact_AlphaImplementation, FormArray(cvttq_svi));
  // cvttq's chopped rows have functions of their own, plain and /SVIC, while its m and d rows go
  // through the rounded form.
  Bind(cvttq_c_AlphaImplementation, FormArray(cvttq_c, cvttq_vc, cvttq_svc));
  Bind(cvttq_c_inexact_AlphaImplementation, FormArray(cvttq_svic));
  Bind(cvttq_rounded_AlphaImplementation, FormArray(cvttq_m, cvttq_d, cvttq_vm, cvttq_vd, cvttq_svm, cvttq_svd, cvttq_svim, cvttq_svid, -1, -1, -1, -1, -1, -1, -1, -1));
  // cvtql's three rows share one function, so the overflow check on the quadword runs for each of
  // them.
  Bind(cvtql_AlphaImplementation, FormArray(cvtql, cvtql_v, cvtql_sv));
  Bind(addt_AlphaImplementation, FormArray(addt, addt_u, addt_su));
  Bind(addt_inexact_AlphaImplementation, FormArray(addt_sui));
  Bind(addt_rounded_AlphaImplementation, FormArray(addt_c, addt_m, addt_d, addt_uc, addt_um, addt_ud, addt_suc, addt_sum, addt_sud, addt_suic, addt_suim, addt_suid, -1, -1, -1, -1));
  Bind(adds_AlphaImplementation, FormArray(adds, adds_u, adds_su));
  Bind(adds_inexact_AlphaImplementation, FormArray(adds_sui));
  Bind(adds_rounded_AlphaImplementation, FormArray(adds_c, adds_m, adds_d, adds_uc, adds_um, adds_ud, adds_suc, adds_sum, adds_sud, adds_suic, adds_suim, adds_suid, -1, -1, -1, -1));
  Bind(subt_AlphaImplementation, FormArray(subt, subt_u, subt_su));
  Bind(subt_inexact_AlphaImplementation, FormArray(subt_sui));
  Bind(subt_rounded_AlphaImplementation, FormArray(subt_c, subt_m, subt_d, subt_uc, subt_um, subt_ud, subt_suc, subt_sum, subt_sud, subt_suic, subt_suim, subt_suid, -1, -1, -1, -1));
  Bind(subs_AlphaImplementation, FormArray(subs, subs_u, subs_su));
  Bind(subs_inexact_AlphaImplementation, FormArray(subs_sui));
  Bind(subs_rounded_AlphaImplementation, FormArray(subs_c, subs_m, subs_d, subs_uc, subs_um, subs_ud, subs_suc, subs_sum, subs_sud, subs_suic, subs_suim, subs_suid, -1, -1, -1, -1));
  Bind(mult_AlphaImplementation, FormArray(mult, mult_u, mult_su));
  Bind(mult_inexact_AlphaImplementation, FormArray(mult_sui));
  Bind(mult_rounded_AlphaImplementation, FormArray(mult_c, mult_m, mult_d, mult_uc, mult_um, mult_ud, mult_suc, mult_sum, mult_sud, mult_suic, mult_suim, mult_suid, -1, -1, -1, -1));
  Bind(muls_AlphaImplementation, FormArray(muls, muls_u, muls_su));
  Bind(muls_inexact_AlphaImplementation, FormArray(muls_sui));
  Bind(muls_rounded_AlphaImplementation, FormArray(muls_c, muls_m, muls_d, muls_uc, muls_um, muls_ud, muls_suc, muls_sum, muls_sud, muls_suic, muls_suim, muls_suid, -1, -1, -1, -1));
  Bind(divt_AlphaImplementation, FormArray(divt, divt_u, divt_su));
  Bind(divt_inexact_AlphaImplementation, FormArray(divt_sui));
  Bind(divt_rounded_AlphaImplementation, FormArray(divt_c, divt_m, divt_d, divt_uc, divt_um, divt_ud, divt_suc, divt_sum, divt_sud, divt_suic, divt_suim, divt_suid, -1, -1, -1, -1));
  Bind(divs_AlphaImplementation, FormArray(divs, divs_u, divs_su));
  Bind(divs_inexact_AlphaImplementation, FormArray(divs_sui));
  Bind(divs_rounded_AlphaImplementation, FormArray(divs_c, divs_m, divs_d, divs_uc, divs_um, divs_ud, divs_suc, divs_sum, divs_sud, divs_suic, divs_suim, divs_suid, -1, -1, -1, -1));
  // Each IEEE compare uses one function for both its plain and /SU rows.
  Bind(cmptun_AlphaImplementation, FormArray(cmptun, cmptun_su));
  Bind(cmpteq_AlphaImplementation, FormArray(cmpteq, cmpteq_su));
  Bind(cmptlt_AlphaImplementation, FormArray(cmptlt, cmptlt_su));
  Bind(cmptle_AlphaImplementation, FormArray(cmptle, cmptle_su));
  // These sqrtt and sqrtf rows all share opsqrt, which checks the /I bit in the word itself.
  Bind(opsqrt_AlphaImplementation, FormArray(sqrtt, sqrtt_u, sqrtt_su, sqrtt_sui, opsqrtf, sqrtf_c, sqrtf_u, sqrtf_uc, sqrtf_s, sqrtf_sc, sqrtf_su, sqrtf_suc, sqrtf_s, -1, -1, -1));
  Bind(sqrts_AlphaImplementation, FormArray(sqrts, sqrts_u, sqrts_su));
  Bind(sqrts_inexact_AlphaImplementation, FormArray(sqrts_sui));
  Bind(sqrts_rounded_AlphaImplementation, FormArray(sqrts_c, sqrts_m, sqrts_d, sqrts_uc, sqrts_um, sqrts_ud, sqrts_suc, sqrts_sum, sqrts_sud, sqrts_suic, sqrts_suim, sqrts_suid, -1, -1, -1, -1));
  // sqrtt's rounded rows use the macro-generated form. sqrts has all three forms, from the
  // SQRTS_RESULT expansions above.
  Bind(sqrtt_rounded_AlphaImplementation, FormArray(sqrtt_c, sqrtt_m, sqrtt_d, sqrtt_uc, sqrtt_um, sqrtt_ud, sqrtt_suc, sqrtt_sum, sqrtt_sud, sqrtt_suic, sqrtt_suim, sqrtt_suid, -1, -1, -1, -1));
  Bind(s4addl_AlphaImplementation, FormArray(s4addl));
  Bind(s8addl_AlphaImplementation, FormArray(s8addl));
  Bind(s4addq_AlphaImplementation, FormArray(s4addq));
  Bind(s8addq_AlphaImplementation, FormArray(s8addq));
  Bind(cmpeq_AlphaImplementation, FormArray(cmpeq));
  Bind(cmple_AlphaImplementation, FormArray(cmple));
  Bind(cmplt_AlphaImplementation, FormArray(cmplt));
  Bind(cmpule_AlphaImplementation, FormArray(cmpule));
  Bind(cmpult_AlphaImplementation, FormArray(cmpult));
  Bind(ctlz_AlphaImplementation, FormArray(ctlz));
  Bind(ctpop_AlphaImplementation, FormArray(ctpop));
  Bind(cttz_AlphaImplementation, FormArray(cttz));
  Bind(umulh_AlphaImplementation, FormArray(umulh));
  Bind(s4subl_AlphaImplementation, FormArray(s4subl));
  Bind(s8subl_AlphaImplementation, FormArray(s8subl));
  Bind(s4subq_AlphaImplementation, FormArray(s4subq));
  Bind(s8subq_AlphaImplementation, FormArray(s8subq));
  Bind(opand_AlphaImplementation, FormArray(opand));
  Bind(bis_AlphaImplementation, FormArray(bis));
  Bind(opxor_AlphaImplementation, FormArray(opxor));
  Bind(bic_AlphaImplementation, FormArray(bic));
  Bind(ornot_AlphaImplementation, FormArray(ornot));
  Bind(eqv_AlphaImplementation, FormArray(eqv));
  Bind(cmoveq_AlphaImplementation, FormArray(cmoveq));
  Bind(cmovge_AlphaImplementation, FormArray(cmovge));
  Bind(cmovgt_AlphaImplementation, FormArray(cmovgt));
  Bind(cmovlbc_AlphaImplementation, FormArray(cmovlbc));
  Bind(cmovlbs_AlphaImplementation, FormArray(cmovlbs));
  Bind(cmovle_AlphaImplementation, FormArray(cmovle));
  Bind(cmovlt_AlphaImplementation, FormArray(cmovlt));
  Bind(cmovne_AlphaImplementation, FormArray(cmovne));
  Bind(sll_AlphaImplementation, FormArray(sll));
  Bind(srl_AlphaImplementation, FormArray(srl));
  Bind(sra_AlphaImplementation, FormArray(sra));
  Bind(cmpbge_AlphaImplementation, FormArray(cmpbge));
  Bind(extbl_AlphaImplementation, FormArray(extbl));
  Bind(extwl_AlphaImplementation, FormArray(extwl));
  Bind(extll_AlphaImplementation, FormArray(extll));
  Bind(extql_AlphaImplementation, FormArray(extql));
  Bind(extwh_AlphaImplementation, FormArray(extwh));
  Bind(extlh_AlphaImplementation, FormArray(extlh));
  Bind(extqh_AlphaImplementation, FormArray(extqh));
  Bind(insbl_AlphaImplementation, FormArray(insbl));
  Bind(inswl_AlphaImplementation, FormArray(inswl));
  Bind(insll_AlphaImplementation, FormArray(insll));
  Bind(insql_AlphaImplementation, FormArray(insql));
  Bind(inswh_AlphaImplementation, FormArray(inswh));
  Bind(inslh_AlphaImplementation, FormArray(inslh));
  Bind(insqh_AlphaImplementation, FormArray(insqh));
  Bind(mskbl_AlphaImplementation, FormArray(mskbl));
  Bind(mskwl_AlphaImplementation, FormArray(mskwl));
  Bind(mskll_AlphaImplementation, FormArray(mskll));
  Bind(mskql_AlphaImplementation, FormArray(mskql));
  Bind(mskwh_AlphaImplementation, FormArray(mskwh));
  Bind(msklh_AlphaImplementation, FormArray(msklh));
  Bind(mskqh_AlphaImplementation, FormArray(mskqh));
  Bind(sextb_AlphaImplementation, FormArray(sextb));
  Bind(sextw_AlphaImplementation, FormArray(sextw));
  Bind(zap_AlphaImplementation, FormArray(zap));
  Bind(zapnot_AlphaImplementation, FormArray(zapnot));
  Bind(amask_AlphaImplementation, FormArray(amask));
  Bind(implver_AlphaImplementation, FormArray(implver));
  Bind(minub8_AlphaImplementation, FormArray(minub8));
  Bind(misb8_AlphaImplementation, FormArray(misb8));
  Bind(minuw4_AlphaImplementation, FormArray(minuw4));
  Bind(minsw4_AlphaImplementation, FormArray(minsw4));
  Bind(maxub8_AlphaImplementation, FormArray(maxub8));
  Bind(maxsb8_AlphaImplementation, FormArray(maxsb8));
  Bind(maxuw4_AlphaImplementation, FormArray(maxuw4));
  Bind(maxsw4_AlphaImplementation, FormArray(maxsw4));
  Bind(perr_AlphaImplementation, FormArray(perr));
  Bind(pklb_AlphaImplementation, FormArray(pklb));
  Bind(pkwb_AlphaImplementation, FormArray(pkwb));
  Bind(unbkbl_AlphaImplementation, FormArray(unbkbl));
  Bind(unpkbw_AlphaImplementation, FormArray(unpkbw));
  // The barrier, hint and prefetch operations bind to functions that only read Rc and write it
  // back.
  Bind(mb_AlphaImplementation, FormArray(mb));
  Bind(wmb_AlphaImplementation, FormArray(wmb));
  Bind(wh64_AlphaImplementation, FormArray(wh64));
  Bind(trapb_AlphaImplementation, FormArray(trapb));
  Bind(ecb_AlphaImplementation, FormArray(ecb));
  Bind(excb_AlphaImplementation, FormArray(excb));
  Bind(fetch_AlphaImplementation, FormArray(fetch));
  Bind(fetch_m_AlphaImplementation, FormArray(fetch_m));
  Bind(rpcc_AlphaImplementation, FormArray(rpcc));
  Bind(lda_AlphaImplementation, FormArray(lda));
  Bind(ldah_AlphaImplementation, FormArray(ldah));
  Bind(ldbu_AlphaImplementation, FormArray(ldbu));
  Bind(ldwu_AlphaImplementation, FormArray(ldwu));
  Bind(ldq_u_AlphaImplementation, FormArray(ldq_u));
  Bind(stb_AlphaImplementation, FormArray(stb));
  Bind(stw_AlphaImplementation, FormArray(stw));
  Bind(stl_AlphaImplementation, FormArray(stl));
  Bind(stq_AlphaImplementation, FormArray(stq));
  Bind(stq_u_AlphaImplementation, FormArray(stq_u));
  Bind(stl_c_AlphaImplementation, FormArray(stl_c));
  Bind(stq_c_AlphaImplementation, FormArray(stq_c));
  Bind(beq_AlphaImplementation, FormArray(beq));
  Bind(bge_AlphaImplementation, FormArray(bge));
  Bind(bgt_AlphaImplementation, FormArray(bgt));
  Bind(blbc_AlphaImplementation, FormArray(blbc));
  Bind(blbs_AlphaImplementation, FormArray(blbs));
  Bind(ble_AlphaImplementation, FormArray(ble));
  Bind(blt_AlphaImplementation, FormArray(blt));
  Bind(bne_AlphaImplementation, FormArray(bne));
  Bind(br_AlphaImplementation, FormArray(br));
  Bind(bsr_AlphaImplementation, FormArray(bsr));
  Bind(call_pal_AlphaImplementation, FormArray(call_pal));
  Bind(lds_AlphaImplementation, FormArray(lds));
  Bind(ldt_AlphaImplementation, FormArray(ldt));
  Bind(sts_AlphaImplementation, FormArray(sts));
  Bind(stt_AlphaImplementation, FormArray(stt));
  Bind(itoft_AlphaImplementation, FormArray(itoft));
  Bind(itofs_AlphaImplementation, FormArray(itofs));
  Bind(ftoit_AlphaImplementation, FormArray(ftoit));
  Bind(ftois_AlphaImplementation, FormArray(ftois));
  Bind(cvtlq_AlphaImplementation, FormArray(cvtlq));
  // Both cvtst rows share one function, which widens a single exactly.
  Bind(cvtst_AlphaImplementation, FormArray(cvtst, cvtst_s));
  Bind(cpys_AlphaImplementation, FormArray(cpys));
  Bind(cpysn_AlphaImplementation, FormArray(cpysn));
  Bind(cpyse_AlphaImplementation, FormArray(cpyse));
  Bind(fcmoveq_AlphaImplementation, FormArray(fcmoveq));
  Bind(fcmovge_AlphaImplementation, FormArray(fcmovge));
  Bind(fcmovgt_AlphaImplementation, FormArray(fcmovgt));
  Bind(fcmovle_AlphaImplementation, FormArray(fcmovle));
  Bind(fcmovlt_AlphaImplementation, FormArray(fcmovlt));
  Bind(fcmovne_AlphaImplementation, FormArray(fcmovne));
  // mf_fpcr collects the pending host status and mt_fpcr discards it, so the FPCR and the host's
  // flags stay in step across both moves.
  Bind(mf_fpcr_AlphaImplementation, FormArray(mf_fpcr));
  Bind(mt_fpcr_AlphaImplementation, FormArray(mt_fpcr));
  Bind(fbeq_AlphaImplementation, FormArray(fbeq));
  Bind(fbge_AlphaImplementation, FormArray(fbge));
  Bind(fbgt_AlphaImplementation, FormArray(fbgt));
  Bind(fble_AlphaImplementation, FormArray(fble));
  Bind(fblt_AlphaImplementation, FormArray(fblt));
  Bind(fbne_AlphaImplementation, FormArray(fbne));

  // Operand usage.
  SetOperands(FormArray(addl, s4addl, subl, s4subl, cmpbge, s8addl, s8subl, cmpult, addq, s4addq, subq, s4subq, cmpeq, s8addq, s8subq, cmpule, addl_v, subl_v, cmplt, addq_v, subq_v, cmple, mskbl, extbl, insbl, mskwl, extwl, inswl, mskll, extll, insll, zap), {Quill::Rc}, {Quill::Ra, Quill::Rbl});
  // These operate rows also write Rc from Ra and Rbl. The list is split from the one before
  // because FormArray takes at most 32 operations.
  SetOperands(FormArray(zapnot, mskql, srl, extql, sll, insql, sra, mskwh, inswh, extwh, msklh, inslh, extlh, mskqh, insqh, extqh, mull, mulq, umulh, mull_v, mulq_v, opand, bic, bis, ornot, opxor, eqv, perr, ctlz, cttz, -1, -1), {Quill::Rc}, {Quill::Ra, Quill::Rbl});
  SetOperands(FormArray(misb8, minsw4, minub8, minuw4, maxub8, maxuw4, maxsb8, maxsw4, -1, -1, -1, -1, -1, -1, -1, -1), {Quill::Rc}, {Quill::Ra, Quill::Rbl});
  // Conditional moves list Rc as an input too, since a false condition leaves Rc's old value in
  // place.
  SetOperands(FormArray(cmoveq, cmovne, cmovlt, cmovge, cmovle, cmovgt, cmovlbs, cmovlbc, -1, -1, -1, -1, -1, -1, -1, -1), {Quill::Rc}, {Quill::Ra, Quill::Rbl, Quill::Rc});
  // These rows expand INT_OPERATE_B, which reads only Rbl and never Ra.
  SetOperands(FormArray(amask, sextb, sextw, ctpop, ctlz, cttz, pklb, pkwb, unbkbl, unpkbw, -1, -1, -1, -1, -1, -1), {Quill::Rc}, {Quill::Rbl});
  // implver reads no register and always writes 7 to Rc.
  SetOperands(FormArray(implver), {Quill::Rc}, {});
  SetOperands(FormArray(ftoit, ftois), {Quill::Rc}, {Quill::Fa});
  // The address-forming loads and the jumps read only Rb and write Ra.
  SetOperands(FormArray(lda, ldah, ldbu, ldq_u, ldwu, ldl, ldq, jmp, jsr, ret, jsr_coroutine, -1, -1, -1, -1, -1), {Quill::Ra}, {Quill::Rb});
  SetOperands(FormArray(ldl_l, ldq_l), {Quill::Ra, Quill::LockFlag}, {Quill::Rb});
  SetOperands(FormArray(stw, stb, stq_u, stl, stq, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), {}, {Quill::Ra, Quill::Rb});
  // Conditional stores read Ra as the data and write it back as the status, so Ra is both an input
  // and an output.
  SetOperands(FormArray(stl_c, stq_c), {Quill::Ra, Quill::LockFlag}, {Quill::Ra, Quill::Rb, Quill::LockFlag});
  SetOperands(FormArray(ldf, ldg, lds, ldt, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), {Quill::Fa}, {Quill::Rb});
  SetOperands(FormArray(stf, stg, sts, stt, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), {}, {Quill::Fa, Quill::Rb});
  // br and bsr read no register and write the return address to Ra.
  SetOperands(FormArray(br, bsr), {Quill::Ra}, {});
  SetOperands(FormArray(blbc, beq, blt, ble, blbs, bne, bge, bgt, -1, -1, -1, -1, -1, -1, -1, -1), {}, {Quill::Ra});
  SetOperands(FormArray(fbeq, fblt, fble, fbne, fbge, fbgt, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), {}, {Quill::Fa});
  // These moves go from an integer register to a floating-point register: Ra in, Fc out.
  SetOperands(FormArray(itofs, itoff, itoft), {Quill::Fc}, {Quill::Ra});
  // As with the integer conditional moves, Fc is an input because it keeps its value when the test
  // fails.
  SetOperands(FormArray(fcmoveq, fcmovne, fcmovlt, fcmovge, fcmovle, fcmovgt, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1), {Quill::Fc}, {Quill::Fa, Quill::Fb, Quill::Fc});
  SetOperands(FormArray(cvtts_c, cvttq_c, cvtqs_c, cvtqt_c, cvtts_m, cvttq_m, cvtqs_m, cvtqt_m, cvtts, cvttq, cvtqs, cvtqt, cvtts_d, cvttq_d, cvtqs_d, cvtqt_d, cvtts_uc, cvttq_vc, cvtts_um, cvttq_vm, cvtts_u, cvttq_v, cvtts_ud, cvttq_vd, cvtst, cvtts_suc, cvttq_svc, cvtts_sum, cvttq_svm, cvtts_su, cvttq_sv, cvtts_sud), {Quill::Fc}, {Quill::Fb});
  SetOperands(FormArray(cvttq_svd, cvtst_s, cvtts_suic, cvttq_svic, cvtqs_suic, cvtqt_suic, cvtts_suim, cvttq_svim, cvtqs_suim, cvtqt_suim, cvtts_sui, cvttq_svi, cvtqs_sui, cvtqt_sui, cvtts_suid, cvttq_svid, cvtqs_suid, cvtqt_suid, cvtlq, cvtql, cvtql_v, cvtql_sv, sqrtf_c, sqrts_c, sqrtg_c, sqrtt_c, sqrts_m, sqrtt_m, opsqrtf, sqrts, sqrtg, sqrtt), {Quill::Fc}, {Quill::Fb});
  SetOperands(FormArray(sqrts_d, sqrtt_d, sqrtf_uc, sqrts_uc, sqrtg_uc, sqrtt_uc, sqrts_um, sqrtt_um, sqrtf_u, sqrts_u, sqrtg_u, sqrtt_u, sqrts_ud, sqrtt_ud, sqrtf_sc, sqrtg_sc, sqrtf_s, sqrtg_s, sqrtf_suc, sqrts_suc, sqrtg_suc, sqrtt_suc, sqrts_sum, sqrtt_sum, sqrtf_su, sqrts_su, sqrtg_su, sqrtt_su, sqrts_sud, sqrtt_sud, sqrts_suic, sqrtt_suic), {Quill::Fc}, {Quill::Fb});
  SetOperands(FormArray(sqrts_suim, sqrtt_suim, sqrts_sui, sqrtt_sui, sqrts_suid, sqrtt_suid, cvtgf_u, cvtgd_u, cvtgq_v, cvtdg_s, cvtdg_sc, cvtdg_su, cvtdg_suc, cvtgf_s, cvtgf_sc, cvtgf_su, cvtgf_suc, cvtgd_s, cvtgd_sc, cvtgd_su, cvtgd_suc, cvtgq_s, cvtgq_sc, cvtgq_sv, cvtgq_svc, -1, -1, -1, -1, -1, -1, -1), {Quill::Fc}, {Quill::Fb});
  // mt_fpcr's only output is the control register itself.
  SetOperands(FormArray(mt_fpcr), {Quill::Fpcr}, {Quill::Fa});
  SetOperands(FormArray(mf_fpcr), {Quill::Fa}, {Quill::Fc});
  // Two-operand floating-point rows of every format read Fa and Fb and write Fc. The rows are
  // spread over several calls because each call takes at most 32.
  SetOperands(FormArray(addf_c, subf_c, mulf_c, divf_c, cvtdg_c, addg_c, subg_c, mulg_c, divg_c, cvtgf_c, cvtgd_c, cvtgq_c, cvtqf_c, cvtqg_c, addf, subf, mulf, divf, cvtdg, addg, subg, mulg, divg, cmpgeq, cmpglt, cmpgle, cvtgf, cvtgd, cvtgq, cvtqf, cvtqg, addf_uc), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(subf_uc, mulf_uc, divf_uc, cvtdg_uc, addg_uc, subg_uc, mulg_uc, divg_uc, cvtgf_uc, cvtgd_uc, cvtgq_vc, addf_u, subf_u, mulf_u, divf_u, cvtdg_u, addg_u, subg_u, mulg_u, divg_u, addf_sc, subf_sc, mulf_sc, divf_sc, addg_sc, subg_sc, mulg_sc, divg_sc, addf_s, subf_s, mulf_s, divf_s), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(addg_s, subg_s, mulg_s, divg_s, cmpgeq_s, cmpglt_s, cmpgle_s, addf_suc, subf_suc, mulf_suc, divf_suc, addg_suc, subg_suc, mulg_suc, divg_suc, addf_su, subf_su, mulf_su, divf_su, addg_su, subg_su, mulg_su, divg_su, adds_c, subs_c, muls_c, divs_c, addt_c, subt_c, mult_c, divt_c, adds_m), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(subs_m, muls_m, divs_m, addt_m, subt_m, mult_m, divt_m, adds, subs, muls, divs, addt, subt, mult, divt, cmptun, cmpteq, cmptlt, cmptle, adds_d, subs_d, muls_d, divs_d, addt_d, subt_d, mult_d, divt_d, adds_uc, subs_uc, muls_uc, divs_uc, addt_uc), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(subt_uc, mult_uc, divt_uc, adds_um, subs_um, muls_um, divs_um, addt_um, subt_um, mult_um, divt_um, adds_u, subs_u, muls_u, divs_u, addt_u, subt_u, mult_u, divt_u, adds_ud, subs_ud, muls_ud, divs_ud, addt_ud, subt_ud, mult_ud, divt_ud, adds_suc, subs_suc, muls_suc, divs_suc, addt_suc), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(subt_suc, mult_suc, divt_suc, adds_sum, subs_sum, muls_sum, divs_sum, addt_sum, subt_sum, mult_sum, divt_sum, adds_su, subs_su, muls_su, divs_su, addt_su, subt_su, mult_su, divt_su, cmptun_su, cmpteq_su, cmptlt_su, cmptle_su, adds_sud, subs_sud, muls_sud, divs_sud, addt_sud, subt_sud, mult_sud, divt_sud, adds_suic), {Quill::Fc}, {Quill::Fa, Quill::Fb});
  SetOperands(FormArray(subs_suic, muls_suic, divs_suic, addt_suic, subt_suic, mult_suic, divt_suic, adds_suim, subs_suim, muls_suim, divs_suim, addt_suim, subt_suim, mult_suim, divt_suim, adds_sui, subs_sui, muls_sui, divs_sui, addt_sui, subt_sui, mult_sui, divt_sui, adds_suid, subs_suid, muls_suid, divs_suid, addt_suid, subt_suid, mult_suid, divt_suid, -1), {Quill::Fc}, {Quill::Fa, Quill::Fb});

  // Set last, so the flag turns true only after every Bind and SetOperands call above has run.
  ExecutionEngineIsInitialized = true;
  return true;
}

}  // namespace Quill
