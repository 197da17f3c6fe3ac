#pragma once
// The arithmetic of the Alpha integer operate instructions, written once and
// used both by the implementation functions bound to the decoding tables and
// by the run loop's direct dispatch of frequent operations.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Engines/SimulatedAlpha/HostFloatingPoint.h"
#include "Util/SingleFloat.h"

namespace Quill {
namespace AlphaOperations {

inline uint64_t Sext32(uint64_t x) { return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(x))); }

// The 64-bit mask of the bytes selected by the low eight bits of m.
constexpr std::array<uint64_t, 256> MakeByteMasks() {
  std::array<uint64_t, 256> masks{};
  for (unsigned m = 0; m < 256; ++m)
    for (unsigned i = 0; i < 8; ++i)
      if (m & (1u << i)) masks[m] |= uint64_t(0xff) << (8 * i);
  return masks;
}
inline constexpr std::array<uint64_t, 256> byteMasks = MakeByteMasks();
inline uint64_t ByteMask(uint64_t m) { return byteMasks[m & 0xff]; }

inline uint64_t CompareBytes(uint64_t a, uint64_t b) {
  uint64_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (((a >> (8 * i)) & 0xff) >= ((b >> (8 * i)) & 0xff)) r |= uint64_t(1) << i;
  return r;
}
inline uint64_t ExtractLow(uint64_t a, uint64_t b, uint64_t mask) { return (a >> (8 * (b & 7))) & ByteMask(mask); }
inline uint64_t ExtractHigh(uint64_t a, uint64_t b, uint64_t mask) {
  return (a << ((64 - 8 * (b & 7)) & 63)) & ByteMask(mask);
}
inline uint64_t InsertLow(uint64_t a, uint64_t b, uint64_t mask) {
  const unsigned s = b & 7;
  return ((a & ByteMask(mask)) << (8 * s)) & ByteMask((mask << s) & 0xff);
}
inline uint64_t InsertHigh(uint64_t a, uint64_t b, uint64_t mask) {
  const unsigned s = b & 7;
  if (s == 0) return 0;
  return ((a & ByteMask(mask)) >> (64 - 8 * s)) & ByteMask((mask << s) >> 8);
}
inline uint64_t MaskLow(uint64_t a, uint64_t b, uint64_t mask) { return a & ~ByteMask((mask << (b & 7)) & 0xff); }
inline uint64_t MaskHigh(uint64_t a, uint64_t b, uint64_t mask) { return a & ~ByteMask((mask << (b & 7)) >> 8); }
inline int64_t S(uint64_t v) { return static_cast<int64_t>(v); }

// The motion-video operations: the eight byte or four word lanes of a and b,
// read as Lane (unsigned or signed), combined lane by lane.
template <typename Lane, typename Combine>
inline uint64_t ByLanes(uint64_t a, uint64_t b, Combine combine) {
  constexpr unsigned bits = 8 * sizeof(Lane);
  constexpr uint64_t mask = (uint64_t(1) << bits) - 1;
  uint64_t r = 0;
  for (unsigned i = 0; i < 64; i += bits)
    r |= (static_cast<uint64_t>(combine(static_cast<Lane>(a >> i), static_cast<Lane>(b >> i))) & mask) << i;
  return r;
}
template <typename Lane>
inline uint64_t LaneMin(uint64_t a, uint64_t b) {
  return ByLanes<Lane>(a, b, [](Lane x, Lane y) { return x < y ? x : y; });
}
template <typename Lane>
inline uint64_t LaneMax(uint64_t a, uint64_t b) {
  return ByLanes<Lane>(a, b, [](Lane x, Lane y) { return x > y ? x : y; });
}
// The sum over the eight bytes of |byte of a - byte of b|.
inline uint64_t PixelError(uint64_t a, uint64_t b) {
  uint64_t sum = 0;
  for (unsigned i = 0; i < 64; i += 8) {
    const unsigned x = (a >> i) & 0xff, y = (b >> i) & 0xff;
    sum += x > y ? x - y : y - x;
  }
  return sum;
}
// The low bytes of the first count lanes of from bits in b, placed as the
// low bytes of lanes of to bits, the rest zero: the packs (to 8 bits) and
// unpacks (from 8 bits).
inline uint64_t MoveLowBytes(uint64_t b, unsigned from, unsigned to, unsigned count) {
  uint64_t r = 0;
  for (unsigned i = 0; i < count; ++i) r |= ((b >> (i * from)) & 0xff) << (i * to);
  return r;
}
// The architecture extensions that amask reports as implemented: byte and
// word memory access (bit 0), square root and register moves between the
// files (bit 1), the counts (bit 2) and the motion-video operations (bit 8).
inline constexpr uint64_t AMASK_IMPLEMENTED = 0x107;

