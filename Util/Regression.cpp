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
#include <sys/time.h>
#include <ucontext.h>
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
// safe point): a later fault ends the process at once, a later signal that
// the handler records ends it from the handler.
volatile sig_atomic_t alreadyCrashing = 0;
// The signal that the ending in order names, once it has begun; and whether
// the reason holds its name already.
volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t reasonNamesSignal = 0;
// Set while the verdict is printed: a signal that the run did not raise by a
// fault of its own is only recorded then, however many come, and the calls
// it interrupts are restarted.
volatile sig_atomic_t printingVerdict = 0;
// Set once a second signal has bounded what is left of the run: when the
// alarm that it set comes, the run has not ended in time.
volatile sig_atomic_t bounded = 0;
// Set while the handler writes its own verdict: the other signals are held
// back, and its own bound's alarm ends the process.
volatile sig_atomic_t endingFromHandler = 0;
// Set once the verdict's text has begun to go out, and so for good: no
// second verdict follows it, whatever happens.
volatile sig_atomic_t verdictBegun = 0;
// Whether the simulator's text on standard error left its last line open,
// and whether a write of it is under way (WriteOnce keeps both).
volatile sig_atomic_t standardErrorLineOpen = 0;
volatile sig_atomic_t standardErrorWriting = 0;
// Set while Fail appends to the reason: the handler then leaves it unread.
volatile sig_atomic_t changingReason = 0;
// Set once exit has begun to run its handlers and to destroy static objects.
volatile sig_atomic_t exiting = 0;
void MarkExiting() { exiting = 1; }

const int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,   SIGSEGV,
                            SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGTTIN, SIGBUS,   SIGSYS,
                            SIGTRAP, SIGURG,  SIGVTALRM, SIGXCPU, SIGXFSZ};

// Whether s is an asynchronous signal that the run was started with ignored
// (nohup's SIGHUP, `trap ''`, the SIGINT and SIGQUIT of a job that a shell
// without job control starts with &): whoever started it chose that it not
// end the run, so it stays ignored. The handler never replaces such an
// ignore, so what stands now is what the run was started with. SIGALRM (the
// bound of a second signal) and the faults keep the handler whatever they
// were.
bool StartedIgnored(int s) {
  if (s == SIGALRM || Regression::EndsInTheHandler(s)) return false;
  struct sigaction current;
  return sigaction(s, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 &&
         current.sa_handler == SIG_IGN;
}

// The handler on every fatal signal but those the run was started with
// ignored, with extra flags beside SA_SIGINFO (who sent the signal). Without
// SA_RESTART an interrupted call is not restarted; the handler stays
// installed, and the signal is blocked while it runs.
void InstallHandlers(int flags) {
  for (int s : fatalSignals) {
    if (StartedIgnored(s)) continue;
    struct sigaction sa;
    sa.sa_sigaction = PrintRegressionStateAndExit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | flags;
    sigaction(s, &sa, nullptr);
  }
}

// Every handled signal but one.
sigset_t FatalSignalsBut(int except) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : fatalSignals)
    if (s != except) sigaddset(&set, s);
  return set;
}

// Lets the signal of a bound's alarm in, also inside a handler that it
// interrupts.
void LetTheAlarmIn() {
  sigset_t alarmSignal;
  sigemptyset(&alarmSignal);
  sigaddset(&alarmSignal, SIGALRM);
  sigprocmask(SIG_UNBLOCK, &alarmSignal, nullptr);
}

// What is left of the run after a second signal gets one second: then the
// alarm's signal comes, let in by the code that context describes (when the
// handler returns to it) and by the handler itself.
void Bound(void* context) {
  bounded = 1;
  alarm(1);
  LetTheAlarmIn();
  if (context != nullptr) sigdelset(&static_cast<ucontext_t*>(context)->uc_sigmask, SIGALRM);
}

// The handler's own verdict gets half a second more: then its alarm ends the
// process, whether standard error took the verdict or not.
void BoundTheHandlersVerdict() {
  struct itimerval soon = {};
  soon.it_value.tv_usec = 500000;
  setitimer(ITIMER_REAL, &soon, nullptr);
}

