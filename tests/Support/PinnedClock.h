#pragma once
// Runs of the test program itself under a pinned clock (faketime), for the
// tests of what a time-seeded run draws: the same clock must draw the same,
// another clock something else.
#include <string>

namespace testsupport {

// Whether faketime is installed (the tests that need it fail without it).
bool FaketimeInstalled();

// What one run left behind.
struct PinnedRun {
  std::string command;  // the command line, for the failure message
  int status;           // std::system's result; 0 when the run passed
  std::string output;   // what the run wrote to the file it was given
};

// Runs this test program again, only the test `test` ("Suite.Name"), under
// the clock pinned to `when` ("2021-03-04 05:06:07"), with the environment
// variable `variable` naming a fresh temporary file; returns the file's
// text (removing the file). The re-run test sees the variable and writes
// its draw to that file instead of testing.
PinnedRun RunUnderPinnedClock(const std::string& test, const std::string& variable, const std::string& when);

}  // namespace testsupport
