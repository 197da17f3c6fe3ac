// The definitions of AbstractProcessingElement.h. The base of every
// processing element.
#include "Trellis/Dataflow/AbstractProcessingElement.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ios>
#include <utility>

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/FunctionInfo.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Util/SimOutput.h"

namespace {
// The program counters (after the first, up to the last) whose firings
// glider traces in full.
constexpr unsigned long long kTraceWindowFirst = 0x120049DF0ull;
constexpr unsigned long long kTraceWindowLast = 0x120049FECull;
}  // namespace

AbstractProcessingElement::AbstractProcessingElement(Component* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name), simulator(nullptr) {
  JoinClass(Trellis::InstanceOrElement);
  // A processing element is a member of both classes, so checks for either one accept it.
  JoinClass(Trellis::ProcessingElement);
}

AbstractProcessingElement::~AbstractProcessingElement() {}

void AbstractProcessingElement::SetLocation(const Location& l) { location = l; }

void AbstractProcessingElement::EnqueueOutputMessage(const Fireable::Ref&, TrellisMessageConstRef m) {
  // Sending with no interconnect is fatal instead of dropping the token.
  if (orb == nullptr) SIM_CRASH("Processing element %s has no interconnect\n", FullName().c_str());
  // This goes through SendToken, whose default converts the message and calls ReceiveMessage; an
  // interconnect may replace it.
  orb->SendToken(std::move(m));
}

TrellisNetworkedComponent* AbstractProcessingElement::GetMemoryInterface(long application) {
  // Valid applications are 0 to ApplicationCount()-1: with 2 loaded, -1 and 2 are fatal, while 0
  // and 1 return that application's memory interface.
  if (application < 0 || static_cast<std::size_t>(application) >= simulator->ApplicationCount())
    SIM_CRASH("A memory request names application %ld; only %zu applications are loaded\n", application,
              simulator->ApplicationCount());
  return simulator->ApplicationMemoryInterface(application);
}

bool AbstractProcessingElement::DoStartCycle() {
  // Matching comes first, so an operand set completed by this cycle's messages fires in the same
  // cycle.
  ProcessIncomingMessages();
  ExecuteInstructions();
  return true;
}

AbstractProcessingElement::Fireable::Ref AbstractProcessingElement::NewFireable(
    InstructionState* i, Instruction::InputSet&& in, const QueueLocationList& inputLocations,
    unsigned invocationSet, const ArrivalInterval& arrivalInfo) {
  return Fireable::Make(i, std::move(in), inputLocations, invocationSet, arrivalInfo);
}

void AbstractProcessingElement::EnqueueFireable(Fireable::Ref f) { fireQueue.push_back(std::move(f)); }

