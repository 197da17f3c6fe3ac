#pragma once
// The value computations of the floating-point opcodes and conversions, as pure
// functions of 64-bit register values. A floating-point register value is the
// bit pattern of an IEEE 754 binary64 number: it is reinterpreted, never
// converted, except where a conversion says so. Every operation rounds to
// nearest even and raises, traps on and records nothing. Single precision
// reads the singles its operands hold, computes in binary64 and rounds the
// result to the nearest single, held in the register format of its pattern
// (Util/SingleFloat.h).
#include <cstdint>

namespace FloatSemantics {

using u64 = uint64_t;

// The register value 2.0, written by a compare that holds.
constexpr u64 kTrue = 0x4000000000000000ull;
// What a conversion to a 64-bit integer gives when the value has none.
constexpr u64 kIntegerInvalid = 0x8000000000000000ull;

double AsDouble(u64 bits);
u64 AsBits(double d);

u64 Addt(u64 a, u64 b);
u64 Subt(u64 a, u64 b);
u64 Mult(u64 a, u64 b);
u64 Divt(u64 a, u64 b);
u64 Adds(u64 a, u64 b);
u64 Subs(u64 a, u64 b);
u64 Muls(u64 a, u64 b);
u64 Divs(u64 a, u64 b);
u64 Cmpteq(u64 a, u64 b);
u64 Cmptlt(u64 a, u64 b);
u64 Cmptle(u64 a, u64 b);
u64 Cpys(u64 a, u64 b);
u64 Cpysn(u64 a, u64 b);
u64 Cpyse(u64 a, u64 b);
// The binary64 square root of b; a is not used.
u64 Sqrt(u64 a, u64 b);

// Floating conditional-move conditions: tested by the sign bit and by whether
// bits 62..0 are all zero, never by a floating-point compare.
bool CondEq(u64 a);
bool CondNe(u64 a);
bool CondLt(u64 a);
bool CondGe(u64 a);
bool CondLe(u64 a);
bool CondGt(u64 a);

// Moves and conversions (one operand).
u64 Itoft(u64 x);
u64 Itofs(u64 x);
u64 Ftoit(u64 x);
u64 Ftois(u64 x);
u64 Cvtqt(u64 x);
u64 Cvtqs(u64 x);
u64 Cvtts(u64 x);
u64 Cvtql(u64 x);
u64 Cvtlq(u64 x);
u64 Cvttq(u64 x);
// The single that x holds, widened exactly to binary64.
u64 Cvtst(u64 x);

}  // namespace FloatSemantics
