// The uncached cluster, domain and processing element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/MessageBuffer.h"
#include "MachineRig.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisValue.h"

using namespace ospreyrig;

namespace {

// Builds the smallest geometry the tests use: every substrate and cluster dimension is 1 and the
// domain grid is 2 columns by 1 row, so there is room for a sender at column 0 and a destination
// element at column 1.
Geometry Tiny() {
  Geometry g;
  g.substrateColumns = g.substrateRows = g.clusterColumns = g.clusterRows = 1;
  g.domainColumns = 2;
  g.domainRows = 1;
  return g;
}

// Wraps data value v (7 by default) with an all-zero tag in a message from output port 0 of src to
// input port 1 of dst; tests later compare the message's identity through get(), not its contents.
TrellisMessageRef NewValueMessage(TrellisNetworkedComponent* src, TrellisNetworkedComponent* dst, uint64_t v = 7) {
  TrellisValue::ConstRef value(new TrellisDataValue(v, ValueTag(0, 0, 0)));
  return TrellisMessageRef(new TrellisMessage(value, OutputAddress(src, 0), InputAddress(dst, 1)));
}

}  // namespace

TEST(Uncached, TheThreeHoldersStandOutsideTheGrid) {
  MachineRig rig(Tiny());
  rig.Finalize();
  EXPECT_EQ(rig.uncachedCluster->FullName(), "sim/UncachedCluster");
  EXPECT_EQ(rig.uncachedDomain->FullName(), "sim/UncachedCluster/UncachedDomain");
  EXPECT_EQ(rig.uncachedElement->FullName(), "sim/UncachedCluster/UncachedDomain/UncachedProcessingElement");
  // The substrate keeps its own pointers to the three holders, and they must be the very objects
  // the rig exposes, so lookups through the substrate reach the same components.
  EXPECT_EQ(rig.substrate->uncachedCluster, rig.uncachedCluster);
  EXPECT_EQ(rig.substrate->uncachedDomain, rig.uncachedDomain);
  EXPECT_EQ(rig.substrate->uncachedProcessingElement, rig.uncachedElement);
  // The uncached domain carries both domain bits and reports the second.
  EXPECT_TRUE(rig.uncachedDomain->IsA(Trellis::DomainComponent));
  EXPECT_TRUE(rig.uncachedDomain->IsA(Trellis::UncachedDomainComponent));
  EXPECT_EQ(rig.uncachedDomain->Class(), static_cast<unsigned>(Trellis::UncachedDomainComponent));
  EXPECT_EQ(rig.uncachedDomain->GetCluster(), rig.uncachedCluster);
  // In no list: the cluster has no domain, the domain no element.
  EXPECT_EQ(rig.uncachedCluster->GetDomainCount(), 0u);
  EXPECT_EQ(rig.uncachedDomain->GetProcessingElementCount(), 0u);
  // The cluster still reports grid location (0, 0), although it belongs to no grid cell.
  EXPECT_EQ(rig.uncachedCluster->ClusterLocation(), Location(0, 0));
  // The element: off every grid, practically unlimited execute slots.
  EXPECT_EQ(rig.uncachedElement->location.row, 4294967295u);
  EXPECT_EQ(rig.uncachedElement->location.column, 4294967295u);
  EXPECT_EQ(rig.uncachedElement->executeSlots.MaxUsePerCycle(), 10000000u);
  EXPECT_EQ(rig.uncachedElement->Domain(), rig.uncachedDomain);
  EXPECT_TRUE(rig.uncachedElement->IsA(Trellis::ProcessingElement));
  std::vector<std::string> stats;
  // Collects each stat as "name/description"; the uncached element must register its bounces
  // counter last, which the check on stats.back() relies on.
  for (const StatsContainer::AbstractStat* s : rig.uncachedElement->Stats())
    stats.push_back(s->Name() + "/" + s->Description());
  ASSERT_FALSE(stats.empty());
  EXPECT_EQ(stats.back(), "bounces/bounces");
  EXPECT_EQ(rig.uncachedElement->bounces, 0u);
  // Its own SetLocation stores both coordinates.
  rig.uncachedElement->SetLocation(Location(3, 4));
  EXPECT_EQ(rig.uncachedElement->location, Location(3, 4));
}

