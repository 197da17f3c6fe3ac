// Start-up refusals of option values: the bounds, and the one line naming
// the option by the key the user typed.
#include <gtest/gtest.h>

#include "Core/CommandLineOption.h"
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

// What every owner builds, times the owners: the total may reach its bound;
// past it the line names the option with its own value and the totals, and
// a product past 64 bits is past every bound.
TEST(OptionLimits, MachineTotalsUpToTheirBoundAreTakenAndPastItNameTheOption) {
  Domain sim(Options(), "sim");
  Component pe(&sim, "PE");
  OptionLimits::RequireMachineTotal(&pe, "queueLength", 64, 64, 32768, "processing elements", "matching lines",
                                    uint64_t(1) << 21);
  EXPECT_EXIT(OptionLimits::RequireMachineTotal(&pe, "queueLength", 65, 65, 32768, "processing elements",
                                                "matching lines", uint64_t(1) << 21),
              testing::ExitedWithCode(1),
              "^Illegal value 65 for option -sim/PE/queueLength: the machine's 32768 processing elements would build "
              "65 matching lines each, 2129920 in all; at most 2097152 fit the host\n$");
  EXPECT_EXIT(OptionLimits::RequireMachineTotal(&pe, "ports", 1024, uint64_t(1) << 42, uint64_t(1) << 30, "caches",
                                                "ports", uint64_t(1) << 22),
              testing::ExitedWithCode(1),
              "^Illegal value 1024 for option -sim/PE/ports: the machine's 1073741824 caches would build "
              "4398046511104 ports each, more than 2\\^64 in all; at most 4194304 fit the host\n$");
}

// An option that states its bounds where it is declared: its value is
// checked at once, and its machine-wide totals are noted on the domain (once
// per option and kind of part: one option may size parts of two kinds) for
// the machine's check against its counts of parts.
struct BoundedBox : Component {
  BoundedBox(Component* parent, const char* name) : Component(parent, name) {
    AddOption(&lines, "lines", 4u)
        .Count(16)
        .PerMachine(OptionLimits::MachinePart::kStoreBuffers, "lines", 64);
    AddOption(&ports, "ports", 2u)
        .PerMachine(OptionLimits::MachinePart::kProcessingElements, "ports", 1000)
        .PerMachine(OptionLimits::MachinePart::kDomains, "bus ports", 300);
    AddOption(&flag, "flag", true);
  }
  uint32_t lines = 0;
  uint64_t ports = 0;
  bool flag = false;
};

TEST(OptionLimits, ADeclarationCarriesItsBoundsAndItsMachineTotal) {
  Domain sim(Options({{"-sim/box/lines", "16"}}), "sim");
  BoundedBox box(&sim, "box");
  EXPECT_EQ(box.lines, 16u);
  EXPECT_TRUE(box.flag);
  // The description defaults to the name.
  for (Component* c : box.Children()) {
    if (auto* o = dynamic_cast<CommandLineOption*>(c)) {
      EXPECT_EQ(o->Description(), o->Name());
    }
  }
  ASSERT_EQ(sim.MachineTotals().size(), 3u);
  EXPECT_EQ(*sim.MachineTotals()[0].option, "lines");
  // 4 store buffers of 16 lines reach the bound of 64; 500 elements of 2
  // ports reach 1000, and 150 domains of 2 reach 300.
  const uint64_t fits[OptionLimits::kMachinePartKinds] = {500, 150, 0, 4};
  OptionLimits::RequireMachineTotals(sim, fits);
  const uint64_t tooMany[OptionLimits::kMachinePartKinds] = {500, 0, 0, 5};
  EXPECT_EXIT(OptionLimits::RequireMachineTotals(sim, tooMany), testing::ExitedWithCode(1),
              "^Illegal value 16 for option -sim/box/lines: the machine's 5 store buffers would build 16 lines each, "
              "80 in all; at most 64 fit the host\n$");
  const uint64_t tooManyElements[OptionLimits::kMachinePartKinds] = {501, 0, 0, 4};
  EXPECT_EXIT(OptionLimits::RequireMachineTotals(sim, tooManyElements), testing::ExitedWithCode(1),
              "^Illegal value 2 for option -sim/box/ports: the machine's 501 processing elements would build 2 ports "
              "each, 1002 in all; at most 1000 fit the host\n$");
  const uint64_t tooManyDomains[OptionLimits::kMachinePartKinds] = {500, 151, 0, 4};
  EXPECT_EXIT(OptionLimits::RequireMachineTotals(sim, tooManyDomains), testing::ExitedWithCode(1),
              "^Illegal value 2 for option -sim/box/ports: the machine's 151 domains would build 2 bus ports each, "
              "302 in all; at most 300 fit the host\n$");
  // Past its own bound the declaration refuses at once, naming the option.
  const struct {
    const char* value;
    const char* text;
  } refused[] = {{"17", "^Illegal value 17 for option -sim/box/lines: at most 16 are built or taken\n$"},
                 {"0", "^Illegal value 0 for option -sim/box/lines: a count or capacity of 0 never lets anything "
                       "through\n$"}};
  for (const auto& r : refused)
    EXPECT_EXIT(
        {
          Domain other(Options({{"-sim/box/lines", r.value}}), "sim");
          BoundedBox refusing(&other, "box");
        },
        testing::ExitedWithCode(1), r.text)
        << r.value;
}

