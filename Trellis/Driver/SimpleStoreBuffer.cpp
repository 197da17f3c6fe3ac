// The definitions of SimpleStoreBuffer.h. The functional core shared by the
// store buffers of both machines.
#include "Trellis/Driver/SimpleStoreBuffer.h"

#include <ostream>

#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
// Renders any printable object to a string so the trace lines below can pass it to a printf-style
// format with c_str().
std::string Text(const Printable& p) {
  std::string s;
  p.ToString(s);
  return s;
}
}  // namespace

// simulator starts null and is set later through SetSimulator; BuildResponses hands it to
// GenerateOutputMessages, so it must be set before any answered request arrives.
SimpleStoreBuffer::SimpleStoreBuffer(Component* parent, const std::string& name)
    : AbstractStoreBuffer(parent, name), simulator(nullptr) {}

SimpleStoreBuffer::~SimpleStoreBuffer() {}

void SimpleStoreBuffer::GenerateResponseMessages(RefCount::Reference<const TrellisMemoryRequest> request,
                                                 SimpleSimulator::Application* application,
                                                 MessageList& responseMessages) {
  TRELLIS_ASSERT(request.isValid());
  TRELLIS_ASSERT(application != nullptr);
  const unsigned c = request->Class();
  // The range test relies on the request class values being ordered from LoadRequest up to
  // UnorderedStoreFullRequest; a class outside that range crashes before the switch, and one
  // inside it with no case reaches the default crash.
  if (c < Trellis::LoadRequest || c > Trellis::UnorderedStoreFullRequest) SIM_CRASH("Illegal memory request type.");

  // Each case picks the request kind R at compile time: Answer performs it and builds reply
  // messages, while PerformOnly performs it and leaves responseMessages untouched.
  switch (c) {
    case Trellis::LoadRequest:
      return Answer<LoadRequest>(" Load", request, application, responseMessages);
    case Trellis::UnorderedLoadRequest:
      return Answer<LoadRequest>("unordered Load", request, application, responseMessages);
    case Trellis::StoreDataRequest:
    case Trellis::StoreAddressRequest:
      // The memory interface joins the two halves of a store before it
      // releases them; a lone half here is a fault of the ordering.
      TRELLIS_ASSERT(c != Trellis::StoreDataRequest && c != Trellis::StoreAddressRequest);
      break;
    case Trellis::StoreFullRequest:
      return PerformOnly<StoreFullRequest>("Store", request, application);
    case Trellis::UnorderedStoreFullRequest:
      return Answer<StoreFullRequest>("unordered Store", request, application, responseMessages);
    case Trellis::NoopRequest:
      return PerformOnly<NoopRequest>("Noop", request, application);
    case Trellis::NoopPingRequest:
      return Answer<NoopPingRequest>("Noop ping", request, application, responseMessages);
    case Trellis::WaveAdvanceRequest:
      return PerformOnly<WaveAdvanceRequest>("Wave advance", request, application);
    case Trellis::SwapRequest:
      return Answer<SwapRequest>("Swap", request, application, responseMessages);
    case Trellis::CompareAndSwapRequest:
      return Answer<CompareAndSwapRequest>("Compare and swap", request, application, responseMessages);
    case Trellis::ThreadCreateRequest:
      return Answer<ThreadCreateRequest>("Thread create", request, application, responseMessages);
    case Trellis::ThreadDestroyRequest:
      return PerformOnly<ThreadDestroyRequest>("Thread destroy", request, application);
    case Trellis::TestAndSetRequest:
      return Answer<TestAndSetRequest>("Test and set", request, application, responseMessages);
    default:
      SIM_CRASH("Illegal memory request type.");
  }
}

// R selects the Perform overload, so Answer is only used with kinds whose Perform returns a result
// token.
template <class R>
void SimpleStoreBuffer::Answer(const char* what, const RefCount::Reference<const TrellisMemoryRequest>& request,
                               SimpleSimulator::Application* application, MessageList& responseMessages) {
  // static_downcast does no runtime check; it relies on the Class() switch in
  // GenerateResponseMessages having matched R to the request.
  TrellisValue::Ref v = Perform(request.static_downcast<const R>(), application);
  SIM_TRACE(SimpleStoreBuffer, "%s firing %s -> %s", what, Text(*request).c_str(), Text(*v).c_str());
  BuildResponses(v, request, responseMessages);
}