void AbstractProcessingElement::ProcessIncomingMessages() {
  // Between tokens every slot of both scratch sets is empty: a match fills
  // (and this loop empties again) only the slots of its set's inputs.
  QueueLocationList& matches = matchScratch;
  // The scratch sets are sized once to kPortSlots and reused by later calls, so each token costs
  // no allocation.
  if (matches.size() != kPortSlots) matches.assign(kPortSlots, InstructionInputQueue::iterator());
  Instruction::InputSet& inputs = inputScratch;
  if (inputs.size() != kPortSlots) inputs.assign(kPortSlots, TrellisValue::ConstRef());
  for (std::size_t next = 0; next < receivedMessages.size(); ++next) {
    // Flight data is recorded for every received message, including ones that complete no match.
    RecordRecievedAsFlightData(receivedMessages[next]);
    // Only token messages reach a processing element (glider checks each
    // one as it is received). The queue holds the message until the end.
    const TrellisMessage* m = static_cast<const TrellisMessage*>(receivedMessages[next].get());
    if (SIM_IF_TRACE(AbstractProcessingElement)) {
      std::string a, b;
      SimOutput::_Trace(true, __FILE__, __LINE__, "PE Got %s @ %s\n", m->ToString(a), location.ToString(b));
    }
    InstructionState* inst = nullptr;
    // The destination must be an InstructionState; anything else leaves inst null and fails the
    // assert.
    if (m->dst.dst != nullptr && m->dst.dst->IsA(Trellis::InstructionState))
      inst = static_cast<InstructionState*>(m->dst.dst);
    TRELLIS_ASSERT(inst);
    unsigned input = m->dst.inputNumber;
    if (input >= Instruction::inCount)
      SIM_CRASH("Message to input %u of %s: an instruction has four inputs\n", input, inst->Name().c_str());
    const TrellisValue::ConstRef& value = m->value;
    // The value is queued before Match runs, so Match can pair it with operands already waiting in
    // the other queues.
    inst->EnqueueValue(static_cast<Instruction::InputType>(input), value);

    unsigned whichInvocationSet = 0;
    // Match picks the invocation set and, for that set's inputs, leaves in matches the queue
    // positions of the operands it found.
    const bool complete = inst->Match(inst->inputQueues, value, static_cast<Instruction::InputType>(input),
                                      whichInvocationSet, matches);
    const std::vector<uint32_t>& setInputs = inst->inst->invocationSets[whichInvocationSet].inputs;
    if (!complete) {
      // A failed match may have found some of its set's inputs.
      for (uint32_t k : setInputs) matches[k] = InstructionInputQueue::iterator();
      continue;
    }
    // The cycles over which the set's operands arrived, from the first to the last.
    ArrivalInterval arrival;
    bool first = true;
    for (uint32_t k : setInputs) {
      const Cycle at = inst->inputQueues[k].arrival(matches[k]);
      arrival.start = first ? at : std::min(arrival.start, at);
      arrival.end = first ? at : std::max(arrival.end, at);
      first = false;
      // take removes the operand from its queue, so it cannot take part in another match.
      inputs[k] = inst->inputQueues[k].take(matches[k]);
    }
    // The input set is moved into the new record along with the matched positions.
    EnqueueFireable(NewFireable(inst, std::move(inputs), matches, whichInvocationSet, arrival));
    // The record took the values, or copied them; either way in's slots are
    // emptied here (it may also have come back with another width).
    if (inputs.size() != kPortSlots) inputs.assign(kPortSlots, TrellisValue::ConstRef());
    for (uint32_t k : setInputs) {
      inputs[k] = TrellisValue::ConstRef();
      matches[k] = InstructionInputQueue::iterator();
    }
  }
  // The messages stay alive until every token has been matched, and only then is the list cleared.
  receivedMessages.clear();
}

void AbstractProcessingElement::ExecuteInstructions() {
  // size() is read on every pass, so a record enqueued while instructions execute also runs in
  // this cycle.
  for (std::size_t k = 0; k < fireQueue.size(); ++k) {
    // Held outside the queue while it runs (the queue may grow and move
    // meanwhile), and put back: the queue still lets go of it at the end.
    Fireable::Ref f(std::move(fireQueue[k]));
    ExecuteOneInstruction(f);
    fireQueue[k] = std::move(f);
  }
  // Clearing releases every record that ran this cycle.
  fireQueue.clear();
}

void AbstractProcessingElement::ExecuteOneInstruction(const Fireable::Ref& f) {
  InstructionState* state = f->inst;
  Instruction* inst = state->inst;
  // Fire fills the record's output set from its input set.
  state->Fire(f->inputSet, f->invocationSet, f->outputSet);
  // The window excludes its first program counter and includes its last.
  if (inst->pc > kTraceWindowFirst && inst->pc <= kTraceWindowLast) TraceWindow(f);
  // The output of a stub_receive that belongs to a stub goes to the simulator instead of to
  // consumers, and a missing value there is fatal.
  if (inst->stubID != 0 && inst->opcode == OP_stub_receive) {
    if (f->outputSet[0].isNull())
      SIM_CRASH("Instruction %ld (stub_receive of stub %ld) produced no value\n", static_cast<long>(inst->id),
                static_cast<long>(inst->stubID));
    simulator->ReceiveStubValue(inst, f->outputSet[0]);
  } else {
    DistributeOutputs(f);
  }
  if (SIM_IF_TRACE(AbstractProcessingElement)) TraceFiring(f);
  // Charged to the application whose tokens fired.
  RecordInstructionExecution(f, f->Application());
}

