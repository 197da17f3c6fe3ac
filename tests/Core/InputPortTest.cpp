/*
 * Runs input ports inside a small simulation. A Sender sends messages from numbered buffers at
 * chosen cycles, and an Owner reads what its port hands over in its receive callback, then
 * accepts, rejects or just clears them. Each test builds its port on the owner before Start
 * finalizes the domain, runs the domain through a cycle, then checks which messages the owner saw
 * and when. It also checks whether the sender's buffer counts as sent and which rejection lines
 * were written to each message's flight data. Cases cover bounded ports with and without delay,
 * reservations, external scheduling, unclocked ports with shared counters, finite-capacity ports
 * and AutoReset.
 */
#include <gtest/gtest.h>

#include "Core/AutoReset.h"
#include "Core/InputPort.h"
#include "Core/InputPortOptions.h"
#include "PortTestSupport.h"

using namespace coretest;
using namespace porttest;

namespace {

// Inner recovers the sent message from each entry in the port's list, so what the owner saw can be
// compared with the originals.
std::vector<MessageConstRef> InnerOf(const ClockedInputPort::MessageList& l) {
  std::vector<MessageConstRef> v;
  for (const MessageConstRef& m : l) v.push_back(Inner(m));
  return v;
}

class InputPortRig : public ::testing::Test {
 protected:
  // Initialize runs before the children are made and Finalize only in Start, so each test adds its
  // port to the owner in between.
  InputPortRig() : sim(Options(), "sim"), sender(nullptr), owner(nullptr) {
    sim.Initialize();
    sender = MakeChild<Sender>(&sim, "tx");
    owner = MakeChild<Owner>(&sim, "owner");
  }
  void Start() { sim.Finalize(); }

  Domain sim;
  Sender* sender;
  Owner* owner;
};

TEST_F(InputPortRig, BoundedPortWithLimitTwoRejectsTheThirdArrivalOfACycle) {
  // A limit of 2 messages per cycle, with no delay.
  BoundedClockedInputPort port(owner, 2, "in");
  Start();
  MessageConstRef m[3] = {new Message(), new Message(), new Message()};
  std::vector<std::vector<MessageConstRef>> seen;
  owner->onReceive = [&] {
    seen.push_back(InnerOf(port.Messages()));
    port.Clear();
  };
  sender->At(4, [&] {
    // Three sends in cycle 4, through sender buffers 0, 1 and 2.
    for (int i = 0; i < 3; ++i) sender->Send(i, &port, m[i]);
  });
  RunThrough(sim, 4);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<MessageConstRef>{m[0], m[1]}));
  // The port decides nothing about the two it let in; the third is rejected.
  EXPECT_FALSE(sender->buffers[2].MessageWasSent());
  EXPECT_EQ(m[2]->FlightDataText(), "[4] REJECTED by sim/owner/in\n");
  EXPECT_EQ(m[0]->FlightDataText(), "");
  // The owner was woken only once, in the arrival cycle.
  EXPECT_EQ(owner->receiveCycles, (std::vector<Cycle>{4}));
}

TEST_F(InputPortRig, BoundedPortWithoutDelayLeavesTheDecisionToTheOwner) {
  BoundedClockedInputPort port(owner, 4, "in");
  Start();
  MessageConstRef m(new Message());
  owner->onReceive = [&] {
    ASSERT_EQ(port.Messages().size(), 1u);
    port.Clear();  // neither accepted nor rejected
  };
  sender->At(3, [&] { sender->Send(0, &port, m); });
  RunThrough(sim, 3);
  // Clearing without accepting leaves the sender's buffer unsent and writes no rejection.
  EXPECT_FALSE(sender->buffers[0].MessageWasSent());
  EXPECT_EQ(m->FlightDataText(), "");
}

