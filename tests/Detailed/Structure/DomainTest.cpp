// Domains: their option component, children, buses and ports as booking
// calendars, the bus choice, the counters, and the refusal of any delivery.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CommandLineOption.h"
#include "Core/StatsPrinter.h"
#include "MachineRig.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisValue.h"

using namespace ospreyrig;

namespace {

// Two domains side by side in one cluster. With the default 4 by 2 elements per domain, domain
// (0,0) holds element columns 0 to 3 and domain (1,0) holds columns 4 to 7, both over rows 0 and
// 1.
Geometry OneCluster() {
  Geometry g;
  g.substrateColumns = 1;
  g.substrateRows = 1;
  g.clusterColumns = 2;
  g.clusterRows = 1;
  return g;  // two domains of 4 by 2 elements
}

// Keeps the names in the order Children returns them, so the comparisons below also check the
// order of construction.
std::vector<std::string> ChildNames(const Component* c) {
  std::vector<std::string> names;
  for (const Component* child : c->Children()) names.push_back(child->Name());
  return names;
}

// A data message with value 7 and a zero tag, sent from output 0 of src to input 0 of dst; the
// tests only need something addressed to the domain.
TrellisMessageRef NewMessage(TrellisNetworkedComponent* src, TrellisNetworkedComponent* dst) {
  TrellisValue::ConstRef v(new TrellisDataValue(7, ValueTag(0, 0, 0)));
  return TrellisMessageRef(new TrellisMessage(v, OutputAddress(src, 0), InputAddress(dst, 0)));
}

}  // namespace

// Each child must be a CommandLineOption, shown as key, value and description, and the statistics
// must follow in this order, all zero before any cycle has run.
TEST(DomainOptions, NineOptionsThenFiveStatisticsInOrderWithDefaults) {
  MachineRig rig(OneCluster());
  OspreyDomain::OspreyDomainOptions* o = rig.domainOptions;
  EXPECT_EQ(o->FullName(), "sim/domain");
  std::vector<std::string> keys;
  for (const Component* c : o->Children()) {
    const CommandLineOption* opt = dynamic_cast<const CommandLineOption*>(c);
    ASSERT_NE(opt, nullptr);
    keys.push_back(opt->Key() + " " + opt->ValueAsString() + " (" + opt->Description() + ")");
  }
  const std::vector<std::string> expected = {
      "-sim/domain/networkInputsPerCycle 4 (networkInputsPerCycle)",
      "-sim/domain/networkOutputsPerCycle 4 (networkOutputsPerCycle)",
      "-sim/domain/memoryInputsPerCycle 4 (memoryInputsPerCycle)",
      "-sim/domain/memoryOutputsPerCycle 4 (memoryOutputsPerCycle)",
      "-sim/domain/intraDomainDelay 0 (intraDomainDelay)",
      "-sim/domain/peBusWidth 8 (peBusWidth)",
      "-sim/domain/peBusCount 1 (peBusCount)",
      "-sim/domain/networkBusWidth 1 (networkBusWidth)",
      "-sim/domain/memoryBusWidth 1 (memoryBusWidth)"};
  EXPECT_EQ(keys, expected);
  std::vector<std::string> stats;
  for (const StatsContainer::AbstractStat* s : o->Stats()) stats.push_back(s->ToString());
  const std::vector<std::string> expectedStats = {"remoteMessages = 0", "internalMessages = 0",
                                                  "localArgumentMessages = 0", "storeBufferMessages = 0",
                                                  "l1DataCacheMessages = 0"};
  EXPECT_EQ(stats, expectedStats);
}

// The network input option sets both network-side ports, and the memory input option sets the
// store-buffer port. The internal-elements port keeps 10000000 whatever the options say, and the
// two output options stay at their defaults.
TEST(DomainOptions, ValuesComeFromTheCommandLine) {
  MachineRig rig(OneCluster(), {{"-sim/domain/networkInputsPerCycle", "2"},
                                {"-sim/domain/memoryInputsPerCycle", "3"},
                                {"-sim/domain/peBusWidth", "5"},
                                {"-sim/domain/networkBusWidth", "6"},
                                {"-sim/domain/memoryBusWidth", "7"},
                                {"-sim/domain/intraDomainDelay", "9"}});
  OspreyDomain* d = rig.DomainAt(0, 0);
  EXPECT_EQ(d->GetPEBus(0)->Width(), 5u);
  EXPECT_EQ(d->networkBus.Width(), 6u);
  EXPECT_EQ(d->memoryBus.Width(), 7u);
  EXPECT_EQ(d->inFromOtherDomainsInput->InputSlots().MaxUsePerCycle(), 2u);
  EXPECT_EQ(d->inFromNetworkSwitchInput->InputSlots().MaxUsePerCycle(), 2u);
  EXPECT_EQ(d->inFromStoreBufferInput->InputSlots().MaxUsePerCycle(), 3u);
  EXPECT_EQ(d->outFromInternalPEsInput->InputSlots().MaxUsePerCycle(), 10000000u);
  EXPECT_EQ(rig.domainOptions->intraDomainDelay, 9u);
}