// The result of Perform is discarded here, so an ordered full store still writes memory but
// produces no reply message.
template <class R>
void SimpleStoreBuffer::PerformOnly(const char* what, const RefCount::Reference<const TrellisMemoryRequest>& request,
                                    SimpleSimulator::Application* application) {
  SIM_TRACE(SimpleStoreBuffer, "%s firing %s", what, Text(*request).c_str());
  Perform(request.static_downcast<const R>(), application);
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const LoadRequest> r,
                                             SimpleSimulator::Application* a) {
  Sparse64BitMemorySpace* m = a->memory;
  TRELLIS_ASSERT(m != nullptr);
  uint64_t value = 0;
  // Only widths 8, 16, 32 and 64 are accepted; any other width crashes the simulation.
  switch (r->bits) {
    case 8: value = m->ReadMemory8(r->address); break;
    case 16: value = m->ReadMemory16(r->address); break;
    case 32: value = m->ReadMemory32(r->address); break;
    case 64: value = m->ReadMemory64(r->address); break;
    default: SIM_CRASH("Illegal bit width in load: %d", int(r->bits));
  }
  // The reply token carries the request's tag so the answer is matched to the requesting context.
  return TrellisValue::Ref(new TrellisDataValue(value, r->tag));
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const StoreFullRequest> r,
                                             SimpleSimulator::Application* a) {
  Sparse64BitMemorySpace* m = a->memory;
  TRELLIS_ASSERT(m != nullptr);
  switch (r->bits) {
    case 8: m->WriteMemory8(r->address, static_cast<uint8_t>(r->data)); break;
    case 16: m->WriteMemory16(r->address, static_cast<uint16_t>(r->data)); break;
    case 32: m->WriteMemory32(r->address, static_cast<uint32_t>(r->data)); break;
    case 64: m->WriteMemory64(r->address, r->data); break;
    default: SIM_CRASH("Illegal bit width in load");
  }
  // The reply carries r->data in full, not the truncated value: an 8-bit store of 0x1FF writes
  // 0xFF but answers 0x1FF.
  return TrellisValue::Ref(new TrellisDataValue(r->data, r->tag));
}

void SimpleStoreBuffer::Perform(RefCount::Reference<const StoreAddressRequest>, SimpleSimulator::Application*) {
  TRELLIS_ASSERT(!"a store address half reached the store buffer alone");
}

void SimpleStoreBuffer::Perform(RefCount::Reference<const StoreDataRequest>, SimpleSimulator::Application*) {
  TRELLIS_ASSERT(!"a store data half reached the store buffer alone");
}

void SimpleStoreBuffer::Perform(RefCount::Reference<const NoopRequest>, SimpleSimulator::Application*) {}

void SimpleStoreBuffer::Perform(RefCount::Reference<const WaveAdvanceRequest>, SimpleSimulator::Application*) {}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const NoopPingRequest> r,
                                             SimpleSimulator::Application*) {
  // A ping touches no memory and echoes its own value back under its tag.
  return TrellisValue::Ref(new TrellisDataValue(r->value, r->tag));
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const TestAndSetRequest> r,
                                             SimpleSimulator::Application* a) {
  Sparse64BitMemorySpace* m = a->memory;
  TRELLIS_ASSERT(m != nullptr);
  // Always a 64-bit access; the word is set to 1 whatever it held, and the old value is returned,
  // so an answer of 0 means this request changed it from 0 to 1.
  const uint64_t old = m->ReadMemory64(r->address);
  m->WriteMemory64(r->address, 1);
  return TrellisValue::Ref(new TrellisDataValue(old, r->tag));
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const SwapRequest> r,
                                             SimpleSimulator::Application* a) {
  Sparse64BitMemorySpace* m = a->memory;
  TRELLIS_ASSERT(m != nullptr);
  // Writes the new value unconditionally and answers with the word it replaced.
  const uint64_t old = m->ReadMemory64(r->address);
  m->WriteMemory64(r->address, r->value);
  return TrellisValue::Ref(new TrellisDataValue(old, r->tag));
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const CompareAndSwapRequest> r,
                                             SimpleSimulator::Application* a) {
  Sparse64BitMemorySpace* m = a->memory;
  TRELLIS_ASSERT(m != nullptr);
  // Answers with a success flag rather than the old word: with memory 5, compand 5 and value 9 the
  // word becomes 9 and the answer is 1; with compand 4 memory stays 5 and the answer is 0.
  const uint64_t old = m->ReadMemory64(r->address);
  uint64_t success = 0;
  if (old == r->compand) {
    m->WriteMemory64(r->address, r->value);
    success = 1;
  }
  return TrellisValue::Ref(new TrellisDataValue(success, r->tag));
}