TEST_F(InputPortRig, DelayedPortAcceptsOnArrivalAndHandsOverAfterTheDelay) {
  // A limit of 4 and a delay of 3 cycles.
  BoundedClockedInputPort port(owner, 4, 3, "in");
  Start();
  MessageConstRef m(new Message());
  std::vector<Cycle> handedOver;
  owner->onReceive = [&] {
    for (const MessageConstRef& w : port.Messages()) {
      EXPECT_TRUE(w->isBuffered());  // owners still get a buffered message
      EXPECT_EQ(Inner(w), m);
      handedOver.push_back(sim.CurrentCycle);
      owner->AcceptMessage(w);
    }
    port.Clear();
  };
  sender->At(10, [&] { sender->Send(0, &port, m); });
  RunThrough(sim, 10);
  EXPECT_TRUE(sender->buffers[0].MessageWasSent());  // accepted in cycle 10
  // Arrival at 10 plus the delay of 3 schedules both the port and its owner for cycle 13.
  EXPECT_EQ(port.MostRecentlyScheduledCycle(), 13u);
  EXPECT_EQ(owner->MostRecentlyScheduledCycle(), 13u);
  RunThrough(sim, 20);
  EXPECT_EQ(handedOver, (std::vector<Cycle>{13}));
  // Once the owner accepts it, the port no longer holds the message.
  EXPECT_EQ(port.HeldMessages(), 0u);
}

TEST_F(InputPortRig, TwoMessagesDueInOneCycleAreBothHandedOver) {
  // With a delay of 2, both sends at cycle 5 are due at 7.
  BoundedClockedInputPort port(owner, 4, 2, "in");
  Start();
  MessageConstRef a(new Message()), b(new Message());
  std::vector<std::vector<MessageConstRef>> seen;
  owner->onReceive = [&] {
    seen.push_back(InnerOf(port.Messages()));
    for (const MessageConstRef& w : port.Messages()) owner->AcceptMessage(w);
    port.Clear();
  };
  sender->At(5, [&] {
    sender->Send(0, &port, a);
    sender->Send(1, &port, b);
  });
  RunThrough(sim, 10);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(owner->receiveCycles, (std::vector<Cycle>{7}));
  ASSERT_EQ(seen[0].size(), 2u);
  // Either order passes; the test only checks that both come in the same hand-over.
  EXPECT_TRUE((seen[0][0] == a && seen[0][1] == b) || (seen[0][0] == b && seen[0][1] == a));
}

// An arrival does not move the delay queue's present. After 16 or more idle
// cycles a burst lies beyond the queue's near ring and leaves in arrival
// order; a port that moved the present first would put it in the ring, which
// on the even cycle 30 hands the later message (the higher id) over first.
TEST_F(InputPortRig, AfterALongIdleSpellADelayedBurstLeavesInArrivalOrder) {
  BoundedClockedInputPort port(owner, 4, 1, "in");
  Start();
  MessageConstRef a(new Message()), b(new Message());
  ASSERT_LT(a->Id(), b->Id());
  std::vector<std::vector<MessageConstRef>> seen;
  owner->onReceive = [&] {
    seen.push_back(InnerOf(port.Messages()));
    for (const MessageConstRef& w : port.Messages()) owner->AcceptMessage(w);
    port.Clear();
  };
  sender->At(29, [&] {
    sender->Send(0, &port, a);
    sender->Send(1, &port, b);
  });
  RunThrough(sim, 31);
  EXPECT_EQ(owner->receiveCycles, (std::vector<Cycle>{30}));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<MessageConstRef>{a, b}));
}

