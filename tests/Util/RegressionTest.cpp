#include "Util/Regression.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "Util/SimOutput.h"

namespace {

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

TEST_F(RegressionTest, SignalNames) {
  EXPECT_STREQ(Regression::SignalName(SIGVTALRM), "SIGVTALRM");
  EXPECT_STREQ(Regression::SignalName(SIGXFSZ), "SIGXFSZ");
  EXPECT_STREQ(Regression::SignalName(SIGCHLD), "UNKNOWN SIGNAL");
}

}  // namespace
