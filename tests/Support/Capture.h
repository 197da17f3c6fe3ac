#pragma once
// What the simulator writes, captured: its output channels sent to one
// temporary file for a while, temporary file names, whole-file reads and
// writes, and counting occurrences in a text.
#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// The simulator's output channels, to be or-ed together.
enum Channel : unsigned {
  kErrChannel = 1,    // warnings and crashes
  kOutChannel = 2,    // Print
  kTraceChannel = 4,  // _Trace
  kDebugChannel = 8,  // _Debug
  kAllChannels = 15,
  // Not a channel: the process's own standard output (descriptor 1), where
  // the text goes that is written past the channels.
  kStandardOutput = 16,
};

// Where the channels go when the capture ends.
enum class RestoreTo {
  Saved,   // where each one went before
  Stderr,  // standard error, whatever it was before
};

// Sends the chosen channels to one new temporary file (made exclusively,
// written unbuffered) while the object lives.
class CapturedOutput {
 public:
  explicit CapturedOutput(unsigned channels, RestoreTo restore = RestoreTo::Saved);
  ~CapturedOutput();
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything written to the channels so far.
  std::string Text() const;
  FILE* Stream() const { return file; }

 private:
  struct Saved;
  unsigned channels;
  RestoreTo restore;
  std::string path;
  FILE* file;
  Saved* saved;
  int savedStdout;
};

// Runs body while the chosen channels write to a temporary file; returns
// what they wrote. The channels go back where they were.
std::string CaptureChannels(unsigned channels, const std::function<void()>& body);

// Runs print with a C stream over a memory buffer; returns what it wrote.
std::string PrintedTo(const std::function<void(FILE*)>& print);

// A new file name in the temporary directory, starting with stem; the file
// is made (so the name is ours) and removed again, so it is absent.
std::string TempName(const std::string& stem = "trellis-test");
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

// Occurrences of text in s (overlapping ones included).
int Count(const std::string& s, const std::string& text);

}  // namespace testsupport
