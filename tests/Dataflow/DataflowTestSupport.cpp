/*
 * Builds the small machine the dataflow tests run on. The simulator initializes itself and then
 * makes one interconnect. Each Load adds an application with its memory interface and one
 * processing element per static instruction, all wired to that interconnect. Inject places a value
 * on an instance through the interconnect, which records or counts each message. At its first
 * delivery, the interconnect puts the instance on its instruction's element before handing the
 * message on. Start must follow every Load, and Run then steps cycles until no work is left.
 */
#include "DataflowTestSupport.h"

#include "Util/OptionSet.h"

namespace dftest {

// ---- The machine ------------------------------------------------------------------

void TestInterconnect::ReceiveMessage(MessageConstRef m) {
  // Anything other than a TrellisMessage aborts the run.
  TrellisMessageConstRef tm = m.downcast_or_abort<TrellisMessage>();
  if (record) delivered.push_back(tm);
  else ++count;
  TrellisNetworkedComponent* dst = tm->dst.dst;
  // An instance that has no element yet is added to the element with its instruction's id, in the
  // application named by the value's asid. This happens before delivery, so the instance already
  // sits on an element when it receives the message.
  if (dst->IsA(Trellis::InstructionState)) {
    InstructionState* inst = static_cast<InstructionState*>(dst);
    if (inst->currentProcessingElement == nullptr)
      sim->apps[tm->value->tag.asid].elements[inst->inst->id]->AddInstruction(inst);
  }
  dst->ReceiveMessage(m);
}

TestSimulator::TestSimulator() {
  // The simulator is initialized before the interconnect child is made under it.
  Initialize();
  interconnect = MakeChild<TestInterconnect>(this, this);
}

TestSimulator::~TestSimulator() {}

long TestSimulator::Load(_ENCODED_PROGRAM* program) {
  // The id is taken before NewApplication grows apps, so it equals the new application's index;
  // the first Load returns 0.
  const long id = static_cast<long>(apps.size());
  NewApplication().memory = MakeChild<TestMemoryInterface>(this, "memory" + std::to_string(id));
  LoadProgram(id, program);
  for (size_t k = 0; k < apps.back().list->instructions.size(); ++k) {
    TestProcessingElement* pe =
        MakeChild<TestProcessingElement>(this, "element" + std::to_string(id) + "-" + std::to_string(k));
    pe->Simulator(this);
    // Element k of application id sits at location (id, k). For example, the third element of
    // application 1 is at (1, 2).
    pe->location = Location(static_cast<unsigned>(id), static_cast<unsigned>(k));
    pe->orb = interconnect;
    apps.back().elements.push_back(pe);
  }
  return id;
}

void TestSimulator::Start() { Finalize(); }

void TestSimulator::Inject(InstructionID id, unsigned input, TrellisValue::ConstRef value) {
  Instruction* inst = Inst(value->tag.asid, id);
  InstructionState* state = GetOrAllocateDstInstructionInstance(inst, input, value);
  // The message has no source output, (nullptr, 0), and goes straight to the interconnect instead
  // of through an element.
  TrellisMessageRef m = NewMessage(value, OutputAddress(nullptr, 0), InputAddress(state, input), nullptr);
  interconnect->ReceiveMessage(m);
}

void TestSimulator::Run(int limit) {
  for (int i = 0; i < limit; ++i) {
    DoCycle();
    // At least one cycle runs. The loop stops after the first cycle that leaves no work, or after
    // limit cycles.
    if (!WorkToDo()) break;
  }
}

}  // namespace dftest
