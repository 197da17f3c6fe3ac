#pragma once
// The verdict of a run (PASSED, FAILED with a reason, UNKNOWN) and the
// handling of fatal signals: the handler runs the crash callbacks, records the
// signal's name, prints the verdict and exits with status 1.

#include <string>
#include <vector>

// A callback without state of its own beyond what its class holds. Whoever
// registers one also deletes it.
class StatelessCallback {
 public:
  virtual void operator()() = 0;
};

class Regression {
 public:
  enum State { FAILURE = 0, SUCCESS = 1, UNKNOWN = 2 };

  // Installs the signal handler for the nineteen fatal signals, then sets the
  // verdict to SUCCESS.
  static void Initialize();
  static void Succeed();
  // Records a failure; a non-empty format adds its text (at most 999
  // characters) and a newline to the reason.
  static void Fail(const char* format = nullptr, ...);
  // Writes out what the run left on standard output, then prints the verdict:
  // a result that cannot be written fails the run, and the verdict names the
  // channel and the system's error.
  static void PrintSuccess();
  // Whether the verdict found that standard output could not be written; the
  // run then ends with status 1.
  static bool StandardOutputLost() { return standardOutputLost; }
  static void AddCrashCallback(StatelessCallback* callback);
  static void CancelCrashCallback(StatelessCallback* callback);

  // Whether Initialize has installed the fatal-signal handlers (and no reset
  // for tests has happened since).
  static bool HandlersInstalled() { return handlersInstalled; }
  static State GetState() { return success; }
  static const std::string& Reason() { return reason; }
  // The name the handler gives signal s ("UNKNOWN SIGNAL" for one outside the list).
  static const char* SignalName(int s);
  // For tests: the verdict back to its state at load, reason and callbacks cleared.
  static void ResetForTesting();

  static State success;
  // The signal handler's state is never destroyed: a signal handled while the
  // process exits (an abort in a destructor, a late SIGTERM) still finds it.
  static std::string& reason;
  static std::vector<StatelessCallback*>& crashCalls;

 private:
  static void FailStandardOutput(const char* error);

  static bool handlersInstalled;
  static bool standardOutputLost;
};

// The handler of the fatal signals.
extern "C" void PrintRegressionStateAndExit(int signal);
