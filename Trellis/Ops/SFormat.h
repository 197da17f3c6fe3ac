#pragma once
// The S_floating register mappings: how a 32-bit single-precision memory
// pattern sits in a 64-bit floating-point register (the load mapping) and how
// it is taken back out (the store mapping). Shared by the single-precision
// loads and stores and by the conversions to and from single precision.
#include <cstdint>

namespace SFormat {

// Widens the 32-bit memory pattern s to its 64-bit register value:
// sign unchanged; exponent 0x7FF for an all-ones field, 0 for a zero field,
// otherwise the 8-bit field re-biased into 11 bits; fraction left-aligned.
uint64_t Sexpand(uint32_t s);

// Narrows a 64-bit register value to the 32-bit pattern: bits 63..62 and
// 58..29. The low fraction bits are truncated, the exponent is not checked.
uint32_t Scompress(uint64_t r);

}  // namespace SFormat