// Floating-point register images.

inline double D(uint64_t v) {
  double d;
  memcpy(&d, &v, sizeof d);
  return d;
}
inline uint64_t Bits(double d) {
  uint64_t v;
  memcpy(&v, &d, sizeof v);
  return v;
}

// A 32-bit single in the register format, and back (bits 63-62 and 58-29).
inline uint64_t ExpandSingle(uint32_t s) { return SingleFloat::Expand(s); }
inline uint32_t CompressSingle(uint64_t r) { return SingleFloat::Compress(r); }

inline constexpr uint64_t SIGN = uint64_t(1) << 63;
inline bool FIsZero(uint64_t v) { return (v & ~SIGN) == 0; }
inline bool FIsNegative(uint64_t v) { return (v & SIGN) && !FIsZero(v); }
inline bool FIsPositive(uint64_t v) { return !(v & SIGN) && !FIsZero(v); }
inline bool FEq(uint64_t v) { return FIsZero(v); }
inline bool FNe(uint64_t v) { return !FIsZero(v); }
inline bool FLt(uint64_t v) { return FIsNegative(v); }
inline bool FLe(uint64_t v) { return FIsNegative(v) || FIsZero(v); }
inline bool FGt(uint64_t v) { return FIsPositive(v); }
inline bool FGe(uint64_t v) { return FIsPositive(v) || FIsZero(v); }

inline constexpr uint64_t FP_TRUE = 0x4000000000000000ull;  // 2.0

// The FPCR's exception status bits that are not the host's (the others are
// in HostFloatingPoint.h): integer overflow of a conversion to an integer.
inline constexpr uint64_t FPCR_IOV = uint64_t(1) << 57;
// The qualifier bit of an IEEE operate instruction that detects inexact
// results (/I: the function field's bit 9).
inline constexpr uint32_t QUALIFIER_INEXACT = uint32_t(1) << 14;

inline uint64_t DoubleToQuad(double d, uint64_t& fpcr) {
  // Truncation toward zero; NaN and values outside the 64-bit range give the
  // most negative number, an infinity or NaN with the invalid-operation
  // status, a finite value with integer overflow.
  if (std::isnan(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
    fpcr |= std::isfinite(d) ? FPCR_IOV : HostFloatingPoint::FPCR_INV;
    return SIGN;
  }
  return static_cast<uint64_t>(static_cast<int64_t>(d));
}
// d rounded to an integral value in the host's current rounding mode (to
// nearest, ties to even, except inside an operation that rounds by its
// qualifier, AlphaImplementations.cpp): from 2^52 on every double is
// integral, below it the sum with 2^52 of d's sign rounds at the units. The
// sign of a zero result may differ from d's.
inline double Integral(double d) {
  constexpr double units = 4503599627370496.0;  // 2^52
  if (!(std::fabs(d) < units)) return d;
  const double shift = std::copysign(units, d);
  return (d + shift) - shift;
}
// The conversion rounded in the host's current mode. Every double in the
// 64-bit range rounds to an integer in it.
inline uint64_t DoubleToQuadRounded(double d, uint64_t& fpcr) { return DoubleToQuad(Integral(d), fpcr); }
// The unordered compare is a quiet one: only a signaling NaN raises invalid.
// Both are told from the bits, so that no host comparison (whose form the
// compiler chooses) decides which flags are raised.
inline bool NaNBits(uint64_t x) { return (x & 0x7fffffffffffffffull) > 0x7ff0000000000000ull; }
inline bool SignalingNaNBits(uint64_t x) { return NaNBits(x) && (x & 0x0008000000000000ull) == 0; }
inline bool Unordered(uint64_t a, uint64_t b) {
  if (SignalingNaNBits(a) || SignalingNaNBits(b)) HostFloatingPoint::RaiseInvalid();
  return NaNBits(a) || NaNBits(b);
}
inline uint64_t QuadToDouble(uint64_t q) { return Bits(static_cast<double>(static_cast<int64_t>(q))); }

}  // namespace AlphaOperations
}  // namespace Quill

