// Runs the simulators on seeded mutations of one reader's input and fails
// when a run ends in a way other than those the simulators promise for bad
// input (see tests/Support/RunEnding.h).
//
//   reader_mutations --reader NAME --seed N --count N --base FILE [--base FILE...]
//                    [--text | --binary] [--timeout SECONDS] [--jobs N]
//                    [--only CASE] [--keep DIR] [--verbose]
//                    [--prepare WORD... --prepared-suffix SUFFIX]
//                    -- COMMAND... [--or COMMAND...]
//
// Mutant CASE (0 .. count-1) is made from base number CASE modulo the number
// B of bases, and runs under command number CASE / B modulo the number of
// commands: every base meets every command in turn (the readers are shared
// by the programs, so one run of each mutant is enough). The run's current folder is a folder of the case's own that holds
// the mutant under the base's file name; "@MUTANT@" in the command's words
// stands for that name. Leading words of the form NAME=VALUE make the run's
// environment (a preloaded library that pins the clock, say); it holds
// nothing else, so that the host's does not shape the simulated program's
// initial stack. Each run
// has its standard input from /dev/null, no core file, at most 2 GiB of
// address space, files of at most 64 MiB and the time allowed (wall clock).
// A failure names the reader, the seed, the case and the edits, and how to
// repeat it (--only CASE --keep DIR keeps the mutant and the run's output);
// --verbose prints every run's ending, with its process id.
//
// A run whose environment preloads a library may leave named objects of
// that library's behind when it ends without running its destructors (the
// simulators' CRASH line ends the process at once): libfaketime keeps a
// semaphore and a shared-memory segment named by the process id. The runner
// removes them once the run has ended, since a later process that is given
// the same id would otherwise fail to start under a pinned clock.
//
// With --prepare, the words (each given after its own --prepare) make the
// program's input from the mutant first, in the case's folder: "@MUTANT@"
// stands for the mutant, "@PREPARED@" for the base's name with its last
// extension replaced by SUFFIX, which the commands then get as "@MUTANT@"
// (the Fluxion assembler makes a binary of a mutated text, say). A mutant
// that the preparation refuses with status 1 is not run; one that it ends
// in another way is a failure of the preparation.
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/Support/Capture.h"
#include "tests/Support/ChildRun.h"
#include "tests/Support/Mutator.h"
#include "tests/Support/RunEnding.h"

namespace {

using testsupport::Mutator;

struct Settings {
  std::string reader;
  uint64_t seed = 0;
  long count = 0;
  std::vector<std::string> bases;
  Mutator::Kind kind = Mutator::BINARY;
  double timeout = 20;
  int jobs = 2;
  long only = -1;
  std::string keep;
  bool verbose = false;
  std::vector<std::string> prepare;  // the preparation's words
  std::string preparedSuffix;
  std::vector<std::vector<std::string>> commands;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr,
               "reader_mutations: %s\n"
               "usage: reader_mutations --reader NAME --seed N --count N --base FILE [--base FILE...]\n"
               "         [--text | --binary] [--timeout SECONDS] [--jobs N] [--only CASE] [--keep DIR]\n"
               "         [--verbose] [--prepare WORD... --prepared-suffix SUFFIX]\n"
               "         -- COMMAND... [--or COMMAND...]\n",
               why.c_str());
  std::exit(2);
}

