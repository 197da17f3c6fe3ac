// glider's token-ordered loads and stores: what the factory builds for each
// opcode (class, class ids, ports, invocation sets), what the firings write
// (the request with every field, the load's register value, the store's
// acknowledgement), and a store and a load performed through the memory
// interface and the store buffer. osprey refuses the opcodes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/Flavour.h"
#include "tests/Ops/ControlTestSupport.h"
#include "tests/Ops/MemoryTestMachine.h"

namespace {

using ControlTest::FilledSlots;
using memops::BuildMemoryOp;
using memops::ClassOf;
using memops::Data;
using memops::Fields;
typedef Instruction::InvocationSet IS;
typedef std::vector<std::pair<unsigned, uint64_t>> Ports;

class TokenMemoryOps : public ::testing::Test {
 protected:
  void SetUp() override {
    Flavour::Set(Flavour::GLIDER);
    memops::SetUpIsa();
    InitializeInstructionSet();
  }
  void TearDown() override {
    Flavour::Set(Flavour::OSPREY);
    InitializeInstructionSet();
  }
};

const ValueTag kTokenTag(3, 2, 0), kOtherTokenTag(9, 4, 0);

// Fires set `set` with the given tokens at their ports.
Instruction::OutputSet FireWithTokens(Instruction& inst, unsigned set,
                                      const std::vector<std::pair<unsigned, TrellisValue::ConstRef>>& tokens) {
  Instruction::InputSet in(kPortSlots);
  for (const auto& t : tokens) in[t.first] = t.second;
  Instruction::OutputSet out(kPortSlots);
  inst.Fire(in, set, out);
  return out;
}

bool IsLoad(uint32_t op) { return op <= OP_ldq_u_TOK || op == OP_lds_TOK || op == OP_ldt_TOK; }

const char* ClassFor(uint32_t op) {
  switch (op) {
    case OP_ldbu_TOK: return "_ldbu_TOK";
    case OP_ldwu_TOK: return "_ldwu_TOK";
    case OP_ldl_TOK: case OP_ldl_l_TOK: return "_ldl_TOK";
    case OP_ldq_TOK: case OP_ldq_l_TOK: return "_ldq_TOK";
    case OP_ldq_u_TOK: return "_ldq_u_TOK";
    case OP_stb_TOK: return "_stb_TOK";
    case OP_stw_TOK: return "_stw_TOK";
    case OP_stl_TOK: return "_stl_TOK";
    case OP_stq_TOK: return "_stq_TOK";
    case OP_stq_u_TOK: return "_stq_u_TOK";
    case OP_lds_TOK: return "_lds_TOK";
    case OP_ldt_TOK: return "_ldt_TOK";
    case OP_sts_TOK: return "_sts_TOK";
    case OP_stt_TOK: return "_stt_TOK";
  }
  return "?";
}

TEST_F(TokenMemoryOps, EveryTokenOpcodeIsBuiltAsItsClassWithItsPortsAndSets) {
  typedef std::vector<uint32_t> V;
  for (uint32_t op = 645; op <= 660; ++op) {
    SCOPED_TRACE("opcode " + std::to_string(op));
    const bool load = IsLoad(op);
    Fields f;
    auto inst = BuildMemoryOp(op, f);
    ASSERT_TRUE(inst) << "no class";
    EXPECT_EQ(ClassOf(*inst), ClassFor(op));
    EXPECT_EQ(inst->opcode, op);
    // Class chain: 0, 1, then 2 and 4 (loads) or 6 and 8 (stores).
    EXPECT_EQ(inst->Class(), load ? 4u : 8u);
    EXPECT_TRUE(inst->IsA(0));
    EXPECT_TRUE(inst->IsA(1));
    EXPECT_EQ(inst->IsA(2), load);
    EXPECT_EQ(inst->IsA(4), load);
    EXPECT_EQ(inst->IsA(6), !load);
    EXPECT_EQ(inst->IsA(8), !load);
    EXPECT_FALSE(inst->IsA(3));
    EXPECT_FALSE(inst->IsA(7));
    EXPECT_EQ(inst->inputCount, load ? 2u : 3u);
    EXPECT_EQ(inst->autoInputCount, 1u);
    EXPECT_EQ(inst->outputCount, 1u);
    EXPECT_EQ(inst->autoOutputCount, 1u);
    // Port states: explicit ones by position, then the automatic ones.
    ASSERT_EQ(inst->inputs.size(), load ? 3u : 4u);
    ASSERT_EQ(inst->outputs.size(), 2u);
    for (unsigned p = 0; p + 1 < inst->inputs.size(); ++p) EXPECT_EQ(inst->inputs[p].inputType, Instruction::InputType(p));
    EXPECT_EQ(inst->inputs.back().inputType, Instruction::inInvalid);
    EXPECT_EQ(inst->outputs[0].outputType, Instruction::outA);
    EXPECT_EQ(inst->outputs[1].outputType, Instruction::outInvalid);
    ASSERT_EQ(inst->invocationSets.size(), 3u);
    const IS* s = inst->invocationSets.data();
    if (load) {
      EXPECT_EQ(s[0].inputs, (V{0, 1}));
      EXPECT_EQ(s[0].dstType, IS::Memory);
      EXPECT_EQ(s[0].outputs, V{1});
      EXPECT_TRUE(s[1].inputs.empty());
      EXPECT_EQ(s[1].dstType, IS::None);
      EXPECT_TRUE(s[1].outputs.empty());
      EXPECT_EQ(s[2].inputs, V{2});
      EXPECT_EQ(s[2].dstType, IS::Data);
      EXPECT_EQ(s[2].outputs, V{0});
    } else {
      EXPECT_EQ(s[0].inputs, (V{0, 1, 2}));
      EXPECT_EQ(s[0].dstType, IS::Memory);
      EXPECT_EQ(s[0].outputs, V{1});
      EXPECT_EQ(s[1].inputs, V{3});
      EXPECT_EQ(s[1].dstType, IS::Data);
      EXPECT_EQ(s[1].outputs, V{0});
      EXPECT_TRUE(s[2].inputs.empty());
      EXPECT_EQ(s[2].dstType, IS::None);
      EXPECT_TRUE(s[2].outputs.empty());
    }
  }
}

TEST_F(TokenMemoryOps, TheLockedFormsPrintUnderTheirOwnName) {
  auto ldl = BuildMemoryOp(OP_ldl_l_TOK);
  auto ldq = BuildMemoryOp(OP_ldq_l_TOK);
  ASSERT_TRUE(ldl && ldq);
  EXPECT_EQ(ldl->ToString(), "ldl_l_TOK [line 100]");
  EXPECT_EQ(ldq->ToString(), "ldq_l_TOK [line 100]");
}

// A record of that opcode with no port lists, straight to the factory.
void CreateBare(uint32_t op) {
  _ENCODED_INSTRUCTION r{};
  r.opcode = op;
  r.lineno = 7;
  Instruction::Create(&r);
}

TEST_F(TokenMemoryOps, OspreyRefusesEveryTokenOpcodeAndGliderEverythingPastThem) {
  // In osprey the numbers are no opcodes; the run ends with a message.
  Flavour::Set(Flavour::OSPREY);
  InitializeInstructionSet();
  for (uint32_t op : {645u, 652u, 660u})
    EXPECT_DEATH(CreateBare(op), "has opcode " + std::to_string(op) + ", which is not an opcode of this program");
  Flavour::Set(Flavour::GLIDER);
  InitializeInstructionSet();
  for (uint32_t op : {661u, 662u, 0xFFFFFFFFu})
    EXPECT_DEATH(CreateBare(op), "has opcode " + std::to_string(op) + ", which is not an opcode of this program");
}

// A load's request and its completion.
struct TokenLoadCase {
  uint32_t op;
  uint64_t base, imm, address;
  unsigned bits;
  bool fp;
  uint64_t word, value;  // the memory word and the register value Fire2 makes of it
};

const std::vector<TokenLoadCase>& TokenLoadCases() {
  static const std::vector<TokenLoadCase> cases = {
      {OP_ldbu_TOK, 0x1000, 5, 0x1005, 8, false, 0x80, 0x80},
      {OP_ldwu_TOK, 0x2000, ~0ull, 0x1FFF, 16, false, 0x8000, 0x8000},
      {OP_ldl_TOK, 0x3000, 0, 0x3000, 32, false, 0x80000000, 0xFFFFFFFF80000000ull},
      {OP_ldl_TOK, 0x3000, 0, 0x3000, 32, false, 0x7FFFFFFF, 0x7FFFFFFF},
      {OP_ldl_l_TOK, 0x3000, 4, 0x3004, 32, false, 0x80000001, 0xFFFFFFFF80000001ull},
      // Address wrap in both directions.
      {OP_ldq_TOK, 0xFFFFFFFFFFFFFFF8ull, 16, 0x8, 64, false, 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull},
      {OP_ldq_l_TOK, 0x40, 0xFFFFFFFFFFFFFFF0ull, 0x30, 64, false, ~0ull, ~0ull},
      {OP_ldq_u_TOK, 0x1007, 0, 0x1000, 64, false, 0x55, 0x55},
      {OP_ldq_u_TOK, 0x1000, 0xF, 0x1008, 64, false, 0x55, 0x55},
      {OP_ldt_TOK, 0x6000, 8, 0x6008, 64, true, 0x400921FB54442D18ull, 0x400921FB54442D18ull},
      // S format to register format: 1.0, 2.0, -1.0, infinities, a NaN,
      // -0.0, the smallest denormal, the largest finite value.
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x3F800000, 0x3FF0000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x40000000, 0x4000000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0xBF800000, 0xBFF0000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x7F800000, 0x7FF0000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0xFF800000, 0xFFF0000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0xFFC00001, 0xFFF8000020000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x80000000, 0x8000000000000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x00000001, 0x0000000020000000ull},
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0x7F7FFFFF, 0x47EFFFFFE0000000ull},
      // Bits 32-63 of the word are not part of an S value.
      {OP_lds_TOK, 0x5000, 0, 0x5000, 32, true, 0xFFFFFFFF3F800000ull, 0x3FF0000000000000ull},
  };
  return cases;
}