TrellisValue::Ref SimpleStoreBuffer::Perform(RefCount::Reference<const ThreadCreateRequest> r,
                                             SimpleSimulator::Application* a) {
  TRELLIS_ASSERT(a->memoryInterface != nullptr);
  const ThreadID id = a->memoryInterface->CreateThread(r->threadID, r->startingWave);
  // Converting through int64_t before uint64_t sign-extends a negative id, so -1 becomes a token
  // with all 64 bits set.
  return TrellisValue::Ref(new TrellisDataValue(static_cast<uint64_t>(static_cast<int64_t>(id)), r->tag));
}

void SimpleStoreBuffer::Perform(RefCount::Reference<const ThreadDestroyRequest> r, SimpleSimulator::Application* a) {
  TRELLIS_ASSERT(a->memoryInterface != nullptr);
  a->memoryInterface->FinishThread(r->thread);
}

void SimpleStoreBuffer::BuildResponses(const TrellisValue::ConstRef& response,
                                       const RefCount::Reference<const TrellisMemoryRequest>& request,
                                       MessageList& responseMessages) {
  // Any messages already in the list are dropped, so the caller gets only this request's answer.
  responseMessages.clear();
  InstructionState* state = request->state;
  TRELLIS_ASSERT(state != nullptr);
  Instruction* inst = state->inst;
  TRELLIS_ASSERT(inst != nullptr);

  TrellisValue::Ref answer;
  // Only a load instruction reshapes the token; every other kind sends a clone of the result as it
  // stands.
  if (inst->IsA(Trellis::AlphaLoadInstructionClass)) {
    // The load turns the raw memory word into its register value; every
    // input slot offers it the word, whichever is its reply input.
    Instruction::InputSet& inputs = loadInputs;
    Instruction::OutputSet& outputs = loadOutputs;
    // Every one of the kPortSlots inputs receives the same token, and outputs is sized to match
    // before Fire2 fills it.
    inputs.assign(kPortSlots, response);
    outputs.resize(kPortSlots);
    inst->Fire2(inputs, outputs);
    SIM_TRACE_STREAM(SimpleStoreBuffer, "PROCESSED " << static_cast<const void*>(outputs[0].get()) << " "
                                                     << static_cast<const void*>(outputs[1].get()) << std::endl);
    // Only output 0 becomes the answer; output 1 is read only by the trace above.
    answer = std::move(outputs[0]);
    // Nothing stays held in the slots between answers.
    for (TrellisValue::ConstRef& in : inputs) in = TrellisValue::ConstRef();
    for (TrellisValue::Ref& out : outputs) out = TrellisValue::Ref();
  } else {
    // Clone turns the const result into a token of its own that can be passed on as the answer.
    answer = response->Clone();
  }
  TRELLIS_ASSERT(answer.isValid());

  // The answer leaves on output 0 on behalf of the requesting instance, so its destinations are
  // those of that instruction.
  AbstractProcessingElement::GenerateOutputMessages(simulator, this, state, answer, 0, responseMessages);

  if (SIM_IF_TRACE(SimpleStoreBuffer)) {
    SimOutput::ctrace << "i" << inst->id << ":" << Text(*inst) << " GENERATED ";
    for (const TrellisMessageConstRef& m : responseMessages) SimOutput::ctrace << Text(*m) << " ";
    SimOutput::ctrace << std::endl;
  }
}
