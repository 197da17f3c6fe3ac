// The memory operations end to end on one application: each firing's request
// goes through the memory interface (wave order, store halves joined) to the
// store buffer, which performs it on the memory image and sends the answer to
// the consumers of the operation's output 0. Every request kind is performed
// and its answer checked (value, destination, tag), and no request outlives
// its test.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "Trellis/Isa/FxOpCode.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/Flavour.h"
#include "tests/Ops/MemoryTestMachine.h"

namespace {

using memops::Fields;
using memops::Machine;
using memops::Reply;
typedef std::vector<std::pair<unsigned, uint64_t>> Ports;

// The link of the k-th memory operation of a wave whose operations follow
// one another (the walker of a wave starts at sequence number 1).
Fields Nth(int32_t k, uint64_t imm = 0) {
  Fields f;
  f.prev = k - 1;
  f.cur = k;
  f.next = k + 1;
  f.immediate = imm;
  return f;
}

const ValueTag kWave0(0, 0, 0);

class MemoryRequestsPerformed : public ::testing::Test {
 protected:
  void SetUp() override {
    Flavour::Set(Flavour::OSPREY);
    live = memops::LiveRequests();
    // Kept to the end of the program, as a run keeps its components.
    m = new Machine();
  }
  void TearDown() override {
    // Everything released has been performed; nothing holds a request.
    EXPECT_TRUE(m->memoryInterface->readyRequests.empty());
    EXPECT_EQ(memops::LiveRequests(), live) << "requests still alive";
  }

  // The one answer of a run: it must go to input 0 of the receiver's
  // instance for tag's thread, from the store buffer as output 0, under tag.
  uint64_t OneAnswer(const std::vector<Reply>& replies, const ValueTag& tag) {
    EXPECT_EQ(replies.size(), 1u);
    if (replies.size() != 1) return 0xDEADull;
    const Reply& r = replies[0];
    EXPECT_EQ(r.dst, m->Instance(m->receiver, tag.thread));
    EXPECT_EQ(r.input, 0u);
    EXPECT_EQ(r.src, m->storeBuffer);
    EXPECT_EQ(r.outputNumber, 0u);
    EXPECT_TRUE(r.tag.SameAs(tag)) << "tag <" << r.tag.asid << ":" << r.tag.thread << ":" << r.tag.wave << ">";
    return r.value;
  }

  // Both halves of an ordered store; the store buffer answers nothing.
  void Store(Instruction* st, uint64_t value, uint64_t base, const ValueTag& tag = kWave0) {
    EXPECT_TRUE(m->Run(st, 0, {{0, value}}, tag).empty());
    EXPECT_TRUE(m->Run(st, 1, {{1, base}}, tag).empty());
  }

  uint64_t live = 0;
  Machine* m = nullptr;
};

TEST_F(MemoryRequestsPerformed, AStoreAndALoadOfEveryWidthMeetInMemory) {
  struct Case {
    uint32_t store, load;
    uint64_t base, imm;
    uint64_t value;   // the register value stored
    uint64_t word;    // the 64-bit word of memory afterwards, at the aligned address
    uint64_t loaded;  // the register value loaded back
  };
  const Case cases[] = {
      {OP_stb, OP_ldbu, 0x10000, 0, 0x8877665544332211ull, 0x11, 0x11},
      {OP_stw, OP_ldwu, 0x10100, 0, 0xFFFF, 0xFFFF, 0xFFFF},
      {OP_stl, OP_ldl, 0x10200, 0, 0x180000000ull, 0x80000000, 0xFFFFFFFF80000000ull},
      {OP_stq, OP_ldq, 0x10300, 8, 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull, 0x123456789ABCDEF0ull},
      {OP_stq_u, OP_ldq_u, 0x10407, 0, 0xCAFE, 0xCAFE, 0xCAFE},
      {OP_sts, OP_lds, 0x10500, 0, 0x3FF0000000000000ull, 0x3F800000, 0x3FF0000000000000ull},
      {OP_stt, OP_ldt, 0x10600, 0, 0x400921FB54442D18ull, 0x400921FB54442D18ull, 0x400921FB54442D18ull},
  };
  int32_t k = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE("store opcode " + std::to_string(c.store));
    Instruction* st = m->Add(c.store, Nth(k++, c.imm));
    Instruction* ld = m->Add(c.load, Nth(k++, c.imm));
    Store(st, c.value, c.base);
    const uint64_t aligned = (c.base + c.imm) & ~7ull;
    EXPECT_EQ(m->Memory().ReadMemory64(aligned), c.word);
    EXPECT_EQ(OneAnswer(m->Run(ld, 0, {{0, c.base}}, kWave0), kWave0), c.loaded);
  }
}