// The signals held back around the wait before a host call that may block:
// every handled one the handler may record, the faults' too (another process
// may send them), but SIGTRAP, whose breakpoint traps a debugger must still
// receive (the kernel drops the handler of a trap that finds it blocked).
sigset_t SignalsHeldAroundWaits() { return FatalSignalsBut(SIGTRAP); }

// Status 1, through exit unless exit has begun (it is not to be entered
// twice): output buffers are written out in both cases.
[[noreturn]] void ExitWithStatusOne() {
  if (exiting) {
    fflush(nullptr);
    _exit(1);
  }
  exit(1);
}

// Whether the simulator's text on standard error may have left a line open
// (or a write that a signal interrupted may have): what follows then needs a
// line of its own.
bool StandardErrorLineMayBeOpen() { return standardErrorLineOpen || standardErrorWriting; }

// The orderly ending on a signal: the crash callbacks, the signal's name
// as the last reason, the verdict, status 1.
[[noreturn]] void EndWithSignal(int signal) {
  endingSignal = signal;
  const char* name = Regression::SignalName(signal);
  // The statistics and the verdict start a line of their own, after text
  // that the run was writing when the signal came.
  if (StandardErrorLineMayBeOpen()) Regression::WriteWhole(2, "\n", 1);
  // Once exit has begun, what the callbacks would print may be destroyed.
  if (!exiting) {
    // A copy: a callback may cancel itself while it runs.
    std::vector<StatelessCallback*> calls = Regression::crashCalls;
    for (StatelessCallback* c : calls) (*c)();
  }
  Regression::Fail("%s", name);
  reasonNamesSignal = 1;
  Regression::PrintSuccess();
  ExitWithStatusOne();
}

// The verdict of a run whose ending did not come within the bound of a
// second signal (a host call that does not return, a standard error that
// takes nothing), or that a signal meets once exit has begun, written from
// the handler without the allocator or stdio: whole on a line of its own,
// with every other signal held back, within half a second.
[[noreturn]] void EndFromHandler(int signal) {
  alreadyCrashing = 1;
  endingFromHandler = 1;
  const sigset_t others = FatalSignalsBut(SIGALRM);
  sigprocmask(SIG_BLOCK, &others, nullptr);
  LetTheAlarmIn();
  BoundTheHandlersVerdict();
  verdictBegun = 1;
  if (StandardErrorLineMayBeOpen()) Regression::WriteWhole(2, "\n", 1);
  static const char head[] = "Regression FAILED: ";
  Regression::WriteWhole(2, head, sizeof head - 1);
  const bool reasonWhole = !changingReason;
  if (reasonWhole) Regression::WriteWhole(2, Regression::reason.data(), Regression::reason.size());
  if (!reasonWhole || !reasonNamesSignal) {
    const char* name = Regression::SignalName(signal);
    Regression::WriteWhole(2, name, strlen(name));
    Regression::WriteWhole(2, "\n", 1);
  }
  Regression::WriteWhole(2, "\n", 1);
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
  // A handled signal interrupts a host call that waits.
  InstallHandlers(0);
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
  // While the verdict is out a signal is only recorded (not a fault of the
  // run's own), and the writes it interrupts go on: one recorded before this
  // point fails the run here (the STATISTICS block, when there is one, is
  // already out), one that comes meanwhile ends the process after the
  // verdict without a word, and a second bounds the wait for the verdict.
  printingVerdict = 1;
  if (handlersInstalled) InstallHandlers(SA_RESTART);
  const bool endsOnSignal = recordedSignal != 0 && !alreadyCrashing;
  if (endsOnSignal) {
    alreadyCrashing = 1;
    Fail("%s", SignalName(recordedSignal));
    reasonNamesSignal = 1;
  }
  // stdio drops the text of a failed write and keeps only its error flag.
  if (fflush(stdout) != 0)
    FailStandardOutput(strerror(errno));
  else if (ferror(stdout) && !standardOutputLost)
    FailStandardOutput("a write failed");
  File& f = SimOutput::programErr;
  bool lost = false;
  if (f.GetFILE() != nullptr) {
    // On a line of its own, and written whole straight to the descriptor
    // (whatever stdio holds goes first): a signal never cuts it, and once its
    // first byte is out it is the run's one verdict.
    std::string verdict = StandardErrorLineMayBeOpen() ? "\n" : "";
    switch (success) {
      case FAILURE:
        verdict += "Regression FAILED: " + reason + "\n";
        break;
      case SUCCESS:
        verdict += "Regression PASSED\n";
        break;
      default:
        verdict += "Regression UNKNOWN\n";
        break;
    }
    fflush(f.GetFILE());
    verdictBegun = 1;
    // A verdict that standard error does not take ends the run with status 1.
    lost = !WriteWhole(f.GetFD(), verdict.data(), verdict.size());
    verdictPrinted = 1;
  }
  if (endsOnSignal || lost || (verdictPrinted && recordedSignal != 0)) ExitWithStatusOne();
  if (handlersInstalled) InstallHandlers(0);
  printingVerdict = 0;
}

