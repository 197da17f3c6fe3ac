/*
 * Tests how command-line options are read from an option set and printed back as SETTINGS lines.
 * Each test builds an OptionSet of key/value texts and a Domain named "sim" over it, then declares
 * options bound to local variables, so declaring an option fills its variable. The Declared helper
 * does this for the single key "-sim/v" and returns the value, and can also return the printed
 * line. Refused texts are checked by death tests that expect exit code 1 and a message naming the
 * option. Later tests cover range sets, keys through the component tree or a bare name, defaults,
 * and the debug switches.
 */
#include "Core/CommandLineOption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "Core/DebugSwitches.h"
#include "Core/Domain.h"
#include "Util/SimOutput.h"

namespace {

// Adds each pair in list order, so a later pair for the same key goes through AddOption after the
// earlier one.
OptionSet With(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  OptionSet o;
  for (auto& p : pairs) o.AddOption(p.first, p.second);
  return o;
}

// Declares an option of type T under the domain with default def. Its key becomes "-sim/v", and
// declaring it writes the parsed text, or def, into v. T must be value-initialisable; v is
// returned after declaration.
template <class T, class D>
T Declared(const char* text, const D& def, std::string* line = nullptr) {
  OptionSet o = With({{"-sim/v", text}});
  Domain d(o, "sim");
  T v{};
  d.AddOption(CommandLineOption::New(&d, &v, "v", "help", def));
  // at() throws if the key was never added; Used() shows that the declaration consumed the key
  // rather than falling back to def.
  EXPECT_TRUE(d.Options().options.at("-sim/v").Used()) << text;
  // back() is the option just declared, because AddOption appends it last.
  if (line) *line = d.GlobalOptionList().back()->ToString();
  return v;
}

TEST(CommandLineOption, BoolTexts) {
  struct { const char* text; bool def; bool expect; } cases[] = {
      {"true", false, true}, {"1", false, true}, {"false", true, false}, {"0", true, false},
  };
  // Each default is the opposite of the expected value, so a match proves the text was read rather
  // than the default taken.
  for (auto& c : cases) EXPECT_EQ(Declared<bool>(c.text, c.def), c.expect) << c.text;
}

// A value that does not parse ends the run with a message naming the option
// and saying what a value looks like, instead of running on with the
// default.
TEST(CommandLineOption, IllegalValuesEndTheRun) {
  // The bool texts are case-sensitive, and an empty or blank text is refused instead of keeping
  // the default.
  for (const char* text : {"yes", "on", "TRUE", "", "  "})
    EXPECT_EXIT(Declared<bool>(text, false), testing::ExitedWithCode(1),
                std::string("Illegal value '") + text + "' for option -sim/v: the value must be true, false, 1 or 0\n")
        << text;
  // The message is prefixed with CRASH and a source location; the brackets are regex-escaped
  // because EXPECT_EXIT matches a regular expression.
  EXPECT_EXIT(Declared<unsigned int>("abc", 7), testing::ExitedWithCode(1),
              "CRASH\\[Util/CommandLineOption.cpp:[0-9]+\\]:  Illegal value 'abc' for option -sim/v: the value must "
              "be a whole number in decimal, from 0 to 4294967295\n");
  EXPECT_EXIT(Declared<unsigned int>("99999999999", 7), testing::ExitedWithCode(1),
              "Illegal value '99999999999'");
  EXPECT_EXIT(Declared<double>("x", 2.5), testing::ExitedWithCode(1),
              "Illegal value 'x' for option -sim/v: the value must be a finite number in decimal \\(such as 2, 0.5 or "
              "1e3\\)\n");
}

// Decided change: a number is read whole. What the stream's extraction
// took a prefix of (12abc as 12, 1e6 as 1, 0x10 as 0, 5.5 as 5) and an
// empty text (which kept the default) end the run, for every width and
// signedness and for floating point.
std::string Literal(const std::string& text) {
  // Escapes regex metacharacters so a refused text is matched literally, e.g. "5.5" becomes
  // "5\.5". Characters outside the list, such as ',', pass through unchanged.
  std::string r;
  for (char c : text) {
    if (std::string(".[]{}()\\*+?^$|").find(c) != std::string::npos) r += '\\';
    r += c;
  }
  return r;
}

template <class T>
void ExpectRefused(const char* text, const char* why) {
  // Uses T(7) as the default so a text that wrongly fell back to the default would not exit. The
  // why argument is already a regex fragment, so callers escape its parentheses themselves.
  EXPECT_EXIT(Declared<T>(text, T(7)), testing::ExitedWithCode(1),
              "Illegal value '" + Literal(text) + "' for option -sim/v: " + why + "\n")
      << text;
}

TEST(CommandLineOption, NumbersAreReadWhole) {
  // Every text is refused for all four integer types: exponents, hex, fractions, trailing junk,
  // lone signs, separators, embedded blanks and non-ASCII digits.
  const char* const integers[] = {"1e6", "1e3", "0x10", "5.5", "12abc", "", "  ", "+", "-", "1 2", "++1", "+-1",
                                  "1,000", "٣", "\t", "0b1", "１"};
  for (const char* text : integers) {
    ExpectRefused<unsigned int>(text, "the value must be a whole number in decimal, from 0 to 4294967295");
    ExpectRefused<uint64_t>(text, "the value must be a whole number in decimal, from 0 to 18446744073709551615");
    ExpectRefused<int>(text, "the value must be a whole number in decimal, from -2147483648 to 2147483647");
    ExpectRefused<int64_t>(
        text, "the value must be a whole number in decimal, from -9223372036854775808 to 9223372036854775807");
  }
  // For floating point, hex forms, inf and nan, incomplete exponents and texts that overflow to
  // infinity (1e309) are refused.
  const char* const floats[] = {"0x10", "0x1p3", "12abc", "", " ", "inf", "-inf", "nan", "1e", "1e+", ".", "-.",
                                "e3", "1.2.3", "1e3.5", "5,5", "1e309", "-1e309", "1d3"};
  for (const char* text : floats) {
    ExpectRefused<double>(text, "the value must be a finite number in decimal \\(such as 2, 0.5 or 1e3\\)");
    ExpectRefused<float>(text,
                         "the value must be a finite number in decimal \\(such as 2, 0.5 or 1e3\\) within the "
                         "range of a single-precision number");
  }
  // Beyond a float, within a double.
  ExpectRefused<float>("1e39", "the value must be a finite number in decimal \\(such as 2, 0.5 or 1e3\\) within the "
                               "range of a single-precision number");
  EXPECT_EQ(Declared<double>("1e39", 7.0), 1e39);
}

// Just outside each type's range is refused, its ends are taken.
TEST(CommandLineOption, IntegerRangesAreTheTypes) {
  // Each text is one past the type's maximum, or one below its minimum for signed types.
  ExpectRefused<unsigned int>("4294967296", "the value must be a whole number in decimal, from 0 to 4294967295");
  ExpectRefused<uint64_t>("18446744073709551616",
                          "the value must be a whole number in decimal, from 0 to 18446744073709551615");
  ExpectRefused<int>("2147483648", "the value must be a whole number in decimal, from -2147483648 to 2147483647");
  ExpectRefused<int>("-2147483649", "the value must be a whole number in decimal, from -2147483648 to 2147483647");
  for (const char* text : {"9223372036854775808", "-9223372036854775809"})
    ExpectRefused<int64_t>(
        text, "the value must be a whole number in decimal, from -9223372036854775808 to 9223372036854775807");
  // Although a minus sign wraps on an unsigned option, a magnitude beyond the type's range is
  // still refused.
  ExpectRefused<unsigned int>("-4294967296", "the value must be a whole number in decimal, from 0 to 4294967295");
  EXPECT_EQ(Declared<unsigned int>("4294967295", 7), 4294967295u);
  EXPECT_EQ(Declared<int>("2147483647", 7), 2147483647);
  // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int.
  EXPECT_EQ(Declared<int>("-2147483648", 7), -2147483647 - 1);
  EXPECT_EQ(Declared<int64_t>("-9223372036854775808", 7), INT64_MIN);
  EXPECT_EQ(Declared<int64_t>("9223372036854775807", 7), INT64_MAX);
  EXPECT_EQ(Declared<uint64_t>("18446744073709551615", 0), 18446744073709551615ull);
}

TEST(CommandLineOption, IntegerTexts) {
  // Blanks around the number, a leading "+" and leading zeros are taken;
  // the number is decimal.
  EXPECT_EQ(Declared<unsigned int>(" 42", 7), 42u);
  EXPECT_EQ(Declared<unsigned int>("42 \t", 7), 42u);
  EXPECT_EQ(Declared<unsigned int>("+42", 7), 42u);
  EXPECT_EQ(Declared<unsigned int>("010", 7), 10u);
  EXPECT_EQ(Declared<int>(" +12 ", 7), 12);
  EXPECT_EQ(Declared<int>("-0", 7), 0);
  // A minus sign on an unsigned option wraps (an option file's -1 is the
  // largest value).
  EXPECT_EQ(Declared<unsigned int>("-5", 7), 4294967291u);
  // The value wraps modulo 2^32: 4294967296 - 4294967295 = 1.
  EXPECT_EQ(Declared<unsigned int>("-4294967295", 7), 1u);
  EXPECT_EQ(Declared<uint64_t>("-1", 7), 18446744073709551615ull);
  EXPECT_EQ(Declared<unsigned int>("-0", 7), 0u);
  EXPECT_EQ(Declared<int>("-5", 7), -5);
  EXPECT_EQ(Declared<uint64_t>("18446744073709551615", 0), 18446744073709551615ull);
  // An unsigned long option is read the same way.
  EXPECT_EQ(Declared<unsigned long>("3", 0), 3ul);
}

// A floating-point value is any finite decimal number: with or without a
// point or an exponent, blanks around it and a sign.
TEST(CommandLineOption, FloatingTexts) {
  const struct {
    const char* text;
    double value;
  } cases[] = {{"1e3", 1000.0},   {"1E3", 1000.0},  {"2", 2.0},         {"+0.5", 0.5},     {"-2.5e-3", -2.5e-3},
               {".5", 0.5},       {"5.", 5.0},      {" 0.25\t", 0.25}, {"1e308", 1e308},  {"1.23457e+06", 1234570.0},
               {"-0", -0.0},      {"1e-400", 0.0},  {"007", 7.0},       {"1e+06", 1e6}};
  // EXPECT_EQ compares doubles exactly, so -0 and 0 compare equal here. 1e-400 underflows to zero
  // and is taken, unlike 1e309, which overflows and is refused.
  for (const auto& c : cases) EXPECT_EQ(Declared<double>(c.text, 7.0), c.value) << c.text;
  EXPECT_EQ(Declared<float>("3.4e38", 7.0f), 3.4e38f);
}

TEST(CommandLineOption, StringAndDoubleTexts) {
  // A string option keeps only the first blank-separated word, and an empty or blank text keeps
  // the default, unlike a number.
  EXPECT_EQ(Declared<std::string>("two words", "def"), "two");
  EXPECT_EQ(Declared<std::string>("", "def"), "def");
  EXPECT_EQ(Declared<std::string>("   ", "def"), "def");
  std::string line;
  Declared<double>("0.1", 1.0, &line);
  EXPECT_EQ(line, "-sim/v 0.1");
  Declared<double>("1234567.0", 1.0, &line);
  // Six digits would give 1.23457e+06, which does not read back to 1234567, so more digits are
  // printed.
  EXPECT_EQ(line, "-sim/v 1234567");
  Declared<std::string>("", "", &line);
  // An empty string prints as the key followed by a single space.
  EXPECT_EQ(line, "-sim/v ");
}

// The SETTINGS line is built without a stream: it must be the stream's text.
// The SETTINGS line of a double is the stream's six-digit text where that
// reads back to the value, and otherwise the fewest digits that do, so that
// a -rerun of the block sets every option to the value it had.
TEST(CommandLineOption, LineIsTheShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {0.8, "0.8"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.5103544, "0.5103544"},
      {100000.0, "100000"},
      {999999.5, "999999.5"},
      {1234567.0, "1234567"},
      {1e6, "1e+06"},
      {1e-4, "0.0001"},
      {1.5e-5, "1.5e-05"},
      {-2.5e300, "-2.5e+300"},
      // A subnormal: six digits already read back.
      {4e-320, "3.99996e-320"},
      {HUGE_VAL, "inf"},
      {-HUGE_VAL, "-inf"},
      {9007199254740993.0, "9007199254740992"},
  };
  // For each value, the three printing paths must agree: ToString(), Print to a stream, and
  // ToString(s), which replaces the old text in s and returns its C string. Finite values must
  // also parse back to the same value; inf is left out because the parser refuses it.
  for (const auto& c : cases) {
    Domain d(OptionSet(), "sim");
    double v = 0;
    CommandLineOption* o = CommandLineOption::New(&d, &v, "v", "help", 0.0);
    d.AddOption(o);
    // The value is assigned after declaration, so the line shows the variable's current value, not
    // the default.
    v = c.value;
    const std::string expected = std::string("-sim/v ") + c.text;
    std::ostringstream streamed;
    o->Print(streamed);
    EXPECT_EQ(o->ToString(), expected);
    EXPECT_EQ(streamed.str(), expected);
    std::string s = "old text";
    EXPECT_STREQ(o->ToString(s), expected.c_str());
    if (std::isfinite(c.value)) { EXPECT_EQ(Declared<double>(c.text, 7.0), c.value) << c.text; }
  }
  Domain d(OptionSet(), "sim");
  float f = 0;
  int64_t i = 0;
  std::string text;
  d.AddOption(CommandLineOption::New(&d, &f, "f", "help", 1.0f / 3.0f));
  // With the extra false argument the key is the bare name, so the line reads "-i" rather than
  // "-sim/i".
  d.AddOption(CommandLineOption::New(&d, false, &i, "i", "help", -9223372036854775807ll));
  d.AddOption(CommandLineOption::New(&d, &text, "t", "help", "a%sb"));
  // Index 0 is the domain's own messagesOfInterest option (see the keys test below), so the three
  // options declared here are at 1 to 3.
  const auto& list = d.GlobalOptionList();
  // A float reads back through a double: the digits of the float's value.
  EXPECT_EQ(list[1]->ToString(), "-sim/f 0.33333334");
  EXPECT_EQ(Declared<float>("0.33333334", 0.0f), 1.0f / 3.0f);
  EXPECT_EQ(list[2]->ToString(), "-i -9223372036854775807");
  // A percent sign in a string is printed verbatim.
  EXPECT_EQ(list[3]->ToString(), "-sim/t a%sb");
}