// The sender let go of its buffer when the delayed port accepted the message,
// so a rejection by the owner later must neither lose the message nor reach
// the sender's buffer, which by then holds something else.
TEST_F(InputPortRig, DelayedPortKeepsAMessageItsOwnerRejectsAndOffersItAgain) {
  BoundedClockedInputPort port(owner, 4, 3, "in");
  Start();
  MessageConstRef m(new Message()), other(new Message());
  std::vector<std::pair<Cycle, MessageConstRef>> offers;
  int rejectionsLeft = 2;
  owner->onReceive = [&] {
    for (const MessageConstRef& w : port.Messages()) {
      offers.emplace_back(sim.CurrentCycle, Inner(w));
      // The first two offers are rejected and the third accepted.
      if (rejectionsLeft-- > 0)
        owner->RejectMessage(w);
      else
        owner->AcceptMessage(w);
    }
    port.Clear();
  };
  sender->At(10, [&] { sender->Send(0, &port, m); });
  // Once its buffer was accepted, the sender reuses it for another message,
  // which its own target accepted.
  sender->At(11, [&] {
    ASSERT_TRUE(sender->buffers[0].MessageWasSent());
    // Write and Accept reuse buffer 0 for other before the port has offered m to the owner.
    sender->buffers[0].Write(other);
    sender->buffers[0].Accept();
  });
  RunThrough(sim, 20);
  ASSERT_EQ(offers.size(), 3u);
  // After each rejection the port offers m again the next cycle: 13 and 14 are rejected, and 15 is
  // accepted.
  EXPECT_EQ(offers[0], std::make_pair(Cycle(13), m));
  EXPECT_EQ(offers[1], std::make_pair(Cycle(14), m));
  EXPECT_EQ(offers[2], std::make_pair(Cycle(15), m));
  EXPECT_TRUE(sender->buffers[0].MessageWasSent());
  // The buffer still holds other, so the owner's rejections never reached it.
  EXPECT_EQ(sender->buffers[0].Read(), other);
  // The rejections name the owner, not the port, since the port accepted m on arrival.
  EXPECT_EQ(m->FlightDataText(), "[13] REJECTED by sim/owner\n[14] REJECTED by sim/owner\n");
  EXPECT_EQ(port.HeldMessages(), 0u);
  // Nothing is left scheduled once m is accepted.
  EXPECT_FALSE(sim.WorkToDo());
}

// An owner that keeps a delayed message in the list without answering gets
// it once in its list, not a second time from the port.
TEST_F(InputPortRig, DelayedPortDoesNotOfferAgainWhatTheOwnerStillHolds) {
  BoundedClockedInputPort port(owner, 4, 1, "in");
  Start();
  MessageConstRef m(new Message());
  std::vector<std::size_t> sizes;
  owner->onReceive = [&] {
    sizes.push_back(port.Messages().size());
    // The owner leaves m in the list until cycle 6, then accepts it and clears.
    if (sim.CurrentCycle == 6) {
      owner->AcceptMessage(port.Messages().front());
      port.Clear();
    }
  };
  sender->At(3, [&] { sender->Send(0, &port, m); });
  // A direct send to the owner at cycle 6 wakes it without anything new from the port.
  sender->At(6, [&] { sender->Send(1, owner, MessageConstRef(new Message())); });
  RunThrough(sim, 12);
  // Cycle 4: handed over; cycle 6: seen again through the owner's own receive
  // phase (a direct delivery wakes it), still once.
  ASSERT_GE(sizes.size(), 2u);
  for (std::size_t s : sizes) EXPECT_EQ(s, 1u);
  EXPECT_EQ(port.HeldMessages(), 0u);
}

TEST_F(InputPortRig, AReservationCountsAgainstTheLimitOfItsCycle) {
  // A limit of one message per cycle.
  BoundedClockedInputPort port(owner, 1, "in");
  Start();
  RunThrough(sim, 3);
  EXPECT_TRUE(port.CanScheduleFutureArrival(2));
  EXPECT_TRUE(port.CanScheduleFutureArrival(2));  // asking changes nothing
  // The reservation takes the single slot of its cycle, while a different offset stays free.
  port.ScheduleFutureArrival(2);
  EXPECT_FALSE(port.CanScheduleFutureArrival(2));
  EXPECT_TRUE(port.CanScheduleFutureArrival(1));
  MessageConstRef m(new Message());
  owner->onReceive = [&] { port.Clear(); };
  sender->At(6, [&] { sender->Send(0, &port, m); });
  RunThrough(sim, 6);
  // The send at cycle 6 is rejected, so the reservation made above holds that cycle's only slot.
  EXPECT_EQ(m->FlightDataText(), "[6] REJECTED by sim/owner/in\n");
}

TEST_F(InputPortRig, APortScheduledExternallyCountsOnlyReservations) {
  BoundedClockedInputPort port(owner, 1, "in");
  port.SetDoScheduleExternally(true);
  Start();
  std::size_t seen = 0;
  owner->onReceive = [&] {
    seen += port.Messages().size();
    port.Clear();
  };
  MessageConstRef m[3] = {new Message(), new Message(), new Message()};
  sender->At(3, [&] {
    for (int i = 0; i < 3; ++i) sender->Send(i, &port, m[i]);
  });
  RunThrough(sim, 3);
  // With external scheduling, the limit of one stops none of the three arrivals, and none is
  // rejected.
  EXPECT_EQ(seen, 3u);
  for (const MessageConstRef& x : m) EXPECT_EQ(x->FlightDataText(), "");
}

