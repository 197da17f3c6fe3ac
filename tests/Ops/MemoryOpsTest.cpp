// The memory opcode classes on their own: what each opcode is built as (class,
// class ids, ports, invocation sets) and what its firings write: the request
// with every field it fills, or the register value of a load's reply.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/Flavour.h"
#include "tests/Ops/ControlTestSupport.h"
#include "tests/Ops/MemoryTestMachine.h"

namespace {

using ControlTest::FilledSlots;
using memops::BuildMemoryOp;
using memops::ClassOf;
using memops::Data;
using memops::Fields;
// Short alias used by the set tables below.
typedef Instruction::InvocationSet IS;

const IS::OutputDestinationType DATA = IS::Data, MEM = IS::Memory, NONE = IS::None;

// The expected inputs, destination type and outputs of one invocation set.
struct SetDecl {
  std::vector<uint32_t> inputs;
  IS::OutputDestinationType type;
  std::vector<uint32_t> outputs;
};
// A set with no ports that writes nothing.
const SetDecl kEmpty{{}, NONE, {}};

struct Decl {
  uint32_t first, last;
  const char* className;
  unsigned classId;      // Class(): 0 native, 1 Alpha, 2 load, 3 unordered load, 6 store, 7 unordered store
  unsigned ports[4];     // explicit in, automatic in, explicit out, automatic out
  SetDecl sets[3];
};

// Loads issue in set 0: the base on in0 goes out as a memory request on out1. They complete in set
// 2: the reply on in1 becomes data on out0. Set 1 is empty.
const SetDecl kLoad0{{0}, MEM, {1}}, kLoad2{{1}, DATA, {0}};
// Stores fire their two halves separately. Set 0 takes the data on in0 and set 1 the base on in1,
// and each sends a memory request.
const SetDecl kStore0{{0}, MEM, {1}}, kStore1{{1}, MEM, {0}};
// Unordered stores need data and base together in set 0. Set 1 takes the acknowledgement on in2
// and writes it to out0 as data.
const SetDecl kUStore0{{0, 1}, MEM, {1}}, kUStore1{{2}, DATA, {0}};
const SetDecl kAddr0{{0}, DATA, {0}};

// The macros only expand to Decl initialisers; the per-kind port counts and sets are fixed inside
// them.
#define LOAD(a, b, n, id) {a, b, n, id, {1, 1, 1, 1}, {kLoad0, kEmpty, kLoad2}}
#define STORE(a, n) {a, a, n, 6, {2, 0, 0, 2}, {kStore0, kStore1, kEmpty}}
#define USTORE(a, n) {a, a, n, 7, {2, 1, 1, 1}, {kUStore0, kUStore1, kEmpty}}

// Built once. Opcodes appear as literal numbers, and a range such as 75..76 or 77..78 maps two
// opcodes to one class.
const std::vector<Decl>& Decls() {
  static const std::vector<Decl> decls = {
      LOAD(73, 73, "_ldbu", 2), LOAD(74, 74, "_ldwu", 2), LOAD(75, 76, "_ldl", 2), LOAD(77, 78, "_ldq", 2),
      LOAD(79, 79, "_ldq_u", 2), LOAD(269, 269, "_lds", 2), LOAD(270, 270, "_ldt", 2),
      STORE(80, "_stb"), STORE(81, "_stw"), STORE(82, "_stl"), STORE(83, "_stq"), STORE(84, "_stq_u"),
      STORE(271, "_sts"), STORE(272, "_stt"),
      {85, 85, "_lda", 1, {1, 0, 1, 0}, {kAddr0, kEmpty, kEmpty}},
      {86, 86, "_ldah", 1, {1, 0, 1, 0}, {kAddr0, kEmpty, kEmpty}},
      LOAD(576, 576, "_ldbu_U", 3), LOAD(577, 577, "_ldwu_U", 3), LOAD(578, 579, "_ldl_U", 3),
      LOAD(580, 581, "_ldq_U", 3), LOAD(582, 582, "_ldq_u_U", 3), LOAD(588, 588, "_lds_U", 3),
      LOAD(589, 589, "_ldt_U", 3),
      USTORE(583, "_stb_U"), USTORE(584, "_stw_U"), USTORE(585, "_stl_U"), USTORE(586, "_stq_U"),
      USTORE(587, "_stq_u_U"), USTORE(590, "_sts_U"), USTORE(591, "_stt_U"),
      {610, 610, "_mnop", 0, {1, 0, 0, 1}, {{{0}, MEM, {0}}, kEmpty, kEmpty}},
      {611, 611, "_mnop_ping", 0, {1, 1, 1, 1}, {{{0}, MEM, {1}}, {{1}, DATA, {0}}, kEmpty}},
      {612, 612, "_test_and_set", 0, {1, 1, 1, 1}, {{{0}, MEM, {1}}, {{1}, DATA, {0}}, kEmpty}},
      {613, 613, "_swap", 0, {2, 1, 1, 1}, {{{0, 1}, MEM, {1}}, {{2}, DATA, {0}}, kEmpty}},
      {614, 614, "_cas", 0, {3, 1, 1, 1}, {{{0, 1, 2}, MEM, {1}}, {{3}, DATA, {0}}, kEmpty}},
      {615, 615, "_thread_create", 0, {2, 1, 1, 1}, {{{1, 0}, MEM, {1}}, {{2}, DATA, {0}}, kEmpty}},
      {616, 616, "_thread_destroy", 0, {1, 0, 0, 1}, {{{0}, MEM, {0}}, kEmpty, kEmpty}},
      {630, 630, "_wa", 0, {1, 0, 1, 0}, {kAddr0, kEmpty, kEmpty}},
      {631, 631, "_cwa", 0, {1, 0, 1, 1}, {kAddr0, kEmpty, kEmpty}},
  };
  return decls;
}
#undef LOAD
#undef STORE
#undef USTORE

// Each test starts as OSPREY with the ISA set up by memops::SetUpIsa. TearDown restores OSPREY
// because one test switches to GLIDER.
class MemoryOps : public ::testing::Test {
 protected:
  void SetUp() override {
    Flavour::Set(Flavour::OSPREY);
    memops::SetUpIsa();
  }
  void TearDown() override { Flavour::Set(Flavour::OSPREY); }
};

// The class name is checked both on the instance and in the factory registry. IsA is checked
// against the id hierarchy: 0 holds for all, 1 for all but native (id 0), 2 for ordered and
// unordered loads, 6 for ordered and unordered stores, and 10 for none.
void CheckDecl(const Decl& d, uint32_t op) {
  SCOPED_TRACE(std::string(d.className) + " opcode " + std::to_string(op));
  auto inst = BuildMemoryOp(op);
  ASSERT_TRUE(inst) << "no class";
  EXPECT_EQ(ClassOf(*inst), d.className);
  EXPECT_STREQ(InstructionFactory::RegisteredClassName(op), d.className);
  EXPECT_EQ(inst->opcode, op);
  EXPECT_EQ(inst->Class(), d.classId);
  EXPECT_TRUE(inst->IsA(0));
  EXPECT_EQ(inst->IsA(1), d.classId != 0);
  EXPECT_EQ(inst->IsA(2), d.classId == 2 || d.classId == 3);
  EXPECT_EQ(inst->IsA(6), d.classId == 6 || d.classId == 7);
  EXPECT_FALSE(inst->IsA(10));
  EXPECT_EQ(inst->inputCount, d.ports[0]);
  EXPECT_EQ(inst->autoInputCount, d.ports[1]);
  EXPECT_EQ(inst->outputCount, d.ports[2]);
  EXPECT_EQ(inst->autoOutputCount, d.ports[3]);
  // These are ASSERTs because the loops below index the port vectors up to their sizes.
  ASSERT_EQ(inst->inputs.size(), d.ports[0] + d.ports[1]);
  ASSERT_EQ(inst->outputs.size(), d.ports[2] + d.ports[3]);
  // The automatic ports follow the explicit ones.
  for (unsigned p = d.ports[0]; p < inst->inputs.size(); ++p)
    EXPECT_EQ(inst->inputs[p].inputType, Instruction::inInvalid);
  // Each automatic output slot has type outInvalid, the same as the automatic input slots.
  for (unsigned p = d.ports[2]; p < inst->outputs.size(); ++p)
    EXPECT_EQ(inst->outputs[p].outputType, Instruction::outInvalid);
  // Exactly three invocation sets, because the loop below reads sets 0 to 2.
  ASSERT_EQ(inst->invocationSets.size(), 3u);
  for (unsigned s = 0; s < 3; ++s) {
    EXPECT_EQ(inst->invocationSets[s].inputs, d.sets[s].inputs) << "set " << s;
    EXPECT_EQ(inst->invocationSets[s].dstType, d.sets[s].type) << "set " << s;
    EXPECT_EQ(inst->invocationSets[s].outputs, d.sets[s].outputs) << "set " << s;
  }
}

TEST_F(MemoryOps, EveryOpcodeIsBuiltAsItsClassWithItsPortsAndSets) {
  for (const Decl& d : Decls())
    for (uint32_t op = d.first; op <= d.last; ++op) CheckDecl(d, op);
}

TEST_F(MemoryOps, GliderBuildsTheSameClasses) {
  Flavour::Set(Flavour::GLIDER);
  for (const Decl& d : Decls())
    for (uint32_t op = d.first; op <= d.last; ++op) CheckDecl(d, op);
}

// The two tags differ in wave and thread, so a result's tag shows which operand it came from.
const ValueTag kTag(3, 2, 0), kOther(9, 4, 0);

// Fires set `set` of inst with data tokens of the given values on ports 0..;
// the token on port `tagPort` has kTag, every other one kOther.
Instruction::OutputSet FireWithData(Instruction& inst, unsigned set, const std::vector<uint64_t>& values,
                                    unsigned tagPort, unsigned firstPort = 0) {
  // Values fill ports from firstPort upward. For example, firstPort 1 with one value fills only
  // in1 and leaves in0 empty.
  Instruction::InputSet in(kPortSlots);
  for (unsigned k = 0; k < values.size(); ++k)
    in[firstPort + k] = Data(values[k], firstPort + k == tagPort ? kTag : kOther);
  Instruction::OutputSet out(kPortSlots);
  inst.Fire(in, set, out);
  return out;
}

bool SameTag(const ValueTag& a, const ValueTag& b) { return a.SameAs(b); }

void ExpectLink(const MemLink& l, int32_t prev, int32_t cur, int32_t next, int32_t ind) {
  EXPECT_EQ(l.prev, prev);
  EXPECT_EQ(l.cur, cur);
  EXPECT_EQ(l.next, next);
  EXPECT_EQ(l.ind, ind);
}

// Built once by an immediately invoked lambda. Ordered requests must carry this link (4, 5, -1, 3)
// unchanged, while unordered ones get an all-zero link.
const Fields kLinked = [] {
  Fields f;
  f.prev = 4;
  f.cur = 5;
  f.next = -1;
  f.ind = 3;
  return f;
}();

// A load's issue and completion, for the ordered and the unordered form.
struct LoadCase {
  uint32_t op, unorderedOp;
  uint64_t base, imm, address;
  unsigned bits;
  bool fp;
  uint64_t reply, value;
};

// 0x2000 + ~0 wraps to 0x1FFF. ldl sign-extends 32 bits, so 0x80000000 becomes 0xFFFFFFFF80000000.
// ldq_u clears the low three address bits, so 0x1007 gives 0x1000 and 0x100F gives 0x1008. lds
// widens the single to a double, so fraction 0x00000001 moves up 29 bits to 0x20000000.
const std::vector<LoadCase>& LoadCases() {
  static const std::vector<LoadCase> cases = {
      {OP_ldbu, OP_ldbu_U, 0x1000, 5, 0x1005, 8, false, 0xFF, 0xFF},
      {OP_ldwu, OP_ldwu_U, 0x2000, ~0ull, 0x1FFF, 16, false, 0xFFFF, 0xFFFF},
      {OP_ldl, OP_ldl_U, 0x3000, 0, 0x3000, 32, false, 0x80000000, 0xFFFFFFFF80000000ull},
      {OP_ldl, OP_ldl_U, 0x3000, 0, 0x3000, 32, false, 0x7FFFFFFF, 0x7FFFFFFF},
      {OP_ldl_l, OP_ldl_l_U, 0x3000, 4, 0x3004, 32, false, 0x80000001, 0xFFFFFFFF80000001ull},
      {OP_ldq, OP_ldq_U, 0xFFFFFFFFFFFFFFF8ull, 0x10, 0x8, 64, false, 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull},
      {OP_ldq_l, OP_ldq_l_U, 0x40, 0, 0x40, 64, false, ~0ull, ~0ull},
      {OP_ldq_u, OP_ldq_u_U, 0x1007, 0, 0x1000, 64, false, 0x55, 0x55},
      {OP_ldq_u, OP_ldq_u_U, 0x1000, 0xF, 0x1008, 64, false, 0x55, 0x55},
      {OP_lds, OP_lds_U, 0x5000, 0, 0x5000, 32, true, 0x3F800000, 0x3FF0000000000000ull},
      {OP_lds, OP_lds_U, 0x5000, 0, 0x5000, 32, true, 0x7F800000, 0x7FF0000000000000ull},
      {OP_lds, OP_lds_U, 0x5000, 0, 0x5000, 32, true, 0xFF800000, 0xFFF0000000000000ull},
      {OP_lds, OP_lds_U, 0x5000, 0, 0x5000, 32, true, 0x80000000, 0x8000000000000000ull},
      {OP_lds, OP_lds_U, 0x5000, 0, 0x5000, 32, true, 0x00000001, 0x0000000020000000ull},
      {OP_ldt, OP_ldt_U, 0x6000, 8, 0x6008, 64, true, 0x400921FB54442D18ull, 0x400921FB54442D18ull},
  };
  return cases;
}

// Every case runs as both the ordered and the unordered opcode.
TEST_F(MemoryOps, LoadsIssueTheirRequestAndTurnTheReplyIntoTheRegisterValue) {
  for (const LoadCase& c : LoadCases()) {
    for (bool unordered : {false, true}) {
      const uint32_t op = unordered ? c.unorderedOp : c.op;
      SCOPED_TRACE("opcode " + std::to_string(op));
      Fields f = kLinked;
      f.immediate = c.imm;
      auto inst = BuildMemoryOp(op, f);
      ASSERT_TRUE(inst);
      // Issue: only out1, a request with the tag of in0.
      Instruction::OutputSet out = FireWithData(*inst, 0, {c.base}, 0);
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[1].isValid());
      // The two forms send different request classes: 3 when ordered and 15 when unordered.
      ASSERT_EQ(out[1]->Class(), unordered ? 15u : 3u);
      auto r = out[1].static_downcast<const LoadRequest>();
      EXPECT_TRUE(SameTag(r->tag, kTag));
      EXPECT_EQ(r->address, c.address);
      EXPECT_EQ(r->bits, c.bits);
      EXPECT_EQ(r->isFloatingPoint, c.fp);
      // The reply is routed back to inB (in1), the port set 2 reads.
      EXPECT_EQ(r->replyInput, Instruction::inB);
      EXPECT_EQ(r->state, nullptr);
      if (unordered)
        ExpectLink(r->link, 0, 0, 0, 0);
      else
        ExpectLink(r->link, 4, 5, -1, 3);
      // Completion: the reply on in1 becomes out0 under the reply's tag.
      out = FireWithData(*inst, 2, {c.reply}, 1, 1);
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[0].isValid());
      ASSERT_EQ(out[0]->Class(), unsigned(Trellis::Value));
      EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, c.value);
      EXPECT_TRUE(SameTag(out[0]->tag, kTag));
    }
  }
}

