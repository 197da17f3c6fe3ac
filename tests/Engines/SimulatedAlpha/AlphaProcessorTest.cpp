// The run loop: hand-overs at calls and returns, the Alpha-mode limit, the
// predecoded instructions against rewritten code, the crash paths, the host
// copies and speculative mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <csignal>
#include <cstring>
#include <vector>

#include "Util/Regression.h"
#include "tests/Engines/SimulatedAlpha/AlphaTestSupport.h"

using namespace AlphaTest;

namespace {

// Runs the processor's loop through the implementation functions while it lives.
class ThroughImplementations {
 public:
  explicit ThroughImplementations(bool on) { Quill::AlphaProcessor::directDispatch = !on; }
  ~ThroughImplementations() { Quill::AlphaProcessor::directDispatch = true; }
};

TEST(AlphaProcessor, CallsAndReturnsHandOverWhenTheClientSaysSo) {
  Machine m;
  m.Code({Branch(0x34, 26, 3)});  // bsr ra, +3
  m.client.enterDataflowOnCall = true;
  m.cpu.collectStats = true;
  EXPECT_TRUE(m.cpu.Continue());  // paused for dataflow code
  EXPECT_EQ(m.client.startCalls, 1);
  EXPECT_EQ(m.client.calls, 1u);
  EXPECT_EQ(m.cpu.ProgramCounter, CODE + 16);  // the call completed first
  EXPECT_EQ(m.R(26), CODE + 4);

  // A return that goes back to dataflow code.
  m.R(26) = CODE + 0x100;
  m.Code({Jump(2, 31, 26)}, CODE + 16);  // ret (ra)
  m.client.returnToDataflow = true;
  EXPECT_TRUE(m.cpu.Continue());
  EXPECT_EQ(m.client.endCalls, 1);
  EXPECT_EQ(m.cpu.ProgramCounter, CODE + 0x100);

  // A call the client declines runs on within the same Continue; br and
  // jsr_coroutine never hand over.
  Machine n;
  n.Code({Branch(0x34, 26, 0), Branch(0x30, 31, 0), Jump(3, 31, 31), Memory(0x08, 1, 31, 7)});
  n.R(31) = 0;
  n.Step(3);
  EXPECT_EQ(n.client.startCalls, 1);
  EXPECT_EQ(n.client.endCalls, 0);
  EXPECT_EQ(n.cpu.ProgramCounter, 0u);  // jsr_coroutine through r31 goes to 0
}

// While the program runs the host's exception flags are its own: what the
// simulator's arithmetic raised before does not reach the FPCR and is there
// again afterwards, and the program's exceptions do not stay behind in them.
TEST(AlphaProcessor, TheHostsExceptionFlagsAreTheProgramsOnlyWhileItRuns) {
  const uint64_t start = Quill::AlphaProcessor::StartingFloatingPointControl;
  Machine m;
  m.F(1) = 0x3ff0000000000000ull;  // 1.0
  m.F(2) = 0;
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile double zero = 0.0;
  volatile double invalid = zero / zero;
  (void)invalid;
  ASSERT_NE(std::fetestexcept(FE_INVALID), 0);
  m.Execute({FloatOperate(0x16, 0x5a3, 1, 2, 3)});  // divt/su 1/0
  EXPECT_EQ(m.cpu.FloatingPointControlRegister, start | (1ull << 53));
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO), FE_INVALID);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// A call's hand-over (the dataflow side reads the FPCR from it) sees the
// status bits raised before the call.
TEST(AlphaProcessor, AHandOverSeesTheStatusBitsRaisedBeforeIt) {
  for (bool throughImplementations : {false, true}) {
    const ThroughImplementations loop(throughImplementations);
    Machine m;
    m.F(1) = 0x7fefffffffffffffull;  // the largest double
    m.Code({FloatOperate(0x16, 0x5a0, 1, 1, 3), Branch(0x34, 26, 3)});  // addt/su: overflow; bsr
    m.client.enterDataflowOnCall = true;
    EXPECT_TRUE(m.cpu.Continue());
    ASSERT_EQ(m.client.fpcrAtCalls.size(), 1u);
    EXPECT_EQ(m.client.fpcrAtCalls[0], Quill::AlphaProcessor::StartingFloatingPointControl | (1ull << 54));
  }
}

