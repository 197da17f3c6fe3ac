// Entries on the toy protocol: one event per cycle, the timing of ready
// entries and delayed pushes, Recycle, a repeated Exec, the order in which
// ready entries run.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "DCTestSupport.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"

using namespace dctest;

namespace {

std::vector<ToyRecord> Log(const ToyEntry* e) { return e->log; }

TEST(DCEntryScheduling, TwoValuesOfOneQueueAreHandledInConsecutiveCyclesInArrivalOrder) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(3, [&] {
    e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr));
    e->Push(rig.Request(0x40, ToyMessage::Get, 2, nullptr));
    // Twice pushed, once ready.
    EXPECT_EQ(rig.a.ReadyEntries().size(), 1u);
  });
  rig.Run(8);
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{4, ToyMessage::Get, 1}, {5, ToyMessage::Get, 2}}));
  // The pop of the last value runs the entry once more, and it does nothing;
  // after that the component is not run again.
  EXPECT_EQ(rig.a.startCycles, (std::vector<Cycle>{3, 4, 5, 6}));
  EXPECT_EQ(e->handled, 2);
  EXPECT_FALSE(rig.a.HasReadyEntries());
}

TEST(DCEntryScheduling, AnEntryMadeReadyByAnotherEntrysEventRunsInTheNextCycle) {
  ToyRig rig;
  ToyEntry* ea = rig.a.EntryFor(0x80);
  // a's entry answers b in cycle 3; b's entry for the address gets the Ack
  // during a's start phase of cycle 3 and handles it in cycle 4.
  rig.a.At(2, [&] { ea->Push(rig.Request(0x80, ToyMessage::Get, 7, &rig.b)); });
  rig.Run(6);
  EXPECT_EQ(Log(ea), (std::vector<ToyRecord>{{3, ToyMessage::Get, 7}}));
  ASSERT_EQ(rig.a.transmitted.size(), 1u);
  EXPECT_EQ(rig.a.transmitted[0].first, 3u);
  ToyEntry* eb = rig.b.EntryFor(0x80);
  EXPECT_EQ(Log(eb), (std::vector<ToyRecord>{{4, ToyMessage::Ack, 7}}));
  EXPECT_EQ(ea->CurrentState()->Name(), "Busy");
  EXPECT_EQ(eb->CurrentState()->Name(), "Idle");
}

TEST(DCEntryScheduling, AnEntryThatAnswersItselfRunsAgainOnlyInTheNextCycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x80);
  rig.a.At(2, [&] { e->Push(rig.Request(0x80, ToyMessage::Get, 5, &rig.a)); });
  rig.Run(6);
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Get, 5}, {4, ToyMessage::Ack, 5}}));
}

TEST(DCEntryScheduling, APushDelayedToCycleCIsHandledInCycleC) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] { e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr), 3); });
  rig.Run(8);
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{5, ToyMessage::Get, 1}}));
}

TEST(DCEntryScheduling, APushWithLatencyZeroIsAPlainPush) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr), 0);
    EXPECT_EQ(e->QueueLength(0), 1u);
  });
  rig.Run(4);
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Get, 1}}));
}

TEST(DCEntryScheduling, RecycleOfASingleValueLeavesItAndDoesNotMakeTheEntryReady) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  DCCoherenceValueConstRef v = rig.Request(0x40, ToyMessage::Hold, 1, nullptr);
  rig.a.At(2, [&] { e->Push(v); });
  rig.Run(8);
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Hold, 1}}));
  ASSERT_EQ(e->QueueLength(0), 1u);
  EXPECT_EQ(e->PeekVal(0), v);
  EXPECT_FALSE(rig.a.HasReadyEntries());
  EXPECT_EQ(rig.a.startCycles, (std::vector<Cycle>{2, 3}));
}

TEST(DCEntryScheduling, RecycleOfThreeValuesMovesTheHeadToTheBackAndRunsAgainNextCycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  DCCoherenceValueConstRef A = rig.Request(0x40, ToyMessage::Hold, 1, nullptr);
  DCCoherenceValueConstRef B = rig.Request(0x40, ToyMessage::Hold, 2, nullptr);
  DCCoherenceValueConstRef C = rig.Request(0x40, ToyMessage::Hold, 3, nullptr);
  rig.a.At(2, [&] {
    e->Push(A);
    e->Push(B);
    e->Push(C);
  });
  rig.Run(2);  // cycles 1 and 2
  rig.Run(1);  // cycle 3: A is looked at and goes to the back
  ASSERT_EQ(e->QueueLength(0), 3u);
  EXPECT_EQ(e->PeekVal(0), B);
  EXPECT_TRUE(rig.a.HasReadyEntries());
  e->Pop(0);
  EXPECT_EQ(e->PeekVal(0), C);
  e->Pop(0);
  EXPECT_EQ(e->PeekVal(0), A);
}

TEST(DCEntryScheduling, RecycledValuesComeRoundInTurnOnePerCycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    for (int t = 1; t <= 3; ++t) e->Push(rig.Request(0x40, ToyMessage::Hold, t, nullptr));
  });
  rig.Run(7);  // cycles 1..7
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Hold, 1},
                                            {4, ToyMessage::Hold, 2},
                                            {5, ToyMessage::Hold, 3},
                                            {6, ToyMessage::Hold, 1},
                                            {7, ToyMessage::Hold, 2}}));
}