TEST_F(MemoryRequestsPerformed, ALoadWaitsForTheStoreBeforeItInItsWave) {
  Instruction* st = m->Add(OP_stq, Nth(1));
  Instruction* ld = m->Add(OP_ldq, Nth(2));
  m->Memory().WriteMemory64(0x2000, 111);
  // The load comes first, then the address half: both wait.
  EXPECT_TRUE(m->Run(ld, 0, {{0, 0x2000}}, kWave0).empty());
  EXPECT_TRUE(m->Run(st, 1, {{1, 0x2000}}, kWave0).empty());
  EXPECT_EQ(m->Memory().ReadMemory64(0x2000), 111u);
  // The data half completes the store; the load then reads what it wrote.
  EXPECT_EQ(OneAnswer(m->Run(st, 0, {{0, 222}}, kWave0), kWave0), 222u);
  EXPECT_EQ(m->Memory().ReadMemory64(0x2000), 222u);
}

TEST_F(MemoryRequestsPerformed, AZeroStoreNeedsOnlyItsAddress) {
  Fields zero = Nth(1);
  zero.isZeroStore = 1;
  Instruction* st = m->Add(OP_stl, zero);
  Instruction* ld = m->Add(OP_ldq, Nth(2));
  m->Memory().WriteMemory64(0x3000, ~0ull);
  EXPECT_TRUE(m->Run(st, 1, {{1, 0x3000}}, kWave0).empty());
  EXPECT_EQ(OneAnswer(m->Run(ld, 0, {{0, 0x3000}}, kWave0), kWave0), 0xFFFFFFFF00000000ull);
}

TEST_F(MemoryRequestsPerformed, AWaveAdvanceLetsTheNextWaveGo) {
  Instruction* st = m->Add(OP_stq, Nth(1));
  Fields advance;
  advance.prev = 1;
  advance.cur = 2;
  advance.next = 1;  // the walker enters the next wave at sequence number 1
  Instruction* cwa = m->Add(OP_cwa, advance);
  Instruction* ld = m->Add(OP_ldq, Nth(1));
  const ValueTag wave1(1, 0, 0);
  EXPECT_TRUE(m->Run(ld, 0, {{0, 0x4000}}, wave1).empty());  // wave 1 waits for wave 0
  Store(st, 0x5A5A, 0x4000);
  EXPECT_EQ(m->memoryInterface->threadInterfaces.at(0)->lastFinishedWave, -1);
  // The wave advance's data token is in wave 1; its request ends wave 0.
  const Instruction::OutputSet out = m->Fire(cwa, 0, {{0, 9}}, kWave0);
  ASSERT_TRUE(out[0].isValid());
  EXPECT_EQ(out[0]->tag.wave, 1);
  EXPECT_EQ(OneAnswer(m->Issue(cwa, out), wave1), 0x5A5Au);
  EXPECT_EQ(m->memoryInterface->threadInterfaces.at(0)->lastFinishedWave, 0);
}

TEST_F(MemoryRequestsPerformed, TheAnswerTakesTheOperationsWaveAndThreadAdvance) {
  Fields f = Nth(1);
  f.waveAdvance = 3;
  f.threadAdvance = 0;
  Instruction* ld = m->Add(OP_ldl, f);
  m->Memory().WriteMemory32(0x5000, 0x80000000u);
  EXPECT_EQ(OneAnswer(m->Run(ld, 0, {{0, 0x5000}}, kWave0), ValueTag(3, 0, 0)), 0xFFFFFFFF80000000ull);
}

TEST_F(MemoryRequestsPerformed, NoOpsAndReadModifyWritesAnswerAsTheyShould) {
  Instruction* mnop = m->Add(OP_mnop, Nth(1));
  Instruction* ping = m->Add(OP_mnop_ping, Nth(2));
  Instruction* tas1 = m->Add(OP_test_and_set, Nth(3));
  Instruction* tas2 = m->Add(OP_test_and_set, Nth(4));
  Instruction* swap = m->Add(OP_swap, Nth(5));
  Instruction* cas1 = m->Add(OP_cas, Nth(6));
  Instruction* cas2 = m->Add(OP_cas, Nth(7));
  m->Memory().WriteMemory64(0x6008, 0x10);
  m->Memory().WriteMemory64(0x6010, 5);

  EXPECT_TRUE(m->Run(mnop, 0, {{0, 1}}, kWave0).empty());
  EXPECT_EQ(OneAnswer(m->Run(ping, 0, {{0, ~0ull}}, kWave0), kWave0), ~0ull);
  // Test and set on a fresh word answers 0 and leaves 1; again it answers 1.
  EXPECT_EQ(OneAnswer(m->Run(tas1, 0, {{0, 0x6000}}, kWave0), kWave0), 0u);
  EXPECT_EQ(m->Memory().ReadMemory64(0x6000), 1u);
  EXPECT_EQ(OneAnswer(m->Run(tas2, 0, {{0, 0x6000}}, kWave0), kWave0), 1u);
  // Swap answers the old word and leaves the new one.
  EXPECT_EQ(OneAnswer(m->Run(swap, 0, {{0, 0x6008}, {1, 0x20}}, kWave0), kWave0), 0x10u);
  EXPECT_EQ(m->Memory().ReadMemory64(0x6008), 0x20u);
  // Compare and swap answers whether it stored.
  EXPECT_EQ(OneAnswer(m->Run(cas1, 0, {{0, 0x6010}, {1, 5}, {2, 9}}, kWave0), kWave0), 1u);
  EXPECT_EQ(m->Memory().ReadMemory64(0x6010), 9u);
  EXPECT_EQ(OneAnswer(m->Run(cas2, 0, {{0, 0x6010}, {1, 4}, {2, 7}}, kWave0), kWave0), 0u);
  EXPECT_EQ(m->Memory().ReadMemory64(0x6010), 9u);
}