ssize_t Regression::WriteOnce(int fd, const char* text, size_t n) {
  if (fd != 2) return write(fd, text, n);
  standardErrorWriting = 1;
  const ssize_t r = write(fd, text, n);
  standardErrorWriting = 0;
  if (r > 0) standardErrorLineOpen = text[r - 1] != '\n';
  return r;
}

bool Regression::WriteWhole(int fd, const char* text, size_t n) {
  while (n > 0) {
    const ssize_t r = WriteOnce(fd, text, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    text += r;
    n -= static_cast<size_t>(r);
  }
  return true;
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
  endingSignal = 0;
  reasonNamesSignal = 0;
  printingVerdict = 0;
  bounded = 0;
  endingFromHandler = 0;
  verdictBegun = 0;
  recordedSignal = 0;
  standardErrorLineOpen = 0;
  standardErrorWriting = 0;
  verdictPrinted = 0;
  handlersInstalled = false;
  standardOutputLost = false;
}

extern "C" void PrintRegressionStateAndExit(int signal, siginfo_t* info, void* context) {
  // One verdict per run: a signal after it ends the process without a word.
  if (Regression::VerdictPrinted()) _exit(1);
  // The handler's own verdict is being written: only its bound's alarm, or a
  // fault of the writing itself, comes through.
  if (endingFromHandler) _exit(1);
  const bool sent = Regression::SentByAnotherProcess(info);
  // A fault's signal from another process interrupted code that can go on.
  const bool fault = Regression::EndsInTheHandler(signal) && !sent;
  // The alarm of a second signal's bound: the ending it waited for has not
  // come within its second.
  const bool timeUp = bounded && signal == SIGALRM && !sent;
  // The verdict has begun to go out: nothing follows it.
  if ((fault || timeUp) && verdictBegun) _exit(1);
  if (fault) {
    // A fault or a crash while the run ends (in a crash callback, say) would
    // only recur on return, or end the process by the abort signal: end it,
    // without a second verdict.
    if (alreadyCrashing) _exit(1);
    alreadyCrashing = 1;
    EndWithSignal(signal);
  }
  // The ending did not come in time (a host call that does not return, a
  // standard error that takes nothing), or exit has begun (no safe point
  // comes): the verdict only, from here.
  const int first = endingSignal != 0 ? endingSignal : Regression::recordedSignal;
  if (timeUp || (exiting && !printingVerdict)) EndFromHandler(first != 0 ? first : signal);
  // The code that the signal interrupted goes on, and finds errno as it left it.
  const int interruptedErrno = errno;
  // The first is recorded for the next safe point. Signals close together
  // count as one ending (a time limit signals the run, then its process
  // group): a second one, before the safe point, while the run ends in order
  // or while the verdict prints, only bounds what is left to a second.
  if (first == 0 && !alreadyCrashing)
    Regression::recordedSignal = signal;
  else if (!bounded)
    Bound(context);
  errno = interruptedErrno;
}