// Any call to this method fails the assert.
void AbstractProcessingElement::RemoveInputsFromQueues(const Fireable::Ref&) { TRELLIS_ASSERT(0); }

// ---- Distributing outputs -----------------------------------------------------

void AbstractProcessingElement::DistributeOutputs(const Fireable::Ref& f) {
  const Instruction* inst = f->inst->inst;
  // Only slots that are both declared and produced are sent: with 3 declared outputs and 2
  // produced slots, only outputs 0 and 1.
  const std::size_t n = std::min<std::size_t>(inst->outputs.size(), f->outputSet.size());
  for (unsigned i = 0; i < n; ++i) {
    const TrellisValue::Ref& v = f->outputSet[i];  // the record holds it throughout
    // A null slot means nothing is sent on that output.
    if (v.isNull()) continue;
    switch (v->Class()) {
      case Trellis::Value:
        SendDataValue(f, v, i);
        break;
      case Trellis::IndirectValue:
        SendIndirectValue(f, v, i);
        break;
      default: {
        // Any other class must be a memory request, and a store half is allowed only when the
        // simulator decouples stores.
        const MemoryRequestKind kind = KindOfMemoryRequest(v->Class());
        if (!kind.isRequest) SIM_CRASH("Unknown message type");
        if (kind.isStoreHalf) TRELLIS_ASSERT(simulator->DecoupleStores());
        SendValueToMemory(f, v.static_downcast<TrellisMemoryRequest>(), i);
      }
    }
  }
}

void AbstractProcessingElement::SendIndirectValue(const Fireable::Ref& f, const TrellisValue::Ref& v, unsigned i) {
  const TrellisIndirectValue* vv = static_cast<const TrellisIndirectValue*>(v.get());
  const Instruction* sender = f->inst->inst;
  TRELLIS_ASSERT(vv->value.isValid() && vv->value->Class() == Trellis::Value);
  TrellisDataValue::ConstRef carried = vv->value.static_downcast<TrellisDataValue>();
  // The target application comes from the carried value's asid and must be a loaded one.
  const long application = carried->tag.asid;
  if (application < 0 || static_cast<std::size_t>(application) >= simulator->ApplicationCount())
    SIM_CRASH("%ld Sending to application %ld, which is not loaded", static_cast<long>(sender->id), application);
  InstructionList* L = simulator->ApplicationInstructions(application);
  // The immediate is read as 32 bits and then signed, so 0xFFFFFFFF gives an offset of -1.
  const int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(vv->immediate));
  const int64_t size = static_cast<int64_t>(L->instructions.size());
  int32_t id;
  // The destination is named in one of three ways: by instruction id, by function PC (the
  // function's first source instruction), or by instruction PC; the offset is added in each case.
  if (vv->addressType == TrellisIndirectValue::UseID) {
    // A dstID of -255 sends no message and hands the value to CatchFluxionOutput instead.
    if (vv->dstID == -255) {
      simulator->CatchFluxionOutput(f->inst, carried);
      return;
    }
    // The sum is done in unsigned arithmetic so it wraps instead of overflowing a signed type:
    // dstID 10 with offset -1 gives 9.
    id = static_cast<int32_t>(static_cast<uint32_t>(vv->dstID) + static_cast<uint32_t>(offset));
    // Ids from 0 to size-1 are accepted; a negative result from wrap-around is caught here as
    // well.
    if (id < 0 || id >= size) {
      std::string where;
      SIM_CRASH("Instruction %ld (%s) sends to instruction %ld + %ld = %ld, outside the program's %lld "
                "instructions\n",
                static_cast<long>(sender->id), sender->ToString(where), static_cast<long>(vv->dstID),
                static_cast<long>(offset), static_cast<long>(id), static_cast<long long>(size));
    }
  } else if (vv->isFunctionPC) {
    auto it = L->functionsByPC.find(vv->dstPC);
    if (it == L->functionsByPC.end())
      SIM_CRASH("%d Sending to missing function @ 0x%llx", static_cast<int>(sender->id),
                static_cast<unsigned long long>(vv->dstPC));
    FunctionInfo* fn = it->second;
    if (fn->sources.empty())
      SIM_CRASH("%d Sending to function %s @ 0x%llx, which has no source instructions",
                static_cast<int>(sender->id), fn->name.c_str(), static_cast<unsigned long long>(vv->dstPC));
    id = static_cast<int32_t>(static_cast<uint32_t>(fn->sources[0]->id) + static_cast<uint32_t>(offset));
    if (id < 0 || id >= size)
      SIM_CRASH("%d Sending to function %s @ 0x%llx + %ld: instruction %ld is outside the program",
                static_cast<int>(sender->id), fn->name.c_str(), static_cast<unsigned long long>(vv->dstPC),
                static_cast<long>(offset), static_cast<long>(id));
  } else {
    auto it = L->instructionsByPC.find(vv->dstPC);
    if (it == L->instructionsByPC.end())
      SIM_CRASH("%d Sending to missing Instruction by PC.", static_cast<int>(sender->id));
    id = static_cast<int32_t>(static_cast<uint32_t>(it->second->id) + static_cast<uint32_t>(offset));
    if (id < 0 || id >= size)
      SIM_CRASH("%d Sending to Instruction by PC 0x%llx + %ld: instruction %ld is outside the program",
                static_cast<int>(sender->id), static_cast<unsigned long long>(vv->dstPC),
                static_cast<long>(offset), static_cast<long>(id));
  }
  Instruction* destination = L->instructions[id];
  // An empty instruction slot drops the value without an error.
  if (destination == nullptr) return;
  // A new TrellisDataValue built from the carried value is what gets sent, not the indirect
  // wrapper.
  TrellisValue::Ref copy(new TrellisDataValue(carried));
  TRELLIS_ASSERT(copy.isValid());
  // An indirect send always targets input 0 of the destination instance.
  SendValueToID(f, destination, copy, i);
}

