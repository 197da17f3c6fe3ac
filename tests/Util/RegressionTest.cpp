#include "Util/Regression.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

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

// Whether signal s has the run's handler.
bool Handled(int s) {
  struct sigaction now;
  sigaction(s, nullptr, &now);
  return (now.sa_flags & SA_SIGINFO) != 0 && now.sa_sigaction == PrintRegressionStateAndExit;
}

// An asynchronous signal that the run was started with ignored (nohup,
// `trap ''`, a background job of a shell without job control) stays ignored,
// also around the verdict, which installs the handlers again: the run goes
// on to its normal end. SIGALRM and the faults get the handler whatever they
// were; an ignorable signal that was not ignored gets it too.
TEST_F(RegressionTest, SignalsStartedIgnoredStayIgnored) {
  const int ignorable[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2,
                           SIGTTIN, SIGURG, SIGVTALRM, SIGXCPU, SIGXFSZ};
  const int alwaysHandled[] = {SIGALRM, SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};
  EXPECT_EXIT(
      {
        for (int s : ignorable) signal(s, SIG_IGN);
        for (int s : alwaysHandled) signal(s, SIG_IGN);
        signal(SIGQUIT, SIG_DFL);
        Regression::Initialize();
        for (int s : ignorable) {
          if (s == SIGQUIT) continue;
          raise(s);
          if (Handled(s)) fprintf(stderr, "%s handled\n", Regression::SignalName(s));
        }
        for (int s : alwaysHandled)
          if (!Handled(s)) fprintf(stderr, "%s not handled\n", Regression::SignalName(s));
        if (!Handled(SIGQUIT)) fprintf(stderr, "SIGQUIT not handled\n");
        Regression::EndIfSignalled();
        Regression::PrintSuccess();
        raise(SIGTERM);
        raise(SIGHUP);
        fprintf(stderr, "went on, %s\n", Handled(SIGHUP) ? "SIGHUP handled" : "SIGHUP ignored");
        exit(0);
      },
      testing::ExitedWithCode(0), "^Regression PASSED\nwent on, SIGHUP ignored\n$");
  // Started at their default: the handler stands in their place, also after
  // the verdict's reinstall, and a signal after the verdict ends the process.
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Regression::PrintSuccess();
        fprintf(stderr, "%s\n", Handled(SIGHUP) && Handled(SIGINT) ? "handled" : "not handled");
        raise(SIGHUP);
        exit(0);
      },
      testing::ExitedWithCode(1), "^Regression PASSED\nhandled\n$");
}

