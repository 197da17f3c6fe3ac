#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "CoreTestSupport.h"
#include "Util/File.h"

using namespace coretest;

namespace {

class DomainTest : public ::testing::Test {
 protected:
  DomainTest() : sim(Options(), "sim") { sim.Initialize(); }
  Domain sim;
  PhaseLog log;
};

TEST_F(DomainTest, PhaseOrderIsDepthThenPriorityThenConstructionOrder) {
  Toy a(&sim, "a", &log);
  Toy b(&sim, "b", &log);
  Toy c(&sim, "c", &log);
  Toy port(&a, "port", &log);   // deeper: runs before every owner
  Toy deep(&port, "deep", &log);
  b.SchedulePriority(5);        // higher priority first at equal depth
  c.SchedulePriority(-1);
  sim.Finalize();
  sim.DoCycle();  // cycle 1: nothing due yet
  EXPECT_EQ(log.Joined(), "");
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:deep S:port S:b S:a S:c E:deep E:port E:b E:a E:c");
}

TEST_F(DomainTest, ConstructionOrderBreaksTiesWhateverTheSchedulingOrder) {
  Toy first(&sim, "first", &log);
  Toy second(&sim, "second", &log);
  Toy third(&sim, "third", &log);
  third.Schedule(1);
  first.Schedule(1);
  second.Schedule(1);
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:first S:second S:third E:first E:second E:third");
}

TEST_F(DomainTest, StartPhasesAllRunBeforeReceivesAndReceivesBeforeEnds) {
  Toy a(&sim, "a", &log);
  Toy b(&sim, "b", &log);
  a.onStart = [&] { a.SendMessage(&b, MessageConstRef(new Message())); };
  a.Schedule(1);
  b.Schedule(1);
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:a S:b R:b E:a E:b");
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_EQ(b.received[0].size(), 1u);
  EXPECT_TRUE(b.PendingMessagesList().empty());
}

TEST_F(DomainTest, FinalizeAfterInitializeRunsComponentsFirstInCycleTwo) {
  Toy a(&sim, "a", &log);
  EXPECT_EQ(sim.CurrentCycle, 1u);
  sim.Finalize();
  sim.DoCycle();
  EXPECT_TRUE(log.events.empty());
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:a E:a");
  EXPECT_EQ(sim.CurrentCycle, 3u);
}

TEST_F(DomainTest, RepeatedNextCycleRequestIsFreeAndCountedOnce) {
  Toy a(&sim, "a");
  a.Schedule(1);
  a.Schedule(1);
  EXPECT_EQ(sim.GetSchedule().GetSize(), 1);
  EXPECT_EQ(sim.ScheduledComponentCount(), 1u);
  EXPECT_EQ(a.notified, std::vector<unsigned>({1}));

  Toy b(&sim, "b");
  b.Schedule(2);
  b.Schedule(2);
  EXPECT_EQ(sim.GetSchedule().GetSize(), 2);
  EXPECT_EQ(sim.ScheduledComponentCount(), 2u);
  EXPECT_EQ(b.notified, std::vector<unsigned>({2, 2}));
}

TEST_F(DomainTest, TwoEntriesForOneCycleRunTheComponentOnceAndUncountBoth) {
  // One request lands in the far queue, a later one (after the present has
  // moved) in the ring: both entries are due in the same cycle.
  Toy a(&sim, "a", &log);
  a.Schedule(17);  // cycle 18, beyond the 16-cycle ring
  for (int i = 0; i < 5; ++i) sim.DoCycle();
  a.Schedule(12);  // cycle 6 + 12 = 18, inside the ring now
  EXPECT_EQ(sim.ScheduledComponentCount(), 2u);
  while (sim.CurrentCycle < 18) sim.DoCycle();
  EXPECT_TRUE(log.events.empty());
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:a E:a");
  EXPECT_EQ(sim.ScheduledComponentCount(), 0u);
  EXPECT_FALSE(sim.WorkToDo());
}

TEST_F(DomainTest, UncountedComponentRunsButDoesNotKeepWorkToDo) {
  Toy monitor(&sim, "monitor", &log);
  monitor.CountAsScheduled(false);
  monitor.Schedule(1);
  EXPECT_FALSE(sim.WorkToDo());
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:monitor E:monitor");
  EXPECT_EQ(sim.ScheduledComponentCount(), 0u);

  Toy worker(&sim, "worker");
  worker.Schedule(3);
  EXPECT_TRUE(sim.WorkToDo());
  for (int i = 0; i < 4; ++i) sim.DoCycle();
  EXPECT_FALSE(sim.WorkToDo());
}

TEST_F(DomainTest, NearAndFarSchedulingBothRun) {
  Toy a(&sim, "a");
  std::vector<Cycle> ran;
  a.onStart = [&] { ran.push_back(sim.CurrentCycle); };
  a.Schedule(1);
  a.Schedule(20);
  for (int i = 0; i < 25; ++i) sim.DoCycle();
  EXPECT_EQ(ran, std::vector<Cycle>({2, 21}));
}

TEST_F(DomainTest, SelfReschedulingEveryCycle) {
  Toy a(&sim, "a");
  int runs = 0;
  a.onEnd = [&] {
    ++runs;
    a.Schedule(1);
    a.Schedule(1);
  };
  a.Schedule(1);
  for (int i = 0; i < 100; ++i) sim.DoCycle();
  EXPECT_EQ(runs, 99);
  EXPECT_EQ(sim.ScheduledComponentCount(), 1u);
  EXPECT_EQ(sim.GetSchedule().GetSize(), 1);
}

TEST_F(DomainTest, PortDeliveringToItsOwnerInTheReceivePhaseReachesItInTheSameCycle) {
  Toy owner(&sim, "owner", &log);
  Toy port(&owner, "port", &log);
  Toy source(&sim, "source", &log);
  port.onReceive = [&](ClockedComponent::MessageVector* pending) {
    for (const MessageConstRef& m : *pending) port.SendMessage(&owner, m);
  };
  source.onStart = [&] { source.SendMessage(&port, MessageConstRef(new Message())); };
  source.Schedule(1);
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:source R:port R:owner E:source");
  ASSERT_EQ(owner.received.size(), 1u);
}

TEST_F(DomainTest, ReceiverPassedByTheWalkKeepsItsMessagesForALaterCycle) {
  Toy owner(&sim, "owner", &log);
  Toy port(&owner, "port", &log);
  // The owner (shallower, runs after the port) sends to the port during its
  // own receive phase: the walk has passed the port.
  bool sent = false;
  owner.onReceive = [&](ClockedComponent::MessageVector*) {
    if (!sent) owner.SendMessage(&port, MessageConstRef(new Message()));
    sent = true;
  };
  owner.ReceiveMessage(MessageConstRef(new Message()));
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "R:owner");
  EXPECT_EQ(port.PendingMessagesList().size(), 1u);
  log.events.clear();
  sim.DoCycle();  // nothing new for the port: it does not run
  EXPECT_TRUE(log.events.empty());
  port.ReceiveMessage(MessageConstRef(new Message()));
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "R:port");
  ASSERT_EQ(port.received.size(), 1u);
  EXPECT_EQ(port.received[0].size(), 2u);
}

