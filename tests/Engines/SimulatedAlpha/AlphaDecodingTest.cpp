// The decoding tables: every row decodes to its operation, the fields of each
// format, the unknown-opcode paths and the disassembly.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Engines/SimulatedAlpha/AlphaDecodingTables.h"
#include "Engines/SimulatedAlpha/AlphaInstruction.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace Quill;
using namespace AlphaTest;

namespace {

// Each test re-runs both initializers; ExpandedTablesAreBuiltOnce shows a repeated call keeps the
// tables already built, so running them per test only costs the check.
class AlphaDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    AlphaProcessor::InitializeAlphaDecodingEngine();
    AlphaProcessor::InitializeAlphaExecutionEngine();
  }
  // The second argument of Decode is false, the non-speculative mode that reports unknown opcodes
  // on stderr. The EXPECT fails the test with the word in hex whenever success differs from ok,
  // but the instruction is returned either way.
  AlphaInstruction Decoded(uint32_t word, bool ok = true) {
    AlphaInstruction ai;
    EXPECT_EQ(ai.Decode(word, false), ok) << std::hex << word;
    return ai;
  }
};

// The word that selects a row: its major opcode and, in a sub-table, its
// function field placed where the table's index function reads it.
uint32_t WordFor(const AlphaOp* top, const AlphaOp* row) {
  uint32_t word = top->BitCode << 26;
  if (top == row) return word;
  // The miscellaneous group takes its function from bit 8 up and the jump group from bit 14 up, so
  // each row's BitCode is shifted to where that group's index function reads it.
  if (top->DecodeLink == &miscDecode) return word | (row->BitCode << 8);
  if (top->DecodeLink == &jmplinkDecode) return word | (row->BitCode << 14);
  // Every other sub-table reads its function from bit 5. For addq, top opcode 0x10 and BitCode
  // 0x20 give 0x40000000 | 0x400 = 0x40000400, the same word Disassembly builds with its registers
  // set to zero.
  return word | (row->BitCode << 5);
}

TEST_F(AlphaDecoding, EveryRowDecodesToItsOperation) {
  std::set<int> seen;
  // The compressed table ends at the row whose Name is null. A row with no TableLink is selected
  // by its major opcode alone, so only its operation and format are checked; a row with a
  // sub-table is checked row by row for operation and Type.
  for (const AlphaOp* top = compressedTopLevelTable; top->Name != nullptr; ++top) {
    if (top->TableLink == nullptr) {
      AlphaInstruction ai = Decoded(WordFor(top, top));
      EXPECT_EQ(ai.theOpCode, top->OpCode) << top->Name;
      EXPECT_EQ(ai.theFormat, top->Format) << top->Name;
      seen.insert(ai.theOpCode);
      continue;
    }
    for (const AlphaOp* row = top->TableLink; row->Name != nullptr; ++row) {
      AlphaInstruction ai = Decoded(WordFor(top, row));
      EXPECT_EQ(ai.theOpCode, row->OpCode) << row->Name;
      EXPECT_EQ(ai.Type, static_cast<int>(row->Type)) << row->Name;
      seen.insert(ai.theOpCode);
    }
  }
  // seen is a set, so two rows that decode to the same operation number count once and would pull
  // this total below 508.
  EXPECT_EQ(seen.size(), 508u);
  // Operation numbers follow the table order, and the reverse map finds every row.
  EXPECT_EQ(call_pal, 1);
  EXPECT_EQ(br, 42);
  EXPECT_EQ(bsr, 46);
  EXPECT_EQ(jmp, 465);
  EXPECT_EQ(jsr, 466);
  EXPECT_EQ(ret, 467);
  EXPECT_EQ(jsr_coroutine, 468);
  EXPECT_EQ(InstructionCodes, 520);
  // Slot 0 stays empty and the loop starts at 1; every other number up to InstructionCodes must
  // map to a row that names it back.
  EXPECT_EQ(ReverseMapping[0], nullptr);
  for (int op = 1; op < InstructionCodes; ++op) {
    ASSERT_NE(ReverseMapping[op], nullptr) << op;
    EXPECT_EQ(ReverseMapping[op]->OpCode, op);
  }
  EXPECT_STREQ(ReverseMapping[opand]->Name, "opand");
  EXPECT_STREQ(ReverseMapping[unbkbl]->Name, "unbkbl");
}

