#pragma once
// A small machine on the base simulator for the driver's tests: an
// interconnect that delivers every message at once (attaching an instance to
// the processing element of its static instruction at its first delivery),
// one processing element per static instruction, and one memory interface
// per application. A few control opcodes (function sources and returns,
// stub receives and sends, sinks) get the test-support library's classes.
#include <string>
#include <vector>

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/SimpleProcessingElement.h"
#include "Util/OptionSet.h"
#include "tests/Support/Capture.h"
#include "tests/Support/DriverDouble.h"
#include "tests/Support/ProgramBuilder.h"

namespace drivertest {

// The fixtures and the Alpha program, from the build tree.
std::string Fixture(const std::string& name);
std::string CallsProgram();

// Fills the opcode tables once and puts the tests' control classes in.
void SetUpIsa();

// An option set with the given "-key value" pairs (keys without the hyphen)
// and the facts the program entry always stores.
OptionSet Options(const std::vector<std::pair<std::string, std::string>>& pairs = {});

class TestMachine;

typedef testsupport::TestProcessingElement TestElement;

class TestInterconnect : public AbstractInterconnect {
 public:
  TestInterconnect(TestMachine* m);
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  void Reset() override { resets++; }

  // Every message delivered, in order (kept as plain facts, so that no
  // token outlives its run).
  struct Delivery {
    TrellisNetworkedComponent* dst;
    unsigned input;
    bool isData;
    uint64_t value;
    ValueTag tag;
    bool fromOutside;
    bool latencyCounted;
  };
  std::vector<Delivery> delivered;
  int resets = 0;

 private:
  TestMachine* machine;
};

// The test-support library's base simulator double (it counts
// storeBufferResets) with the machine above.
class TestMachine : public testsupport::DriverDouble {
 public:
  explicit TestMachine(OptionSet options);
  ~TestMachine() override;

  void BuildComponents() override;
  void BuildStoreBuffer(Application* app) override;
  void SetupApplications() override;

  // Initialize, BuildComponents: ready to load.
  void Prepare();

  // The data values delivered to any instance of that instruction, in order.
  std::vector<uint64_t> ValuesTo(long app, InstructionID id) const;

  TestInterconnect* interconnect = nullptr;
  std::vector<std::vector<TestElement*>> elements;  // [application][instruction]
};

// Output of the simulator's channels, captured while the object lives.
// The error, out, trace and debug channels share one file; when the object
// goes they write to standard error.
class CapturedChannels {
 public:
  CapturedChannels();
  ~CapturedChannels();
  // What was written so far to the four channels.
  std::string Text() { return capture.Text(); }

 private:
  testsupport::CapturedOutput capture;
};

}  // namespace drivertest

#include <functional>

namespace drivertest {

// What a run in a child process left: its exit status (128 + the signal
// when it was killed), standard output and standard error.
struct ChildResult {
  int status;
  std::string out;
  std::string err;
};
// Runs body in a child process, its result as exit status.
ChildResult RunInChild(const std::function<int()>& body);

// In a child: the whole run as the program entry drives it, with one
// application from (fxFile, executable, argv...) or, when fxFile is empty,
// the option applications. The machine is handed to inspect before Finish.
int RunMachine(const std::vector<std::pair<std::string, std::string>>& options, const std::string& fxFile,
               const std::vector<std::string>& argv,
               const std::function<void(TestMachine&)>& beforeRun = nullptr,
               const std::function<int(TestMachine&)>& afterRun = nullptr);

// Occurrences of text in s.
using testsupport::Count;

}  // namespace drivertest
