#include <gtest/gtest.h>

#include <cmath>

#include "Trellis/Osprey/OspreySimulator.h"

namespace {

struct Case {
  double ratio;
  int byte;
};

// 255 times the ratio, truncated toward zero, saturated at both ends: a unit
// busier than one event per cycle never looks idler than a busy one.
TEST(OspreyActivityByte, ScalesTruncatesAndSaturates) {
  const Case cases[] = {
      {0.0, 0},   {0.5, 127}, {0.999, 254}, {1.0, 255},  {1.5, 255},
      {2.0, 255}, {128.5, 255}, {1e9, 255}, {-0.5, 0},   {1.0 / 255.0 - 1e-12, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(OspreyActivityByte(c.ratio), c.byte) << "ratio " << c.ratio;
}

TEST(OspreyActivityByte, NoSamplesReadAsIdle) {
  EXPECT_EQ(OspreyActivityByte(std::nan("")), 0);
  EXPECT_EQ(OspreyActivityByte(0.0 / 1.0), 0);
}

}  // namespace