// A cache's counts: powers of two up to their bound, no more ways than
// lines; a queued port's buffers: 1 to 1024.
TEST(OptionLimits, CacheCountsArePowersOfTwoWithinTheirBounds) {
  Domain sim(Options(), "sim");
  Component c(&sim, "coherence");
  OptionLimits::RequirePowerOfTwo(&c, "n", 1, 4096, "bytes per line");
  OptionLimits::RequirePowerOfTwo(&c, "n", 4096, 4096, "bytes per line");
  OptionLimits::RequireTagStore(&c, "lines", 16384, "assoc", 16384, 16384, "lines are built per store buffer");
  OptionLimits::RequireOutputPortBuffers(&c, "b", 1);
  OptionLimits::RequireOutputPortBuffers(&c, "b", 1024);
  const struct {
    uint64_t value;
    const char* text;
  } sizes[] = {
      {0, "^Illegal value 0 for option -sim/coherence/n: \\(1u << i\\) == count fails: the count must be a power "
          "of two from 1 to 4096\n$"},
      {48, "^Illegal value 48 for option -sim/coherence/n: \\(1u << i\\) == count fails"},
      {8192, "^Illegal value 8192 for option -sim/coherence/n: at most 4096 bytes per line\n$"},
      {uint64_t(1) << 63, "^Illegal value 9223372036854775808 for option -sim/coherence/n: at most 4096 "},
      {~uint64_t(0), "^Illegal value 18446744073709551615 for option -sim/coherence/n: \\(1u << i\\)"},
  };
  for (const auto& s : sizes)
    EXPECT_EXIT(OptionLimits::RequirePowerOfTwo(&c, "n", s.value, 4096, "bytes per line"),
                testing::ExitedWithCode(1), s.text)
        << s.value;
  EXPECT_EXIT(OptionLimits::RequireTagStore(&c, "lines", 32768, "assoc", 4, 16384, "lines are built per store buffer"),
              testing::ExitedWithCode(1),
              "^Illegal value 32768 for option -sim/coherence/lines: at most 16384 lines are built per store buffer\n$");
  EXPECT_EXIT(OptionLimits::RequireTagStore(&c, "lines", 4, "assoc", 3, 16384, "lines"), testing::ExitedWithCode(1),
              "^Illegal value 3 for option -sim/coherence/assoc: \\(1u << i\\) == count fails");
  EXPECT_EXIT(OptionLimits::RequireTagStore(&c, "lines", 4, "assoc", 8, 16384, "lines"), testing::ExitedWithCode(1),
              "^Illegal value 8 for option -sim/coherence/assoc: assoc <= lines fails\n$");
  EXPECT_EXIT(OptionLimits::RequireOutputPortBuffers(&c, "b", 0), testing::ExitedWithCode(1),
              "^Illegal value 0 for option -sim/coherence/b: a queued output port needs at least one buffer\n$");
  EXPECT_EXIT(OptionLimits::RequireOutputPortBuffers(&c, "b", 1025), testing::ExitedWithCode(1),
              "^Illegal value 1025 for option -sim/coherence/b: at most 1024 are built per port\n$");
}

}  // namespace