void AbstractProcessingElement::SendDataValue(const Fireable::Ref& f, const TrellisValue::Ref& v, unsigned outputNumber) {
  // The scratch list is taken for the call: a derived element's
  // EnqueueOutputMessage may send again from this element.
  MessageList messages;
  // The member list is swapped out for the call, so a nested send gets an empty scratch list and
  // does not clobber this one.
  messages.swap(messageScratch);
  // GenerateOutputMessages clears the list and then adds one message per consumer.
  GenerateOutputMessages(simulator, this, f->inst, v, outputNumber, messages);
  for (TrellisMessageConstRef& m : messages) {
    RecordCreationAsFlightData(m);
    EnqueueOutputMessage(f, std::move(m));
  }
  messages.clear();
  // The list is cleared and then swapped back, so the scratch list keeps its capacity for the next
  // send.
  messages.swap(messageScratch);
}

void AbstractProcessingElement::GenerateOutputMessages(DataflowSimulator* simulator, TrellisNetworkedComponent* src,
                                                       InstructionState* srcInst, const TrellisValue::Ref& v,
                                                       unsigned outputNumber, MessageList& outputMessages) {
  const Instruction* inst = srcInst->inst;
  // The output number must be one the instruction declares; any other is fatal.
  TRELLIS_ASSERT(outputNumber < inst->outputs.size());
  const Instruction::OutputState& O = inst->outputs[outputNumber];
  outputMessages.clear();
  if (v->Class() == Trellis::Value) {
    // Two's-complement wrap-around, on the shared value itself.
    v->tag.wave = static_cast<Wave>(static_cast<uint32_t>(v->tag.wave) + static_cast<uint32_t>(inst->waveAdvanceAmount));
    v->tag.thread =
        static_cast<ThreadID>(static_cast<uint32_t>(v->tag.thread) + static_cast<uint32_t>(inst->threadAdvanceAmount));
  }
  // An output with no consumers produces no messages.
  outputMessages.reserve(O.consumers.size());
  for (const Instruction::ConsumerState& c : O.consumers) {
    // The consumer instance is looked up for the value's tag, or allocated if none exists yet.
    InstructionState* instance = simulator->GetOrAllocateDstInstructionInstance(c.inst, c.inputType, *v);
    outputMessages.push_back(simulator->NewMessage(v, OutputAddress(src, nullptr, O.outputType),
                                                   InputAddress(instance, nullptr, c.inputType), srcInst));
  }
}

