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

bool alreadyCrashing = false;
// Set once exit has begun to run its handlers and to destroy static objects.
bool exiting = false;
void MarkExiting() { exiting = true; }

const int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,   SIGSEGV,
                            SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGTTIN, SIGBUS,   SIGSYS,
                            SIGTRAP, SIGURG,  SIGVTALRM, SIGXCPU, SIGXFSZ};
}  // namespace

Regression::State Regression::success = Regression::UNKNOWN;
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
    sa.sa_handler = PrintRegressionStateAndExit;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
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
    reason += text;
    reason += "\n";
  }
  if (success == SUCCESS || success == UNKNOWN) success = FAILURE;
}

void Regression::PrintSuccess() {
  // stdio drops the text of a failed write and keeps only its error flag.
  if (fflush(stdout) != 0)
    FailStandardOutput(strerror(errno));
  else if (ferror(stdout) && !standardOutputLost)
    FailStandardOutput("a write failed");
  File& f = SimOutput::programErr;
  if (f.GetFILE() == nullptr) return;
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

void Regression::ResetForTesting() {
  success = UNKNOWN;
  reason.clear();
  crashCalls.clear();
  alreadyCrashing = false;
  handlersInstalled = false;
  standardOutputLost = false;
}

extern "C" void PrintRegressionStateAndExit(int signal) {
  if (alreadyCrashing) {
    // A fault or a crash while the handler runs (in a crash callback, or on a
    // standard error that cannot be written) would only recur on return, or
    // end the process by the abort signal: end it, without a second verdict.
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE || signal == SIGABRT)
      _exit(1);
    return;
  }
  alreadyCrashing = true;
  const char* name = Regression::SignalName(signal);
  // Once exit has begun, what the callbacks would print may be destroyed.
  if (!exiting) {
    // A copy: a callback may cancel itself while it runs.
    std::vector<StatelessCallback*> calls = Regression::crashCalls;
    for (StatelessCallback* c : calls) (*c)();
  }
  Regression::Fail("%s", name);
  Regression::PrintSuccess();
  if (exiting) {
    // exit is not to be entered twice.
    fflush(nullptr);
    _exit(1);
  }
  exit(1);
}
