// The definitions of Regression.h. The verdict of a run (PASSED, FAILED with
// a reason, UNKNOWN) and the handling of fatal signals.
#include "Util/Regression.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Util/SimOutput.h"

namespace {
// Holds one object, built before ordinary static objects and never
// destroyed: its destructor does not destroy the member.
template <class T>
union Immortal {
  Immortal() : value() {}
  ~Immortal() {}
  T value;
};

Immortal<std::string> reasonText __attribute__((init_priority(112)));
Immortal<std::vector<StatelessCallback*>> crashCallList __attribute__((init_priority(112)));

// Set once the run has begun to end on a signal (from the handler or at a
// safe point): later asynchronous signals are let go, a fault ends the
// process at once.
volatile sig_atomic_t alreadyCrashing = 0;
// Set while Fail appends to the reason: the handler then leaves it unread.
volatile sig_atomic_t changingReason = 0;
// Set once exit has begun to run its handlers and to destroy static objects.
volatile sig_atomic_t exiting = 0;
void MarkExiting() { exiting = 1; }

const int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,   SIGSEGV,
                            SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGTTIN, SIGBUS,   SIGSYS,
                            SIGTRAP, SIGURG,  SIGVTALRM, SIGXCPU, SIGXFSZ};

// The handled signals that the handler only records.
sigset_t AsynchronousSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : fatalSignals)
    if (!Regression::EndsInTheHandler(s)) sigaddset(&set, s);
  return set;
}

// The signals held back around the wait before a host call that may block:
// every handled one the handler may record, the faults' too (another process
// may send them), but SIGTRAP, whose breakpoint traps a debugger must still
// receive (the kernel drops the handler of a trap that finds it blocked).
sigset_t SignalsHeldAroundWaits() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : fatalSignals)
    if (s != SIGTRAP) sigaddset(&set, s);
  return set;
}

// Status 1, through exit unless exit has begun (it is not to be entered
// twice): output buffers are written out in both cases.
[[noreturn]] void ExitWithStatusOne() {
  if (exiting) {
    fflush(nullptr);
    _exit(1);
  }
  exit(1);
}

// The orderly ending on a signal: the crash callbacks, the signal's name
// as the last reason, the verdict, status 1.
[[noreturn]] void EndWithSignal(int signal) {
  const char* name = Regression::SignalName(signal);
  // Once exit has begun, what the callbacks would print may be destroyed.
  if (!exiting) {
    // A copy: a callback may cancel itself while it runs.
    std::vector<StatelessCallback*> calls = Regression::crashCalls;
    for (StatelessCallback* c : calls) (*c)();
  }
  Regression::Fail("%s", name);
  Regression::PrintSuccess();
  ExitWithStatusOne();
}

// Only what a signal handler may call: writes straight to standard error.
void WriteFromHandler(const char* text, size_t n) {
  while (n > 0) {
    const ssize_t r = write(2, text, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return;
    text += r;
    n -= static_cast<size_t>(r);
  }
}

// The verdict of a run that an asynchronous signal ends where no safe point
// will come, written from the handler without the allocator or stdio.
[[noreturn]] void EndFromHandler(int signal) {
  static const char head[] = "Regression FAILED: ";
  WriteFromHandler(head, sizeof head - 1);
  if (!changingReason) WriteFromHandler(Regression::reason.data(), Regression::reason.size());
  const char* name = Regression::SignalName(signal);
  WriteFromHandler(name, strlen(name));
  WriteFromHandler("\n\n", 2);
  _exit(1);
}
}  // namespace

Regression::State Regression::success = Regression::UNKNOWN;
volatile sig_atomic_t Regression::recordedSignal = 0;
volatile sig_atomic_t Regression::verdictPrinted = 0;
bool Regression::handlersInstalled = false;
bool Regression::standardOutputLost = false;
std::string& Regression::reason = reasonText.value;
std::vector<StatelessCallback*>& Regression::crashCalls = crashCallList.value;

void Regression::Initialize() {
  // Registered after every static object that exists before the run, so it
  // runs before their destruction.
  static bool exitMarked = false;
  if (!exitMarked) exitMarked = atexit(MarkExiting) == 0;
  for (int s : fatalSignals) {
    struct sigaction sa;
    sa.sa_sigaction = PrintRegressionStateAndExit;
    sigemptyset(&sa.sa_mask);
    // Who sent the signal, and nothing else: the handler stays installed, the
    // signal is blocked while it runs, and an interrupted call is not restarted.
    sa.sa_flags = SA_SIGINFO;
    sigaction(s, &sa, nullptr);
  }
  handlersInstalled = true;
  success = SUCCESS;
}

void Regression::Succeed() {
  if (success == UNKNOWN) success = SUCCESS;
}

void Regression::Fail(const char* format, ...) {
  if (format != nullptr && format[0] != '\0') {
    char text[1000];
    va_list ap;
    va_start(ap, format);
    // Bounded: a longer reason is cut at 999 characters.
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    changingReason = 1;
    reason += text;
    reason += "\n";
    changingReason = 0;
  }
  if (success == SUCCESS || success == UNKNOWN) success = FAILURE;
}