TEST_F(InputPortRig, APlainClockedPortReservesNothing) {
  ClockedInputPort port(owner, "in");
  Start();
  // Without a limit, every offset is free.
  EXPECT_TRUE(port.CanScheduleFutureArrival(0));
  EXPECT_TRUE(port.CanScheduleFutureArrival(1000));
  // Reserving needs external scheduling; without it the run dies with a message naming
  // doScheduleExternally.
  EXPECT_DEATH(port.ScheduleFutureArrival(3), "doScheduleExternally");
  port.SetDoScheduleExternally(true);
  port.ScheduleFutureArrival(3);
}

TEST_F(InputPortRig, AMessageLeftInTheListIsSeenAgainAheadOfNewOnes) {
  ClockedInputPort port(owner, "in");
  Start();
  MessageConstRef a(new Message()), b(new Message());
  std::vector<std::vector<MessageConstRef>> seen;
  // The owner never clears the list.
  owner->onReceive = [&] { seen.push_back(InnerOf(port.Messages())); };
  sender->At(3, [&] { sender->Send(0, &port, a); });
  sender->At(5, [&] { sender->Send(1, &port, b); });
  RunThrough(sim, 5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::vector<MessageConstRef>{a}));
  // a, left over from cycle 3, comes ahead of b in cycle 5.
  EXPECT_EQ(seen[1], (std::vector<MessageConstRef>{a, b}));
}

TEST_F(InputPortRig, SchedulingAClockedPortSchedulesItsOwner) {
  ClockedInputPort port(owner, "in");
  Start();
  port.Schedule(4);
  // The owner is scheduled at the same offset from the current cycle.
  EXPECT_EQ(owner->MostRecentlyScheduledCycle(), sim.CurrentCycle + 4);
}

TEST(InputPortDeath, AClockedPortNeedsAClockedParent) {
  Domain sim(Options(), "sim");
  Component plain(&sim, "plain");
  // The constructor asserts that its parent is a ClockedComponent.
  EXPECT_DEATH(ClockedInputPort(&plain, "in"), "__null != dynamic_cast<ClockedComponent\\*>\\(theParent\\)");
}

TEST_F(InputPortRig, AnEmptyReferenceAtAClockedPortStopsTheRun) {
  ClockedInputPort port(owner, "in");
  Start();
  // An empty message reference stops the run at the port's validity assertion.
  EXPECT_DEATH(port.ReceiveMessage(MessageConstRef()), "message.isValid\\(\\)");
}

TEST_F(InputPortRig, UnclockedPortWithTheDefaultLimitHandsEverythingOverAtOnce) {
  // The unclocked port hands each message straight to Owner::Handle.
  UnclockedInputPort<Owner> port(owner, owner, &Owner::Handle, "in");
  Start();
  RunThrough(sim, 2);
  // Fifty arrivals in one cycle all reach the handler, so the default limit stops none of them.
  for (int i = 0; i < 50; ++i) port.ReceiveMessage(MessageConstRef(new Message()));
  EXPECT_EQ(owner->handled.size(), 50u);
  EXPECT_EQ(owner->handledBy.front(), &port);
  // Calling DoReceive on an unclocked port stops the run.
  EXPECT_DEATH(port.DoReceive(nullptr), "Assertion `0' failed");
}

