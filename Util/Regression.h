#pragma once
// The verdict of a run (PASSED, FAILED with a reason, UNKNOWN) and the
// handling of fatal signals.
//
// A fault after which the process cannot go on (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS, raised by the kernel or by the process
// itself, as abort does) ends the run from the handler: the crash callbacks
// run, the signal's name joins the reason, the verdict is printed and the
// process exits with status 1. Any other handled signal (SIGINT, SIGTERM,
// SIGHUP, ...), and a fault's signal that another process sent (a watchdog's
// SIGABRT, a user's kill -SEGV), may arrive while the interrupted code holds
// the allocator or a stream, so the handler only records it; the run ends
// the same way at its next safe point (EndIfSignalled: every cycle, every
// block of Alpha instructions, the set-up, placement, the STATISTICS printer,
// a host call that the signal interrupted, the wait before a host read or
// write that may block). Signals close together count as one ending (a time
// limit signals the run and then its process group): a second one, before
// that point or while the run ends, only bounds what is left of the ending
// to one second. The run still ends in order if its point comes in time;
// else the alarm ends it from the handler with the verdict only (the other
// signals held back), which standard error gets half a second more to take.
// While the verdict prints, a signal (any but a fault of the run's own) is
// only recorded, however many come: the process ends after the verdict with
// status 1, and a second one gives the verdict one second. A run prints one
// verdict, on a line of its own: once its first byte is out, nothing else
// is printed, and a handled signal after it ends the process with status 1.
// An asynchronous signal that the process was started with ignored (nohup's
// SIGHUP, `trap ''`, a background job's SIGINT and SIGQUIT) stays ignored;
// SIGALRM and the faults are handled whatever they were.

#include <sys/types.h>

#include <csignal>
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

  // Installs the signal handler for the nineteen fatal signals (but the
  // asynchronous ones that the process was started with ignored), then sets
  // the verdict to SUCCESS.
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

  // At a safe point: when the handler has recorded a signal, runs the crash
  // callbacks, adds the signal's name to the reason, prints the verdict and
  // exits with status 1. Does nothing while the run already ends. One
  // predictable branch while no signal is recorded.
  static void EndIfSignalled() {
    if (__builtin_expect(recordedSignal != 0, 0)) EndOnRecordedSignal();
  }
  // The asynchronous signal that the handler recorded and the run has not
  // yet ended on; 0 when there is none.
  static int RecordedSignal() { return recordedSignal; }
  // Whether the verdict has been printed; the run has nothing more to say.
  static bool VerdictPrinted() { return verdictPrinted != 0; }
  // Whether signal s, handled, ends the run from the handler itself (a fault
  // after which the interrupted code cannot go on) when the kernel or the
  // process itself raised it.
  static bool EndsInTheHandler(int s);
  // Whether the signal that info describes came from another process (kill,
  // sigqueue, tgkill): then even a fault's signal interrupted code that can go
  // on, and it is recorded. False without info.
  static bool SentByAnotherProcess(const siginfo_t* info);
  // Waits until descriptor fd can be read (or, forWriting, written) without
  // blocking, the handled signals blocked but inside the wait itself: a signal
  // recorded at any moment before the call ends the run here, in order (not
  // while the run already ends). Returns at once for a descriptor that does
  // not block (a regular file, one set non-blocking, one not open: the call
  // itself then says what is wrong).
  static void WaitForDescriptor(int fd, bool forWriting);
  // Whether a read or write of fd may block: an open descriptor, not set
  // non-blocking, of something other than a regular file, a block device or
  // a directory.
  static bool MayBlock(int fd);
  // The wait of WaitForDescriptor, for a descriptor known to block (a File
  // learns that once for the descriptor it holds).
  static void WaitUntilReady(int fd, bool forWriting);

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
  // Written by the handler only (and cleared for tests).
  static volatile sig_atomic_t recordedSignal;
  // One write of up to n bytes of text to fd, as write(2) returns it. On
  // standard error it keeps whether the simulator's text left its last line
  // open (or a write of it under way, which a signal may cut), so that the
  // statistics and the verdict of an ending start a line of their own: every
  // write of the simulator's own text goes through it.
  static ssize_t WriteOnce(int fd, const char* text, size_t n);
  // Writes all n bytes of text to fd, again after an interrupted write, and
  // gives up (false) where the descriptor takes nothing more; keeps the line
  // state of standard error.
  static bool WriteWhole(int fd, const char* text, size_t n);

 private:
  static void FailStandardOutput(const char* error);
  static void EndOnRecordedSignal();

  static volatile sig_atomic_t verdictPrinted;

  static bool handlersInstalled;
  static bool standardOutputLost;
};

// The handler of the fatal signals (installed with SA_SIGINFO: info says who
// sent the signal).
extern "C" void PrintRegressionStateAndExit(int signal, siginfo_t* info, void* context);
