#pragma once
// The processing element's test rig: a simulator double that is the domain
// root, implements the element's interface to the simulator and records
// what the element reports (the test-support library's); a test domain with elements built as the
// machine builder builds them; a holder element for unplaced instances; a
// cluster double that accepts or rejects each offered message on command
// and can deliver buffered messages into an element's input ports. The
// program builder and opcode classes are the test-support library's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/MessageBuffer.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "tests/Support/Options.h"
#include "tests/Support/ProgramBuilder.h"
#include "tests/Support/RecordingPESimulator.h"
#include "tests/Support/TestOpcodes.h"

namespace petest {

using testsupport::ProgramBuilder;
using testsupport::TestFork;
using testsupport::TestTc;

// The dataflow tests' classes, plus tc (TestTc) and cmoveq (TestFork).
inline void RegisterClasses() { testsupport::RegisterElementTestClasses(); }

TrellisValue::ConstRef Data(uint64_t v, Wave w, ThreadID t = 0, Asid a = 0);

class ClusterDouble : public ClockedComponent {
 public:
  struct Offer {
    Cycle cycle;
    TrellisMessageConstRef message;
    bool accepted;
  };
  explicit ClusterDouble(Component* parent) : ClockedComponent(parent, "cluster") {}
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }

  // Hands m to input `input` of pe as the cluster does: a buffered message
  // into the port, the element answering in its receive phase.
  void Deliver(OspreyProcessingElement* pe, unsigned input, const TrellisMessageConstRef& m);
  // Hands m to the port unbuffered.
  void DeliverPlain(OspreyProcessingElement* pe, unsigned input, const TrellisMessageConstRef& m);

  // Decides every offer; accepts all by default.
  std::function<bool(const TrellisMessageConstRef&)> decide;
  std::vector<Offer> offers;
  std::vector<std::unique_ptr<MessageBuffer>> deliveryBuffers;
};

// The test-support library's recording simulator with the element's
// interface (its options magicData, magicMemory, maxOpenWaves; its records
// executions, deliveries, resets, magicMemoryMessages, conflicts,
// domainExecuted, the trellis counts and openStoreBuffers), the root of the
// test domain.
class SimDouble : public testsupport::RecordingPESimulator {
 public:
  // options: pairs such as {"-sim/PE/queueLength", "16"}.
  explicit SimDouble(const std::vector<std::pair<std::string, std::string>>& options = {});
  ~SimDouble() override;

  // A grid element of the test domain, built as the machine builder builds one.
  OspreyProcessingElement* AddPE(unsigned column, unsigned row);
  long Load(_ENCODED_PROGRAM* program);
  // Makes the domain ready for cycles (after the elements and programs).
  void Start() { Finalize(); }
  // One cycle; the cycle that runs is CurrentCycle before the call.
  void Step() { DoCycle(); }
  void Run(int cycles) {
    for (int i = 0; i < cycles; ++i) DoCycle();
  }

  OspreyInstructionState* Instance(InstructionID id, ThreadID thread = 0, long app = 0);
  // Moves the instance from wherever it is onto pe and places it.
  void Place(OspreyInstructionState* inst, OspreyProcessingElement* pe, bool prefetch = false);
  // Takes it off its grid element as the strategies do.
  void Evict(OspreyInstructionState* inst);
  // A token message for input `input` of the instance that the value reaches.
  TrellisMessageRef Token(InstructionID id, unsigned input, TrellisValue::ConstRef value);
  // The token handed at once to the element that holds its instance.
  TrellisMessageRef Send(InstructionID id, unsigned input, TrellisValue::ConstRef value);

  // ---- The machine's facts ----
  OspreyProcessingElement* UncachedElement() override { return uncached; }
  Component* ClusterOf(OspreyProcessingElement*) override { return cluster; }

  OspreyProcessingElement::Options* peOptions;
  Component* domain;
  Component* uncachedDomain;
  OspreyProcessingElement* uncached;
  ClusterDouble* cluster;
  // The applications' lists and memory interfaces, by application id.
  std::vector<InstructionList*> lists;
  std::vector<MemoryInterface*> memories;
};

}  // namespace petest

namespace petest {

// The program every test runs, and a machine of one or two elements.
//   pass  nop     in0 -> out0 -> sink0
//   pass2 nop     in0 -> out0 -> sink0
//   add   Add     in0, in1 -> out0 -> sink0
//   tc    tc      in0 (thread), in1 -> out0 -> sink0
//   fork  cmoveq  in0 -> out0 -> sink0, sink1, sink2; out1 -> sink3
//   load  ldq     in0 (address) -> out1 (request); in1 (reply) -> out0 -> sink0
//   sink0..sink3  nop without consumers
//   src   nop, the producer of every input above (never fed)
struct Machine {
  enum { pass, pass2, add, tc, fork, load, sink0, sink1, sink2, sink3, src, kCount };

  explicit Machine(const std::vector<std::pair<std::string, std::string>>& options = {}, unsigned elements = 1,
                   unsigned applications = 1);

  // The instance that `value` reaches at input `input` of instruction id,
  // placed on element `element` (a hit on its first execution unless
  // `miss`).
  OspreyInstructionState* At(int id, unsigned input, const TrellisValue::ConstRef& value, unsigned element = 0,
                             bool miss = false);
  // Places the instance of id for that thread (and application) on the element.
  OspreyInstructionState* PlaceInstance(int id, ThreadID thread, unsigned element = 0, long app = 0,
                                        bool miss = false);
  // Sends value to input `input` of instruction id, at once, to the element
  // that holds the instance (matched at that element's next start phase).
  TrellisMessageRef Send(int id, unsigned input, const TrellisValue::ConstRef& value) {
    return sim->Send(id, input, value);
  }
  // The data values offered to the cluster in cycle c (every cycle when c is 0).
  std::vector<uint64_t> Offered(Cycle c = 0) const;
  std::vector<Cycle> OfferCycles() const;

  std::vector<std::unique_ptr<ProgramBuilder>> programs;
  std::unique_ptr<SimDouble> sim;
  std::vector<OspreyProcessingElement*> pe;
};

}  // namespace petest
