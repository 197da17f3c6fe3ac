#include "Util/Regression.h"

#include <gtest/gtest.h>

#include <sys/time.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "Util/File.h"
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

// A crash callback that prints what a STATISTICS block would.
struct Printer : StatelessCallback {
  void operator()() override { fprintf(stderr, "STATS\n"); }
};

TEST_F(RegressionTest, SignalRunsCallbacksNamesItAndExits) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        static Printer p;
        Regression::AddCrashCallback(&p);
        raise(SIGTERM);
        Regression::EndIfSignalled();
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
        Regression::EndIfSignalled();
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
        Regression::EndIfSignalled();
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

// A fault ends the run from the handler; any other handled signal is only
// recorded there (the code it interrupted may hold the allocator), and the
// run ends the same way at its next safe point.
TEST_F(RegressionTest, FaultsEndInTheHandlerOtherSignalsAtTheSafePoint) {
  const int faults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
  const int recorded[] = {SIGHUP, SIGINT,  SIGQUIT, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                          SIGTTIN, SIGURG, SIGVTALRM, SIGXCPU, SIGXFSZ};
  // A fault never comes back from raise; a recorded signal does, and ends
  // the run at the safe point.
  const auto ends = [](int s, const std::string& before) {
    const std::string name = Regression::SignalName(s);
    EXPECT_EXIT(
        {
          Regression::Initialize();
          static Printer p;
          Regression::AddCrashCallback(&p);
          raise(s);
          fprintf(stderr, "recorded %s\n", Regression::RecordedSignal() == s ? "it" : "another");
          Regression::EndIfSignalled();
          exit(0);
        },
        testing::ExitedWithCode(1), "^" + before + "STATS\nRegression FAILED: " + name + "\n\n$")
        << name;
  };
  for (int s : faults) ends(s, "");
  for (int s : recorded) ends(s, "recorded it\n");
}

// Without a recorded signal a safe point does nothing.
TEST_F(RegressionTest, SafePointWithoutASignal) {
  EXPECT_EQ(Regression::RecordedSignal(), 0);
  Regression::EndIfSignalled();
  EXPECT_EQ(Regression::GetState(), Regression::UNKNOWN);
}

// One verdict per run: a signal after the verdict, recorded or a fault, ends
// the process with status 1 and prints nothing more.
TEST_F(RegressionTest, SignalAfterTheVerdictPrintsNothing) {
  for (int s : {SIGTERM, SIGINT, SIGABRT, SIGSEGV}) {
    EXPECT_EXIT(
        {
          Regression::Initialize();
          static Printer p;
          Regression::AddCrashCallback(&p);
          Regression::PrintSuccess();
          raise(s);
          Regression::EndIfSignalled();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        testing::ExitedWithCode(1), "^Regression PASSED\n$")
        << Regression::SignalName(s);
  }
}

// A signal recorded when the verdict is due (the STATISTICS block is out)
// fails the verdict, without a second block, and ends with status 1.
TEST_F(RegressionTest, SignalRecordedBeforeTheVerdictFailsIt) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        static Printer p;
        Regression::AddCrashCallback(&p);
        raise(SIGTERM);
        Regression::PrintSuccess();
        exit(0);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: SIGTERM\n\n$");
}

// A second signal while the first still waits for a safe point (a host call
// that does not return, say) ends the run from the handler, naming the first
// and keeping the reason, without the callbacks.
TEST_F(RegressionTest, SecondSignalBeforeTheSafePointEndsTheRun) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Regression::Fail("earlier");
        static Printer p;
        Regression::AddCrashCallback(&p);
        raise(SIGTERM);
        raise(SIGINT);
        fprintf(stderr, "went on\n");
        exit(0);
      },
      testing::ExitedWithCode(1), "^Regression FAILED: earlier\nSIGTERM\n\n$");
}

// SIGALRM in 50 ms.
void AlarmSoon() {
  struct itimerval soon = {};
  soon.it_value.tv_usec = 50000;
  setitimer(ITIMER_REAL, &soon, nullptr);
}

// A signal that interrupts a read of a pipe that stays silent ends the run
// there, in order, instead of reading on.
TEST_F(RegressionTest, SignalInABlockedReadEndsTheRun) {
  EXPECT_EXIT(
      {
        int fds[2];
        if (pipe(fds) != 0) exit(2);
        Regression::Initialize();
        static Printer p;
        Regression::AddCrashCallback(&p);
        File in(false);
        in.SetFile(fds[0], "r");
        AlarmSoon();
        char c;
        in.Read(&c, 1);
        fprintf(stderr, "read on\n");
        exit(0);
      },
      testing::ExitedWithCode(1), "^STATS\nRegression FAILED: SIGALRM\n\n$");
}

TEST_F(RegressionTest, SignalNames) {
  EXPECT_STREQ(Regression::SignalName(SIGVTALRM), "SIGVTALRM");
  EXPECT_STREQ(Regression::SignalName(SIGXFSZ), "SIGXFSZ");
  EXPECT_STREQ(Regression::SignalName(SIGCHLD), "UNKNOWN SIGNAL");
}

}  // namespace
