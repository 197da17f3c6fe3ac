// The store buffers' shared core: what each request kind does to memory and
// which answers it sends, on an application loaded into glider's machine.
#include <gtest/gtest.h>

#include <vector>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Driver/SimpleStoreBuffer.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "tests/Functional/GliderTestSupport.h"

using namespace glidertest;

namespace {

// ids in sb.fxs
enum : InstructionID { A = 0, M = 1, K1 = 2, K2 = 3, N = 4, L = 5, K3 = 6 };

// Each test gets a fresh simulator with the "sb" program loaded natively with argument "1". It
// reaches the store buffer and memory through the first application.
class StoreBufferCore : public ::testing::Test {
 protected:
  void SetUp() override {
    sim = NewSimulator();
    LoadNative(sim, "sb", {"1"});
    app = sim->applications.at(0);
    // dynamic_cast gives nullptr if the application's store buffer is another kind, and the ASSERT
    // then stops the test before buffer is used.
    buffer = dynamic_cast<SimpleStoreBuffer*>(app->storeBuffer);
    ASSERT_NE(buffer, nullptr);
    memory = app->memory;
  }

  InstructionState* Instance(InstructionID id) {
    // AnswerTo compares these instances by pointer with message destinations, so repeated calls
    // for one id must return the same instance.
    return sim->GetOrAllocateInstructionInstance(app->instructions->instructions.at(id), 0, 0);
  }

  // Performs r as issued by the instruction `by` and returns the answers.
  SimpleStoreBuffer::MessageList Perform(TrellisMemoryRequest* r, InstructionID by = M) {
    // Answer destinations follow from this requesting instance: as the tests show, M answers K1
    // and K2, L answers K3, and N answers nobody.
    r->state = Instance(by);
    SimpleStoreBuffer::MessageList answers;
    buffer->GenerateResponseMessages(TrellisMemoryRequest::ConstRef(r), app, answers);
    return answers;
  }

  // The single data value all answers carry, with their destinations.
  uint64_t AnswerTo(const SimpleStoreBuffer::MessageList& answers, std::vector<InstructionID> consumers) {
    // The counts are checked first. The loop stops at the shorter list, so a count mismatch is
    // reported without reading past either vector.
    EXPECT_EQ(answers.size(), consumers.size());
    uint64_t v = 0;
    for (std::size_t k = 0; k < answers.size() && k < consumers.size(); k++) {
      const TrellisMessageConstRef& m = answers[k];
      EXPECT_EQ(m->src.src, static_cast<TrellisNetworkedComponent*>(buffer));
      EXPECT_EQ(m->dst.dst, static_cast<TrellisNetworkedComponent*>(Instance(consumers[k])));
      EXPECT_EQ(m->dst.inputNumber, 0u);
      EXPECT_EQ(m->value->Class(), unsigned(Trellis::Value));
      EXPECT_TRUE(m->value->tag.wave == tag.wave && m->value->tag.thread == tag.thread &&
                  m->value->tag.asid == tag.asid);
      // All answers carry the same datum, so the last one read stands for all of them.
      v = m->value.static_downcast<const TrellisDataValue>()->value;
    }
    return v;
  }