// A hand-over clears the host's flags only when one that the FPCR reports is
// raised: the inexact flag, which nearly every operation raises, stays set
// across a call, and the rows that detect inexact results still record only
// their own (they clear the flag before their arithmetic).
TEST(AlphaProcessor, AHandOverLeavesTheHostsInexactFlagAsItIs) {
  const uint64_t start = Quill::AlphaProcessor::StartingFloatingPointControl;
  constexpr uint64_t DZE = 1ull << 53, INE = 1ull << 56;
  constexpr uint32_t divt_su = 0x5a3, divt_sui = 0x7a3, mf_fpcr = 0x025;
  for (bool throughImplementations : {false, true}) {
    const ThroughImplementations loop(throughImplementations);
    std::feclearexcept(FE_ALL_EXCEPT);
    Machine m;
    m.F(1) = 0x3ff0000000000000ull;  // 1.0
    m.F(2) = 0x4008000000000000ull;  // 3.0
    m.F(4) = 0x4010000000000000ull;  // 4.0
    m.F(5) = 0x4000000000000000ull;  // 2.0
    m.F(6) = 0;
    m.Execute({
        FloatOperate(0x16, divt_su, 1, 2, 3),   // 1/3: inexact, not detected
        Branch(0x34, 26, 0),                    // bsr: a hand-over with inexact alone raised
        FloatOperate(0x16, divt_sui, 4, 5, 7),  // 4/2, detected: exact
        FloatOperate(0x17, mf_fpcr, 8, 8, 8),
        FloatOperate(0x16, divt_su, 1, 2, 3),   // 1/3 and 1/0: inexact and division by zero
        FloatOperate(0x16, divt_su, 1, 6, 3),
        Branch(0x34, 26, 0),                    // bsr: a hand-over with a reported flag raised
        FloatOperate(0x16, divt_sui, 4, 5, 7),
        FloatOperate(0x16, divt_sui, 1, 2, 7),  // 1/3, detected: inexact
        FloatOperate(0x17, mf_fpcr, 9, 9, 9),
    });
    ASSERT_EQ(m.client.hostInexactAtCalls.size(), 2u);
    EXPECT_TRUE(m.client.hostInexactAtCalls[0]);
    EXPECT_FALSE(m.client.hostInexactAtCalls[1]);
    EXPECT_EQ(m.client.fpcrAtCalls[0], start);
    EXPECT_EQ(m.client.fpcrAtCalls[1], start | DZE);
    EXPECT_EQ(m.F(8), start);
    EXPECT_EQ(m.F(9), start | DZE | INE);
    EXPECT_EQ(m.F(7), 0x3fd5555555555555ull);
  }
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(AlphaProcessor, InstructionLimitAppliesInStatisticsModeOnly) {
  Machine m;
  std::vector<uint32_t> loop = {Memory(0x08, 1, 1, 1), Branch(0x30, 31, -2)};  // lda r1, 1(r1); br back
  m.Code(loop);
  m.cpu.collectStats = true;
  m.client.limit = 10;
  EXPECT_FALSE(m.cpu.Continue());
  EXPECT_EQ(m.client.instructions, 11u);  // the instruction that passes the limit completes
  EXPECT_EQ(m.R(1), 6u);
  EXPECT_EQ(m.cpu.GetCycleCounter(), 11u);
  EXPECT_FALSE(m.cpu.Continue());  // ended for good
  EXPECT_EQ(m.cpu.GetCycleCounter(), 11u);
}

TEST(AlphaProcessor, TheLimitTestWaitsWhenACallHandsOver) {
  for (bool throughImplementations : {false, true}) {
    ThroughImplementations mode(throughImplementations);
    Machine m;
    // lda; bsr (hands over); lda; lda
    m.Code({Memory(0x08, 1, 31, 1), Branch(0x34, 26, 0), Memory(0x08, 2, 31, 2), Memory(0x08, 3, 31, 3)});
    m.client.enterDataflowOnCall = true;
    m.cpu.collectStats = true;
    m.client.limit = 1;  // the call is the instruction that passes it
    EXPECT_TRUE(m.cpu.Continue());
    EXPECT_EQ(m.client.instructions, 2u);
    EXPECT_FALSE(m.cpu.Continue());  // one more instruction, then the test stops the run
    EXPECT_EQ(m.client.instructions, 3u);
    EXPECT_EQ(m.R(2), 2u);
    EXPECT_EQ(m.R(3), 0u);
    EXPECT_EQ(m.cpu.LastProgramCounter, CODE + 8);
  }
}

// A signal that the handler recorded ends the run within the block of 65,536
// instructions in which it came, however often the code calls: in these loops
// every instruction or every other one is a call, a return, one through its
// implementation function (rpcc) or a PAL call that does nothing (imb),
// after which the loop starts a new stretch. Without a signal the same loops
// stop exactly at the Alpha-mode limit.
TEST(AlphaProcessorDeath, ARecordedSignalEndsACallingLoopWithinOneBlock) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr uint64_t BLOCK = 65536;
  const uint32_t ret = Jump(2, 31, 26), rpcc = Memory(0x18, 8, 31, static_cast<int32_t>(0xc000)), imb = Pal(0x86);
  const struct {
    const char* loop;
    std::vector<uint32_t> words;
  } loops[] = {
      {"bsr; ret; br", {Branch(0x34, 26, 1), Branch(0x30, 31, -2), ret}},
      {"bsr; rpcc; ret; br", {Branch(0x34, 26, 2), rpcc, Branch(0x30, 31, -3), ret}},
      {"rpcc; br", {rpcc, Branch(0x30, 31, -2)}},
      {"imb; br", {imb, Branch(0x30, 31, -2)}},
  };
  // What the crash callback saw of the run: the instructions it had executed.
  static const uint64_t* executed = nullptr;
  struct CountPrinter : StatelessCallback {
    void operator()() override {
      if (*executed > 0 && *executed <= BLOCK) fprintf(stderr, "within one block\n");
      else fprintf(stderr, "after %llu instructions\n", static_cast<unsigned long long>(*executed));
    }
  };
  for (const auto& c : loops) {
    for (bool through : {false, true}) {
      const std::string what = std::string(c.loop) + (through ? ", through the implementations" : ", direct dispatch");
      {
        const ThroughImplementations mode(through);
        Machine m;
        m.Code(c.words);
        m.cpu.collectStats = true;
        m.client.limit = 2 * BLOCK + 1;
        EXPECT_FALSE(m.cpu.Continue()) << what;
        EXPECT_EQ(m.client.instructions, 2 * BLOCK + 2) << what;
        EXPECT_EQ(m.cpu.GetCycleCounter(), 2 * BLOCK + 2) << what;
      }
      EXPECT_EXIT(
          {
            const ThroughImplementations mode(through);
            Machine m;
            m.Code(c.words);
            m.cpu.collectStats = true;
            m.client.limit = 3 * BLOCK;  // a run that never looks for the signal stops here
            executed = &m.client.instructions;
            Regression::Initialize();
            static CountPrinter printer;
            Regression::AddCrashCallback(&printer);
            Regression::recordedSignal = SIGINT;
            m.cpu.Continue();
            fprintf(stderr, "ran on to the limit\n");
            exit(0);
          },
          testing::ExitedWithCode(1), "^within one block\nRegression FAILED: SIGINT\n\n$")
          << what;
    }
  }
}