TEST_F(DomainTest, DeliveryDuringTheEndPhaseWaitsForTheNextDelivery) {
  Toy a(&sim, "a", &log);
  Toy b(&sim, "b", &log);
  a.onEnd = [&] { a.SendMessage(&b, MessageConstRef(new Message())); };
  a.Schedule(1);
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:a E:a");
  EXPECT_EQ(b.PendingMessagesList().size(), 1u);
  b.ReceiveMessage(MessageConstRef(new Message()));
  sim.DoCycle();
  ASSERT_EQ(b.received.size(), 1u);
  EXPECT_EQ(b.received[0].size(), 2u);
}

TEST_F(DomainTest, TwoMessagesInOneCycleArriveInOrderAndReceiveRunsOnce) {
  Toy a(&sim, "a", &log);
  Toy b(&sim, "b", &log);
  MessageConstRef m1(new Message()), m2(new Message());
  a.onStart = [&] {
    a.SendMessage(&b, m1);
    a.SendMessage(&b, m2);
  };
  a.Schedule(1);
  sim.DoCycle();  // cycle 1: nothing is due before cycle 2
  sim.DoCycle();
  EXPECT_EQ(log.Joined(), "S:a R:b E:a");
  ASSERT_EQ(b.received.size(), 1u);
  ASSERT_EQ(b.received[0].size(), 2u);
  EXPECT_EQ(b.received[0][0], m1);
  EXPECT_EQ(b.received[0][1], m2);
  EXPECT_EQ(b.LastCycleDidReceive(), 2u);
  EXPECT_EQ(m1->Src(), &a);
  EXPECT_EQ(m1->Dst(), &b);
}

