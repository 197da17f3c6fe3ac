// Sends one handled signal to a simulator run at a random moment, many times,
// and judges every ending:
//   signal_trials [--trials N] [--signal NAME] [--seed S] [--within MS]
//                 (--after-line TEXT | --after-handlers) [--output TEXT] [--timeout S]
//                 -- PROGRAM ARGS...
// Each trial runs PROGRAM with its standard error on a pipe that this program
// reads as it comes, and its standard output in a file. The signal is sent
// 0 to MS milliseconds (drawn from the seeded generator) after the first
// line TEXT of the error output, or after the run has installed its handler
// for the signal (the set-up then still runs). A trial passes when the run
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
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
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

#include "tests/Support/Capture.h"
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
  std::string output;     // what a whole standard output holds
  double timeoutSeconds = 60;
  std::vector<std::string> words;
};

int SignalNumber(const std::string& name) {
  static const std::map<std::string, int> numbers = {
      {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},   {"SIGQUIT", SIGQUIT},   {"SIGTERM", SIGTERM},
      {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2}, {"SIGALRM", SIGALRM},   {"SIGVTALRM", SIGVTALRM},
      {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ}, {"SIGTTIN", SIGTTIN},   {"SIGURG", SIGURG}};
  auto it = numbers.find(name);
  return it == numbers.end() ? 0 : it->second;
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
  bool triggerGiven = false;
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
      if (s.signal == 0) Usage("not a signal that the simulators record");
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
    } else if (a == "--timeout") {
      s.timeoutSeconds = std::stod(value("--timeout"));
    } else {
      Usage(("unknown option " + a).c_str());
    }
  }
  if (s.words.empty()) Usage("no program given after --");
  if (!triggerGiven) Usage("--after-line TEXT or --after-handlers is needed");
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
  int err[2];
  if (pipe(err) != 0) Usage("no pipe");
  const std::string outPath = dir + "/out";
  const pid_t pid = fork();
  if (pid < 0) Usage("no fork");
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(125);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    // The signals this program may have blocked or ignored are the run's own again.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("USER", "u", 1);
    std::vector<char*> argv;
    for (const std::string& w : s.words) argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(126);
  }
  close(err[1]);
  const Clock::time_point start = Clock::now();
  bool triggered = false;
  size_t searchedTo = 0;
  Clock::time_point sendAt;
  bool open = true;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    const Clock::time_point now = Clock::now();
    if (std::chrono::duration<double>(now - start).count() > s.timeoutSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      t.outcome.timedOut = true;
      break;
    }
    if (!triggered) {
      if (s.afterLine.empty()) {
        triggered = Catches(pid, s.signal);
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
    if (triggered && !t.sent && now >= sendAt) {
      // Only to a run that has not ended yet (reaped after, so the id is its own).
      if (waitpid(pid, &status, WNOHANG) == pid) {
        reaped = true;
        continue;
      }
      kill(pid, s.signal);
      t.sent = true;
    }
    if (open) {
      struct pollfd p = {err[0], POLLIN, 0};
      if (poll(&p, 1, 1) > 0) {
        char buffer[65536];
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n > 0)
          t.outcome.errorOutput.append(buffer, static_cast<size_t>(n));
        else
          open = false;
      }
    } else {
      if (waitpid(pid, &status, WNOHANG) == pid) reaped = true;
      else usleep(1000);
    }
  }
  close(err[0]);
  t.outcome.waitStatus = status;
  t.output = testsupport::ReadFile(outPath);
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

// Empty when the trial ended soundly; else what was wrong.
std::string Judge(const Settings& s, const Trial& t, std::string& kind) {
  const std::string fault = testsupport::UnhandledEnding(t.outcome);
  const int status = WIFEXITED(t.outcome.waitStatus) ? WEXITSTATUS(t.outcome.waitStatus) : -1;
  const std::vector<std::string> verdicts = VerdictLines(t.outcome.errorOutput);
  kind = "status " + std::to_string(status) + ", " +
         (verdicts.size() == 1 ? verdicts[0] : std::to_string(verdicts.size()) + " verdict lines");
  if (!fault.empty()) return fault;
  if (verdicts.size() != 1) return std::to_string(verdicts.size()) + " verdict lines";
  if (verdicts[0] == "Regression PASSED") {
    if (t.output.find(s.output) == std::string::npos) return "PASSED, but the output is not whole";
    if (status == 1 && !t.sent) return "PASSED with exit status 1, and no signal was sent";
    return "";
  }
  if (verdicts[0].rfind("Regression FAILED: ", 0) != 0) return "the verdict " + verdicts[0];
  if (!t.sent) return "FAILED, and no signal was sent";
  if (LastReason(t.outcome.errorOutput) != s.signalName) return "the verdict does not name " + s.signalName;
  if (status != 1) return "the verdict of the signal with exit status " + std::to_string(status);
  kind = "status 1, ended by " + s.signalName;
  return "";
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

int main(int argc, char** argv) {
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
    std::string kind;
    const std::string fault = Judge(s, t, kind);
    if (kind.find("ended by") != std::string::npos) ++ended;
    if (!fault.empty()) {
      ++failed;
      kind = "FAULT: " + fault;
      std::printf("FAIL: trial %d (signal after %.1f ms): %s\n  the error output's end:%s\n", i, ms, fault.c_str(),
                  Tail(t.outcome.errorOutput, 4).c_str());
    }
    ++tally[kind];
  }
  std::filesystem::remove_all(dir);
  for (const auto& [kind, n] : tally) std::printf("%4d  %s\n", n, kind.c_str());
  if (ended == 0) {
    std::printf("FAIL: no trial was ended by %s: the signal never came while the run went on\n", s.signalName.c_str());
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