TEST(AlphaProcessor, StatisticsModeTurnedOnByTheProgramCountsFromThatCall) {
  for (bool throughImplementations : {false, true}) {
    ThroughImplementations mode(throughImplementations);
    Machine m;
    ErrCapture err;
    m.R(0) = 115;
    // callsys (115); lda v0, 1; callsys (exit)
    m.Code({Pal(CALLSYS), Memory(0x08, 0, 31, 1), Pal(CALLSYS)});
    EXPECT_FALSE(m.cpu.Continue());
    EXPECT_EQ(m.client.fluxionModeEnabled, 1);
    EXPECT_EQ(m.client.instructions, 3u);
    EXPECT_EQ(m.cpu.GetCycleCounter(), 3u);
  }
}

TEST(AlphaProcessor, RewrittenCodeIsDecodedAgain) {
  Machine m;
  m.Code({Memory(0x08, 1, 31, 5), Branch(0x30, 31, -2)});  // lda r1, 5; br back
  m.Step(2);
  EXPECT_EQ(m.R(1), 5u);
  // The program's own store rewrites the first instruction into lda r1, 9.
  m.memory.WriteMemory32(CODE, Memory(0x08, 1, 31, 9));
  m.Step(1);
  EXPECT_EQ(m.R(1), 9u);
  // Stores made by Alpha code itself count too.
  m.R(2) = CODE;
  m.R(3) = Memory(0x08, 1, 31, 12);
  m.Code({Memory(0x2c, 3, 2, 0), Branch(0x30, 31, -4)}, CODE + 8);  // stl r3, 0(r2); br to CODE
  m.cpu.ProgramCounter = CODE + 8;
  m.Step(3);
  EXPECT_EQ(m.R(1), 12u);
}

