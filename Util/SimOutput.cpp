// The definitions of SimOutput.h. The single place through which the
// simulators write their own text.
#include "Util/SimOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>
#include <unistd.h>

#include "Util/Regression.h"

namespace {
// An object built as a static one and never destroyed.
template <typename T>
union NeverDestroyed {
  template <typename... A>
  explicit NeverDestroyed(A&&... a) : value(std::forward<A>(a)...) {}
  ~NeverDestroyed() {}
  T value;
};

// The channels and their streams exist before every ordinary static object,
// so that static initialisers of other units may warn or crash, and outlive
// them all.
NeverDestroyed<File> errChannel __attribute__((init_priority(111))) (stderr, true);
NeverDestroyed<File> programErrChannel __attribute__((init_priority(111))) (stderr, true);
NeverDestroyed<File> outChannel __attribute__((init_priority(111))) (stdout, true);
NeverDestroyed<File> debugChannel __attribute__((init_priority(111))) (stderr, true);
NeverDestroyed<File> traceChannel __attribute__((init_priority(111))) (stderr, true);
NeverDestroyed<FileOstream> cerrStream __attribute__((init_priority(111))) (errChannel.value);
NeverDestroyed<FileOstream> coutStream __attribute__((init_priority(111))) (outChannel.value);
NeverDestroyed<FileOstream> cdebugStream __attribute__((init_priority(111))) (debugChannel.value);
NeverDestroyed<FileOstream> ctraceStream __attribute__((init_priority(111))) (traceChannel.value);
}  // namespace

File& SimOutput::err = errChannel.value;
File& SimOutput::programErr = programErrChannel.value;
File& SimOutput::out = outChannel.value;
File& SimOutput::debug = debugChannel.value;
File& SimOutput::trace = traceChannel.value;
FileOstream& SimOutput::cerr = cerrStream.value;
FileOstream& SimOutput::cout = coutStream.value;
FileOstream& SimOutput::cdebug = cdebugStream.value;
FileOstream& SimOutput::ctrace = ctraceStream.value;

bool SimOutput::debugAll = false;
bool SimOutput::forceDebugAll = false;
bool SimOutput::supressDebugAll = false;
bool SimOutput::traceMemory = false;
#define SIM_OUTPUT_DEFINE_SWITCH(N) bool SimOutput::debug##N = false;
SIM_OUTPUT_DEBUG_CLASSES(SIM_OUTPUT_DEFINE_SWITCH)
#undef SIM_OUTPUT_DEFINE_SWITCH

namespace {
// The newline rule: a closing newline when asked for and the format lacks
// one (written as the channel's other text is).
void CloseLine(File& channel, bool newline, const char* format) {
  size_t n = format == nullptr ? 0 : strlen(format);
  if (newline && (n == 0 || format[n - 1] != '\n')) channel.Print("\n");
}

void VPrintOn(File& channel, const char* format, va_list ap) {
  if (channel.GetFILE() == nullptr) return;
  channel.Print(format, ap);
}

// "<tag>[file:line]:  ", the message and the newline rule on channel; false
// when the channel is closed.
bool VPrintTagged(File& channel, const char* tag, bool newline, const char* file, int line, const char* format,
                  va_list ap) {
  if (channel.GetFILE() == nullptr) return false;
  channel.Print("%s[%s:%d]:  ", tag, file, line);
  channel.Print(format, ap);
  CloseLine(channel, newline, format);
  return true;
}
}  // namespace

void SimOutput::Print(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrintOn(out, format, ap);
  va_end(ap);
}

void SimOutput::PrintError(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrintOn(err, format, ap);
  va_end(ap);
}

void SimOutput::_Warn(bool newline, const char* file, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrintTagged(err, "WARN", newline, file, line, format, ap);
  va_end(ap);
}

void SimOutput::_Crash(bool newline, const char* file, int line, const char* format, ...) {
  // A crash while a signal waits for its safe point is most often the
  // signal's doing (a read that it interrupted): the run ends on the signal.
  Regression::EndIfSignalled();
  va_list ap;
  va_start(ap, format);
  if (VPrintTagged(err, "CRASH", newline, file, line, format, ap)) fflush(err.GetFILE());
  va_end(ap);
  Regression::Fail();
  if (!Regression::HandlersInstalled()) {
    // Before the simulator is initialised (the command line, option files,
    // option values while the simulator is built) no handler prints a
    // verdict: the crash message is the whole report, and the run ends with
    // the status of any other bad input.
    fflush(nullptr);
    _exit(1);
  }
  abort();
}

void SimOutput::_Debug(bool newline, const char* file, int line, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  VPrintTagged(debug, "", newline, file, line, format, ap);
  va_end(ap);
}

void SimOutput::_Trace(bool newline, const char*, int, const char* format, ...) {
  if (trace.GetFILE() == nullptr) return;
  va_list ap;
  va_start(ap, format);
  trace.Print(format, ap);
  va_end(ap);
  CloseLine(trace, newline, format);
}