TEST_F(InputPortRig, UnclockedPortWithALimitCountsIntoSharedOptions) {
  InputPortOptions opts(&sim, "queueInputs");
  // Ports a and b each allow one message per cycle but share one set of counters.
  UnclockedInputPort<Owner> a(owner, owner, &Owner::Handle, 1, "a", &opts);
  UnclockedInputPort<Owner> b(owner, owner, &Owner::Handle, 1, "b", &opts);
  Start();
  MessageConstRef m[3] = {new Message(), new Message(), new Message()};
  sender->At(3, [&] {
    sender->Send(0, &a, m[0]);
    sender->Send(1, &a, m[1]);
    sender->Send(2, &b, m[2]);
  });
  RunThrough(sim, 3);
  ASSERT_EQ(owner->handled.size(), 2u);
  EXPECT_EQ(Inner(owner->handled[0]), m[0]);
  // m[1] was a's second arrival in cycle 3 and was rejected, while b's single arrival got in.
  EXPECT_EQ(Inner(owner->handled[1]), m[2]);
  // The counts gather over both ports: one reject and two accepts.
  EXPECT_EQ(opts.Rejects(), 1u);
  EXPECT_EQ(opts.Accepts(), 2u);
  EXPECT_EQ(m[1]->FlightDataText(), "[3] REJECTED by sim/owner/a\n");
  EXPECT_FALSE(sender->buffers[1].MessageWasSent());
  // The next cycle has its own slot.
  sender->At(4, [&] { sender->Send(1, &a, m[1]); });
  RunThrough(sim, 4);
  EXPECT_EQ(owner->handled.size(), 3u);
  // The stats' full names are read after UpdateNames.
  sim.UpdateNames();
  ASSERT_EQ(opts.Stats().size(), 2u);
  EXPECT_EQ(opts.Stats()[0]->FullName(), "sim/queueInputs/rejects");
  EXPECT_EQ(opts.Stats()[1]->FullName(), "sim/queueInputs/accepts");
}

TEST_F(InputPortRig, UnclockedPortScheduledExternallyCountsNothing) {
  InputPortOptions opts(&sim, "opts");
  UnclockedInputPort<Owner> port(owner, owner, &Owner::Handle, 1, "in", &opts);
  port.SetDoScheduleExternally(true);
  Start();
  RunThrough(sim, 2);
  // With external scheduling, none of the three arrivals is limited or counted.
  for (int i = 0; i < 3; ++i) port.ReceiveMessage(MessageConstRef(new Message()));
  EXPECT_EQ(owner->handled.size(), 3u);
  EXPECT_EQ(opts.Rejects(), 0u);
  EXPECT_EQ(opts.Accepts(), 0u);
}

TEST_F(InputPortRig, UnclockedPortReservationsUseItsSlots) {
  UnclockedInputPort<Owner> port(owner, owner, &Owner::Handle, 1, "in", nullptr);
  Start();
  RunThrough(sim, 2);
  EXPECT_TRUE(port.CanScheduleFutureArrival(3));
  // A reservation fills the single slot of its cycle.
  port.ScheduleFutureArrival(3);
  EXPECT_FALSE(port.CanScheduleFutureArrival(3));
}

// One row of the finite-capacity table: the pool size, the messages filled in one cycle earlier,
// the per-cycle maximum, the arrivals in the tested cycle, and how many of those must be accepted.
struct FiniteCase {
  std::size_t capacity;
  std::size_t preloaded;
  std::size_t maxPerCycle;
  std::size_t arrivals;
  std::size_t accepted;
};

// Lets gtest print a case in failure messages.
void PrintTo(const FiniteCase& c, std::ostream* os) {
  *os << "capacity " << c.capacity << ", preloaded " << c.preloaded << ", max " << c.maxPerCycle << ", arrivals "
      << c.arrivals;
}

class FiniteCapacity : public InputPortRig, public ::testing::WithParamInterface<FiniteCase> {};