// Rc := expression of a (Ra) and b (Rb or the literal).
#define ALPHA_INTEGER_OPERATIONS(X)                                             \
  X(addl, Sext32(a + b))                                                        \
  X(s4addl, Sext32(4 * a + b))                                                  \
  X(s8addl, Sext32(8 * a + b))                                                  \
  X(subl, Sext32(a - b))                                                        \
  X(s4subl, Sext32(4 * a - b))                                                  \
  X(s8subl, Sext32(8 * a - b))                                                  \
  X(addq, a + b)                                                                \
  X(s4addq, 4 * a + b)                                                          \
  X(s8addq, 8 * a + b)                                                          \
  X(subq, a - b)                                                                \
  X(s4subq, 4 * a - b)                                                          \
  X(s8subq, 8 * a - b)                                                          \
  X(mull, Sext32(a * b))                                                        \
  X(mulq, a * b)                                                                \
  X(umulh, static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64)) \
  X(cmpeq, a == b ? 1 : 0)                                                      \
  X(cmplt, S(a) < S(b) ? 1 : 0)                                                 \
  X(cmple, S(a) <= S(b) ? 1 : 0)                                                \
  X(cmpult, a < b ? 1 : 0)                                                      \
  X(cmpule, a <= b ? 1 : 0)                                                     \
  X(cmpbge, CompareBytes(a, b))                                                 \
  X(opand, a & b)                                                               \
  X(bis, a | b)                                                                 \
  X(opxor, a ^ b)                                                               \
  X(bic, a & ~b)                                                                \
  X(ornot, a | ~b)                                                              \
  X(eqv, a ^ ~b)                                                                \
  X(sll, a << (b & 63))                                                         \
  X(srl, a >> (b & 63))                                                         \
  X(sra, static_cast<uint64_t>(S(a) >> (b & 63)))                               \
  X(extbl, ExtractLow(a, b, 0x01))                                              \
  X(extwl, ExtractLow(a, b, 0x03))                                              \
  X(extll, ExtractLow(a, b, 0x0f))                                              \
  X(extql, ExtractLow(a, b, 0xff))                                              \
  X(extwh, ExtractHigh(a, b, 0x03))                                             \
  X(extlh, ExtractHigh(a, b, 0x0f))                                             \
  X(extqh, ExtractHigh(a, b, 0xff))                                             \
  X(insbl, InsertLow(a, b, 0x01))                                               \
  X(inswl, InsertLow(a, b, 0x03))                                               \
  X(insll, InsertLow(a, b, 0x0f))                                               \
  X(insql, InsertLow(a, b, 0xff))                                               \
  X(inswh, InsertHigh(a, b, 0x03))                                              \
  X(inslh, InsertHigh(a, b, 0x0f))                                              \
  X(insqh, InsertHigh(a, b, 0xff))                                              \
  X(mskbl, MaskLow(a, b, 0x01))                                                 \
  X(mskwl, MaskLow(a, b, 0x03))                                                 \
  X(mskll, MaskLow(a, b, 0x0f))                                                 \
  X(mskql, MaskLow(a, b, 0xff))                                                 \
  X(mskwh, MaskHigh(a, b, 0x03))                                                \
  X(msklh, MaskHigh(a, b, 0x0f))                                                \
  X(mskqh, MaskHigh(a, b, 0xff))                                                \
  X(zap, a & ~ByteMask(b))                                                      \
  X(zapnot, a & ByteMask(b))

