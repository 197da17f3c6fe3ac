/*
 * Builds the machine and helpers the driver's tests share: an opcode table with the test-support
 * control classes, option sets, an interconnect that records each delivery and hands it straight
 * on, one processing element per static instruction, and a runner that forks a child and captures
 * its output. RunMachine drives one whole run in a fixed order: Prepare, loading, SetUpSimulation,
 * the optional beforeRun hook, RunSimulation, the optional afterRun hook, then Finish. The
 * interconnect relies on the elements table that SetupApplications fills, indexing it by the tag's
 * asid and the instruction's id. The statistics printer is rebuilt each time the output channels
 * are redirected.
 */
#include "DriverTestMachine.h"

#include <fcntl.h>
#include <unistd.h>

#include "Core/StatsPrinter.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/File.h"
#include "Util/SimOutput.h"
#include "tests/Support/Fixtures.h"
#include "tests/Support/Options.h"
#include "tests/Support/TestOpcodes.h"

namespace drivertest {

std::string Fixture(const std::string& name) { return testsupport::FixturePath("driver_" + name + ".fx"); }
std::string CallsProgram() { return DRIVER_CALLS_ELF; }

// The static flag makes every later call return at once, so tests can call this freely; the
// replacements come after InitializeInstructionSet so that they overwrite the classes it
// registered.
void SetUpIsa() {
  static bool done = false;
  if (done) return;
  done = true;
  InitializeInstructionSet();
  using namespace testsupport;
  InstructionFactory::Replace(OP_func_start, "TestSource", &CreateOpcodeClass<TestSource>);
  InstructionFactory::Replace(OP_isret, "TestReturn", &CreateOpcodeClass<TestReturn>);
  InstructionFactory::Replace(OP_stub_receive, "TestPass", &CreateOpcodeClass<TestPass>);
  InstructionFactory::Replace(OP_stub_send, "TestPass", &CreateOpcodeClass<TestPass>);
  InstructionFactory::Replace(OP_sink, "TestSink", &CreateOpcodeClass<TestSink>);
  // A printer is made only when none exists yet, so an earlier one (for instance from
  // CapturedChannels) is kept.
  if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
}

OptionSet Options(const std::vector<std::pair<std::string, std::string>>& pairs) {
  return testsupport::EntryOptions(pairs);
}

TestInterconnect::TestInterconnect(TestMachine* m) : AbstractInterconnect(m, "interconnect"), machine(m) {}

// Each message is recorded as plain facts before it is forwarded; the value is copied only for
// data values (Class() is Trellis::Value) and stays 0 otherwise, and a null source marks a
// delivery from outside.
void TestInterconnect::ReceiveMessage(MessageConstRef m) {
  TrellisMessageConstRef tm = m.downcast_or_abort<TrellisMessage>();
  Delivery d{tm->dst.dst, tm->dst.inputNumber, tm->value->Class() == Trellis::Value, 0, tm->value->tag,
             tm->src.src == nullptr, tm->metaData.latencyCounted};
  if (d.isData) d.value = tm->value.static_downcast<TrellisDataValue>()->value;
  delivered.push_back(d);
  machine->LogMessage(tm);
  TrellisNetworkedComponent* dst = tm->dst.dst;
  if (dst->IsA(Trellis::InstructionState)) {
    InstructionState* inst = static_cast<InstructionState*>(dst);
    // An instance with no processing element yet is attached to elements[asid][static id]; .at
    // throws std::out_of_range when either index is beyond the table, so SetupApplications must
    // have run for this application.
    if (inst->currentProcessingElement == nullptr)
      machine->elements.at(static_cast<std::size_t>(tm->value->tag.asid)).at(static_cast<std::size_t>(inst->inst->id))
          ->AddInstruction(inst);
  }
  // Forwarding comes last, so the destination already has its element when it handles the message.
  dst->ReceiveMessage(m);
}

TestMachine::TestMachine(OptionSet options) : DriverDouble(std::move(options)) {}

TestMachine::~TestMachine() {}

void TestMachine::BuildComponents() {
  interconnect = MakeChild<TestInterconnect>(this);
  // The interconnect doubles as the machine's orb, so the machine and the elements send through
  // the same recorder.
  orb = interconnect;
}

void TestMachine::BuildStoreBuffer(Application* app) {
  // One memory interface per application, named by its application id, e.g. "memoryInterface1" for
  // application 1.
  app->memoryInterface = MakeChild<MemoryInterface>(this, this, "memoryInterface" + std::to_string(app->applicationID));
}

// Rows follow the order of applications and columns the order of instructions, so element k of a
// row serves instruction k; ReceiveMessage picks the row by the tag's asid.
void TestMachine::SetupApplications() {
  for (Application* a : applications) {
    std::vector<TestElement*> row;
    for (std::size_t k = 0; k < a->instructions->instructions.size(); k++) {
      TestElement* pe =
          MakeChild<TestElement>(this, "element" + std::to_string(a->applicationID) + "-" + std::to_string(k));
      pe->Simulator(this);
      pe->location = Location(static_cast<unsigned>(a->applicationID), static_cast<unsigned>(k));
      pe->orb = interconnect;
      row.push_back(pe);
    }
    elements.push_back(row);
  }
}

void TestMachine::Prepare() {
  Initialize();
  BuildComponents();
}

// Scans every recorded delivery in order and keeps only data values sent to an InstructionState of
// that static id and application; non-instruction destinations and non-data tokens are skipped.
std::vector<uint64_t> TestMachine::ValuesTo(long app, InstructionID id) const {
  std::vector<uint64_t> r;
  for (const TestInterconnect::Delivery& d : interconnect->delivered) {
    if (!d.dst->IsA(Trellis::InstructionState)) continue;
    InstructionState* s = static_cast<InstructionState*>(d.dst);
    if (s->inst->id != id || d.tag.asid != app || !d.isData) continue;
    r.push_back(d.value);
  }
  return r;
}

namespace {
// A printer over the channels as they stand now, in place of the one before.
void RenewStatsPrinter() {
  delete StatsContainer::output;
  StatsContainer::output = new StatsPrinter("");
}
}  // namespace

// The capture member is built before the body runs, so the new printer is created while the
// channels are captured.
CapturedChannels::CapturedChannels() : capture(testsupport::kAllChannels, testsupport::RestoreTo::Stderr) {
  RenewStatsPrinter();
}

CapturedChannels::~CapturedChannels() { RenewStatsPrinter(); }

}  // namespace drivertest