TEST_P(FiniteCapacity, AcceptsWithinFreeBuffersAndThePerCycleMaximum) {
  const FiniteCase c = GetParam();
  // The port takes the per-cycle maximum, then the pool capacity.
  FiniteCapacityClockedInputPort port(owner, c.maxPerCycle, c.capacity, "in");
  Start();
  std::vector<MessageConstRef> pre, m;
  for (std::size_t i = 0; i < c.preloaded; ++i) pre.push_back(MessageConstRef(new Message()));
  for (std::size_t i = 0; i < c.arrivals; ++i) m.push_back(MessageConstRef(new Message()));
  // One buffer per message, so each send's outcome can be checked on its own buffer.
  Sender many(&sim, "many", c.preloaded + c.arrivals);
  many.At(3, [&] {
    // The preloaded messages go in at cycle 3, so they already occupy buffers when the arrivals
    // come at cycle 4.
    for (std::size_t i = 0; i < c.preloaded; ++i) many.Send(i, &port, pre[i]);
  });
  many.At(4, [&] {
    for (std::size_t i = 0; i < c.arrivals; ++i) many.Send(c.preloaded + i, &port, m[i]);
  });
  RunThrough(sim, 4);
  std::vector<MessageConstRef> inPool;
  for (auto it = port.AvailableBuffersBegin(); it != port.AvailableBuffersEnd(); ++it) inPool.push_back(it.Ref());
  // The pool lists the preloaded messages first, then the accepted arrivals in arrival order.
  ASSERT_EQ(inPool.size(), c.preloaded + c.accepted);
  for (std::size_t i = 0; i < c.arrivals; ++i) {
    // The first accepted arrivals get in; each later one is rejected and writes flight data.
    const bool accepted = i < c.accepted;
    EXPECT_EQ(many.buffers[c.preloaded + i].MessageWasSent(), accepted) << i;
    EXPECT_EQ(m[i]->FlightDataText().empty(), accepted) << i;
    if (accepted) {
      EXPECT_EQ(inPool[c.preloaded + i], m[i]);
    }
  }
  // The owner consumes at its own pace, oldest first.
  auto it = port.Consume(port.AvailableBuffersBegin());
  // Consuming frees one buffer. For capacity 8 with 1 preloaded and 3 accepted, that gives 8 - 4 +
  // 1 = 5 free.
  EXPECT_EQ(port.Pool().NumFreeBuffers(), c.capacity - (c.preloaded + c.accepted) + 1);
  if (inPool.size() > 1) {
    // Consume returns the iterator to the next oldest message.
    EXPECT_EQ(it.Ref(), inPool[1]);
  }
}

// Capacity 2 with nothing preloaded takes 2 of 3 arrivals, and with 2 preloaded it takes none.
// Capacity 8 with a maximum of 2 takes 2 of 3, and capacity 8 with 1 preloaded takes all 3.
INSTANTIATE_TEST_SUITE_P(Cases, FiniteCapacity,
                         ::testing::Values(FiniteCase{2, 0, 4, 3, 2},   // two free buffers
                                           FiniteCase{2, 2, 4, 2, 0},   // none free
                                           FiniteCase{8, 0, 2, 3, 2},   // the per-cycle maximum
                                           FiniteCase{8, 1, 4, 3, 3}),
                         [](const ::testing::TestParamInfo<FiniteCase>& i) {
                           // Builds a name from letters, digits and underscores only, different
                           // for each of the four cases, as gtest needs.
                           const FiniteCase& c = i.param;
                           return "capacity" + std::to_string(c.capacity) + "_preloaded" +
                                  std::to_string(c.preloaded) + "_max" + std::to_string(c.maxPerCycle) +
                                  "_arrivals" + std::to_string(c.arrivals);
                         });

TEST_F(InputPortRig, AFiniteCapacityPortNeedsBufferedMessages) {
  FiniteCapacityClockedInputPort port(owner, 2, 2, "in");
  Start();
  ClockedComponent::MessageVector pending{MessageConstRef(new Message())};
  // The message was never put into a buffer, so the port's isBuffered check stops the run.
  EXPECT_DEATH(port.DoReceive(&pending), "m->isBuffered\\(\\)");
}

TEST(AutoReset, FallsBackToItsResetValueInANewCycle) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  // The cycle is set by hand, and no component runs.
  sim.CurrentCycle = 5;
  AutoReset<uint32_t> used(&sim, "used", 0);
  // operator() and Value reach the same value within cycle 5.
  used() += 1;
  used.Value() += 1;
  used() += 1;
  EXPECT_EQ(used(), 3u);
  sim.CurrentCycle = 6;
  // Reading in cycle 6 gives the reset value 0.
  EXPECT_EQ(used(), 0u);
  // ToString prints a fixed placeholder text for this value.
  EXPECT_EQ(used.ToString(), "UNDEFINED PRINT METHOD");
}

}  // namespace
