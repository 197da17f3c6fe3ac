#pragma once
// A small machine for the tests of the memory operations: one application
// of the base simulator with its memory image, a memory interface and a
// store buffer of the functional core. Instructions are built through the
// factory from records of the tests' own; output 0 of every one is wired to
// input 0 of one receiving instruction, so that the answers of the store
// buffer have somewhere to go. Firing an instruction hands every request it
// writes to the memory interface, as the processing element does, and the
// store buffer performs whatever the interface releases.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Driver/SimpleStoreBuffer.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/OptionSet.h"
#include "tests/Support/DriverDouble.h"
#include "tests/Support/Options.h"

namespace memops {

// Fills the opcode tables and registers the classes once.
void SetUpIsa();

// The record fields that the memory operations read.
struct Fields {
  uint64_t immediate = 0;
  int32_t prev = 0, cur = 1, next = 2, ind = 0;  // the memory link
  int32_t isZeroStore = 0;
  int32_t waveAdvance = 0, threadAdvance = 0;
};

// An instruction built by the factory for opcode from a record with those
// fields and one empty port list per explicit port of its class (in the
// program's flavour); nothing is wired. Null when the opcode has no class.
std::unique_ptr<Instruction> BuildMemoryOp(uint32_t opcode, const Fields& f = Fields());

// The demangled class name.
std::string ClassOf(const Instruction& inst);

// A data token.
TrellisValue::ConstRef Data(uint64_t value, const ValueTag& tag);

// One answer message of the store buffer, as plain facts.
struct Reply {
  InstructionState* dst;
  unsigned input;
  uint64_t value;
  ValueTag tag;
  TrellisNetworkedComponent* src;
  unsigned outputNumber;
};

class TestStoreBuffer : public SimpleStoreBuffer {
 public:
  TestStoreBuffer(Component* parent, const std::string& name) : SimpleStoreBuffer(parent, name) {}
  void NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest>) override {}
  void Reset() override {}
};

using testsupport::HeldOptions;

// The test-support library's base simulator double with the machine above.
class Machine : public testsupport::DriverDouble {
 public:
  Machine();
  ~Machine() override;

  void BuildStoreBuffer(Application* app) override;

  // Adds an instruction of that opcode (id = its position); its output 0
  // feeds input 0 of the receiver.
  Instruction* Add(uint32_t opcode, const Fields& f = Fields());

  // The instance of inst for that thread.
  InstructionState* Instance(Instruction* inst, ThreadID thread = 0);

  // Fires set `set` of inst with data tokens on the given ports, all under
  // tag, and returns the output slots.
  Instruction::OutputSet Fire(Instruction* inst, unsigned set, const std::vector<std::pair<unsigned, uint64_t>>& in,
                              const ValueTag& tag);

  // Sends every request among outputs to the memory interface (after
  // setting its requesting instance, the instance of inst for the request's
  // thread) and lets the store buffer perform everything that the interface
  // releases. Returns the answers, in order.
  std::vector<Reply> Issue(Instruction* inst, const Instruction::OutputSet& outputs);

  // Fire, then Issue.
  std::vector<Reply> Run(Instruction* inst, unsigned set, const std::vector<std::pair<unsigned, uint64_t>>& in,
                         const ValueTag& tag);

  // Performs one request on the application directly through the store
  // buffer (no ordering), the requesting instance being inst's.
  std::vector<Reply> Perform(Instruction* inst, TrellisMemoryRequest::ConstRef request);

  Sparse64BitMemorySpace& Memory() { return *application->memory; }

  Application* application;
  TestStoreBuffer* storeBuffer;
  MemoryInterface* memoryInterface;
  // Instruction 0: an lda whose input 0 receives every answer; its own
  // output 0 has no consumer.
  Instruction* receiver;

 private:
  std::vector<Reply> Drain();
};

// The number of live requests of every kind together (the base's tracker).
uint64_t LiveRequests();

}  // namespace memops
