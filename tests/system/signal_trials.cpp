// Sends one handled signal to a simulator run at a random moment, many times,
// and judges every ending:
//   signal_trials [--trials N] [--signal NAME] [--seed S] [--within MS]
//                 (--after-line TEXT | --after-handlers) --output TEXT [--timeout S]
//                 -- PROGRAM ARGS...
// Each trial runs PROGRAM in a process group of its own (killed whole when
// the time is up) with its standard error on a pipe that this program reads
// as it comes, and its standard output in a file. The signal is sent
// 0 to MS milliseconds (drawn from the seeded generator) after the first
// line TEXT of the error output, or after the run has installed its handler
// for the signal (the set-up then still runs). NAME is any signal that the
// simulators handle: sent by this process, a fault's signal (SIGABRT,
// SIGSEGV) is recorded like SIGTERM, and ends the run the same way. A trial
// passes when the run
// ends as the simulators promise to end one (tests/Support/RunEnding.h, the
// sent signal's verdict included), with exactly one verdict line, and either
// - the verdict "Regression FAILED: ..." whose last reason is the signal's
//   name, and exit status 1, or
// - "Regression PASSED" with the output whole (TEXT of --output in the
//   standard output), exit status 0 or, when the signal came after the
//   verdict, 1.
// Prints a tally of the endings and one line per failed trial; exit status 1
// when a trial failed or when no trial was ended by the signal (the race
// was never run).
//   signal_trials --error-pipe-size BYTES -- PROGRAM ARGS...
// only sizes the pipe on its standard error to BYTES and becomes PROGRAM
// (a run whose standard error fills at once, for a reader that never reads).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Util/Regression.h"
#include "tests/Support/Capture.h"
#include "tests/Support/ChildRun.h"
#include "tests/Support/RunEnding.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int trials = 60;
  std::string signalName = "SIGTERM";
  int signal = SIGTERM;
  unsigned seed = 1;
  double withinMs = 20;
  std::string afterLine;  // empty: after the handler is installed
  std::string output;     // what a whole standard output holds (--output, required)
  double timeoutSeconds = 60;
  std::vector<std::string> words;
};

// The signal that the simulators' handler names `name`; 0 when there is none.
int SignalNumber(const std::string& name) {
  const std::string unhandled = Regression::SignalName(0);
  for (int s = 1; s < NSIG; ++s)
    if (name != unhandled && name == Regression::SignalName(s)) return s;
  return 0;
}

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "signal_trials: %s\n", why);
  std::exit(2);
}

Settings Parse(int argc, char** argv) {
  Settings s;
  int i = 1;
  auto value = [&](const char* option) -> std::string {
    if (i + 1 >= argc) Usage((std::string(option) + " needs a value").c_str());
    return argv[++i];
  };
  bool triggerGiven = false, outputGiven = false;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      for (++i; i < argc; ++i) s.words.push_back(argv[i]);
      break;
    }
    if (a == "--trials") {
      s.trials = std::stoi(value("--trials"));
    } else if (a == "--signal") {
      s.signalName = value("--signal");
      s.signal = SignalNumber(s.signalName);
      if (s.signal == 0) Usage("not a signal that the simulators handle");
    } else if (a == "--seed") {
      s.seed = static_cast<unsigned>(std::stoul(value("--seed")));
    } else if (a == "--within") {
      s.withinMs = std::stod(value("--within"));
    } else if (a == "--after-line") {
      s.afterLine = value("--after-line");
      triggerGiven = true;
    } else if (a == "--after-handlers") {
      triggerGiven = true;
    } else if (a == "--output") {
      s.output = value("--output");
      outputGiven = true;
    } else if (a == "--timeout") {
      s.timeoutSeconds = std::stod(value("--timeout"));
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  if (s.words.empty()) Usage("no program given after --");
  if (!triggerGiven) Usage("--after-line TEXT or --after-handlers is needed");
  if (!outputGiven || s.output.empty()) Usage("--output TEXT is needed");
  return s;
}

// Whether process pid has a handler installed for signal s (its SigCgt mask).
bool Catches(pid_t pid, int s) {
  const std::string status = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/status");
  const size_t at = status.find("SigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long mask = std::strtoull(status.c_str() + at + 7, nullptr, 16);
  return (mask >> (s - 1)) & 1;
}

struct Trial {
  testsupport::RunOutcome outcome;
  std::string output;
  bool sent = false;
};

Trial RunOne(const Settings& s, const std::string& dir, double delayMs) {
  Trial t;
  t.outcome.sentSignal = s.signalName;
  testsupport::ChildSetup setup;
  setup.words = s.words;
  setup.outputPath = dir + "/out";
  setup.beforeExec = [] {
    // The signals this program may have blocked or ignored are the run's own again.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("USER", "u", 1);
  };
  testsupport::ChildRun child = testsupport::StartChild(setup);
  bool triggered = false;
  size_t searchedTo = 0;
  Clock::time_point sendAt;
  // The error output is read to its end, also after the run has ended.
  for (bool open = true;;) {
    const bool ended = child.Ended(s.timeoutSeconds);
    if (open) open = child.ReadError(t.outcome.errorOutput, 1);
    else if (ended) break;
    else usleep(1000);
    if (ended) continue;
    const Clock::time_point now = Clock::now();
    if (!triggered) {
      if (s.afterLine.empty()) {
        triggered = Catches(child.pid, s.signal);
      } else {
        // The error output with a line end in front, searched from where the
        // last search could not yet have found the line.
        const std::string e = "\n" + t.outcome.errorOutput;
        triggered = e.find("\n" + s.afterLine + "\n", searchedTo) != std::string::npos;
        searchedTo = e.size() > s.afterLine.size() + 2 ? e.size() - s.afterLine.size() - 2 : 0;
      }
      if (triggered)
        sendAt = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(delayMs));
    }
    // Only to a run not yet reaped, so the id is its own.
    if (triggered && !t.sent && now >= sendAt) {
      kill(child.pid, s.signal);
      t.sent = true;
    }
  }
  t.outcome.timedOut = child.timedOut;
  t.outcome.waitStatus = child.status;
  t.output = testsupport::ReadFile(setup.outputPath);
  return t;
}