TEST_F(TokenMemoryOps, LoadsIssueAnUnorderedRequestAndTurnTheReplyIntoTheRegisterValue) {
  // The ordering token may be of any kind and any tag-equal value; it is
  // never read. Here it is a data token, a zero and a memory request.
  const std::vector<TrellisValue::ConstRef> tokens = {
      Data(0, kTokenTag), Data(0xDEAD, kTokenTag), TrellisValue::ConstRef(new NoopRequest(kTokenTag, MemLink(0, 1, 2, 0)))};
  for (const TokenLoadCase& c : TokenLoadCases()) {
    for (const auto& token : tokens) {
      SCOPED_TRACE("opcode " + std::to_string(c.op) + " word " + std::to_string(c.word));
      Fields f;
      f.immediate = c.imm;
      f.prev = 4;  // the record's link plays no part
      auto inst = BuildMemoryOp(c.op, f);
      ASSERT_TRUE(inst);
      Instruction::OutputSet out = FireWithTokens(*inst, 0, {{0, Data(c.base, kTokenTag)}, {1, token}});
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[1].isValid());
      ASSERT_EQ(out[1]->Class(), 15u);
      auto r = out[1].static_downcast<const UnorderedLoadRequest>();
      EXPECT_TRUE(r->tag.SameAs(kTokenTag));
      EXPECT_EQ(r->address, c.address);
      EXPECT_EQ(r->bits, c.bits);
      EXPECT_EQ(r->isFloatingPoint, c.fp);
      EXPECT_EQ(r->replyInput, Instruction::inC);
      EXPECT_EQ(r->state, nullptr);
      EXPECT_FALSE(r->isOrderSet);
      EXPECT_EQ(r->link.prev, 0);
      EXPECT_EQ(r->link.cur, 0);
      EXPECT_EQ(r->link.next, 0);
      EXPECT_EQ(r->link.ind, 0);
      // Completion: the word on in2 becomes out0 under in2's tag.
      out = FireWithTokens(*inst, 2, {{2, Data(c.word, kOtherTokenTag)}});
      EXPECT_EQ(FilledSlots(out), 1);
      ASSERT_TRUE(out[0].isValid());
      ASSERT_EQ(out[0]->Class(), unsigned(Trellis::Value));
      EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, c.value);
      EXPECT_TRUE(out[0]->tag.SameAs(kOtherTokenTag));
      // Set 1 is empty and writes nothing.
      out = FireWithTokens(*inst, 1, {});
      EXPECT_EQ(FilledSlots(out), 0);
    }
  }
}