// A store's halves, for the ordered form, and the unordered form's one request.
struct StoreCase {
  uint32_t op, unorderedOp;
  uint64_t data, storedData;
  uint64_t base, imm, address;
  unsigned bits;
  bool aligned;
};

// stb keeps the low byte (0x1234 becomes 0x34) and stl the low 32 bits. 0x300 + ~3 gives 0x2FC.
// stq_u clears the low three bits of 0x1007. sts keeps the top 23 fraction bits of the double
// without rounding, so 0x400921FB54442D18 becomes 0x40490FDA.
const std::vector<StoreCase>& StoreCases() {
  static const std::vector<StoreCase> cases = {
      {OP_stb, OP_stb_U, 0x1234, 0x34, 0x100, 1, 0x101, 8, true},
      {OP_stw, OP_stw_U, 0xABCDEF, 0xCDEF, 0x200, 0, 0x200, 16, true},
      {OP_stl, OP_stl_U, 0xFFFFFFFF00000001ull, 0x1, 0x300, ~3ull, 0x2FC, 32, true},
      {OP_stq, OP_stq_U, ~0ull, ~0ull, 0xFFFFFFFFFFFFFFF8ull, 0x10, 0x8, 64, true},
      {OP_stq_u, OP_stq_u_U, 0x77, 0x77, 0x1007, 0, 0x1000, 64, false},
      {OP_sts, OP_sts_U, 0x3FF0000000000000ull, 0x3F800000, 0x400, 0, 0x400, 32, true},
      {OP_sts, OP_sts_U, 0x400921FB54442D18ull, 0x40490FDA, 0x400, 0, 0x400, 32, true},
      {OP_stt, OP_stt_U, 0x400921FB54442D18ull, 0x400921FB54442D18ull, 0x500, 8, 0x508, 64, true},
  };
  return cases;
}

