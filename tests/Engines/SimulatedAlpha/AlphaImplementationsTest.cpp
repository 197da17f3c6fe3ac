// The operations: integer, byte, conversion and floating-point results, loads
// and stores, branches and jumps, each run by the processor on an image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace AlphaTest;

namespace {

// memcpy copies the double's IEEE image exactly, so results are compared bit for bit, including
// signed zeros and NaN payloads.
uint64_t Bits(double d) {
  uint64_t v;
  memcpy(&v, &d, 8);
  return v;
}

// The direct run loop (false) and the one through the implementation functions (true).
class BothRunLoops : public ::testing::TestWithParam<bool> {
 protected:
  // The parameter true means going through the implementation functions, which is why
  // directDispatch is set to its negation. directDispatch is static and shared by every test, so
  // TearDown puts back the direct loop, which is the value the non-parameterized tests expect.
  void SetUp() override { Quill::AlphaProcessor::directDispatch = !GetParam(); }
  void TearDown() override { Quill::AlphaProcessor::directDispatch = true; }
};
// Every TEST_P in this file runs twice, once for each run loop.
INSTANTIATE_TEST_SUITE_P(AlphaImplementations, BothRunLoops, ::testing::Values(false, true));

// One integer operate instruction: Rc of (a, b), b a register or a literal.
struct IntegerCase {
  const char* name;
  // The op field is the major opcode and function is the sub-table function field.
  uint32_t op, function;
  uint64_t a, b;
  // When literal is set, b is encoded as the 8-bit literal and R2 is not read.
  bool literal;
  uint64_t result;
  // oldC is preloaded into R3, so a conditional move shows whether Rc kept its value, as in cmoveq
  // not taken, which leaves 77.
  uint64_t oldC = 0;
};

TEST(AlphaImplementations, IntegerOperateTable) {
  // Worked cases: s4addl gives 0x40000000 * 4 + 3 = 0x100000003, truncated to the longword 3.
  // cmpbge compares bytes low to high: 01 against 02 fails and 00 against 01 fails, while FF
  // against 01 and all the 00 against 00 bytes pass, giving 0xFC. umulh of (2^64-1)^2 has the high
  // half 2^64-2. extqh by 3 shifts a left by 40 bits. insqh by 2 shifts a right by 48 bits. amask
  // keeps 0xFFF & ~0x107 = 0xEF8.
  const IntegerCase cases[] = {
      {"addl overflow", 0x10, 0x00, 0x7FFFFFFF, 1, false, 0xFFFFFFFF80000000ull},
      {"addl_v does not trap", 0x10, 0x40, 0x7FFFFFFF, 1, false, 0xFFFFFFFF80000000ull},
      {"s4addl", 0x10, 0x02, 0x40000000, 3, false, 3},
      {"subl", 0x10, 0x09, 0, 1, false, ~0ull},
      {"s4subq literal", 0x10, 0x2b, 1, 4, true, 0},
      {"s8addq", 0x10, 0x32, 2, 1, false, 17},
      {"cmpbge zeros", 0x10, 0x0f, 0, 0, false, 0xFF},
      {"cmpbge bytes", 0x10, 0x0f, 0x0000000000FF0001ull, 0x0000000000010102ull, false, 0xFC},
      {"cmpult", 0x10, 0x1d, 1, ~0ull, false, 1},
      {"cmplt signed", 0x10, 0x4d, 1, ~0ull, false, 0},
      {"cmple", 0x10, 0x6d, 5, 5, false, 1},
      {"cmpule", 0x10, 0x3d, 6, 5, false, 0},
      {"cmpeq literal", 0x10, 0x2d, 200, 200, true, 1},
      {"mull", 0x13, 0x00, 0x10000, 0x10000, false, 0},
      {"mulq", 0x13, 0x20, 0x100000000ull, 0x100000000ull, false, 0},
      {"umulh", 0x13, 0x30, ~0ull, ~0ull, false, 0xFFFFFFFFFFFFFFFEull},
      {"opand", 0x11, 0x00, 0xF0F0, 0xFF00, false, 0xF000},
      {"bic", 0x11, 0x08, 0xF0F0, 0xFF00, false, 0x00F0},
      {"ornot", 0x11, 0x28, 0, 0xFF, true, ~0xFFull},
      {"eqv", 0x11, 0x48, 0xF0, 0xFF, false, ~0x0Full},
      {"cmoveq taken literal", 0x11, 0x24, 0, 9, true, 9, 77},
      {"cmoveq not taken", 0x11, 0x24, 1, 9, true, 77, 77},
      {"cmovlt", 0x11, 0x44, ~0ull, 3, false, 3, 1},
      {"cmovlbc", 0x11, 0x16, 3, 4, false, 1, 1},
      {"sll by 64 is by 0", 0x12, 0x39, 5, 64, false, 5},
      {"srl", 0x12, 0x34, 0x8000000000000000ull, 63, false, 1},
      {"sra", 0x12, 0x3c, 0x8000000000000000ull, 63, false, ~0ull},
      {"extbl", 0x12, 0x06, 0x1122334455667788ull, 2, false, 0x66},
      {"extwl", 0x12, 0x16, 0x1122334455667788ull, 7, false, 0x11},
      {"extql", 0x12, 0x36, 0x1122334455667788ull, 3, false, 0x0000001122334455ull},
      {"extqh with 0 keeps a", 0x12, 0x7a, 0x1122334455667788ull, 8, false, 0x1122334455667788ull},
      {"extqh", 0x12, 0x7a, 0x1122334455667788ull, 3, false, 0x6677880000000000ull},
      {"extwh", 0x12, 0x5a, 0x1122334455667788ull, 7, false, 0x8800},
      {"insbl", 0x12, 0x0b, 0xAB, 3, false, 0xAB000000ull},
      {"inswl across", 0x12, 0x1b, 0xABCD, 7, false, 0xCD00000000000000ull},
      {"insqh with 0 is 0", 0x12, 0x77, 0x1122334455667788ull, 0, false, 0},
      {"inswh", 0x12, 0x57, 0xABCD, 7, false, 0xAB},
      {"insqh", 0x12, 0x77, 0x1122334455667788ull, 2, false, 0x1122},
      {"mskbl", 0x12, 0x02, ~0ull, 1, false, 0xFFFFFFFFFFFF00FFull},
      {"mskql", 0x12, 0x32, ~0ull, 6, false, 0x0000FFFFFFFFFFFFull},
      {"mskwh", 0x12, 0x52, ~0ull, 7, false, 0xFFFFFFFFFFFFFF00ull},
      {"mskqh", 0x12, 0x72, ~0ull, 2, false, 0xFFFFFFFFFFFF0000ull},
      {"zap", 0x12, 0x30, ~0ull, 0x0F, true, 0xFFFFFFFF00000000ull},
      {"zapnot", 0x12, 0x31, 0x1122334455667788ull, 0x0F, true, 0x55667788ull},
      {"sextb", 0x1c, 0x00, 0, 0x80, false, 0xFFFFFFFFFFFFFF80ull},
      {"sextw", 0x1c, 0x01, 0, 0x7FFF, false, 0x7FFF},
      {"ctpop", 0x1c, 0x30, 0, ~0ull, false, 64},
      {"ctlz of 0", 0x1c, 0x32, 0, 0, false, 64},
      {"ctlz", 0x1c, 0x32, 0, 1, false, 63},
      {"cttz of 0", 0x1c, 0x33, 0, 0, false, 64},
      {"cttz", 0x1c, 0x33, 0, 8, false, 3},
      {"amask clears BWX, FIX, CIX and MVI", 0x11, 0x61, 0, 0xFFF, false, 0xEF8},
      {"amask literal", 0x11, 0x61, 0, 0xFF, true, 0xF8},
      {"pklb reads only Rb", 0x1c, 0x37, ~0ull, 0x0000002A00000011ull, false, 0x2A11},
      {"unpkbw of a literal", 0x1c, 0x34, ~0ull, 0xAB, true, 0xAB},
      {"implver", 0x11, 0x6c, 0, 0, false, 7},
  };
  // The same table runs under both loops. directDispatch is set for each case and restored after
  // the loop, because it is static state shared by all tests.
  for (bool throughImplementations : {false, true})
  for (const IntegerCase& c : cases) {
    Quill::AlphaProcessor::directDispatch = !throughImplementations;
    Machine m;
    m.R(1) = c.a;
    m.R(2) = c.b;
    m.R(3) = c.oldC;
    // The literal form casts b to the instruction's literal field; the register form reads b from
    // R2.
    m.Execute({c.literal ? OperateLiteral(c.op, c.function, 1, static_cast<uint32_t>(c.b), 3)
                         : Operate(c.op, c.function, 1, 2, 3)});
    EXPECT_EQ(m.R(3), c.result) << c.name << (throughImplementations ? " (implementation)" : " (direct)");
  }
  Quill::AlphaProcessor::directDispatch = true;
}

TEST_P(BothRunLoops, RegisterThirtyOneReadsZero) {
  Machine m;
    m.R(1) = 5;
  // addq r1, r1 -> r31 leaves the value there until the next instruction; addq r31, r1 -> r2 reads 0.
  m.Execute({Operate(0x10, 0x20, 1, 1, 31)});
  EXPECT_EQ(m.R(31), 10u);
  m.Execute({Operate(0x10, 0x20, 31, 1, 2)});
  EXPECT_EQ(m.R(2), 5u);
  EXPECT_EQ(m.R(31), 0u);
  // ldt into f31 and stt from it: the store sees 0.
  m.memory.WriteMemory64(DATA, 0x1234);
  m.R(2) = DATA;
  // The ldt loads 0x1234 into f31, yet stt from f31 stores 0, and addt f31, f31 yields +0.0.
  m.Execute({Memory(0x23, 31, 2, 0), Memory(0x27, 31, 2, 8), FloatOperate(0x16, 0x0a0, 31, 31, 4)});
  EXPECT_EQ(m.memory.ReadMemory64(DATA + 8), 0u);
  EXPECT_EQ(m.F(4), 0u);  // addt f31, f31
}

TEST_P(BothRunLoops, LoadsAndStores) {
  Machine m;
    m.memory.WriteMemory32(DATA, 0x80000000u);
  m.memory.WriteMemory8(DATA + 8, 0xFF);
  m.memory.WriteMemory64(DATA + 16, 0x1122334455667788ull);
  m.R(2) = DATA;
  m.R(4) = 0xAABBCCDDEEFF0011ull;
  // ldl sign-extends 0x80000000. ldq_u clears the low three address bits, so 21 becomes 16. ldwu
  // takes the little-endian low word 0x7788. stq_u at 53 writes at 48. ldah adds -1 << 16 to r2.
  // The quadword reads of the stl and stb targets show that those stores write only 4 bytes and 1
  // byte.
  m.Execute({
      Memory(0x28, 1, 2, 0),    // ldl r1, 0(r2)
      Memory(0x0a, 3, 2, 8),    // ldbu r3, 8(r2)
      Memory(0x0b, 5, 2, 21),   // ldq_u r5, 21(r2): the quadword at 16
      Memory(0x0c, 6, 2, 16),   // ldwu r6, 16(r2)
      Memory(0x2c, 4, 2, 32),   // stl r4, 32(r2)
      Memory(0x0e, 4, 2, 40),   // stb r4, 40(r2)
      Memory(0x0f, 4, 2, 53),   // stq_u r4, 53(r2): at 48
      Memory(0x09, 7, 2, -1),   // ldah r7, -1(r2)
      Memory(0x08, 8, 2, -16),  // lda r8, -16(r2)
  });
  EXPECT_EQ(m.R(1), 0xFFFFFFFF80000000ull);
  EXPECT_EQ(m.R(3), 0xFFu);
  EXPECT_EQ(m.R(5), 0x1122334455667788ull);
  EXPECT_EQ(m.R(6), 0x7788u);
  EXPECT_EQ(m.memory.ReadMemory64(DATA + 32), 0xEEFF0011ull);
  EXPECT_EQ(m.memory.ReadMemory64(DATA + 40), 0x11ull);
  EXPECT_EQ(m.memory.ReadMemory64(DATA + 48), 0xAABBCCDDEEFF0011ull);
  EXPECT_EQ(m.R(7), DATA - 65536);
  EXPECT_EQ(m.R(8), DATA - 16);

  // The conditional store always succeeds and leaves 1 in Ra.
  m.R(9) = 0x123456789ull;
  // stl_c writes only the low longword, 0x23456789, then sets r9 to 1 whatever the lock flag
  // holds.
  m.Execute({Memory(0x2e, 9, 2, 64)});  // stl_c r9, 64(r2)
  EXPECT_EQ(m.memory.ReadMemory64(DATA + 64), 0x23456789ull);
  EXPECT_EQ(m.R(9), 1u);
}

TEST(AlphaImplementations, AccessesAcrossAPageEndAndEffectiveAddresses) {
  Machine m;
  const uint64_t end = DATA + 0x10000 - 4;  // 4 bytes before the page end
  m.R(2) = end;
  m.R(4) = 0x0102030405060708ull;
  m.client.warm = true;
  // The quadword at end straddles the 0x10000 boundary. Its upper four bytes, little-endian, land
  // at DATA + 0x10000, and the load reassembles them. With client.warm set, each access is
  // recorded once at its unsplit effective address, end.
  m.Execute({Memory(0x2d, 4, 2, 0), Memory(0x29, 5, 2, 0)});  // stq, ldq
  EXPECT_EQ(m.R(5), 0x0102030405060708ull);
  EXPECT_EQ(m.memory.ReadMemory32(DATA + 0x10000), 0x01020304u);
  ASSERT_EQ(m.client.memoryAccesses.size(), 2u);
  EXPECT_EQ(m.client.memoryAccesses[0], end);
  EXPECT_EQ(m.client.memoryAccesses[1], end);
}

TEST_P(BothRunLoops, BranchesAndJumps) {
  {
    Machine m;  // bsr with displacement -1 branches to itself
        // The new PC is the updated PC plus the displacement times 4: CODE + 4 - 4 = CODE. The
        // return address CODE + 4 goes to r26.
        m.Execute({Branch(0x34, 26, -1)});
    EXPECT_EQ(m.R(26), CODE + 4);
    EXPECT_EQ(m.cpu.ProgramCounter, CODE);
  }
  {
    Machine m;  // jsr through 0x120001003 lands at 0x120001000
        m.R(27) = 0x120001003ull;
    // jsr clears the low two bits of the target address, so 0x120001003 becomes 0x120001000.
    m.Execute({Jump(1, 26, 27)});
    EXPECT_EQ(m.cpu.ProgramCounter, 0x120001000ull);
    EXPECT_EQ(m.R(26), CODE + 4);
  }
  {
    Machine m;  // jmp ra, (ra): the target is read before ra is written
        m.R(26) = 0x120000100ull;
    // Even with the same register as target and link, the jump goes to r26's old value and only
    // then stores CODE + 4.
    m.Execute({Jump(0, 26, 26)});
    EXPECT_EQ(m.cpu.ProgramCounter, 0x120000100ull);
    EXPECT_EQ(m.R(26), CODE + 4);
  }
  struct {
    uint32_t op;
    uint64_t a;
    bool taken;
  } conditional[] = {
      {0x39, 0, true},  {0x39, 1, false},      {0x3d, 1, true},  {0x3a, ~0ull, true}, {0x3a, 0, false},
      {0x3b, 0, true},  {0x3f, 1, true},       {0x3f, 0, false}, {0x3e, 0, true},     {0x38, 2, true},
      {0x38, 3, false}, {0x3c, 3, true},
  };
  // A displacement of 3 sends a taken branch to CODE + 4 + 12 = CODE + 16. The 0x38 and 0x3c rows
  // test the low bit: 2 is taken by the first, and 3 by the second.
  for (const auto& c : conditional) {
    Machine m;
        m.R(1) = c.a;
    m.Execute({Branch(c.op, 1, 3)});
    EXPECT_EQ(m.cpu.ProgramCounter, c.taken ? CODE + 16 : CODE + 4) << std::hex << c.op << " " << c.a;
  }
  const uint64_t minusZero = 0x8000000000000000ull;
  struct {
    uint32_t op;
    uint64_t f;
    bool taken;
  } floating[] = {
      {0x31, minusZero, true}, {0x31, Bits(1.0), false}, {0x35, Bits(1.0), true}, {0x32, minusZero, false},
      {0x32, Bits(-1.0), true}, {0x33, minusZero, true}, {0x37, Bits(2.0), true}, {0x37, 0, false},
      {0x36, minusZero, true}, {0x36, Bits(-2.0), false},
  };
  // Minus zero, only the sign bit set, counts as zero. The equal, less-or-equal and
  // greater-or-equal branches take it, but the less-than branch does not.
  for (const auto& c : floating) {
    Machine m;
        m.F(1) = c.f;
    m.Execute({Branch(c.op, 1, 3)});
    EXPECT_EQ(m.cpu.ProgramCounter, c.taken ? CODE + 16 : CODE + 4) << std::hex << c.op << " " << c.f;
  }
}

struct FloatCase {
  const char* name;
  uint32_t function;  // in the 0x16 group unless op says otherwise
  uint64_t a, b;
  uint64_t result;
  // Cases for other groups set op: 0x14 for the square roots and 0x17 for the copy-sign and
  // longword conversions. Conversions and square roots read only Fb, so a is 0 for them.
  uint32_t op = 0x16;
};

TEST_P(BothRunLoops, FloatingPointTable) {
  const uint64_t nan = 0x7FF8000000000000ull;
  // divs of 1/3 is rounded to single and stored in the 64-bit register format, so the low 29
  // fraction bits are zero. cvtts of 1 + 2^-40 drops below single precision and gives 1.0. cvttq
  // gives 0x8000000000000000 for NaN and for values out of range. cpys takes the sign of Fa with
  // the exponent and fraction of Fb, so -1.0 and 2.0 give -2.0. cpyse also takes the exponent, so
  // -4.0 and 1.5 give -6.0.
  const FloatCase cases[] = {
      {"addt", 0x0a0, Bits(1.5), Bits(2.25), Bits(3.75)},
      {"adds rounds to single", 0x080, Bits(1.0), Bits(1e-10), Bits(1.0)},
      {"divs rounds to single", 0x083, Bits(1.0), Bits(3.0), 0x3FD5555560000000ull},
      {"subt/su", 0x5a1, Bits(1.0), Bits(3.0), Bits(-2.0)},
      {"mult", 0x0a2, Bits(1.5), Bits(-2.0), Bits(-3.0)},
      {"divt/c", 0x023, Bits(1.0), Bits(4.0), Bits(0.25)},
      {"cmptlt", 0x0a6, Bits(1.0), Bits(2.0), 0x4000000000000000ull},
      {"cmpteq nan", 0x0a5, nan, nan, 0},
      {"cmptle/su", 0x5a7, Bits(2.0), Bits(2.0), 0x4000000000000000ull},
      {"cvttq", 0x0af, 0, Bits(-2.5), static_cast<uint64_t>(-2)},
      {"cvttq/svc", 0x52f, 0, Bits(7.9), 7},
      {"cvttq nan", 0x0af, 0, nan, 0x8000000000000000ull},
      {"cvttq too large", 0x0af, 0, Bits(1e19), 0x8000000000000000ull},
      {"cvtqt", 0x0be, 0, ~0ull, 0xBFF0000000000000ull},
      {"cvtts rounds", 0x0ac, 0, Bits(1.0 + std::ldexp(1.0, -40)), Bits(1.0)},
      {"cvtts rounds 0.1 up", 0x0ac, 0, Bits(0.1), 0x3FB99999A0000000ull},
      {"cvtqs", 0x0bc, 0, 3, Bits(3.0)},
      {"cvtst/s widens", 0x6ac, 0, Bits(0.5), Bits(0.5)},
      {"cvtst/s widens a subnormal", 0x6ac, 0, 0x0000000020000000ull, Bits(std::ldexp(1.0, -149))},
      {"sqrtt", 0x0ab, 0, Bits(2.25), Bits(1.5), 0x14},
      {"sqrts/su", 0x58b, 0, Bits(4.0), Bits(2.0), 0x14},
      {"sqrts rounds to single", 0x08b, 0, Bits(2.0), 0x3FF6A09E60000000ull, 0x14},
      {"cpys", 0x020, Bits(-1.0), Bits(2.0), Bits(-2.0), 0x17},
      {"cpysn", 0x021, Bits(-1.0), Bits(2.0), Bits(2.0), 0x17},
      {"cpyse", 0x022, Bits(-4.0), Bits(1.5), Bits(-6.0), 0x17},
      {"cvtlq", 0x010, 0, 0xC000000000000000ull | (uint64_t(0x3FFFFFFF) << 29), static_cast<uint64_t>(-1), 0x17},
      {"cvtql", 0x030, 0, 5, uint64_t(5) << 29, 0x17},
  };
  for (const FloatCase& c : cases) {
    Machine m;
        m.F(1) = c.a;
    m.F(2) = c.b;
    m.Execute({FloatOperate(c.op, c.function, 1, 2, 3)});
    EXPECT_EQ(m.F(3), c.result) << c.name;
  }
  {
    Machine m;  // fcmov: Fc keeps its value when the condition fails
        // F1 is minus zero. fcmoveq therefore moves 7.0 into F3, while fcmovlt finds it not
        // negative and leaves 1.0 in F4.
        m.F(1) = 0x8000000000000000ull;
    m.F(2) = Bits(7.0);
    m.F(3) = Bits(1.0);
    m.F(4) = Bits(1.0);
    m.Execute({FloatOperate(0x17, 0x02a, 1, 2, 3), FloatOperate(0x17, 0x02c, 1, 2, 4)});  // fcmoveq, fcmovlt
    EXPECT_EQ(m.F(3), Bits(7.0));
    EXPECT_EQ(m.F(4), Bits(1.0));
  }
  {
    Machine m;  // mt_fpcr and mf_fpcr
    m.F(1) = 0x0800000000000000ull;
    // mt_fpcr copies f1 into the FPCR, and the following mf_fpcr copies the FPCR into f5.
    m.Execute({FloatOperate(0x17, 0x024, 1, 1, 1), FloatOperate(0x17, 0x025, 5, 5, 5)});
    EXPECT_EQ(m.cpu.FloatingPointControlRegister, 0x0800000000000000ull);
    EXPECT_EQ(m.F(5), 0x0800000000000000ull);
  }
}

// The FPCR's exception status bits: each operation ORs in what its IEEE
// exceptions set (inexact only where the row detects it), and they stay until
// the FPCR is written; mf_fpcr reads them within the run, and mt_fpcr
// replaces what came before it.
TEST_P(BothRunLoops, TheExceptionStatusBitsStayUntilTheFpcrIsWritten) {
  const uint64_t start = Quill::AlphaProcessor::StartingFloatingPointControl;
  constexpr uint64_t INV = 1ull << 52, DZE = 1ull << 53, INE = 1ull << 56;
  const uint32_t divt_su = 0x5a3, divt_sui = 0x7a3, mf_fpcr = 0x025, mt_fpcr = 0x024;
  Machine m;
  m.F(1) = Bits(1.0);
  m.F(2) = 0;
  m.F(6) = Bits(3.0);
  m.F(7) = start;
  m.cpu.FloatingPointControlRegister = start;
  // Trace: the first 1/0 sets DZE, read into f4. 0/0 adds INV. 1/3 under /su adds nothing, because
  // only the /i rows detect inexact, so f5 reads both bits. The second 1/0 sets DZE again, but
  // mt_fpcr from f7 replaces the whole register with start. Then the /sui division adds INE alone.
  m.Execute({
      FloatOperate(0x16, divt_su, 1, 2, 3),   // 1/0: division by zero
      FloatOperate(0x17, mf_fpcr, 4, 4, 4),
      FloatOperate(0x16, divt_su, 2, 2, 3),   // 0/0: invalid
      FloatOperate(0x16, divt_su, 1, 6, 3),   // 1/3: inexact, not detected
      FloatOperate(0x17, mf_fpcr, 5, 5, 5),
      FloatOperate(0x16, divt_su, 1, 2, 3),   // 1/0 again, before the write
      FloatOperate(0x17, mt_fpcr, 7, 7, 7),
      FloatOperate(0x16, divt_sui, 1, 6, 8),  // 1/3, detected
      FloatOperate(0x17, mf_fpcr, 9, 9, 9),
  });
  EXPECT_EQ(m.F(4), start | DZE);
  EXPECT_EQ(m.F(5), start | DZE | INV);
  EXPECT_EQ(m.F(9), start | INE);
  EXPECT_EQ(m.cpu.FloatingPointControlRegister, start | INE);
  EXPECT_EQ(m.F(8), Bits(1.0 / 3.0));
}

TEST_P(BothRunLoops, SingleImagesAndMovesBetweenFiles) {
  Machine m;
    m.memory.WriteMemory32(DATA, 0x3F800000u);
  m.memory.WriteMemory32(DATA + 4, 0xFF800000u);
  m.memory.WriteMemory32(DATA + 8, 0x7F800000u);
  m.R(2) = DATA;
  m.R(5) = 0x40490FDBu;  // pi as a single
  // lds widens each single image to the register format: 1.0 becomes 0x3FF0000000000000, and the
  // infinities map to the double infinities. sts narrows back to the original 32 bits. itofs
  // followed by ftois returns pi's single image unchanged. ftoit and itoft copy the 64 bits
  // untouched.
  m.Execute({
      Memory(0x22, 1, 2, 0),                  // lds f1, 0(r2)
      Memory(0x22, 3, 2, 4),                  // lds f3, 4(r2)
      Memory(0x22, 4, 2, 8),                  // lds f4, 8(r2)
      Memory(0x26, 1, 2, 16),                 // sts f1, 16(r2)
      FloatOperate(0x14, 0x004, 5, 31, 6),    // itofs r5 -> f6
      Operate(0x1c, 0x78, 6, 31, 7),          // ftois f6 -> r7
      Operate(0x1c, 0x70, 1, 31, 8),          // ftoit f1 -> r8
      FloatOperate(0x14, 0x024, 8, 31, 9),    // itoft r8 -> f9
      Memory(0x27, 9, 2, 24),                 // stt f9, 24(r2)
      Memory(0x23, 10, 2, 24),                // ldt f10, 24(r2)
  });
  EXPECT_EQ(m.F(1), 0x3FF0000000000000ull);
  EXPECT_EQ(m.F(3), 0xFFF0000000000000ull);
  EXPECT_EQ(m.F(4), 0x7FF0000000000000ull);
  EXPECT_EQ(m.memory.ReadMemory32(DATA + 16), 0x3F800000u);
  EXPECT_EQ(m.R(7), 0x40490FDBull);
  EXPECT_EQ(m.R(8), 0x3FF0000000000000ull);
  EXPECT_EQ(m.F(10), 0x3FF0000000000000ull);
}

TEST(AlphaImplementations, CycleCounterAndMiscellaneous) {
  Machine m;
  m.R(3) = 42;
  // Function 0x4000 of major 0x18 is mb and 0xc000 is rpcc; the int32_t cast lets 0xc000 pass as
  // the signed displacement field. rpcc runs third, after two instructions, so r2 reads 2. r3
  // keeps 42 because mb writes no register.
  m.Execute({Operate(0x10, 0x20, 31, 31, 1), Memory(0x18, 3, 31, 0x4000), Memory(0x18, 2, 31, static_cast<int32_t>(0xc000))});
  // mb changes nothing; rpcc reads the instructions executed so far.
  EXPECT_EQ(m.R(3), 42u);
  EXPECT_EQ(m.R(2), 2u);
}

}  // namespace
