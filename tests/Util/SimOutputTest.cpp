/*
 * Exercises SimOutput's output channels, debug gates and crash path by pointing each channel at a
 * temporary file through Capture and comparing the exact text written. The fixture clears every
 * gate flag and picks the GLIDER flavour before each test, then sets OSPREY again afterwards.
 * Crash tests run in death-test children, so any exit or abort ends only the child.
 */
#include "Util/SimOutput.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "Util/Regression.h"

namespace {

// Points a channel at a temporary file for the life of the fixture and gives
// back what was written to it.
class Capture {
 public:
  // Copies the channel's current File into saved before replacing it, so the destructor can put
  // the original back even though the test wrote through the same reference.
  explicit Capture(File& channel) : channel(channel), saved(channel), f(tmpfile()) {
    channel = File(f, true);
  }
  ~Capture() {
    channel = saved;
    fclose(f);
  }
  // Flushes first so buffered writes reach the file, then rewinds and reads it from the start, so
  // each call returns everything written since the fixture began.
  std::string Text() {
    fflush(f);
    rewind(f);
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF) s += char(c);
    return s;
  }

 private:
  File& channel;
  File saved;
  FILE* f;
};

class SimOutputTest : public testing::Test {
 protected:
  void SetUp() override {
    Regression::ResetForTesting();
    Flavour::Set(Flavour::GLIDER);
    // These flags are global and outlive a test, so each test starts with every gate closed
    // whatever the previous one left.
    SimOutput::forceDebugAll = SimOutput::supressDebugAll = false;
    SimOutput::debugDomain = SimOutput::debugComponent = false;
  }
  void TearDown() override { Flavour::Set(Flavour::OSPREY); }
};

// Warnings and debug lines get a prefix and a newline only when the text lacks one; an empty
// message still yields a newline. Trace calls with false add neither, so three calls build one
// line.
TEST_F(SimOutputTest, PrefixesAndTheNewlineRule) {
  Capture err(SimOutput::err), dbg(SimOutput::debug), trc(SimOutput::trace);
  SimOutput::_Warn(true, "a.cpp", 7, "no newline %d", 1);
  SimOutput::_Warn(true, "a.cpp", 8, "has newline\n");
  SimOutput::_Warn(true, "a.cpp", 9, "%s", "");
  EXPECT_EQ(err.Text(),
            "WARN[a.cpp:7]:  no newline 1\nWARN[a.cpp:8]:  has newline\nWARN[a.cpp:9]:  \n");
  SimOutput::_Debug(true, "b.cpp", 3, "dbg");
  EXPECT_EQ(dbg.Text(), "[b.cpp:3]:  dbg\n");
  SimOutput::_Trace(false, "c.cpp", 1, "open ");
  SimOutput::_Trace(false, "c.cpp", 2, "line");
  SimOutput::_Trace(true, "c.cpp", 3, " closed");
  EXPECT_EQ(trc.Text(), "open line closed\n");
}

// The stream writes wherever err points now, and it adds no newline of its own.
TEST_F(SimOutputTest, StreamsFollowTheirChannel) {
  Capture err(SimOutput::err);
  SimOutput::cerr << "to the new place " << 42;
  EXPECT_EQ(err.Text(), "to the new place 42");
}

// A File built from false has no stream; printing through it must discard the text rather than
// crash.
TEST_F(SimOutputTest, ChannelWithoutStreamSwallowsEverything) {
  File saved = SimOutput::out;
  SimOutput::out = File(false);
  SimOutput::Print("nothing %d", 1);  // must not crash
  SimOutput::out = saved;
  File savedErr = SimOutput::err;
  SimOutput::err = File(false);
  SimOutput::_Warn(true, "x", 1, "gone");
  SimOutput::err = savedErr;
}

// Count returns the new total, so the printed number shows which evaluation produced each line.
int evaluations = 0;
int Count() { return ++evaluations; }

// The gate opens for the domain flag, suppression closes it, force reopens it even for Component
// whose flag is off, and OSPREY closes it despite force. Only the open and forced calls evaluate
// Count, giving 2.
TEST_F(SimOutputTest, TheGate) {
  Capture trc(SimOutput::trace);
  evaluations = 0;
  SIM_TRACE(Domain, "closed %d", Count());
  EXPECT_EQ(evaluations, 0) << "a closed gate evaluated its arguments";
  SimOutput::debugDomain = true;
  SIM_TRACE(Domain, "open %d", Count());
  EXPECT_EQ(evaluations, 1);
  SimOutput::supressDebugAll = true;
  SIM_TRACE(Domain, "suppressed %d", Count());
  SimOutput::forceDebugAll = true;
  SIM_TRACE(Component, "forced %d", Count());
  SimOutput::forceDebugAll = SimOutput::supressDebugAll = false;
  Flavour::Set(Flavour::OSPREY);
  SimOutput::forceDebugAll = true;
  SIM_TRACE(Domain, "osprey %d", Count());
  EXPECT_FALSE(SIM_IF_TRACE(Domain));
  EXPECT_EQ(trc.Text(), "open 1\nforced 2\n");
  EXPECT_EQ(evaluations, 2);
}

TEST_F(SimOutputTest, StreamTraceForms) {
  Capture trc(SimOutput::trace), dbg(SimOutput::debug);
  SimOutput::debugDomain = true;
  SIM_TRACE_STREAM(Domain, "cycle " << 5 << "\n");
  SIM_DEBUG_STREAM(Domain, "x" << "\n");
  EXPECT_EQ(trc.Text(), "cycle 5\n");
  std::string d = dbg.Text();
  // The debug prefix starts with this source path and the line number, which shifts with edits, so
  // only its start and the ":  x\n" tail are checked.
  EXPECT_EQ(d.rfind("[tests/Util/SimOutputTest.cpp:", 0), 0u) << d;
  EXPECT_EQ(d.substr(d.size() - 5), ":  x\n");
}

// Without Regression::Initialize the crash exits with status 1 after the message and prints no
// verdict.
TEST_F(SimOutputTest, CrashBeforeTheHandlersExitsWithStatusOneWithoutVerdict) {
  EXPECT_EXIT(SimOutput::_Crash(true, "f.cpp", 12, "boom %d", 3), testing::ExitedWithCode(1),
              "CRASH\\[f.cpp:12\\]:  boom 3\n$");
}

TEST_F(SimOutputTest, CrashAfterTheHandlersPrintsTheVerdict) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        SIM_CRASH("bad thing");
      },
      testing::ExitedWithCode(1),
      "CRASH\\[tests/Util/SimOutputTest.cpp:[0-9]+\\]:  bad thing\nRegression FAILED: SIGABRT\n\n$");
}

}  // namespace

namespace {
// A plain TEST gets no fixture SetUp, so it resets Regression itself; the anchors require that
// only the verdict reaches stderr once err has no stream.
TEST(SimOutputCrash, WithoutAnErrorStreamStillFailsAndAborts) {
  EXPECT_EXIT(
      {
        Regression::ResetForTesting();
        Regression::Initialize();
        SimOutput::err = File(false);
        SimOutput::_Crash(true, "g.cpp", 1, "unseen");
      },
      testing::ExitedWithCode(1), "^Regression FAILED: SIGABRT\n\n$");
}
}  // namespace