Settings Parse(int argc, char** argv) {
  Settings s;
  int i = 1;
  auto value = [&](const char* what) -> std::string {
    if (i + 1 >= argc) Usage(std::string("no value after ") + what);
    return argv[++i];
  };
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--reader") s.reader = value("--reader");
    else if (a == "--seed") s.seed = std::strtoull(value("--seed").c_str(), nullptr, 0);
    else if (a == "--count") s.count = std::strtol(value("--count").c_str(), nullptr, 0);
    else if (a == "--base") s.bases.push_back(value("--base"));
    else if (a == "--text") s.kind = Mutator::TEXT;
    else if (a == "--binary") s.kind = Mutator::BINARY;
    else if (a == "--timeout") s.timeout = std::strtod(value("--timeout").c_str(), nullptr);
    else if (a == "--jobs") s.jobs = std::max(1, std::atoi(value("--jobs").c_str()));
    else if (a == "--only") s.only = std::strtol(value("--only").c_str(), nullptr, 0);
    else if (a == "--keep") s.keep = value("--keep");
    else if (a == "--verbose") s.verbose = true;
    else if (a == "--prepare") s.prepare.push_back(value("--prepare"));
    else if (a == "--prepared-suffix") s.preparedSuffix = value("--prepared-suffix");
    else Usage("unknown argument " + a);
  }
  s.commands.emplace_back();
  for (; i < argc; ++i) {
    if (std::string(argv[i]) == "--or") s.commands.emplace_back();
    else s.commands.back().push_back(argv[i]);
  }
  if (s.reader.empty() || s.count <= 0 || s.bases.empty()) Usage("--reader, --count and --base are needed");
  for (const auto& c : s.commands) {
    size_t program = 0;
    while (program < c.size() && c[program].find('=') != std::string::npos && c[program][0] != '/') ++program;
    if (program == c.size()) Usage("a command without a program");
    if (access(c[program].c_str(), X_OK) != 0) Usage("cannot run " + c[program] + " (not built?)");
  }
  for (const std::string& b : s.bases)
    if (access(b.c_str(), R_OK) != 0) Usage("cannot read the base " + b + " (not built?)");
  return s;
}