TEST(DCEntryScheduling, ASecondExecInOneCycleHandlesNothingAndRunsTheEntryNextCycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  // A Peek is answered and kept: the entry is not made ready by a pop, so
  // only the repeated Exec brings it back.
  rig.a.At(2, [&] { e->Push(rig.Request(0x40, ToyMessage::Peek, 9, &rig.b)); });
  rig.a.Before(3, [&] {
    e->Exec();  // protocol code runs the entry at once
    EXPECT_TRUE(e->Execd());
    EXPECT_EQ(rig.a.ExecdEntries().size(), 1u);
  });
  rig.Run(3);  // cycles 1..3; the component's own Exec in cycle 3 is the second
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Peek, 9}}));
  EXPECT_FALSE(e->Execd());  // the end phase cleared it
  EXPECT_TRUE(rig.a.HasReadyEntries());
  rig.Run(1);  // cycle 4
  EXPECT_EQ(Log(e), (std::vector<ToyRecord>{{3, ToyMessage::Peek, 9}, {4, ToyMessage::Peek, 9}}));
}

TEST(DCEntryScheduling, ReadyEntriesRunInCreationOrderWhateverTheOrderTheyBecameReady) {
  ToyRig rig;
  std::vector<ToyEntry*> entries;
  const std::vector<TrellisAddress> addresses = {0x300, 0x100, 0x500, 0x200, 0x400};
  {
    // Entries made later lie lower in memory, so that an order by pointer
    // would run them backwards.
    SlotsInDescendingOrder<ToyEntry> slots(addresses.size());
    for (TrellisAddress a : addresses) entries.push_back(rig.a.EntryFor(a));
  }
  ASSERT_GT(entries.front(), entries.back()) << "the slots were not handed out last-first";
  rig.a.At(2, [&] {
    for (int i = static_cast<int>(addresses.size()) - 1; i >= 0; --i)
      entries[i]->Push(rig.Request(addresses[i], ToyMessage::Get, i, &rig.b));
  });
  rig.Run(3);
  // Each entry answers b as it runs: the transmissions show the run order.
  ASSERT_EQ(rig.a.transmitted.size(), addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    EXPECT_EQ(rig.a.transmitted[i].first, 3u);
    EXPECT_EQ(ToyOf(rig.a.transmitted[i].second->value).address, addresses[i]) << i;
  }
}

TEST(DCEntryScheduling, TheValueMustAimAtADeclaredNetwork) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  EXPECT_DEATH(e->Push(DCCoherenceValue::Create(2, ToyMessage(0x40, ToyMessage::Get, 0, nullptr))),
               "network >= 0 && network < NumNetworks\\(\\)");
}

TEST(DCEntryScheduling, EmptyQueuesEndTheRunOnPeekAndRecycle) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  EXPECT_DEATH(e->PeekVal(1), "!_inputQueues\\[network\\]\\.empty\\(\\)");
  EXPECT_DEATH(e->Recycle(0), "! queue\\.empty\\(\\)");
  EXPECT_DEATH(e->Peek<ToyMessage>(0), "!_inputQueues\\[network\\]\\.empty\\(\\)");
}

TEST(DCEntryScheduling, ADirectoryEntryForBlockOneEndsTheRun) {
  ToyRig rig;
  EXPECT_DEATH(ToyEntry(&rig.a, 1), "this->_address != 1");
}

TEST(DCEntryScheduling, PrintNamesTheComponentAndTheAddressInHex) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x1f40);
  std::ostringstream os;
  e->Print(os);
  os << " " << 17;  // the stream is decimal again
  EXPECT_EQ(os.str(), "sim/a/DCEntry(0x1f40) 17");
}

// An entry whose address moves during its event, as a cache entry's does
// when its frame is refilled with another block.
class MovingEntry : public DCEntry {
 public:
  explicit MovingEntry(DCComponent* c) : DCEntry(c) { SetNumNetworks(1); }
  TrellisAddress Address() const override { return address; }
  void HandleOneEvent() override {
    if (!IsReady(0)) return;
    address = 0x2000;
    Pop(0);
  }
  TrellisAddress address = 0x1000;
};

TEST(DCEntryScheduling, TheMonitorIsToldTheAddressBeforeAndAfterTheEvent) {
  Domain sim(OptionSet(), "sim");
  sim.Initialize();
  DCCoherenceMonitor monitor(&sim, "CoherenceMonitor");
  ToyCreator creator;
  FakeMessageMaker maker;
  FakeDCComponent c(&sim, "c", &creator, &monitor);
  c.SetMessageMaker(&maker);
  MovingEntry* e = c.Adopt(new MovingEntry(&c));
  c.At(2, [&] { e->Push(DCCoherenceValue::Create(0, ToyMessage(0x1000, ToyMessage::Get, 0, nullptr))); });
  sim.DoCycle();
  sim.DoCycle();
  sim.DoCycle();  // cycle 3: the entry runs
  EXPECT_EQ(monitor.AddressesToCheck(), (DCCoherenceMonitor::AddressSet{0x1000, 0x2000}));
  c.Reset();  // resets the monitor too
  EXPECT_TRUE(monitor.AddressesToCheck().empty());
}

}  // namespace