  FunctionalSimulator* sim = nullptr;
  SimpleSimulator::Application* app = nullptr;
  SimpleStoreBuffer* buffer = nullptr;
  Sparse64BitMemorySpace* memory = nullptr;
  const ValueTag tag{0, 0, 0};
  // In MemLink(prev, cur, next, ind) order: prev 0, cur 1, next 2, ind 0.
  const MemLink link{0, 1, 2, 0};
  static constexpr uint64_t X = 0x10000;
};

TEST_F(StoreBufferCore, LoadsZeroExtendTheirWidth) {
  memory->WriteMemory64(X, 0xfedcba9876543210ull);
  memory->WriteMemory16(X + 8, 0xffff);
  // Each case reads `bits` bits at `address` from the word 0xfedcba9876543210 at X and the 0xffff
  // at X+8. For example, 8 bits at X give the low byte 0x10, 8 bits at X+7 give the top byte 0xfe,
  // and 16 bits at X+8 give 65535.
  struct Case {
    uint64_t address;
    uint64_t bits;
    uint64_t expected;
  } cases[] = {
      {X, 8, 0x10}, {X, 16, 0x3210}, {X, 32, 0x76543210}, {X, 64, 0xfedcba9876543210ull}, {X + 8, 16, 65535},
      {X + 7, 8, 0xfe},
  };
  for (const Case& c : cases) {
    auto answers = Perform(new LoadRequest(tag, link, false, c.address, c.bits, Instruction::inB, nullptr));
    EXPECT_EQ(AnswerTo(answers, {K1, K2}), c.expected) << c.bits << " bits at " << c.address;
  }
}

TEST_F(StoreBufferCore, AnOrderedStoreWritesItsWidthAndAnswersNothing) {
  memory->WriteMemory64(X, ~0ull);
  SimpleStoreBuffer::MessageList answers =
      Perform(new StoreFullRequest(tag, link, true, 16, X, 0x1122334455667788ull, Instruction::inInvalid));
  EXPECT_TRUE(answers.empty());
  // The 16-bit ordered store replaces only the low two bytes of the all-ones word, with 0x7788.
  EXPECT_EQ(memory->ReadMemory64(X), 0xffffffffffff7788ull);
  Perform(new StoreFullRequest(tag, link, true, 64, X, 0x1122334455667788ull, Instruction::inInvalid));
  auto load = Perform(new LoadRequest(tag, link, false, X, 8, Instruction::inB, nullptr));
  // After the 64-bit store the lowest byte is the value's low byte, 0x88.
  EXPECT_EQ(AnswerTo(load, {K1, K2}), 0x88u);
}

TEST_F(StoreBufferCore, AnUnorderedStoreAnswersEveryConsumerWithItsFullData) {
  // The 8-bit store answers with its whole datum but writes only the low byte, 0x01, to memory.
  auto answers = Perform(new UnorderedStoreFullRequest(tag, true, 8, X, 0xabcdef01ull, Instruction::inA));
  EXPECT_EQ(AnswerTo(answers, {K1, K2}), 0xabcdef01ull);
  EXPECT_EQ(memory->ReadMemory64(X), 0x01u);
}

TEST_F(StoreBufferCore, ReadModifyWriteKindsWorkOnWholeWords) {
  memory->WriteMemory64(X, 5);
  // The expected value 4 does not match the stored 5, so the answer is 0 and memory is unchanged;
  // with 5 the answer is 1 and 9 is written.
  EXPECT_EQ(AnswerTo(Perform(new CompareAndSwapRequest(tag, link, X, 4, 9, Instruction::inA)), {K1, K2}), 0u);
  EXPECT_EQ(memory->ReadMemory64(X), 5u);
  EXPECT_EQ(AnswerTo(Perform(new CompareAndSwapRequest(tag, link, X, 5, 9, Instruction::inA)), {K1, K2}), 1u);
  EXPECT_EQ(memory->ReadMemory64(X), 9u);

  // X+64 is untouched, so the first test-and-set sees 0 and sets 1, and the second sees that 1.
  EXPECT_EQ(AnswerTo(Perform(new TestAndSetRequest(tag, link, X + 64, Instruction::inA)), {K1, K2}), 0u);
  EXPECT_EQ(memory->ReadMemory64(X + 64), 1u);
  EXPECT_EQ(AnswerTo(Perform(new TestAndSetRequest(tag, link, X + 64, Instruction::inA)), {K1, K2}), 1u);

  memory->WriteMemory64(X + 128, 0x1234);
  // A swap answers with the old word and leaves the new one in memory.
  EXPECT_EQ(AnswerTo(Perform(new SwapRequest(tag, link, X + 128, 0x5678, Instruction::inA)), {K1, K2}), 0x1234u);
  EXPECT_EQ(memory->ReadMemory64(X + 128), 0x5678u);
}

TEST_F(StoreBufferCore, APingEchoesItsValueWithoutTouchingMemory) {
  EXPECT_EQ(AnswerTo(Perform(new NoopPingRequest(tag, link, ~0ull, Instruction::inA)), {K1, K2}), ~0ull);
}

TEST_F(StoreBufferCore, NoopsAndWaveAdvancesAnswerNothing) {
  EXPECT_TRUE(Perform(new NoopRequest(tag, link)).empty());
  EXPECT_TRUE(Perform(new WaveAdvanceRequest(tag, link)).empty());
}

TEST_F(StoreBufferCore, ThreadsAreCreatedAndFinishedThroughTheMemoryInterface) {
  // The answer is the created thread's id, 3, which also keys the memory interface's thread table.
  auto answers = Perform(new ThreadCreateRequest(tag, link, 7, 3, Instruction::inA));
  EXPECT_EQ(AnswerTo(answers, {K1, K2}), 3u);
  MemoryInterface* mi = app->memoryInterface;
  ASSERT_EQ(mi->threadInterfaces.count(3), 1u);
  EXPECT_FALSE(mi->threadInterfaces[3]->isDead);
  EXPECT_TRUE(Perform(new ThreadDestroyRequest(tag, link, 3)).empty());
  EXPECT_TRUE(mi->threadInterfaces[3]->isDead);
}

TEST_F(StoreBufferCore, ARequesterWithoutConsumersIsPerformedAndAnswersNobody) {
  // N has no consumers, so the store is performed but no message is made.
  auto answers = Perform(new UnorderedStoreFullRequest(tag, true, 64, X, 42, Instruction::inA), N);
  EXPECT_TRUE(answers.empty());
  EXPECT_EQ(memory->ReadMemory64(X), 42u);
}

TEST_F(StoreBufferCore, ALoadInstructionTurnsTheWordIntoItsAnswer) {
  memory->WriteMemory64(X, 5);
  auto answers = Perform(new LoadRequest(tag, link, false, X, 64, Instruction::inB, nullptr), L);
  EXPECT_EQ(AnswerTo(answers, {K3}), 1005u);  // the test load's Fire2 adds 1000
}

TEST_F(StoreBufferCore, AnIllegalWidthEndsTheRun) {
  // Both a 12-bit load and a 24-bit store abort; the store's message also says "load", which the
  // second pattern matches.
  EXPECT_DEATH(Perform(new LoadRequest(tag, link, false, X, 12, Instruction::inB, nullptr)),
               "Illegal bit width in load: 12");
  EXPECT_DEATH(Perform(new StoreFullRequest(tag, link, true, 24, X, 1, Instruction::inInvalid)),
               "Illegal bit width in load");
}

TEST_F(StoreBufferCore, AnUnknownKindOrALoneStoreHalfEndsTheRun) {
  // A plain TrellisMemoryRequest is no kind the buffer handles, and a lone data or address half
  // trips an assertion.
  EXPECT_DEATH(Perform(new TrellisMemoryRequest(tag, link, X, Instruction::inA, nullptr)),
               "Illegal memory request type.");
  EXPECT_DEATH(Perform(new StoreDataRequest(tag, link, 1)), "Assertion");
  EXPECT_DEATH(Perform(new StoreAddressRequest(tag, link, true, 64, X)), "Assertion");
}

}  // namespace