TEST_F(AlphaDecoding, FieldsOfTheFormats) {
  AlphaInstruction pal = Decoded(0x00000083);
  EXPECT_EQ(pal.theOpCode, call_pal);
  EXPECT_EQ(pal.PALCode, 131u);
  EXPECT_EQ(pal.theFormat, PALInstruction);

  // All 21 displacement bits set is -1 instruction, which the decoder scales to -4 bytes.
  AlphaInstruction branch = Decoded(Branch(0x39, 3, 0x1FFFFF));  // beq
  EXPECT_EQ(branch.theOpCode, beq);
  EXPECT_EQ(branch.BranchDisplacement, -4);
  EXPECT_TRUE(branch.isConditionalBranch);

  // The 16-bit displacement 0x8000 is sign-extended, so it reads as -32768.
  AlphaInstruction load = Decoded(Memory(0x29, 1, 2, 0x8000));  // ldq
  EXPECT_EQ(load.MemoryDisplacement, -32768);
  EXPECT_EQ(load.Ra, 1);
  EXPECT_EQ(load.Rb, 2);
  EXPECT_TRUE(load.isLoad);
  EXPECT_FALSE(load.isStore);

  // In the literal form, Rb is still taken from bits 20:16, which overlap the literal's top five
  // bits: 255 >> 3 = 31.
  AlphaInstruction literal = Decoded(OperateLiteral(0x10, 0x00, 4, 255, 5));  // addl
  EXPECT_EQ(literal.theOpCode, addl);
  EXPECT_TRUE(literal.LiteralOrNot);
  EXPECT_EQ(literal.Literal, 255u);
  EXPECT_EQ(literal.Rb, 31);  // the literal's top five bits
  EXPECT_EQ(literal.Rc, 5);
  EXPECT_EQ(literal.OpFunction, 0u);

  struct {
    uint32_t word;
    AlphaOpCode op;
    bool load, store, conditional;
  } kinds[] = {
      {Memory(0x2b, 1, 2, 0), ldq_l, true, false, false},  {Memory(0x2f, 1, 2, 0), stq_c, false, true, false},
      {Memory(0x08, 1, 2, 0), lda, false, false, false},   {Branch(0x30, 1, 0), br, false, false, false},
      {Branch(0x34, 26, 0), bsr, false, false, false},     {Branch(0x31, 1, 0), fbeq, false, false, true},
      {Memory(0x22, 1, 2, 0), lds, true, false, false},    {Memory(0x27, 1, 2, 0), stt, false, true, false},
  };
  // lda uses the memory format but is neither a load nor a store. None of these rows sets
  // isUnconditionalBranch, br and bsr included.
  for (const auto& k : kinds) {
    AlphaInstruction ai = Decoded(k.word);
    EXPECT_EQ(ai.theOpCode, k.op);
    EXPECT_EQ(ai.isLoad, k.load) << ReverseMapping[k.op]->Name;
    EXPECT_EQ(ai.isStore, k.store) << ReverseMapping[k.op]->Name;
    EXPECT_EQ(ai.isConditionalBranch, k.conditional) << ReverseMapping[k.op]->Name;
    EXPECT_FALSE(ai.isUnconditionalBranch);
  }
}

// In the non-speculative mode, an unknown top-level opcode prints its major number alone, as 4. An
// unknown function prints major and function, as 10.1. In the speculative mode Decode fails just
// the same but prints nothing.
TEST_F(AlphaDecoding, UnknownOpcodesWarnUnlessSpeculative) {
  {
    ErrCapture err;
    AlphaInstruction ai;
    EXPECT_FALSE(ai.Decode(0x04u << 26, false));
    EXPECT_EQ(ai.theOpCode, NoCode);
    EXPECT_NE(err.Text().find("]:  unknown opcode: 4\n"), std::string::npos) << err.Text();
  }
  {
    ErrCapture err;
    AlphaInstruction ai;
    EXPECT_FALSE(ai.Decode(0x04u << 26, true));
    EXPECT_EQ(err.Text(), "");
  }
  {
    ErrCapture err;
    AlphaInstruction ai;
    EXPECT_FALSE(ai.Decode(Operate(0x10, 0x01, 1, 2, 3), false));
    EXPECT_EQ(ai.theOpCode, NoCode);
    EXPECT_NE(err.Text().find("]:  unknown opcode 10.1\n"), std::string::npos) << err.Text();
  }
}