// Code at addresses that share fetch slots (the slot index is the address's
// word number modulo the slot count, 1 << 15), among them address 0, runs on
// a fresh processor; prepared again for another image holding other code at
// the same addresses, the processor runs the new code, never what it decoded
// from the first image (whose pages are still alive).
TEST(AlphaProcessor, FetchSlotsStartEmptyAndPreparingAgainForgetsThem) {
  const uint64_t slotSpan = uint64_t(4) << 15;
  const uint64_t addresses[] = {0, 4, slotSpan, slotSpan + 4, CODE, CODE + slotSpan - 4};
  for (bool throughImplementations : {false, true}) {
    ThroughImplementations mode(throughImplementations);
    Machine m;
    Sparse64BitMemorySpace second;
    second.Initialize(16, 16, 16, 16);
    for (int k = 1; uint64_t at : addresses) {
      SCOPED_TRACE(at);
      m.memory.WriteMemory32(at, Memory(0x08, 1, 31, k));  // lda r1, k
      second.WriteMemory32(at, Memory(0x08, 1, 31, 0x700));
      m.R(1) = 0;
      m.cpu.ProgramCounter = at;
      m.Step(1);
      EXPECT_EQ(m.R(1), uint64_t(k++));
    }
    m.cpu.PrepareToLoad(&m.client, &second);
    for (uint64_t at : addresses) {
      SCOPED_TRACE(at);
      m.R(1) = 0;
      m.cpu.ProgramCounter = at;
      m.Step(1);
      EXPECT_EQ(m.R(1), 0x700u);
    }
  }
}

