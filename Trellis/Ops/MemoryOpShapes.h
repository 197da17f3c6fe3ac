#pragma once
// What the memory opcode families share: the effective address, the
// conversions between a register value and the memory word of each width,
// and the class shapes of the Alpha loads and stores (ordered and
// unordered). The families declare their classes with TRELLIS_OPERATE_CLASS
// (OperateShapes.h) and define them with the macros below.
//
//   ORDERED_LOAD     1+1 / 1+1   S0: in0 -> Memory out1; S2: in1 -> Data out0
//                    out1 = LoadRequest(ea, bits, fp); Fire2: out0 = R(in1)
//   UNORDERED_LOAD   as ORDERED_LOAD with an UnorderedLoadRequest (no link)
//   ORDERED_STORE    2+0 / 0+2   S0: in0 -> Memory out1; S1: in1 -> Memory out0
//                    out1 = StoreDataRequest(D(in0)); out0 = the address half,
//                    or the whole store of zero for a zero store
//   UNORDERED_STORE  2+1 / 1+1   S0: in0, in1 -> Memory out1; S1: in2 -> Data out0
//                    out1 = UnorderedStoreFullRequest(ea, bits, D(in0));
//                    Fire1: out0 = copy in2 (the acknowledgement)
// Every request carries the tag of the token it was built from; the
// processing element fills in the requesting instance.
#include <cstdint>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Ops/OpBase.h"
#include "Trellis/Ops/SFormat.h"

namespace MemoryOpShapes {

// base + displacement, modulo 2^64; the unaligned quadword forms clear the
// low three bits.
inline uint64_t EffectiveAddress(uint64_t base, uint64_t displacement, bool unalignedQuadword) {
  const uint64_t ea = base + displacement;
  return unalignedQuadword ? ea & ~uint64_t(7) : ea;
}

// Memory word (zero-extended from its width) to register value.
inline uint64_t Unchanged(uint64_t v) { return v; }
inline uint64_t SignExtend32(uint64_t v) {
  return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}
inline uint64_t ExpandS(uint64_t v) { return SFormat::Sexpand(static_cast<uint32_t>(v)); }

// Register value to the data of a store of each width.
inline uint64_t Low8(uint64_t v) { return v & 0xFFu; }
inline uint64_t Low16(uint64_t v) { return v & 0xFFFFu; }
inline uint64_t Low32(uint64_t v) { return v & 0xFFFFFFFFu; }
inline uint64_t CompressS(uint64_t v) { return SFormat::Scompress(v); }

// The address arithmetic of lda and ldah.
inline uint64_t Lda(uint64_t base, uint64_t imm) { return base + imm; }
inline uint64_t Ldah(uint64_t base, uint64_t imm) { return base + (imm << 16); }

// A new data token with the value and tag of the data token on port (the
// "copy" of an answer to the explicit output).
inline TrellisValue::Ref Copy(const Instruction::InputSet& in, unsigned port) {
  return OpBase::CopyData(in, port);
}

}  // namespace MemoryOpShapes

#define TRELLIS_MEMORY_LOAD_SETS                      \
  SetInvocationInputSet0(inA);                        \
  SetInvocationInputSet1();                           \
  SetInvocationInputSet2(inB);                        \
  SetInvocationOutputSet0(InvocationSet::Memory, outB); \
  SetInvocationOutputSet1();                          \
  SetInvocationOutputSet2(InvocationSet::Data, outA);

// The completion of a load: the reply on in1 (the memory word) becomes the
// register value under the reply's tag.
#define TRELLIS_MEMORY_LOAD_COMPLETION(Name, R)                                      \
  Name::~Name() {}                                                                   \
  void Name::Fire1(const InputSet&, OutputSet&) {}                                   \
  void Name::Fire2(const InputSet& in, OutputSet& out) {                             \
    out[outA] = OpBase::DataResult(in, inB, R(OpBase::DataOperand(in, inB)));        \
  }