// Decided change: a PE bus count of 0 ends the run at start-up.
TEST(DomainOptionsDeathTest, NoPEBusEndsTheRunNamingTheOption) {
  // Building the rig in a child process must exit with status 1 and name the rejected option.
  EXPECT_EXIT(MachineRig(OneCluster(), {{"-sim/domain/peBusCount", "0"}}), testing::ExitedWithCode(1),
              "Illegal value 0 for option -sim/domain/peBusCount");
}

TEST(Domain, ChildrenInOrderClassAndLocation) {
  // This is domain (1,0) of the one-cluster machine, so its elements carry the global columns 4 to
  // 7 in their names.
  MachineRig rig(OneCluster(), {{"-sim/domain/peBusCount", "2"}});
  OspreyDomain* d = rig.DomainAt(1, 0);
  const std::vector<std::string> expected = {
      "networkBus", "memoryBus", "inBoundMessages", "outBoundMessages", "inFromOtherDomainsInput",
      "inFromStoreBufferInput", "inFromNetworkSwitchInput", "outFromInternalPEsInput", "outToNetworkSwitchOutput",
      "inToInternalPEsOutput", "outToOtherDomainsOutput", "outToStoreBufferOutput", "executionConflictsThisCycle",
      "rejectedThisCycle", "acceptedThisCycle", "PEBus1", "PEBus1", "element04-00", "element04-01",
      "element05-00", "element05-01", "element06-00", "element06-01", "element07-00", "element07-01"};
  EXPECT_EQ(ChildNames(d), expected);
  EXPECT_EQ(d->FullName(), "sim/cluster00-00/domain01-00");
  EXPECT_EQ(d->Class(), static_cast<unsigned>(Trellis::DomainComponent));
  EXPECT_TRUE(d->IsA(Trellis::NetworkedComponent));
  EXPECT_FALSE(d->IsA(Trellis::UncachedDomainComponent));
  EXPECT_EQ(d->GetLocation(), Location(1, 0));
  EXPECT_EQ(d->location, Location(1, 0));
  // The networked component's own location stays (0, 0).
  EXPECT_EQ(d->TrellisNetworkedComponent::GetLocation(), Location(0, 0));
  EXPECT_EQ(d->GetCluster(), rig.ClusterAt(0, 0));
  EXPECT_EQ(rig.ClusterAt(0, 0)->GetDomain(1), d);
  for (InputPort* p : std::vector<InputPort*>{d->inFromOtherDomainsInput, d->inFromStoreBufferInput,
                                              d->inFromNetworkSwitchInput, d->outFromInternalPEsInput})
    EXPECT_TRUE(p->GetDoScheduleExternally()) << p->Name();
  // The builder's traffic targets.
  EXPECT_EQ(d->toStoreBufferTrafficDst, rig.StoreBufferAt(0, 0)->localInput);
  // The store-buffer target is the localInput of the cluster's store buffer, while the switch
  // target is chosen by the domain's own location (1,0).
  EXPECT_EQ(d->toNetworkSwitchTrafficDst, rig.SwitchAt(0, 0)->GetDomainInput(Location(1, 0)));
}

// In the default machine each cluster is 2 by 2 domains, so domain (3,2) sits in cluster (3/2,
// 2/2) = (1,1).
TEST(Domain, GetLocationOfDomainThreeTwoIsADomainLocation) {
  MachineRig rig;
  EXPECT_EQ(rig.DomainAt(3, 2)->GetLocation(), Location(3, 2));
  EXPECT_EQ(rig.DomainAt(3, 2)->FullName(), "sim/cluster01-01/domain03-02");
}

