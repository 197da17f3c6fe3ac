#include "Util/Regression.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Util/SimOutput.h"

namespace {

// Raises SIGTERM from its destructor once armed. Built before the handler's
// own state (the lowest priority number runs first), so exit destroys it
// after that state: the signal arrives where a late signal of a real run
// would, after static destruction has begun.
struct SignalAtExit {
  ~SignalAtExit() {
    if (armed) raise(SIGTERM);
  }
  bool armed = false;
};
SignalAtExit signalAtExit __attribute__((init_priority(101)));

std::string Verdict() {
  testing::internal::CaptureStderr();
  Regression::PrintSuccess();
  return testing::internal::GetCapturedStderr();
}

class RegressionTest : public testing::Test {
 protected:
  void SetUp() override { Regression::ResetForTesting(); }
};

TEST_F(RegressionTest, VerdictLines) {
  EXPECT_EQ(Verdict(), "Regression UNKNOWN\n");
  Regression::Succeed();
  EXPECT_EQ(Verdict(), "Regression PASSED\n");
  Regression::Fail();
  Regression::Fail("");
  EXPECT_EQ(Verdict(), "Regression FAILED: \n");
  Regression::Fail("first %d", 1);
  Regression::Fail("second");
  EXPECT_EQ(Verdict(), "Regression FAILED: first 1\nsecond\n\n");
  Regression::Succeed();
  EXPECT_EQ(Regression::GetState(), Regression::FAILURE);
}

TEST_F(RegressionTest, InitializeForgetsEarlierFailures) {
  Regression::Fail("early");
  Regression::Initialize();
  EXPECT_EQ(Verdict(), "Regression PASSED\n");
  signal(SIGINT, SIG_DFL);
  signal(SIGABRT, SIG_DFL);
  Regression::ResetForTesting();  // the later tests of this program start without handlers
}

TEST_F(RegressionTest, ReasonIsBounded) {
  std::string huge(5000, 'r');
  Regression::Fail("%s", huge.c_str());
  EXPECT_EQ(Regression::Reason(), std::string(999, 'r') + "\n");
}

struct Recorder : StatelessCallback {
  explicit Recorder(std::string* log, char c) : log(log), c(c) {}
  void operator()() override { *log += c; }
  std::string* log;
  char c;
};

TEST_F(RegressionTest, CallbacksRegisterAndCancel) {
  std::string log;
  Recorder a(&log, 'a'), b(&log, 'b');
  Regression::AddCrashCallback(&a);
  Regression::AddCrashCallback(&b);
  Regression::AddCrashCallback(&a);
  Regression::CancelCrashCallback(&a);
  Recorder never(&log, 'n');
  Regression::CancelCrashCallback(&never);
  ASSERT_EQ(Regression::crashCalls.size(), 1u);
  EXPECT_EQ(Regression::crashCalls[0], &b);
}

TEST_F(RegressionTest, SignalRunsCallbacksNamesItAndExits) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        struct Printer : StatelessCallback {
          void operator()() override { fprintf(stderr, "STATS\n"); }
        };
        static Printer p;
        Regression::AddCrashCallback(&p);
        raise(SIGTERM);
      },
      testing::ExitedWithCode(1), "^STATS\nRegression FAILED: SIGTERM\n\n$");
}

TEST_F(RegressionTest, SecondSignalInsideTheHandlerPrintsNoSecondVerdict) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        struct Again : StatelessCallback {
          void operator()() override { raise(SIGUSR1); }
        };
        static Again again;
        Regression::AddCrashCallback(&again);
        raise(SIGINT);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: SIGINT\n\n$");
}

// A crash inside a crash callback (here the abort of a crash message) ends
// the process with status 1, not by the abort signal.
TEST_F(RegressionTest, AbortInsideTheHandlerEndsWithStatusOne) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        struct Aborts : StatelessCallback {
          void operator()() override { abort(); }
        };
        static Aborts aborts;
        Regression::AddCrashCallback(&aborts);
        raise(SIGTERM);
      },
      testing::ExitedWithCode(1), "");
}

// A signal handled after exit has destroyed the ordinary static objects
// finds the reason and the callback list whole, prints the verdict and ends
// with status 1; the callbacks do not run, since what they print may be gone.
TEST_F(RegressionTest, SignalDuringExitFindsTheHandlerStateWhole) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Regression::Fail("a reason longer than any short-string buffer");
        struct Printer : StatelessCallback {
          void operator()() override { fprintf(stderr, "STATS\n"); }
        };
        static Printer printers[8];
        for (Printer& p : printers) Regression::AddCrashCallback(&p);
        signalAtExit.armed = true;
        exit(0);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: a reason longer than any short-string buffer\nSIGTERM\n\n$");
}

// The verdict writes out standard output first; text that cannot be written
// fails the run, naming the channel and the system's error.
TEST_F(RegressionTest, LostStandardOutputFailsTheVerdict) {
  EXPECT_EXIT(
      {
        ASSERT_NE(freopen("/dev/full", "w", stdout), nullptr);
        setvbuf(stdout, nullptr, _IOFBF, 4096);
        printf("a result\n");
        Regression::Succeed();
        Regression::PrintSuccess();
        exit(Regression::StandardOutputLost() ? 1 : 0);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: standard output: No space left on device\n\n$");
  // Text whose write failed at an earlier flush is gone, but its error is not.
  EXPECT_EXIT(
      {
        ASSERT_NE(freopen("/dev/full", "w", stdout), nullptr);
        printf("a result\n");
        fflush(stdout);
        Regression::Succeed();
        Regression::PrintSuccess();
        exit(Regression::StandardOutputLost() ? 1 : 0);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: standard output: a write failed\n\n$");
  Regression::Succeed();
  EXPECT_EQ(Verdict(), "Regression PASSED\n");
  EXPECT_FALSE(Regression::StandardOutputLost());
}

TEST_F(RegressionTest, SignalNames) {
  EXPECT_STREQ(Regression::SignalName(SIGVTALRM), "SIGVTALRM");
  EXPECT_STREQ(Regression::SignalName(SIGXFSZ), "SIGXFSZ");
  EXPECT_STREQ(Regression::SignalName(SIGCHLD), "UNKNOWN SIGNAL");
}

}  // namespace
