/*
 * Sends the simulator's four output channels, and optionally descriptor 1, into one temporary file
 * while a CapturedOutput lives, then puts them back and deletes the file. The constructor
 * snapshots the channels in Saved before it redirects them, and the destructor restores either
 * that snapshot or stderr. The free functions cover temporary names, whole-file reads and writes,
 * printing into memory and counting substrings.
 */
#include "tests/Support/Capture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Util/File.h"
#include "Util/SimOutput.h"

namespace testsupport {

// The member initializers copy each channel when `new Saved` runs in the constructor's initializer
// list, which is before the body redirects the channels.
struct CapturedOutput::Saved {
  File err = SimOutput::err;
  File out = SimOutput::out;
  File trace = SimOutput::trace;
  File debug = SimOutput::debug;
};

namespace {
// mkstemp fills in the six X's in place and creates the file exclusively, so "trellis-capture"
// gives a fresh /tmp/trellis-capture-XXXXXX; a failure aborts the process.
std::string NewTempFile(const std::string& stem, int* fd) {
  std::string name = "/tmp/" + stem + "-XXXXXX";
  *fd = mkstemp(name.data());
  if (*fd < 0) {
    std::fprintf(stderr, "can't make a temporary file %s\n", name.c_str());
    std::abort();
  }
  return name;
}
}  // namespace

CapturedOutput::CapturedOutput(unsigned aChannels, RestoreTo aRestore)
    : channels(aChannels), restore(aRestore), file(nullptr), saved(new Saved), savedStdout(-1) {
  int fd = -1;
  path = NewTempFile("trellis-capture", &fd);
  file = fdopen(fd, "w");
  // With no buffer, every write lands in the file at once, so it interleaves in order with text
  // written through descriptor 1 to the same file.
  setvbuf(file, nullptr, _IONBF, 0);
  if (channels & kErrChannel) SimOutput::SetErr(file);
  if (channels & kOutChannel) SimOutput::SetPrint(file);
  if (channels & kTraceChannel) SimOutput::SetTrace(file);
  if (channels & kDebugChannel) SimOutput::SetDebug(file);
  if (channels & kStandardOutput) {
    // Flushing first keeps text that was already buffered for the old standard output out of the
    // capture file.
    std::fflush(stdout);
    savedStdout = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
  }
}

CapturedOutput::~CapturedOutput() {
  const bool toStderr = restore == RestoreTo::Stderr;
  if (channels & kErrChannel) toStderr ? SimOutput::SetErr(stderr) : SimOutput::SetErr(saved->err);
  if (channels & kOutChannel) toStderr ? SimOutput::SetPrint(stderr) : SimOutput::SetPrint(saved->out);
  if (channels & kTraceChannel) toStderr ? SimOutput::SetTrace(stderr) : SimOutput::SetTrace(saved->trace);
  if (channels & kDebugChannel) toStderr ? SimOutput::SetDebug(stderr) : SimOutput::SetDebug(saved->debug);
  if (savedStdout >= 0) {
    std::fflush(stdout);
    dup2(savedStdout, STDOUT_FILENO);
    close(savedStdout);
  }
  delete saved;
  // Closed through a File, as the channels that held it would close it.
  File(file, false).Close();
  unlink(path.c_str());
}

std::string CapturedOutput::Text() const {
  // Flushing every stream, stdout included, moves text buffered for descriptor 1 into the file
  // before it is read.
  std::fflush(nullptr);
  return ReadFile(path);
}

std::string CaptureChannels(unsigned channels, const std::function<void()>& body) {
  CapturedOutput capture(channels);
  body();
  return capture.Text();
}

std::string PrintedTo(const std::function<void(FILE*)>& print) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* mem = open_memstream(&buf, &len);
  print(mem);
  // buf and len hold the final text only after fclose, which is why the string is built
  // afterwards.
  std::fclose(mem);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

std::string TempName(const std::string& stem) {
  int fd = -1;
  const std::string name = NewTempFile(stem, &fd);
  close(fd);
  std::remove(name.c_str());
  return name;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

int Count(const std::string& s, const std::string& text) {
  int n = 0;
  // The search restarts one past each hit, so Count("aaa", "aa") is 2; an empty text matches at
  // every position, giving s.size() + 1.
  for (std::size_t p = s.find(text); p != std::string::npos; p = s.find(text, p + 1)) n++;
  return n;
}

}  // namespace testsupport
