#include "tests/Support/RunEnding.h"

#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace testsupport {

namespace {

// The names the simulators' fatal-signal handler gives the signals it catches.
const char* const kSignalNames[] = {"SIGHUP",  "SIGINT",  "SIGQUIT", "SIGILL",  "SIGTRAP",        "SIGABRT",
                                    "SIGBUS",  "SIGFPE",  "SIGUSR1", "SIGSEGV", "SIGUSR2",        "SIGALRM",
                                    "SIGTERM", "SIGTTIN", "SIGURG",  "SIGXCPU", "SIGXFSZ",        "SIGVTALRM",
                                    "SIGSYS",  "UNKNOWN SIGNAL"};

// Texts that only a fault prints: assertions (the project's own and the C
// library's, in either quoting), escaped exceptions, the heap's and the
// stack's checks, and the sanitizers' reports (a sanitizer build ends such a
// run with status 1).
const char* const kFaultTexts[] = {"Assertion `",
                                   "Assertion '",
                                   "terminate called",
                                   "pure virtual method called",
                                   "*** stack smashing detected",
                                   "*** buffer overflow detected",
                                   "Fatal glibc error",
                                   "double free or corruption",
                                   "free(): invalid",
                                   "malloc(): corrupted",
                                   "malloc(): invalid",
                                   "malloc(): unaligned",
                                   "malloc(): mismatching",
                                   "realloc(): invalid",
                                   "munmap_chunk(): invalid",
                                   "corrupted size vs. prev_size",
                                   "corrupted double-linked list",
                                   "ERROR: AddressSanitizer",
                                   "ERROR: LeakSanitizer",
                                   ": runtime error: "};

// The line of text that holds position `at`.
std::string LineAt(const std::string& text, size_t at) {
  const size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  const size_t end = text.find('\n', at);
  std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (line.size() > 300) line = line.substr(0, 300) + "...";
  return line;
}

// Whether `line` is the handler's record of a caught signal: the name alone
// on its line, or alone after "Regression FAILED: ".
const char* CaughtSignal(const std::string& line) {
  static const std::string verdict = "Regression FAILED: ";
  const std::string name = line.compare(0, verdict.size(), verdict) == 0 ? line.substr(verdict.size()) : line;
  for (const char* s : kSignalNames)
    if (name == s) return s;
  return nullptr;
}

}  // namespace

std::string UnhandledEnding(const RunOutcome& outcome) {
  const std::string& err = outcome.errorOutput;
  if (outcome.timedOut) return "no ending in the time allowed (a hang?)";
  for (const char* t : kFaultTexts) {
    const size_t at = err.find(t);
    if (at != std::string::npos) return "a fault's text: " + LineAt(err, at);
  }
  if (WIFSIGNALED(outcome.waitStatus)) {
    const int s = WTERMSIG(outcome.waitStatus);
    return std::string("killed by signal ") + std::to_string(s) + " (" + strsignal(s) + ")";
  }
  if (!WIFEXITED(outcome.waitStatus)) return "an ending that is neither an exit nor a signal";
  const int status = WEXITSTATUS(outcome.waitStatus);
  if (status != 0 && status != 1) return "exit status " + std::to_string(status);
  bool crashLine = false;
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    if (end == std::string::npos) end = err.size();
    const std::string line = err.substr(start, end - start);
    // (A CRASH line may follow text that had no line end of its own.)
    if (line.find("CRASH[") != std::string::npos) crashLine = true;
    if (const char* s = CaughtSignal(line)) {
      if (s == outcome.sentSignal) {
        if (status != 1) return "the verdict of the signal sent, with exit status " + std::to_string(status);
      } else if (std::strcmp(s, "SIGABRT") != 0) {
        return std::string("ended by ") + s + ": " + line;
      } else if (!crashLine) {
        return "an abort without a CRASH line: " + line;
      }
    }
    start = end + 1;
  }
  if (status == 1 && err.empty()) return "exit status 1 without a message";
  return "";
}

}  // namespace testsupport
