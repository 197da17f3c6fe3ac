#pragma once
// How glider or osprey ended on a bad input, judged as the simulators
// promise to end one. The handled endings:
//   - a finished run (exit status 0), whatever its verdict;
//   - exit status 1 with a message: bad input refused before the
//     simulator's Initialize (the CRASH line or the usage text), or a
//     verdict after it ("Regression FAILED: ..." with a reason, such as
//     "Objects still in use." or "OUT OF MEMORY");
//   - after Initialize, a CRASH line followed by the abort that the fatal-
//     signal handler turns into "Regression FAILED: SIGABRT".
//   - when the test itself sent a handled signal (sentSignal), the verdict
//     that names it, with exit status 1.
// Everything else is a fault of the simulator: a raw assertion (the
// project's own assertion text or a library's), a C++ exception that
// escaped, the C library's heap or stack checks, a fatal signal other than
// that abort (the handler's verdict then names it alone on its line, such
// as SIGSEGV), death by a signal, any other exit status, or no ending
// within the time allowed.
#include <string>

namespace testsupport {

struct RunOutcome {
  bool timedOut = false;
  int waitStatus = 0;        // as waitpid reports it
  std::string errorOutput;   // the program's standard error
  std::string sentSignal;    // the name of a signal the test sent ("SIGTERM"), or empty
};

// Empty when the run ended in one of the handled ways; else what went wrong,
// with the line of the error output that shows it.
std::string UnhandledEnding(const RunOutcome& outcome);

}  // namespace testsupport
