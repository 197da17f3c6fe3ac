// The native steering, tag, constant, indirect-send, pass-through and
// thread-coordination classes.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Isa/IsaTables.h"
#include "Util/Flavour.h"
#include "tests/Ops/ControlTestSupport.h"
#include "tests/Ops/OpTestSupport.h"

using namespace ControlTest;

namespace {

// All 64 bits set: the -1 pattern used for predicates, immediates and sign-extended results.
const uint64_t kSteerMinus1 = ~0ull;
typedef Instruction::InvocationSet IS;

// A row covers opcodes first through last inclusive, all built as the same class. set0In and
// set0Out are the port indices expected in invocation set 0, and dst is that set's destination
// type.
struct SteeringDeclaration {
  uint32_t first, last;
  const char* className;
  unsigned ports[4];  // explicit and automatic inputs, explicit and automatic outputs
  std::vector<uint32_t> set0In, set0Out;
  IS::OutputDestinationType dst;
};

// Range rows such as OP_stub_receive..OP_hack_inst and OP_ir..OP_func_start test every opcode
// numbered between their ends. OP_src has no ports in set 0 and destination None.
const std::vector<SteeringDeclaration>& SteeringDeclarations() {
  static const std::vector<SteeringDeclaration> rows = {
      {OP_rho, OP_rho, "_rho", {2, 0, 2, 0}, {1, 0}, {0, 1}, IS::Data},
      {OP_phi, OP_phi, "_phi", {3, 0, 1, 0}, {1, 0, 2}, {0}, IS::Data},
      {OP_wtd, OP_wtd, "_wtd", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_ttd, OP_ttd, "_ttd", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_dtt, OP_dtt, "_dtt", {2, 0, 1, 0}, {1, 0}, {0}, IS::Data},
      {OP_dtw, OP_dtw, "_dtw", {2, 0, 1, 0}, {0, 1}, {0}, IS::Data},
      {OP_dttw, OP_dttw, "_dttw", {3, 0, 1, 0}, {2, 0, 1}, {0}, IS::Data},
      {OP_cnst, OP_cnst, "_cnst", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_is_pc, OP_is_pc, "_is_pc", {2, 0, 0, 1}, {0, 1}, {0}, IS::Data},
      {OP_is, OP_isret, "_is", {2, 0, 0, 1}, {0, 1}, {0}, IS::Indirect},
      {OP_nop, OP_nop, "_nop", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_stub_receive, OP_hack_inst, "_nop", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_fanout, OP_fanout, "_fanout", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_ir, OP_func_start, "_ir", {0, 1, 1, 0}, {0}, {0}, IS::Data},
      {OP_wait, OP_wait, "_wait", {2, 0, 1, 0}, {0, 1}, {0}, IS::Data},
      {OP_tc, OP_tc, "_tc", {2, 0, 1, 0}, {0, 1}, {0}, IS::Data},
      {OP_identity, OP_identity, "_identity", {1, 0, 1, 0}, {0}, {0}, IS::Data},
      {OP_src, OP_src, "_src", {0, 0, 1, 0}, {}, {}, IS::None},
  };
  return rows;
}

// Each row is checked under both flavours with the same expected counts, against the built
// instance and against IsaTables::Ports. The global flavour is set back to osprey at the end for
// the tests that follow.
TEST(SteeringOps, EveryOpcodeDeclaresItsClassPortsAndSet) {
  for (bool glider : {false, true}) {
    Flavour::Set(glider ? Flavour::GLIDER : Flavour::OSPREY);
    for (const SteeringDeclaration& d : SteeringDeclarations()) {
      for (uint32_t op = d.first; op <= d.last; ++op) {
        SCOPED_TRACE(std::string(d.className) + " opcode " + std::to_string(op));
        auto inst = Build(op);
        ASSERT_TRUE(inst);
        EXPECT_EQ(ClassNameOf(*inst), d.className);
        // Same order as the ports field: explicit inputs, automatic inputs, explicit outputs,
        // automatic outputs.
        const unsigned got[4] = {inst->inputCount, inst->autoInputCount, inst->outputCount, inst->autoOutputCount};
        for (int k = 0; k < 4; ++k) {
          EXPECT_EQ(got[k], d.ports[k]) << "port count " << k;
          EXPECT_EQ(IsaTables::Ports(op, glider, k), d.ports[k]) << "table port count " << k;
        }
        // The factory appended a state for the automatic ports too.
        EXPECT_EQ(inst->inputs.size(), d.ports[0] + d.ports[1]);
        EXPECT_EQ(inst->outputs.size(), d.ports[2] + d.ports[3]);
        EXPECT_EQ(inst->invocationSets[0].inputs, d.set0In);
        EXPECT_EQ(inst->invocationSets[0].outputs, d.set0Out);
        EXPECT_EQ(inst->invocationSets[0].dstType, d.dst);
        // Only set 0 has ports; sets 1 and 2 must have neither inputs nor outputs.
        for (unsigned set = 1; set < 3; ++set) {
          EXPECT_TRUE(inst->invocationSets[set].inputs.empty());
          EXPECT_TRUE(inst->invocationSets[set].outputs.empty());
        }
        // Every one of these classes reports the base instruction class id and is not an Alpha
        // instruction.
        EXPECT_EQ(inst->Class(), static_cast<uint32_t>(Trellis::BaseInstruction));
        EXPECT_FALSE(inst->IsA(Trellis::AlphaInstructionClass));
      }
    }
  }
  Flavour::Set(Flavour::OSPREY);
}

// Any nonzero predicate sends the value to out0 and zero sends it to out1. 1<<32 has no bit in the
// low 32 and still picks out0, so all 64 bits are tested.
TEST(SteeringOps, RhoSteersItsValueByAnyBitOfThePredicate) {
  auto rho = Build(OP_rho);
  struct Case {
    uint64_t predicate;
    unsigned slot;
  };
  for (const Case& c : {Case{1ull << 32, 0}, Case{1, 0}, Case{kSteerMinus1, 0}, Case{0, 1}}) {
    const auto value = Token(77, 4, 3, 1);
    const auto out = Fire(*rho, {{0, value}, {1, Token(c.predicate, 4, 3, 1)}});
    ASSERT_EQ(FilledSlots(out), 1) << c.predicate;
    const TrellisDataValue* d = DataIn(out, c.slot);
    ASSERT_TRUE(d) << c.predicate;
    EXPECT_EQ(d->value, 77u);
    EXPECT_TRUE(SameTag(d->tag, value->tag));
    // This is a pointer comparison: the output is a new token with the same value and tag, not the
    // input object.
    EXPECT_NE(d, value.get());  // a new token
  }
}

// Selector 1<<32 picks in0's 10 and selector 0 picks in1's 20; either way only out0 is filled.
TEST(SteeringOps, PhiPassesIn0WhenTheSelectorHasAnyBitSetElseIn1) {
  auto phi = Build(OP_phi);
  for (uint64_t selector : {1ull << 32, 0ull}) {
    const auto a = Token(10, 2, 2, 0), b = Token(20, 2, 2, 0);
    const auto out = Fire(*phi, {{0, a}, {1, b}, {2, Token(selector, 2, 2, 0)}});
    ASSERT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(DataIn(out, 0));
    EXPECT_EQ(DataIn(out, 0)->value, selector ? 10u : 20u);
  }
}

// The token's second field, -1, comes out of wtd with all 64 bits set, and its third field, 7,
// comes out of ttd as 7. Both results keep the input token's tag.
TEST(SteeringOps, TagToDataWidensWithTheSign) {
  auto wtd = Build(OP_wtd), ttd = Build(OP_ttd);
  const auto t = Token(5, -1, 7, 2);
  const auto w = Fire(*wtd, {{0, t}});
  const auto th = Fire(*ttd, {{0, t}});
  ASSERT_TRUE(DataIn(w, 0) && DataIn(th, 0));
  EXPECT_EQ(DataIn(w, 0)->value, kSteerMinus1);
  EXPECT_EQ(DataIn(th, 0)->value, 7u);
  EXPECT_TRUE(SameTag(DataIn(w, 0)->tag, t->tag));
  EXPECT_TRUE(SameTag(DataIn(th, 0)->tag, t->tag));
}

// Only the low 32 bits of a field value count: dtt's (1<<32)+5 gives 5, dtw's (1<<32)-1 gives -1,
// and dttw's 0x700000006 and 0x900000004 give 6 and 4, as the expected tags show.
TEST(SteeringOps, DataToTagTakesTheLow32BitsOfTheFieldValues) {
  struct Case {
    uint32_t op;
    std::vector<std::pair<unsigned, TrellisValue::ConstRef>> in;
    ValueTag tag;
  };
  const Case cases[] = {
      // dtt: value and wave, asid of in1; thread from in0.
      {OP_dtt, {{0, Token((1ull << 32) + 5, 0, 0, 0)}, {1, Token(99, 8, 1, 3)}}, ValueTag(8, 5, 3)},
      // dtw: wave from in0; value, thread, asid of in1.
      {OP_dtw, {{0, Token((1ull << 32) - 1, 0, 0, 0)}, {1, Token(99, 8, 1, 3)}}, ValueTag(-1, 1, 3)},
      // dttw: thread from in0, wave from in1; value and asid of in2.
      {OP_dttw,
       {{0, Token(0x700000006ull, 0, 0, 0)}, {1, Token(0x900000004ull, 0, 0, 0)}, {2, Token(99, 8, 1, 3)}},
       ValueTag(4, 6, 3)},
  };
  for (const Case& c : cases) {
    auto inst = Build(c.op);
    const auto out = Fire(*inst, c.in);
    ASSERT_EQ(FilledSlots(out), 1);
    const TrellisDataValue* d = DataIn(out, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value, 99u) << FxOpCodeName[c.op];
    // FxOpCodeName is indexed by opcode to name the failing case.
    EXPECT_TRUE(SameTag(d->tag, c.tag)) << FxOpCodeName[c.op] << " " << d->tag.ToString();
  }
}

// The immediate is written whole, so all 64 bits survive; in0's value 12 is ignored and only its
// tag is kept.
TEST(SteeringOps, CnstWritesTheWholeImmediateUnderIn0sTag) {
  auto cnst = Build(OP_cnst, [](_ENCODED_INSTRUCTION& r) { r.immediate = kSteerMinus1; });
  const auto t = Token(12, 5, 6, 1);
  const auto out = Fire(*cnst, {{0, t}});
  ASSERT_TRUE(DataIn(out, 0));
  EXPECT_EQ(DataIn(out, 0)->value, kSteerMinus1);
  EXPECT_TRUE(SameTag(DataIn(out, 0)->tag, t->tag));
}

// Each opcode copies in0's value and tag to out0. wait also needs an in1 token, whose value 555
// does not reach the output.
TEST(SteeringOps, PassThroughClassesCopyIn0) {
  for (uint32_t op : {OP_nop, OP_stub_receive, OP_stub_send, OP_hack_inst, OP_fanout, OP_ir, OP_func_start,
                      OP_wait}) {
    auto inst = Build(op);
    const auto t = Token(0x1234, 9, 8, 0);
    std::vector<std::pair<unsigned, TrellisValue::ConstRef>> in = {{0, t}};
    if (op == OP_wait) in.push_back({1, Token(555, 9, 8, 0)});
    const auto out = Fire(*inst, in);
    ASSERT_EQ(FilledSlots(out), 1) << FxOpCodeName[op];
    ASSERT_TRUE(DataIn(out, 0));
    EXPECT_EQ(DataIn(out, 0)->value, 0x1234u) << FxOpCodeName[op];
    EXPECT_TRUE(SameTag(DataIn(out, 0)->tag, t->tag));
  }
}

// Both is and isret send in0 by id. The low 32 bits of in1, (1<<32)-255 = 0xFFFFFF01, read as
// signed give dstID -255. Only reportValue 1 prints the line naming the register and the carried
// token.
TEST(SteeringOps, IsSendsIn0ByIdAndReportsOnlyWhenAsked) {
  for (uint32_t op : {OP_is, OP_isret}) {
    for (int report : {0, 1}) {
      auto inst = Build(op, [&](_ENCODED_INSTRUCTION& r) {
        r.immediate = 3;
        r.regNum = 17;
        r.reportValue = report;
      });
      const auto carried = Token(5, 2, 0, 0);
      Instruction::OutputSet out;
      const std::string printed =
          CaptureStdout([&] { out = Fire(*inst, {{0, carried}, {1, Token((1ull << 32) - 255, 2, 0, 0)}}); });
      EXPECT_EQ(printed, report ? "(reg 17) Receives Data <0:0:2>:5 0x5\n" : "");
      ASSERT_EQ(FilledSlots(out), 1);
      const auto* v = dynamic_cast<const TrellisIndirectValue*>(out[0].get());
      ASSERT_TRUE(v);
      EXPECT_EQ(v->Class(), static_cast<uint32_t>(Trellis::IndirectValue));
      EXPECT_EQ(v->addressType, TrellisIndirectValue::UseID);
      EXPECT_EQ(v->dstID, -255);
      EXPECT_EQ(v->immediate, 3u);
      EXPECT_FALSE(v->isFunctionPC);
      EXPECT_EQ(v->value.get(), carried.get());  // carried by reference
      EXPECT_TRUE(SameTag(v->tag, carried->tag));
    }
  }
}

// is_pc takes all 64 bits of in1 as the destination PC, so bit 32 of 0x120001230 survives, and
// isFunctionPC follows the record's isForFunctionCall.
TEST(SteeringOps, IsPcSendsByTheWholeAddressAndMarksFunctionCalls) {
  for (int fcall : {0, 1}) {
    auto inst = Build(OP_is_pc, [&](_ENCODED_INSTRUCTION& r) {
      r.immediate = 2;
      r.isForFunctionCall = fcall;
      r.reportValue = 1;  // is_pc never reports
    });
    const auto carried = Token(5, 2, 0, 0);
    Instruction::OutputSet out;
    const std::string printed =
        CaptureStdout([&] { out = Fire(*inst, {{0, carried}, {1, Token(0x120001230ull, 2, 0, 0)}}); });
    EXPECT_EQ(printed, "");
    const auto* v = dynamic_cast<const TrellisIndirectValue*>(out[0].get());
    ASSERT_TRUE(v);
    EXPECT_EQ(v->addressType, TrellisIndirectValue::UsePC);
    EXPECT_EQ(v->dstPC, 0x120001230ull);
    EXPECT_EQ(v->immediate, 2u);
    EXPECT_EQ(v->isFunctionPC, fcall != 0);
    EXPECT_EQ(v->value.get(), carried.get());
  }
}

// set starts at 9 so that a match visibly writes 0. The gate alone on in1 cannot fire. Neither can
// an in0 token whose second field (5) differs from the gate's (4). An in0 token equal to the gate
// in all but value fires, and matches then hold the value and the gate in port order.
TEST(SteeringOps, WaitFiresWhenIn0JoinsAnIn1OfTheSameTag) {
  auto wait = Build(OP_wait);
  std::vector<InstructionInputQueue> queues(kPortSlots);
  Instruction::QueueLocationList matches(kPortSlots);
  unsigned set = 9;
  const auto gate = Token(1, 4, 0, 0);
  queues[1].insert(gate);
  EXPECT_FALSE(wait->Match(queues, gate, Instruction::inB, set, matches));
  const auto other = Token(2, 5, 0, 0);  // another wave: no match
  queues[0].insert(other);
  EXPECT_FALSE(wait->Match(queues, other, Instruction::inA, set, matches));
  const auto value = Token(3, 4, 0, 0);
  queues[0].insert(value);
  ASSERT_TRUE(wait->Match(queues, value, Instruction::inA, set, matches));
  EXPECT_EQ(set, 0u);
  EXPECT_EQ(matches[0]->get(), value.get());
  EXPECT_EQ(matches[1]->get(), gate.get());
  // Firing with the matched tokens passes in0's value 3 to out0.
  const auto out = Fire(*wait, {{0, *matches[0]}, {1, *matches[1]}});
  ASSERT_TRUE(DataIn(out, 0));
  EXPECT_EQ(DataIn(out, 0)->value, 3u);
}

// ---- tc --------------------------------------------------------------------------------------

struct TcQueues {
  // A take on queue 0 carries as its value the thread it wants; a put on queue 1 offers its value
  // from its own thread.
  std::vector<InstructionInputQueue> queues = std::vector<InstructionInputQueue>(kPortSlots);
  void Take(uint64_t wanted, Wave w, ThreadID t) { queues[0].insert(Token(wanted, w, t, 0)); }
  void Put(uint64_t value, Wave w, ThreadID t) { queues[1].insert(Token(value, w, t, 0)); }
};

// Matches once; on success fills the chosen take and put.
bool MatchTc(Instruction& tc, TcQueues& q, TrellisValue::ConstRef& take, TrellisValue::ConstRef& put) {
  // The arriving token is the first of queue 1, or the first of queue 0 when queue 1 is empty, and
  // it is always presented on inB. set must be 0 after every call, whether it matched or not.
  Instruction::QueueLocationList matches(kPortSlots);
  unsigned set = 9;
  const TrellisValue::ConstRef arriving = q.queues[1].empty() ? *q.queues[0].begin() : *q.queues[1].begin();
  const bool ok = tc.Match(q.queues, arriving, Instruction::inB, set, matches);
  EXPECT_EQ(set, 0u);
  if (ok) {
    take = *matches[0];
    put = *matches[1];
  }
  return ok;
}

// The first put comes from thread 3, which no take names. The second, from thread 5, matches the
// take of value 5 even though their waves differ. The output takes the put's value and the take's
// tag.
TEST(SteeringOps, TcPairsATakeWithThePutOfTheThreadItNames) {
  auto tc = Build(OP_tc);
  TcQueues q;
  q.Take(5, 1, 0);
  q.Put(300, 1, 3);
  TrellisValue::ConstRef take, put;
  EXPECT_FALSE(MatchTc(*tc, q, take, put));  // thread 3 offers, nobody wants it
  q.Put(500, 2, 5);
  ASSERT_TRUE(MatchTc(*tc, q, take, put));
  EXPECT_EQ(put->tag.thread, 5);
  EXPECT_EQ(take->tag.wave, 1);
  const auto out = Fire(*tc, {{0, take}, {1, put}});
  ASSERT_EQ(FilledSlots(out), 1);
  ASSERT_TRUE(DataIn(out, 0));
  EXPECT_EQ(DataIn(out, 0)->value, 500u);  // the put's value
  EXPECT_TRUE(SameTag(DataIn(out, 0)->tag, take->tag));  // the take's tag
}

// Both takes want thread 5. The one from thread 1 wins, even though the one from thread 2 was
// inserted first.
TEST(SteeringOps, TcServesTheSmallestTakeFirst) {
  auto tc = Build(OP_tc);
  TcQueues q;
  q.Take(5, 4, 2);
  q.Take(5, 3, 1);  // smaller (thread 1)
  q.Put(42, 0, 5);
  TrellisValue::ConstRef take, put;
  ASSERT_TRUE(MatchTc(*tc, q, take, put));
  EXPECT_EQ(take->tag.thread, 1);
  EXPECT_EQ(put->tag.thread, 5);
}

// A take of 0xFFFFFFFF does not match thread -1, which sign-extends to all 64 bits set; a take of
// all ones does.
TEST(SteeringOps, TcComparesTheWhole64BitTakeWithTheSignExtendedThread) {
  auto tc = Build(OP_tc);
  TcQueues q;
  q.Take((1ull << 32) - 1, 0, 0);
  q.Put(1, 0, -1);
  TrellisValue::ConstRef take, put;
  EXPECT_FALSE(MatchTc(*tc, q, take, put));
  q.Take(kSteerMinus1, 0, 1);
  ASSERT_TRUE(MatchTc(*tc, q, take, put));
  EXPECT_EQ(take->tag.thread, 1);
}

// A value the operation reads as data must be a data token: another kind is a
// bad cast (with the type printed), a missing one a bad type id.
TEST(SteeringOps, AValueReadAsDataThatIsNoDataTokenEndsTheRun) {
  // Each case either puts an indirect value on one port that is read as data, which must throw
  // bad_cast and print the type, or leaves that port empty, which must throw bad_typeid without
  // that message. Every other port gets a zero data token.
  struct Case {
    uint32_t opcode;
    unsigned inputs;
    unsigned badPort;
  };
  const Case cases[] = {
      {OP_rho, 2, 0},  // the steered value
      {OP_rho, 2, 1},  // the predicate
      {OP_phi, 3, 1},  // the chosen value (a selector of 0 picks in1)
      {OP_phi, 3, 2},  // the selector
      {OP_nop, 1, 0},  // the copied value
      {OP_dtt, 2, 1},  // the carried value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("opcode " + std::to_string(c.opcode) + " port " + std::to_string(c.badPort));
    auto inst = Build(c.opcode);
    ASSERT_TRUE(inst);
    for (bool missing : {false, true}) {
      std::vector<std::pair<unsigned, TrellisValue::ConstRef>> in;
      for (unsigned port = 0; port < c.inputs; ++port) {
        if (port != c.badPort) {
          in.push_back({port, Token(0)});
        } else if (!missing) {
          in.push_back({port, TrellisValue::ConstRef(new TrellisIndirectValue(Token(0), 5, 0,
                                                                              TrellisIndirectValue::UseID, false))});
        }
      }
      // Stderr is captured around each firing. EXPECT_THROW catches the exception, so the capture
      // is always collected below.
      testing::internal::CaptureStderr();
      if (missing) {
        EXPECT_THROW(Fire(*inst, in), std::bad_typeid);
      } else {
        EXPECT_THROW(Fire(*inst, in), std::bad_cast);
      }
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(err.find("Bad Cast.  Type is ") != std::string::npos, !missing) << err;
    }
  }
}

// Firing these sets aborts the process with an internal error naming the instruction. The firing
// runs in the death-test child, so the test itself survives. For tc, sets 1 and 2 go in as Fire's
// third argument, and each must appear in its message.
TEST(SteeringOpsDeathTest, OpcodesWithoutFiringSemanticsStopTheRun) {
  auto identity = Build(OP_identity);
  auto src = Build(OP_src);
  auto tc = Build(OP_tc);
  // The parentheses are escaped because the expected message is a regular expression.
  EXPECT_DEATH(Fire(*identity, {{0, Token(1)}}), "Internal error: instruction 0 \\(identity");
  EXPECT_DEATH(Fire(*src, {}), "Internal error: instruction 0 \\(src");
  EXPECT_DEATH(Fire(*tc, {{0, Token(1)}, {1, Token(1)}}, 1), "Internal error: .*tc.*set 1");
  EXPECT_DEATH(Fire(*tc, {{0, Token(1)}, {1, Token(1)}}, 2), "Internal error: .*tc.*set 2");
}

}  // namespace
