#pragma once
// The interconnect on a machine of its own: a root domain that answers the
// few services the processing elements and instances ask of a simulator (the
// test-support library's recording simulator), a substrate of 6 x 4 clusters
// (2 x 2 domains of 4 x 2 elements), the uncached processing element, a few
// grid elements built on demand, instruction instances, endpoints of other
// classes, and an interconnect whose placement strategy is a scripted double.
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Isa/InstructionFormat.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Util/OptionSet.h"
#include "tests/Support/Endpoint.h"
#include "tests/Support/RecordingPESimulator.h"
#include "tests/Support/TestOpcodes.h"

namespace ictest {

// The test-support library's recording simulator with the element's
// interface; it records the deliveries (delivered).
class Root : public testsupport::RecordingPESimulator {
 public:
  Root() : uncached(nullptr) { strictInstructionAccounting = false; }

  OspreyProcessingElement* UncachedElement() override { return uncached; }
  Component* ClusterOf(OspreyProcessingElement*) override { return nullptr; }

  UncachedProcessingElement* uncached;
};

// A static instruction with no ports.
using testsupport::BareInstruction;

// A component of another class at a fixed location; it accepts or refuses
// what it is offered, as the test says (refuseUntil), and records the offers
// and what it took.
using testsupport::Endpoint;

// One call of the strategy double.
struct Call {
  OspreyInstructionState* inst;
  Cycle cycle;
};

// The answer the double gives to the next call.
struct Answer {
  OspreyPlacementStrategy::RequestResult result;
  std::vector<Location> locations;
  std::vector<OspreyInstructionState*> instances;  // empty: the asked instance
  std::vector<OspreyInstructionState*> evict;
};

class TestInterconnect : public OspreyInterconnect {
 public:
  TestInterconnect(Component* parent) : OspreyInterconnect(parent, "orb") {}

  void CountMessage(const TrellisMessageConstRef&) override { ++counted; }
  OspreyPlacementStrategy::RequestResult RequireInstruction(OspreyInstructionState* inst,
                                                            const TrellisMessageConstRef&,
                                                            LocationVector& newLocations,
                                                            InstanceVector& newInstructions,
                                                            InstanceVector& oldInstructions) override {
    calls.push_back(Call{inst, GetDomain()->CurrentCycle});
    // The list form empties the three lists first.
    newInstructions.clear();
    oldInstructions.clear();
    newLocations.clear();
    if (answers.empty()) {
      ADD_FAILURE() << "the strategy was asked with no answer scripted";
      return OspreyPlacementStrategy::ALREADY_PRESENT;
    }
    Answer a = answers.front();
    answers.pop_front();
    // A deferral loads and evicts nothing.
    if (a.result == OspreyPlacementStrategy::PLACEMENT_DEFERRED) return a.result;
    newLocations = a.locations;
    newInstructions = a.instances.empty() ? std::vector<OspreyInstructionState*>{inst} : a.instances;
    oldInstructions = a.evict;
    return a.result;
  }
  bool TracingMessages() const override { return tracing; }
  void WriteMessageSend(const Location& from, const Location& to) override {
    traced.push_back(std::make_pair(from, to));
  }

  int counted = 0;
  std::vector<Call> calls;
  std::deque<Answer> answers;
  bool tracing = false;
  std::vector<std::pair<Location, Location>> traced;
};

class Rig {
 public:
  Rig() {
    root.Initialize();
    peOptions = MakeChild<OspreyProcessingElement::Options>(&root);
    orb = MakeChild<TestInterconnect>(&root);
    substrate = MakeChild<OspreySubstrate>(&root, 6, 4, 2, 2, 4, 2);
    root.uncached = MakeChild<UncachedProcessingElement>(&root, peOptions, "UncachedProcessingElement");
    root.uncached->Simulator(&root);
    substrate->uncachedProcessingElement = root.uncached;
    orb->SetSubstrate(substrate);
    encoded = _ENCODED_INSTRUCTION();
    instruction.reset(new BareInstruction(&encoded));
  }

  // The grid element at (column, row), built on first use.
  OspreyProcessingElement* Element(uint32_t column, uint32_t row) {
    const Location l(column, row);
    AbstractProcessingElement* e = substrate->Get(l);
    if (e != nullptr) return static_cast<OspreyProcessingElement*>(e);
    char name[64];
    snprintf(name, sizeof name, "element%02u-%02u", column, row);
    OspreyProcessingElement* pe = MakeChild<OspreyProcessingElement>(&root, peOptions, name);
    pe->SetLocation(l);
    pe->Simulator(&root);
    substrate->Set(l, pe);
    return pe;
  }

  // A new instance, held by the uncached element as the simulator makes it.
  OspreyInstructionState* Instance() {
    OspreyInstructionState* s = MakeChild<OspreyInstructionState>(&root, instruction.get(), nextInstance++, &root);
    root.uncached->AddInstruction(s);
    return s;
  }
  // A new instance already placed on the element at (column, row).
  OspreyInstructionState* PlacedInstance(uint32_t column, uint32_t row) {
    OspreyInstructionState* s = Instance();
    root.uncached->RemoveInstruction(s);
    Element(column, row)->AddInstruction(s);
    s->Place();
    return s;
  }

  TrellisMessageRef Message(TrellisNetworkedComponent* src, TrellisNetworkedComponent* dst,
                            InstructionState* srcInstruction) {
    TrellisValue::ConstRef v(new TrellisDataValue(3, ValueTag(0, 0, 0)));
    TrellisMessageRef m(new TrellisMessage(v, OutputAddress(src, 0), InputAddress(dst, 0)));
    m->srcInstruction = srcInstruction;
    m->metaData.latencyCounted = true;  // no latency statistics here
    return m;
  }
  TrellisMessageRef DataMessage(OspreyInstructionState* src, OspreyInstructionState* dst) {
    return Message(src, dst, src);
  }

  void Start() { root.Finalize(); }
  void RunThrough(Cycle last) {
    while (root.CurrentCycle <= last) root.DoCycle();
  }

  // Before the root, which deletes the instances that refer to it.
  _ENCODED_INSTRUCTION encoded;
  std::unique_ptr<BareInstruction> instruction;
  Root root;
  OspreyProcessingElement::Options* peOptions;
  TestInterconnect* orb;
  OspreySubstrate* substrate;
  long nextInstance = 0;
};

}  // namespace ictest
