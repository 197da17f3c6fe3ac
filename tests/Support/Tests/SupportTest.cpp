// The shared test-support pieces whose faults would pass unseen in the
// tests that use them: a capture that leaves a channel pointing at its
// removed file, an option set with the wrong keys, a miscount.
#include <gtest/gtest.h>

#include <string>

#include "Util/SimOutput.h"
#include "tests/Support/Capture.h"
#include "tests/Support/Options.h"

namespace {

using namespace testsupport;

// The inner capture takes err and trace into one file while the outer one keeps out. Text written
// to out reaches the outer file, the inner text is just "e1 t1 ", and when the inner capture ends
// err gets back its earlier stream.
TEST(SupportCapture, ChosenChannelsShareOneFileAndGoBackWhereTheyWere) {
  CapturedOutput outer(kOutChannel);
  FILE* const before = SimOutput::err.GetFILE();
  std::string inner;
  {
    CapturedOutput capture(kErrChannel | kTraceChannel);
    SimOutput::err.Write(std::string("e1 "));
    SimOutput::trace.Write(std::string("t1 "));
    SimOutput::out.Write(std::string("o1 "));
    inner = capture.Text();
  }
  EXPECT_EQ(inner, "e1 t1 ");
  EXPECT_EQ(SimOutput::err.GetFILE(), before);
  EXPECT_EQ(SimOutput::out.GetFILE(), outer.Stream());
  SimOutput::out.Write(std::string("o2"));
  EXPECT_EQ(outer.Text(), "o1 o2");
}

// With RestoreTo::Stderr, ending the inner capture points debug at stderr instead of the outer
// capture's stream.
TEST(SupportCapture, RestoringToStandardErrorIgnoresWhatWasBefore) {
  CapturedOutput outer(kDebugChannel);
  { CapturedOutput capture(kDebugChannel, RestoreTo::Stderr); }
  EXPECT_EQ(SimOutput::debug.GetFILE(), stderr);
  // Puts back the outer capture's stream before the outer capture ends.
  SimOutput::SetDebug(outer.Stream());
}

TEST(SupportCapture, CaptureChannelsAndTempNames) {
  EXPECT_EQ(CaptureChannels(kOutChannel, [] { SimOutput::out.Write(std::string("printed")); }), "printed");
  EXPECT_EQ(PrintedTo([](FILE* f) { std::fputs("to a stream", f); }), "to a stream");
  const std::string a = TempName("support"), b = TempName("support");
  EXPECT_NE(a, b);
  // rfind at position 0 checks only for the "/tmp/support-" prefix.
  EXPECT_EQ(a.rfind("/tmp/support-", 0), 0u) << a;
  EXPECT_EQ(ReadFile(a), "");  // absent
  WriteFile(a, "two\nlines");
  EXPECT_EQ(ReadFile(a), "two\nlines");
  std::remove(a.c_str());
}

// Overlapping matches count: "aaaa" holds "aa" three times, at 0, 1 and 2.
TEST(SupportCount, OccurrencesIncludeOverlappingOnes) {
  struct Case {
    const char* text;
    const char* word;
    int count;
  };
  for (const Case& c : {Case{"", "a", 0}, Case{"abc", "d", 0}, Case{"Sent [1] Sent [2]", "Sent [", 2},
                        Case{"aaaa", "aa", 3}, Case{"xax", "x", 2}})
    EXPECT_EQ(Count(c.text, c.word), c.count) << c.text << " / " << c.word;
}

// EntryOptions adds _COMMAND_LINE, USER and PWD, and puts a hyphen before keys that lack one; a
// key given with its hyphen stays as it is. Its next argument replaces the command line text, and
// MakeOptions adds only the pairs given.
TEST(SupportOptions, EntryFactsThenThePairsUnderTheirPrefix) {
  const OptionSet hyphenated = EntryOptions({{"sim/a", "1"}, {"sim/b", "two"}});
  EXPECT_EQ(hyphenated.GetValue("_COMMAND_LINE"), kTestCommandLine);
  EXPECT_EQ(hyphenated.GetValue("USER"), "tester");
  EXPECT_EQ(hyphenated.GetValue("PWD"), "/somewhere");
  EXPECT_EQ(hyphenated.GetValue("-sim/a"), "1");
  EXPECT_EQ(hyphenated.GetValue("-sim/b"), "two");
  EXPECT_FALSE(hyphenated.HasValue("sim/a"));

  const OptionSet asGiven = EntryOptions({{"-sim/a", "3"}}, "placement tests", "");
  EXPECT_EQ(asGiven.GetValue("_COMMAND_LINE"), "placement tests");
  EXPECT_EQ(asGiven.GetValue("-sim/a"), "3");

  const OptionSet plain = MakeOptions({{"-sim/x", "4"}});
  EXPECT_EQ(plain.GetValue("-sim/x"), "4");
  EXPECT_FALSE(plain.HasValue("USER"));
}

}  // namespace
