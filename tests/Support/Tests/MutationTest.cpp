// The seeded mutator and the judge of how a run on a mutant ended: a mutant
// that changed with the host or the run would make a failure unrepeatable,
// and a judge that passes a crash would hide the faults the mutants find.
#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>
#include <vector>

#include "tests/Support/Mutator.h"
#include "tests/Support/RunEnding.h"

namespace {

using namespace testsupport;

// Pins the generator's first outputs for seeds 0 and 1234567 to fixed values, so a change of
// generator or host shows up as a failure. Below(n) must stay under n over 1000 draws, and
// Below(0) must return 0.
TEST(MutationRandom, FollowsTheSplitmixSequence) {
  MutationRandom zero(0);
  EXPECT_EQ(zero.Next(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(zero.Next(), 0x6e789e6aa1b965f4ull);
  EXPECT_EQ(MutationRandom(1234567).Next(), 0x599ed017fb08fc85ull);
  MutationRandom r(9);
  for (int i = 0; i < 1000; ++i) EXPECT_LT(r.Below(7), 7u);
  EXPECT_EQ(r.Below(0), 0u);
}

// A 700-byte input whose bytes are i * 37 mod 251, spread over 0..250; for example i = 7 gives 259
// mod 251 = 8.
const std::string kBinary = [] {
  std::string b;
  for (int i = 0; i < 700; ++i) b += static_cast<char>(i * 37 % 251);
  return b;
}();
// Holds a comment, an option line, arrow lines and a last line without a newline, so text edits
// meet words, numbers and punctuation.
const std::string kText = "# a comment\n-sim/cycleCount 2000\n0,0 -> (1,2)\n12 -> p (3,4)\nlast line";

// Repeating a call with the same input, kind, seed 4201 and case index must give the same mutant
// and the same edit list, and each list holds one to four edits.
TEST(Mutator, TheSameSeedAndCaseGiveTheSameMutantAndEdits) {
  for (Mutator::Kind kind : {Mutator::BINARY, Mutator::TEXT}) {
    const std::string& input = kind == Mutator::BINARY ? kBinary : kText;
    for (uint64_t index = 0; index < 50; ++index) {
      std::vector<std::string> first, second;
      EXPECT_EQ(Mutator::Mutate(input, kind, 4201, index, &first), Mutator::Mutate(input, kind, 4201, index, &second));
      EXPECT_EQ(first, second);
      EXPECT_GE(first.size(), 1u);
      EXPECT_LE(first.size(), 4u);
    }
  }
}

// Over 200 case indexes with seed 7, fewer than 10 mutants may equal the input and more than 180
// must be distinct.
TEST(Mutator, MutantsDifferFromTheInputAndFromEachOther) {
  for (Mutator::Kind kind : {Mutator::BINARY, Mutator::TEXT}) {
    const std::string& input = kind == Mutator::BINARY ? kBinary : kText;
    std::set<std::string> seen;
    std::set<size_t> sizes;
    int unchanged = 0;
    for (uint64_t index = 0; index < 200; ++index) {
      const std::string m = Mutator::Mutate(input, kind, 7, index);
      if (m == input) ++unchanged;
      seen.insert(m);
      sizes.insert(m.size());
    }
    // An edit may put back what was there (a word for the same word).
    EXPECT_LT(unchanged, 10) << kind;
    EXPECT_GT(seen.size(), 180u) << kind;
    // Edits in place, and cuts, deletions and insertions.
    EXPECT_TRUE(sizes.count(input.size())) << kind;
    // The input's own size must appear among the sizes, and there must be over 20 distinct sizes
    // in all.
    EXPECT_GT(sizes.size(), 20u) << kind;
    // Another seed, other mutants.
    EXPECT_NE(Mutator::Mutate(input, kind, 8, 0), Mutator::Mutate(input, kind, 7, 0)) << kind;
  }
}

// Within 400 text mutants with seed 3, at least one must hold 2^32 or 2^31 written out, just past
// a 32-bit limit, and at least one must hold a 0xff or a NUL byte.
TEST(Mutator, TextMutantsReachNumbersAtTheEdgesAndOddBytes) {
  bool wide = false, odd = false;
  for (uint64_t index = 0; index < 400; ++index) {
    const std::string m = Mutator::Mutate(kText, Mutator::TEXT, 3, index);
    wide = wide || m.find("4294967296") != std::string::npos || m.find("2147483648") != std::string::npos;
    // Searching for the char '\0' finds an embedded NUL inside the std::string.
    odd = odd || m.find('\xff') != std::string::npos || m.find('\0') != std::string::npos;
  }
  EXPECT_TRUE(wide);
  EXPECT_TRUE(odd);
}

// Starting from an empty input, more than 10 of 20 mutants must come out non-empty, for both
// kinds.
TEST(Mutator, EmptyInputsGrow) {
  for (Mutator::Kind kind : {Mutator::BINARY, Mutator::TEXT}) {
    int grown = 0;
    for (uint64_t index = 0; index < 20; ++index) grown += !Mutator::Mutate("", kind, 1, index).empty();
    EXPECT_GT(grown, 10) << kind;  // a later edit may cut it again
  }
}

// Puts the exit status in the second byte of a POSIX wait status with the low byte zero, so
// WIFEXITED holds; for example, status 1 gives 0x100.
RunOutcome Exited(int status, const std::string& err) {
  RunOutcome o;
  o.waitStatus = status << 8;
  o.errorOutput = err;
  return o;
}

// Each of these texts, with exit status 1, must be judged handled, which UnhandledEnding shows by
// returning an empty string.
TEST(RunEnding, TheHandledEndings) {
  const char* const handled[] = {
      "SETTINGS:\n...\nSTATISTICS DONE\nRegression PASSED\n",
      "CRASH[Util/CommandLine.cpp:12]:  Can't load options from x.opts\n",
      "Illegal options:\n -sim/nope 1\nusage: <sim> <glider args> -- <exec.fx> <exec> [args] ...\n",
      "CRASH[Trellis/Isa/InstructionFormat.cpp:9]:  x.fx: bad Fluxion binary: ...\nRegression FAILED: SIGABRT\n\n",
      "a|b|CRASH[Trellis/Driver/SimpleSimulator.cpp:3]:  Can't load the application\nRegression FAILED: SIGABRT\n",
      "Regression FAILED: OUT OF MEMORY\n",
      "Regression FAILED: Objects still in use.\n\n",
      // A simulated program that traps: its verdict names the signal and more.
      "Regression FAILED: SIGFPE at pc 0x120000abc\n",
  };
  for (const char* err : handled) EXPECT_EQ(UnhandledEnding(Exited(1, err)), "") << err;
  // The objects-still-in-use verdict is handled even with exit status 0.
  EXPECT_EQ(UnhandledEnding(Exited(0, "Regression FAILED: Objects still in use.\n")), "");
}

// The verdict of a signal that the test itself sent is a handled ending with
// status 1, and only that signal's.
TEST(RunEnding, TheSignalSent) {
  RunOutcome sent = Exited(1, "STATISTICS:\nSTATISTICS DONE\nRegression FAILED: SIGTERM\n\n");
  sent.sentSignal = "SIGTERM";
  EXPECT_EQ(UnhandledEnding(sent), "");
  RunOutcome other = sent;
  other.sentSignal = "SIGINT";
  // When a different signal was sent, the SIGTERM verdict counts as a fault and the message names
  // it.
  EXPECT_NE(UnhandledEnding(other).find("ended by SIGTERM"), std::string::npos);
  RunOutcome finished = sent;
  finished.waitStatus = 0;
  // A signal verdict with exit status 0 is reported by that status.
  EXPECT_NE(UnhandledEnding(finished).find("with exit status 0"), std::string::npos);
  RunOutcome heap = Exited(1, "Fatal glibc error: malloc assertion failure in sysmalloc: (old_top == ...)\n");
  heap.sentSignal = "SIGTERM";
  // A fault's text, here a glibc heap error, outranks the signal the test sent.
  EXPECT_NE(UnhandledEnding(heap).find("a fault's text: Fatal glibc error"), std::string::npos);
}

// Each case pairs an outcome with text that must appear in UnhandledEnding's message. Assertion,
// terminate, free(), sanitizer and runtime-error lines are quoted as a fault's text, and signal
// verdicts other than an abort name the signal. The rest cover an abort with no CRASH line, bare
// exit statuses, a raw signal and a timeout.
TEST(RunEnding, TheFaults) {
  struct Case {
    RunOutcome outcome;
    const char* says;
  };
  RunOutcome killed;
  // A wait status whose low seven bits hold a signal number means the process was killed by it;
  // SIGSEGV is 11 here.
  killed.waitStatus = SIGSEGV;
  RunOutcome hung = Exited(0, "");
  // The timeout alone makes the run a fault, even with exit status 0 and no text.
  hung.timedOut = true;
  const Case cases[] = {
      {Exited(1, "osprey: x.hpp:122: bool f(int): Assertion `strict_ischar(ch)' failed.\nRegression FAILED: SIGABRT\n"),
       "a fault's text: osprey: x.hpp:122"},
      {Exited(1, "CRASH[a:1]:  x\nM.cpp:9: Assertion 'thread.isValid()' failed.\n"), "Assertion 'thread.isValid()'"},
      {Exited(1, "terminate called after throwing an instance of 'std::length_error'\n"), "terminate called"},
      {Exited(1, "free(): invalid pointer\n"), "free(): invalid"},
      {Exited(1, "==7==ERROR: AddressSanitizer: heap-use-after-free on address 0x6\n"),
       "a fault's text: ==7==ERROR: AddressSanitizer: heap-use-after-free"},
      {Exited(1, "SETTINGS:\n==7==ERROR: LeakSanitizer: detected memory leaks\n"), "ERROR: LeakSanitizer"},
      {Exited(1, "Core/Domain.cpp:20:5: runtime error: signed integer overflow\n"),
       "a fault's text: Core/Domain.cpp:20:5: runtime error: signed integer overflow"},
      {Exited(1, "SETTINGS:\nRegression FAILED: SIGSEGV\n\n"), "ended by SIGSEGV"},
      {Exited(1, "CRASH[a:1]:  x\nRegression FAILED: Objects still in use.\nSIGBUS\n"), "ended by SIGBUS"},
      {Exited(1, "Regression FAILED: SIGXFSZ\n"), "ended by SIGXFSZ"},
      {Exited(1, "SETTINGS:\nRegression FAILED: SIGABRT\n"), "an abort without a CRASH line"},
      {Exited(1, ""), "exit status 1 without a message"},
      {Exited(2, "usage\n"), "exit status 2"},
      {Exited(134, "x\n"), "exit status 134"},
      {killed, "killed by signal 11"},
      {hung, "no ending in the time allowed"},
  };
  // The failure message shows both the judge's words and the text that was expected.
  for (const Case& c : cases) {
    const std::string said = UnhandledEnding(c.outcome);
    EXPECT_NE(said.find(c.says), std::string::npos) << "said: " << said << "\nexpected: " << c.says;
  }
}

}  // namespace