TEST_F(MemoryRequestsPerformed, ThreadsAreCreatedAndFinished) {
  Instruction* create = m->Add(OP_thread_create, Nth(1));
  Instruction* destroy = m->Add(OP_thread_destroy, Nth(1));
  // Thread 5 (the upper half of in0 is dropped), starting at wave 7; the
  // creation needs no place in the order of the creating thread.
  EXPECT_EQ(OneAnswer(m->Run(create, 0, {{0, 0x100000005ull}, {1, 7}}, ValueTag(4, 0, 0)), ValueTag(4, 0, 0)), 5u);
  ASSERT_EQ(m->memoryInterface->threadInterfaces.count(5), 1u);
  auto thread = m->memoryInterface->threadInterfaces.at(5);
  EXPECT_EQ(thread->currentWave, 7);
  EXPECT_FALSE(thread->isDead);
  // thread_destroy finishes the thread of its token, whatever its value.
  EXPECT_TRUE(m->Run(destroy, 0, {{0, 99}}, ValueTag(7, 5, 0)).empty());
  EXPECT_TRUE(thread->isDead);
  EXPECT_FALSE(m->memoryInterface->threadInterfaces.at(0)->isDead);
}

TEST_F(MemoryRequestsPerformed, UnorderedLoadsAndStoresSkipTheWaveOrder) {
  Fields plain;
  Instruction* ldl = m->Add(OP_ldl_U, plain);
  Instruction* lds = m->Add(OP_lds_U, plain);
  Fields advance;
  advance.waveAdvance = 1;
  Instruction* stb = m->Add(OP_stb_U, advance);
  Instruction* ldq = m->Add(OP_ldq_U, plain);
  // A wave far ahead of the thread's current one: nothing waits for it.
  const ValueTag late(50, 0, 0);
  m->Memory().WriteMemory64(0x7000, 0x3F80000080000001ull);
  EXPECT_EQ(OneAnswer(m->Run(ldl, 0, {{0, 0x7000}}, late), late), 0xFFFFFFFF80000001ull);
  EXPECT_EQ(OneAnswer(m->Run(lds, 0, {{0, 0x7004}}, late), late), 0x3FF0000000000000ull);
  // The store's acknowledgement is the data written, under the base's tag
  // plus the wave advance.
  EXPECT_EQ(OneAnswer(m->Run(stb, 0, {{0, 0x1234}, {1, 0x7000}}, late), ValueTag(51, 0, 0)), 0x34u);
  EXPECT_EQ(OneAnswer(m->Run(ldq, 0, {{0, 0x7000}}, late), late), 0x3F80000080000034ull);
}

TEST_F(MemoryRequestsPerformed, RequestsWithoutAnAnswerSendNothing) {
  // Performed directly: an ordered full store, a no-op, a wave advance.
  Instruction* st = m->Add(OP_stq, Nth(1));
  EXPECT_TRUE(m->Perform(st, new StoreFullRequest(kWave0, MemLink(0, 1, 2, 0), true, 64, 0x8000, 77,
                                                  Instruction::inInvalid))
                  .empty());
  EXPECT_EQ(m->Memory().ReadMemory64(0x8000), 77u);
  EXPECT_TRUE(m->Perform(st, new NoopRequest(kWave0, MemLink(0, 1, 2, 0))).empty());
  EXPECT_TRUE(m->Perform(st, new WaveAdvanceRequest(kWave0, MemLink(0, 1, 2, 0))).empty());
  // An answered request of an operation whose output 0 has no consumer is
  // performed and sends nothing.
  Instruction* lonely = m->receiver;  // its own output 0 feeds nobody
  EXPECT_TRUE(m->Perform(lonely, new SwapRequest(kWave0, MemLink(0, 1, 2, 0), 0x8000, 5, Instruction::inC)).empty());
  EXPECT_EQ(m->Memory().ReadMemory64(0x8000), 5u);
}

typedef MemoryRequestsPerformed MemoryRequestsPerformedDeathTest;

TEST_F(MemoryRequestsPerformedDeathTest, ALoneStoreHalfOrABadWidthEndsTheRun) {
  Instruction* ld = m->Add(OP_ldq, Nth(1));
  EXPECT_DEATH(m->Perform(ld, new StoreDataRequest(kWave0, MemLink(0, 1, 2, 0), 1)), "Assertion");
  EXPECT_DEATH(m->Perform(ld, new StoreAddressRequest(kWave0, MemLink(0, 1, 2, 0), true, 64, 0x10)), "Assertion");
  EXPECT_DEATH(m->Perform(ld, new LoadRequest(kWave0, MemLink(0, 1, 2, 0), false, 0x10, 12, Instruction::inB, nullptr)),
               "Illegal bit width in load: 12");
}

}  // namespace