// The data half (class 4) and the address half (class 5) each carry kLinked's link, so the memory
// side can pair them.
TEST_F(MemoryOps, OrderedStoresSendADataHalfAndAnAddressHalf) {
  for (const StoreCase& c : StoreCases()) {
    SCOPED_TRACE("opcode " + std::to_string(c.op));
    Fields f = kLinked;
    f.immediate = c.imm;
    auto inst = BuildMemoryOp(c.op, f);
    ASSERT_TRUE(inst);
    // Data half: fires on in0 alone, writes only out1.
    Instruction::OutputSet out = FireWithData(*inst, 0, {c.data}, 0);
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[1].isValid());
    ASSERT_EQ(out[1]->Class(), 4u);
    auto d = out[1].static_downcast<const StoreDataRequest>();
    EXPECT_EQ(d->data, c.storedData);
    EXPECT_TRUE(SameTag(d->tag, kTag));
    ExpectLink(d->link, 4, 5, -1, 3);
    // Address half: fires on in1 alone, writes only out0.
    out = FireWithData(*inst, 1, {c.base}, 1, 1);
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[0].isValid());
    ASSERT_EQ(out[0]->Class(), 5u);
    auto a = out[0].static_downcast<const StoreAddressRequest>();
    EXPECT_EQ(a->address, c.address);
    EXPECT_EQ(a->bits, c.bits);
    EXPECT_EQ(a->aligned, c.aligned);
    EXPECT_TRUE(SameTag(a->tag, kTag));
    ExpectLink(a->link, 4, 5, -1, 3);
    // The joined store: the address half's fields and the data half's data.
    StoreFullRequest joined(a, d);
    EXPECT_EQ(joined.address, c.address);
    EXPECT_EQ(joined.data, c.storedData);
    EXPECT_EQ(joined.bits, c.bits);
  }
}

