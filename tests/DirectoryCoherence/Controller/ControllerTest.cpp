// The directory controller in a machine built in directory mode: its parts
// and links, its location for a message (the centre element of the bank's
// cluster), where its messages enter the mesh, message intake into masked
// directory entries with one compulsory miss each, the cycle an entry runs
// in, IsEmpty, Reset, and the per-block statistics it owns.
#include <gtest/gtest.h>

#include <algorithm>

#include "ControllerRig.h"
#include "Core/Cache/Cache.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"
#include "Util/Regression.h"

using namespace ctltest;
using namespace DirectoryCoherence;

namespace {

Component* Child(Component* parent, const std::string& name) {
  for (Component* c : parent->Children())
    if (c->Name() == name) return c;
  return nullptr;
}

DCStats* StatsOf(Rig& rig) { return dynamic_cast<DCStats*>(rig.sim->coherenceStats); }

// Hands a message to the controller as a switch does; true when accepted.
bool Deliver(Rig& rig, const TrellisMessageConstRef& m) {
  HandOver h(m, rig.controller);
  rig.controller->ReceiveMessage(h.wrapped);
  return h.buffer->MessageWasSent();
}

TEST(DCControllerMachine, PartsAndLinksAsTheSimulatorBuildsThem) {
  Rig rig;
  ASSERT_NE(rig.controller, nullptr);
  EXPECT_EQ(rig.controller->FullName(), "sim/DirController");
  DCCoherenceMonitor* monitor = dynamic_cast<DCCoherenceMonitor*>(Child(rig.sim, "CoherenceMonitor"));
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(rig.controller->GetMonitor(), monitor);
  EXPECT_EQ(monitor->Controller(), rig.controller);
  // The monitor knows every agent, in cluster creation order.
  ASSERT_EQ(rig.agents.size(), 4u);
  std::vector<DCStoreBufferState*> known(monitor->SBStates().begin(), monitor->SBStates().end());
  EXPECT_EQ(known, rig.agents);

  // "L2Cache" over the fixed-latency memory, the queued output port.
  ASSERT_NE(rig.controller->L2Cache(), nullptr);
  EXPECT_EQ(rig.controller->L2Cache()->FullName(), "sim/DirController/L2Cache");
  EXPECT_EQ(rig.controller->L2Cache()->BackingStore(), rig.controller->MainMemory());
  QueuedOutputPort* port = rig.controller->OutputPort();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->FullName(), "sim/DirController/outputPort");
  EXPECT_EQ(port->InPerCycle(), 100000u);
  EXPECT_EQ(port->QueueLength(), 10000000u);
  EXPECT_EQ(port->Buffers().size(), 4u);
  EXPECT_EQ(port->Stats(), nullptr);
  // Initialize installed the L2 recorder, with directory mode's statistics.
  ASSERT_NE(StatsOf(rig), nullptr);
  ASSERT_NE(rig.controller->Recorder(), nullptr);
  EXPECT_EQ(rig.controller->L2Cache()->Recorder(), rig.controller->Recorder());
  EXPECT_EQ(rig.controller->Options(), rig.sim->coherenceOptions);
  // 2 x (rows + cols) L2 banks.
  EXPECT_EQ(rig.controller->L2Cache()->NumBanks(), 8u);

  // Every switch delivers to the controller as its L2 data cache.
  OspreySubstrate* grid = rig.sim->GetSubstrate();
  for (uint32_t c = 0; c < 2; c++)
    for (uint32_t r = 0; r < 2; r++) EXPECT_EQ(grid->GetNetworkSwitch(Location(c, r))->GetL2DataCache(), rig.controller);
}