// A store's request.
struct TokenStoreCase {
  uint32_t op;
  uint64_t r, data;  // register value and the data it writes
  uint64_t base, imm, address;
  unsigned bits;
  bool aligned;
};

// Every byte of R is nonzero and bit 31 is set, so that a width that kept
// too much or sign-extended shows.
const uint64_t R = 0x89ABCDEFF1E2D3C4ull;

const std::vector<TokenStoreCase>& TokenStoreCases() {
  static const std::vector<TokenStoreCase> cases = {
      {OP_stb_TOK, R, 0xC4, 0x100, 1, 0x101, 8, true},
      {OP_stw_TOK, R, 0xD3C4, 0x200, 0, 0x200, 16, true},
      {OP_stl_TOK, R, 0xF1E2D3C4ull, 0x300, ~3ull, 0x2FC, 32, true},
      {OP_stq_TOK, R, R, 0xFFFFFFFFFFFFFFF8ull, 16, 0x8, 64, true},
      {OP_stq_TOK, R, R, 0x1003, 4, 0x1007, 64, true},
      {OP_stq_u_TOK, R, R, 0x1003, 4, 0x1000, 64, false},
      {OP_stt_TOK, R, R, 0x500, 8, 0x508, 64, true},
      // Register format to S format: 1.0, infinities, a quiet NaN, -0.0;
      // truncation of the low fraction bits; no range handling for 1e300.
      {OP_sts_TOK, 0x3FF0000000000000ull, 0x3F800000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x7FF0000000000000ull, 0x7F800000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0xFFF0000000000000ull, 0xFF800000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x7FF8000000000000ull, 0x7FC00000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x8000000000000000ull, 0x80000000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x3FF000001FFFFFFFull, 0x3F800000, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x3FF0000020000000ull, 0x3F800001, 0x400, 0, 0x400, 32, true},
      {OP_sts_TOK, 0x7E37E43C8800759Cull, 0x71BF21E4, 0x400, 0, 0x400, 32, true},
  };
  return cases;
}