// With isZeroStore set, the address half alone sends a whole store (class 6) of data 0. Its
// replyInput is inInvalid, so no reply port is named.
TEST_F(MemoryOps, AZeroStoreSendsTheWholeStoreOfZeroFromItsAddressHalf) {
  for (const StoreCase& c : StoreCases()) {
    SCOPED_TRACE("opcode " + std::to_string(c.op));
    Fields f = kLinked;
    f.immediate = c.imm;
    f.isZeroStore = 1;
    auto inst = BuildMemoryOp(c.op, f);
    ASSERT_TRUE(inst);
    Instruction::OutputSet out = FireWithData(*inst, 1, {c.base}, 1, 1);
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[0].isValid());
    ASSERT_EQ(out[0]->Class(), 6u);
    auto s = out[0].static_downcast<const StoreFullRequest>();
    EXPECT_EQ(s->data, 0u);
    EXPECT_EQ(s->address, c.address);
    EXPECT_EQ(s->bits, c.bits);
    EXPECT_EQ(s->aligned, c.aligned);
    EXPECT_EQ(s->replyInput, Instruction::inInvalid);
    EXPECT_TRUE(SameTag(s->tag, kTag));
    ExpectLink(s->link, 4, 5, -1, 3);
  }
}

// The isZeroStore flag makes no difference here: the full request still holds storedData.
TEST_F(MemoryOps, UnorderedStoresSendOneFullRequestAndPassTheAcknowledgementOn) {
  for (const StoreCase& c : StoreCases()) {
    for (int zero : {0, 1}) {
      SCOPED_TRACE("opcode " + std::to_string(c.unorderedOp) + (zero ? " marked as zero store" : ""));
      Fields f = kLinked;
      f.immediate = c.imm;
      f.isZeroStore = zero;
      auto inst = BuildMemoryOp(c.unorderedOp, f);
      ASSERT_TRUE(inst);
      // Both operands in one set; the request has the tag of the base (in1).
      Instruction::OutputSet out = FireWithData(*inst, 0, {c.data, c.base}, 1);
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[1].isValid());
      ASSERT_EQ(out[1]->Class(), 16u);
      auto s = out[1].static_downcast<const UnorderedStoreFullRequest>();
      EXPECT_EQ(s->data, c.storedData);
      EXPECT_EQ(s->address, c.address);
      EXPECT_EQ(s->bits, c.bits);
      EXPECT_EQ(s->aligned, c.aligned);
      // The acknowledgement is routed to inC (in2), the port set 1 reads.
      EXPECT_EQ(s->replyInput, Instruction::inC);
      EXPECT_TRUE(SameTag(s->tag, kTag));
      ExpectLink(s->link, 0, 0, 0, 0);
      // Set 1 copies the acknowledgement on in2 to out0.
      out = FireWithData(*inst, 1, {c.storedData}, 2, 2);
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[0].isValid());
      EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, c.storedData);
      EXPECT_TRUE(SameTag(out[0]->tag, kTag));
    }
  }
}