TEST(AlphaProcessor, StoresOfEveryWidthOverExecutedCodeTakeEffect) {
  const uint32_t lda9 = Memory(0x08, 1, 31, 9);
  struct Case {
    uint32_t op;
    uint64_t value;
  };
  // stb and stw rewrite only the displacement of lda r1, 5; stq the loop's
  // two words at once.
  const Case cases[] = {{0x0e, 9}, {0x0d, 9}, {0x2c, lda9},
                        {0x2d, (uint64_t(Branch(0x30, 31, -2)) << 32) | lda9}};
  for (bool throughImplementations : {false, true}) {
    ThroughImplementations mode(throughImplementations);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.op);
      Machine m;
      // lda r1, 5; br back; then store r3, 0(r2); br to CODE. All the code is
      // in place before the run, so only the store itself can change it.
      m.Code({Memory(0x08, 1, 31, 5), Branch(0x30, 31, -2), Memory(c.op, 3, 2, 0), Branch(0x30, 31, -4)});
      m.R(2) = CODE;
      m.R(3) = c.value;
      m.Step(2);
      EXPECT_EQ(m.R(1), 5u);
      m.cpu.ProgramCounter = CODE + 8;
      m.Step(3);  // the store, the branch, the rewritten lda: all in one stretch
      EXPECT_EQ(m.R(1), 9u);
    }
  }
  // A copy into the image from the host (as a read system call makes) too.
  Machine m;
  m.Code({Memory(0x08, 1, 31, 5), Branch(0x30, 31, -2)});
  m.Step(2);
  m.memory.CopyFromHost(CODE, &lda9, 4);
  m.Step(1);
  EXPECT_EQ(m.R(1), 9u);
}

TEST(AlphaProcessor, WarmCachesReportEveryLoadAndStore) {
  for (bool throughImplementations : {false, true}) {
    ThroughImplementations mode(throughImplementations);
    Machine m;
    m.client.warm = true;
    m.R(2) = DATA;
    m.R(4) = 7;
    // ldq, lda (no access), stq, ldq_u (aligned address), stl_c (through its function), addq
    m.Execute({Memory(0x29, 1, 2, 8), Memory(0x08, 3, 2, 0), Memory(0x2d, 1, 2, 16), Memory(0x0b, 5, 2, 21),
               Memory(0x2e, 4, 2, 32), Operate(0x10, 0x20, 1, 1, 6)});
    const std::vector<uint64_t> expected = {DATA + 8, DATA + 16, DATA + 16, DATA + 32};
    EXPECT_EQ(m.client.memoryAccesses, expected);
  }
}

TEST(AlphaProcessorDeath, UndecodableAndUnimplementedInstructionsEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Machine m;
        m.Execute({0x10000000});  // major opcode 4
      },
      "unknown opcode: 4(.|\n)*Decoding instruction failed");
  EXPECT_DEATH(
      {
        Machine m;
        m.Execute({FloatOperate(0x14, 0x0aa, 31, 1, 2)});  // sqrtg
      },
      "-- op code not implemented!");
  EXPECT_DEATH(
      {
        Machine m;
        m.Execute({Memory(0x20, 1, 2, 0)});  // ldf
      },
      "-- op code not implemented!");
  for (uint32_t word : {FloatOperate(0x14, 0x014, 1, 31, 3),                     // itoff
                        FloatOperate(0x15, 0x080, 1, 2, 3),                      // addf
                        Memory(0x18, 1, 31, static_cast<int32_t>(0xe000))}) {    // rc
    EXPECT_DEATH(
        {
          Machine m;
          m.Execute({word});
        },
        "-- op code not implemented!")
        << std::hex << word;
  }
}

// A jump to where the program has nothing ends the run at the first fetch
// there, in both run loops, naming the address and the jump; code on pages
// the program touched runs as before.
TEST(AlphaProcessorDeath, AFetchWhereTheProgramHasNothingEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (bool through : {false, true}) {
    EXPECT_DEATH(
        {
          ThroughImplementations mode(through);
          Machine m;
          m.R(1) = 0x7000000000ull;
          m.Execute({Jump(0, 31, 1)});  // jmp (r1)
          m.Step(1);
        },
        "instruction fetch at 0x7000000000, where the program has nothing .*after the instruction at 0x120000000")
        << (through ? "through the implementations" : "direct dispatch");
    ThroughImplementations mode(through);
    Machine m;
    m.R(1) = DATA;
    m.memory.ReadMemory64(DATA);  // a page the program read: zeros, a PAL call that does nothing
    m.Execute({Jump(0, 31, 1)});
    m.Step(1);
    EXPECT_EQ(m.cpu.ProgramCounter, DATA + 4);
  }
}

