// The definitions of FloatSemantics.h. The value computations of the
// floating-point opcodes and conversions, as pure functions of 64-bit
// register values.
#include "Trellis/Ops/FloatSemantics.h"

#include <bit>
#include <cmath>

#include "Trellis/Ops/SFormat.h"
#include "Util/SingleFloat.h"

namespace FloatSemantics {

namespace {
// Bit 63, the sign of a binary64 pattern.
constexpr u64 kSign = 0x8000000000000000ull;
// Everything except the sign: the exponent and the fraction.
constexpr u64 kMagnitude = 0x7FFFFFFFFFFFFFFFull;

bool Sign(u64 a) { return (a & kSign) != 0; }
bool RestZero(u64 a) { return (a & kMagnitude) == 0; }
// Sign-extends through int32_t, so 0x80000000 becomes 0xFFFFFFFF80000000.
u64 SignExtend32(uint32_t x) { return static_cast<u64>(static_cast<int64_t>(static_cast<int32_t>(x))); }
}  // namespace

// A bit reinterpretation, not a numeric conversion.
double AsDouble(u64 bits) { return std::bit_cast<double>(bits); }
u64 AsBits(double d) { return std::bit_cast<u64>(d); }

// Host binary64 arithmetic on the reinterpreted values. The result's bits go straight back into
// the register.
u64 Addt(u64 a, u64 b) { return AsBits(AsDouble(a) + AsDouble(b)); }
u64 Subt(u64 a, u64 b) { return AsBits(AsDouble(a) - AsDouble(b)); }
u64 Mult(u64 a, u64 b) { return AsBits(AsDouble(a) * AsDouble(b)); }
u64 Divt(u64 a, u64 b) { return AsBits(AsDouble(a) / AsDouble(b)); }
u64 Adds(u64 a, u64 b) { return SingleFloat::Add(a, b); }
u64 Subs(u64 a, u64 b) { return SingleFloat::Subtract(a, b); }
u64 Muls(u64 a, u64 b) { return SingleFloat::Multiply(a, b); }
u64 Divs(u64 a, u64 b) { return SingleFloat::Divide(a, b); }

// The comparisons of the reinterpreted values: false for any NaN operand.
u64 Cmpteq(u64 a, u64 b) { return AsDouble(a) == AsDouble(b) ? kTrue : 0; }
// std::isless and std::islessequal are the quiet comparisons: a NaN gives false without raising
// invalid.
u64 Cmptlt(u64 a, u64 b) { return std::isless(AsDouble(a), AsDouble(b)) ? kTrue : 0; }
u64 Cmptle(u64 a, u64 b) { return std::islessequal(AsDouble(a), AsDouble(b)) ? kTrue : 0; }

// The sign comes from a, and the exponent and fraction from b.
u64 Cpys(u64 a, u64 b) { return (a & kSign) | (b & kMagnitude); }
u64 Cpysn(u64 a, u64 b) { return (~a & kSign) | (b & kMagnitude); }
// The sign and the 11 exponent bits come from a, and the 52 fraction bits from b.
u64 Cpyse(u64 a, u64 b) { return (a & 0xFFF0000000000000ull) | (b & 0x000FFFFFFFFFFFFFull); }

// The first operand is ignored. A negative input other than -0 gives NaN from std::sqrt.
u64 Sqrt(u64, u64 b) { return AsBits(std::sqrt(AsDouble(b))); }

// These tests look at the bit pattern only, so -0 (0x8000000000000000) counts as zero: it
// satisfies Eq, Ge and Le, but not Lt.
bool CondEq(u64 a) { return RestZero(a); }
bool CondNe(u64 a) { return !RestZero(a); }
bool CondLt(u64 a) { return Sign(a) && !RestZero(a); }
bool CondGe(u64 a) { return !Sign(a) || RestZero(a); }
bool CondLe(u64 a) { return Sign(a) || RestZero(a); }
bool CondGt(u64 a) { return !Sign(a) && !RestZero(a); }

// Moves between the register files copy the bits unchanged.
u64 Itoft(u64 x) { return x; }
u64 Itofs(u64 x) { return SFormat::Sexpand(static_cast<uint32_t>(x)); }
u64 Ftoit(u64 x) { return x; }
u64 Ftois(u64 x) { return SignExtend32(SFormat::Scompress(x)); }

// Reads the register as a signed integer. Values beyond 2^53 in magnitude round to the nearest
// double.
u64 Cvtqt(u64 x) { return AsBits(static_cast<double>(static_cast<int64_t>(x))); }
u64 Cvtqs(u64 x) { return SingleFloat::FromInteger(static_cast<int64_t>(x)); }
u64 Cvtts(u64 x) { return SingleFloat::Round(AsDouble(x)); }
u64 Cvtst(u64 x) { return SingleFloat::Widen(x); }
u64 Cvtql(u64 x) { return SFormat::Sexpand(static_cast<uint32_t>(x)); }
u64 Cvtlq(u64 x) { return SignExtend32(SFormat::Scompress(x)); }

// Truncates toward zero: -2.7 gives -2. Out-of-range values and NaN give kIntegerInvalid.
u64 Cvttq(u64 x) {
  const double d = AsDouble(x);
  // The signed 64-bit range is [-2^63, 2^63); NaNs fail both tests.
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return kIntegerInvalid;
  // Exactly 2^63 fails the upper test, while -2^63 passes and converts exactly.
  return static_cast<u64>(static_cast<int64_t>(d));
}

}  // namespace FloatSemantics
