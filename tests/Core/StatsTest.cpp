/*
 * Checks how statistics are registered on components and containers, and how StatsPrinter writes
 * them. Block prints a tree to a temporary file and returns the text: a header line, one name =
 * value line per statistic with a parent's statistics before its children's, then a closing line.
 * The tests pin the exact text of numbers, characters and strings, the initial values AddStat and
 * AddStatNoInit leave, and that Compute runs before each container's lines. They also check that
 * every line starts from a fresh stream state and that DoStatsOutput goes to the installed
 * handler.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <iomanip>
#include <limits>
#include <sstream>

#include "Core/BasicHistogram.h"
#include "Core/Domain.h"
#include "Core/StatsContainer.h"
#include "Core/StatsPrinter.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

// A component whose Compute derives a value and counts its calls.
class Computing : public Component {
 public:
  Computing(Component* parent, const std::string& name) : Component(parent, name) {
    AddStat(&raw, "raw", "raw count");
    AddStat(&twice, "twice", "derived");
  }
  // Compute runs when the block is printed, so twice reflects raw at print time.
  void Compute() override {
    ++computes;
    twice = 2 * raw;
  }
  Counter raw;
  Counter twice;
  int computes = 0;
};

// Prints root to a fresh temporary file and returns all of its text.
std::string Block(StatsContainer* root) {
  TempPath out;
  StatsPrinter printer(out.path);
  printer.Output(root);
  return out.Contents();
}

TEST(Stats, SmallTreeBlockIsByteExact) {
  Domain sim(Options(), "sim");
  // Only this test calls Initialize, and only its block has the sim/Cycles line.
  sim.Initialize();
  Component a(&sim, "a");
  Counter x;
  float f;
  a.AddStat(&x, "x", "an x");
  a.AddStat(&f, "f", "an f");
  sim.UpdateNames();
  sim.CurrentCycle = 12;
  x = 3;
  f = 0.25f;
  EXPECT_EQ(Block(&sim), "STATISTICS:\nsim/Cycles = 12\nsim/a/x = 3\nsim/a/f = 0.25\nSTATISTICS DONE\n");
}

TEST(Stats, ChildStatisticsFollowAllOfTheParents) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  uint32_t early, late, child;
  a.AddStat(&early, "early", "");
  b.AddStat(&child, "child", "");
  // late is registered after the child's statistic, yet it is printed before it.
  a.AddStat(&late, "late", "");
  sim.UpdateNames();
  EXPECT_EQ(Block(&sim), "STATISTICS:\nsim/a/early = 0\nsim/a/late = 0\nsim/a/b/child = 0\nSTATISTICS DONE\n");
}

TEST(Stats, RegistrationFormsAndInitialValues) {
  StatsContainer c;
  Counter seven = 7;
  Counter kept = 7;
  int64_t fromInt = 0;
  c.AddStat(&seven, "seven", "");
  c.AddStatNoInit(&kept, "kept", "");
  c.AddStat(&fromInt, "fromInt", "", -1);
  // AddStat sets the value to zero or to the initial value given, while AddStatNoInit leaves 7.
  EXPECT_EQ(seven, 0u);
  EXPECT_EQ(kept, 7u);
  EXPECT_EQ(fromInt, -1);

  BasicHistogram<uint64_t, TwoResolutionBuckets> replaced(TwoResolutionBuckets(5, 50, 50, 1000));
  BasicHistogram<uint64_t, TwoResolutionBuckets> own(TwoResolutionBuckets(5, 50, 50, 1000));
  replaced.Increment(3);
  own.Increment(3);
  c.AddStat(&replaced, "replaced", "");
  c.AddStatNoInit(&own, "own", "");
  // AddStat emptied the histogram and gave it a default policy: maximum 500, buckets of 1 up to
  // 100 and of 100 beyond. AddStatNoInit kept the constructed policy and its one item.
  EXPECT_EQ(replaced.ItemCount(), 0u);
  EXPECT_EQ(replaced.GetPolicy().maxValue, 500u);
  EXPECT_EQ(replaced.GetPolicy().smallBucketSize, 1u);
  EXPECT_EQ(replaced.GetPolicy().crossover, 100u);
  EXPECT_EQ(replaced.GetPolicy().bigBucketSize, 100u);
  EXPECT_EQ(own.ItemCount(), 1u);
  EXPECT_EQ(own.GetPolicy().maxValue, 1000u);
}

TEST(Stats, PrefixReplacesRatherThanStacks) {
  StatsContainer c;
  Counter n;
  c.AddStat(&n, "n", "");
  c.AddPrefix("a/");
  c.AddPrefix("b/");
  // Each AddPrefix replaces the last one, and Name stays without the prefix.
  EXPECT_EQ(c.Stats()[0]->FullName(), "b/n");
  EXPECT_EQ(c.Stats()[0]->Name(), "n");
}

struct ValueCase {
  std::function<void(StatsContainer&)> add;
  std::string line;
};

TEST(Stats, ValueTexts) {
  // Static, so the non-capturing lambdas can use them and the registered pointers stay valid.
  static float million, hundredThousand, third, notANumber, infinite;
  // volatile keeps zero / zero and 1 / zero from being worked out at compile time.
  static volatile float zero = 0.0f;
  static double half;
  static int32_t minusOne;
  static uint32_t u32;
  static std::string empty, word;
  // Floats print with six significant digits: 1e6 needs seven, so it switches to exponent form,
  // while 100000 fits.
  std::vector<ValueCase> cases = {
      {[](StatsContainer& c) { c.AddStat(&million, "m", "", 1000000.0f); }, "m = 1e+06\n"},
      {[](StatsContainer& c) { c.AddStat(&hundredThousand, "h", "", 100000.0f); }, "h = 100000\n"},
      {[](StatsContainer& c) { c.AddStat(&third, "t", "", 1.0f / 3.0f); }, "t = 0.333333\n"},
      {[](StatsContainer& c) { c.AddStat(&half, "d", "", 0.5); }, "d = 0.5\n"},
      {[](StatsContainer& c) { c.AddStat(&notANumber, "q", "", zero / zero); }, "q = nan\n"},
      {[](StatsContainer& c) { c.AddStat(&infinite, "i", "", 1.0f / zero); }, "i = inf\n"},
      {[](StatsContainer& c) { c.AddStat(&minusOne, "s", "", -1); }, "s = -1\n"},
      {[](StatsContainer& c) { c.AddStat(&u32, "u", "", 4000000000u); }, "u = 4000000000\n"},
      {[](StatsContainer& c) { c.AddStat(&empty, "e", ""); }, "e = \n"},
      {[](StatsContainer& c) { c.AddStat(&word, "w", "", std::string("two words")); }, "w = two words\n"},
  };
  for (const ValueCase& vc : cases) {
    StatsContainer c;
    vc.add(c);
    EXPECT_EQ(Block(&c), "STATISTICS:\n" + vc.line + "STATISTICS DONE\n");
  }
}

// The line a statistic gives without a stream is the line its Print writes
// to a fresh stream, for every kind of number and the awkward values.
template <typename T>
void ExpectAppendedAsPrinted(const std::vector<T>& values) {
  for (T v : values) {
    // Static, so the registered pointer stays valid while the container prints; there is one per
    // T.
    static T storage;
    StatsContainer c;
    c.AddStat(&storage, "v", "", v);
    std::ostringstream printed;
    c.Stats()[0]->Print(printed);
    std::string appended;
    // Numbers must take the appended path; AppendTo returns false when it cannot.
    ASSERT_TRUE(c.Stats()[0]->AppendTo(appended));
    EXPECT_EQ(appended, printed.str()) << printed.str();
  }
}

TEST(Stats, NumbersAppendAsAFreshStreamPrintsThem) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Includes values at six-digit rounding boundaries, denormals, extremes, and infinities and NaNs
  // of both signs.
  ExpectAppendedAsPrinted<double>({0.0, -0.0, 0.5, 1.0 / 3.0, 2.0 / 3.0, 123456.5, 999999.5, 1e6, 1234567.0, 1e-5,
                                   0.0001, 0.00012345678, -2.5e-300, 1.7976931348623157e308, 4.9e-324, inf, -inf,
                                   nan, -nan, 0.1 + 0.2, 99.99995, 9.9999949});
  ExpectAppendedAsPrinted<float>({0.0f, 0.25f, 1.0f / 3.0f, 1e6f, 16777216.0f, 3.4e38f, 1e-40f,
                                  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()});
  ExpectAppendedAsPrinted<uint64_t>({0, 1, 10, 18446744073709551615ull});
  ExpectAppendedAsPrinted<int64_t>({0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()});
  ExpectAppendedAsPrinted<uint32_t>({0, 4000000000u});
  ExpectAppendedAsPrinted<int32_t>({-2147483647 - 1, 7});
  ExpectAppendedAsPrinted<uint16_t>({65535});
  ExpectAppendedAsPrinted<bool>({false, true});
}

TEST(Stats, CharactersAndTextsKeepTheStream) {
  static uint8_t byte;
  static std::string text;
  StatsContainer c;
  // uint8_t prints as a character, so 65 gives A. Neither it nor the string appends, so printing
  // falls back to the stream.
  c.AddStat(&byte, "b", "", 65);
  c.AddStat(&text, "t", "");
  std::string appended;
  EXPECT_FALSE(c.Stats()[0]->AppendTo(appended));
  EXPECT_FALSE(c.Stats()[1]->AppendTo(appended));
  EXPECT_EQ(appended, "");
  EXPECT_EQ(Block(&c), "STATISTICS:\nb = A\nt = \nSTATISTICS DONE\n");
}

TEST(Stats, ComputeRunsOncePerBlockBeforeTheContainersLines) {
  Domain sim(Options(), "sim");
  Computing a(&sim, "a");
  sim.UpdateNames();
  a.raw = 21;
  TempPath out;
  StatsPrinter printer(out.path);
  printer.Output(&sim);
  printer.Output(&sim);
  // Two blocks gave two Compute calls; twice is 42 from raw 21.
  EXPECT_EQ(a.computes, 2);
  const std::string one = "STATISTICS:\nsim/a/raw = 21\nsim/a/twice = 42\nSTATISTICS DONE\n";
  // The second Output adds to the file after the first block.
  EXPECT_EQ(out.Contents(), one + one);
}

// A value whose text leaves the stream in another format (hexadecimal, two
// digits, a fill and a width still pending) and failed.
struct Unruly {};
// Leaves the stream in hexadecimal with precision 2, a '*' fill, a pending width of 20 and failbit
// set.
std::ostream& operator<<(std::ostream& os, const Unruly&) {
  os << std::hex << std::setprecision(2) << std::setfill('*') << 255 << " " << 3.14159 << std::setw(20);
  os.setstate(std::ios_base::failbit);
  return os;
}

// A container whose Compute writes a line of its own into the block's file.
class Announcing : public Component {
 public:
  Announcing(Component* parent, const std::string& name, const std::string& path)
      : Component(parent, name), path(path) {
    AddStat(&value, "value", "");
  }
  void Compute() override {
    // Opens the block's file in append mode, so its line lands between the lines already written.
    FILE* f = fopen(path.c_str(), "a");
    fprintf(f, "computing %s\n", Name().c_str());
    fclose(f);
  }
  std::string path;
  uint32_t value = 0;
};

TEST(Stats, EveryLineStartsFromAFreshStreamAndComputeOutputKeepsItsPlace) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  TempPath out;
  Announcing b(&sim, "b", out.path);
  Component c(&b, "c");
  Unruly unruly;
  a.AddStatNoInit(&unruly, "odd", "");
  uint32_t after;
  double real;
  a.AddStat(&after, "after", "");
  a.AddStat(&real, "real", "");
  // The same variable registered under c also shows 255.
  c.AddStat(&after, "again", "");
  after = 255;
  real = 3.14159;
  sim.UpdateNames();
  StatsPrinter printer(out.path);
  printer.Output(&sim);
  printer.Output(&sim);
  // Despite Unruly, after prints as 255 and real at default precision; b's Compute line comes
  // after a's lines and before b's own.
  const std::string one =
      "STATISTICS:\nsim/a/odd = ff 3.1\nsim/a/after = 255\nsim/a/real = 3.14159\ncomputing b\n"
      "sim/b/value = 0\nsim/b/c/again = 255\nSTATISTICS DONE\n";
  EXPECT_EQ(out.Contents(), one + one);
}

TEST(Stats, EmptyContainerContributesNothing) {
  StatsContainer c;
  EXPECT_EQ(Block(&c), "STATISTICS:\nSTATISTICS DONE\n");
}

TEST(Stats, DoStatsOutputUsesTheInstalledHandler) {
  struct Recorder : StatsOutputHandler {
    void Output(StatsContainer* root) override { seen = root; }
    StatsContainer* seen = nullptr;
  } recorder;
  // The handler is a shared static, so it is put back right after use and later tests print
  // normally.
  StatsOutputHandler* saved = StatsContainer::output;
  StatsContainer::output = &recorder;
  StatsContainer c;
  c.DoStatsOutput();
  StatsContainer::output = saved;
  EXPECT_EQ(recorder.seen, &c);
}

}  // namespace
