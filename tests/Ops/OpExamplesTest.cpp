// Worked examples of the operate opcodes, above all where the machine
// deliberately differs from the Alpha architecture (full 64-bit literals,
// the fixed architecture mask, the conditional moves' old-value input) and
// for single precision's rounding. Each example applies to every opcode of
// its class of its precision (T or S for the arithmetic), in both programs,
// and a register-form example also to the literal form with b as the
// immediate.
#include <cstdint>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Util/Flavour.h"
#include "tests/Ops/OpTableExpectations.h"
#include "tests/Ops/OpTestSupport.h"
#include "tests/Ops/OracleData.h"

namespace {

const uint64_t kExampleMinus1 = ~0ull;  // -1
const uint64_t kOne = 0x3FF0000000000000ull, kTwo = 0x4000000000000000ull, kThree = 0x4008000000000000ull;
const uint64_t kMinusOne = 0xBFF0000000000000ull, kPlusZero = 0, kMinusZero = 0x8000000000000000ull;
const uint64_t kInf = 0x7FF0000000000000ull, kMinusInf = 0xFFF0000000000000ull;
const uint64_t kNaN = 0x7FF8000000000000ull, kMinusNaN = 0xFFF8000000000000ull;
const uint64_t B = 0x1111, OLD = 0x2222;  // the moved value and the old value of a conditional move

struct Example {
  const char* cls;  // the class; a register class's literal form gets the example too
  uint64_t a, b, c, expected;
  bool nan = false;  // any NaN is the expected result
  bool single = false;  // for the S forms of the arithmetic (else the T forms)
};
const bool S = true;  // an example of the S forms

// Register values of singles.
const uint64_t kThird = 0x3FD5555560000000ull;  // binary32 1/3 (0x3EAAAAAB)

const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      // Integer arithmetic.
      {"_addl", 0x7FFFFFFF, 1, 0, 0xFFFFFFFF80000000ull},
      {"_addl", 1ull << 32, 0, 0, 0},
      {"_s4addl", 1ull << 30, 5, 0, 5},
      {"_s8subq", 1, 9, 0, kExampleMinus1},
      {"_subq", 0, 1, 0, kExampleMinus1},
      {"_subl", 1ull << 31, 1, 0, 0x7FFFFFFF},
      {"_cmplt", kExampleMinus1, 0, 0, 1},
      {"_cmpult", kExampleMinus1, 0, 0, 0},
      {"_cmple", 77, 77, 0, 1},
      {"_cmplt", 77, 77, 0, 0},
      {"_ctlz", 0, 0, 0, 64},
      {"_ctlz", 0, 1, 0, 63},
      {"_ctlz", 0, 1ull << 63, 0, 0},
      {"_cttz", 0, 0, 0, 64},
      {"_cttz", 0, 1ull << 63, 0, 63},
      {"_ctpop", 0, kExampleMinus1, 0, 64},
      {"_ctpop", 0, 0, 0, 0},
      {"_ctpop", kExampleMinus1, 0, 0, 0},  // in0 only gives the tag
      {"_mull", 1 << 16, 1 << 16, 0, 0},
      {"_mull", 1 << 15, 1 << 16, 0, 0xFFFFFFFF80000000ull},
      {"_mulq", kExampleMinus1, 2, 0, ~1ull},
      {"_umulh", kExampleMinus1, kExampleMinus1, 0, ~1ull},
      {"_umulh", 1ull << 32, 1ull << 32, 0, 1},
      {"_umulh", 0xFFFFFFFF, 0xFFFFFFFF, 0, 0},
      {"_addq_I", 5, kExampleMinus1, 0, 4},
      // Logical operations, shifts, conditional moves.
      {"_bic", kExampleMinus1, 0xFF, 0, 0xFFFFFFFFFFFFFF00ull},
      {"_ornot", 0, 0, 0, kExampleMinus1},
      {"_eqv", 0x1234, 0x1234, 0, kExampleMinus1},
      {"_eqv", 0, kExampleMinus1, 0, 0},
      {"_opxor_I", 0x1234, kExampleMinus1, 0, ~0x1234ull},
      {"_sll", 1, 63, 0, 1ull << 63},
      {"_sll", 1, 64, 0, 1},
      {"_sll", 1, 65, 0, 2},
      {"_srl", 1ull << 63, 63, 0, 1},
      {"_sra", 1ull << 63, 63, 0, kExampleMinus1},
      {"_sra", (1ull << 63) - 1, 62, 0, 1},
      {"_sll_I", 0x1234, 0x40, 0, 0x1234},
      {"_cmoveq", 0, B, OLD, B},
      {"_cmoveq", 1ull << 32, B, OLD, OLD},
      {"_cmovne", 1ull << 32, B, OLD, B},
      {"_cmovge", 0, B, OLD, B},
      {"_cmovge", 1ull << 63, B, OLD, OLD},
      {"_cmovgt", 0, B, OLD, OLD},
      {"_cmovgt", 1, B, OLD, B},
      {"_cmovgt", 1ull << 63, B, OLD, OLD},
      {"_cmovgt", 1ull << 32, B, OLD, B},
      {"_cmovle", 0, B, OLD, B},
      {"_cmovle", 1ull << 63, B, OLD, B},
      {"_cmovle", 1ull << 32, B, OLD, OLD},
      {"_cmovlt", 1ull << 63, B, OLD, B},
      {"_cmovlt", (1ull << 63) - 1, B, OLD, OLD},
      {"_cmovlbc", 2, B, OLD, B},
      {"_cmovlbc", 3, B, OLD, OLD},
      {"_cmovlbs", 3, B, OLD, B},
      {"_cmoveq_I", 0, kExampleMinus1, OLD, kExampleMinus1},
      {"_cmoveq_I", 5, kExampleMinus1, OLD, OLD},
      // Byte compare, sign extension, zap, architecture mask.
      {"_cmpbge", 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull, 0, 0xFF},
      {"_cmpbge", 0, 1, 0, 0xFE},
      {"_cmpbge", 0x7F, 0x80, 0, 0xFE},
      {"_cmpbge", 0, 0x100, 0, 0xFD},
      {"_cmpbge", 0x8877665544332211ull, 0, 0, 0xFF},
      {"_cmpbge", 0, kExampleMinus1, 0, 0},
      {"_cmpbge", 0x0102030405060708ull, 0x0807060504030201ull, 0, 0x0F},
      {"_cmpbge_I", 0xFF, 0xFF, 0, 0xFF},
      {"_cmpbge_I", 0x12, 0xFF, 0, 0xFE},
      {"_zap", 0x8877665544332211ull, 0xFF, 0, 0},
      {"_zap", 0x8877665544332211ull, 0, 0, 0x8877665544332211ull},
      {"_zap", 0x8877665544332211ull, 0x100, 0, 0x8877665544332211ull},
      {"_zap", 0x8877665544332211ull, 0x0F, 0, 0x8877665500000000ull},
      {"_zapnot", 0x8877665544332211ull, 0x81, 0, 0x8800000000000011ull},
      {"_zapnot", 0x8877665544332211ull, 0x100, 0, 0},
      {"_sextb", 0x55, 0x80, 0, ~0x7Full},
      {"_sextb", 0x55, 0x7F, 0, 0x7F},
      {"_sextb", 0x55, 0x1FF, 0, kExampleMinus1},
      {"_sextb", 0x55, ~0xFFull, 0, 0},
      {"_sextw", 0x55, 0x8000, 0, 0xFFFFFFFFFFFF8000ull},
      {"_sextw", 0x55, 0x17FFF, 0, 0x7FFF},
      {"_sextb_I", 0x55, 0x180, 0, ~0x7Full},
      {"_sextb_I", kExampleMinus1, 0x180, 0, ~0x7Full},
      {"_amask", 0, kExampleMinus1, 0, ~7ull},
      {"_amask", 0, 0x307, 0, 0x300},
      {"_amask", 0, 7, 0, 0},
      {"_amask_I", 0x55, 0x307, 0, 0x300},
      {"_amask_I", kExampleMinus1, 0x307, 0, 0x300},
      // Floating-point operate.
      {"_addt", kOne, kTwo, 0, kThree},
      {"_addt_I", kOne, 1, 0, kOne},  // imm 1 is the smallest subnormal
      {"_addt", kOne, 0x3E10000000000000ull, 0, 0x3FF0000000400000ull},  // 1 + 2^-30: 31 bits kept
      {"_subt", kOne, kTwo, 0, kMinusOne},
      {"_divt", kOne, kPlusZero, 0, kInf},
      {"_divt", kMinusOne, kPlusZero, 0, kMinusInf},
      {"_divt", kPlusZero, kPlusZero, 0, kNaN, true},
      {"_mult", 0x0010000000000000ull, 0x3FE0000000000000ull, 0, 0x0008000000000000ull},  // subnormal kept
      {"_cmpteq", kPlusZero, kMinusZero, 0, kTwo},
      {"_cmptlt", kMinusZero, kPlusZero, 0, 0},
      {"_cmpteq", kNaN, kNaN, 0, 0},
      {"_cmptlt", kNaN, kOne, 0, 0},
      {"_cmptle", kOne, kMinusNaN, 0, 0},
      {"_cmptle", kThree, kThree, 0, kTwo},
      {"_cmptle", kMinusOne, kOne, 0, kTwo},
      {"_cpys", kMinusOne, kTwo, 0, 0xC000000000000000ull},
      {"_cpysn", kMinusOne, kTwo, 0, kTwo},
      {"_cpyse", kOne, kThree, 0, 0x3FF8000000000000ull},
      {"_cpys", kMinusOne, 0x7FF4000000000001ull, 0, 0xFFF4000000000001ull},  // payload unchanged
      {"_fcmovge", kMinusZero, B, OLD, B},
      {"_fcmovlt", kMinusZero, B, OLD, OLD},
      {"_fcmovgt", kNaN, B, OLD, B},
      {"_fcmovlt", kMinusNaN, B, OLD, B},
      {"_fcmoveq", kMinusZero, B, OLD, B},
      {"_fcmovne", kMinusZero, B, OLD, OLD},
      {"_fcmovle", kMinusInf, B, OLD, B},
      // Single precision rounds to nearest even; overflow gives infinity,
      // tiny results stay subnormal singles in the register format.
      {"_addt", kOne, kTwo, 0, kThree, false, S},
      {"_addt", kOne, 0x3E10000000000000ull, 0, kOne, false, S},  // 1 + 2^-30 rounds to 1
      {"_addt", 0x4170000000000000ull, kOne, 0, 0x4170000000000000ull, false, S},  // 2^24 + 1: tie to even
      {"_addt", 0x4170000000000000ull, kThree, 0, 0x4170000040000000ull, false, S},  // 2^24 + 3: tie up
      {"_divt", kOne, kThree, 0, kThird, false, S},
      {"_divt", kOne, kPlusZero, 0, kInf, false, S},
      {"_divt", kPlusZero, kPlusZero, 0, kNaN, true, S},
      {"_mult", 0x46293E5940000000ull, 0x46293E5940000000ull, 0, kInf, false, S},  // 1e30 * 1e30
      {"_mult", 0x0000000020000000ull, kTwo, 0, 0x0000000040000000ull, false, S},  // subnormal 2^-149 * 2
      {"_subt", kOne, kTwo, 0, kMinusOne, false, S},
      {"_opsqrt", kMinusInf, 0x4010000000000000ull, 0, kTwo},  // in0 only gives the tag
      {"_opsqrt", 0, kMinusOne, 0, kNaN, true},
      {"_opsqrt", 0, kMinusZero, 0, kMinusZero},
      {"_opsqrt", 0, kInf, 0, kInf},
      {"_opsqrt_I", kMinusInf, 0x4010000000000000ull, 0, kTwo},  // glider too: it computes
      // Conversions (the operand is b).
      {"_itofs", 0, 0x3F800000, 0, kOne},
      {"_itofs", 0, 0x7F800000, 0, kInf},
      {"_itofs", 0, 0xFF800000, 0, kMinusInf},
      {"_itofs", 0, 0x00000001, 0, 0x0000000020000000ull},
      {"_itofs", 0, 0xFFFFFFFF3F800000ull, 0, kOne},
      {"_ftois", 0, kOne, 0, 0x3F800000},
      {"_ftois", 0, kMinusOne, 0, 0xFFFFFFFFBF800000ull},
      {"_cvtqt", 0, kExampleMinus1, 0, kMinusOne},
      {"_cvtqt", 0, 0x0020000000000001ull, 0, 0x4340000000000000ull},
      {"_cvtqs", 0, 16777217, 0, 0x4170000000000000ull},  // tie to even
      {"_cvtqs", 0, 16777219, 0, 0x4170000040000000ull},  // tie up: 16777220
      {"_cvtqs", 0, 0x0080000080000001ull, 0, 0x4360000020000000ull},  // rounded once, from the integer
      {"_cvtts", 0, 0x3FB999999999999Aull, 0, 0x3FB99999A0000000ull},  // 0.1 rounds up
      {"_cvtts", 0, 0x3FF0000000000001ull, 0, kOne},
      {"_cvtts", 0, 0x4C70000000000000ull, 0, kInf},  // 2^200 overflows
      {"_cvtts", 0, 0x47F0000000000000ull, 0, kInf},
      {"_cvtts", 0, 0x3800000000000000ull, 0, 0x0008000000000000ull},  // 2^-127: subnormal 0x00400000
      {"_cvtts", 0, 0x3690000000000000ull, 0, 0},                      // 2^-150: tie to zero
      {"_cvtts", 0, kInf, 0, kInf},
      {"_cvtts", 0, 0x7FF0000000000001ull, 0, kNaN, true},
      {"_cvtql", 0, 5, 0, 0x00000000A0000000ull},
      {"_cvtql", 0, 0x0000000100000005ull, 0, 0x00000000A0000000ull},
      {"_cvtql", 0, 0x7F800000, 0, kInf},
      {"_cvtql", 0, 0xFFFFFFFF, 0, 0xFFFFFFFFE0000000ull},
      {"_cvtlq", 0, 0x00000000A0000000ull, 0, 5},
      {"_cvtlq", 0, kInf, 0, 0x7F800000},
      {"_cvtlq", 0, 0xFFFFFFFFE0000000ull, 0, kExampleMinus1},
      {"_cvttq", 0, 0x4007333333333333ull, 0, 2},                // 2.9
      {"_cvttq", 0, 0xC007333333333333ull, 0, ~1ull},            // -2.9
      {"_cvttq", 0, kNaN, 0, 0x8000000000000000ull},
      {"_cvttq", 0, kInf, 0, 0x8000000000000000ull},
      {"_cvttq", 0, 0x43E158E460913D00ull, 0, 0x8000000000000000ull},  // 1.0e19
      {"_cvttq", 0, 0xC3E0000000000000ull, 0, 0x8000000000000000ull},  // -2^63
      // Native integer operations: unsigned.
      {"_Add", kExampleMinus1, 1, 0, 0},
      {"_Sub", 0, 1, 0, kExampleMinus1},
      {"_Sub", 5, 3, 0, 2},
      {"_Mul", 1ull << 32, 1ull << 32, 0, 0},
      {"_Mul", kExampleMinus1, kExampleMinus1, 0, 1},
      {"_LT", kExampleMinus1, 0, 0, 0},
      {"_GT", kExampleMinus1, 0, 0, 1},
      {"_LTI", 5, kExampleMinus1, 0, 1},
      {"_LTI", kExampleMinus1, kExampleMinus1, 0, 0},
      {"_GEI", kExampleMinus1, 0, 0, 1},
      {"_EQ", 7, 7, 0, 1},
      {"_NE", 7, 7, 0, 0},
      {"_AddI", 10, kExampleMinus1, 0, 9},
  };
  return examples;
}

