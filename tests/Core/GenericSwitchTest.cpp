/*
 * Drives a switch that routes every message to one queued output port and one taker, fed through a
 * bounded clocked input port. The tests check when the switch accepts, rejects or later routes a
 * message, and the flight data it records. They also check its occupancy, its resident set and its
 * count of rejections per cycle. The rig builds the sender, switch, input port, taker and an
 * output port under one domain, but leaves Finalize to each test so that a test can first track
 * residents or register more ports. Each test then schedules sends with At and runs cycles with
 * RunThrough. The last two tests check the moving window of rejections, both through the switch
 * and directly.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "Core/OutputPort.h"
#include "Core/Switch/GenericSwitch.h"
#include "Core/Switch/MovingAverage.h"
#include "PortTestSupport.h"

using namespace coretest;
using namespace porttest;

namespace {

// Routes everything to one output port and target; counts CanRoute calls.
class OneWaySwitch : public GenericSwitch {
 public:
  // The direct flag goes to GenericSwitch; the last switch test shows that only a switch built
  // with true takes SendMessage straight from a component.
  OneWaySwitch(Component* parent, bool direct, const std::string& name)
      : GenericSwitch(parent, direct, name), out(nullptr), target(nullptr), canRoute(true), canRouteCalls(0) {}
  // Counting calls lets a test tell whether the switch asked CanRoute before rejecting a message.
  bool CanRoute(const MessageConstRef&, InputPort*, OutputPort*) override {
    ++canRouteCalls;
    return canRoute;
  }
  std::pair<OutputPort*, Component*> GetOutputPortAndTarget(InputPort*, const MessageConstRef&) override {
    return std::make_pair(out, target);
  }
  OutputPort* out;
  Component* target;
  bool canRoute;
  int canRouteCalls;
};

// Takes every buffered message it is sent and accepts it.
class Taker : public Component {
 public:
  Taker(Component* parent, const std::string& name) : Component(parent, name) {}
  // Records each message before accepting it, so tests can compare the order in which messages
  // arrived.
  void ReceiveMessage(MessageConstRef m) override {
    got.push_back(Inner(m));
    AcceptMessageSafely(m);
  }
  std::vector<MessageConstRef> got;
};

class SwitchRig : public ::testing::Test {
 protected:
  SwitchRig() : sim(Options(), "sim") {
    sim.Initialize();
    tx = MakeChild<Sender>(&sim, "tx");
    sw = MakeChild<OneWaySwitch>(&sim, false, "switch");
    in = MakeChild<BoundedClockedInputPort>(sw, 4, "in");
    // Registration order decides whose message is routed first when two ports deliver in the same
    // cycle.
    sw->RegisterClockedInputPort(in);
    rx = MakeChild<Taker>(&sim, "rx");
    out = MakeChild<QueuedOutputPort>(sw, 1, 1, 1, nullptr, "out");
    sw->out = out;
    sw->target = rx;
  }
  Domain sim;
  Sender* tx;
  OneWaySwitch* sw;
  BoundedClockedInputPort* in;
  Taker* rx;
  QueuedOutputPort* out;
};

TEST_F(SwitchRig, AMessageItsOutputCannotTakeIsRejectedAtOnce) {
  sim.Finalize();
  MessageConstRef waiting(new Message()), m(new Message());
  // In cycle 3 the output queue is already full when m arrives, so the switch rejects m in that
  // same cycle.
  tx->At(3, [&] {
    out->SendMessage(waiting, rx);  // fills the queue of length 1
    tx->Send(0, in, m);
  });
  RunThrough(sim, 3);
  EXPECT_FALSE(tx->buffers[0].MessageWasSent());
  EXPECT_EQ(m->FlightDataText(), "[3] REJECTED by sim/switch\n");
  EXPECT_EQ(sw->canRouteCalls, 0);  // not asked when the port refuses
  // The window shows exactly one rejection, and nothing stays in the switch or in its port.
  EXPECT_EQ(sw->RecentRejectionsPerCycle().Sum(), 1u);
  EXPECT_EQ(sw->Occupancy(), 0u);
  EXPECT_TRUE(in->Messages().empty());
}

TEST_F(SwitchRig, TheEarlierOfTwoCompetingMessagesWins) {
  sw->TrackResidentMessages(true);
  sim.Finalize();
  MessageConstRef first(new Message()), second(new Message());
  tx->At(3, [&] {
    // Both messages reach the same port in cycle 3; the output takes only one, so the second is
    // rejected.
    tx->Send(0, in, first);
    tx->Send(1, in, second);
  });
  RunThrough(sim, 3);
  EXPECT_TRUE(tx->buffers[0].MessageWasSent());
  EXPECT_FALSE(tx->buffers[1].MessageWasSent());
  EXPECT_EQ(second->FlightDataText(), "[3] REJECTED by sim/switch\n");
  EXPECT_EQ(sw->Occupancy(), 1u);
  ASSERT_EQ(sw->ResidentMessages().size(), 1u);
  EXPECT_EQ(*sw->ResidentMessages().begin(), first);
  // In cycle 4 the output port sends first on and the taker accepts it, which empties the switch.
  RunThrough(sim, 4);  // the output port sends it on; the taker accepts
  EXPECT_EQ(rx->got, (std::vector<MessageConstRef>{first}));
  EXPECT_EQ(sw->Occupancy(), 0u);
  EXPECT_TRUE(sw->ResidentMessages().empty());
}

// The switch rejects what its delayed input port handed over; the port keeps
// the message (its sender has let go of it) and the switch routes it later.
TEST_F(SwitchRig, AMessageFromADelayedPortThatCannotGoIsRoutedLater) {
  // Sent in cycle 3, a message on this port reaches the switch in cycle 5, as the flight data
  // below shows.
  BoundedClockedInputPort delayed(sw, 4, 2, "delayed");
  sw->RegisterClockedInputPort(&delayed);
  sw->TrackResidentMessages(true);
  sim.Finalize();
  MessageConstRef waiting(new Message()), m(new Message());
  tx->At(3, [&] { tx->Send(0, &delayed, m); });
  // In cycle 5 the switch routes waiting first (its port was registered
  // first) and so has no room left for m.
  tx->At(5, [&] { tx->Send(1, in, waiting); });
  RunThrough(sim, 4);
  EXPECT_TRUE(tx->buffers[0].MessageWasSent());
  // By cycle 10 both messages have reached the taker in routing order, the port holds nothing and
  // the domain has no work left.
  RunThrough(sim, 10);
  EXPECT_EQ(m->FlightDataText(), "[5] REJECTED by sim/switch\n");
  EXPECT_EQ(rx->got, (std::vector<MessageConstRef>{waiting, m}));
  EXPECT_EQ(sw->Occupancy(), 0u);
  EXPECT_EQ(delayed.HeldMessages(), 0u);
  EXPECT_FALSE(sim.WorkToDo());
}

TEST_F(SwitchRig, CanRouteRefusingRejectsTheMessage) {
  // The port accepts the message but CanRoute refuses it, so CanRoute is asked exactly once and
  // the message is rejected.
  sw->canRoute = false;
  sim.Finalize();
  MessageConstRef m(new Message());
  tx->At(3, [&] { tx->Send(0, in, m); });
  RunThrough(sim, 3);
  EXPECT_EQ(sw->canRouteCalls, 1);
  EXPECT_EQ(m->FlightDataText(), "[3] REJECTED by sim/switch\n");
}

TEST_F(SwitchRig, ArrivalAndDepartureAreFlightDataOfMessagesOfInterest) {
  // The option names the id that NextId reports, which the test expects m, the next Message
  // created, to carry, so that m gets arrival and departure flight data.
  Domain watched(Options({{"-sim/messagesOfInterest", std::to_string(Message::NextId())}}), "sim");
  watched.Initialize();
  Sender wtx(&watched, "tx");
  OneWaySwitch wsw(&watched, false, "switch");
  BoundedClockedInputPort win(&wsw, 4, "in");
  wsw.RegisterClockedInputPort(&win);
  Taker wrx(&watched, "rx");
  QueuedOutputPort wout(&wsw, 1, 4, 1, nullptr, "out");
  wsw.out = &wout;
  wsw.target = &wrx;
  watched.Finalize();
  MessageConstRef m(new Message());
  wtx.At(3, [&] { wtx.Send(0, &win, m); });
  RunThrough(watched, 4);
  // m arrives in cycle 3 and departs through the output port in cycle 4.
  EXPECT_EQ(m->FlightDataText(), "[3] Arrived @sim/switch\n[4] Departed @sim/switch\n");
}

TEST_F(SwitchRig, ADirectSendNeedsASwitchThatAllowsIt) {
  sim.Finalize();
  // A switch built without direct receive dies on a direct send, failing its
  // DoesAllowDirectReceive() check.
  EXPECT_DEATH(tx->SendMessage(sw, MessageConstRef(new Message())), "DoesAllowDirectReceive\\(\\)");
  OneWaySwitch direct(&sim, true, "direct");
  direct.out = out;
  direct.target = rx;
  MessageConstRef m(new Message());
  RunThrough(sim, 2);
  // The direct switch routes at once: it holds the message and the output queue has it.
  tx->SendMessage(&direct, m);  // routed at once
  EXPECT_EQ(direct.Occupancy(), 1u);
  EXPECT_EQ(out->QueuedMessages(), 1u);
}

TEST(MovingAverage, TheSwitchWindowCountsRejectionsPerCycle) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  OneWaySwitch sw(&sim, false, "switch");
  MessageConstRef m(new Message());
  sim.CurrentCycle = 5;
  sw.RecordMessageRejection(m);
  sim.CurrentCycle = 7;
  sw.RecordMessageRejection(m);
  const MovingAverage& w = sw.RecentRejectionsPerCycle();
  // The newest entry comes first, so the rejections at cycles 7 and 5 are positions 0 and 2 of a
  // seven-entry window.
  EXPECT_EQ(std::vector<uint64_t>(w.Items().begin(), w.Items().end()), (std::vector<uint64_t>{1, 0, 1, 0, 0, 0, 0}));
  EXPECT_EQ(w.Sum(), 2u);
  std::ostringstream os;
  w.Print(os);
  // Print writes the mean: 2 rejections over 7 entries.
  EXPECT_EQ(os.str(), Util::ToString(2.0f / 7.0f));
  sim.CurrentCycle = 150;
  sw.RecordMessageRejection(m);
  // Jumping to cycle 150 pushes both older rejections out of the window, which is capped at 100
  // entries, leaving only the new one at the front.
  EXPECT_EQ(w.Items().size(), 100u);
  EXPECT_EQ(w.Sum(), 1u);
  EXPECT_EQ(w.Items().front(), 1u);
}

TEST(MovingAverage, AdvancesEntryByEntryWithinTheWindow) {
  MovingAverage w(3);
  EXPECT_EQ(w.ToString(), "0");  // an empty window
  w.AutoAdvance(1);
  w.Increment(4);
  w.AutoAdvance(2);
  w.Increment(2);
  w.AutoAdvance(2);  // not later: nothing
  w.Increment(1);
  // Both increments made at cycle 2 land in the front entry, 2 + 1 = 3, ahead of the 4 counted at
  // cycle 1.
  EXPECT_EQ(std::vector<uint64_t>(w.Items().begin(), w.Items().end()), (std::vector<uint64_t>{3, 4}));
  w.Advance(2);
  // Advance(2) adds two empty entries at the front, and with room for only 3 the oldest, 4, drops
  // out.
  EXPECT_EQ(std::vector<uint64_t>(w.Items().begin(), w.Items().end()), (std::vector<uint64_t>{0, 0, 3}));
  EXPECT_EQ(w.Sum(), 3u);
  // The mean is 3 over 3 entries.
  EXPECT_EQ(w.ToString(), "1");
}

}  // namespace