void AbstractProcessingElement::SendValueToMemory(const Fireable::Ref& f, const RefCount::Reference<TrellisMemoryRequest>& v,
                                                  unsigned outputNumber) {
  TRELLIS_ASSERT(f->inst != nullptr);
  // The request records the instruction instance that issued it.
  v->state = f->inst;
  // The memory interface is chosen by the request's asid, and an unloaded application is fatal.
  TrellisNetworkedComponent* M = GetMemoryInterface(v->tag.asid);
  const Instruction* inst = f->inst->inst;
  TrellisMessageRef m = simulator->NewMessage(v, OutputAddress(this, nullptr, inst->outputs[outputNumber].outputType),
                                              InputAddress(M, nullptr, 0), nullptr);
  RecordCreationAsFlightData(m);
  EnqueueOutputMessage(f, std::move(m));
}

void AbstractProcessingElement::SendValueToID(const Fireable::Ref& f, Instruction* dstInst, const TrellisValue::Ref& v,
                                              unsigned outputNumber) {
  // The instance is looked up or allocated for input 0 and the value's tag.
  InstructionState* instance = simulator->GetOrAllocateDstInstructionInstance(dstInst, 0, *v);
  const Instruction* inst = f->inst->inst;
  TrellisMessageRef m = simulator->NewMessage(v, OutputAddress(this, this, inst->outputs[outputNumber].outputType),
                                              InputAddress(instance, nullptr, 0), nullptr);
  RecordCreationAsFlightData(m);
  EnqueueOutputMessage(f, std::move(m));
}

void AbstractProcessingElement::TraceFiring(const Fireable::Ref& f) {
  // Tracing is checked here as well, so the method does nothing unless tracing is enabled, whoever
  // calls it.
  if (!SIM_IF_TRACE(AbstractProcessingElement)) return;
  const Instruction* inst = f->inst->inst;
  std::string s;
  SimOutput::_Trace(false, __FILE__, __LINE__, "i%d:%s %d[", static_cast<int>(inst->id), inst->ToString(s),
                    static_cast<int>(f->invocationSet));
  for (const TrellisValue::ConstRef& v : f->inputSet)
    if (v.isValid()) SimOutput::_Trace(false, __FILE__, __LINE__, "%s ", v->ToString(s));
  SimOutput::_Trace(false, __FILE__, __LINE__, "] -> [");
  for (const TrellisValue::Ref& v : f->outputSet)
    if (v.isValid()) SimOutput::_Trace(false, __FILE__, __LINE__, "%s ", v->ToString(s));
  SimOutput::_Trace(false, __FILE__, __LINE__, "] @ %p\n", static_cast<const void*>(this));
}

// A fixed window of program counters whose firings glider traces in full.
void AbstractProcessingElement::TraceWindow(const Fireable::Ref& f) {
  const Instruction* inst = f->inst->inst;
  // The range test is repeated so that any caller outside the window is ignored.
  if (inst->pc <= kTraceWindowFirst || inst->pc > kTraceWindowLast) return;
  if (!SIM_IF_TRACE(AbstractProcessingElement)) return;
  const Instruction::InvocationSet& set = inst->invocationSets[f->invocationSet];
  FileOstream& os = SimOutput::ctrace;
  os << std::hex << "GLIDER TRACEINST @ " << inst->pc << " < ";
  // Only the invocation set's inputs are printed, and only those that hold plain data values;
  // other value classes are skipped.
  for (uint32_t k : set.inputs)
    if (k < f->inputSet.size() && f->inputSet[k].isValid() && f->inputSet[k]->Class() == Trellis::Value)
      os << static_cast<const TrellisDataValue*>(f->inputSet[k].get())->value << ", ";
  os << "> -> <";
  for (uint32_t k : set.outputs)
    if (k < f->outputSet.size() && f->outputSet[k].isValid() && f->outputSet[k]->Class() == Trellis::Value)
      os << static_cast<const TrellisDataValue*>(f->outputSet[k].get())->value << ", ";
  // Switching back to decimal keeps later output on ctrace from being printed in hex.
  os << " >" << std::dec << "\n";
}