TEST(AlphaProcessorDeath, BaseEngineOperations) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Machine m;
  EXPECT_DEATH(m.cpu.NextInstruction(nullptr), "Should not reach here");
  Engine e;
  EXPECT_DEATH(e.EnterSpeculativeMode(0), "speculative fetch from a trace file maybe");
}

TEST(AlphaProcessor, HostCopies) {
  Machine m;
  const char text[] = "hello";
  m.cpu.CopyFromHost(DATA, text, 6);
  char back[8] = {};
  m.cpu.CopyToHost(back, DATA, 6);
  EXPECT_STREQ(back, "hello");
  // Without room for the NUL the host buffer stays unterminated.
  char exact[6];
  memset(exact, 'x', sizeof exact);
  m.cpu.CopyStringToHost(exact, DATA, 5);
  EXPECT_EQ(exact[4], 'o');
  EXPECT_EQ(exact[5], 'x');
  m.cpu.CopyStringToHost(exact, DATA, 6);
  EXPECT_EQ(exact[5], 0);
  // A copy that runs past the top of the address space wraps to 0.
  m.cpu.CopyFromHost(~uint64_t(0), "ab", 2);
  EXPECT_EQ(m.memory.ReadMemory8(~uint64_t(0)), 'a');
  EXPECT_EQ(m.memory.ReadMemory8(0), 'b');
  m.cpu.CopyStringFromHost(DATA + 100, "xyz\0tail", 100);
  EXPECT_EQ(m.memory.ReadMemory32(DATA + 100), 0x007A7978u);
  EXPECT_EQ(m.memory.ReadMemory8(DATA + 104), 0);
}

// Copies of every length around page ends (the image's pages are 64 KiB):
// the bytes arrive in order, nothing around them changes, and the image names
// the last byte as its last transaction, as a byte-by-byte copy leaves it.
TEST(AlphaProcessor, HostCopiesAcrossPages) {
  const uint64_t page = uint64_t(1) << 16;
  struct Case {
    uint64_t at;
    uint32_t bytes;
  } cases[] = {{DATA, 2},           {DATA + page - 1, 2}, {DATA + page - 3, 7},     {DATA + 5, 3 * page},
               {DATA + page, page}, {DATA + 1, page - 1}, {DATA + page - 8, 8},     {DATA + 2 * page - 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at - DATA);
    Machine m;
    std::vector<uint8_t> bytes(c.bytes);
    for (uint32_t i = 0; i < c.bytes; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    m.memory.WriteMemory8(c.at - 1, 0xee);
    m.memory.WriteMemory8(c.at + c.bytes, 0xdd);
    m.cpu.CopyFromHost(c.at, bytes.data(), c.bytes);
    EXPECT_EQ(m.memory.GetLastTransactionAddress(), c.at + c.bytes - 1);
    EXPECT_EQ(m.memory.GetLastTransactionSize(), 1u);
    std::vector<uint8_t> back(c.bytes + 2, 0x55);
    m.cpu.CopyToHost(back.data() + 1, c.at, c.bytes);
    EXPECT_EQ(m.memory.GetLastTransactionAddress(), c.at + c.bytes - 1);
    EXPECT_EQ(m.memory.GetLastTransactionSize(), 1u);
    EXPECT_EQ(back.front(), 0x55);
    EXPECT_EQ(back.back(), 0x55);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin() + 1));
    for (uint32_t i = 0; i < c.bytes; i += 997) ASSERT_EQ(m.memory.ReadMemory8(c.at + i), bytes[i]) << i;
    EXPECT_EQ(m.memory.ReadMemory8(c.at - 1), 0xee);
    EXPECT_EQ(m.memory.ReadMemory8(c.at + c.bytes), 0xdd);
    // Speculative, the image ignores the copy.
    m.cpu.EnterSpeculativeMode(CODE);
    std::vector<uint8_t> other(c.bytes, 0x11);
    m.cpu.CopyFromHost(c.at, other.data(), c.bytes);
    m.cpu.ReturnToNonSpeculativeMode();
    m.cpu.CopyToHost(back.data() + 1, c.at, c.bytes);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), back.begin() + 1));
  }
}

