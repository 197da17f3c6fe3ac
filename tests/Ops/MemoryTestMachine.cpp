/*
 * Gives the memory-operation tests a small machine that builds instructions through the factory,
 * fires them with data tokens and performs their requests. Add builds each operation with its
 * output 0 wired to instruction 0, the receiver, which the constructor places first. Run fires an
 * instruction and hands each request it writes to the memory interface with Issue. Drain then lets
 * the store buffer turn everything the interface releases into reply messages, and Perform skips
 * the interface's ordering by queueing a request as already released.
 */
#include "tests/Ops/MemoryTestMachine.h"

#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>

#include "Core/StatsPrinter.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Isa/IsaTables.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/Flavour.h"
#include "Util/FreeListAllocated.h"
#include "tests/Support/TestOpcodes.h"

namespace memops {

void SetUpIsa() {
  // The static flag makes repeated calls from every builder and each new Machine cheap; a stats
  // printer is installed only when none is set yet.
  static bool done = false;
  if (done) return;
  done = true;
  InitializeInstructionSet();
  if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
}

namespace {

// One record with its port lists; the lists outlive the factory call.
struct Record {
  _EncodedProducerList producers[4] = {};
  _EncodedConsumerList consumers[4] = {};
  _ENCODED_CONSUMER toReceiver[1] = {};
  _ENCODED_INSTRUCTION record{};

  // Port counts come from the ISA tables for the current flavour, so a test must set the flavour
  // before building. Each explicit port gets an empty list, of which at most 4 fit.
  Record(uint32_t opcode, InstructionID id, const Fields& f, bool wireOut0) {
    const bool glider = Flavour::IsGlider();
    record.opcode = opcode;
    record.id = id;
    record.lineno = 100 + id;
    record.immediate = f.immediate;
    record.isZeroStore = f.isZeroStore;
    record.waveAdvanceAmount = f.waveAdvance;
    record.threadAdvanceAmount = f.threadAdvance;
    record.link.epochOrderPrev = f.prev;
    record.link.epochOrder = f.cur;
    record.link.epochOrderNext = f.next;
    record.link.orbitSize = static_cast<OrbitSize>(f.ind);
    record.link.lastStoreSequenceNumber = 0;
    record.inputs.length = IsaTables::Ports(opcode, glider, 0);
    record.inputs.items = producers;
    record.outputs.length = IsaTables::Ports(opcode, glider, 2);
    record.outputs.items = consumers;
    // Instruction 0 is the receiver, so wiring output 0 to inst 0, input 0 routes every answer
    // there; an opcode with no outputs stays unwired.
    if (wireOut0 && record.outputs.length > 0) {
      toReceiver[0].inst = 0;
      toReceiver[0].type = static_cast<InputArgType>(0);
      consumers[0].length = 1;
      consumers[0].items = toReceiver;
    }
  }
};

Instruction* Build(uint32_t opcode, InstructionID id, const Fields& f, bool wireOut0) {
  SetUpIsa();
  // An opcode with no registered class yields null here; Add asserts against that, while
  // BuildMemoryOp passes the null on.
  if (InstructionFactory::Lookup(opcode) == nullptr) return nullptr;
  Record r(opcode, id, f, wireOut0);
  // r goes out of scope on return, so Create must take what it needs from the record during this
  // call.
  return Instruction::Create(&r.record);
}

}  // namespace

std::unique_ptr<Instruction> BuildMemoryOp(uint32_t opcode, const Fields& f) {
  return std::unique_ptr<Instruction>(Build(opcode, 0, f, false));
}

std::string ClassOf(const Instruction& inst) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(inst).name(), nullptr, nullptr, &status);
  // On a demangling failure the mangled name is kept.
  std::string result = status == 0 && name ? name : typeid(inst).name();
  std::free(name);
  return result;
}

TrellisValue::ConstRef Data(uint64_t value, const ValueTag& tag) { return testsupport::DataToken(value, tag); }

Machine::Machine()
    : DriverDouble(testsupport::EntryOptions({}, "memory operation tests")),
      application(nullptr),
      storeBuffer(nullptr),
      memoryInterface(nullptr),
      receiver(nullptr) {
  SetUpIsa();
  application = new Application(0);
  application->Initialize(this);
  applications.push_back(application);
  // The receiver's own output feeds nobody.
  receiver = Build(OP_lda, 0, Fields(), false);
  application->instructions->instructions.push_back(receiver);
}

