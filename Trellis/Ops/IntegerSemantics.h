#pragma once
// The value computations of the integer opcodes, as pure functions of their
// operands. The opcode classes apply them to the values of their input tokens;
// the tests apply them (through the classes) to the operands of the Alpha oracle.
//
// Every value is an unsigned 64-bit pattern and all arithmetic wraps modulo
// 2^64. a is operand a (Alpha Ra, in0), b operand b (Alpha Rb, in1 or the
// instruction's immediate, used with all 64 bits).
#include <cstdint>

namespace IntegerSemantics {

using u64 = uint64_t;
using s64 = int64_t;

// Bits 31..0 of x, sign-extended to 64 bits.
constexpr u64 Sext32(u64 x) { return static_cast<u64>(static_cast<s64>(static_cast<int32_t>(static_cast<uint32_t>(x)))); }
constexpr u64 Sext16(u64 x) { return static_cast<u64>(static_cast<s64>(static_cast<int16_t>(static_cast<uint16_t>(x)))); }
constexpr u64 Sext8(u64 x) { return static_cast<u64>(static_cast<s64>(static_cast<int8_t>(static_cast<uint8_t>(x)))); }

// ---- Arithmetic, compares, counts and multiplies --------------------------

constexpr u64 Addl(u64 a, u64 b) { return Sext32(a + b); }
constexpr u64 S4addl(u64 a, u64 b) { return Sext32((a << 2) + b); }
constexpr u64 S8addl(u64 a, u64 b) { return Sext32((a << 3) + b); }
constexpr u64 Addq(u64 a, u64 b) { return a + b; }
constexpr u64 S4addq(u64 a, u64 b) { return (a << 2) + b; }
constexpr u64 S8addq(u64 a, u64 b) { return (a << 3) + b; }
constexpr u64 Subl(u64 a, u64 b) { return Sext32(a - b); }
constexpr u64 S4subl(u64 a, u64 b) { return Sext32((a << 2) - b); }
constexpr u64 S8subl(u64 a, u64 b) { return Sext32((a << 3) - b); }
constexpr u64 Subq(u64 a, u64 b) { return a - b; }
constexpr u64 S4subq(u64 a, u64 b) { return (a << 2) - b; }
constexpr u64 S8subq(u64 a, u64 b) { return (a << 3) - b; }

constexpr u64 Cmpeq(u64 a, u64 b) { return a == b ? 1 : 0; }
constexpr u64 Cmple(u64 a, u64 b) { return static_cast<s64>(a) <= static_cast<s64>(b) ? 1 : 0; }
constexpr u64 Cmplt(u64 a, u64 b) { return static_cast<s64>(a) < static_cast<s64>(b) ? 1 : 0; }
constexpr u64 Cmpule(u64 a, u64 b) { return a <= b ? 1 : 0; }
constexpr u64 Cmpult(u64 a, u64 b) { return a < b ? 1 : 0; }

// Zero bits above the highest set bit of b (64 for b = 0).
constexpr u64 Ctlz(u64, u64 b) {
  u64 n = 0;
  for (u64 mask = u64(1) << 63; mask != 0 && (b & mask) == 0; mask >>= 1) ++n;
  return n;
}
// Set bits of b.
constexpr u64 Ctpop(u64, u64 b) {
  u64 n = 0;
  for (u64 mask = 1; mask != 0; mask <<= 1)
    if (b & mask) ++n;
  return n;
}
// Zero bits below the lowest set bit of b (64 for b = 0).
constexpr u64 Cttz(u64, u64 b) {
  u64 n = 0;
  for (u64 mask = 1; mask != 0 && (b & mask) == 0; mask <<= 1) ++n;
  return n;
}

constexpr u64 Mull(u64 a, u64 b) { return Sext32(a * b); }
constexpr u64 Mulq(u64 a, u64 b) { return a * b; }
// High 64 bits of the unsigned 128-bit product, from the four 32x32 partial
// products.
constexpr u64 Umulh(u64 a, u64 b) {
  const u64 aLo = a & 0xFFFFFFFFu, aHi = a >> 32;
  const u64 bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
  const u64 lo = aLo * bLo;
  const u64 mid1 = aLo * bHi;
  const u64 mid2 = aHi * bLo;
  u64 hi = aHi * bHi;
  const u64 mid = mid1 + mid2;
  if (mid < mid1) hi += u64(1) << 32;  // the middle sum wrapped
  hi += mid >> 32;
  const u64 low = lo + (mid << 32);
  if (low < lo) hi += 1;  // carry out of the low half
  return hi;
}

// ---- Logical operations and shifts ----------------------------------------

constexpr u64 And(u64 a, u64 b) { return a & b; }
constexpr u64 Bis(u64 a, u64 b) { return a | b; }
constexpr u64 Xor(u64 a, u64 b) { return a ^ b; }
constexpr u64 Bic(u64 a, u64 b) { return a & ~b; }
constexpr u64 Ornot(u64 a, u64 b) { return a | ~b; }
constexpr u64 Eqv(u64 a, u64 b) { return a ^ ~b; }
constexpr u64 Sll(u64 a, u64 b) { return a << (b & 63); }
constexpr u64 Srl(u64 a, u64 b) { return a >> (b & 63); }
constexpr u64 Sra(u64 a, u64 b) { return static_cast<u64>(static_cast<s64>(a) >> (b & 63)); }

// ---- Conditional-move conditions, on all 64 bits of a ---------------------

constexpr bool CondEq(u64 a) { return a == 0; }
constexpr bool CondGe(u64 a) { return static_cast<s64>(a) >= 0; }
constexpr bool CondGt(u64 a) { return static_cast<s64>(a) > 0; }
constexpr bool CondLbc(u64 a) { return (a & 1) == 0; }
constexpr bool CondLbs(u64 a) { return (a & 1) != 0; }
constexpr bool CondLe(u64 a) { return static_cast<s64>(a) <= 0; }
constexpr bool CondLt(u64 a) { return static_cast<s64>(a) < 0; }
constexpr bool CondNe(u64 a) { return a != 0; }

// ---- Byte compare, sign extension, zap, architecture mask -----------------

constexpr u64 Cmpbge(u64 a, u64 b) {
  u64 r = 0;
  for (int i = 0; i < 8; ++i)
    if (((a >> (8 * i)) & 0xFF) >= ((b >> (8 * i)) & 0xFF)) r |= u64(1) << i;
  return r;
}
constexpr u64 Sextb(u64, u64 b) { return Sext8(b); }
constexpr u64 Sextw(u64, u64 b) { return Sext16(b); }
// Byte i is 0xFF when bit i of x is set; only bits 7..0 of x count.
constexpr u64 ByteMask(u64 x) {
  u64 m = 0;
  for (int i = 0; i < 8; ++i)
    if (x & (u64(1) << i)) m |= u64(0xFF) << (8 * i);
  return m;
}
constexpr u64 Zap(u64 a, u64 b) { return a & ~ByteMask(b); }
constexpr u64 Zapnot(u64 a, u64 b) { return a & ByteMask(b); }
// The byte/word, square-root/convert and count extensions are implemented;
// every other extension bit passes through as not implemented.
constexpr u64 Amask(u64 x) { return x & ~u64(7); }

// ---- Byte extract, insert and mask ----------------------------------------
// b is the offset operand; only its bits 2..0 count.

constexpr unsigned ByteShift(u64 b) { return static_cast<unsigned>(b & 7) * 8; }
// (64 - 8s) mod 64.
constexpr unsigned HighShift(u64 b) { return (64 - ByteShift(b)) & 63; }

constexpr u64 Extbl(u64 a, u64 b) { return (a >> ByteShift(b)) & 0xFF; }
constexpr u64 Extwl(u64 a, u64 b) { return (a >> ByteShift(b)) & 0xFFFF; }
constexpr u64 Extll(u64 a, u64 b) { return (a >> ByteShift(b)) & 0xFFFFFFFFu; }
constexpr u64 Extql(u64 a, u64 b) { return a >> ByteShift(b); }
constexpr u64 Extwh(u64 a, u64 b) { return (a << HighShift(b)) & 0xFFFF; }
constexpr u64 Extlh(u64 a, u64 b) { return (a << HighShift(b)) & 0xFFFFFFFFu; }
constexpr u64 Extqh(u64 a, u64 b) { return a << HighShift(b); }

constexpr u64 Insbl(u64 a, u64 b) { return (a & 0xFF) << ByteShift(b); }
constexpr u64 Inswl(u64 a, u64 b) { return (a & 0xFFFF) << ByteShift(b); }
constexpr u64 Insll(u64 a, u64 b) { return (a & 0xFFFFFFFFu) << ByteShift(b); }
constexpr u64 Insql(u64 a, u64 b) { return a << ByteShift(b); }
constexpr u64 Inswh(u64 a, u64 b) { return (b & 7) == 0 ? 0 : (a & 0xFFFF) >> (64 - ByteShift(b)); }
constexpr u64 Inslh(u64 a, u64 b) { return (b & 7) == 0 ? 0 : (a & 0xFFFFFFFFu) >> (64 - ByteShift(b)); }
constexpr u64 Insqh(u64 a, u64 b) { return (b & 7) == 0 ? 0 : a >> (64 - ByteShift(b)); }

constexpr u64 Mskbl(u64 a, u64 b) { return a & ~(u64(0xFF) << ByteShift(b)); }
constexpr u64 Mskwl(u64 a, u64 b) { return a & ~(u64(0xFFFF) << ByteShift(b)); }
constexpr u64 Mskll(u64 a, u64 b) { return a & ~(u64(0xFFFFFFFFu) << ByteShift(b)); }
constexpr u64 Mskql(u64 a, u64 b) { return a & ~(~u64(0) << ByteShift(b)); }
constexpr u64 Mskwh(u64 a, u64 b) { return (b & 7) == 0 ? a : a & ~(u64(0xFFFF) >> (64 - ByteShift(b))); }
constexpr u64 Msklh(u64 a, u64 b) { return (b & 7) == 0 ? a : a & ~(u64(0xFFFFFFFFu) >> (64 - ByteShift(b))); }
constexpr u64 Mskqh(u64 a, u64 b) { return (b & 7) == 0 ? a : a & ~(~u64(0) >> (64 - ByteShift(b))); }

// ---- Native integer operations: unsigned, wrapping ------------------------

constexpr u64 NativeAdd(u64 a, u64 b) { return a + b; }
constexpr u64 NativeSub(u64 a, u64 b) { return a - b; }
constexpr u64 NativeMul(u64 a, u64 b) { return a * b; }
constexpr u64 NativeLT(u64 a, u64 b) { return a < b ? 1 : 0; }
constexpr u64 NativeGT(u64 a, u64 b) { return a > b ? 1 : 0; }
constexpr u64 NativeGE(u64 a, u64 b) { return a >= b ? 1 : 0; }
constexpr u64 NativeLE(u64 a, u64 b) { return a <= b ? 1 : 0; }
constexpr u64 NativeEQ(u64 a, u64 b) { return a == b ? 1 : 0; }
constexpr u64 NativeNE(u64 a, u64 b) { return a != b ? 1 : 0; }

}  // namespace IntegerSemantics