// lda adds the immediate, so 0x1000 + ~0 gives 0xFFF. ldah adds the immediate shifted left 16, so
// 0x1000 + 0x10000 gives 0x11000, and 0x20000 + (-1 << 16) gives 0x10000.
TEST_F(MemoryOps, LdaAndLdahComputeAnAddressOnly) {
  struct Case {
    uint32_t op;
    uint64_t base, imm, result;
  };
  const Case cases[] = {
      {OP_lda, 0x1000, 0x10, 0x1010},
      {OP_lda, 0x1000, ~0ull, 0xFFF},
      {OP_ldah, 0x1000, 1, 0x11000},
      {OP_ldah, 0x20000, ~0ull, 0x10000},
  };
  for (const Case& c : cases) {
    Fields f;
    f.immediate = c.imm;
    auto inst = BuildMemoryOp(c.op, f);
    ASSERT_TRUE(inst);
    Instruction::OutputSet out = FireWithData(*inst, 0, {c.base}, 0);
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[0].isValid());
    ASSERT_EQ(out[0]->Class(), unsigned(Trellis::Value));
    EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, c.result) << c.op;
    EXPECT_TRUE(SameTag(out[0]->tag, kTag));
  }
}

TEST_F(MemoryOps, NativeOperationsBuildTheirRequests) {
  // Fires set 0 of a kLinked instance and checks that only `slot` is filled, with kTag and
  // kLinked's link. It then returns that request for the class-specific checks.
  auto fire0 = [](uint32_t op, const std::vector<uint64_t>& values, unsigned tagPort, unsigned slot) {
    auto inst = BuildMemoryOp(op, kLinked);
    EXPECT_TRUE(inst);
    Instruction::OutputSet out = FireWithData(*inst, 0, values, tagPort);
    EXPECT_EQ(FilledSlots(out), 1) << op;
    EXPECT_TRUE(out[slot].isValid()) << op;
    EXPECT_TRUE(SameTag(out[slot]->tag, kTag)) << op;
    ExpectLink(out[slot].static_downcast<const TrellisMemoryRequest>()->link, 4, 5, -1, 3);
    return out[slot];
  };
  {
    // mnop has no explicit output, so its request goes out on out0.
    auto r = fire0(OP_mnop, {77}, 0, 0);
    EXPECT_EQ(r->Class(), 7u);
  }
  {
    auto r = fire0(OP_mnop_ping, {~0ull}, 0, 1);
    ASSERT_EQ(r->Class(), 8u);
    auto p = r.static_downcast<const NoopPingRequest>();
    EXPECT_EQ(p->value, ~0ull);
    // In each request, replyInput names the port right after its operands: inB for one operand,
    // inC for two and inD for three.
    EXPECT_EQ(p->replyInput, Instruction::inB);
  }
  {
    auto r = fire0(OP_test_and_set, {0x8000}, 0, 1);
    ASSERT_EQ(r->Class(), 14u);
    auto p = r.static_downcast<const TestAndSetRequest>();
    EXPECT_EQ(p->address, 0x8000u);
    EXPECT_EQ(p->replyInput, Instruction::inB);
  }
  {
    auto r = fire0(OP_swap, {0x8008, 0xAB}, 0, 1);
    ASSERT_EQ(r->Class(), 10u);
    auto p = r.static_downcast<const SwapRequest>();
    EXPECT_EQ(p->address, 0x8008u);
    EXPECT_EQ(p->value, 0xABu);
    EXPECT_EQ(p->replyInput, Instruction::inC);
  }
  {
    auto r = fire0(OP_cas, {0x8010, 5, 9}, 0, 1);
    ASSERT_EQ(r->Class(), 11u);
    auto p = r.static_downcast<const CompareAndSwapRequest>();
    EXPECT_EQ(p->address, 0x8010u);
    EXPECT_EQ(p->compand, 5u);
    EXPECT_EQ(p->value, 9u);
    EXPECT_EQ(p->replyInput, Instruction::inD);
  }
  {
    // The thread from in0, the starting wave from in1, the tag from in1;
    // both keep their low 32 bits.
    auto r = fire0(OP_thread_create, {0x100000005ull, 0xFFFFFFFF00000007ull}, 1, 1);
    ASSERT_EQ(r->Class(), 12u);
    auto p = r.static_downcast<const ThreadCreateRequest>();
    EXPECT_EQ(p->threadID, 5);
    EXPECT_EQ(p->startingWave, 7);
    EXPECT_EQ(p->replyInput, Instruction::inC);
  }
  {
    // The low 32 bits are read as signed: 0xFFFFFFFF gives -1 and 0x80000000 gives INT32_MIN.
    auto r = fire0(OP_thread_create, {0xFFFFFFFF, 0x80000000}, 1, 1);
    auto p = r.static_downcast<const ThreadCreateRequest>();
    EXPECT_EQ(p->threadID, -1);
    EXPECT_EQ(p->startingWave, INT32_MIN);
  }
  {
    // The thread that executes it (in0's tag), whatever in0's value.
    auto r = fire0(OP_thread_destroy, {12345}, 0, 0);
    ASSERT_EQ(r->Class(), 13u);
    // The thread comes from kTag.thread (2) and not from the value 12345.
    EXPECT_EQ(r.static_downcast<const ThreadDestroyRequest>()->thread, kTag.thread);
  }
}

