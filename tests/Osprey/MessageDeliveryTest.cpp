// What the detailed simulator records of a delivered message: its latency,
// and its latency per hop (the latency over one more than the cluster hops
// between its ends, rounded down, whichever way the message went).
#include <gtest/gtest.h>

#include <cstdint>

#include "Core/StatsPrinter.h"
#include "Core/TheSimulator.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/OptionSet.h"

namespace {

// Each case's per-hop value is its latency divided by one more than the cluster hops, rounded
// down: (1, 6) to (7, 4) is 6 + 2 = 8 hops, so 45 / 9 = 5; one hop west gives 9 / 2 = 4.
TEST(OspreyMessageDelivery, LatencyPerHopIsTheLatencyOverTheClusterHopsPlusOne) {
  struct Case {
    const char* name;
    Cycle latency;
    Location srcCluster, dstCluster;
    uint64_t perHop;
  } cases[] = {
      {"inside one cluster", 10, Location(2, 1), Location(2, 1), 10},
      {"three hops east and south", 10, Location(0, 0), Location(2, 1), 2},
      {"three hops west and north", 10, Location(2, 1), Location(0, 0), 2},
      {"one hop west", 9, Location(5, 3), Location(4, 3), 4},
      {"a quotient without remainder", 45, Location(1, 6), Location(7, 4), 5},
      {"no latency", 0, Location(0, 0), Location(7, 7), 0},
  };
  // Statistics need an output printer; one is made only if nothing earlier in this process set it.
  if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
  OptionSet o;
  OspreySimulator* sim = new OspreySimulator(o, "sim");
  Osprey::theSimulator = sim;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The shared statistics are cleared per case, so each check sees that case's single sample as
    // both count and maximum.
    sim->messageLatency.Reset();
    sim->messageLatencyPerHop.Reset();
    TrellisMessageRef m(new TrellisMessage(TrellisValue::ConstRef(new TrellisDataValue(3, ValueTag(0, 0, 0))),
                                           OutputAddress(nullptr, 0), InputAddress(nullptr, 0)));
    m->metaData.srcFixedClusterLoc = k.srcCluster;
    m->metaData.dstFixedClusterLoc = k.dstCluster;
    // The delivery cycle minus the send cycle of 100 gives exactly the case's latency.
    m->metaData.sendCycle = 100;
    sim->CurrentCycle = 100 + k.latency;
    sim->RecordMessageDelivery(m, nullptr);
    EXPECT_TRUE(m->metaData.latencyCounted);
    EXPECT_EQ(m->metaData.receiveCycle, 100 + k.latency);
    EXPECT_EQ(sim->messageLatency.ItemCount(), 1u);
    EXPECT_EQ(sim->messageLatency.Max(), k.latency);
    EXPECT_EQ(sim->messageLatencyPerHop.ItemCount(), 1u);
    // With zero latency the quotient is zero whatever the distance.
    EXPECT_EQ(sim->messageLatencyPerHop.Max(), k.perHop);
  }
}

}  // namespace