TEST(CommandLineOption, NanPrintsWithoutSign) {
  Domain d(OptionSet(), "sim");
  double v = 0;
  CommandLineOption* o = CommandLineOption::New(&d, &v, "v", "help", 0.0);
  d.AddOption(o);
  // The sign bit is set, yet the printed text carries no sign.
  v = -std::nan("");
  ASSERT_TRUE(std::signbit(v));
  EXPECT_EQ(o->ToString(), "-sim/v nan");
}

TEST(CommandLineOption, RangeSetKeepsDefaultPiecesInFront) {
  RangeBasedSet<uint64_t> def;
  def.Add(1, 2);
  std::string line;
  RangeBasedSet<uint64_t> v = Declared<RangeBasedSet<uint64_t>>("5,10-12", def, &line);
  // The default's pieces come first and the parsed pieces are added after them, giving
  // 1-2,5,10-12.
  EXPECT_EQ(line, "-sim/v 1-2,5,10-12");
  EXPECT_TRUE(v.Contains(11));
}

TEST(CommandLineOption, AMalformedRangeNamesTheOption) {
  EXPECT_EXIT(Declared<RangeBasedSet<uint64_t>>("nosuch", RangeBasedSet<uint64_t>()), testing::ExitedWithCode(1),
              "Illegal range \"nosuch\" in a set of ranges \\(no number\\) for option -sim/v\n");
  // Only the bad piece of the list is quoted; the valid piece "3" before it does not appear in the
  // message.
  EXPECT_EXIT(Declared<RangeBasedSet<uint64_t>>("3,1-2-3", RangeBasedSet<uint64_t>()), testing::ExitedWithCode(1),
              "Illegal range \"1-2-3\" in a set of ranges \\(more than one hyphen\\) for option -sim/v\n");
}

