#pragma once
// The host's floating-point state as the Alpha engine uses it: the rounding
// mode that an operation with a rounding qualifier switches to, and the
// host's sticky exception flags, which record the IEEE exceptions of the
// engine's operations while the program runs.
//
// On x86-64 the host's double and single arithmetic is SSE's, which rounds by
// the MXCSR's bits 14-13 and records its exceptions in the MXCSR's bits 5-0
// alone, so only the MXCSR is read and written; elsewhere the C library's
// <cfenv> does the same.
#include <cfenv>
#include <cstdint>

namespace Quill {
namespace HostFloatingPoint {

// The exception bits of the Alpha FPCR that the host's flags stand for.
inline constexpr uint64_t FPCR_INV = uint64_t(1) << 52;  // invalid operation
inline constexpr uint64_t FPCR_DZE = uint64_t(1) << 53;  // division by zero
inline constexpr uint64_t FPCR_OVF = uint64_t(1) << 54;  // overflow
inline constexpr uint64_t FPCR_UNF = uint64_t(1) << 55;  // underflow
inline constexpr uint64_t FPCR_INE = uint64_t(1) << 56;  // inexact result

#if defined(__x86_64__) && defined(__SSE2_MATH__)
inline constexpr uint32_t MXCSR_IE = 0x01, MXCSR_ZE = 0x04, MXCSR_OE = 0x08, MXCSR_UE = 0x10, MXCSR_PE = 0x20;
inline constexpr uint32_t MXCSR_FLAGS = 0x3f, MXCSR_ROUNDING = 0x6000;
inline uint32_t ReadControl() {
  uint32_t m;
  asm volatile("stmxcsr %0" : "=m"(m) : : "memory");
  return m;
}
inline void WriteControl(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m) : "memory"); }

// The flags as they stand, to be put back with RestoreFlags.
using Flags = uint32_t;
inline Flags SaveFlags() { return ReadControl() & MXCSR_FLAGS; }
inline void RestoreFlags(Flags flags) { WriteControl((ReadControl() & ~MXCSR_FLAGS) | flags); }

// The flags that TakeExceptions reports.
inline constexpr uint32_t MXCSR_REPORTED = MXCSR_IE | MXCSR_ZE | MXCSR_OE | MXCSR_UE;

// The FPCR bits of the invalid, division-by-zero, overflow and underflow
// flags raised since they were last cleared, clearing every flag when one of
// them is set. The inexact (and denormal-operand) flags are not reported and
// alone are left as they are: nearly every operation raises inexact, and only
// the operations that detect inexact results set the FPCR's bit, each
// clearing the host's flag before its own arithmetic and reading it after
// (ClearInexact, Inexact), so the flag's state in between is never read. A
// hand-over thus costs one read of the MXCSR, and a write only when the
// program has raised one of the four.
inline uint64_t TakeExceptions() {
  const uint32_t m = ReadControl();
  if ((m & MXCSR_REPORTED) == 0) return 0;
  WriteControl(m & ~MXCSR_FLAGS);
  return (uint64_t(m & MXCSR_IE) << 52) | (uint64_t(m & (MXCSR_ZE | MXCSR_OE | MXCSR_UE)) << 51);
}
// Drops the reported flags (the others as well, when one is set).
inline void ClearExceptions() {
  const uint32_t m = ReadControl();
  if (m & MXCSR_REPORTED) WriteControl(m & ~MXCSR_FLAGS);
}
inline void ClearInexact() {
  const uint32_t m = ReadControl();
  if (m & MXCSR_PE) WriteControl(m & ~MXCSR_PE);
}
inline bool Inexact() { return (ReadControl() & MXCSR_PE) != 0; }
inline void RaiseInvalid() { WriteControl(ReadControl() | MXCSR_IE); }

// Rounds the host's arithmetic as an Alpha rounding mode says (0 chopped, 1
// toward minus infinity, 2 to nearest, 3 toward plus infinity) while it
// lives; the host's own mode comes back afterwards, and the flags that the
// arithmetic raised meanwhile stay. The MXCSR holds the mode and the flags
// together and is written whole, so the restore reads it again: a restore
// from the value first read or written would drop the flags of the
// operation itself (its overflow under /c, say). Only the rows whose mode is
// not to nearest switch.
class Rounding {
 public:
  explicit Rounding(unsigned alphaMode) : saved(ReadControl()) {
    static constexpr uint32_t control[4] = {0x6000, 0x2000, 0x0000, 0x4000};  // RZ, RD, RN, RU
    WriteControl((saved & ~MXCSR_ROUNDING) | control[alphaMode]);
  }
  ~Rounding() { WriteControl((ReadControl() & ~MXCSR_ROUNDING) | (saved & MXCSR_ROUNDING)); }
  Rounding(const Rounding&) = delete;
  Rounding& operator=(const Rounding&) = delete;

 private:
  uint32_t saved;
};
#else
using Flags = std::fexcept_t;
inline Flags SaveFlags() {
  Flags flags;
  std::fegetexceptflag(&flags, FE_ALL_EXCEPT);
  return flags;
}
inline void RestoreFlags(Flags flags) { std::fesetexceptflag(&flags, FE_ALL_EXCEPT); }
inline uint64_t TakeExceptions() {
  const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW | FE_UNDERFLOW);
  if (raised == 0) return 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  return (raised & FE_INVALID ? FPCR_INV : 0) | (raised & FE_DIVBYZERO ? FPCR_DZE : 0) |
         (raised & FE_OVERFLOW ? FPCR_OVF : 0) | (raised & FE_UNDERFLOW ? FPCR_UNF : 0);
}
inline void ClearExceptions() { std::feclearexcept(FE_ALL_EXCEPT); }
inline void ClearInexact() { std::feclearexcept(FE_INEXACT); }
inline bool Inexact() { return std::fetestexcept(FE_INEXACT) != 0; }
inline void RaiseInvalid() { std::feraiseexcept(FE_INVALID); }

class Rounding {
 public:
  explicit Rounding(unsigned alphaMode) : saved(std::fegetround()) {
    static constexpr int modes[4] = {FE_TOWARDZERO, FE_DOWNWARD, FE_TONEAREST, FE_UPWARD};
    std::fesetround(modes[alphaMode]);
  }
  ~Rounding() { std::fesetround(saved); }
  Rounding(const Rounding&) = delete;
  Rounding& operator=(const Rounding&) = delete;

 private:
  int saved;
};
#endif

// v, passed through memory: an operand read after a switch of the host's
// state, or a result computed before the next one. These fences and the
// switches are ordered among themselves, so that the compiler can neither
// compute early nor late.
inline uint64_t Fenced(uint64_t v) {
  asm volatile("" : "+m"(v) : : "memory");
  return v;
}

}  // namespace HostFloatingPoint
}  // namespace Quill
