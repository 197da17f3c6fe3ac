#pragma once
// A program run by a test as a child process in a process group of its own,
// with its standard input from /dev/null, its standard output in a file and
// its standard error in a file or on a pipe that the test reads as it comes;
// the test polls for its ending, and once the time allowed is up the whole
// group is killed.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildSetup {
  std::vector<std::string> words;    // the program's path, then its arguments
  std::string outputPath;            // the file its standard output goes to
  std::string errorPath;             // the file its standard error goes to; empty: a pipe
  std::function<void()> beforeExec;  // run in the child just before exec: its folder, limits, environment
};

struct ChildRun {
  pid_t pid = 0;        // also the id of its process group
  int errorPipe = -1;   // the read end of its standard error, or -1
  std::chrono::steady_clock::time_point start;
  bool ended = false;
  bool timedOut = false;
  int status = 0;       // as waitpid reports it, once ended
  double seconds = 0;   // from the start to the ending

  // Whether it has ended (reaped: its id stays its own until then). Once
  // timeoutSeconds have passed its process group is killed, and it has ended
  // timed out.
  bool Ended(double timeoutSeconds);
  // Appends what the error pipe holds within waitMs milliseconds to `into`;
  // false once the pipe has been closed by the child's side (and closes it).
  bool ReadError(std::string& into, int waitMs);
};

// Starts the child; a failed fork ends this program with status 2. In the
// child a file that cannot be opened ends it with status 125, an exec that
// fails with 126.
ChildRun StartChild(const ChildSetup& setup);

}  // namespace testsupport
