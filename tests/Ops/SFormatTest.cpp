// The S_floating register mappings.
#include <cstdint>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <gtest/gtest.h>

#include "Trellis/Ops/SFormat.h"

namespace {

using SFormat::Scompress;
using SFormat::Sexpand;

TEST(OpsSFormat, CompressionUndoesExpansionForRandomPatterns) {
  boost::random::mt19937 rng(4357);
  boost::random::uniform_int_distribution<uint32_t> any(0, 0xFFFFFFFFu);
  for (int i = 0; i < 200000; ++i) {
    const uint32_t s = any(rng);
    const uint64_t r = Sexpand(s);
    ASSERT_EQ(Scompress(r), s) << std::hex << "s=0x" << s;
    // And every register value that the expansion makes survives the way back.
    ASSERT_EQ(Sexpand(Scompress(r)), r) << std::hex << "s=0x" << s;
  }
}

TEST(OpsSFormat, CompressionUndoesExpansionAtTheExponentEdges) {
  // Every exponent field with both signs and the extreme fractions.
  for (uint32_t sign = 0; sign < 2; ++sign)
    for (uint32_t field = 0; field < 256; ++field)
      for (uint32_t fraction : {0u, 1u, 0x400000u, 0x7FFFFFu}) {
        const uint32_t s = (sign << 31) | (field << 23) | fraction;
        EXPECT_EQ(Scompress(Sexpand(s)), s) << std::hex << "s=0x" << s;
      }
}

struct ExpandCase {
  uint32_t s;
  uint64_t r;
};

TEST(OpsSFormat, ExpansionOfKnownPatterns) {
  const ExpandCase cases[] = {
      {0x3F800000u, 0x3FF0000000000000ull},  // 1.0
      {0xBF800000u, 0xBFF0000000000000ull},  // -1.0
      {0x7F800000u, 0x7FF0000000000000ull},  // +infinity
      {0xFF800000u, 0xFFF0000000000000ull},  // -infinity: the sign survives
      {0x80000000u, 0x8000000000000000ull},  // -0
      {0x00000000u, 0x0000000000000000ull},
      {0x00000001u, 0x0000000020000000ull},  // subnormal: exponent stays 0
      {0x7FC00000u, 0x7FF8000000000000ull},  // quiet NaN
      {0x00800000u, 0x3810000000000000ull},  // smallest normal, 2^-126
      {0x7F7FFFFFu, 0x47EFFFFFE0000000ull},  // largest finite
      {0x40490FDAu, 0x400921FB40000000ull},  // pi, truncated
  };
  for (const ExpandCase& c : cases) EXPECT_EQ(Sexpand(c.s), c.r) << std::hex << "s=0x" << c.s;
}

TEST(OpsSFormat, CompressionTruncatesAndDoesNotCheckTheRange) {
  EXPECT_EQ(Scompress(0x3FF0000000000000ull), 0x3F800000u);
  EXPECT_EQ(Scompress(0x400921FB54442D18ull), 0x40490FDAu);  // pi: truncated, not rounded
  EXPECT_EQ(Scompress(0x3FF000001FFFFFFFull), 0x3F800000u);  // bits 28..0 dropped
  // Bits 61..59 are dropped: 2^200 keeps only bit 62 and bits 58..52 of its exponent.
  EXPECT_EQ(Scompress(0x4C70000000000000ull), 0x63800000u);
  EXPECT_EQ(Scompress(0xFFFFFFFFFFFFFFFFull), 0xFFFFFFFFu);
}

}  // namespace
