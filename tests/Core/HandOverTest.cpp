// Handing a message straight to a receiver (Domain::HandOverNow) must leave
// every component exactly as delivering it through ReceiveMessage and the
// receive phase does. Each case runs one script twice, once delivering the
// usual way and once through the hand-over, and compares what every
// component saw and how it was scheduled, cycle by cycle; it also checks the
// hand-over's answers, so that a hand-over that never happens cannot pass.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Domain.h"
#include "Core/Message.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

class Labelled : public Message {
 public:
  explicit Labelled(const std::string& l) : label(l) {}
  const char* ToString(std::string& s) const override {
    s = label;
    return s.c_str();
  }
  using Message::ToString;
  std::string label;
};

std::string Labels(const std::vector<MessageConstRef>& list) {
  std::string s;
  for (const MessageConstRef& m : list) s += (s.empty() ? "" : ",") + m->ToString();
  return s;
}

// One scripted send: in the given cycle and phase of `from` ('S' start, 'E'
// end), or by the test itself before the cycle runs ('O', from ignored).
struct Send {
  Cycle cycle;
  char phase;
  std::string from;
  std::string to;
  std::string label;
};

struct World;

// A receiver built the way the networked components are: its receive phase
// moves the pending messages into its inbox and asks for the next cycle; its
// start phase takes the inbox.
class Collector : public ClockedComponent {
 public:
  Collector(Component* parent, const std::string& name, World* w) : ClockedComponent(parent, name), world(w) {
    ReplacesNotifyScheduled();
  }
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override {
    for (const MessageConstRef& m : *pending) inbox.push_back(m);
    Schedule(1);
    return true;
  }
  bool DoEndCycle() override;
  void NotifyScheduled(unsigned delay) override { notified += std::to_string(delay); }
  void Deliver(const MessageConstRef& m);

  World* world;
  bool ticking = false;  // asks for the next cycle in every end phase
  std::vector<MessageConstRef> inbox;
  std::string notified;
};

// Passes every message it receives on to its target, in its receive phase.
class Relay : public ClockedComponent {
 public:
  Relay(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override { return true; }
  Collector* target = nullptr;
};

struct World {
  World(bool handOver, const std::vector<Send>& s)
      : sim(Options(), "sim"), useHandOver(handOver), script(s) {
    sim.Initialize();
    a = MakeChild<Collector>(&sim, "a", this);
    b = MakeChild<Collector>(&sim, "b", this);
    deep = MakeChild<Relay>(a, "deep");        // deeper: first in the receive walk
    shallow = MakeChild<Relay>(&sim, "shallow");  // lowest priority: last in the walk
    a->SchedulePriority(1);
    shallow->SchedulePriority(-1);
    sim.Finalize();  // every component due in cycle 2
  }

  Collector* CollectorNamed(const std::string& n) { return n == "a" ? a : b; }

  void Perform(char phase, const std::string& from) {
    for (const Send& s : script) {
      if (s.cycle != sim.CurrentCycle || s.phase != phase || (phase != 'O' && s.from != from)) continue;
      MessageConstRef m(new Labelled(s.label));
      if (s.to == "deep" || s.to == "shallow") {
        Relay* r = s.to == "deep" ? deep : shallow;
        r->ReceiveMessage(m);
      } else {
        CollectorNamed(s.to)->Deliver(m);
      }
    }
  }

  // Runs cycles 1 to 6 and returns the transcript.
  std::string Run() {
    std::string t;
    while (sim.CurrentCycle <= 6) {
      Perform('O', "");
      taken.clear();
      sim.DoCycle();
      t += "cycle " + std::to_string(sim.CurrentCycle - 1) + ":" + taken;
      for (Collector* c : {a, b})
        t += " | " + c->Name() + " pending=" + Labels(c->PendingMessagesList()) +
             " inbox=" + Labels(c->inbox) + " last=" + std::to_string(c->LastCycleDidReceive()) +
             " due=" + std::to_string(c->MostRecentlyScheduledCycle()) + " notified=" + c->notified;
      t += " | scheduled=" + std::to_string(sim.ScheduledComponentCount()) +
           " entries=" + std::to_string(sim.GetSchedule().GetSize()) + "\n";
    }
    return t;
  }