TEST_F(TokenMemoryOps, StoresSendOneUnorderedFullRequestAndPassTheAcknowledgementOn) {
  for (const TokenStoreCase& c : TokenStoreCases()) {
    SCOPED_TRACE("opcode " + std::to_string(c.op) + " R " + std::to_string(c.r));
    Fields f;
    f.immediate = c.imm;
    auto inst = BuildMemoryOp(c.op, f);
    ASSERT_TRUE(inst);
    // The request carries the tag of the base (in1); the token (in2) is
    // not read: a memory request serves as well as a data token.
    Instruction::OutputSet out = FireWithTokens(
        *inst, 0,
        {{0, Data(c.r, kOtherTokenTag)}, {1, Data(c.base, kTokenTag)}, {2, TrellisValue::ConstRef(new NoopRequest(kOtherTokenTag, MemLink(0, 1, 2, 0)))}});
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[1].isValid());
    ASSERT_EQ(out[1]->Class(), 16u);
    auto s = out[1].static_downcast<const UnorderedStoreFullRequest>();
    EXPECT_EQ(s->data, c.data);
    EXPECT_EQ(s->address, c.address);
    EXPECT_EQ(s->bits, c.bits);
    EXPECT_EQ(s->aligned, c.aligned);
    EXPECT_EQ(s->replyInput, Instruction::inD);
    EXPECT_EQ(s->state, nullptr);
    EXPECT_TRUE(s->tag.SameAs(kTokenTag));
    EXPECT_EQ(s->link.prev, 0);
    EXPECT_EQ(s->link.cur, 0);
    EXPECT_EQ(s->link.next, 0);
    EXPECT_EQ(s->link.ind, 0);
    // Set 1 copies the acknowledgement on in3 (a new token) to out0.
    TrellisValue::ConstRef ack = Data(c.data, kOtherTokenTag);
    out = FireWithTokens(*inst, 1, {{3, ack}});
    EXPECT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(out[0].isValid());
    EXPECT_EQ(out[0].static_downcast<const TrellisDataValue>()->value, c.data);
    EXPECT_TRUE(out[0]->tag.SameAs(kOtherTokenTag));
    EXPECT_NE(out[0]->GetID(), ack->GetID());
    // Set 2 does nothing.
    out = FireWithTokens(*inst, 2, {});
    EXPECT_EQ(FilledSlots(out), 0);
  }
}

