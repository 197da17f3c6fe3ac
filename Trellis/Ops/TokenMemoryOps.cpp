// The definitions of TokenMemoryOps.h. glider's token-ordered loads and
// stores (_TOK).
#include "Trellis/Ops/TokenMemoryOps.h"

// A load waits for its base (in0) and its ordering token (in1); the reply
// slot is in2, where the store buffer hands the memory word to Fire2.
#define DEFINE_LOAD(name, first, last, BITS, FP, QUAD, R)                                              \
  _##name::_##name(const _ENCODED_INSTRUCTION* eInst) : AlphaTokenLoadInstruction(2, 1, 1, 1, eInst) { \
    SetInvocationInputSet0(inA, inB);                                                                  \
    SetInvocationInputSet1();                                                                          \
    SetInvocationInputSet2(inC);                                                                       \
    SetInvocationOutputSet0(InvocationSet::Memory, outB);                                              \
    SetInvocationOutputSet1();                                                                         \
    SetInvocationOutputSet2(InvocationSet::Data, outA);                                                \
  }                                                                                                    \
  _##name::~_##name() {}                                                                               \
  void _##name::Fire0(const InputSet& in, OutputSet& out) {                                            \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inA), immediate, QUAD); \
    out[outB] = TrellisValue::Ref(new UnorderedLoadRequest(in[inA]->tag, FP, ea, BITS, inC, nullptr)); \
  }                                                                                                    \
  void _##name::Fire1(const InputSet&, OutputSet&) {}                                                  \
  void _##name::Fire2(const InputSet& in, OutputSet& out) {                                            \
    out[outA] = OpBase::DataResult(in, inC, R(OpBase::DataOperand(in, inC)));                          \
  }

// A store waits for its data (in0), its base (in1) and its ordering token
// (in2); an acknowledgement that reaches in3 is passed on to out0.
#define DEFINE_STORE(name, op, BITS, QUAD, D)                                                            \
  _##name::_##name(const _ENCODED_INSTRUCTION* eInst) : AlphaTokenStoreInstruction(3, 1, 1, 1, eInst) { \
    SetInvocationInputSet0(inA, inB, inC);                                                               \
    SetInvocationInputSet1(inD);                                                                         \
    SetInvocationInputSet2();                                                                            \
    SetInvocationOutputSet0(InvocationSet::Memory, outB);                                                \
    SetInvocationOutputSet1(InvocationSet::Data, outA);                                                  \
    SetInvocationOutputSet2();                                                                           \
  }                                                                                                      \
  _##name::~_##name() {}                                                                                 \
  void _##name::Fire0(const InputSet& in, OutputSet& out) {                                              \
    const uint64_t data = D(OpBase::DataOperand(in, inA));                                               \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inB), immediate, QUAD); \
    out[outB] = TrellisValue::Ref(new UnorderedStoreFullRequest(in[inB]->tag, !(QUAD), BITS, ea, data, inD)); \
  }                                                                                                      \
  void _##name::Fire1(const InputSet& in, OutputSet& out) { out[outA] = MemoryOpShapes::Copy(in, inD); } \
  void _##name::Fire2(const InputSet&, OutputSet&) {}

// Each of the seven load rows yields a class's constructor, destructor and three Fire methods, and
// likewise for the seven store rows on the next line. For ldl_TOK, BITS is 32 and Fire2 passes the
// reply word through MemoryOpShapes::SignExtend32; ldq_u_TOK alone hands true as
// EffectiveAddress's last argument. A load's request carries in0's tag and names inC as its reply
// slot, so the reply fires set 2; set 1 lists no input, so Fire1 does nothing.
TRELLIS_TOKEN_LOADS(DEFINE_LOAD)
TRELLIS_TOKEN_STORES(DEFINE_STORE)
#undef DEFINE_LOAD
#undef DEFINE_STORE

const OpcodeClassList& TokenMemoryOpClasses() {
// A load may own a range of opcodes: ldl_TOK's row gives 647 to 648 and ldq_TOK's gives 649 to
// 650, and each pair is built as one class.
#define LOAD_ENTRY(name, first, last, bits, fp, quad, r) TRELLIS_OPCODE_CLASS_ENTRY(first, last, _##name),
// A store owns one opcode, so its entry spans op to op; its class passes !(QUAD) as the request's
// second argument (false for stq_u_TOK alone) and takes the request's tag from the base, in1.
#define STORE_ENTRY(name, op, bits, quad, d) TRELLIS_OPCODE_CLASS_ENTRY(op, op, _##name),
  // Initialised once, on the first call, as the seven load entries and then the seven store
  // entries. Together they cover each opcode from 645 to 660 exactly once, with loads and stores
  // interleaved: 652 to 656 are stores, and 657 and 658 are loads.
  static const OpcodeClassList list = {TRELLIS_TOKEN_LOADS(LOAD_ENTRY) TRELLIS_TOKEN_STORES(STORE_ENTRY)};
#undef LOAD_ENTRY
#undef STORE_ENTRY
  // Every call returns the same static list, so a caller may keep the reference.
  return list;
}
