/*
 * Converts between 32-bit single-precision bit patterns and the 64-bit double-precision layout, in
 * both directions.
 */
#include "Trellis/Isa/Ops/SFormat.h"

namespace SFormat {

uint64_t Sexpand(uint32_t s) {
  const uint64_t sign = static_cast<uint64_t>(s >> 31) << 63;
  const uint32_t field = (s >> 23) & 0xFF;
  uint64_t exponent;
  // The exponent is rebiased by 0x380: field 0x7F becomes 0x3FF, so 0x3F800000 expands to
  // 0x3FF0000000000000. All-ones stays all-ones, and zero stays zero.
  if (field == 0xFF)
    exponent = 0x7FF;
  else if (field == 0)
    exponent = 0;
  else if (field & 0x80)
    exponent = 0x400 | (field & 0x7F);
  else
    exponent = 0x380 | (field & 0x7F);
  const uint64_t fraction = static_cast<uint64_t>(s & 0x7FFFFF) << 29;
  return sign | (exponent << 52) | fraction;
}

uint32_t Scompress(uint64_t r) {
  // Keeps bits 63-62 and 58-29, so 0x3FF0000000000000 gives back 0x3F800000; the low 29 fraction
  // bits are dropped.
  const uint32_t top = static_cast<uint32_t>(r >> 62) & 3;
  const uint32_t rest = static_cast<uint32_t>(r >> 29) & 0x3FFFFFFF;
  return (top << 30) | rest;
}

}  // namespace SFormat