TEST(CommandLineOption, KeysFollowTheTreeOrTheBareName) {
  // The bare-key option reads "-plain", so "-sim/plain" stays unused, which the check below
  // confirms.
  OptionSet o = With({{"-sim/child/x", "5"}, {"-plain", "6"}, {"-sim/plain", "7"}});
  Domain d(o, "sim");
  // A component under d named "child" gives its options the tree key "-sim/child/x".
  Component child(&d, "child");
  unsigned int x = 0, plain = 0;
  child.AddOption(CommandLineOption::New(&child, &x, "x", "help", 1));
  d.AddOption(CommandLineOption::New(&d, false, &plain, "plain", "help", 1));
  EXPECT_EQ(x, 5u);
  EXPECT_EQ(plain, 6u);
  EXPECT_FALSE(d.Options().options.at("-sim/plain").Used());
  const auto& list = d.GlobalOptionList();
  ASSERT_EQ(list.size(), 3u);
  // The domain declares messagesOfInterest itself, before any test option, with an empty value.
  EXPECT_EQ(list[0]->ToString(), "-sim/messagesOfInterest ");
  EXPECT_EQ(list[1]->ToString(), "-sim/child/x 5");
  EXPECT_EQ(list[1]->FullName(), "sim/child/x");
  EXPECT_EQ(list[2]->ToString(), "-plain 6");
}

