#pragma once
// Helpers for the tests of glider's machine and of the store buffers: the
// test-support library's classes for function sources, returns and a
// recording sink, a load and a store that emit unordered requests, the
// fixtures, and a way to build and run a FunctionalSimulator in-process.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Functional/FunctionalSimulator.h"
#include "Util/OptionSet.h"
#include "Util/Types.h"
#include "tests/Support/Capture.h"

namespace glidertest {

// Fills the opcode tables once and puts the test classes in: func_start,
// isret, sink (records what it gets), ldq (unordered load of 64 bits at
// input 0 + imm; its Fire2 adds 1000 to the word, so a reply shows it went
// through the load), stq (unordered store of input 0 at input 1 + imm).
void SetUpIsa();

// What the recording sinks saw, in firing order.
struct Sunk {
  InstructionID id;
  uint64_t value;
  Cycle cycle;
};
std::vector<Sunk>& SunkValues();

std::string Fixture(const std::string& name);

// An option set with "-key value" pairs (keys without the hyphen) and the
// facts the program entry always stores.
OptionSet Options(const std::vector<std::pair<std::string, std::string>>& pairs = {});

// A simulator after Initialize and BuildComponents; the caller loads.
FunctionalSimulator* NewSimulator(const std::vector<std::pair<std::string, std::string>>& options = {});

// Loads a native-entry fixture with the given inputs.
void LoadNative(FunctionalSimulator* sim, const std::string& fixture, const std::vector<std::string>& inputs);

// SetUpSimulation, RunSimulation.
void RunSimulator(FunctionalSimulator* sim);

// Sends the trace and debug channels to a temporary file and gives back
// what was written there since; when the object goes they write to
// standard error.
class CapturedTrace {
 public:
  CapturedTrace()
      : capture(testsupport::kTraceChannel | testsupport::kDebugChannel, testsupport::RestoreTo::Stderr) {}
  std::string Text() { return capture.Text(); }

 private:
  testsupport::CapturedOutput capture;
};

using testsupport::Count;

}  // namespace glidertest
