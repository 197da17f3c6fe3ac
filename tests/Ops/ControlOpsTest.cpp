// The Alpha control-flow classes: jumps and the subroutine branch write the
// return address and the target, conditional branches a predicate, call_pal
// a warning.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Isa/IsaTables.h"
#include "Util/Flavour.h"
#include "tests/Ops/ControlTestSupport.h"
#include "tests/Ops/OpTestSupport.h"

using namespace ControlTest;

namespace {

// All 64 bits set, which is -1 as a signed value. The cases use it to force wrap-around and sign
// cases.
const uint64_t M1 = ~0ull;

// One row per contiguous opcode range: the class name, the output count and the class id every
// opcode in the range must be built as.
struct Declaration {
  uint32_t first, last;
  const char* className;
  unsigned outputs;
  uint32_t classId;  // the id the class joins last
};

// Built once on first use. first..last is inclusive, so the jmp row covers every opcode from
// OP_jmp through OP_jsr_coroutine. Jumps and bsr have two outputs, conditional branches one, and
// call_pal none.
const std::vector<Declaration>& Declarations() {
  static const std::vector<Declaration> rows = {
      {OP_jmp, OP_jsr_coroutine, "_jmp", 2, Trellis::AlphaJumpInstructionClass},
      {OP_bsr, OP_bsr, "_bsr", 2, Trellis::AlphaJumpInstructionClass},
      {OP_beq, OP_beq, "_beq", 1, Trellis::AlphaBranchInstructionClass},
      {OP_bge, OP_bge, "_bge", 1, Trellis::AlphaBranchInstructionClass},
      {OP_bgt, OP_bgt, "_bgt", 1, Trellis::AlphaBranchInstructionClass},
      {OP_blbc, OP_blbc, "_blbc", 1, Trellis::AlphaBranchInstructionClass},
      {OP_blbs, OP_blbs, "_blbs", 1, Trellis::AlphaBranchInstructionClass},
      {OP_ble, OP_ble, "_ble", 1, Trellis::AlphaBranchInstructionClass},
      {OP_blt, OP_blt, "_blt", 1, Trellis::AlphaBranchInstructionClass},
      {OP_bne, OP_bne, "_bne", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fbeq, OP_fbeq, "_fbeq", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fbge, OP_fbge, "_fbge", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fbgt, OP_fbgt, "_fbgt", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fble, OP_fble, "_fble", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fblt, OP_fblt, "_fblt", 1, Trellis::AlphaBranchInstructionClass},
      {OP_fbne, OP_fbne, "_fbne", 1, Trellis::AlphaBranchInstructionClass},
      {OP_call_pal, OP_call_pal, "_call_pal", 0, Trellis::AlphaInstructionClass},
  };
  return rows;
}

// Flavour is global state, so the whole table is checked once as OSPREY and once as GLIDER,
// because port counts come from the flavour-dependent tables.
TEST(ControlOps, EveryOpcodeDeclaresItsClassPortsAndSet) {
  for (bool glider : {false, true}) {
    Flavour::Set(glider ? Flavour::GLIDER : Flavour::OSPREY);
    for (const Declaration& d : Declarations()) {
      for (uint32_t op = d.first; op <= d.last; ++op) {
        // Labels every failure inside this iteration with the class name and the opcode number.
        SCOPED_TRACE(std::string(d.className) + " opcode " + std::to_string(op));
        auto inst = Build(op);
        ASSERT_TRUE(inst);
        EXPECT_EQ(ClassNameOf(*inst), d.className);
        // Every control opcode takes exactly one explicit input and has no automatic ports.
        EXPECT_EQ(inst->inputCount, 1u);
        EXPECT_EQ(inst->autoInputCount, 0u);
        EXPECT_EQ(inst->outputCount, d.outputs);
        EXPECT_EQ(inst->autoOutputCount, 0u);
        // The table's explicit-output count for this flavour must agree with the count the built
        // instruction reports.
        EXPECT_EQ(IsaTables::Ports(op, glider, 2), d.outputs);
        const auto& s0 = inst->invocationSets[0];
        EXPECT_EQ(s0.inputs, std::vector<uint32_t>{0});
        std::vector<uint32_t> outs;
        // The expected outputs of set 0 run 0..outputs-1 in order: {0,1} for a jump, {0} for a
        // branch and {} for call_pal.
        for (unsigned k = 0; k < d.outputs; ++k) outs.push_back(k);
        EXPECT_EQ(s0.outputs, outs);
        // A set that writes nothing has destination type None rather than Data.
        EXPECT_EQ(s0.dstType, d.outputs ? Instruction::InvocationSet::Data : Instruction::InvocationSet::None);
        for (unsigned set = 1; set < 3; ++set) {
          EXPECT_TRUE(inst->invocationSets[set].inputs.empty());
          EXPECT_TRUE(inst->invocationSets[set].outputs.empty());
        }
        // Class() is the last id the class joins. IsA also accepts the ids it inherits, so every
        // row is an Alpha instruction, and only the jump class counts as a load as well.
        EXPECT_EQ(inst->Class(), d.classId);
        EXPECT_TRUE(inst->IsA(Trellis::AlphaInstructionClass));
        // A jump is a load by class id too.
        EXPECT_EQ(inst->IsA(Trellis::AlphaLoadInstructionClass), d.classId == Trellis::AlphaJumpInstructionClass);
        // Sets 1 and 2 write nothing.
        EXPECT_EQ(FilledSlots(Fire(*inst, {{0, Token(1)}}, 1)), 0);
        EXPECT_EQ(FilledSlots(Fire(*inst, {{0, Token(1)}}, 2)), 0);
      }
    }
  }
  // Leaves the flavour at OSPREY for whatever test runs next.
  Flavour::Set(Flavour::OSPREY);
}

// Worked case: pc 100 gives the return address 104. Ra 7 becomes 7 & ~3 = 4, and Ra M1 becomes ~3.
// With pc M1-3, pc+4 wraps to 0 in 64 bits.
TEST(ControlOps, JumpsWriteTheReturnAddressAndTheTargetWithTheLowBitsCleared) {
  struct Case {
    uint64_t pc, ra, ret, target;
  };
  const Case cases[] = {
      {100, 7, 104, 4},
      {100, M1, 104, ~3ull},
      {M1 - 3, 0x1000, 0, 0x1000},  // the return address wraps
  };
  for (uint32_t op = OP_jmp; op <= OP_jsr_coroutine; ++op) {
    for (const Case& c : cases) {
      // Only pc is set; every other record field stays zero from Build.
      auto inst = Build(op, [&](_ENCODED_INSTRUCTION& r) { r.pc = c.pc; });
      // A wave, thread and asid unlike Token's defaults, so the tag check shows the outputs copy
      // in0's tag and not some default.
      const auto in0 = Token(c.ra, 9, 4, 0);
      const auto out = Fire(*inst, {{0, in0}});
      // Exactly two slots: out0 gets the return address and out1 the target.
      ASSERT_EQ(FilledSlots(out), 2);
      ASSERT_TRUE(DataIn(out, 0) && DataIn(out, 1));
      EXPECT_EQ(DataIn(out, 0)->value, c.ret) << op;
      EXPECT_EQ(DataIn(out, 1)->value, c.target) << op;
      EXPECT_TRUE(SameTag(DataIn(out, 0)->tag, in0->tag));
      EXPECT_TRUE(SameTag(DataIn(out, 1)->tag, in0->tag));
    }
  }
}

// Both outputs use pc+4 = 1004. The immediate is read as a signed byte offset: M1-7 is -8, so the
// target is 996; 8 gives 1012 and 0 gives 1004. The inner loop shows that Ra's value never changes
// either output.
TEST(ControlOps, BsrAddsTheByteDisplacementToTheNextPcWhateverIn0Holds) {
  struct Case {
    uint64_t imm, target;
  };
  const Case cases[] = {{M1 - 7, 996}, {8, 1012}, {0, 1004}};
  for (const Case& c : cases) {
    for (uint64_t ra : {uint64_t{0}, uint64_t{12345}, M1}) {
      auto inst = Build(OP_bsr, [&](_ENCODED_INSTRUCTION& r) {
        r.pc = 1000;
        r.immediate = c.imm;
      });
      const auto in0 = Token(ra, 1, 1, 0);
      const auto out = Fire(*inst, {{0, in0}});
      ASSERT_TRUE(DataIn(out, 0) && DataIn(out, 1));
      EXPECT_EQ(DataIn(out, 0)->value, 1004u);
      EXPECT_EQ(DataIn(out, 1)->value, c.target);
      // Only the target's tag is checked here.
      EXPECT_TRUE(SameTag(DataIn(out, 1)->tag, in0->tag));
    }
  }
}

// The output is 1 when the branch is taken and 0 otherwise. beq and bne look at all 64 bits, so
// 1<<32 counts as nonzero. blt, bgt and ble are signed 64-bit tests, so 1<<31 is positive and
// 1<<63 negative. blbs and blbc look at bit 0 only, which is set in 3 and clear in 2.
TEST(ControlOps, ConditionalBranchesWriteOneOrZero) {
  // Raw bit patterns: kMinusZero has only the sign bit set, and the NaN and ±1 constants are
  // chosen by their sign and exponent bits. The cases show that a NaN's sign decides which
  // floating-point branches are taken.
  const uint64_t kMinusZero = 1ull << 63, kQuietNaN = 0x7FF8000000000000ull, kMinusNaN = 0xFFF8000000000000ull;
  const uint64_t kMinusOne = 0xBFF0000000000000ull, kOne = 0x3FF0000000000000ull;
  struct Case {
    uint32_t op;
    uint64_t ra;
    uint64_t taken;
  };
  const Case cases[] = {
      {OP_beq, 0, 1},          {OP_beq, 1ull << 32, 0}, {OP_bne, 1ull << 32, 1}, {OP_bne, 0, 0},
      {OP_blt, 1ull << 63, 1}, {OP_blt, 0, 0},          {OP_blt, 1ull << 31, 0}, {OP_bge, 0, 1},
      {OP_bge, M1, 0},         {OP_bgt, 0, 0},          {OP_bgt, 1, 1},          {OP_bgt, 1ull << 63, 0},
      {OP_ble, 0, 1},          {OP_ble, M1, 1},         {OP_ble, 1, 0},          {OP_blbs, 3, 1},
      {OP_blbc, 3, 0},         {OP_blbs, 2, 0},         {OP_blbc, 2, 1},
      // The floating-point branches test the bit pattern; -0 is zero.
      {OP_fbeq, kMinusZero, 1}, {OP_fbne, kMinusZero, 0}, {OP_fblt, kMinusZero, 0}, {OP_fble, kMinusZero, 1},
      {OP_fbge, kMinusZero, 1}, {OP_fbgt, kMinusZero, 0}, {OP_fbeq, 0, 1},          {OP_fbgt, 0, 0},
      {OP_fbgt, kQuietNaN, 1},  {OP_fbge, kQuietNaN, 1},  {OP_fbne, kQuietNaN, 1},  {OP_fbeq, kQuietNaN, 0},
      {OP_fblt, kMinusNaN, 1},  {OP_fblt, kMinusOne, 1},  {OP_fble, kMinusOne, 1},  {OP_fbge, kMinusOne, 0},
      {OP_fbgt, kOne, 1},       {OP_fble, kOne, 0},       {OP_fblt, kOne, 0},       {OP_fbne, kOne, 1},
  };
  for (const Case& c : cases) {
    auto inst = Build(c.op);
    const auto in0 = Token(c.ra, 6, 0, 2);
    const auto out = Fire(*inst, {{0, in0}});
    // Exactly one slot: the taken flag on out0.
    ASSERT_EQ(FilledSlots(out), 1);
    ASSERT_TRUE(DataIn(out, 0));
    // A failure names the opcode through FxOpCodeName and shows Ra in hex.
    EXPECT_EQ(DataIn(out, 0)->value, c.taken) << FxOpCodeName[c.op] << " Ra=0x" << std::hex << c.ra;
    EXPECT_TRUE(SameTag(DataIn(out, 0)->tag, in0->tag));
  }
}

TEST(ControlOps, CallPalWarnsWithItsFunctionCodeAndSendsNothing) {
  // The function code 131 is 0x83 in hex, and the warning must show it in that form.
  auto inst = Build(OP_call_pal, [](_ENCODED_INSTRUCTION& r) { r.immediate = 131; });
  Instruction::OutputSet out;
  // The firing runs inside the capture, so `out` is assigned through the lambda's reference.
  const std::string err = CaptureErrChannel([&] { out = Fire(*inst, {{0, Token(5)}}); });
  EXPECT_EQ(FilledSlots(out), 0);
  // The warning must carry the WARN[ prefix and end with the function code and a newline.
  EXPECT_NE(err.find("WARN["), std::string::npos) << err;
  EXPECT_NE(err.find("]:  Syscal 0x83\n"), std::string::npos) << err;
}

}  // namespace