TEST(AlphaProcessor, SpeculationDropsStoresAndRestoresTheState) {
  Machine m;
  m.R(1) = 7;
  m.R(2) = DATA;
  m.memory.WriteMemory64(DATA, 1);
  // stq r1, 0(r2); ldq r3, 0(r2); lda r1, 99
  m.Code({Memory(0x2d, 1, 2, 0), Memory(0x29, 3, 2, 0), Memory(0x08, 1, 31, 99)}, CODE + 0x40);
  m.cpu.ProgramCounter = CODE;
  EXPECT_TRUE(m.cpu.EnterSpeculativeMode(CODE + 0x40));
  EXPECT_TRUE(m.cpu.EnterSpeculativeMode(CODE + 0x40));  // the first saved state is kept
  m.Step(3);
  EXPECT_EQ(m.R(3), 1u);  // the store was dropped, the load sees memory
  EXPECT_EQ(m.R(1), 99u);
  // The system-call trap does nothing while speculative.
  EXPECT_FALSE(m.cpu.HandleCallPAL(nullptr));
  EXPECT_TRUE(m.cpu.ReturnToNonSpeculativeMode());
  EXPECT_FALSE(m.cpu.ReturnToNonSpeculativeMode());
  EXPECT_EQ(m.R(1), 7u);
  EXPECT_EQ(m.R(3), 0u);
  EXPECT_EQ(m.cpu.ProgramCounter, CODE);
  EXPECT_EQ(m.memory.ReadMemory64(DATA), 1u);
  m.cpu.ProgramCounter = CODE + 0x40;
  m.Step(1);
  EXPECT_EQ(m.memory.ReadMemory64(DATA), 7u);
}

// bpt, bugchk and gentrap end the program with the operating system's
// signal: gentrap's integer overflow (-1) and division by zero (-2) codes
// with SIGFPE, its other codes and the two others with SIGTRAP. The call is
// the last instruction; other PAL calls do not end the program.
TEST(AlphaProcessor, TrappingPalCallsEndTheProgramWithTheirSignal) {
  struct Case {
    uint32_t pal;
    int32_t a0;
    int signal;  // 0: the program goes on
    const char* ending;
  } cases[] = {
      {0xaa, -2, SIGFPE, "SIGFPE: gentrap -2 at pc 0x120000004"},
      {0xaa, -1, SIGFPE, "SIGFPE: gentrap -1 at pc 0x120000004"},
      {0xaa, -3, SIGTRAP, "SIGTRAP: gentrap -3 at pc 0x120000004"},
      {0xaa, 0, SIGTRAP, "SIGTRAP: gentrap 0 at pc 0x120000004"},
      {0xaa, 5, SIGTRAP, "SIGTRAP: gentrap 5 at pc 0x120000004"},
      {0x80, -2, SIGTRAP, "SIGTRAP: bpt at pc 0x120000004"},
      {0x81, 0, SIGTRAP, "SIGTRAP: bugchk at pc 0x120000004"},
      {0x86, 0, 0, nullptr},  // imb
      {0x9e, 0, 0, nullptr},  // rduniq
  };
  for (bool throughImplementations : {false, true}) {
    Quill::AlphaProcessor::directDispatch = !throughImplementations;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "pal 0x" << std::hex << c.pal << std::dec << " a0 " << c.a0
                                      << (throughImplementations ? " through implementations" : ""));
      Machine m;
      // lda a0, a0(zero); call_pal; lda r1, 99(zero)
      m.Code({Memory(0x08, 16, 31, c.a0), Pal(c.pal), Memory(0x08, 1, 31, 99)});
      ErrCapture err;
      const bool goesOn = m.Step(3);
      ExpectEndedAtTheCall(m, goesOn, c.signal, c.ending ? c.ending : "", err);
      if (c.signal == 0) continue;
      EXPECT_EQ(m.client.instructions, 2u);
      EXPECT_EQ(m.cpu.TrapProgramCounter, CODE + 4);
      EXPECT_FALSE(m.cpu.Continue());  // ended for good
    }
  }
  Quill::AlphaProcessor::directDispatch = true;
}