// Pointers are taken before a second initialization and compared after it; equal pointers show the
// tables were kept, not rebuilt. Major 0x29 has no sub-table, so its slot array stays null.
TEST_F(AlphaDecoding, ExpandedTablesAreBuiltOnce) {
  AlphaOp* top = TopLevelTable;
  const uint16_t* fltiSlots = SubTableSlots[0x16];
  AlphaOp* addlRow = ReverseMapping[addl];
  AlphaProcessor::InitializeAlphaDecodingEngine();
  EXPECT_EQ(TopLevelTable, top);
  EXPECT_EQ(SubTableSlots[0x16], fltiSlots);
  EXPECT_EQ(ReverseMapping[addl], addlRow);
  EXPECT_EQ(SubTableSlots[0x29], nullptr);
  // The top level's expanded rows are copies, without implementation; a
  // sub-table slot names the compressed row itself, and an undefined slot the
  // empty row.
  EXPECT_EQ(AlphaProcessor::HighJackOpCode(0x29, 7)->OpCode, ldq);
  EXPECT_EQ(AlphaProcessor::HighJackOpCode(0x29, 7)->AlphaImplementationFunction, nullptr);
  EXPECT_NE(ReverseMapping[ldq]->AlphaImplementationFunction, nullptr);
  EXPECT_EQ(AlphaProcessor::HighJackOpCode(0x10, 0), addlRow);
  EXPECT_NE(addlRow->AlphaImplementationFunction, nullptr);
  const struct {
    uint32_t major, sub;
    AlphaOpCode op;
  } slots[] = {{0x10, 0x00, addl}, {0x10, 0x01, NoCode},  {0x10, 0x7f, NoCode}, {0x10, 0x6d, cmple},
               {0x16, 0x7ff, NoCode}, {0x18, 0xff, NoCode}, {0x1a, 3, jsr_coroutine}, {0x1a, 0, jmp}};
  for (const auto& c : slots) {
    EXPECT_EQ(AlphaProcessor::HighJackOpCode(c.major, c.sub)->OpCode, c.op) << c.major << "." << c.sub;
    EXPECT_EQ(SubTableRow(c.major, c.sub)->OpCode, c.op) << c.major << "." << c.sub;
  }
  // The empty row has a null Name, so callers must check OpCode or Name before printing the row.
  EXPECT_EQ(SubTableRow(0x10, 0x01)->Name, nullptr);
}

TEST_F(AlphaDecoding, BindingsAndOperandUsage) {
  // The earlier test showed every ReverseMapping entry from 1 up is non-null, so dereferencing
  // each row here is valid.
  int bound = 0;
  for (int op = 1; op < InstructionCodes; ++op)
    if (ReverseMapping[op]->AlphaImplementationFunction != nullptr) ++bound;
  // The 349 bindings of the engine's list plus cvtst, cvtst_s, cmptun, cmptun_su, the 16 rows of sqrts
  // and the 13 motion-video rows.
  EXPECT_EQ(bound, 382);
  // Each of these rows has no implementation function, so it can only go through a path that does
  // not call one.
  for (AlphaOpCode op : {sqrtg, itoff, ldf, ldg, stf, stg, rc, rs, pal19, addf, cvtgq})
    EXPECT_EQ(ReverseMapping[op]->AlphaImplementationFunction, nullptr) << ReverseMapping[op]->Name;
  EXPECT_EQ(ReverseMapping[cmptun_su]->AlphaImplementationFunction, ReverseMapping[cmptun]->AlphaImplementationFunction);
  // The rows that round to nearest share the operation's function, but for
  // those that detect inexact results (/I); those that name another rounding
  // share its rounded form, whatever their trapping qualifiers; the chopped
  // conversions to a quadword have theirs.
  EXPECT_EQ(ReverseMapping[adds_su]->AlphaImplementationFunction, ReverseMapping[adds]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[addt_su]->AlphaImplementationFunction, ReverseMapping[addt]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[addt_u]->AlphaImplementationFunction, ReverseMapping[addt]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[adds_sui]->AlphaImplementationFunction, ReverseMapping[adds]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[addt_sui]->AlphaImplementationFunction, ReverseMapping[addt]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[cvttq_svic]->AlphaImplementationFunction, ReverseMapping[cvttq_c]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[addt_suid]->AlphaImplementationFunction, ReverseMapping[addt]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[addt_suid]->AlphaImplementationFunction, ReverseMapping[addt_c]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[cvttq_svc]->AlphaImplementationFunction, ReverseMapping[cvttq_c]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[cvttq_svc]->AlphaImplementationFunction, ReverseMapping[cvttq]->AlphaImplementationFunction);
  // Single precision rounds, so it has functions of its own.
  EXPECT_NE(ReverseMapping[adds]->AlphaImplementationFunction, ReverseMapping[addt]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[sqrtf_s]->AlphaImplementationFunction, ReverseMapping[sqrtt]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[sqrts]->AlphaImplementationFunction, ReverseMapping[sqrtt]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[sqrts_su]->AlphaImplementationFunction, ReverseMapping[sqrts]->AlphaImplementationFunction);
  EXPECT_NE(ReverseMapping[sqrts_sui]->AlphaImplementationFunction, ReverseMapping[sqrts]->AlphaImplementationFunction);
  EXPECT_EQ(ReverseMapping[sqrts_suid]->AlphaImplementationFunction, ReverseMapping[sqrts_c]->AlphaImplementationFunction);
  // ret shares jmp's function, so the jump group's variants differ only in their hint field.
  EXPECT_EQ(ReverseMapping[ret]->AlphaImplementationFunction, ReverseMapping[jmp]->AlphaImplementationFunction);

  // For each operation, the row records which register file or state it writes and reads. cmoveq
  // lists Rc as an input because Rc keeps its old value when the move is not taken. stl_c both
  // reads and writes Ra and LockFlag, since Ra receives the success flag.
  struct {
    AlphaOpCode op;
    int out0, out1, in0, in1, in2;
  } usage[] = {
      {addl, Rc, None, Ra, Rbl, None},       {cmoveq, Rc, None, Ra, Rbl, Rc},     {sextb, Rc, None, Rbl, None, None},
      {implver, Rc, None, None, None, None}, {stl_c, Ra, LockFlag, Ra, Rb, LockFlag}, {stq, None, None, Ra, Rb, None},
      {lds, Fa, None, Rb, None, None},       {fcmovne, Fc, None, Fa, Fb, Fc},     {cvttq_svc, Fc, None, Fb, None, None},
      {mt_fpcr, Fpcr, None, Fa, None, None}, {mf_fpcr, Fa, None, Fc, None, None}, {addg, Fc, None, Fa, Fb, None},
      {cvtgq_svc, Fc, None, Fb, None, None}, {call_pal, None, None, None, None, None}, {maxsw4, Rc, None, Ra, Rbl, None},
      {pklb, Rc, None, Rbl, None, None},     {unpkbw, Rc, None, Rbl, None, None},
  };
  for (const auto& u : usage) {
    const AlphaOp* row = ReverseMapping[u.op];
    EXPECT_EQ(row->Outputs[0], u.out0) << row->Name;
    EXPECT_EQ(row->Outputs[1], u.out1) << row->Name;
    EXPECT_EQ(row->Inputs[0], u.in0) << row->Name;
    EXPECT_EQ(row->Inputs[1], u.in1) << row->Name;
    EXPECT_EQ(row->Inputs[2], u.in2) << row->Name;
  }
}