// The motion-video operations, Rc := expression of a (Ra) and b (Rb or the
// literal). Rare: they run through their implementation functions only.
#define ALPHA_MVI_OPERATIONS(X)       \
  X(minub8, LaneMin<uint8_t>(a, b))   \
  X(misb8, LaneMin<int8_t>(a, b))     \
  X(minuw4, LaneMin<uint16_t>(a, b))  \
  X(minsw4, LaneMin<int16_t>(a, b))   \
  X(maxub8, LaneMax<uint8_t>(a, b))   \
  X(maxsb8, LaneMax<int8_t>(a, b))    \
  X(maxuw4, LaneMax<uint16_t>(a, b))  \
  X(maxsw4, LaneMax<int16_t>(a, b))   \
  X(perr, PixelError(a, b))
// The packs and unpacks, Rc := expression of b alone (Ra is not read): the
// low bytes of Rb's two longwords or four words gathered into its low bytes,
// and back.
#define ALPHA_MVI_PACKS(X)             \
  X(pklb, MoveLowBytes(b, 32, 8, 2))   \
  X(pkwb, MoveLowBytes(b, 16, 8, 4))   \
  X(unbkbl, MoveLowBytes(b, 8, 32, 2)) \
  X(unpkbw, MoveLowBytes(b, 8, 16, 4))

// Rc := b when the condition on a (sa is a read as signed) holds.
#define ALPHA_CONDITIONAL_MOVES(X) \
  X(cmoveq, a == 0)                \
  X(cmovne, a != 0)                \
  X(cmovlt, sa < 0)                \
  X(cmovge, sa >= 0)               \
  X(cmovle, sa <= 0)               \
  X(cmovgt, sa > 0)                \
  X(cmovlbs, (a & 1) != 0)         \
  X(cmovlbc, (a & 1) == 0)

// Taken when the condition on a (sa signed) holds.
#define ALPHA_INTEGER_BRANCHES(X) \
  X(beq, a == 0)                  \
  X(bne, a != 0)                  \
  X(blt, sa < 0)                  \
  X(ble, sa <= 0)                 \
  X(bgt, sa > 0)                  \
  X(bge, sa >= 0)                 \
  X(blbc, (a & 1) == 0)           \
  X(blbs, (a & 1) != 0)

// Fc := expression of fa (Fa) and fb (Fb), rounded to nearest: the rows
// without a rounding qualifier (and with any trapping qualifier) of an
// operation are bound to the function of its name; cvttq_c serves the chopped
// conversion rows. The single-precision forms round to single precision
// (Util/SingleFloat.h). The rows that name another rounding are bound to the
// operations below.
//
// The IEEE exceptions that an expression meets are raised in the host's own
// flags by its arithmetic and comparisons (the ordered comparisons signal on
// a NaN, equality and the unordered test only on a signalling NaN, as the
// Alpha's do); what the host does not see, an expression records in fpcr,
// the FPCR. The operations of ALPHA_FLOAT_ARITHMETIC also have rows that
// detect inexact results (/I), bound to name_inexact.
#define ALPHA_FLOAT_ARITHMETIC(X)                                          \
  X(addt, Bits(D(fa) + D(fb)))                                             \
  X(subt, Bits(D(fa) - D(fb)))                                             \
  X(mult, Bits(D(fa) * D(fb)))                                             \
  X(divt, Bits(D(fa) / D(fb)))                                             \
  X(cvtqt, QuadToDouble(fb))                                               \
  X(adds, SingleFloat::Add(fa, fb))                                        \
  X(subs, SingleFloat::Subtract(fa, fb))                                   \
  X(muls, SingleFloat::Multiply(fa, fb))                                   \
  X(divs, SingleFloat::Divide(fa, fb))                                     \
  X(cvtqs, SingleFloat::FromInteger(S(fb)))                                \
  X(cvtts, SingleFloat::Round(D(fb)))                                      \
  X(cvttq, DoubleToQuadRounded(D(fb), fpcr))                               \
  X(cvttq_c, DoubleToQuad(D(fb), fpcr))