// A booking names a cycle relative to now. At cycle 10, the default PE bus of width 8 takes eight
// arrivals at offset 2 (cycle 12) and then refuses a ninth, while cycles 10, 11 and 13 keep their
// own counts and stay free.
TEST(DomainBus, EightBookingsFitAndANinthIsRefusedWhileTheNextCycleStillHasRoom) {
  MachineRig rig(OneCluster());
  rig.sim.CurrentCycle = 10;
  InputPort* bus = rig.DomainAt(0, 0)->GetBusForOutgoingMessage(rig.Element(0, 0));
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(bus->CanScheduleFutureArrival(2)) << i;
    bus->ScheduleFutureArrival(2);
  }
  EXPECT_FALSE(bus->CanScheduleFutureArrival(2));
  EXPECT_TRUE(bus->CanScheduleFutureArrival(3));
  EXPECT_TRUE(bus->CanScheduleFutureArrival(1));
  EXPECT_TRUE(bus->CanScheduleFutureArrival(0));
}

// A width-1 bus starts with a ring of one slot, and booking three cycles ahead leaves it with
// four, without losing the booking at offset 1.
TEST(DomainBus, GrowingTheRingKeepsEarlierBookings) {
  MachineRig rig(OneCluster(), {{"-sim/domain/networkBusWidth", "1"}});
  rig.sim.CurrentCycle = 5;
  OspreyDomain::Bus& bus = rig.DomainAt(0, 0)->networkBus;
  EXPECT_EQ(bus.channels.RingSize(), 1u);
  bus.ScheduleFutureArrival(1);
  bus.ScheduleFutureArrival(3);
  EXPECT_EQ(bus.channels.RingSize(), 4u);
  EXPECT_FALSE(bus.CanScheduleFutureArrival(1));
  EXPECT_FALSE(bus.CanScheduleFutureArrival(3));
  EXPECT_TRUE(bus.CanScheduleFutureArrival(2));
  EXPECT_TRUE(bus.CanScheduleFutureArrival(0));
  // The bookings keep their cycles as the clock moves.
  rig.sim.CurrentCycle = 6;
  // At cycle 6, the bookings made at cycle 5 for offsets 1 and 3 now sit at offsets 0 and 2.
  EXPECT_FALSE(bus.CanScheduleFutureArrival(0));
  EXPECT_TRUE(bus.CanScheduleFutureArrival(1));
  EXPECT_FALSE(bus.CanScheduleFutureArrival(2));
  // Far ahead: the ring grows again and still keeps them.
  bus.ScheduleFutureArrival(40);
  // Offset 40 from cycle 6 is cycle 46; after that growth, cycles 6 and 8 are still booked and
  // cycle 45 is free.
  EXPECT_FALSE(bus.CanScheduleFutureArrival(0));
  EXPECT_FALSE(bus.CanScheduleFutureArrival(2));
  EXPECT_FALSE(bus.CanScheduleFutureArrival(40));
  EXPECT_TRUE(bus.CanScheduleFutureArrival(39));
}

TEST(DomainBus, BookingsForPastCyclesAreForgotten) {
  MachineRig rig(OneCluster(), {{"-sim/domain/memoryBusWidth", "1"}});
  rig.sim.CurrentCycle = 1;
  OspreyDomain::Bus& bus = rig.DomainAt(0, 0)->memoryBus;
  // At cycle 1, offsets 0 and 2 book cycles 1 and 3. Once the clock reaches 2, the cycle-1 booking
  // no longer blocks anything, while cycle 3, now at offset 1, still does.
  bus.ScheduleFutureArrival(0);
  bus.ScheduleFutureArrival(2);
  EXPECT_FALSE(bus.CanScheduleFutureArrival(0));
  rig.sim.CurrentCycle = 2;
  EXPECT_TRUE(bus.CanScheduleFutureArrival(0));
  EXPECT_FALSE(bus.CanScheduleFutureArrival(1));
  rig.sim.CurrentCycle = 100;  // far past the whole ring
  // At cycle 100, offsets 0 to 2 mean cycles 100 to 102, and the old bookings for cycles 1 and 3
  // are not counted against them.
  for (unsigned w = 0; w < 3; ++w) EXPECT_TRUE(bus.CanScheduleFutureArrival(w)) << w;
}

TEST(DomainBus, WidthZeroRefusesEveryTest) {
  // A width of 0 lets no arrival in at any offset. The memory bus is not set here, so it keeps its
  // default width of 1 and stays open.
  MachineRig rig(OneCluster(), {{"-sim/domain/networkBusWidth", "0"}, {"-sim/domain/peBusWidth", "0"}});
  OspreyDomain* d = rig.DomainAt(0, 0);
  for (unsigned w : {0u, 1u, 7u}) {
    EXPECT_FALSE(d->GetNetworkBus()->CanScheduleFutureArrival(w));
    EXPECT_FALSE(d->GetBusForOutgoingMessage(rig.Element(1, 1))->CanScheduleFutureArrival(w));
    EXPECT_TRUE(d->GetMemoryBus()->CanScheduleFutureArrival(w));
  }
}

