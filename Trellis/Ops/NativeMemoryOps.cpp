// The definitions of NativeMemoryOps.h. The native operations that talk to
// the memory system.
#include "Trellis/Ops/NativeMemoryOps.h"

#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Ops/MemoryOpShapes.h"

using OpBase::DataOperand;
using MemoryOpShapes::Copy;

namespace {
// Bits 31..0 of a value as a signed 32-bit number; the upper half is dropped.
int32_t Low32Signed(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
}  // namespace

// The shape of the unanswered operations: set 0 takes in0 and sends the
// request on out0; no answer comes.
#define UNANSWERED_OP(Name)                                                        \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Instruction(1, 0, 0, 1, eInst) { \
    SetInvocationInputSet0(inA);                                                   \
    SetInvocationInputSet1();                                                      \
    SetInvocationInputSet2();                                                      \
    SetInvocationOutputSet0(InvocationSet::Memory, outA);                          \
    SetInvocationOutputSet1();                                                     \
    SetInvocationOutputSet2();                                                     \
  }                                                                                \
  Name::~Name() {}                                                                 \
  void Name::Fire1(const InputSet&, OutputSet&) {}                                 \
  void Name::Fire2(const InputSet&, OutputSet&) {}

// mnop: in0 only triggers.
UNANSWERED_OP(_mnop)
void _mnop::Fire0(const InputSet& in, OutputSet& out) {
  (void)DataOperand(in, inA);
  out[outA] = TrellisValue::Ref(new NoopRequest(in[inA]->tag, link));
}

// The shape of the answered operations: set 0 sends the request on out1, set
// 1 copies the answer (on the last input) to out0.
#define ANSWERED_OP(Name, EXPLICIT_INPUTS, ANSWER, ...)                                     \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Instruction(EXPLICIT_INPUTS, 1, 1, 1, eInst) { \
    SetInvocationInputSet0(__VA_ARGS__);                                                    \
    SetInvocationInputSet1(ANSWER);                                                         \
    SetInvocationInputSet2();                                                               \
    SetInvocationOutputSet0(InvocationSet::Memory, outB);                                   \
    SetInvocationOutputSet1(InvocationSet::Data, outA);                                     \
    SetInvocationOutputSet2();                                                              \
  }                                                                                         \
  Name::~Name() {}                                                                          \
  void Name::Fire1(const InputSet& in, OutputSet& out) { out[outA] = Copy(in, ANSWER); }    \
  void Name::Fire2(const InputSet&, OutputSet&) {}

ANSWERED_OP(_mnop_ping, 1, inB, inA)
void _mnop_ping::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t value = DataOperand(in, inA);
  out[outB] = TrellisValue::Ref(new NoopPingRequest(in[inA]->tag, link, value, inB));
}

ANSWERED_OP(_test_and_set, 1, inB, inA)
void _test_and_set::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t address = DataOperand(in, inA);
  out[outB] = TrellisValue::Ref(new TestAndSetRequest(in[inA]->tag, link, address, inB));
}

ANSWERED_OP(_swap, 2, inC, inA, inB)
void _swap::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t address = DataOperand(in, inA);
  const uint64_t value = DataOperand(in, inB);
  out[outB] = TrellisValue::Ref(new SwapRequest(in[inA]->tag, link, address, value, inC));
}

ANSWERED_OP(_cas, 3, inD, inA, inB, inC)
void _cas::Fire0(const InputSet& in, OutputSet& out) {
  const uint64_t address = DataOperand(in, inA);
  const uint64_t compand = DataOperand(in, inB);
  const uint64_t value = DataOperand(in, inC);
  out[outB] = TrellisValue::Ref(new CompareAndSwapRequest(in[inA]->tag, link, address, compand, value, inD));
}

// The starting wave comes first in the set, so the firing's tag is in1's.
ANSWERED_OP(_thread_create, 2, inC, inB, inA)
void _thread_create::Fire0(const InputSet& in, OutputSet& out) {
  const Wave startingWave = Low32Signed(DataOperand(in, inB));
  const ThreadID thread = Low32Signed(DataOperand(in, inA));
  out[outB] = TrellisValue::Ref(new ThreadCreateRequest(in[inB]->tag, link, startingWave, thread, inC));
}
#undef ANSWERED_OP

// thread_destroy: finishes the thread that executes it (in0's tag); the
// value of in0 is not used.
UNANSWERED_OP(_thread_destroy)
void _thread_destroy::Fire0(const InputSet& in, OutputSet& out) {
  (void)DataOperand(in, inA);
  const ValueTag& tag = in[inA]->tag;
  out[outA] = TrellisValue::Ref(
      new ThreadDestroyRequest(tag, link, static_cast<uint64_t>(static_cast<uint32_t>(tag.thread))));
}
#undef UNANSWERED_OP

const OpcodeClassList& NativeMemoryOpClasses() {
  static const OpcodeClassList list = {
      TRELLIS_OPCODE_CLASS_ENTRY(OP_mnop, OP_mnop, _mnop),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_mnop_ping, OP_mnop_ping, _mnop_ping),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_test_and_set, OP_test_and_set, _test_and_set),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_swap, OP_swap, _swap),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_cas, OP_cas, _cas),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_thread_create, OP_thread_create, _thread_create),
      TRELLIS_OPCODE_CLASS_ENTRY(OP_thread_destroy, OP_thread_destroy, _thread_destroy),
  };
  return list;
}