// The groups an example applies to: its class's, and for a register class
// that of its literal form.
bool SingleGroup(const OpGroup& g) {
  for (const char* name : {"adds", "subs", "muls", "divs"})
    if (g.oracle && std::string(g.oracle) == name) return true;
  return false;
}

std::vector<const OpGroup*> Targets(const std::string& cls, bool single = false) {
  std::vector<const OpGroup*> targets;
  for (const OpGroup* g : GroupsOfClass(cls))
    if (SingleGroup(*g) == single) targets.push_back(g);
  for (const std::string& literal : {cls + "_I", cls + "I"})
    for (const OpGroup* g : GroupsOfClass(literal))
      if ((g->shape == Shape::Literal || g->shape == Shape::MoveLiteral) && SingleGroup(*g) == single)
        targets.push_back(g);
  return targets;
}

class OpsExamples : public ::testing::Test {
 protected:
  void SetUp() override { Flavour::Set(Flavour::OSPREY); }
  void TearDown() override { Flavour::Set(Flavour::OSPREY); }
};

void RunExamples(bool glider) {
  Flavour::Set(glider ? Flavour::GLIDER : Flavour::OSPREY);
  for (const Example& e : Examples()) {
    const auto targets = Targets(e.cls, e.single);
    ASSERT_FALSE(targets.empty()) << e.cls;
    for (const OpGroup* g : targets)
      for (uint32_t op = g->first; op <= g->last; ++op) {
        const OperandPlan plan = PlanOperands(EffectiveShape(g->shape, glider), e.a, e.b, e.c);
        auto inst = BuildOp(op, plan.immediate);
        ASSERT_TRUE(inst) << op;
        const Firing f = FireOp(*inst, 0, plan.ports);
        const bool ok = f.value == e.expected || (e.nan && IsNaNPattern(f.value));
        EXPECT_TRUE(ok && f.resultIsData && f.tagIsIn0s && f.filledSlots == 1)
            << g->className << " (opcode " << op << (glider ? ", glider" : "") << ") " << std::hex << "a=0x" << e.a
            << " b=0x" << e.b << " c=0x" << e.c << ": got 0x" << f.value << ", expected 0x" << e.expected;
      }
  }
}