TEST_F(TokenMemoryOps, AnOperandThatIsNoDataTokenEndsTheRun) {
  auto st = BuildMemoryOp(OP_stq_TOK);
  auto ld = BuildMemoryOp(OP_ldq_TOK);
  ASSERT_TRUE(st && ld);
  TrellisValue::ConstRef request(new NoopRequest(kTokenTag, MemLink(0, 1, 2, 0)));
  auto fire = [](Instruction& inst, unsigned set, const std::vector<std::pair<unsigned, TrellisValue::ConstRef>>& t) {
    try {
      FireWithTokens(inst, set, t);
    } catch (...) {
      std::abort();
    }
  };
  EXPECT_DEATH(fire(*st, 0, {{0, request}, {1, Data(8, kTokenTag)}, {2, Data(0, kTokenTag)}}), "Bad Cast");
  EXPECT_DEATH(fire(*st, 0, {{0, Data(8, kTokenTag)}, {1, request}, {2, Data(0, kTokenTag)}}), "Bad Cast");
  EXPECT_DEATH(fire(*ld, 0, {{0, request}, {1, Data(0, kTokenTag)}}), "Bad Cast");
}

// Through the memory interface and the store buffer: the answers go to the
// consumer of output 0 (the machine's receiver), with the record's wave and
// thread advance, and nothing is sent to the reply input the request names.
class TokenMemoryPerformed : public TokenMemoryOps {
 protected:
  void SetUp() override {
    TokenMemoryOps::SetUp();
    live = memops::LiveRequests();
    m = new memops::Machine();
  }
  void TearDown() override {
    EXPECT_TRUE(m->memoryInterface->readyRequests.empty());
    EXPECT_EQ(memops::LiveRequests(), live) << "requests still alive";
    TokenMemoryOps::TearDown();
  }
  // The one answer of a run, at input 0 of the receiver for tag's thread.
  uint64_t OneAnswer(const std::vector<memops::Reply>& replies, const ValueTag& tag) {
    EXPECT_EQ(replies.size(), 1u);
    if (replies.size() != 1) return 0xDEADull;
    const memops::Reply& r = replies[0];
    EXPECT_EQ(r.dst, m->Instance(m->receiver, tag.thread));
    EXPECT_EQ(r.input, 0u);
    EXPECT_EQ(r.outputNumber, 0u);
    EXPECT_TRUE(r.tag.SameAs(tag)) << "tag <" << r.tag.asid << ":" << r.tag.thread << ":" << r.tag.wave << ">";
    return r.value;
  }
  uint64_t live = 0;
  memops::Machine* m = nullptr;
};

