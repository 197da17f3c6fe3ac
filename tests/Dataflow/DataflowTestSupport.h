#pragma once
// A small machine for the core's tests: a simulator with applications, an
// interconnect that delivers every message at once (placing an instance on
// the element of its static instruction at the first delivery), one
// processing element per static instruction and a memory interface that
// keeps what it gets. The opcode classes of the tests and the builder of
// decoded programs are the test-support library's.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Dataflow/SimpleProcessingElement.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Ops/OpBase.h"
#include "tests/Support/ProgramBuilder.h"
#include "tests/Support/RecordingSimulator.h"
#include "tests/Support/TestOpcodes.h"

namespace dftest {

// ---- Shared with the other test machines -----------------------------------------

using testsupport::DataOf;
using testsupport::ProgramBuilder;
using testsupport::TestAdd;
using testsupport::TestAdd3;
using testsupport::TestLoad;
using testsupport::TestLoadRequest;
using testsupport::TestOdd;
using testsupport::TestPass;
using testsupport::TestProcessingElement;
using testsupport::TestSend;
using testsupport::TestStore;
using testsupport::TestTwoSets;

// Registers the test classes in place of the real ones: Add, AddI (three
// inputs), func_start/stub_receive/stub_send/isret/nop (pass), is (send),
// ldq (load), stq (store), mnop (two sets), probe (odd).
inline void RegisterTestClasses() { testsupport::RegisterDataflowTestClasses(); }

// A data token of value v tagged (w, t, a).
inline TrellisValue::ConstRef Data(uint64_t v, Wave w, ThreadID t = 0, Asid a = 0) {
  return testsupport::DataToken(v, ValueTag(w, t, a));
}

// ---- The machine ------------------------------------------------------------------

// Keeps every message it receives.
class TestMemoryInterface : public TrellisNetworkedComponent {
 public:
  TestMemoryInterface(Component* parent, const std::string& name) : TrellisNetworkedComponent(parent, name) {}
};

class TestSimulator;

class TestInterconnect : public AbstractInterconnect {
 public:
  TestInterconnect(Component* parent, TestSimulator* sim) : AbstractInterconnect(parent, "interconnect"), sim(sim) {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  // Every message handed over, in order (while record is set; otherwise
  // only counted).
  std::vector<TrellisMessageConstRef> delivered;
  bool record = true;
  uint64_t count = 0;

 private:
  TestSimulator* sim;
};

class TestSimulator : public testsupport::RecordingSimulator {
 public:
  TestSimulator();
  ~TestSimulator() override;

  // Loads a program as a new application: its list, memory interface and
  // one processing element per instruction. Returns the application id.
  long Load(_ENCODED_PROGRAM* program);
  // Makes the domain ready for cycles (after every Load).
  void Start();
  // Sends value to input of instruction id of the application of its asid.
  void Inject(InstructionID id, unsigned input, TrellisValue::ConstRef value);
  // Runs cycles until nothing is scheduled (at most limit cycles).
  void Run(int limit = 50);

  InstructionList* List(long app) { return apps[app].list; }
  Instruction* Inst(long app, InstructionID id) { return apps[app].list->instructions[id]; }

  TestInterconnect* interconnect;
};

}  // namespace dftest