TEST_F(OpsExamples, WorkedExamplesHoldInOsprey) { RunExamples(false); }
TEST_F(OpsExamples, WorkedExamplesHoldInGlider) { RunExamples(true); }

// Every opcode that the oracle does not check has worked examples.
TEST_F(OpsExamples, EveryClassWithoutOracleHasExamples) {
  for (const OpGroup& g : OpGroups()) {
    if (g.oracle || g.reference) continue;
    bool found = false;
    for (const Example& e : Examples())
      for (const OpGroup* t : Targets(e.cls, e.single))
        if (t == &g) found = true;
    EXPECT_TRUE(found) << g.className;
  }
}

// The byte extract, insert and mask table for 0x8877665544332211 at the
// offsets 0, 1, 5 and 7; offset operands 8, 0x107 and 2^64 - 1 act as 0, 7, 7.
struct ByteRow {
  const char* cls;
  uint64_t s0, s1, s5, s7;
};
const ByteRow kByteTable[] = {
    {"_extbl", 0x0000000000000011, 0x0000000000000022, 0x0000000000000066, 0x0000000000000088},
    {"_extwl", 0x0000000000002211, 0x0000000000003322, 0x0000000000007766, 0x0000000000000088},
    {"_extll", 0x0000000044332211, 0x0000000055443322, 0x0000000000887766, 0x0000000000000088},
    {"_extql", 0x8877665544332211, 0x0088776655443322, 0x0000000000887766, 0x0000000000000088},
    {"_extwh", 0x0000000000002211, 0x0000000000000000, 0x0000000000000000, 0x0000000000001100},
    {"_extlh", 0x0000000044332211, 0x0000000000000000, 0x0000000011000000, 0x0000000033221100},
    {"_extqh", 0x8877665544332211, 0x1100000000000000, 0x5544332211000000, 0x7766554433221100},
    {"_insbl", 0x0000000000000011, 0x0000000000001100, 0x0000110000000000, 0x1100000000000000},
    {"_inswl", 0x0000000000002211, 0x0000000000221100, 0x0022110000000000, 0x1100000000000000},
    {"_insll", 0x0000000044332211, 0x0000004433221100, 0x3322110000000000, 0x1100000000000000},
    {"_insql", 0x8877665544332211, 0x7766554433221100, 0x3322110000000000, 0x1100000000000000},
    {"_inswh", 0x0000000000000000, 0x0000000000000000, 0x0000000000000000, 0x0000000000000022},
    {"_inslh", 0x0000000000000000, 0x0000000000000000, 0x0000000000000044, 0x0000000000443322},
    {"_insqh", 0x0000000000000000, 0x0000000000000088, 0x0000008877665544, 0x0088776655443322},
    {"_mskbl", 0x8877665544332200, 0x8877665544330011, 0x8877005544332211, 0x0077665544332211},
    {"_mskwl", 0x8877665544330000, 0x8877665544000011, 0x8800005544332211, 0x0077665544332211},
    {"_mskll", 0x8877665500000000, 0x8877660000000011, 0x0000005544332211, 0x0077665544332211},
    {"_mskql", 0x0000000000000000, 0x0000000000000011, 0x0000005544332211, 0x0077665544332211},
    {"_mskwh", 0x8877665544332211, 0x8877665544332211, 0x8877665544332211, 0x8877665544332200},
    {"_msklh", 0x8877665544332211, 0x8877665544332211, 0x8877665544332200, 0x8877665544000000},
    {"_mskqh", 0x8877665544332211, 0x8877665544332200, 0x8877660000000000, 0x8800000000000000},
};

