// Sends one handled signal to a simulator run at a random moment, many times,
// and judges every ending:
//   signal_trials [--trials N] [--signal NAME[,NAME...]] [--gap-us US] [--seed S] [--within MS]
//                 (--after-line TEXT | --after-output-line TEXT | --after-handlers)
//                 --output TEXT [--statistics]
//                 [--timeout S] -- PROGRAM ARGS...
// Each trial runs PROGRAM in a process group of its own (killed whole when
// the time is up) with its standard error on a pipe that this program reads
// as it comes, and its standard output in a file. The signal is sent
// 0 to MS milliseconds (drawn from the seeded generator) after the first
// line TEXT of the error output (or of the standard output), or after the
// run has installed its handler for the signal (the set-up then still runs). NAME is any signal that the
// simulators handle: sent by this process, a fault's signal (SIGABRT,
// SIGSEGV) is recorded like SIGTERM, and ends the run the same way. Several
// names are sent one after the other, US microseconds apart (a busy wait, so
// that gaps of a few microseconds hold; 0 by default: back to back, as a
// time limit signals a run and then its process group); the verdict then
// names the one the run took first. A trial passes when the run
// ends as the simulators promise to end one (tests/Support/RunEnding.h, the
// sent signal's verdict included), with exactly one verdict line, and either
// - the verdict "Regression FAILED: ..." whose last reason is the signal's
//   name, and exit status 1 (with --statistics, after the STATISTICS block
//   of the run's ending: "STATISTICS DONE" after the signal was sent), or
// - "Regression PASSED" with the output whole (TEXT of --output in the
//   standard output), exit status 0 or, when the signal came after the
//   verdict, 1.
// Prints a tally of the endings and one line per failed trial; exit status 1
// when a trial failed or when no trial was ended by the signal (the race
// was never run).
//   signal_trials --error-pipe-size BYTES -- PROGRAM ARGS...
// only sizes the pipe on its standard error to BYTES and becomes PROGRAM
// (a run whose standard error fills at once, for a reader that never reads).
//   signal_trials --stopped-terminal WHEN (typed|kill) NAME -- PROGRAM ARGS...
// runs PROGRAM with its standard error on a terminal, its controlling one
// (output flow control on, no echo), which is stopped (^S) once WHEN has
// been read: a number of bytes (0: before the run's first byte), or a text
// that the terminal shows (the run's own text on its way out may be a
// little further on); 0.3 s later the signal NAME is typed (^C for SIGINT, ^\ for
// SIGQUIT) or sent, 1.5 s later ^Q starts the terminal again and the rest
// is read. Prints what the terminal showed (its line ends without their
// carriage returns) and exits with the run's exit status.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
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
  std::vector<std::string> names = {"SIGTERM"};  // all that are sent, in order
  std::vector<int> signals = {SIGTERM};
  double gapUs = 0;
  bool statistics = false;
  unsigned seed = 1;
  double withinMs = 20;
  std::string afterLine;  // empty: after the handler is installed
  bool lineInOutput = false;  // afterLine is looked for in the standard output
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
      s.names.clear();
      s.signals.clear();
      std::istringstream list(value("--signal"));
      for (std::string name; std::getline(list, name, ',');) {
        s.names.push_back(name);
        s.signals.push_back(SignalNumber(name));
        if (s.signals.back() == 0) Usage("not a signal that the simulators handle");
      }
      if (s.names.empty()) Usage("--signal needs a name");
    } else if (a == "--gap-us") {
      s.gapUs = std::stod(value("--gap-us"));
    } else if (a == "--statistics") {
      s.statistics = true;
    } else if (a == "--seed") {
      s.seed = static_cast<unsigned>(std::stoul(value("--seed")));
    } else if (a == "--within") {
      s.withinMs = std::stod(value("--within"));
    } else if (a == "--after-line") {
      s.afterLine = value("--after-line");
      triggerGiven = true;
    } else if (a == "--after-output-line") {
      s.afterLine = value("--after-output-line");
      s.lineInOutput = true;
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
  if (!triggerGiven) Usage("--after-line TEXT, --after-output-line TEXT or --after-handlers is needed");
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
  size_t errorBeforeSignal = 0;  // how much of the error output had come when the signals were sent
};

// Sends the signals to pid in order, gapUs microseconds apart.
void SendAll(const Settings& s, pid_t pid) {
  for (size_t i = 0; i < s.signals.size(); ++i) {
    if (i > 0) {
      const Clock::time_point until =
          Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::micro>(s.gapUs));
      while (Clock::now() < until) {
      }
    }
    kill(pid, s.signals[i]);
  }
}