// With width 1, a second booking for the same cycle trips the bus's assertion instead of being
// refused, so callers have to ask CanScheduleFutureArrival first.
TEST(DomainBusDeathTest, BookingAFullCycleFailsTheAssertion) {
  MachineRig rig(OneCluster(), {{"-sim/domain/networkBusWidth", "1"}});
  OspreyDomain::Bus& bus = rig.DomainAt(0, 0)->networkBus;
  bus.ScheduleFutureArrival(4);
  EXPECT_DEATH(bus.ScheduleFutureArrival(4), "slots\\[ComputeIndex\\(when\\)\\]\\.count < maxUsePerCycle");
}

// At offset 3, each network-side port takes two arrivals and the store-buffer port takes one.
// Offset 2 stays free because each cycle is counted on its own.
TEST(DomainPorts, InputPortsBookTheirSlotCounts) {
  MachineRig rig(OneCluster(), {{"-sim/domain/networkInputsPerCycle", "2"},
                                {"-sim/domain/memoryInputsPerCycle", "1"}});
  OspreyDomain* d = rig.DomainAt(0, 0);
  struct Case {
    InputPort* port;
    unsigned slots;
  };
  for (const Case& c : std::vector<Case>{{d->inFromOtherDomainsInput, 2}, {d->inFromNetworkSwitchInput, 2},
                                         {d->inFromStoreBufferInput, 1}}) {
    SCOPED_TRACE(c.port->Name());
    for (unsigned i = 0; i < c.slots; ++i) {
      ASSERT_TRUE(c.port->CanScheduleFutureArrival(3));
      c.port->ScheduleFutureArrival(3);
    }
    EXPECT_FALSE(c.port->CanScheduleFutureArrival(3));
    EXPECT_TRUE(c.port->CanScheduleFutureArrival(2));
  }
  // The two network-side ports keep separate books.
  EXPECT_TRUE(rig.DomainAt(1, 0)->inFromOtherDomainsInput->CanScheduleFutureArrival(3));
}

// One bus of width 8 serves all eight elements, so, as in the bookings test above, up to eight
// arrivals fit into a single cycle.
TEST(DomainBus, DefaultsShareOneBusOfWidthEightAmongTheEightElements) {
  MachineRig rig(OneCluster());
  OspreyDomain* d = rig.DomainAt(0, 0);
  ASSERT_EQ(d->GetPEBusCount(), 1u);
  InputPort* bus = d->GetPEBus(0);
  for (uint32_t i = 0; i < d->GetProcessingElementCount(); ++i)
    EXPECT_EQ(d->GetBusForOutgoingMessage(d->GetProcessingElement(i)), bus) << i;
  EXPECT_EQ(d->GetPEBus(0)->Width(), 8u);
}

// With two buses, element index i uses bus i % 2. At width 1, a booking through element 0 fills
// cycle 0 of bus 0, which element 2 also uses, while bus 1 of element 1 is untouched.
TEST(DomainBus, TwoPEBusesAlternateByPositionInTheDomain) {
  MachineRig rig(OneCluster(), {{"-sim/domain/peBusCount", "2"}, {"-sim/domain/peBusWidth", "1"}});
  OspreyDomain* d = rig.DomainAt(0, 0);
  ASSERT_EQ(d->GetPEBusCount(), 2u);
  EXPECT_NE(d->GetPEBus(0), d->GetPEBus(1));
  for (uint32_t i = 0; i < 8; ++i)
    EXPECT_EQ(d->GetBusForOutgoingMessage(d->GetProcessingElement(i)), d->GetPEBus(i % 2)) << i;
  // Elements 0 and 2 share a book; 1 has its own.
  d->GetBusForOutgoingMessage(d->GetProcessingElement(0))->ScheduleFutureArrival(0);
  EXPECT_FALSE(d->GetBusForOutgoingMessage(d->GetProcessingElement(2))->CanScheduleFutureArrival(0));
  EXPECT_TRUE(d->GetBusForOutgoingMessage(d->GetProcessingElement(1))->CanScheduleFutureArrival(0));
}