std::vector<std::string> VerdictLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Regression ", 0) == 0) lines.push_back(line);
  return lines;
}

// The verdict's reason lines, from the verdict line to the blank line that ends it.
std::string LastReason(const std::string& err) {
  const size_t at = err.rfind("Regression FAILED: ");
  if (at == std::string::npos) return "";
  std::istringstream in(err.substr(at + std::strlen("Regression FAILED: ")));
  std::string line, last;
  while (std::getline(in, line) && !line.empty()) last = line;
  return last;
}

struct Judgement {
  std::string fault;           // empty when the trial ended soundly; else what was wrong
  std::string kind;            // the ending, for the tally
  bool endedBySignal = false;  // ended soundly by the verdict of the signal sent
};

Judgement Judge(const Settings& s, const Trial& t) {
  Judgement j;
  j.fault = testsupport::UnhandledEnding(t.outcome);
  const int status = WIFEXITED(t.outcome.waitStatus) ? WEXITSTATUS(t.outcome.waitStatus) : -1;
  const std::vector<std::string> verdicts = VerdictLines(t.outcome.errorOutput);
  j.kind = "status " + std::to_string(status) + ", " +
           (verdicts.size() == 1 ? verdicts[0] : std::to_string(verdicts.size()) + " verdict lines");
  if (!j.fault.empty()) return j;
  if (verdicts.size() != 1) {
    j.fault = std::to_string(verdicts.size()) + " verdict lines";
  } else if (verdicts[0] == "Regression PASSED") {
    if (t.output.find(s.output) == std::string::npos) j.fault = "PASSED, but the output is not whole";
    else if (status == 1 && !t.sent) j.fault = "PASSED with exit status 1, and no signal was sent";
  } else if (verdicts[0].rfind("Regression FAILED: ", 0) != 0) {
    j.fault = "the verdict " + verdicts[0];
  } else if (!t.sent) {
    j.fault = "FAILED, and no signal was sent";
  } else if (LastReason(t.outcome.errorOutput) != s.signalName) {
    j.fault = "the verdict does not name " + s.signalName;
  } else {
    // (The run's judge has held the signal's verdict to exit status 1.)
    j.kind = "status 1, ended by " + s.signalName;
    j.endedBySignal = true;
  }
  return j;
}

// The last lines of text, each indented.
std::string Tail(const std::string& text, size_t lines) {
  std::vector<std::string> all;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) all.push_back(line);
  std::string tail;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i) tail += "\n    " + all[i];
  return tail;
}

}  // namespace

// --error-pipe-size BYTES -- PROGRAM ARGS...: execs PROGRAM with its
// standard error's pipe BYTES long.
[[noreturn]] void ExecWithErrorPipeSize(int argc, char** argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) Usage("--error-pipe-size BYTES -- PROGRAM ARGS...");
  if (fcntl(2, F_SETPIPE_SZ, std::atoi(argv[2])) < 0) {
    std::perror("signal_trials: F_SETPIPE_SZ on standard error");
    std::exit(2);
  }
  execv(argv[4], argv + 4);
  std::perror(argv[4]);
  std::exit(126);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--error-pipe-size") == 0) ExecWithErrorPipeSize(argc, argv);
  const Settings s = Parse(argc, argv);
  const std::filesystem::path dir = std::filesystem::path(testsupport::TempName("signal-trials"));
  std::filesystem::create_directories(dir);
  std::mt19937 random(s.seed);
  std::uniform_real_distribution<double> delay(0, s.withinMs);
  std::map<std::string, int> tally;
  int failed = 0, ended = 0;
  for (int i = 0; i < s.trials; ++i) {
    const double ms = delay(random);
    const Trial t = RunOne(s, dir.string(), ms);
    Judgement j = Judge(s, t);
    if (j.endedBySignal) ++ended;
    if (!j.fault.empty()) {
      ++failed;
      j.kind = "FAULT: " + j.fault;
      std::printf("FAIL: trial %d (signal after %.1f ms): %s\n  the error output's end:%s\n", i, ms, j.fault.c_str(),
                  Tail(t.outcome.errorOutput, 4).c_str());
    }
    ++tally[j.kind];
  }
  std::filesystem::remove_all(dir);
  for (const auto& [kind, n] : tally) std::printf("%4d  %s\n", n, kind.c_str());
  if (ended == 0) {
    std::printf("FAIL: no trial was ended by %s: the signal never came while the run went on\n", s.signalName.c_str());
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