#define ALPHA_FLOAT_OPERATIONS(X)                                          \
  ALPHA_FLOAT_ARITHMETIC(X)                                                \
  X(cmpteq, D(fa) == D(fb) ? FP_TRUE : 0)                                  \
  X(cmptlt, D(fa) < D(fb) ? FP_TRUE : 0)                                   \
  X(cmptle, D(fa) <= D(fb) ? FP_TRUE : 0)                                  \
  X(cmptun, Unordered(fa, fb) ? FP_TRUE : 0)                               \
  X(cpys, (fa & SIGN) | (fb & ~SIGN))                                      \
  X(cpysn, (~fa & SIGN) | (fb & ~SIGN))                                    \
  X(cpyse, (fa & 0xfff0000000000000ull) | (fb & 0x000fffffffffffffull))   \
  X(cvtst, SingleFloat::Widen(fb))

// Fc := expression of fa and fb computed in the host's arithmetic under the
// rounding that the row names (chopped, toward minus infinity, or the FPCR's
// dynamic mode): the rows of the operation with the qualifiers c, m and d,
// with any trapping qualifier, are bound to name_rounded. The single forms
// compute in binary32 directly, so that their result is rounded once.
#define ALPHA_ROUNDED_OPERATIONS(X)                                                          \
  X(addt, Bits(D(fa) + D(fb)))                                                               \
  X(subt, Bits(D(fa) - D(fb)))                                                               \
  X(mult, Bits(D(fa) * D(fb)))                                                               \
  X(divt, Bits(D(fa) / D(fb)))                                                               \
  X(sqrtt, Bits(std::sqrt(D(fb))))                                                           \
  X(adds, SingleFloat::FromFloat(SingleFloat::Float(fa) + SingleFloat::Float(fb)))           \
  X(subs, SingleFloat::FromFloat(SingleFloat::Float(fa) - SingleFloat::Float(fb)))           \
  X(muls, SingleFloat::FromFloat(SingleFloat::Float(fa) * SingleFloat::Float(fb)))           \
  X(divs, SingleFloat::FromFloat(SingleFloat::Float(fa) / SingleFloat::Float(fb)))           \
  X(cvtqt, QuadToDouble(fb))                                                                 \
  X(cvtqs, SingleFloat::FromFloat(static_cast<float>(S(fb))))                                \
  X(cvtts, SingleFloat::FromFloat(static_cast<float>(D(fb))))                                \
  X(cvttq, DoubleToQuadRounded(D(fb), fpcr))

// Fc := Fb when the test on Fa holds (the tests of the matching branches).
#define ALPHA_FLOAT_MOVES(X) \
  X(fcmoveq, FEq)            \
  X(fcmovne, FNe)            \
  X(fcmovlt, FLt)            \
  X(fcmovle, FLe)            \
  X(fcmovgt, FGt)            \
  X(fcmovge, FGe)

// Taken when the test on Fa holds.
#define ALPHA_FLOAT_BRANCHES(X) \
  X(fbeq, FEq)                  \
  X(fbne, FNe)                  \
  X(fblt, FLt)                  \
  X(fble, FLe)                  \
  X(fbgt, FGt)                  \
  X(fbge, FGe)
