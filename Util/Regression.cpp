#include "Util/Regression.h"

#include <algorithm>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "Util/SimOutput.h"

Regression::State Regression::success = Regression::UNKNOWN;
bool Regression::handlersInstalled = false;
std::string Regression::reason __attribute__((init_priority(112)));
std::vector<StatelessCallback*> Regression::crashCalls __attribute__((init_priority(112)));

namespace {
bool alreadyCrashing = false;

const int fatalSignals[] = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGABRT, SIGFPE,   SIGSEGV,
                            SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGTTIN, SIGBUS,   SIGSYS,
                            SIGTRAP, SIGURG,  SIGVTALRM, SIGXCPU, SIGXFSZ};
}  // namespace

void Regression::Initialize() {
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
}

extern "C" void PrintRegressionStateAndExit(int signal) {
  if (alreadyCrashing) {
    // A fault inside a crash callback would only recur on return: end the
    // process, without a second verdict.
    if (signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE) _exit(1);
    return;
  }
  alreadyCrashing = true;
  const char* name = Regression::SignalName(signal);
  // A copy: a callback may cancel itself while it runs.
  std::vector<StatelessCallback*> calls = Regression::crashCalls;
  for (StatelessCallback* c : calls) (*c)();
  Regression::Fail("%s", name);
  Regression::PrintSuccess();
  exit(1);
}