TEST_F(TokenMemoryPerformed, AStoreThenALoadOfTheSameAddressReadsTheStoredValue) {
  const ValueTag t(7, 1, 0);
  Instruction* stq = m->Add(OP_stq_TOK);
  Instruction* stb = m->Add(OP_stb_TOK);
  Instruction* stl = m->Add(OP_stl_TOK);
  Instruction* ldq = m->Add(OP_ldq_TOK);
  Instruction* ldl = m->Add(OP_ldl_TOK);
  Instruction* ldbu = m->Add(OP_ldbu_TOK);
  // Memory never written reads 0.
  EXPECT_EQ(OneAnswer(m->Run(ldq, 0, Ports{{0, 0x8000}, {1, 0}}, t), t), 0u);
  EXPECT_EQ(OneAnswer(m->Run(ldbu, 0, Ports{{0, 0x8003}, {1, 0}}, t), t), 0u);
  // The acknowledgement is the written value, zero-extended.
  EXPECT_EQ(OneAnswer(m->Run(stq, 0, Ports{{0, 0x1122334455667788ull}, {1, 0x8000}, {2, 0}}, t), t),
            0x1122334455667788ull);
  EXPECT_EQ(OneAnswer(m->Run(ldq, 0, Ports{{0, 0x8000}, {1, 0}}, t), t), 0x1122334455667788ull);
  EXPECT_EQ(OneAnswer(m->Run(stb, 0, Ports{{0, R}, {1, 0x8001}, {2, 0}}, t), t), 0xC4u);
  EXPECT_EQ(OneAnswer(m->Run(ldq, 0, Ports{{0, 0x8000}, {1, 0}}, t), t), 0x112233445566C488ull);
  EXPECT_EQ(OneAnswer(m->Run(stl, 0, Ports{{0, R}, {1, 0x8004}, {2, 0}}, t), t), 0xF1E2D3C4ull);
  EXPECT_EQ(OneAnswer(m->Run(ldl, 0, Ports{{0, 0x8004}, {1, 0}}, t), t), 0xFFFFFFFFF1E2D3C4ull);
  EXPECT_EQ(OneAnswer(m->Run(ldbu, 0, Ports{{0, 0x8001}, {1, 0}}, t), t), 0xC4u);
}

TEST_F(TokenMemoryPerformed, FloatingPointValuesKeepTheirValueThroughMemory) {
  const ValueTag t(0, 0, 0);
  Instruction* sts = m->Add(OP_sts_TOK);
  Instruction* lds = m->Add(OP_lds_TOK);
  Instruction* stt = m->Add(OP_stt_TOK);
  Instruction* ldt = m->Add(OP_ldt_TOK);
  // -2.5 in register format, stored as single and read back.
  EXPECT_EQ(OneAnswer(m->Run(sts, 0, Ports{{0, 0xC004000000000000ull}, {1, 0x9000}, {2, 0}}, t), t), 0xC0200000u);
  EXPECT_EQ(m->Memory().ReadMemory32(0x9000), 0xC0200000u);
  EXPECT_EQ(OneAnswer(m->Run(lds, 0, Ports{{0, 0x9000}, {1, 0}}, t), t), 0xC004000000000000ull);
  EXPECT_EQ(OneAnswer(m->Run(stt, 0, Ports{{0, 0x400921FB54442D18ull}, {1, 0x9008}, {2, 0}}, t), t),
            0x400921FB54442D18ull);
  EXPECT_EQ(OneAnswer(m->Run(ldt, 0, Ports{{0, 0x9008}, {1, 0}}, t), t), 0x400921FB54442D18ull);
}

TEST_F(TokenMemoryPerformed, TheAnswersTakeTheRecordsWaveAndThreadAdvance) {
  Fields f;
  f.waveAdvance = 1;
  f.threadAdvance = 2;
  f.immediate = 8;
  Instruction* st = m->Add(OP_stw_TOK, f);
  Instruction* ld = m->Add(OP_ldwu_TOK, f);
  const ValueTag t(4, 1, 0), advanced(5, 3, 0);
  EXPECT_EQ(OneAnswer(m->Run(st, 0, Ports{{0, 0xFFFF8001}, {1, 0xA000}, {2, 0}}, t), advanced), 0x8001u);
  EXPECT_EQ(OneAnswer(m->Run(ld, 0, Ports{{0, 0xA000}, {1, 0}}, t), advanced), 0x8001u);
  EXPECT_EQ(m->Memory().ReadMemory16(0xA008), 0x8001u);
}

TEST_F(TokenMemoryPerformed, AStoreWithoutConsumersStillWrites) {
  Instruction* st = m->Add(OP_stq_TOK);
  st->outputs[0].consumers.clear();
  const ValueTag t(0, 0, 0);
  EXPECT_TRUE(m->Run(st, 0, Ports{{0, 42}, {1, 0xB000}, {2, 0}}, t).empty());
  EXPECT_EQ(m->Memory().ReadMemory64(0xB000), 42u);
}

}  // namespace
