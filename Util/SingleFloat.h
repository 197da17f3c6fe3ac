#pragma once
// Single precision (binary32) in a 64-bit floating-point register, as an
// Alpha machine holds it: the register format of a 32-bit pattern (the load
// mapping), the pattern of a register value (the store mapping), and the
// arithmetic's rounding to single precision. Shared by the Alpha engine and
// the dataflow machine's Alpha-derived operations, so that both compute the
// same bits.
//
// Every single-precision operation reads its operands through the store
// mapping, computes on their exact binary64 values and rounds the binary64
// result once to the nearest binary32 value, ties to even (binary64 carries
// enough bits for that second rounding of a sum, difference, product,
// quotient or square root of two singles to give the correctly rounded
// single). Overflow gives an infinity, tiny results stay subnormal singles;
// the result is held in the register format of its pattern.
#include <bit>
#include <cstdint>

namespace SingleFloat {

// The register value of the 32-bit pattern s: sign unchanged; exponent 0x7FF
// for an all-ones field, 0 for a zero field, otherwise the 8-bit field
// re-biased into 11 bits; fraction left-aligned (bits 28..0 zero).
inline uint64_t Expand(uint32_t s) {
  const uint64_t sign = static_cast<uint64_t>(s >> 31) << 63;
  const uint32_t field = (s >> 23) & 0xFF;
  uint64_t exponent;
  if (field == 0xFF)
    exponent = 0x7FF;
  else if (field == 0)
    exponent = 0;
  else if (field & 0x80)
    exponent = 0x400 | (field & 0x7F);
  else
    exponent = 0x380 | (field & 0x7F);
  return sign | (exponent << 52) | (static_cast<uint64_t>(s & 0x7FFFFF) << 29);
}

// The 32-bit pattern of register value r: bits 63..62 and 58..29 (the low
// fraction bits are dropped, the exponent is not checked).
inline uint32_t Compress(uint64_t r) {
  return (static_cast<uint32_t>(r >> 62) << 30) | (static_cast<uint32_t>(r >> 29) & 0x3FFFFFFF);
}

// The single that register value r holds, and the register value of a single.
inline float Float(uint64_t r) { return std::bit_cast<float>(Compress(r)); }
inline uint64_t FromFloat(float f) { return Expand(std::bit_cast<uint32_t>(f)); }

// The exact binary64 value of the single that register value r holds.
inline double Value(uint64_t r) { return static_cast<double>(Float(r)); }

// The register value of d rounded to the nearest single.
inline uint64_t Round(double d) { return FromFloat(static_cast<float>(d)); }

// The register value of the nearest single to a signed 64-bit integer (one
// rounding, straight from the integer).
inline uint64_t FromInteger(int64_t q) { return FromFloat(static_cast<float>(q)); }

// The four operations on the singles that register values a and b hold.
inline uint64_t Add(uint64_t a, uint64_t b) { return Round(Value(a) + Value(b)); }
inline uint64_t Subtract(uint64_t a, uint64_t b) { return Round(Value(a) - Value(b)); }
inline uint64_t Multiply(uint64_t a, uint64_t b) { return Round(Value(a) * Value(b)); }
inline uint64_t Divide(uint64_t a, uint64_t b) { return Round(Value(a) / Value(b)); }

// The binary64 register value of the single that r holds (exact; subnormal
// singles become normal doubles).
inline uint64_t Widen(uint64_t r) { return std::bit_cast<uint64_t>(Value(r)); }

}  // namespace SingleFloat
