/*
 * Output ports are checked here: a port takes messages from its owner and delivers them to a
 * target in later cycles as buffered wrappers, resending those the target leaves unaccepted.
 * Target records each delivery with its cycle, unwrapped message and buffer, and answers as the
 * test sets it; PortOwner records the departures the ports report. The OutputPortRig fixture
 * builds the domain, owner, target and one shared stats object; each test builds its ports, calls
 * Finalize, schedules sends with At and drives cycles with RunThrough. The last tests cover
 * MessageBufferPool, MeasuredList's length and RingQueue's order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Core/MeasuredList.h"
#include "Core/MessageBufferPool.h"
#include "Core/OutputPort.h"
#include "Core/OutputPortStats.h"
#include "Core/RingQueue.h"
#include "PortTestSupport.h"

using namespace coretest;
using namespace porttest;

namespace {

// A target that takes buffered messages straight into its receive phase and
// answers them as the test says: accept, reject, or leave them unanswered.
class Target : public ClockedComponent {
 public:
  // NOTHING leaves a delivery unanswered so the port resends it; ACCEPT_IN_END_PHASE holds the
  // acceptance until this component's end phase.
  enum Answer { ACCEPT, REJECT, NOTHING, ACCEPT_IN_END_PHASE };
  Target(Component* parent, const std::string& name) : ClockedComponent(parent, name), answer(ACCEPT) {}
  bool DoStartCycle() override { return true; }
  // Each wrapper is recorded before it is answered, and the recorded message is Inner(w), so tests
  // match deliveries against the messages they sent rather than against wrappers.
  bool DoReceive(MessageVector* pending) override {
    for (const MessageConstRef& w : *pending) {
      deliveries.push_back(Delivery{GetDomain()->CurrentCycle, Inner(w), Buffer(w)});
      if (answer == ACCEPT) AcceptMessage(w);
      if (answer == REJECT) RejectMessage(w);
      if (answer == ACCEPT_IN_END_PHASE) late.push_back(w);
    }
    return true;
  }
  // Accepts the wrappers held back in the receive phase; with keepScheduled the end phase runs
  // every cycle even when nothing arrives.
  bool DoEndCycle() override {
    for (const MessageConstRef& w : late) AcceptMessage(w);
    late.clear();
    if (keepScheduled) Schedule(1);
    return true;
  }
  static const MessageBuffer* Buffer(const MessageConstRef& w) {
    // Every delivery here is a BufferedMessage, so the cast reads the buffer the port sent it
    // from.
    return static_cast<const BufferedMessage*>(w.get())->Buffer();
  }
  struct Delivery {
    Cycle cycle;
    MessageConstRef message;
    const MessageBuffer* buffer;
  };
  // Cycles in which m arrived, in delivery order; a resent message appears once for each cycle it
  // was delivered.
  std::vector<Cycle> CyclesOf(const MessageConstRef& m) const {
    std::vector<Cycle> c;
    for (const Delivery& d : deliveries)
      if (d.message == m) c.push_back(d.cycle);
    return c;
  }

  Answer answer;
  bool keepScheduled = false;  // run the end phase every cycle
  std::vector<Delivery> deliveries;
  std::vector<MessageConstRef> late;
};

// The owner of the ports: counts the departures its ports report.
class PortOwner : public Sender {
 public:
  PortOwner(Component* parent, const std::string& name) : Sender(parent, name) {}
  void RecordMessageDeparture(const MessageConstRef& m, Component* from) override {
    departures.push_back(std::make_pair(m, from));
  }
  std::vector<std::pair<MessageConstRef, Component*>> departures;
};

class OutputPortRig : public ::testing::Test {
 protected:
  OutputPortRig() : sim(Options(), "sim") {
    sim.Initialize();
    owner = MakeChild<PortOwner>(&sim, "tx");
    target = MakeChild<Target>(&sim, "rx");
    stats = MakeChild<OutputPortStats>(&sim, "stats");
  }
  std::size_t BufferIndex(const QueuedOutputPort& p, const MessageBuffer* b) const {
    // Position of b in the port's buffer array by pointer difference; b must point into Buffers().
    return static_cast<std::size_t>(b - p.Buffers().data());
  }

  Domain sim;
  PortOwner* owner;
  Target* target;
  OutputPortStats* stats;
};

TEST_F(OutputPortRig, AQueuedPortWithFewerBuffersThanMessagesSendsTheRestLater) {
  // The third argument caps the queue and the fourth is the buffer count, as the full-queue and
  // no-buffer tests show. With two buffers the three messages given in cycle 3 leave as two in
  // cycle 4 and the third in cycle 5, once a buffer is free.
  QueuedOutputPort port(owner, 1, 10, 2, stats, "out");
  sim.Finalize();
  MessageConstRef m[3] = {new Message(), new Message(), new Message()};
  owner->At(3, [&] {
    for (const MessageConstRef& x : m) port.SendMessage(x, target);
  });
  RunThrough(sim, 3);
  EXPECT_TRUE(target->deliveries.empty());  // nothing leaves in the cycle it is given
  RunThrough(sim, 5);
  EXPECT_EQ(target->CyclesOf(m[0]), (std::vector<Cycle>{4}));
  EXPECT_EQ(target->CyclesOf(m[1]), (std::vector<Cycle>{4}));
  EXPECT_EQ(target->CyclesOf(m[2]), (std::vector<Cycle>{5}));
  EXPECT_EQ(stats->MessagesSent(), 3u);
  EXPECT_EQ(stats->MessagesReceived(), 3u);
  ASSERT_EQ(owner->departures.size(), 3u);
  EXPECT_EQ(owner->departures[0].second, &port);
  EXPECT_EQ(port.BusyBuffers(), 0u);
}

// With the target rejecting, the one message is resent every cycle while BufferAge counts its
// resends from 0 in cycle 4, and the port stays scheduled for the next cycle. Each rejection adds
// a line to the message's flight data, and nothing counts as sent.
TEST_F(OutputPortRig, AMessageNobodyAcceptsIsResentEveryCycleWithGrowingAge) {
  QueuedOutputPort port(owner, 1, 10, 1, stats, "out");
  target->answer = Target::REJECT;
  sim.Finalize();
  MessageConstRef m(new Message());
  owner->At(3, [&] { port.SendMessage(m, target); });
  std::vector<uint64_t> ages;
  for (Cycle c = 4; c <= 8; ++c) {
    RunThrough(sim, c);
    ages.push_back(port.BufferAge(0));
    EXPECT_EQ(port.MostRecentlyScheduledCycle(), c + 1);
  }
  EXPECT_EQ(ages, (std::vector<uint64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(target->CyclesOf(m), (std::vector<Cycle>{4, 5, 6, 7, 8}));
  EXPECT_EQ(m->FlightDataText(), "[4] REJECTED by sim/rx\n[5] REJECTED by sim/rx\n[6] REJECTED by sim/rx\n"
                                 "[7] REJECTED by sim/rx\n[8] REJECTED by sim/rx\n");
  EXPECT_EQ(stats->MessagesSent(), 0u);
}

// Four unanswered messages: the first sends go in buffer order, and each later cycle starts its
// resends from a different buffer, 2 in cycle 6 and 3 in cycle 7.
TEST_F(OutputPortRig, ResendsRotateThroughTheBuffersByCycle) {
  QueuedOutputPort port(owner, 1, 10, 4, nullptr, "out");
  target->answer = Target::NOTHING;
  sim.Finalize();
  owner->At(4, [&] {
    for (int i = 0; i < 4; ++i) port.SendMessage(MessageConstRef(new Message()), target);
  });
  RunThrough(sim, 5);  // first sends in cycle 5, in buffer order
  auto orderIn = [&](Cycle c) {
    std::vector<std::size_t> order;
    for (const Target::Delivery& d : target->deliveries)
      if (d.cycle == c) order.push_back(BufferIndex(port, d.buffer));
    return order;
  };
  EXPECT_EQ(orderIn(5), (std::vector<std::size_t>{0, 1, 2, 3}));
  RunThrough(sim, 7);
  EXPECT_EQ(orderIn(6), (std::vector<std::size_t>{2, 3, 0, 1}));
  EXPECT_EQ(orderIn(7), (std::vector<std::size_t>{3, 0, 1, 2}));
}

TEST_F(OutputPortRig, ADeadlockResistantPortRequeuesAMessageResentTooOften) {
  // With a fifth argument of 2, the message reaches age 2 and in the next cycle is re-queued and
  // sent again from age 0.
  DeadlockResistantQueuedOutputPort port(owner, 1, 10, 1, 2, stats, "out");
  target->answer = Target::NOTHING;
  sim.Finalize();
  MessageConstRef m(new Message());
  owner->At(3, [&] { port.SendMessage(m, target); });
  std::vector<uint64_t> ages;
  for (Cycle c = 4; c <= 8; ++c) {
    RunThrough(sim, c);
    ages.push_back(port.BufferAge(0));
  }
  // Sent in 4, resent with ages 1 and 2, re-queued in 7 and sent again at once.
  EXPECT_EQ(ages, (std::vector<uint64_t>{0, 1, 2, 0, 1}));
  EXPECT_EQ(target->CyclesOf(m), (std::vector<Cycle>{4, 5, 6, 7, 8}));
  EXPECT_EQ(stats->MessagesReceived(), 1u);  // a re-queued message is no new arrival
}

TEST_F(OutputPortRig, ARequeuedMessageGoesBehindTheWaitingOnes) {
  // With a limit of 1 and one buffer, each message is resent once and then re-queued at the back;
  // at the end a and b wait while c holds the buffer.
  DeadlockResistantQueuedOutputPort port(owner, 1, 10, 1, 1, nullptr, "out");
  target->answer = Target::NOTHING;
  sim.Finalize();
  MessageConstRef a(new Message()), b(new Message()), c(new Message());
  owner->At(3, [&] {
    port.SendMessage(a, target);
    port.SendMessage(b, target);
    port.SendMessage(c, target);
  });
  RunThrough(sim, 8);
  // a: sent in 4, resent in 5 (age 1), re-queued in 6 behind b and c, and
  // the freed buffer takes b; b in turn goes behind c and a in 8.
  EXPECT_EQ(target->CyclesOf(a), (std::vector<Cycle>{4, 5}));
  EXPECT_EQ(target->CyclesOf(b), (std::vector<Cycle>{6, 7}));
  EXPECT_EQ(target->CyclesOf(c), (std::vector<Cycle>{8}));
  ASSERT_EQ(port.QueuedMessages(), 2u);
  EXPECT_EQ(port.Queue().front().message, a);
  EXPECT_EQ(port.Queue().back().message, b);
}

TEST_F(OutputPortRig, AFullQueueRefusesSendsEvenWithFreeBuffers) {
  // After three sends the queue cap of 3 refuses a fourth though four buffers are free, and the
  // refused TryToSendMessage counts as one rejection. SendMessage itself does not check the cap,
  // so the fourth message is queued anyway and all four are delivered.
  QueuedOutputPort port(owner, 1, 3, 4, stats, "out");
  sim.Finalize();
  MessageConstRef m(new Message());
  RunThrough(sim, 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(port.TryToSendMessage(MessageConstRef(new Message()), target));
  EXPECT_FALSE(port.CanSendMessage(m, target));
  EXPECT_FALSE(port.TryToSendMessage(m, target));
  EXPECT_EQ(stats->RejectedMessages(), 1u);
  EXPECT_DEATH(port.SendMessageOrFail(m, target), "CanSendMessage\\(m, dst\\)");
  port.SendMessage(m, target);  // the caller's test was skipped: still appended
  EXPECT_EQ(port.QueuedMessages(), 4u);
  RunThrough(sim, 4);
  EXPECT_EQ(target->deliveries.size(), 4u);
  EXPECT_TRUE(port.CanSendMessage(m, target));
}

TEST_F(OutputPortRig, AnEmptyQueuedPortLeavesTheSchedule) {
  // Once its one message is accepted the port does not schedule itself again, and with nothing
  // else pending the domain has no work left.
  QueuedOutputPort port(owner, 1, 3, 1, nullptr, "out");
  sim.Finalize();
  owner->At(3, [&] { port.SendMessage(MessageConstRef(new Message()), target); });
  RunThrough(sim, 4);
  EXPECT_EQ(port.MostRecentlyScheduledCycle(), 4u);  // accepted in 4: not again
  RunThrough(sim, 20);
  EXPECT_EQ(port.MostRecentlyScheduledCycle(), 4u);
  EXPECT_FALSE(sim.WorkToDo());
}

// A target that accepts in its own end phase, after the port's: the port must
// not deliver the accepted message a second time.
TEST_F(OutputPortRig, AMessageAcceptedAfterThePortsEndPhaseIsNotDeliveredAgain) {
  // The target's end phase runs after the port's, so the port learns of m's acceptance only in the
  // next cycle, sends next in cycle 5 and is last scheduled for cycle 6.
  QueuedOutputPort port(owner, 1, 3, 1, stats, "out");
  target->answer = Target::ACCEPT_IN_END_PHASE;
  target->keepScheduled = true;
  sim.Finalize();
  MessageConstRef m(new Message()), next(new Message());
  owner->At(3, [&] {
    port.SendMessage(m, target);
    port.SendMessage(next, target);
  });
  RunThrough(sim, 10);
  EXPECT_EQ(target->CyclesOf(m), (std::vector<Cycle>{4}));
  EXPECT_EQ(target->CyclesOf(next), (std::vector<Cycle>{5}));
  EXPECT_EQ(stats->MessagesSent(), 2u);
  EXPECT_EQ(owner->departures.size(), 2u);
  EXPECT_EQ(port.MostRecentlyScheduledCycle(), 6u);
  EXPECT_EQ(port.BusyBuffers(), 0u);
}

TEST_F(OutputPortRig, ANoDelayPortKeepsItsPerCycleLimit) {
  // The no-delay port hands messages to the sink in the same cycle, at most two per cycle here;
  // the third is refused and counted as rejected until a new cycle starts. Delivered messages
  // carry the port as their source.
  NoDelayOutputPort port(owner, 2, stats, "out");
  Sink sink(&sim, "sink");
  sim.Finalize();
  RunThrough(sim, 2);
  MessageConstRef m(new Message());
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(port.CanSendMessage(m, &sink));
    port.SendMessage(MessageConstRef(new Message()), &sink);
  }
  EXPECT_FALSE(port.CanSendMessage(m, &sink));
  EXPECT_FALSE(port.TryToSendMessage(m, &sink));
  EXPECT_EQ(sink.got.size(), 2u);
  EXPECT_EQ(sink.got[0]->Src(), &port);
  EXPECT_EQ(stats->MessagesSent(), 2u);
  EXPECT_EQ(stats->RejectedMessages(), 1u);
  RunThrough(sim, 3);
  EXPECT_TRUE(port.CanSendMessage(m, &sink));
}

TEST_F(OutputPortRig, ANoDelayPortPassesTheFinalReceiversRejectionBack) {
  // Here the port forwards a wrapper that relay received, not a plain message: the target's
  // rejection reaches the first sender's buffer and clears its accepted flag, and the departure is
  // recorded with the inner message.
  NoDelayOutputPort port(owner, stats, "out");
  target->answer = Target::REJECT;
  Sender first(&sim, "first");
  sim.Finalize();
  MessageConstRef m(new Message());
  // The first sender's buffered message is forwarded through the port.
  Sink relay(&sim, "relay");
  first.At(3, [&] { first.Send(0, &relay, m); });
  RunThrough(sim, 3);
  ASSERT_EQ(relay.got.size(), 1u);
  first.buffers[0].Accept();
  port.SendMessage(relay.got[0], target);
  RunThrough(sim, 4);
  EXPECT_FALSE(first.buffers[0].MessageWasSent());
  EXPECT_EQ(m->FlightDataText(), "[4] REJECTED by sim/rx\n");
  ASSERT_EQ(owner->departures.size(), 1u);
  EXPECT_EQ(owner->departures[0].first, m);  // recorded unwrapped
}

TEST_F(OutputPortRig, SharedStatisticsAddUpAndCountMessagesPresent) {
  // Both ports share one stats object, so sent and received add up across them. Compute must run
  // before the mean and median are read, and UpdateNames before FullName, which lists the
  // statistics in the order they were registered.
  QueuedOutputPort a(owner, 1, 10, 1, stats, "a");
  QueuedOutputPort b(owner, 1, 10, 1, stats, "b");
  target->answer = Target::ACCEPT;
  sim.Finalize();
  owner->At(3, [&] {
    a.SendMessage(MessageConstRef(new Message()), target);
    b.SendMessage(MessageConstRef(new Message()), target);
    a.SendMessage(MessageConstRef(new Message()), target);
  });
  RunThrough(sim, 10);
  EXPECT_EQ(stats->MessagesReceived(), 3u);
  EXPECT_EQ(stats->MessagesSent(), 3u);
  // At the arrivals 1, 2 and 3 messages were in the two ports together.
  EXPECT_EQ(stats->MessagesPresent().ItemCount(), 3u);
  EXPECT_EQ(stats->MessagesPresent().Sum(), 6u);
  EXPECT_EQ(stats->MessagesPresent().Max(), 3u);
  stats->Compute();
  EXPECT_FLOAT_EQ(stats->MessagesPresentMean(), 2.0f);
  EXPECT_EQ(stats->MessagesPresentMedian(), 0u);  // buckets of 10
  sim.UpdateNames();
  std::vector<std::string> names;
  for (const auto* s : stats->Stats()) names.push_back(s->FullName());
  EXPECT_EQ(names, (std::vector<std::string>{"sim/stats/messagesSent", "sim/stats/messagesReceived",
                                             "sim/stats/rejectedMessages", "sim/stats/messagesPresent",
                                             "sim/stats/messagesPresentMedian", "sim/stats/messagesPresentMean"}));
}

TEST_F(OutputPortRig, NothingIsDeliveredToAnOutputPort) {
  // Output ports only send: ReceiveMessage on a queued port and DoReceive on a no-delay port both
  // assert.
  QueuedOutputPort port(owner, 1, 3, 1, nullptr, "out");
  EXPECT_DEATH(port.ReceiveMessage(MessageConstRef(new Message())), "Assertion `0' failed");
  NoDelayOutputPort direct(owner, nullptr, "direct");
  EXPECT_DEATH(direct.DoReceive(nullptr), "Assertion `0' failed");
}

TEST_F(OutputPortRig, AQueuedPortNeedsABuffer) {
  EXPECT_DEATH(QueuedOutputPort(owner, 1, 3, 0, nullptr, "out"), "sim/tx/out: a queued output port needs at least one buffer");
}

TEST(MessageBufferPool, WritesUntilFullAndAgainAfterARelease) {
  // With one buffer, a Write while it is busy fails by returning BusyBufferEnd(); Release returns
  // the busy position after the released one, here the end. The pair overload takes the message
  // and destination together.
  MessageBufferPool pool(1);
  MessageConstRef a(new Message()), b(new Message());
  EXPECT_FALSE(pool.HasBusyBuffer());
  auto first = pool.Write(a, nullptr);
  ASSERT_NE(first, pool.BusyBufferEnd());
  EXPECT_EQ(first->Read(), a);
  EXPECT_FALSE(first->MessageWasSent());
  EXPECT_FALSE(pool.HasFreeBuffer());
  EXPECT_EQ(pool.Write(b, nullptr), pool.BusyBufferEnd());
  EXPECT_EQ(pool.Release(first), pool.BusyBufferEnd());
  EXPECT_EQ(pool.NumFreeBuffers(), 1u);
  auto again = pool.Write(std::make_pair(b, static_cast<Component*>(nullptr)));
  ASSERT_NE(again, pool.BusyBufferEnd());
  EXPECT_EQ(again->Read(), b);
}

TEST(MessageBufferPool, RefusesABufferedMessage) {
  Domain sim(Options(), "sim");
  MessageBuffer holder;
  MessageConstRef inner(new Message());
  MessageConstRef wrapped(new BufferedMessage(inner, &holder));
  MessageBufferPool pool(2);
  EXPECT_DEATH(pool.Write(wrapped, nullptr), "!message->isBuffered\\(\\)");
}

TEST(MeasuredList, KeepsItsLengthThroughEveryChange) {
  // The list keeps its own size through push, insert, splice from another MeasuredList or from a
  // std::list, erase, pops and clear; a splice empties its source.
  MeasuredList<int> a, b;
  a.push_back(1);
  a.push_front(0);
  a.insert(a.end(), 2);
  EXPECT_EQ(a.size(), 3u);
  b.push_back(7);
  b.push_back(8);
  a.splice(a.begin(), b);
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(b.size(), 0u);
  EXPECT_TRUE(b.empty());
  a.erase(a.begin());
  a.pop_back();
  a.pop_front();
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{0, 1}));
  std::list<int> raw{5, 6, 7};
  a.splice(a.end(), raw);
  EXPECT_EQ(a.size(), 5u);
  a.clear();
  EXPECT_EQ(a.size(), 0u);
}

// The ring keeps queue order across wrap-around and growth while wrapped,
// keeps its capacity when emptied, and lets go of an item when it is taken.
TEST(RingQueue, KeepsOrderThroughWrapAndGrowthAndReleasesOnPop) {
  RingQueue<int> q;
  std::vector<int> expected;
  int next = 0;
  // Push three, pop two, repeatedly: the head walks round the ring and the
  // ring grows while its items wrap past the end of its slots.
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < 3; ++k) {
      q.push_back(next);
      expected.push_back(next++);
    }
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(q.front(), expected.front());
      q.pop_front();
      expected.erase(expected.begin());
    }
    ASSERT_EQ(q.size(), expected.size());
    ASSERT_EQ(q.back(), expected.back());
    ASSERT_EQ(std::vector<int>(q.begin(), q.end()), expected);
  }
  // Clearing keeps the grown capacity, and refilling with five items needs no growth.
  const std::size_t grown = q.capacity();
  q.clear();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.capacity(), grown);
  for (int k = 0; k < 5; ++k) q.push_back(k);
  EXPECT_EQ(std::vector<int>(q.begin(), q.end()), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(q.capacity(), grown);

  // The queue holds a reference to each handle it stores and drops it when the item is popped.
  RingQueue<MessageConstRef> handles;
  MessageConstRef m(new Message());
  handles.push_back(m);
  EXPECT_EQ(m->RefCountValue(), 2);
  handles.pop_front();
  EXPECT_EQ(m->RefCountValue(), 1);
}

}  // namespace