TEST_F(DomainTest, RunSimulationStopsOnTheFlag) {
  Toy a(&sim, "a");
  a.onEnd = [&] {
    if (sim.CurrentCycle == 4) sim.StopSimulation();
    a.Schedule(1);
  };
  a.Schedule(1);
  sim.RunSimulation();
  EXPECT_EQ(sim.CurrentCycle, 5u);
}

TEST(DomainDeath, SchedulingAParentThatIsNotClockedStops) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  Component plain(&sim, "plain");
  Toy child(&plain, "child");
  EXPECT_DEATH(child.ScheduleParent(1), "clockedParent");
}

TEST(DomainOptions, MessagesOfInterestSelectsTheGivenIds) {
  // Ids are program-wide, so the set is written relative to the next id.
  const uint64_t n = Message::NextId();
  const std::string set = std::to_string(n + 1) + "," + std::to_string(n + 4) + "-" + std::to_string(n + 6);
  Domain none(Options(), "sim");
  Domain some(Options({{"-sim/messagesOfInterest", set}}), "sim");
  std::vector<uint64_t> selected;
  std::vector<MessageConstRef> keep;
  for (int i = 0; i < 8; ++i) keep.push_back(MessageConstRef(new Message()));
  ASSERT_EQ(keep.front()->Id(), n);
  for (const MessageConstRef& m : keep) {
    EXPECT_FALSE(none.IsMessageOfInterest(m));
    if (some.IsMessageOfInterest(m)) selected.push_back(m->Id());
  }
  EXPECT_EQ(selected, std::vector<uint64_t>({n + 1, n + 4, n + 5, n + 6}));
  EXPECT_TRUE(some.Options().options.at("-sim/messagesOfInterest").Used());
}

TEST(DomainOptions, SettingsLinesComeInDeclarationOrder) {
  Domain sim(Options({{"-sim/a/width", "7"}}), "sim");
  Component a(&sim, "a");
  unsigned width = 0;
  std::string label;
  a.AddOption(&width, "width", "the width", 3);
  sim.AddOption(&label, "label", "a label", "none");
  EXPECT_EQ(width, 7u);
  EXPECT_EQ(label, "none");
  TempPath out;
  File f(true);
  ASSERT_EQ(f.Open(out.path, File::WRITE_FLAGS), File::SUCCESS);
  sim.DumpOptionsWithValues(f);
  f.Close();
  EXPECT_EQ(out.Contents(), "-sim/messagesOfInterest \n-sim/a/width 7\n-sim/label none\n");
  // The option is a child of its declarer, named under it.
  ASSERT_EQ(a.Children().size(), 1u);
  EXPECT_EQ(a.Children()[0]->FullName(), "sim/a/width");
}

TEST(DomainOutput, PrintHierarchyIndentsByDepth) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  Component c(&sim, "c");
  std::string text = CaptureFile([&](FILE* f) { sim.PrintHierarchy(f); });
  EXPECT_EQ(text, "sim\n  messagesOfInterest\n  a\n    b\n  c\n");
}

}  // namespace