TEST_F(AlphaDecoding, Disassembly) {
  // The word 0x40220403 breaks down as 0x10 << 26, Ra 1 << 21, Rb 2 << 16, function 0x20 << 5, and
  // Rc 3.
  AlphaInstruction ai = Decoded(Operate(0x10, 0x20, 1, 2, 3));  // addq r1, r2 -> r3
  ai.ProgramCounter = 0x120000010;
  std::string s;
  // The three values are printed for Ra, Rb and Rc, each in hex and then in parentheses in
  // decimal, with Rc's 12 shown as c (12).
  EXPECT_STREQ(ai.ToString(s, 5, 7, 12),
               "120000010: 40220403:\t      addq\t\tr3 <- r1, r2\t: r3=c (12), r1=5 (5), r2=7 (7)");
  AlphaInstruction lit = Decoded(OperateLiteral(0x10, 0x20, 1, 8, 3));
  // With a literal, the operand prints as #8 (8) and no Rb value appears.
  EXPECT_STREQ(lit.ToString(s), "0: 40211403:\t      addq\t\tr3 <- r1, #8 (8)\t: r3=0 (0), r1=0 (0)");
  AlphaInstruction mem = Decoded(Memory(0x29, 26, 30, -8));  // ldq ra, -8(sp)
  // Registers 26 and 30 print as ra and sp. The displacement prints signed, and mem_addr shows 0
  // here.
  EXPECT_STREQ(mem.ToString(s, 1, 2, 0), "0: a75efff8:\t       ldq\t\tra, sp + #-8\t: ra=1, sp=2:\tmem_addr=0");
  AlphaInstruction pal = Decoded(0x83);
  EXPECT_STREQ(pal.ToString(s), "0: 00000083:\t  call_pal\t\t#131");

  Machine m;
  m.R(1) = 0x10;
  m.R(2) = 0x20;
  FILE* f = tmpfile();
  // DumpInstruction takes the values from the machine's registers rather than from arguments, so
  // r1 and r2 print 0x10 and 0x20 while r3 is still 0.
  EXPECT_TRUE(ai.DumpInstruction(f, &m.cpu));
  AlphaInstruction bad;
  // Decoding speculatively keeps the unknown opcode off stderr. Dumping the failed instruction
  // still writes a line, the invalid-instruction one, and returns false.
  EXPECT_FALSE(bad.Decode(0x04000000, true));
  EXPECT_FALSE(bad.DumpInstruction(f, &m.cpu));
  rewind(f);
  char line[256];
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "120000010: 40220403:\t      addq\t\tr3 <- r1, r2\t: r3=0 (0), r1=10 (16), r2=20 (32)\n");
  ASSERT_NE(fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "\t-- invalid instruction: 04000000\n");
  fclose(f);
}

}  // namespace
