/*
 * Re-runs this test binary on a single test under faketime and collects what the child wrote to a
 * temporary file, whose name it passes through an environment variable.
 */
#include "tests/Support/PinnedClock.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/Support/Capture.h"

namespace testsupport {

bool FaketimeInstalled() { return std::system("command -v faketime >/dev/null") == 0; }

PinnedRun RunUnderPinnedClock(const std::string& test, const std::string& variable, const std::string& when) {
  char self[4096];
  // One byte is kept back for the terminator that readlink does not write; if readlink fails, the
  // run reports status -1 with the failed step as its command.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  PinnedRun run;
  if (n <= 0) {
    run.command = "readlink /proc/self/exe";
    run.status = -1;
    return run;
  }
  self[n] = 0;
  const std::string path = TempName("pinned-clock");
  run.command = variable + "=" + path + " faketime -f '" + when + "' " + self + " --gtest_filter=" + test + " >/dev/null";
  run.status = std::system(run.command.c_str());
  run.output = ReadFile(path);
  std::remove(path.c_str());
  return run;
}

}  // namespace testsupport