std::string Quote(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n'\"\\$`*?;&|<>()") == std::string::npos) return word;
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Run {
  long testCase = 0;
  size_t command = 0;
  std::string dir;
  std::vector<std::string> environment;  // NAME=VALUE
  std::vector<std::string> words;
  std::vector<std::string> edits;
  testsupport::ChildRun child;
};

class Runner {
 public:
  explicit Runner(const Settings& s) : s(s) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/reader-mutations.XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    work = name.data();
    for (const std::string& b : s.bases) baseTexts.push_back(testsupport::ReadFile(b));
  }
  ~Runner() { std::filesystem::remove_all(work); }

  int RunAll() {
    const long first = s.only >= 0 ? s.only : 0;
    const long last = s.only >= 0 ? s.only + 1 : s.count;
    for (long c = first; c < last; ++c) {
      while (running.size() >= static_cast<size_t>(s.jobs)) Reap();
      Start(c, static_cast<size_t>(c) / s.bases.size() % s.commands.size());
    }
    while (!running.empty()) Reap();
    Summary();
    return failures == 0 ? 0 : 1;
  }

 private:
  void Start(long c, size_t k) {
    Run r;
    r.testCase = c;
    r.command = k;
    const size_t b = static_cast<size_t>(c) % s.bases.size();
    r.dir = work + "/case" + std::to_string(c) + "-" + std::to_string(k);
    std::filesystem::create_directory(r.dir);
    std::string mutant = std::filesystem::path(s.bases[b]).filename().string();
    testsupport::WriteFile(r.dir + "/" + mutant, Mutator::Mutate(baseTexts[b], s.kind, s.seed, static_cast<uint64_t>(c), &r.edits));
    if (!s.prepare.empty() && !Prepare(r, mutant)) return;
    bool inProgram = false;
    for (const std::string& w : s.commands[k]) {
      if (!inProgram && w.find('=') != std::string::npos && w[0] != '/') {
        r.environment.push_back(w);
        continue;
      }
      inProgram = true;
      std::string word = w;
      for (size_t at; (at = word.find("@MUTANT@")) != std::string::npos;) word.replace(at, 8, mutant);
      r.words.push_back(word);
    }
    Launch(r);
    running.push_back(r);
  }

  // Runs the preparation at once; false (the case counted, reported when it
  // is a fault, and its folder gone) unless it made the program's input,
  // whose name then replaces `mutant`.
  bool Prepare(Run& r, std::string& mutant) {
    const std::string prepared = std::filesystem::path(mutant).stem().string() + s.preparedSuffix;
    Run p = r;
    for (std::string word : s.prepare) {
      for (size_t at; (at = word.find("@MUTANT@")) != std::string::npos;) word.replace(at, 8, mutant);
      for (size_t at; (at = word.find("@PREPARED@")) != std::string::npos;) word.replace(at, 10, prepared);
      p.words.push_back(word);
    }
    Launch(p);
    while (!Ended(p)) Pause(200);
    if (!p.child.timedOut && WIFEXITED(p.child.status) && WEXITSTATUS(p.child.status) == 0) {
      mutant = prepared;
      return true;
    }
    Finish(p, "preparation");
    return false;
  }

  void Launch(Run& r) {
    testsupport::ChildSetup setup;
    setup.words = r.words;
    setup.outputPath = r.dir + "/out";
    setup.errorPath = r.dir + "/err";
    setup.beforeExec = [&r] { Limit(r); };
    r.child = testsupport::StartChild(setup);
  }

  // Whether the run has ended, killed (with its process group) once its
  // time is up.
  bool Ended(Run& r) const {
    if (!r.child.Ended(s.timeout)) return false;
    ForgetPreloadedObjects(r);
    return true;
  }

  // Removes what a preloaded clock library names by the ended run's process
  // id (absent when the run ended normally, or preloaded nothing).
  static void ForgetPreloadedObjects(const Run& r) {
    bool preloads = false;
    for (const std::string& e : r.environment) preloads = preloads || e.rfind("LD_PRELOAD=", 0) == 0;
    if (!preloads) return;
    const std::string id = std::to_string(r.child.pid);
    sem_unlink(("/faketime_sem_" + id).c_str());
    shm_unlink(("/faketime_shm_" + id).c_str());
  }

  static void Pause(long microseconds) {
    const struct timespec pause = {0, microseconds * 1000};
    nanosleep(&pause, nullptr);
  }

  // In the run's process, before its program starts: its folder, its limits
  // and its environment.
  static void Limit(const Run& r) {
    if (chdir(r.dir.c_str()) != 0) _exit(125);
    const struct rlimit core = {0, 0};
    setrlimit(RLIMIT_CORE, &core);
#ifndef __SANITIZE_ADDRESS__
    // (Under AddressSanitizer the program maps terabytes of shadow memory at
    // start, so its address space cannot be bounded.)
    const struct rlimit space = {2ull << 30, 2ull << 30};
    setrlimit(RLIMIT_AS, &space);
#endif
    const struct rlimit size = {64ull << 20, 64ull << 20};
    setrlimit(RLIMIT_FSIZE, &size);
    // Only the given variables: a host's environment would shape the
    // simulated program's initial stack.
    clearenv();
    for (const std::string& e : r.environment) {
      const size_t eq = e.find('=');
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
  }

  // Waits for one of the running runs to end, and finishes it.
  void Reap() {
    for (;;) {
      for (size_t i = 0; i < running.size(); ++i) {
        if (!Ended(running[i])) continue;
        Finish(running[i]);
        running.erase(running.begin() + static_cast<long>(i));
        return;
      }
      Pause(1000);
    }
  }

  // Judges and tallies one ending; `label` names the program in the tallies
  // (the command's own name when empty).
  void Finish(const Run& r, const std::string& label = "") {
    const int status = r.child.status;
    const double seconds = r.child.seconds;
    testsupport::RunOutcome outcome;
    outcome.timedOut = r.child.timedOut;
    outcome.waitStatus = status;
    outcome.errorOutput = testsupport::ReadFile(r.dir + "/err");
    const std::string program = label.empty() ? std::filesystem::path(r.words[0]).filename().string() : label;
    Tally& t = tallies[program];
    ++t.runs;
    if (seconds > t.slowest) {
      t.slowest = seconds;
      t.slowestCase = r.testCase;
    }
    const std::string fault = UnhandledEnding(outcome);
    if (s.verbose) Describe(r, program, status, outcome.errorOutput);
    if (!fault.empty()) {
      ++t.failed;
      Report(r, program, fault, outcome.errorOutput);
    } else if (WEXITSTATUS(status) == 0) {
      ++t.finished;
    } else if (outcome.errorOutput.find("Regression FAILED: SIGABRT") != std::string::npos) {
      ++t.crashed;
    } else {
      ++t.refused;
    }
    if (!s.keep.empty() && (!fault.empty() || s.only >= 0)) {
      std::filesystem::create_directories(s.keep);
      const std::string to = s.keep + "/" + std::filesystem::path(r.dir).filename().string();
      std::filesystem::remove_all(to);
      std::filesystem::copy(r.dir, to, std::filesystem::copy_options::recursive);
    }
    std::filesystem::remove_all(r.dir);
  }

  void Report(const Run& r, const std::string& program, const std::string& fault, const std::string& err) {
    ++failures;
    std::string edits;
    for (const std::string& e : r.edits) edits += (edits.empty() ? "" : "; ") + e;
    std::string command;
    for (const std::string& w : r.environment) command += (command.empty() ? "" : " ") + Quote(w);
    for (const std::string& w : r.words) command += (command.empty() ? "" : " ") + Quote(w);
    std::fprintf(stdout,
                 "FAIL: reader %s, seed %llu, case %ld, %s: %s\n"
                 "  edits: %s\n"
                 "  command: %s\n"
                 "  repeat with: --only %ld --keep DIR (DIR/case%ld-%zu then holds the mutant, out and err)\n",
                 s.reader.c_str(), static_cast<unsigned long long>(s.seed), r.testCase, program.c_str(),
                 fault.c_str(), edits.c_str(), command.c_str(), r.testCase, r.testCase, r.command);
    // The last four lines of the error output, where the ending shows.
    size_t from = err.size();
    for (int lines = 0; lines < 5 && from > 0; ++lines) {
      const size_t nl = err.rfind('\n', from - 1);
      if (nl == std::string::npos) {
        from = 0;
        break;
      }
      from = nl;
    }
    std::string tail = err.substr(from == 0 ? 0 : from + 1);
    if (tail.size() > 1200) tail = tail.substr(tail.size() - 1200);
    std::fprintf(stdout, "  error output ends:\n%s%s", tail.c_str(), tail.empty() || tail.back() == '\n' ? "" : "\n");
    std::fflush(stdout);
  }

  // One line per run: the case, the status, the crash line or the last line.
  void Describe(const Run& r, const std::string& program, int status, const std::string& err) const {
    size_t at = err.find("CRASH[");
    if (at == std::string::npos) {
      at = err.size() > 1 ? err.rfind('\n', err.size() - 2) : std::string::npos;
      at = at == std::string::npos ? 0 : at + 1;
    }
    std::string line = err.substr(at, err.find('\n', at) == std::string::npos ? std::string::npos : err.find('\n', at) - at);
    if (line.size() > 160) line = line.substr(0, 160);
    std::fprintf(stdout, "case %ld %s (pid %ld): status %d: %s\n", r.testCase, program.c_str(),
                 static_cast<long>(r.child.pid), WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), line.c_str());
  }

  void Summary() const {
    for (const auto& [program, t] : tallies)
      std::fprintf(stdout,
                   "reader %s, seed %llu, %s: %ld runs, %ld finished, %ld crashed with a CRASH line, %ld refused "
                   "with status 1, %ld failed; slowest %.2f s (case %ld)\n",
                   s.reader.c_str(), static_cast<unsigned long long>(s.seed), program.c_str(), t.runs, t.finished,
                   t.crashed, t.refused, t.failed, t.slowest, t.slowestCase);
    std::fflush(stdout);
  }

  struct Tally {
    long runs = 0, finished = 0, crashed = 0, refused = 0, failed = 0;
    double slowest = 0;
    long slowestCase = 0;
  };

  const Settings& s;
  std::string work;
  std::vector<std::string> baseTexts;
  std::vector<Run> running;
  std::map<std::string, Tally> tallies;
  long failures = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const Settings s = Parse(argc, argv);
  Runner runner(s);
  return runner.RunAll();
}