// In set 1, the answer on the port the request named comes out on out0 with its value and tag
// unchanged.
TEST_F(MemoryOps, AnsweredNativeOperationsCopyTheirAnswerToOut0) {
  struct Case {
    uint32_t op;
    unsigned answerPort;
  };
  const Case cases[] = {{OP_mnop_ping, 1}, {OP_test_and_set, 1}, {OP_swap, 2}, {OP_cas, 3}, {OP_thread_create, 2}};
  for (const Case& c : cases) {
    auto inst = BuildMemoryOp(c.op);
    ASSERT_TRUE(inst);
    Instruction::OutputSet out = FireWithData(*inst, 1, {0xFEED}, c.answerPort, c.answerPort);
    EXPECT_EQ(FilledSlots(out), 1) << c.op;
    ASSERT_TRUE(out[0].isValid()) << c.op;
    EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, 0xFEEDu);
    EXPECT_TRUE(SameTag(out[0]->tag, kTag));
  }
}

// Both opcodes keep the value and raise the tag's wave by one. cwa also sends a class 9 request on
// out1 with the old tag and the link.
TEST_F(MemoryOps, WaveAdvanceMovesTheTokenIntoTheNextWave) {
  for (uint32_t op : {uint32_t(OP_wa), uint32_t(OP_cwa)}) {
    auto inst = BuildMemoryOp(op, kLinked);
    ASSERT_TRUE(inst);
    Instruction::OutputSet out = FireWithData(*inst, 0, {0x42}, 0);
    ASSERT_TRUE(out[0].isValid());
    EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, 0x42u);
    EXPECT_TRUE(SameTag(out[0]->tag, ValueTag(kTag.wave + 1, kTag.thread, kTag.asid)));
    if (op == OP_wa) {
      EXPECT_EQ(FilledSlots(out), 1);
      continue;
    }
    // cwa ends the wave as it arrived in the thread's memory order.
    EXPECT_EQ(FilledSlots(out), 2);
    ASSERT_TRUE(out[1].isValid());
    ASSERT_EQ(out[1]->Class(), 9u);
    EXPECT_TRUE(SameTag(out[1]->tag, kTag));
    ExpectLink(out[1].static_downcast<const TrellisMemoryRequest>()->link, 4, 5, -1, 3);
  }
  // The wave wraps as a signed 32-bit number.
  auto inst = BuildMemoryOp(OP_wa);
  Instruction::InputSet in(kPortSlots);
  in[0] = Data(1, ValueTag(INT32_MAX, 0, 0));
  Instruction::OutputSet out(kPortSlots);
  inst->Fire(in, 0, out);
  EXPECT_EQ(out[0]->tag.wave, INT32_MIN);
}

// stq's set 0 gets a memory request instead of a data token on in0. The run must die with "Bad
// Cast" on stderr.
TEST_F(MemoryOps, AnOperandThatIsNoDataTokenEndsTheRun) {
  auto inst = BuildMemoryOp(OP_stq);
  ASSERT_TRUE(inst);
  Instruction::InputSet in(kPortSlots);
  in[0] = TrellisValue::ConstRef(new NoopRequest(kTag, MemLink(0, 1, 2, 0)));
  Instruction::OutputSet out(kPortSlots);
  EXPECT_DEATH(
      {
        try {
          // Any exception that escapes Fire is turned into abort, so the death-test child ends
          // abnormally whether Fire aborts or throws.
          inst->Fire(in, 0, out);
        } catch (...) {
          std::abort();
        }
      },
      "Bad Cast");
}

}  // namespace