#include <sys/wait.h>

namespace drivertest {

using testsupport::ReadFile;

// Both temporary names come from mkstemp templates; stdio is flushed before fork so that output
// still buffered in the parent is not written a second time by the child.
ChildResult RunInChild(const std::function<int()>& body) {
  char outName[] = "/tmp/driver-out-XXXXXX";
  char errName[] = "/tmp/driver-err-XXXXXX";
  int outFd = mkstemp(outName);
  int errFd = mkstemp(errName);
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    // Standard output and error go to the temporary files, and the four simulator channels plus a
    // fresh statistics printer are pointed at the redirected standard error.
    dup2(outFd, 1);
    dup2(errFd, 2);
    SimOutput::SetErr(stderr);
    SimOutput::SetPrint(stderr);
    SimOutput::SetTrace(stderr);
    SimOutput::SetDebug(stderr);
    RenewStatsPrinter();
    int code = body();
    fflush(nullptr);
    // _exit does not flush stdio, so the flush just before it is what gets the child's printf
    // output into the file.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ChildResult r;
  // A normal exit gives its code; a killed child gives 128 plus the signal, e.g. 134 for SIGABRT
  // (6).
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(outName);
  r.err = ReadFile(errName);
  close(outFd);
  close(errFd);
  unlink(outName);
  unlink(errName);
  return r;
}

// With an empty fxFile the applications come from the options through LoadApplications(environ);
// otherwise argv is turned into a null-terminated array, the environment holds only TERM=dumb, and
// argv.at(0) names the executable (throwing if argv is empty).
int RunMachine(const std::vector<std::pair<std::string, std::string>>& options, const std::string& fxFile,
               const std::vector<std::string>& argv, const std::function<void(TestMachine&)>& beforeRun,
               const std::function<int(TestMachine&)>& afterRun) {
  SetUpIsa();
  TestMachine* m = new TestMachine(Options(options));
  m->Prepare();
  if (fxFile.empty()) {
    m->LoadApplications(environ);
  } else {
    std::vector<const char*> args;
    for (const std::string& a : argv) args.push_back(a.c_str());
    args.push_back(nullptr);
    const char* env[] = {"TERM=dumb", nullptr};
    // A failed load returns 1 without setting up or running the simulation.
    if (!m->LoadExecutable(fxFile.c_str(), argv.at(0).c_str(), args.data(), env)) return 1;
  }
  m->SetUpSimulation();
  if (beforeRun) beforeRun(*m);
  m->RunSimulation();
  // afterRun sees the machine before Finish; its result becomes the return value, 0 when there is
  // no hook.
  int code = afterRun ? afterRun(*m) : 0;
  m->Finish();
  return code;
}

}  // namespace drivertest
