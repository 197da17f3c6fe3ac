// Start-up refusals of option values: the bounds, and the one line naming
// the option by the key the user typed.
#include <gtest/gtest.h>

#include "Core/Component.h"
#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

TEST(OptionLimits, ScheduleDelaysUpTo2To31Less1AndRouteDelaysUpTo2To20AreTaken) {
  Domain sim(Options(), "sim");
  Component pe(&sim, "PE");
  OptionLimits::RequireScheduleDelay(&pe, "d", 0);
  OptionLimits::RequireScheduleDelay(&pe, "d", 2147483647u);
  OptionLimits::RequireRouteDelay(&pe, "r", 1048576u);
  OptionLimits::RequireAtLeast(&sim, "w", 2, 2, "at least 2");
  EXPECT_EQ(OptionLimits::Key(&pe, "d"), "-sim/PE/d");
}

TEST(OptionLimits, AValueBeyondItsBoundEndsTheRunWithOneLineAndStatus1) {
  Domain sim(Options(), "sim");
  Component pe(&sim, "PE");
  EXPECT_EXIT(OptionLimits::RequireScheduleDelay(&pe, "trellisMissDelay", 2147483648u), testing::ExitedWithCode(1),
              "^Illegal value 2147483648 for option -sim/PE/trellisMissDelay: a delay must be below 2147483648 "
              "cycles\n$");
  EXPECT_EXIT(OptionLimits::RequireScheduleDelay(&pe, "d", ~uint64_t(0)), testing::ExitedWithCode(1),
              "^Illegal value 18446744073709551615 for option -sim/PE/d: ");
  EXPECT_EXIT(OptionLimits::RequireRouteDelay(&pe, "r", 1048577u), testing::ExitedWithCode(1),
              "^Illegal value 1048577 for option -sim/PE/r: a route delay must be at most 1048576 cycles\n$");
  EXPECT_EXIT(OptionLimits::RequireAtLeast(&sim, "maxOpenWaves", 1, 2, "two are needed"), testing::ExitedWithCode(1),
              "^Illegal value 1 for option -sim/maxOpenWaves: two are needed\n$");
}

}  // namespace