// wruniq keeps a0 as the thread's unique value and rduniq returns it in v0:
// 0 before any wruniq, in every processor (each one thread's), in both run
// loops; the other PAL calls leave v0 and the value alone.
TEST(AlphaProcessor, RduniqReturnsWhatWruniqKept) {
  const uint32_t rduniq = Pal(0x9e), wruniq = Pal(0x9f), imb = Pal(0x86);
  const auto setV0 = [](int32_t v) { return Memory(0x08, 0, 31, v); };
  const auto setA0 = [](int32_t v) { return Memory(0x08, 16, 31, v); };
  const auto saveV0 = [](int r) { return Operate(0x11, 0x20, 31, 0, r); };  // bis zero, v0, r
  for (bool through : {false, true}) {
    SCOPED_TRACE(through ? "through the implementations" : "direct dispatch");
    const ThroughImplementations mode(through);
    Machine m;
    m.Execute({setV0(7), rduniq, saveV0(1),                      // 0 before any wruniq
               setA0(42), wruniq, setV0(7), imb, saveV0(2),      // imb leaves v0
               setA0(-5), rduniq, saveV0(3),                     // a0 is not the value
               setA0(-5), wruniq, setA0(0), imb, rduniq, saveV0(4)});
    EXPECT_EQ(m.R(1), 0u);
    EXPECT_EQ(m.R(2), 7u);
    EXPECT_EQ(m.R(3), 42u);
    EXPECT_EQ(m.R(4), static_cast<uint64_t>(-5));
    Machine other;  // another thread's value is its own
    other.R(0) = 7;
    other.Execute({rduniq});
    EXPECT_EQ(other.R(0), 0u);
    m.cpu.PrepareToLoad(&m.client, &m.memory);  // a new program starts without one
    m.R(0) = 7;
    m.Execute({rduniq});
    EXPECT_EQ(m.R(0), 0u);
  }
}

TEST(AlphaProcessor, OutputRegisterNumbers) {
  Machine m;
  Quill::AlphaInstruction ai;
  ai.Decode(OperateLiteral(0x10, 0, 3, 9, 5), false);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Ra), 3);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Rbl), 65);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Rc), 5);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Fa), 35);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Fc), 37);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::Fpcr), 64);
  EXPECT_EQ(m.cpu.SetOutputRegister(&ai, Quill::LockFlag), 65);
}

}  // namespace

namespace {

TEST(AlphaProcessor, GliderTracesTheHandOvers) {
  Machine m;
  m.Code({Branch(0x34, 26, 0), Jump(2, 31, 26)});  // bsr ra, +0; ret (ra)
  FILE* trace = tmpfile();
  SimOutput::SetTrace(trace);
  Flavour::Set(Flavour::GLIDER);
  SimOutput::debugAlphaProcessor = true;
  m.client.enterDataflowOnCall = true;
  m.client.returnToDataflow = true;
  EXPECT_TRUE(m.cpu.Continue());
  EXPECT_TRUE(m.cpu.Continue());
  SimOutput::debugAlphaProcessor = false;
  Flavour::Set(Flavour::OSPREY);
  EXPECT_TRUE(m.cpu.Continue());  // osprey prints nothing
  SimOutput::ctrace.flush();
  rewind(trace);
  std::string text;
  for (int c; (c = fgetc(trace)) != EOF;) text += static_cast<char>(c);
  // Closed through the channel, which holds it.
  SimOutput::trace.Close();
  SimOutput::SetTrace(stderr);
  EXPECT_EQ(text,
            "Starting alpha execution @0x120000000\nLeaving for StartFunctionCall\n"
            "Starting alpha execution @0x120000004\nLeaving for EndFunctionCall\n");
}

}  // namespace