TEST_F(OpsExamples, ByteExtractInsertMaskTable) {
  const uint64_t a = 0x8877665544332211ull;
  for (const ByteRow& row : kByteTable) {
    const std::pair<uint64_t, uint64_t> cases[] = {
        {0, row.s0}, {1, row.s1}, {5, row.s5}, {7, row.s7}, {8, row.s0}, {0x107, row.s7}, {kExampleMinus1, row.s7},
    };
    for (const OpGroup* g : Targets(row.cls)) {
      ASSERT_EQ(g->first, g->last);
      for (const auto& [s, expected] : cases) {
        const OperandPlan plan = PlanOperands(g->shape, a, s, 0);
        auto inst = BuildOp(g->first, plan.immediate);
        ASSERT_TRUE(inst);
        const Firing f = FireOp(*inst, 0, plan.ports);
        EXPECT_EQ(f.value, expected) << g->className << " offset 0x" << std::hex << s;
        EXPECT_TRUE(f.tagIsIn0s) << g->className;
      }
    }
  }
}

// Every operand of the firing set is read as a data token, also one whose
// value the result does not need: any other token ends the run.
TEST_F(OpsExamples, AnOperandThatIsNoDataTokenIsABadCast) {
  struct Case {
    uint32_t opcode;
    unsigned inputs;
    unsigned badPort;
  };
  const Case cases[] = {
      {35, 3, 2},   // cmoveq: the old value, although a = 0 selects b
      {35, 3, 1},   // cmoveq: b
      {403, 1, 0},  // sextb_I: in0 only gives the tag
      {407, 1, 0},  // amask_I
      {68, 2, 0},   // osprey's sextb: in0 only gives the tag
      {244, 2, 0},  // osprey's opsqrt: likewise
      {0, 2, 1},    // addl: b
      {592, 2, 0},  // Add
      {313, 1, 0},  // cvttq
  };
  for (const Case& c : cases) {
    auto inst = BuildOp(c.opcode, 0);
    ASSERT_TRUE(inst);
    Instruction::InputSet in(kPortSlots);
    const ValueTag tag(1, 1, 1);
    for (unsigned port = 0; port < c.inputs; ++port) {
      TrellisValue::ConstRef data = new TrellisDataValue(0, tag);
      in[port] = port == c.badPort
                     ? TrellisValue::ConstRef(new TrellisIndirectValue(data, 5, 0, TrellisIndirectValue::UseID, false))
                     : data;
    }
    Instruction::OutputSet out(kPortSlots);
    testing::internal::CaptureStderr();
    EXPECT_THROW(inst->Fire(in, 0, out), std::bad_cast) << "opcode " << c.opcode << " port " << c.badPort;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bad Cast.  Type is "), std::string::npos) << err;
  }
}

}  // namespace