TEST(CommandLineOption, DefaultsWithoutAKey) {
  Domain d(OptionSet(), "sim");
  bool b = false;
  std::string s;
  d.AddOption(CommandLineOption::New(&d, &b, "b", "help", true));
  d.AddOption(CommandLineOption::New(&d, &s, "s", "help", "text"));
  EXPECT_TRUE(b);
  EXPECT_EQ(s, "text");
  // Options with no key given count as used, so UsedAllOptions holds when only defaults were
  // applied.
  EXPECT_TRUE(d.Options().UsedAllOptions());
}

TEST(DebugSwitches, DeclaredInOrderWithDebugAllAsDefault) {
  OptionSet o = With({{"-output/debugAll", "true"}, {"-output/debugComponent", "false"}});
  Domain d(o, "sim");
  size_t before = d.GlobalOptionList().size();
  // Declares 185 switches. Switches with no key of their own, such as debugGeneral, take
  // debugAll's value, while debugComponent is set false explicitly.
  DeclareDebugSwitches(&d);
  const auto& list = d.GlobalOptionList();
  ASSERT_EQ(list.size() - before, 185u);
  EXPECT_EQ(list[before]->ToString(), "-output/debugAll true");
  EXPECT_EQ(list[before + 1]->ToString(), "-output/forceDebugAll false");
  EXPECT_EQ(list[before + 2]->ToString(), "-output/supressDebugAll false");
  EXPECT_EQ(list[before + 3]->ToString(), "-output/debugGeneral true");
  EXPECT_EQ(list.back()->ToString(), "-output/debugWorstCaseLayout true");
  // The SimOutput statics are filled by the declarations.
  EXPECT_TRUE(SimOutput::debugDomain);
  EXPECT_FALSE(SimOutput::debugComponent);
  EXPECT_TRUE(d.Options().UsedAllOptions());
  // Every name once.
  std::set<std::string> keys;
  // Collecting every switch key into a set shows there are no duplicates, because the set's size
  // must equal the 185 declared.
  for (size_t i = before; i < list.size(); i++) keys.insert(static_cast<CommandLineOption*>(list[i])->Key());
  EXPECT_EQ(keys.size(), 185u);
}

}  // namespace