void Regression::PrintSuccess() {
  // The asynchronous signals wait until the verdict is out: one recorded
  // before this point fails the run here (the STATISTICS block, when there
  // is one, is already out), one held back meanwhile finds the verdict
  // printed and ends the process without a word.
  const sigset_t held = AsynchronousSignals();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  const bool endsOnSignal = recordedSignal != 0 && !alreadyCrashing;
  if (endsOnSignal) {
    alreadyCrashing = 1;
    Fail("%s", SignalName(recordedSignal));
  }
  // stdio drops the text of a failed write and keeps only its error flag.
  if (fflush(stdout) != 0)
    FailStandardOutput(strerror(errno));
  else if (ferror(stdout) && !standardOutputLost)
    FailStandardOutput("a write failed");
  File& f = SimOutput::programErr;
  if (f.GetFILE() != nullptr) {
    switch (success) {
      case FAILURE:
        f.Print("Regression FAILED: %s\n", reason.c_str());
        break;
      case SUCCESS:
        f.Print("Regression PASSED\n");
        break;
      default:
        f.Print("Regression UNKNOWN\n");
        break;
    }
    fflush(f.GetFILE());
    verdictPrinted = 1;
  }
  // A fault's signal that another process sent is not held back: one that
  // came while the verdict was printed was recorded, and ends the process as
  // one after the verdict does, without a word.
  if (endsOnSignal || (verdictPrinted && recordedSignal != 0)) ExitWithStatusOne();
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void Regression::FailStandardOutput(const char* error) {
  Fail("standard output: %s", error);
  standardOutputLost = true;
}

void Regression::AddCrashCallback(StatelessCallback* callback) { crashCalls.push_back(callback); }

void Regression::CancelCrashCallback(StatelessCallback* callback) {
  crashCalls.erase(std::remove(crashCalls.begin(), crashCalls.end(), callback), crashCalls.end());
}

const char* Regression::SignalName(int s) {
  switch (s) {
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    case SIGQUIT: return "SIGQUIT";
    case SIGILL: return "SIGILL";
    case SIGTRAP: return "SIGTRAP";
    case SIGABRT: return "SIGABRT";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGUSR1: return "SIGUSR1";
    case SIGSEGV: return "SIGSEGV";
    case SIGUSR2: return "SIGUSR2";
    case SIGALRM: return "SIGALRM";
    case SIGTERM: return "SIGTERM";
    case SIGTTIN: return "SIGTTIN";
    case SIGURG: return "SIGURG";
    case SIGXCPU: return "SIGXCPU";
    case SIGXFSZ: return "SIGXFSZ";
    case SIGVTALRM: return "SIGVTALRM";
    case SIGSYS: return "SIGSYS";
    default: return "UNKNOWN SIGNAL";
  }
}

bool Regression::EndsInTheHandler(int s) {
  switch (s) {
    case SIGSEGV: case SIGBUS: case SIGILL: case SIGFPE: case SIGABRT: case SIGTRAP: case SIGSYS: return true;
    default: return false;
  }
}

bool Regression::SentByAnotherProcess(const siginfo_t* info) {
  if (info == nullptr) return false;
  switch (info->si_code) {
    case SI_USER: case SI_QUEUE: case SI_TKILL: return info->si_pid != getpid();
    default: return false;  // the kernel's own (a fault, a timer, ...)
  }
}

bool Regression::MayBlock(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISBLK(st.st_mode) || S_ISDIR(st.st_mode)) return false;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) == 0;
}

void Regression::WaitForDescriptor(int fd, bool forWriting) {
  if (MayBlock(fd)) WaitUntilReady(fd, forWriting);
}

void Regression::WaitUntilReady(int fd, bool forWriting) {
  const sigset_t held = SignalsHeldAroundWaits();
  sigset_t before;
  sigprocmask(SIG_BLOCK, &held, &before);
  // Checked with the signals held: one that comes after the check waits, and
  // ppoll lets it in only while it waits, so it interrupts the wait.
  struct pollfd p = {fd, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  while (recordedSignal == 0 || alreadyCrashing)
    if (ppoll(&p, 1, nullptr, &before) >= 0 || errno != EINTR) break;
  sigprocmask(SIG_SETMASK, &before, nullptr);
  EndIfSignalled();
}

void Regression::EndOnRecordedSignal() {
  if (alreadyCrashing) return;
  alreadyCrashing = 1;
  EndWithSignal(recordedSignal);
}

void Regression::ResetForTesting() {
  success = UNKNOWN;
  reason.clear();
  crashCalls.clear();
  alreadyCrashing = 0;
  recordedSignal = 0;
  verdictPrinted = 0;
  handlersInstalled = false;
  standardOutputLost = false;
}

extern "C" void PrintRegressionStateAndExit(int signal, siginfo_t* info, void*) {
  // One verdict per run: a signal after it ends the process without a word.
  if (Regression::VerdictPrinted()) _exit(1);
  // A fault's signal from another process interrupted code that can go on.
  const bool fault = Regression::EndsInTheHandler(signal) && !Regression::SentByAnotherProcess(info);
  if (alreadyCrashing) {
    // A fault or a crash while the run ends (in a crash callback, or on a
    // standard error that cannot be written) would only recur on return, or
    // end the process by the abort signal: end it, without a second verdict.
    if (fault) _exit(1);
    return;
  }
  if (fault) {
    alreadyCrashing = 1;
    EndWithSignal(signal);
  }
  // Once exit has begun no safe point comes; a second signal means that the
  // awaited one has not come (a host call that does not return, say).
  if (exiting || Regression::recordedSignal != 0) {
    alreadyCrashing = 1;
    EndFromHandler(Regression::recordedSignal != 0 ? Regression::recordedSignal : signal);
  }
  Regression::recordedSignal = signal;
}