  Domain sim;
  bool useHandOver;
  std::vector<Send> script;
  Collector* a;
  Collector* b;
  Relay* deep;
  Relay* shallow;
  std::string taken;      // what the start phases took in the cycle being run
  std::string decisions;  // the hand-over's answers, in order
};

bool Collector::DoStartCycle() {
  world->taken += " " + Name() + " took [" + Labels(inbox) + "]";
  inbox.clear();
  world->Perform('S', Name());
  return true;
}

bool Collector::DoEndCycle() {
  world->Perform('E', Name());
  if (ticking) Schedule(1);
  return true;
}

void Collector::Deliver(const MessageConstRef& m) {
  if (!world->useHandOver) {
    ReceiveMessage(m);
    return;
  }
  switch (GetDomain()->HandOverNow(this)) {
    case Domain::HandOver::First:
      world->decisions += "F";
      inbox.push_back(m);
      Schedule(1);
      break;
    case Domain::HandOver::Again:
      world->decisions += "A";
      inbox.push_back(m);
      break;
    case Domain::HandOver::Queue:
      world->decisions += "Q";
      ReceiveMessage(m);
      break;
  }
}

bool Relay::DoReceive(MessageVector* pending) {
  for (const MessageConstRef& m : *pending) target->Deliver(m);
  return true;
}

struct Case {
  const char* name;
  bool aTicks;
  bool bTicks;
  const char* deepTarget;
  const char* shallowTarget;
  std::vector<Send> script;
  const char* decisions;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // b runs after a in the start phase: the message must not reach b's
      // start phase of the same cycle.
      {"to a receiver whose start phase is still to come", false, true, "b", "b",
       {{2, 'S', "a", "b", "m1"}}, "Q"},
      {"to a receiver whose start phase has run", true, false, "b", "b",
       {{2, 'S', "b", "a", "m1"}, {2, 'S', "b", "a", "m2"}}, "FA"},
      {"to a receiver that does not run this cycle", true, false, "b", "b",
       {{3, 'S', "a", "b", "m1"}, {3, 'S', "a", "b", "m2"}, {4, 'S', "a", "b", "m3"}}, "FAQ"},
      {"to itself in its own start phase", true, false, "b", "b", {{2, 'S', "a", "a", "m1"}}, "Q"},
      // The end phase's message waits for the next delivery, which must then
      // come after it.
      {"in the end phase, then in a later start phase", true, false, "b", "b",
       {{2, 'E', "a", "b", "m1"}, {4, 'S', "a", "b", "m2"}, {5, 'S', "a", "b", "m3"}}, "QQQ"},
      {"handed over, then more in the end phase of the same cycle", true, false, "b", "b",
       {{3, 'S', "a", "b", "m1"}, {3, 'E', "a", "b", "m2"}, {4, 'S', "a", "b", "m3"}}, "FQQ"},
      {"from the receive walk before the receiver's place", true, false, "b", "b",
       {{3, 'S', "a", "deep", "m1"}}, "F"},
      {"from the receive walk after the receiver's place", true, false, "b", "b",
       {{3, 'S', "a", "shallow", "m1"}, {5, 'S', "a", "b", "m2"}}, "QQ"},
      {"handed over, then from the walk on both sides of the receiver's place", true, false, "b", "b",
       {{3, 'S', "a", "b", "m1"}, {3, 'S', "a", "shallow", "m2"}, {3, 'S', "a", "deep", "m3"},
        {5, 'S', "a", "b", "m4"}},
       "FAQQ"},
      {"between cycles", true, false, "b", "b", {{3, 'O', "", "b", "m1"}, {3, 'S', "a", "b", "m2"}}, "QQ"},
      {"to a receiver the walk has already taken in", true, false, "b", "b",
       {{3, 'S', "a", "deep", "m1"}, {3, 'E', "a", "b", "m2"}, {4, 'S', "a", "b", "m3"}}, "FQQ"},
  };
  return cases;
}

TEST(HandOver, LeavesEveryComponentAsTheReceivePhaseDoes) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    std::string transcript[2];
    std::string decisions;
    for (int handOver = 0; handOver < 2; ++handOver) {
      World w(handOver == 1, c.script);
      w.a->ticking = c.aTicks;
      w.b->ticking = c.bTicks;
      w.deep->target = w.CollectorNamed(c.deepTarget);
      w.shallow->target = w.CollectorNamed(c.shallowTarget);
      transcript[handOver] = w.Run();
      if (handOver == 1) decisions = w.decisions;
    }
    EXPECT_EQ(transcript[1], transcript[0]);
    EXPECT_EQ(decisions, c.decisions);
  }
}

// The receive walk's rule, shown directly: what arrives in one start phase
// for a component whose start phase has run is taken in the next cycle, and
// the component is due then.
TEST(HandOver, MessagesHandedOverInAStartPhaseAreTakenInTheNextCycle) {
  World w(true, {{3, 'S', "a", "b", "m1"}, {3, 'S', "a", "b", "m2"}});
  w.a->ticking = true;
  w.deep->target = w.shallow->target = w.b;
  const std::string t = w.Run();
  EXPECT_NE(t.find("cycle 4: a took [] b took [m1,m2]"), std::string::npos) << t;
  EXPECT_EQ(w.decisions, "FA");
  EXPECT_EQ(w.b->LastCycleDidReceive(), 3u);
  EXPECT_EQ(w.b->notified, "11");  // once from Finalize, once for the messages
}

// Outside the start phase and the receive walk, nothing is handed over.
TEST(HandOver, NothingIsHandedOverOutsideTheCycle) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  Toy t(&sim, "t");
  EXPECT_EQ(sim.HandOverNow(&t), Domain::HandOver::Queue);
  EXPECT_TRUE(t.PendingMessagesList().empty());
  EXPECT_EQ(t.LastCycleDidReceive(), 0u);
}

}  // namespace