Trial RunOne(const Settings& s, const std::string& dir, double delayMs) {
  Trial t;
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
  // (Not the last trial's: the line looked for in it must be this run's.)
  std::filesystem::remove(setup.outputPath);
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
        triggered = Catches(child.pid, s.signals[0]);
      } else if (s.lineInOutput) {
        triggered = ("\n" + testsupport::ReadFile(setup.outputPath)).find("\n" + s.afterLine + "\n") != std::string::npos;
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
      SendAll(s, child.pid);
      t.sent = true;
      t.errorBeforeSignal = t.outcome.errorOutput.size();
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
  // Of several signals sent, the verdict names the one the run took first.
  const std::string reason = LastReason(t.outcome.errorOutput);
  testsupport::RunOutcome outcome = t.outcome;
  outcome.sentSignal = s.names[0];
  for (const std::string& name : s.names)
    if (name == reason) outcome.sentSignal = name;
  j.fault = testsupport::UnhandledEnding(outcome);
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
  } else if (reason != outcome.sentSignal) {
    j.fault = s.names.size() == 1 ? "the verdict does not name " + s.names[0] : "the verdict names none of the signals sent";
  } else if (s.statistics &&
             t.outcome.errorOutput.find("\nSTATISTICS DONE", t.errorBeforeSignal > 0 ? t.errorBeforeSignal - 1 : 0) ==
                 std::string::npos) {
    j.fault = "FAILED by the signal, without the STATISTICS block of the ending";
  } else {
    // (The run's judge has held the signal's verdict to exit status 1.)
    j.kind = "status 1, ended by " + outcome.sentSignal;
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

// --stopped-terminal WHEN (typed|kill) NAME -- PROGRAM ARGS...
int RunOnAStoppedTerminal(int argc, char** argv) {
  if (argc < 7 || std::strcmp(argv[5], "--") != 0) Usage("--stopped-terminal WHEN (typed|kill) NAME -- PROGRAM ARGS...");
  const std::string when = argv[2];
  const bool counted = !when.empty() && when.find_first_not_of("0123456789") == std::string::npos;
  const size_t stopAfter = counted ? std::strtoul(when.c_str(), nullptr, 10) : 0;
  const bool typed = std::strcmp(argv[3], "typed") == 0;
  const int signal = SignalNumber(argv[4]);
  if (signal == 0 || (typed && signal != SIGINT && signal != SIGQUIT)) Usage("a signal to type: SIGINT or SIGQUIT");
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) Usage("no terminal to be had");
  const std::string name = ptsname(terminal);
  // Held open here too, so that a read never finds the terminal without its
  // other side (before the run opens it, or while it exits).
  const int held = open(name.c_str(), O_RDWR | O_NOCTTY);
  struct termios t;
  if (held < 0 || tcgetattr(held, &t) != 0) Usage("the terminal's settings cannot be read");
  t.c_iflag |= IXON;
  t.c_lflag &= ~(ECHO | ECHOCTL);
  t.c_lflag |= NOFLSH;  // an interrupt keeps what is on its way out
  tcsetattr(held, TCSANOW, &t);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    const int side = open(name.c_str(), O_RDWR);
    ioctl(side, TIOCSCTTY, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(side, 2);
    close(side);
    close(null);
    close(held);
    close(terminal);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    setenv("USER", "u", 1);
    execv(argv[6], argv + 6);
    _exit(126);
  }
  std::string shown;
  char buffer[4096];
  const auto readFor = [&](int ms) {
    struct pollfd p = {terminal, POLLIN, 0};
    while (poll(&p, 1, ms) > 0) {
      const ssize_t r = read(terminal, buffer, sizeof buffer);
      if (r <= 0) return;
      shown.append(buffer, static_cast<size_t>(r));
    }
  };
  // (A run that shows nothing for 20 s, or ends before WHEN, is stopped then.)
  const auto seen = [&] { return counted ? shown.size() >= stopAfter : shown.find(when) != std::string::npos; };
  while (!seen()) {
    struct pollfd p = {terminal, POLLIN, 0};
    if (poll(&p, 1, 20000) <= 0) break;
    const ssize_t r = read(terminal, buffer, counted ? std::min(sizeof buffer, stopAfter - shown.size()) : 1);
    if (r <= 0) break;
    shown.append(buffer, static_cast<size_t>(r));
  }
  if (write(terminal, "\x13", 1) != 1) Usage("the terminal takes no ^S");
  usleep(300000);
  if (typed) {
    if (write(terminal, signal == SIGINT ? "\x03" : "\x1c", 1) != 1) Usage("the terminal takes no key");
  } else {
    kill(pid, signal);
  }
  usleep(1500000);
  if (write(terminal, "\x11", 1) != 1) Usage("the terminal takes no ^Q");
  // (A run that has not ended 10 s on is killed.)
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) readFor(100);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  readFor(200);
  close(held);
  std::string text;
  for (char c : shown)
    if (c != '\r') text += c;
  std::fwrite(text.data(), 1, text.size(), stdout);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--error-pipe-size") == 0) ExecWithErrorPipeSize(argc, argv);
  if (argc > 1 && std::strcmp(argv[1], "--stopped-terminal") == 0) return RunOnAStoppedTerminal(argc, argv);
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
    std::printf("FAIL: no trial was ended by %s: the signal never came while the run went on\n", s.names[0].c_str());
    return 1;
  }
  return failed == 0 ? 0 : 1;
}
