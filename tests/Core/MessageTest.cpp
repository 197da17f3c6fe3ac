#include <gtest/gtest.h>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Core/Message.h"
#include "Core/MessageBuffer.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

class TextMessage : public Message {
 public:
  explicit TextMessage(const std::string& t) : text(t) {}
  const char* ToString(std::string& s) const override {
    s = text;
    return s.c_str();
  }
  using Message::ToString;
  std::string text;
};

TEST(Message, IdsAreConsecutiveAndWrappersTakeTheirOwn) {
  MessageConstRef first(new Message());
  MessageBuffer buffer;
  MessageConstRef wrapper(new BufferedMessage(first, &buffer));
  MessageConstRef next(new Message());
  EXPECT_GE(first->Id(), 1u);
  EXPECT_EQ(wrapper->Id(), first->Id() + 1);
  EXPECT_EQ(next->Id(), first->Id() + 2);
  EXPECT_FALSE(first->isBuffered());
  EXPECT_TRUE(wrapper->isBuffered());
}

TEST(Message, Texts) {
  MessageConstRef base(new Message());
  MessageConstRef mine(new TextMessage("hello %d"));
  MessageBuffer buffer;
  EXPECT_EQ(base->ToString(), "GenericMessage");
  EXPECT_EQ(MessageConstRef(new BufferedMessage(base, &buffer))->ToString(), "Buffered Message: GenericMessage");
  EXPECT_EQ(MessageConstRef(new BufferedMessage(mine, &buffer))->ToString(), "Buffered Message: hello %d");
}

TEST(Message, PooledAndFreedWithTheLastReference) {
  const Counter live = AllocationTracker<Message>::liveInstances;
  const Counter inUse = FreeListAllocated::GetPool().inUse;
  {
    MessageConstRef m(new Message());
    MessageBuffer buffer;
    buffer.Write(m);
    MessageConstRef w(new BufferedMessage(m, &buffer));
    EXPECT_EQ(AllocationTracker<Message>::liveInstances, live + 2);
    EXPECT_EQ(FreeListAllocated::GetPool().inUse, inUse + 2);
    EXPECT_EQ(m->RefCountValue(), 3);  // m, the buffer, the wrapper
  }
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, live);
  EXPECT_EQ(FreeListAllocated::GetPool().inUse, inUse);
}

TEST(MessageDeath, AWrapperCannotWrapAWrapper) {
  MessageConstRef m(new Message());
  MessageBuffer buffer;
  MessageConstRef w(new BufferedMessage(m, &buffer));
  EXPECT_DEATH(MessageConstRef(new BufferedMessage(w, &buffer)), "isBuffered");
  EXPECT_DEATH(buffer.Write(w), "!m->isBuffered\\(\\)");
}

class BufferedSend : public ::testing::Test {
 protected:
  BufferedSend() : sim(Options(), "sim"), tx(&sim, "tx"), rx(&sim, "rx") { sim.Initialize(); }
  Domain sim;
  Toy tx;
  Toy rx;
};

TEST_F(BufferedSend, WrapsTheBufferedMessageAndClearsTheAcceptedFlag) {
  MessageBuffer buffer;
  buffer.Accept();
  MessageConstRef m(new Message());
  tx.SendBufferedMessage(&rx, &buffer, m);
  EXPECT_FALSE(buffer.MessageWasSent());
  ASSERT_EQ(rx.PendingMessagesList().size(), 1u);
  MessageConstRef got = rx.PendingMessagesList()[0];
  ASSERT_TRUE(got->isBuffered());
  EXPECT_EQ(rx.UnwrapAndAcceptMessage(got), m);
  EXPECT_TRUE(buffer.MessageWasSent());
  EXPECT_EQ(m->Src(), &tx);
  EXPECT_EQ(m->Dst(), &rx);
  EXPECT_EQ(got->Src(), &tx);
  EXPECT_EQ(got->Dst(), &rx);
}

TEST_F(BufferedSend, ResendGoesToTheBuffersTarget) {
  MessageConstRef m(new Message());
  MessageBuffer buffer(m, &rx);
  tx.SendBufferedMessage(&buffer);
  tx.SendBufferedMessage(&buffer);
  ASSERT_EQ(rx.PendingMessagesList().size(), 2u);
  EXPECT_NE(rx.PendingMessagesList()[0], rx.PendingMessagesList()[1]);  // a new wrapper each time
  EXPECT_EQ(rx.UnwrapMessage(rx.PendingMessagesList()[1]), m);
}

TEST_F(BufferedSend, AnEmptyBufferCrashes) {
  MessageBuffer buffer;
  EXPECT_DEATH(tx.SendBufferedMessage(&rx, &buffer), "Trying to send empty buffer");
}

TEST_F(BufferedSend, PhaseFlagsAreSetOnlyDuringTheirPhase) {
  std::vector<int> seen;
  tx.onStart = [&] {
    seen.push_back(tx.isInStartCycle() * 100 + tx.isInReceive() * 10 + tx.isInEndCycle());
    tx.SendMessage(&tx, MessageConstRef(new Message()));
  };
  tx.onReceive = [&](ClockedComponent::MessageVector*) {
    seen.push_back(tx.isInStartCycle() * 100 + tx.isInReceive() * 10 + tx.isInEndCycle());
  };
  tx.onEnd = [&] { seen.push_back(tx.isInStartCycle() * 100 + tx.isInReceive() * 10 + tx.isInEndCycle()); };
  tx.Schedule(1);
  sim.DoCycle();
  sim.DoCycle();
  EXPECT_EQ(seen, std::vector<int>({100, 10, 1}));
  EXPECT_FALSE(tx.isInStartCycle() || tx.isInReceive() || tx.isInEndCycle());
}

}  // namespace