namespace {

// Many components at three depths, with random priorities and random
// delays: every cycle runs each due component once, in execution order. The
// first cycle runs them all, due in the order of the tree.
TEST(DomainOrder, EveryCycleRunsItsComponentsOnceInExecutionOrder) {
  const std::vector<int32_t> few = {-1, 0, 1};
  std::vector<int32_t> many = {INT32_MIN, INT32_MAX, INT32_MIN + 1, INT32_MAX - 1};
  for (int32_t p = -60; p < 60; p += 3) many.push_back(p);
  struct Case {
    int count;          // components
    uint32_t spread;    // delays drawn from 1 to spread
    const std::vector<int32_t>* priorities;
    bool depthFirst;    // each component built right after its parent's earlier children
  };
  // A few components per cycle (sorted by insertion), many of a few ranks
  // (merged runs; dealt out by rank), many of many ranks, and a tree built
  // depth first (each rank's share of the first cycle already in order).
  for (const Case& k : std::vector<Case>{{60, 24, &few, false},
                                         {200, 4, &few, false},
                                         {200, 4, &many, false},
                                         {240, 4, &few, true}}) {
    SCOPED_TRACE(std::to_string(k.count) + (k.priorities == &many ? " many" : "") + (k.depthFirst ? " depth first" : ""));
    const int count = k.count;
    const uint32_t spread = k.spread;
    Domain sim(Options(), "sim");
    sim.Initialize();
    std::vector<Toy*> all;  // the domain's to delete
    std::vector<const ClockedComponent*> ran;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t bound) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % bound;
    };
    const int third = count / 3;
    auto make = [&](Component* parent, int i) {
      all.push_back(MakeChild<Toy>(parent, "c" + std::to_string(i)));
      Toy* t = all.back();
      t->SchedulePriority((*k.priorities)[next(static_cast<uint32_t>(k.priorities->size()))]);
      t->onStart = [&ran, t] { ran.push_back(t); };
      t->onEnd = [t, &next, spread] {
        t->Schedule(1 + next(spread));
        if (next(4) == 0) t->Schedule(1 + next(spread));
      };
      return t;
    };
    for (int i = 0; i < count;) {
      if (k.depthFirst) {  // a top component, two children, a grandchild each
        Toy* top = make(&sim, i++);
        for (int c = 0; c < 2 && i < count; ++c) {
          Toy* child = make(top, i++);
          if (i < count) make(child, i++);
        }
        continue;
      }
      Component* parent = &sim;
      if (i >= third) parent = all[next(third)];
      if (i >= 2 * third) parent = all[third + next(third)];
      make(parent, i++);
    }
    sim.Finalize();
    ClockedComponentExecutionOrder order;
    size_t total = 0, largest = 0;
    for (int c = 0; c < 300; ++c) {
      ran.clear();
      sim.DoCycle();
      total += ran.size();
      largest = std::max(largest, ran.size());
      for (size_t i = 1; i < ran.size(); ++i) ASSERT_TRUE(order(ran[i - 1], ran[i])) << "cycle " << c << " at " << i;
    }
    EXPECT_GT(total, 1000u);
    if (count >= 200) { EXPECT_GT(largest, 32u); }
  }
}

}  // namespace

namespace {

// A large cycle in which most components are due twice (one entry in the
// far queue, one in the ring), handed over in a scrambled order: each runs
// once, in execution order, and both entries are uncounted. With plain
// components between the clocked ones, the sequences lie far apart.
TEST(DomainOrder, ComponentsDueTwiceInALargeCycleRunOnceInOrder) {
  for (const int plainBetween : {0, 20}) {
    SCOPED_TRACE("plain components between: " + std::to_string(plainBetween));
    Domain sim(Options(), "sim");
    sim.Initialize();
    std::vector<Toy*> toys;  // the domain's to delete, with the plain ones
    std::vector<const ClockedComponent*> ran;
    for (int i = 0; i < 200; ++i) {
      Component* parent = i < 100 ? static_cast<Component*>(&sim) : toys[static_cast<size_t>(i % 100)];
      toys.push_back(MakeChild<Toy>(parent, "t" + std::to_string(i)));
      Toy* t = toys.back();
      t->SchedulePriority(i % 3 - 1);
      t->onStart = [&ran, t] { ran.push_back(t); };
      for (int p = 0; p < plainBetween; ++p) MakeChild<Component>(&sim, "p");
    }
    // cycle 1 + 17 = 18, beyond the ring, for every other component.
    for (size_t i = 0; i < toys.size(); i += 2) toys[i]->Schedule(17);
    for (int c = 0; c < 5; ++c) sim.DoCycle();
    // cycle 6 + 12 = 18, in the ring, for all, in a scrambled order.
    for (size_t i = 0; i < toys.size(); ++i) toys[(i * 77) % toys.size()]->Schedule(12);
    EXPECT_EQ(sim.ScheduledComponentCount(), 300u);
    while (sim.CurrentCycle < 18) sim.DoCycle();
    EXPECT_TRUE(ran.empty());
    sim.DoCycle();
    ASSERT_EQ(ran.size(), toys.size());
    ClockedComponentExecutionOrder order;
    for (size_t i = 1; i < ran.size(); ++i) EXPECT_TRUE(order(ran[i - 1], ran[i])) << "at " << i;
    EXPECT_EQ(sim.ScheduledComponentCount(), 0u);
  }
}

}  // namespace