// Runs send in a child process, with this process's id, and waits for the
// child's end (by then the signal it sent has been handled).
void FromAnotherProcess(const std::function<void(pid_t)>& send) {
  const pid_t self = getpid();
  const pid_t child = fork();
  if (child == 0) {
    send(self);
    _exit(0);
  }
  int status;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// A fault's signal ends the run from the handler only when the kernel raised
// it or the process itself did (raise, abort); the same signal sent by
// another process (kill, sigqueue, tgkill) interrupted code that can go on,
// and is recorded: the run ends at its safe point.
TEST_F(RegressionTest, FaultSignalsFromAnotherProcessAreRecorded) {
  struct Case {
    const char* how;
    int signal;
    std::function<void()> send;
    bool recorded;
  };
  const Case cases[] = {
      {"kill from another process", SIGABRT, [] { FromAnotherProcess([](pid_t p) { kill(p, SIGABRT); }); }, true},
      {"sigqueue from another process", SIGSEGV,
       [] { FromAnotherProcess([](pid_t p) { sigqueue(p, SIGSEGV, sigval{7}); }); }, true},
      {"tgkill from another process", SIGBUS,
       [] { FromAnotherProcess([](pid_t p) { syscall(SYS_tgkill, p, p, SIGBUS); }); }, true},
      {"kill of itself", SIGSEGV, [] { kill(getpid(), SIGSEGV); }, false},
      {"raise", SIGABRT, [] { raise(SIGABRT); }, false},
      {"abort", SIGABRT, [] { abort(); }, false},
      {"a store to a page without access", SIGSEGV,
       [] {
         void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       },
       false},
      {"an illegal instruction", SIGILL, [] { __builtin_trap(); }, false},
  };
  for (const Case& c : cases) {
    const std::string name = Regression::SignalName(c.signal);
    EXPECT_EXIT(
        {
          Regression::Initialize();
          static Printer p;
          Regression::AddCrashCallback(&p);
          c.send();
          fprintf(stderr, "recorded %s\n", Regression::RecordedSignal() == c.signal ? "it" : "another");
          Regression::EndIfSignalled();
          exit(0);
        },
        testing::ExitedWithCode(1),
        "^" + std::string(c.recorded ? "recorded it\n" : "") + "STATS\nRegression FAILED: " + name + "\n\n$")
        << c.how;
  }
}

// The signals that another process sends, one after the other (each handled
// before the next is sent), at the first write of standard output, whose
// text goes to the null device.
std::vector<int> sentAtOutput;

ssize_t OutputWrite(void*, const char*, size_t n) {
  for (int s : sentAtOutput) FromAnotherProcess([s](pid_t p) { kill(p, s); });
  sentAtOutput.clear();
  return static_cast<ssize_t>(n);
}

// Signals that another process sends while the verdict is out (here while
// standard output is written out), faults' signals too, are only recorded,
// however many come: the process ends after the one verdict with status 1,
// as for a signal after it.
TEST_F(RegressionTest, SignalsSentDuringTheVerdictEndAfterIt) {
  const std::vector<int> cases[] = {
      {SIGABRT}, {SIGTERM, SIGINT}, {SIGABRT, SIGSEGV}, {SIGSEGV, SIGTERM, SIGBUS}};
  for (const std::vector<int>& sent : cases) {
    EXPECT_EXIT(
        {
          Regression::Initialize();
          static Printer p;
          Regression::AddCrashCallback(&p);
          sentAtOutput = sent;
          stdout = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, OutputWrite, nullptr, nullptr});
          printf("a result\n");
          Regression::PrintSuccess();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        testing::ExitedWithCode(1), "^Regression PASSED\n$")
        << sent.size() << " sent, the first " << Regression::SignalName(sent[0]);
  }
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

// Signals close together count as one ending: a second one before the safe
// point bounds what is left to a second. The run still ends in order when
// its point comes in time (the callbacks, the verdict naming the first), and
// when it does not (a call that never returns), the alarm ends it with the
// verdict only, naming the first and keeping the reason. Either starts a
// line of its own after text that left its line open.
TEST_F(RegressionTest, SecondSignalBoundsTheEnding) {
  struct Case {
    const char* how;
    std::function<void()> then;
    const char* verdict;
  };
  const auto halfALine = [] {
    File err(stderr, false);
    err.Print("half %s", "a line");
  };
  const auto neverReturns = [] {
    for (;;) pause();
  };
  const Case cases[] = {
      {"the safe point comes", [] { Regression::EndIfSignalled(); }, "^STATS\nRegression FAILED: earlier\nSIGTERM\n\n$"},
      {"a third signal, then the safe point",
       [] {
         raise(SIGHUP);
         Regression::EndIfSignalled();
       },
       "^STATS\nRegression FAILED: earlier\nSIGTERM\n\n$"},
      {"half a line, then the safe point",
       [halfALine] {
         halfALine();
         Regression::EndIfSignalled();
       },
       "^half a line\nSTATS\nRegression FAILED: earlier\nSIGTERM\n\n$"},
      {"no safe point comes", neverReturns, "^Regression FAILED: earlier\nSIGTERM\n\n$"},
      {"half a line, and no safe point comes",
       [halfALine, neverReturns] {
         halfALine();
         neverReturns();
       },
       "^half a line\nRegression FAILED: earlier\nSIGTERM\n\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          Regression::Initialize();
          Regression::Fail("earlier");
          static Printer p;
          Regression::AddCrashCallback(&p);
          raise(SIGTERM);
          raise(SIGINT);
          c.then();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        testing::ExitedWithCode(1), c.verdict)
        << c.how;
  }
}

// SIGALRM in ms milliseconds.
void AlarmIn(int ms) {
  struct itimerval soon = {};
  soon.it_value.tv_sec = ms / 1000;
  soon.it_value.tv_usec = (ms % 1000) * 1000;
  setitimer(ITIMER_REAL, &soon, nullptr);
}

// A pipe whose write end takes nothing more: full (of NUL bytes), and
// blocking again. Its read end stays open, in readEnd when given.
int FullPipe(int* readEnd = nullptr) {
  int fds[2];
  if (pipe(fds) != 0) exit(2);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  static const char block[4096] = {};
  while (write(fds[1], block, sizeof block) > 0) {
  }
  fcntl(fds[1], F_SETFL, 0);
  if (readEnd != nullptr) *readEnd = fds[0];
  return fds[1];
}

int SilentPipe() {
  int fds[2];
  if (pipe(fds) != 0) exit(2);
  return fds[0];
}

// A handled signal that comes while a host call waits (a read of a pipe
// that stays silent, a write to one that nobody reads, the open of a FIFO
// that nobody writes), or that was recorded just before the call, ends the
// run there, in order and without a word about the file, instead of letting
// the call wait. (A later SIGALRM bounds a wait that the signal did not end:
// as a second signal it ends the run without the callbacks.)
TEST_F(RegressionTest, SignalAroundABlockingCallEndsTheRun) {
  struct Case {
    const char* how;
    bool recordedBefore;  // SIGTERM recorded before the call, else SIGALRM during it
    std::function<void()> call;
  };
  const auto readSilentPipe = [] {
    File in(false);
    in.SetFile(SilentPipe(), "r");
    char c;
    in.Read(&c, 1);
  };
  const Case cases[] = {
      {"a read of a silent pipe", false, readSilentPipe},
      {"a read of a silent pipe", true, readSilentPipe},
      {"a write to a full pipe", true,
       [] {
         File out(false);
         out.SetFile(FullPipe(), "w");
         out.Write("x");
       }},
      {"the open of a FIFO that nobody writes", false,
       [] {
         const std::string fifo = "/tmp/regression-fifo-" + std::to_string(getpid());
         if (mkfifo(fifo.c_str(), 0600) != 0) exit(2);
         File in(false);
         if (in.Open(fifo, File::READ_FLAGS) != File::SUCCESS)
           fprintf(stderr, "%s: %s\n", fifo.c_str(), strerror(in.Errno()));
         unlink(fifo.c_str());
       }},
  };
  for (const Case& c : cases) {
    const std::string name = c.recordedBefore ? "SIGTERM" : "SIGALRM";
    EXPECT_EXIT(
        {
          Regression::Initialize();
          static Printer p;
          Regression::AddCrashCallback(&p);
          if (c.recordedBefore) raise(SIGTERM);
          AlarmIn(c.recordedBefore ? 2000 : 50);
          c.call();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        testing::ExitedWithCode(1), "^STATS\nRegression FAILED: " + name + "\n\n$")
        << c.how << (c.recordedBefore ? ", SIGTERM recorded before it" : ", SIGALRM during it");
  }
}

// Has another process send signal s in ms milliseconds.
void SendIn(int s, int ms) {
  const pid_t self = getpid();
  if (fork() == 0) {
    close(2);  // (no writer of the caller's standard error stays behind)
    usleep(ms * 1000);
    kill(self, s);
    _exit(0);
  }
}

// Has another process send signal s once standard error, a pipe, is full
// (its writer then waits in its write), or after 3 s.
void SendWhenStandardErrorIsFull(int s) {
  const pid_t self = getpid();
  if (fork() == 0) {
    int held = 0;
    for (int i = 0; i < 3000 && (ioctl(2, FIONREAD, &held) != 0 || held < fcntl(2, F_GETPIPE_SZ)); ++i) usleep(1000);
    close(2);
    kill(self, s);
    _exit(0);
  }
}

// A child whose standard error is a full pipe (or, not full, an empty one),
// which this process reads from drainAfterMs milliseconds on (a negative:
// never, though it stays open).
struct FullStandardErrorRun {
  pid_t child = 0;
  int readEnd = -1;
  int drainAfterMs = -1;
  bool open = true;    // followed still
  bool ended = false;  // within 5 s; else killed
  int status = 0;
  double seconds = 0;
  std::string text;  // what it wrote to standard error that the reader took
};

FullStandardErrorRun StartOnAFullStandardError(const std::function<void()>& body, int drainAfterMs, bool full) {
  FullStandardErrorRun run;
  run.drainAfterMs = drainAfterMs;
  int writeEnd;
  if (full) {
    writeEnd = FullPipe(&run.readEnd);
  } else {
    int fds[2];
    if (pipe(fds) != 0) exit(2);
    run.readEnd = fds[0];
    writeEnd = fds[1];
  }
  run.child = fork();
  if (run.child == 0) {
    close(run.readEnd);
    dup2(writeEnd, 2);
    close(writeEnd);
    body();
    _exit(0);
  }
  close(writeEnd);
  fcntl(run.readEnd, F_SETFL, O_NONBLOCK);
  return run;
}

// Follows the runs, all started at `start`, to their ends: a run that has
// not ended 5 s after it is killed.
void FollowToTheirEnds(std::vector<FullStandardErrorRun>& runs, std::chrono::steady_clock::time_point start) {
  for (size_t open = runs.size(); open > 0; usleep(2000)) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (FullStandardErrorRun& run : runs) {
      if (!run.open) continue;
      if (!run.ended) {
        if (waitpid(run.child, &run.status, WNOHANG) == run.child) {
          run.ended = true;
          run.seconds = ms / 1000;
        } else if (ms > 5000) {
          kill(run.child, SIGKILL);
          waitpid(run.child, &run.status, 0);
          run.open = false;
        }
      }
      if (run.open && run.drainAfterMs >= 0 && ms >= run.drainAfterMs) {
        char buffer[4096];
        ssize_t r;
        while ((r = read(run.readEnd, buffer, sizeof buffer)) > 0)
          for (ssize_t i = 0; i < r; ++i)
            if (buffer[i] != '\0') run.text += buffer[i];
        run.open = r != 0 || !run.ended;  // until it has ended and no writer is left
      } else if (run.ended) {
        run.open = false;
      }
      if (!run.open) {
        close(run.readEnd);
        --open;
      }
    }
  }
}

// A second handled signal ends the process within the bound (a second, and
// half a second for the handler's own verdict) with status 1 whatever
// standard error does, here a full pipe: before the safe point (the first
// recorded, a write waits), while a crash callback waits, or while the
// verdict waits, the second one sent or SIGALRM (blocked in its own handler).
// The verdict is written when the reader takes it, one at most; a single
// signal waits for the reader. A text that has begun to go out when the
// signals come goes out whole, and the verdict after it on a line of its own.
TEST_F(RegressionTest, SecondSignalEndsTheRunWhateverStandardErrorDoes) {
  struct Case {
    const char* how;
    std::function<void()> body;
    int drainAfterMs;     // the reader reads from then on; -1: never
    std::string verdict;  // what the reader takes, when it reads
    bool full = true;     // the pipe full at the start, else empty
  };
  // (A File of its own: the channels learnt whether descriptor 2 blocks
  // before it was this pipe.)
  const auto writeWaits = [](const std::function<void()>& second) {
    return [second] {
      raise(SIGTERM);
      second();
      File err(stderr, false);
      err.Print("more\n");
    };
  };
  const auto verdictWaits = [](std::vector<std::pair<int, int>> sent) {
    return [sent] {
      for (const auto& [s, ms] : sent) SendIn(s, ms);
      Regression::PrintSuccess();
    };
  };
  // More than the pipe holds, without a line end: its write waits when the
  // signals come.
  const std::string longText(100000, 'x');
  const Case cases[] = {
      {"a second signal sent while a write waits", writeWaits([] { SendIn(SIGINT, 100); }), -1, ""},
      {"SIGALRM while a write waits", writeWaits([] { AlarmIn(100); }), -1, ""},
      {"a second signal sent while a write waits, the reader reads", writeWaits([] { SendIn(SIGINT, 100); }), 400,
       "Regression FAILED: SIGTERM\n\n"},
      {"a second signal while a crash callback waits",
       [] {
         static Printer p;
         Regression::AddCrashCallback(&p);
         raise(SIGTERM);
         SendIn(SIGTERM, 100);
         Regression::EndIfSignalled();
       },
       -1, ""},
      {"a second signal while the verdict of the ending in order waits",
       [] {
         raise(SIGTERM);
         SendIn(SIGINT, 100);
         Regression::EndIfSignalled();
       },
       -1, ""},
      {"two signals while the verdict waits", verdictWaits({{SIGTERM, 100}, {SIGUSR1, 300}}), -1, ""},
      {"two faults' signals sent while the verdict waits", verdictWaits({{SIGSEGV, 100}, {SIGABRT, 300}}), -1, ""},
      {"two signals while the verdict waits, the reader reads", verdictWaits({{SIGTERM, 100}, {SIGINT, 200}}), 500,
       "Regression PASSED\n"},
      {"one signal while the verdict waits, the reader reads", verdictWaits({{SIGTERM, 100}}), 1500,
       "Regression PASSED\n"},
      {"a signal while a long text goes out, the reader reads",
       [&longText] {
         SendWhenStandardErrorIsFull(SIGTERM);
         File err(stderr, false);
         err.Print("%s", longText.c_str());
         Regression::EndIfSignalled();
       },
       600, longText + "\nRegression FAILED: SIGTERM\n\n", false},
  };
  // All at once: each takes a second or so.
  const auto start = std::chrono::steady_clock::now();
  std::vector<FullStandardErrorRun> runs;
  for (const Case& c : cases)
    runs.push_back(StartOnAFullStandardError(
        [&c] {
          Regression::Initialize();
          c.body();
          fprintf(stderr, "went on\n");
          exit(0);
        },
        c.drainAfterMs, c.full));
  FollowToTheirEnds(runs, start);
  for (size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    const FullStandardErrorRun& e = runs[i];
    EXPECT_TRUE(e.ended) << c.how << ": still running after 5 s";
    if (!e.ended) continue;
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 1) << c.how << ": wait status " << e.status;
    if (c.drainAfterMs < 0) {
      EXPECT_LT(e.seconds, 2.5) << c.how;
    } else {
      EXPECT_EQ(e.text.size(), c.verdict.size()) << c.how;
      EXPECT_EQ(e.text.substr(e.text.size() > 80 ? e.text.size() - 80 : 0),
                c.verdict.substr(c.verdict.size() > 80 ? c.verdict.size() - 80 : 0))
          << c.how;
    }
  }
}