// The controller's end of a message is a processing-element location, the
// centre element of the cluster hosting the address's L2 bank; the message
// enters the mesh at that cluster's switch. On the 2 x 2 grid (clusters of
// 8 x 4 elements) the 8 banks are bits 6-8 of the address: 0, 1 on the top
// edge, 2, 3 on the right, 4, 5 on the bottom, 6, 7 on the left.
TEST(DCControllerMachine, LocationIsTheCentreElementOfTheBanksCluster) {
  Rig rig;
  OspreySubstrate* grid = rig.sim->GetSubstrate();
  struct Case {
    uint64_t address;
    Location cluster;  // (column, row)
    Location element;
  };
  const Case cases[] = {
      {0x0, Location(0, 0), Location(4, 2)},     {0x3f, Location(0, 0), Location(4, 2)},
      {0x40, Location(1, 0), Location(12, 2)},   {0x80, Location(1, 0), Location(12, 2)},
      {0xc0, Location(1, 1), Location(12, 6)},   {0x100, Location(0, 1), Location(4, 6)},
      {0x140, Location(1, 1), Location(12, 6)},  {0x180, Location(0, 0), Location(4, 2)},
      {0x1c0, Location(0, 1), Location(4, 6)},   {0x2040, Location(1, 0), Location(12, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    TrellisMessageConstRef m = rig.MessageToController(MakeValue(c.address));
    EXPECT_EQ(rig.controller->L2ClusterLocationForAddress(c.address), c.cluster);
    EXPECT_EQ(rig.controller->GetLocation(m), c.element);
    // The interconnect stamped the controller's end with it.
    EXPECT_EQ(m->metaData.dstFixedClusterLoc, c.cluster);

    const std::size_t before = rig.controller->OutputPort()->QueuedMessages();
    rig.controller->TransmitMessage(m);
    ASSERT_EQ(rig.controller->OutputPort()->QueuedMessages(), before + 1);
    const auto& last = rig.controller->OutputPort()->Queue().back();
    EXPECT_EQ(last.message, MessageConstRef(m));
    EXPECT_EQ(last.target, grid->GetNetworkSwitch(c.cluster)->GetL2DataCacheInput());
  }
}

TEST(DCControllerMachine, MessagesOfOneBlockShareAnEntryAndOneCompulsoryMiss) {
  Rig rig;
  DCStats* stats = StatsOf(rig);
  ASSERT_NE(stats, nullptr);
  ASSERT_EQ(stats->compulsoryMissCount, 0u);

  TrellisMessageConstRef first = rig.MessageToController(MakeValue(0x1f48));
  EXPECT_TRUE(Deliver(rig, first));
  // The delivery was recorded with the simulator.
  EXPECT_TRUE(first->metaData.latencyCounted);
  ASSERT_EQ(rig.controller->Directory().size(), 1u);
  DCDirEntry* entry = rig.controller->Directory().begin()->second;
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Address(), 0x1f40u);
  EXPECT_EQ(stats->compulsoryMissCount, 1u);
  EXPECT_EQ(entry->QueueLength(0), 1u);
  EXPECT_EQ(entry->PeekVal(0), first->value);

  // Another address of the same 64-byte block: same entry, no new miss.
  EXPECT_TRUE(Deliver(rig, rig.MessageToController(MakeValue(0x1f7f))));
  EXPECT_EQ(rig.controller->Directory().size(), 1u);
  EXPECT_EQ(rig.controller->EntryForAddress(0x1f40), entry);
  EXPECT_EQ(entry->QueueLength(0), 2u);
  EXPECT_EQ(stats->compulsoryMissCount, 1u);

  // The next block has an entry of its own.
  EXPECT_TRUE(Deliver(rig, rig.MessageToController(MakeValue(0x1f80))));
  EXPECT_EQ(rig.controller->Directory().size(), 2u);
  EXPECT_EQ(stats->compulsoryMissCount, 2u);
  EXPECT_NE(rig.controller->EntryForAddress(0x1f80), entry);
  EXPECT_EQ(rig.controller->EntryForAddress(0x1f80)->Address(), 0x1f80u);

  // A lookup that finds no entry (a monitor check) makes one too.
  DCDirEntry* checked = rig.controller->EntryForAddress(0x4004);
  EXPECT_EQ(checked->Address(), 0x4000u);
  EXPECT_EQ(stats->compulsoryMissCount, 3u);
}

TEST(DCControllerMachine, ADeliveredMessageIsHandledInTheNextCycleOneEventPerCycle) {
  Rig rig;
  rig.Step();
  const Cycle c = rig.Now();
  TrellisMessageConstRef a = rig.MessageToController(MakeValue(0x800));
  TrellisMessageConstRef b = rig.MessageToController(MakeValue(0x808));
  Deliver(rig, a);
  Deliver(rig, b);
  EXPECT_FALSE(rig.controller->IsEmpty());
  EXPECT_TRUE(Log().handled.empty());
  rig.Step();  // cycle c: nothing is handled in the delivery cycle
  EXPECT_TRUE(Log().handled.empty());
  rig.Step();  // c + 1
  ASSERT_EQ(Log().handled.size(), 1u);
  EXPECT_TRUE(Log().handled[0].directory);
  EXPECT_EQ(Log().handled[0].cycle, c + 1);
  EXPECT_EQ(Log().handled[0].valueId, a->value->GetID());
  rig.Step();  // c + 2: the second value of the same entry
  ASSERT_EQ(Log().handled.size(), 2u);
  EXPECT_EQ(Log().handled[1].cycle, c + 2);
  EXPECT_EQ(Log().handled[1].valueId, b->value->GetID());
  EXPECT_EQ(Log().handled[1].entry, Log().handled[0].entry);
  // The last pop made the entry ready once more; after that run it is idle.
  rig.Step();
  EXPECT_EQ(Log().handled.size(), 2u);
  EXPECT_TRUE(rig.controller->IsEmpty());
}

TEST(DCControllerMachine, IsEmptyIgnoresMessagesWaitingInTheOutputPort) {
  Rig rig;
  rig.controller->TransmitMessage(rig.MessageToController(MakeValue(0x40)));
  EXPECT_EQ(rig.controller->OutputPort()->QueuedMessages(), 1u);
  EXPECT_TRUE(rig.controller->IsEmpty());
}

// The block statistics belong to the controller: a Reset deletes the
// entries, the statistics stay (once) among the controller's, and the entry
// made again for the block counts on in the same statistics.
TEST(DCControllerMachine, BlockStatisticsOutliveTheirEntriesThroughAReset) {
  Rig rig;
  DCStats* stats = StatsOf(rig);
  Deliver(rig, rig.MessageToController(MakeValue(0x1f40)));
  DCDirEntry* entry = rig.controller->EntryForAddress(0x1f40);
  DCCacheBlockStats* blockStats = &entry->Stats();
  blockStats->RecordInvalidation();
  const auto& subs = rig.controller->SubContainers();
  EXPECT_EQ(std::count(subs.begin(), subs.end(), blockStats), 1);

  rig.controller->Reset();
  EXPECT_TRUE(rig.controller->Directory().empty());
  EXPECT_TRUE(rig.controller->IsEmpty());
  // Still there, still printable, with its count.
  EXPECT_EQ(std::count(subs.begin(), subs.end(), blockStats), 1);
  EXPECT_EQ(blockStats->Address(), 0x1f40u);
  EXPECT_EQ(blockStats->Invalidations(), 1u);
  EXPECT_EQ(blockStats->Stats().front()->FullName(), "CacheBlock(0x1f40)/capacityMisses");

  // The next message for the block: a new entry, a new compulsory miss, the
  // same statistics.
  Deliver(rig, rig.MessageToController(MakeValue(0x1f40)));
  DCDirEntry* again = rig.controller->EntryForAddress(0x1f40);
  EXPECT_EQ(&again->Stats(), blockStats);
  EXPECT_EQ(stats->compulsoryMissCount, 2u);
  EXPECT_EQ(rig.controller->BlockStatsCount(), 1u);
  EXPECT_EQ(std::count(subs.begin(), subs.end(), blockStats), 1);
}

// The end-of-run check names a controller with a ready entry and an agent
// with a ready entry; idle ones pass.
TEST(DCControllerMachine, TheCompletionCheckReportsReadyEntries) {
  Rig rig;
  Regression::ResetForTesting();
  // (The base's own checks may find values of earlier tests still alive.)
  rig.sim->CheckForCompletion();
  EXPECT_EQ(Regression::Reason().find("coherence"), std::string::npos) << Regression::Reason();

  Deliver(rig, rig.MessageToController(MakeValue(0x40)));
  EXPECT_TRUE(rig.sim->CheckForCompletion());
  EXPECT_NE(Regression::Reason().find("coherence controller not finished.\n"), std::string::npos)
      << Regression::Reason();

  // The entry runs; then an agent's entry gets a value.
  rig.Step();
  rig.Step();
  rig.Step();
  ASSERT_TRUE(rig.controller->IsEmpty());
  DCStoreBufferState* agent = rig.agents[1];  // cluster (0, 1)
  FakeHandler h(agent);
  agent->StartRequest(&h, Load(0x80));
  for (int i = 0; i < 20 && h.ready.empty(); i++) rig.Step();
  ASSERT_EQ(h.ready.size(), 1u);
  TrellisMessageConstRef m = rig.sim->NewMessage(MakeValue(0x80), OutputAddress(rig.controller, nullptr, 0),
                                                 InputAddress(agent, nullptr, 0), nullptr);
  agent->Handle(m);
  Regression::ResetForTesting();
  EXPECT_TRUE(rig.sim->CheckForCompletion());
  EXPECT_NE(Regression::Reason().find("coherence  @(    0,     1) not empty.\n"), std::string::npos)
      << Regression::Reason();
  EXPECT_EQ(Regression::Reason().find("coherence controller"), std::string::npos) << Regression::Reason();
  Regression::ResetForTesting();
}

}  // namespace