#define TRELLIS_DEFINE_ORDERED_LOAD(Name, Base, BITS, FP, QUAD, R)                        \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(1, 1, 1, 1, eInst) {               \
    TRELLIS_MEMORY_LOAD_SETS                                                              \
  }                                                                                       \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                                  \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inA), immediate, QUAD); \
    out[outB] = TrellisValue::Ref(new LoadRequest(in[inA]->tag, link, FP, ea, BITS, inB, nullptr)); \
  }                                                                                       \
  TRELLIS_MEMORY_LOAD_COMPLETION(Name, R)

#define TRELLIS_DEFINE_UNORDERED_LOAD(Name, Base, BITS, FP, QUAD, R)                      \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(1, 1, 1, 1, eInst) {               \
    TRELLIS_MEMORY_LOAD_SETS                                                              \
  }                                                                                       \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                                  \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inA), immediate, QUAD); \
    out[outB] = TrellisValue::Ref(new UnorderedLoadRequest(in[inA]->tag, FP, ea, BITS, inB, nullptr)); \
  }                                                                                       \
  TRELLIS_MEMORY_LOAD_COMPLETION(Name, R)

// The two halves fire on their own operand each. The address half of a zero
// store is the whole store (of the constant zero); its data half is never
// wired and is not looked at.
#define TRELLIS_DEFINE_ORDERED_STORE(Name, Base, BITS, QUAD, D)                           \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(2, 0, 0, 2, eInst) {               \
    SetInvocationInputSet0(inA);                                                          \
    SetInvocationInputSet1(inB);                                                          \
    SetInvocationInputSet2();                                                             \
    SetInvocationOutputSet0(InvocationSet::Memory, outB);                                 \
    SetInvocationOutputSet1(InvocationSet::Memory, outA);                                 \
    SetInvocationOutputSet2();                                                            \
  }                                                                                       \
  Name::~Name() {}                                                                        \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                                  \
    const uint64_t data = D(OpBase::DataOperand(in, inA));                                \
    out[outB] = TrellisValue::Ref(new StoreDataRequest(in[inA]->tag, link, data));        \
  }                                                                                       \
  void Name::Fire1(const InputSet& in, OutputSet& out) {                                  \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inB), immediate, QUAD); \
    if (isZeroStore != 0)                                                                 \
      out[outA] = TrellisValue::Ref(new StoreFullRequest(in[inB]->tag, link, !(QUAD), BITS, ea, 0, inInvalid)); \
    else                                                                                  \
      out[outA] = TrellisValue::Ref(new StoreAddressRequest(in[inB]->tag, link, !(QUAD), BITS, ea)); \
  }                                                                                       \
  void Name::Fire2(const InputSet&, OutputSet&) {}

#define TRELLIS_DEFINE_UNORDERED_STORE(Name, Base, BITS, QUAD, D)                         \
  Name::Name(const _ENCODED_INSTRUCTION* eInst) : Base(2, 1, 1, 1, eInst) {               \
    SetInvocationInputSet0(inA, inB);                                                     \
    SetInvocationInputSet1(inC);                                                          \
    SetInvocationInputSet2();                                                             \
    SetInvocationOutputSet0(InvocationSet::Memory, outB);                                 \
    SetInvocationOutputSet1(InvocationSet::Data, outA);                                   \
    SetInvocationOutputSet2();                                                            \
  }                                                                                       \
  Name::~Name() {}                                                                        \
  void Name::Fire0(const InputSet& in, OutputSet& out) {                                  \
    const uint64_t data = D(OpBase::DataOperand(in, inA));                                \
    const uint64_t ea = MemoryOpShapes::EffectiveAddress(OpBase::DataOperand(in, inB), immediate, QUAD); \
    out[outB] = TrellisValue::Ref(new UnorderedStoreFullRequest(in[inB]->tag, !(QUAD), BITS, ea, data, inC)); \
  }                                                                                       \
  void Name::Fire1(const InputSet& in, OutputSet& out) { out[outA] = MemoryOpShapes::Copy(in, inC); } \
  void Name::Fire2(const InputSet&, OutputSet&) {}