// The wait returns at once where the call would not block: a regular file,
// a pipe set non-blocking (the call then fails with EAGAIN, as the program
// asked), a pipe that holds data, a descriptor that is not open.
TEST_F(RegressionTest, WaitForDescriptorReturnsAtOnceWhereNothingBlocks) {
  char path[] = "/tmp/regression-wait-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  int nonBlocking[2], holding[2];
  ASSERT_EQ(pipe2(nonBlocking, O_NONBLOCK), 0);
  ASSERT_EQ(pipe(holding), 0);
  ASSERT_EQ(write(holding[1], "x", 1), 1);
  const int full = FullPipe();
  fcntl(full, F_SETFL, O_NONBLOCK);
  // A wait that does not return ends this program by the alarm.
  alarm(10);
  Regression::WaitForDescriptor(file, false);
  Regression::WaitForDescriptor(nonBlocking[0], false);
  Regression::WaitForDescriptor(full, true);
  Regression::WaitForDescriptor(holding[0], false);
  Regression::WaitForDescriptor(1000, false);
  alarm(0);
  char c;
  EXPECT_EQ(read(nonBlocking[0], &c, 1), -1);
  EXPECT_EQ(errno, EAGAIN);
  for (int fd : {file, nonBlocking[0], nonBlocking[1], holding[0], holding[1], full}) close(fd);
  unlink(path);
}

TEST_F(RegressionTest, SignalNames) {
  EXPECT_STREQ(Regression::SignalName(SIGVTALRM), "SIGVTALRM");
  EXPECT_STREQ(Regression::SignalName(SIGXFSZ), "SIGXFSZ");
  EXPECT_STREQ(Regression::SignalName(SIGCHLD), "UNKNOWN SIGNAL");
}

}  // namespace