// A buffered send to the uncached element completes inside the same call: the buffer reports it
// sent, bounces rises by one, and the same message object (not a copy) appears in the simulator's
// injected list.
TEST(Uncached, ABufferedMessageIsAcceptedInTheSameCallCountedAndReinjected) {
  MachineRig rig(Tiny());
  rig.Finalize();
  Endpoint* sender = rig.StoreBufferAt(0, 0);
  TrellisMessageRef m = NewValueMessage(sender, rig.Element(1, 0));
  MessageBuffer buffer;
  sender->SendBufferedMessage(rig.uncachedElement, &buffer, m);
  EXPECT_TRUE(buffer.MessageWasSent());
  EXPECT_EQ(rig.uncachedElement->bounces, 1u);
  ASSERT_EQ(rig.sim.injected.size(), 1u);
  EXPECT_EQ(rig.sim.injected[0].get(), m.get());
  // Nothing is queued on the element: nothing to match or fire.
  EXPECT_TRUE(rig.uncachedElement->receivedMessages.empty());
  EXPECT_TRUE(rig.uncachedElement->PendingMessagesList().empty());

  // Its destination still has no place: the next delivery bounces again.
  MessageBuffer again;
  // Re-sends the very message that was reinjected; since nothing made room for its destination, it
  // bounces again, giving bounces 2 and a second injected entry that is still the original object.
  sender->SendBufferedMessage(rig.uncachedElement, &again, rig.sim.injected[0]);
  EXPECT_TRUE(again.MessageWasSent());
  EXPECT_EQ(rig.uncachedElement->bounces, 2u);
  ASSERT_EQ(rig.sim.injected.size(), 2u);
  EXPECT_EQ(rig.sim.injected[1].get(), m.get());
}

TEST(Uncached, DirectDeliveryTakesTheSameWay) {
  MachineRig rig(Tiny());
  rig.Finalize();
  TrellisMessageRef a = NewValueMessage(rig.Element(0, 0), rig.Element(1, 0), 1);
  TrellisMessageRef b = NewValueMessage(rig.Element(0, 0), rig.Element(1, 0), 2);
  // MagicReceive and plain ReceiveMessage both bounce at once, and reinjection keeps call order: a
  // first, then b.
  rig.uncachedElement->MagicReceive(a);
  rig.uncachedElement->ReceiveMessage(b);  // a plain message as it is
  EXPECT_EQ(rig.uncachedElement->bounces, 2u);
  ASSERT_EQ(rig.sim.injected.size(), 2u);
  EXPECT_EQ(rig.sim.injected[0].get(), a.get());
  EXPECT_EQ(rig.sim.injected[1].get(), b.get());
  EXPECT_TRUE(rig.uncachedElement->receivedMessages.empty());
}

// A message routed to the element's input port (its destination was evicted
// after the message was prepared) takes the same way: it is bounced at once,
// never kept for the element's receive phase, matched or fired.
TEST(Uncached, AMessageAtAnInputPortBouncesAndNothingFires) {
  MachineRig rig(Tiny());
  rig.Finalize();
  Endpoint* sender = rig.StoreBufferAt(0, 0);
  TrellisMessageRef m = NewValueMessage(sender, rig.Element(1, 0));
  MessageBuffer buffer;
  // Port 1 is the input port that NewValueMessage addresses, so this reaches the element through
  // its input rather than the element itself.
  sender->SendBufferedMessage(rig.uncachedElement->GetInput(1), &buffer, m);
  EXPECT_TRUE(buffer.MessageWasSent());
  EXPECT_EQ(rig.uncachedElement->bounces, 1u);
  ASSERT_EQ(rig.sim.injected.size(), 1u);
  EXPECT_EQ(rig.sim.injected[0].get(), m.get());
  EXPECT_TRUE(rig.uncachedElement->PendingMessagesList().empty());
  // Three cycles give any receive, match or fire phase a chance to run; bounces staying at 1 shows
  // the message was not handled a second time.
  for (int i = 0; i < 3; i++) rig.Cycle();
  EXPECT_TRUE(rig.uncachedElement->receivedMessages.empty());
  EXPECT_TRUE(rig.uncachedElement->fireQueue.empty());
  EXPECT_EQ(rig.uncachedElement->bounces, 1u);
}

// Runs without Finalize: the element is registered with the simulator and the substrate as soon as
// the rig is built.
TEST(Uncached, NewInstancesStartOnTheUncachedElement) {
  MachineRig rig(Tiny());
  EXPECT_EQ(rig.sim.UncachedElement(), static_cast<OspreyProcessingElement*>(rig.uncachedElement));
  // Looking up the maximum column and row in the substrate yields the uncached element.
  EXPECT_EQ(rig.substrate->Get(Location(Location::MAX_COLUMN, Location::MAX_ROW)),
            static_cast<AbstractProcessingElement*>(rig.uncachedElement));
}

// Each send to the cluster or the domain, and a direct ReceiveMessage on the domain, must abort
// with the quoted text.
TEST(UncachedDeathTest, NothingMaySendToTheUncachedClusterOrDomain) {
  MachineRig rig(Tiny());
  rig.Finalize();
  Endpoint* sender = rig.StoreBufferAt(0, 0);
  TrellisMessageRef m = NewValueMessage(sender, rig.Element(1, 0));
  MessageBuffer b1, b2;
  EXPECT_DEATH(sender->SendBufferedMessage(rig.uncachedCluster, &b1, m), "nothing may send to the uncached cluster");
  EXPECT_DEATH(sender->SendBufferedMessage(rig.uncachedDomain, &b2, m), "nothing may send to the uncached domain");
  EXPECT_DEATH(rig.uncachedDomain->ReceiveMessage(m), "nothing may send to the uncached domain");
}
