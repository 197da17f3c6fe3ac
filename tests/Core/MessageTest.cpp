/*
 * Messages and their buffered wrappers are checked here: ids come from one counter shared by plain
 * messages and wrappers, and a BufferedMessage holds a reference to the message it wraps and
 * points at its buffer. Wrappers made through BufferedMessage::Make are not freed when their last
 * reference goes; they are kept and handed back to the next Make, or their block goes to the
 * pool's next allocation of that size. The tests read process-wide counters (AllocationTracker,
 * the FreeListAllocated pool, KeptWrappers) against a snapshot, so each expectation is relative
 * and holds whatever earlier tests left behind. The BufferedSend fixture builds a domain with two
 * Toy components and initializes it before each test sends between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Core/Message.h"
#include "Core/MessageBuffer.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

// A message whose text is chosen by the test, to show that a wrapper's text embeds the wrapped
// message's own ToString output.
class TextMessage : public Message {
 public:
  explicit TextMessage(const std::string& t) : text(t) {}
  // Writes into the caller's string and returns its c_str, so the pointer stays valid only while s
  // lives and is unchanged.
  const char* ToString(std::string& s) const override {
    s = text;
    return s.c_str();
  }
  using Message::ToString;
  std::string text;
};

// Building the wrapper draws an id from the same counter, so the wrapper gets first+1 and the next
// plain message first+2. The first check asks only for an id of at least 1, because earlier tests
// may already have drawn ids.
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
  // The base text is GenericMessage; a wrapper puts "Buffered Message: " before whatever the
  // wrapped message prints, and a % sequence passes through literally.
  EXPECT_EQ(base->ToString(), "GenericMessage");
  EXPECT_EQ(MessageConstRef(new BufferedMessage(base, &buffer))->ToString(), "Buffered Message: GenericMessage");
  EXPECT_EQ(MessageConstRef(new BufferedMessage(mine, &buffer))->ToString(), "Buffered Message: hello %d");
}

TEST(Message, PooledAndFreedWithTheLastReference) {
  // The counters are snapshotted before the scope because other tests in the process leave their
  // own messages and pool blocks live.
  const Counter live = AllocationTracker<Message>::liveInstances;
  const Counter inUse = FreeListAllocated::GetPool().inUse;
  {
    MessageConstRef m(new Message());
    MessageBuffer buffer;
    buffer.Write(m);
    MessageConstRef w(new BufferedMessage(m, &buffer));
    // Two instances: m and the wrapper; the buffer adds a reference to m but no instance.
    EXPECT_EQ(AllocationTracker<Message>::liveInstances, live + 2);
    EXPECT_EQ(FreeListAllocated::GetPool().inUse, inUse + 2);
    EXPECT_EQ(m->RefCountValue(), 3);  // m, the buffer, the wrapper
  }
  // Leaving the scope drops all three references, and both objects, the wrapper having been built
  // with new, go back to the pool.
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, live);
  EXPECT_EQ(FreeListAllocated::GetPool().inUse, inUse);
}

// The wrapper constructor and MessageBuffer::Write both assert on an already wrapped message, so
// wrappers never nest; the regex escapes the assertion's parentheses.
TEST(MessageDeath, AWrapperCannotWrapAWrapper) {
  MessageConstRef m(new Message());
  MessageBuffer buffer;
  MessageConstRef w(new BufferedMessage(m, &buffer));
  EXPECT_DEATH(MessageConstRef(new BufferedMessage(w, &buffer)), "isBuffered");
  EXPECT_DEATH(buffer.Write(w), "!m->isBuffered\\(\\)");
}

// The figures a wrapper's life changes.
struct WrapperFigures {
  // Every member is read when the object is built, so declaring one takes a snapshot of the
  // counters that a wrapper's reuse must move by exactly one wrapper.
  Counter live = AllocationTracker<Message>::liveInstances;
  Counter built = AllocationTracker<Message>::allocatedInstances;
  Counter inUse = FreeListAllocated::GetPool().inUse;
  Counter bytes = FreeListAllocated::GetPool().bytesInUse;
  Counter blocks = FreeListAllocated::GetPool().allocated;
  Counter maxInUse = FreeListAllocated::GetPool().maxInUse;
};

// A wrapper from Make that ends is kept rather than freed, yet counts as destroyed and lets go of
// its message. The next Make returns that same object, and it must look freshly built: a new id,
// the new message and buffer, that message's Src and Dst, and no flight data.
TEST(WrapperReuse, AKeptWrapperIsRebuiltAsANewOne) {
  Domain sim(Options(), "sim");
  Toy a(&sim, "a"), b(&sim, "b");
  MessageBuffer first, second;
  MessageConstRef inner(new TextMessage("inner"));
  const Message* where = nullptr;
  {
    // Flight data and a rejection are left on this wrapper so the later check can show that reuse
    // clears them.
    MessageConstRef w = BufferedMessage::Make(inner, &first);
    w->FlightData() << "travelled";
    w->RecordRejection(3, &a);
    where = w.get();
    // Two references to inner: the test's own and the wrapper's.
    EXPECT_EQ(inner->RefCountValue(), 2);
  }
  // As a destroyed wrapper counts; the message it wrapped let go.
  EXPECT_EQ(inner->RefCountValue(), 1);
  // At least one is kept, the wrapper that just ended; earlier tests may have left more.
  const std::size_t kept = BufferedMessage::KeptWrappers();
  ASSERT_GE(kept, 1u);
  MessageConstRef next(new TextMessage("next"));
  // Src and Dst are set on the message before wrapping, and the reused wrapper must report them as
  // its own.
  next->Src(&a);
  next->Dst(&b);
  const WrapperFigures before;
  {
    // NextId reads the id the next message will take without drawing it; Make then draws exactly
    // that one.
    const Message::MessageID id = Message::NextId();
    MessageConstRef w = BufferedMessage::Make(next, &second);
    // Kept wrappers come back last in, first out.
    EXPECT_EQ(w.get(), where);  // the last one kept comes back first
    EXPECT_EQ(BufferedMessage::KeptWrappers(), kept - 1);
    EXPECT_EQ(w->Id(), id);
    EXPECT_EQ(Message::NextId(), id + 1);
    EXPECT_TRUE(w->isBuffered());
    const BufferedMessage* bw = static_cast<const BufferedMessage*>(w.get());
    EXPECT_EQ(bw->Message(), next);
    EXPECT_EQ(bw->Buffer(), &second);
    EXPECT_EQ(w->Src(), &a);
    EXPECT_EQ(w->Dst(), &b);
    EXPECT_EQ(w->FlightDataText(), "");
    EXPECT_EQ(w->ToString(), "Buffered Message: next");
    EXPECT_EQ(w->RefCountValue(), 1);
    EXPECT_EQ(next->RefCountValue(), 2);
    EXPECT_EQ(inner->RefCountValue(), 1);
    // As a new wrapper counts.
    EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.live + 1);
    EXPECT_EQ(AllocationTracker<Message>::allocatedInstances, before.built + 1);
    EXPECT_EQ(FreeListAllocated::GetPool().inUse, before.inUse + 1);
    // Reuse is counted as one allocation of sizeof(BufferedMessage) from the free list: live,
    // built, inUse and bytes each rise by one wrapper, maxInUse rises only if the new inUse passes
    // it, and the pool's block count stays the same.
    EXPECT_EQ(FreeListAllocated::GetPool().bytesInUse, before.bytes + sizeof(BufferedMessage));
    EXPECT_EQ(FreeListAllocated::GetPool().maxInUse, std::max(before.maxInUse, before.inUse + 1));
    EXPECT_EQ(FreeListAllocated::GetPool().allocated, before.blocks);
  }
  // Ending the reused wrapper keeps it again, and every counter returns to the snapshot.
  EXPECT_EQ(BufferedMessage::KeptWrappers(), kept);
  EXPECT_EQ(next->RefCountValue(), 1);
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.live);
  EXPECT_EQ(FreeListAllocated::GetPool().inUse, before.inUse);
  EXPECT_EQ(FreeListAllocated::GetPool().bytesInUse, before.bytes);
}

// The first Make ensures a kept wrapper exists for the second to reuse. The second wraps a
// temporary that nothing else holds, so ending the wrapper ends that message too and no counter
// moves.
TEST(WrapperReuse, TheLastHolderOfTheWrappedMessageEndsIt) {
  MessageBuffer buffer;
  { MessageConstRef warm = BufferedMessage::Make(MessageConstRef(new Message()), &buffer); }
  const WrapperFigures before;
  { MessageConstRef w = BufferedMessage::Make(MessageConstRef(new Message()), &buffer); }
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.live);
  EXPECT_EQ(FreeListAllocated::GetPool().inUse, before.inUse);
  EXPECT_EQ(FreeListAllocated::GetPool().bytesInUse, before.bytes);
}

// A wrapper built with new rather than Make is deleted on its last release, so the kept count
// stays as it was.
TEST(WrapperReuse, AWrapperBuiltDirectlyIsDeletedNotKept) {
  MessageBuffer buffer;
  MessageConstRef m(new Message());
  { MessageConstRef warm = BufferedMessage::Make(m, &buffer); }
  const std::size_t kept = BufferedMessage::KeptWrappers();
  const WrapperFigures before;
  { MessageConstRef w(new BufferedMessage(m, &buffer)); }
  EXPECT_EQ(BufferedMessage::KeptWrappers(), kept);
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.live);
  EXPECT_EQ(FreeListAllocated::GetPool().inUse, before.inUse);
}

// The free list for the wrapper's size is drained, so the next Allocate must either take a kept
// wrapper's block or grow the pool; an unchanged block count shows it took the kept block.
TEST(WrapperReuse, ThePoolTakesAKeptWrappersBlockBeforeItGrows) {
  auto& pool = FreeListAllocated::GetPool();
  MessageBuffer buffer;
  MessageConstRef m(new Message());
  { MessageConstRef warm = BufferedMessage::Make(m, &buffer); }
  ASSERT_GE(BufferedMessage::KeptWrappers(), 1u);
  std::vector<void*> blocks;
  while (!pool.freeLists[sizeof(BufferedMessage)]->empty()) blocks.push_back(pool.Allocate(sizeof(BufferedMessage)));
  // Read after draining, since the kept wrappers lie outside the free list and the loop leaves
  // their count alone.
  const std::size_t kept = BufferedMessage::KeptWrappers();
  const WrapperFigures before;
  blocks.push_back(pool.Allocate(sizeof(BufferedMessage)));
  // The block of a kept wrapper, and the figures of an allocation from the
  // free list: the pool did not grow, and the wrapper counts as ended once.
  EXPECT_EQ(BufferedMessage::KeptWrappers(), kept - 1);
  EXPECT_EQ(pool.allocated, before.blocks);
  EXPECT_EQ(pool.inUse, before.inUse + 1);
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.live);
  EXPECT_EQ(m->RefCountValue(), 1);
  // Blocks taken from the pool directly go back with Release at the same size.
  for (void* p : blocks) pool.Release(p, sizeof(BufferedMessage));
}

class BufferedSend : public ::testing::Test {
 protected:
  // The components exist before Initialize, so the domain initializes with tx and rx in place.
  BufferedSend() : sim(Options(), "sim"), tx(&sim, "tx"), rx(&sim, "rx") { sim.Initialize(); }
  Domain sim;
  Toy tx;
  Toy rx;
};

// The accepted flag is set first so the test can see the send clear it; it is set again only when
// the receiver unwraps and accepts. The message and its wrapper both carry tx as source and rx as
// destination.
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

// A buffer built with a message and a target can be sent without naming a destination; each send
// builds a new wrapper around the same message.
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

// Each callback codes its phase flags as start×100 + receive×10 + end, so 100, 10 and 1 each mean
// exactly one flag was set. The message tx sends itself in its start phase gives it a receive
// phase as well, and once both cycles have run no flag stays set.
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