Machine::~Machine() {}

void Machine::BuildStoreBuffer(Application* app) {
  storeBuffer = MakeChild<TestStoreBuffer>(this, "storeBuffer0");
  storeBuffer->SetSimulator(this);
  // The interface passes what it releases to this store buffer, which performs it on the
  // application's memory.
  memoryInterface = MakeChild<MemoryInterface>(this, this, "memoryInterface0");
  memoryInterface->storeBuffer = storeBuffer;
  app->storeBuffer = storeBuffer;
  app->memoryInterface = memoryInterface;
}

Instruction* Machine::Add(uint32_t opcode, const Fields& f) {
  InstructionList* list = application->instructions;
  // The id is the instruction's index in the list, which the encoded consumer references depend
  // on.
  const InstructionID id = static_cast<InstructionID>(list->instructions.size());
  Instruction* inst = Build(opcode, id, f, true);
  TRELLIS_ASSERT(inst != nullptr);
  list->instructions.push_back(inst);
  // Resolves the encoded port lists against the list, linking output 0 to the receiver added in
  // the constructor.
  inst->MapConsumersAndProducers(list);
  return inst;
}

InstructionState* Machine::Instance(Instruction* inst, ThreadID thread) {
  return GetOrAllocateInstructionInstance(inst, 0, thread);
}

Instruction::OutputSet Machine::Fire(Instruction* inst, unsigned set,
                                     const std::vector<std::pair<unsigned, uint64_t>>& in, const ValueTag& tag) {
  Instruction::InputSet inputs(kPortSlots);
  // Ports not listed stay null, and every token carries the same tag.
  for (const auto& p : in) inputs[p.first] = Data(p.second, tag);
  Instruction::OutputSet outputs(kPortSlots);
  inst->Fire(inputs, set, outputs);
  return outputs;
}

std::vector<Reply> Machine::Drain() {
  std::vector<Reply> replies;
  for (;;) {
    TrellisMemoryRequest::ConstRef r = memoryInterface->ConsumeReadyOperation();
    // A null request means the interface has nothing more released.
    if (r.isNull()) break;
    SimpleStoreBuffer::MessageList messages;
    storeBuffer->GenerateResponseMessages(r, application, messages);
    for (const TrellisMessageConstRef& m : messages) {
      Reply reply{static_cast<InstructionState*>(m->dst.dst), m->dst.inputNumber, 0, m->value->tag, m->src.src,
                  m->src.outputNumber};
      // Only data values carry a number; any other reply keeps value 0.
      if (m->value->Class() == Trellis::Value) reply.value = m->value.static_downcast<const TrellisDataValue>()->value;
      replies.push_back(reply);
    }
  }
  return replies;
}

std::vector<Reply> Machine::Issue(Instruction* inst, const Instruction::OutputSet& outputs) {
  for (const TrellisValue::Ref& v : outputs) {
    if (v.isNull() || !v->IsA(Trellis::MemoryRequest)) continue;
    TrellisMemoryRequest::ConstRef r = v.static_downcast<const TrellisMemoryRequest>();
    // The requesting instance comes from the request's own thread, which may differ from the
    // firing's, as with a thread destroy in thread 5.
    r->state = Instance(inst, r->tag.thread);
    RefCount::Reference<const TrellisMessage> m =
        NewMessage(r, OutputAddress(nullptr, 0), InputAddress(memoryInterface, 0), nullptr);
    memoryInterface->Handle(m);
  }
  return Drain();
}

std::vector<Reply> Machine::Run(Instruction* inst, unsigned set, const std::vector<std::pair<unsigned, uint64_t>>& in,
                                const ValueTag& tag) {
  return Issue(inst, Fire(inst, set, in, tag));
}

std::vector<Reply> Machine::Perform(Instruction* inst, TrellisMemoryRequest::ConstRef request) {
  request->state = Instance(inst, request->tag.thread);
  // Pushing onto readyRequests skips Handle, so no wave order or pairing of store halves applies.
  memoryInterface->readyRequests.push_back(request);
  return Drain();
}

uint64_t LiveRequests() { return AllocationTracker<TrellisMemoryRequest>::liveInstances; }

}  // namespace memops