// Element (4,0) belongs to domain (1,0), so asking domain (0,0) for its bus fails the isOneOfMine
// assertion.
TEST(DomainDeathTest, AnElementOfAnotherDomainHasNoBusHere) {
  MachineRig rig(OneCluster());
  EXPECT_DEATH(rig.DomainAt(0, 0)->GetBusForOutgoingMessage(rig.Element(4, 0)), "isOneOfMine");
}

// Domain (0,0) counts 3 + 2 from elements (0,0) and (3,1). The 5 placed on element (4,0) count
// only for domain (1,0), and the uncached domain reports 0.
TEST(Domain, GetNumberInstructionsSumsTheElementsInstructionLists) {
  MachineRig rig(OneCluster());
  OspreyDomain* d = rig.DomainAt(0, 0);
  EXPECT_EQ(d->GetNumberInstructions(), 0u);
  EXPECT_EQ(rig.uncachedDomain->GetNumberInstructions(), 0u);
  // Occupancy is the length of each element's list.
  rig.Element(0, 0)->instructions.assign(3, nullptr);
  rig.Element(3, 1)->instructions.assign(2, nullptr);
  rig.Element(4, 0)->instructions.assign(5, nullptr);  // the other domain
  EXPECT_EQ(d->GetNumberInstructions(), 5u);
  EXPECT_EQ(rig.DomainAt(1, 0)->GetNumberInstructions(), 5u);
  // The null entries are removed again before the rig is destroyed.
  rig.Element(0, 0)->instructions.clear();
  rig.Element(3, 1)->instructions.clear();
  rig.Element(4, 0)->instructions.clear();
}

// Conflict and send counts belong to the cycle in which they were made: two conflicts and one
// routed message at cycle 3 read as 0 at cycle 4.
TEST(Domain, CountersArePerCycleAndOnlyConflictsAreCountedByTheElements) {
  MachineRig rig(OneCluster());
  OspreyDomain* d = rig.DomainAt(0, 0);
  rig.sim.CurrentCycle = 3;
  d->RecordExecutionConflict();
  d->RecordExecutionConflict();
  d->RecordRoutedMessage(MessageConstRef());
  EXPECT_EQ(d->ExecutionConflictsThisCycle(), 2u);
  EXPECT_EQ(d->SentThisCycle(), 1u);
  rig.sim.CurrentCycle = 4;
  EXPECT_EQ(d->ExecutionConflictsThisCycle(), 0u);
  EXPECT_EQ(d->SentThisCycle(), 0u);
  // The element's own conflict reaches its domain through the simulator.
  rig.sim.RecordExecutionConflict(rig.Element(2, 1));
  EXPECT_EQ(d->ExecutionConflictsThisCycle(), 1u);
  // The visualisation count runs until it is reset.
  d->RecordInstructionExecution(rig.Element(0, 0), nullptr, 9);
  rig.sim.CurrentCycle = 5;
  d->RecordInstructionExecution(nullptr, nullptr, 0);
  EXPECT_EQ(d->VisInstructionsExecuted(), 2u);
  d->ResetVisInstructionsExecuted();
  EXPECT_EQ(d->VisInstructionsExecuted(), 0u);
}

// Every input port, both kinds of bus and the domain itself assert when a message is delivered,
// while the domain's start and end phases just return true.
TEST(DomainDeathTest, NothingIsDeliveredToADomainItsBusesOrPorts) {
  MachineRig rig(OneCluster());
  OspreyDomain* d = rig.DomainAt(0, 0);
  // Any networked component can act as the sender; the store buffer double is the one at hand.
  Endpoint* sender = rig.StoreBufferAt(0, 0);
  TrellisMessageRef m = NewMessage(sender, d);
  EXPECT_DEATH(d->inFromOtherDomainsInput->ReceiveMessage(m), "delivered to a domain port");
  EXPECT_DEATH(d->inFromStoreBufferInput->ReceiveMessage(m), "delivered to a domain port");
  EXPECT_DEATH(d->inFromNetworkSwitchInput->ReceiveMessage(m), "delivered to a domain port");
  EXPECT_DEATH(d->outFromInternalPEsInput->ReceiveMessage(m), "delivered to a domain port");
  ClockedComponent::MessageVector pending;
  EXPECT_DEATH(d->DoReceive(&pending), "delivered to a domain");
  EXPECT_DEATH(d->networkBus.DoReceive(&pending), "delivered to a bus");
  EXPECT_DEATH(d->GetPEBus(0)->DoReceive(&pending), "delivered to a bus");
  // A domain does nothing in its phases.
  EXPECT_TRUE(d->DoStartCycle());
  EXPECT_TRUE(d->DoEndCycle());
}
