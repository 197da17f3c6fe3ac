/*
 * Tests the mesh network switch through a MeshRig. It covers the parity rule that orders a
 * message's two productive directions, the order and settings of the switch's ports, the links
 * between neighbours, routing across the mesh hop by hop, local delivery by destination class,
 * behaviour when output queues fill, and the per-switch schedule priority. Routing tests inject a
 * message at a chosen cycle with the rig's injector and step the simulator. They then read which
 * switch holds the message, what each receiver got and in which cycle, and the output statistics.
 * The output ports of one class report to the same stats object from the options, so their counts
 * add up over the whole mesh.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "MeshRig.h"

using namespace meshtest;

namespace {

// First is the direction tried first and second is the fallback. Second is Local when only one
// productive direction exists, and both are Local at the destination cluster.
typedef OspreyNetworkSwitch::DirectionPair Pair;

// ---- The direction rule ----

struct DirectionCase {
  // Switch row and column, then destination row and column. WhichDirection takes Locations as
  // (column, row), so the loop swaps them when building.
  uint32_t r, c, dr, dc;
  // The cycle in which the switch routes the message.
  Cycle t;
  OspreyNetworkDirection first, second;
};

// A message tries the vertical direction first when row + column + cycle is odd and the horizontal
// one when it is even. At (2, 3) in cycle 10 the sum is 15, odd, so South then West; in cycle 11
// it is 16, so West then South.
TEST(NetworkSwitchDirection, ParityChoosesWhichProductiveDirectionComesFirst) {
  const DirectionCase cases[] = {
      // The worked example: (2, 3) in cycle 10 (odd sum) for (5, 1), then cycle 11.
      {2, 3, 5, 1, 10, South, West},
      {2, 3, 5, 1, 11, West, South},
      {2, 3, 0, 5, 10, North, East},
      {2, 3, 0, 5, 11, East, North},
      // Same row: one direction in either parity.
      {2, 3, 2, 0, 10, West, Local},
      {2, 3, 2, 0, 11, West, Local},
      {2, 3, 2, 7, 10, East, Local},
      {2, 3, 2, 7, 11, East, Local},
      // Same column.
      {2, 3, 4, 3, 10, South, Local},
      {2, 3, 0, 3, 11, North, Local},
      // Own cluster.
      {2, 3, 2, 3, 10, Local, Local},
      {0, 0, 0, 0, 1, Local, Local},
      // Only the lowest bit of the sum counts.
      {0, 0, 1, 1, 0xffffffffffffffffull, South, East},
  };
  for (const DirectionCase& k : cases) {
    const Pair p = OspreyNetworkSwitch::WhichDirection(Location(k.c, k.r), Location(k.dc, k.dr), k.t);
    EXPECT_EQ(p.first, k.first) << "at (" << k.r << "," << k.c << ") to (" << k.dr << "," << k.dc << ") t=" << k.t;
    EXPECT_EQ(p.second, k.second) << "at (" << k.r << "," << k.c << ") to (" << k.dr << "," << k.dc << ") t=" << k.t;
  }
}

// The values are pinned because directions index per-direction arrays such as the configuration's
// switchOutputs. Local is 5, past DIRECTION_COUNT, so it is never a valid index there.
TEST(NetworkSwitchDirection, NamesAndOpposites) {
  EXPECT_EQ(North, 0u);
  EXPECT_EQ(South, 1u);
  EXPECT_EQ(East, 2u);
  EXPECT_EQ(West, 3u);
  EXPECT_EQ(DIRECTION_COUNT, 4u);
  EXPECT_EQ(Local, 5u);
  EXPECT_STREQ(OspreyNetworkDirectionToString(West), "West");
  EXPECT_STREQ(OspreyNetworkDirectionToString(Local), "Local");
  EXPECT_EQ(OppositeDirection(North), South);
  EXPECT_EQ(OppositeDirection(East), West);
}

// ---- Ports and wiring ----

TEST(NetworkSwitchPorts, ElevenInputsAndOutputsInServiceAndCreationOrder) {
  // The rig has 4 columns and 6 rows, and At takes (column, row). Each cluster owns a 2 by 2 block
  // of domains, so cluster (1, 2) owns domain columns 2-3 and rows 4-5.
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(1, 2);
  SwitchConfiguration* cfg = s->GetSwitchConfiguration();
  ASSERT_NE(cfg, nullptr);

  const std::vector<ClockedInputPort*>& in = s->RegisteredInputs();
  // Three local inputs, four links and four domains; this vector's order is the order in which the
  // switch serves them.
  ASSERT_EQ(in.size(), 11u);
  EXPECT_EQ(in[0], s->GetStoreBufferInput());
  EXPECT_EQ(in[1], s->GetL1DataCacheInput());
  EXPECT_EQ(in[2], s->GetL2DataCacheInput());
  EXPECT_EQ(in[3], s->GetSwitchInput(North));
  EXPECT_EQ(in[4], s->GetSwitchInput(South));
  EXPECT_EQ(in[5], s->GetSwitchInput(East));
  EXPECT_EQ(in[6], s->GetSwitchInput(West));
  // Domains of cluster (1, 2) in the order they were added: column outer.
  EXPECT_EQ(in[7], s->GetDomainInput(Location(2, 4)));
  EXPECT_EQ(in[8], s->GetDomainInput(Location(2, 5)));
  EXPECT_EQ(in[9], s->GetDomainInput(Location(3, 4)));
  EXPECT_EQ(in[10], s->GetDomainInput(Location(3, 5)));
  const char* inNames[] = {"StoreBufferInput", "L1Input", "L2Input", "SwitchInput", "SwitchInput", "SwitchInput",
                           "SwitchInput", "DomainInput", "DomainInput", "DomainInput", "DomainInput"};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(in[i]->Name(), inNames[i]);
    EXPECT_EQ(in[i]->Parent(), s);
    const BoundedClockedInputPort* b = dynamic_cast<const BoundedClockedInputPort*>(in[i]);
    ASSERT_NE(b, nullptr);
    // Only the link inputs, indices 3 to 6, delay a message by a cycle; the others hand it over in
    // the cycle it arrives.
    EXPECT_EQ(b->Delay(), (i >= 3 && i <= 6) ? 1u : 0u) << inNames[i];
    EXPECT_EQ(b->AcceptsPerCycle().MaxUsePerCycle(), 4u);
    // The seven fixed inputs are scheduled externally and the domain inputs are not.
    EXPECT_EQ(b->GetDoScheduleExternally(), i < 7) << inNames[i];
  }

  // Outputs: the children of the switch that are output ports, in order.
  std::vector<std::string> outNames;
  std::vector<DeadlockResistantQueuedOutputPort*> outs;
  // Scanning the children also pins the creation order of the outputs, which differs from the
  // input order: L1, then L2, then store buffer.
  for (Component* c : s->Children())
    if (DeadlockResistantQueuedOutputPort* o = dynamic_cast<DeadlockResistantQueuedOutputPort*>(c)) {
      outNames.push_back(o->Name());
      outs.push_back(o);
    }
  const std::vector<std::string> expected = {"L1Output",     "l2Output",     "StoreBufferOutput", "SwitchOutput",
                                             "SwitchOutput", "SwitchOutput", "SwitchOutput",      "DomainOutput",
                                             "DomainOutput", "DomainOutput", "DomainOutput"};
  EXPECT_EQ(outNames, expected);
  SwitchConfigurationOptions* o = rig.options->switchConfigurationOptions;
  // With no options passed to the rig, every output gets these queue, buffer, rate and deadlock
  // settings.
  for (DeadlockResistantQueuedOutputPort* p : outs) {
    EXPECT_EQ(p->QueueLength(), 1000000000u);
    EXPECT_EQ(p->Buffers().size(), 4u);
    EXPECT_EQ(p->InPerCycle(), 4u);
    EXPECT_EQ(p->DeadlockThreshold(), 10000000u);
  }
  EXPECT_EQ(s->GetL1DataCacheOutput()->Stats(), o->L1DataCacheOutputStats());
  EXPECT_EQ(s->GetL2DataCacheOutput()->Stats(), o->L2DataCacheOutputStats());
  EXPECT_EQ(s->GetStoreBufferOutput()->Stats(), o->StoreBufferOutputStats());
  for (OspreyNetworkDirection d : {North, South, East, West}) {
    EXPECT_EQ(s->GetSwitchOutput(d)->Stats(), o->SwitchOutputStats());
    // The configuration's direction-indexed arrays hold the same ports the getters return.
    EXPECT_EQ(s->GetSwitchOutput(d), cfg->switchOutputs[d]);
    EXPECT_EQ(s->GetSwitchInput(d), cfg->switchInputs[d]);
  }
  EXPECT_EQ(s->GetDomainOutput(Location(3, 5))->Stats(), o->DomainOutputStats());
  // A domain's receiver is the cluster that owns it.
  EXPECT_EQ(s->GetDomainReceiver(Location(3, 5)), rig.ClusterAt(1, 2));
  // A location that is no domain of this cluster: null, and the look-up
  // does not disturb the service order.
  EXPECT_EQ(s->GetDomainInput(Location(0, 0)), nullptr);
  EXPECT_EQ(s->GetDomainOutput(Location(0, 0)), nullptr);
  EXPECT_EQ(s->RegisteredInputs().size(), 11u);
  // A fresh switch holds nothing and tracks resident messages, which later tests read through
  // ResidentMessages.
  EXPECT_EQ(s->Occupancy(), 0u);
  EXPECT_TRUE(s->TrackResidentMessages());
}

// A cluster may have tens of thousands of domains: each is found by its
// location however the domains were added (here in a scrambled order around
// the four that the rig gave the switch, so that the table grows toward
// lower columns and rows as well as higher ones), and a location that is
// none of them (a hole inside their rectangle, one just outside it) is not.
TEST(NetworkSwitchPorts, EachOfThousandsOfDomainsIsFoundByItsLocation) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(1, 2);
  Component* cluster = rig.ClusterAt(1, 2);
  const uint32_t kSide = 64;
  const auto own = [](const Location& l) { return l.column >= 2 && l.column <= 3 && l.row >= 4 && l.row <= 5; };
  // Some holes are (0, 0), (7, 0) and (1, 2), where column + 3 * row is 0 or 7.
  const auto hole = [&](const Location& l) { return !own(l) && (l.column + 3 * l.row) % 7 == 0; };
  std::vector<Location> added = {Location(2, 4), Location(2, 5), Location(3, 4), Location(3, 5)};
  for (uint32_t i = 0; i < kSide * kSide; ++i) {
    // 1237 is odd and so coprime with 4096, so k visits each of the 4096 cells exactly once; i = 0
    // gives k = 2000, which is column 31, row 16.
    const uint32_t k = (i * 1237u + 2000u) % (kSide * kSide);
    const Location l(k / kSide, k % kSide);
    if (own(l) || hole(l)) continue;
    s->AddDomain(l, cluster);
    added.push_back(l);
  }
  const std::vector<ClockedInputPort*>& in = s->RegisteredInputs();
  // The seven fixed inputs come first, then every domain input in the order it was added.
  ASSERT_EQ(in.size(), 7 + added.size());
  for (std::size_t i = 0; i < added.size(); ++i) {
    const Location& l = added[i];
    ASSERT_EQ(s->GetDomainInput(l), in[7 + i]) << l.column << "," << l.row;
    ASSERT_NE(s->GetDomainOutput(l), nullptr);
    ASSERT_EQ(s->GetDomainReceiver(l), cluster);
  }
  // The 66 by 66 scan covers the holes inside the block and the two columns and two rows just
  // outside it.
  for (uint32_t c = 0; c < kSide + 2; ++c)
    for (uint32_t r = 0; r < kSide + 2; ++r) {
      const Location l(c, r);
      // Cells that were added, including the cluster's own four, are skipped here because they
      // were checked above.
      if (c < kSide && r < kSide && !hole(l)) continue;
      ASSERT_EQ(s->GetDomainInput(l), nullptr) << c << "," << r;
      ASSERT_EQ(s->GetDomainReceiver(l), nullptr) << c << "," << r;
    }
  // Coordinates at the top of the uint32_t range must also miss.
  EXPECT_EQ(s->GetDomainInput(Location(0xFFFFFFFFu, 4)), nullptr);
  EXPECT_EQ(s->GetDomainInput(Location(2, 0xFFFFFFFFu)), nullptr);
}

// Edge switches have null neighbours on their outer sides. A linked side returns the neighbour's
// input that faces back, so East of (0, 0) is the West input of (1, 0).
TEST(NetworkSwitchPorts, NeighboursAreLinkedAndTheMeshDoesNotWrap) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* corner = rig.At(0, 0);
  EXPECT_EQ(corner->GetSwitch(North), nullptr);
  EXPECT_EQ(corner->GetSwitch(West), nullptr);
  EXPECT_EQ(corner->GetSwitch(East), rig.At(1, 0)->GetSwitchInput(West));
  EXPECT_EQ(corner->GetSwitch(South), rig.At(0, 1)->GetSwitchInput(North));
  OspreyNetworkSwitch* far = rig.At(3, 5);
  EXPECT_EQ(far->GetSwitch(South), nullptr);
  EXPECT_EQ(far->GetSwitch(East), nullptr);
  EXPECT_EQ(far->GetSwitch(North), rig.At(3, 4)->GetSwitchInput(South));
}

// Directions 4 and 5 are rejected by each setter and getter with std::out_of_range, and the exact
// message text is pinned.
TEST(NetworkSwitchPorts, ADirectionOfFourOrMoreIsOutOfRange) {
  MeshRig rig(1, 1);
  OspreyNetworkSwitch* s = rig.At(0, 0);
  try {
    s->SetSwitch(DIRECTION_COUNT, nullptr);
    FAIL() << "no error";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "vector [] access out of range");
  }
  EXPECT_THROW(s->GetSwitchInput(Local), std::out_of_range);
  EXPECT_THROW(s->GetSwitchOutput(static_cast<OspreyNetworkDirection>(4)), std::out_of_range);
  EXPECT_THROW(s->SetSwitchOutput(Local, nullptr), std::out_of_range);
}

// ---- Routing across the mesh ----

// The switches the message visits, with the cycle in which each routes it.
struct Trip {
  // Each entry is the cycle that was run and the (column, row) of the switch that held the message
  // after it.
  std::vector<std::pair<Cycle, std::pair<uint32_t, uint32_t>>> hops;
};

// Steps the rig one cycle at a time until the receiver has a message or the cycle passes limit,
// and records each switch the message enters.
Trip Follow(MeshRig& rig, Receiver* end, Cycle limit) {
  Trip t;
  std::vector<std::pair<uint32_t, uint32_t>> last;
  while (end->got.empty() && rig.sim.CurrentCycle <= limit) {
    const Cycle c = rig.sim.CurrentCycle;
    rig.sim.DoCycle();
    std::vector<std::pair<uint32_t, uint32_t>> h = rig.Holding();
    // An entry is added only when the set of holders changes to a non-empty one. A message that
    // waits in one switch, or is between switches, adds nothing, and only one switch may hold it
    // at a time.
    if (h != last && !h.empty()) {
      EXPECT_EQ(h.size(), 1u);
      t.hops.emplace_back(c, h[0]);
    }
    last = h;
  }
  return t;
}

TEST(NetworkSwitchRouting, TheWorkedExampleCrossesTheMeshByTheParityRule) {
  MeshRig rig(4, 6);
  // From the switch at row 2, column 3, routed in cycle 10, to an instance
  // in domain (2, 10) of cluster row 5, column 1.
  TrellisMessageRef m = rig.Message(rig.instance, 1, 5, 2, 10);
  MessageBuffer* b = nullptr;
  // Cluster (3, 2) is row 2, column 3, so this is the worked example from the direction cases.
  rig.injector->At(10, [&] { b = rig.injector->Send(rig.At(3, 2)->GetStoreBufferInput(), m); });
  Trip t = Follow(rig, rig.ClusterAt(1, 5), 40);
  ASSERT_TRUE(b->MessageWasSent());
  // 10: odd, South; 12: even, West; 14: odd, South; 16: even, West;
  // 18: odd, South; 20: local.
  const std::vector<std::pair<Cycle, std::pair<uint32_t, uint32_t>>> expected = {
      {10, {3, 2}}, {12, {3, 3}}, {14, {2, 3}}, {16, {2, 4}}, {18, {1, 4}}, {20, {1, 5}}};
  EXPECT_EQ(t.hops, expected);
  ASSERT_EQ(rig.ClusterAt(1, 5)->got.size(), 1u);
  EXPECT_EQ(rig.ClusterAt(1, 5)->got[0], MessageConstRef(m));
  // Delivery comes one cycle after the local route in cycle 20.
  EXPECT_EQ(rig.ClusterAt(1, 5)->cycles[0], 21u);
  // Five hops and the local delivery: six departures, nothing left inside.
  EXPECT_EQ(rig.options->RoutedMessages(), 6u);
  EXPECT_EQ(rig.TotalOccupancy(), 0u);
  for (OspreyNetworkSwitch* s : rig.order) EXPECT_TRUE(s->ResidentMessages().empty());
  SwitchConfigurationOptions* o = rig.options->switchConfigurationOptions;
  // Five sends went over links in four different switches but land in one stats object.
  EXPECT_EQ(o->SwitchOutputStats()->MessagesSent(), 5u);
  EXPECT_EQ(o->DomainOutputStats()->MessagesSent(), 1u);
}

TEST(NetworkSwitchRouting, ASameRowDestinationTakesItsOneDirectionInEveryParity) {
  MeshRig rig(4, 6);
  TrellisMessageRef m = rig.Message(rig.memoryInterface, 0, 2);
  rig.injector->At(7, [&] { rig.injector->Send(rig.At(3, 2)->GetL2DataCacheInput(), m); });
  Trip t = Follow(rig, rig.StoreBufferAt(0, 2), 40);
  const std::vector<std::pair<Cycle, std::pair<uint32_t, uint32_t>>> expected = {
      {7, {3, 2}}, {9, {2, 2}}, {11, {1, 2}}, {13, {0, 2}}};
  EXPECT_EQ(t.hops, expected);
  EXPECT_EQ(rig.StoreBufferAt(0, 2)->cycles, std::vector<Cycle>{14});
  EXPECT_EQ(rig.options->RoutedMessages(), 4u);
  EXPECT_EQ(rig.TotalOccupancy(), 0u);
}

class HopTime : public ::testing::TestWithParam<unsigned> {};

TEST_P(HopTime, EveryHopTakesOnePlusTheLinkDelay) {
  const unsigned delay = GetParam();
  MeshRig rig(4, 6, {{"-sim/switch/routing/linkDelay", std::to_string(delay)}});
  EXPECT_EQ(rig.options->switchConfigurationOptions->GetLinkDelay(), delay);
  // From (3, 0) to (1, 5) is 2 columns plus 5 rows, so 7 hops; the local route makes the eighth
  // entry.
  TrellisMessageRef m = rig.Message(rig.instance, 1, 5, 3, 11);
  rig.injector->At(10, [&] { rig.injector->Send(rig.At(3, 0)->GetStoreBufferInput(), m); });
  Trip t = Follow(rig, rig.ClusterAt(1, 5), 200);
  // Seven hops, whichever way the parities send it; each hop leaves a
  // switch for a neighbour (minimal).
  ASSERT_EQ(t.hops.size(), 8u);
  for (std::size_t i = 0; i < t.hops.size(); ++i) {
    // With delay 2 the hops come in cycles 10, 13, 16 and so on, and delivery comes in 10 + 7 * 3
    // + 1 = 32.
    EXPECT_EQ(t.hops[i].first, 10 + i * (1 + delay)) << "hop " << i;
    if (i > 0) {
      const auto& a = t.hops[i - 1].second;
      const auto& b = t.hops[i].second;
      const uint32_t dist = (a.first > b.first ? a.first - b.first : b.first - a.first) +
                            (a.second > b.second ? a.second - b.second : b.second - a.second);
      EXPECT_EQ(dist, 1u);
      // Columns stay in 1..3 and the row never falls, so each hop is productive whichever parity
      // applies.
      EXPECT_LE(b.first, 3u);
      EXPECT_GE(b.first, 1u);
      EXPECT_GE(b.second, a.second);  // never away from row 5
    }
  }
  EXPECT_EQ(rig.ClusterAt(1, 5)->cycles, std::vector<Cycle>{10 + 7 * (1 + delay) + 1});
  EXPECT_EQ(rig.options->RoutedMessages(), 8u);
  EXPECT_EQ(rig.TotalOccupancy(), 0u);
}

// Delay 0 makes a hop take one cycle.
INSTANTIATE_TEST_SUITE_P(LinkDelays, HopTime, ::testing::Values(0u, 1u, 2u, 5u));

// ---- Local delivery by class ----

TEST(NetworkSwitchLocal, EachDestinationClassLeavesThroughItsOwnPort) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(2, 1);
  SwitchConfigurationOptions* o = rig.options->switchConfigurationOptions;
  struct Case {
    TrellisNetworkedComponent* dst;
    Receiver* receiver;
    OutputPortStats* stats;
  } cases[] = {
      {rig.instance, rig.ClusterAt(2, 1), o->DomainOutputStats()},
      {rig.memoryInterface, rig.StoreBufferAt(2, 1), o->StoreBufferOutputStats()},
      {rig.l1Side, rig.StoreBufferAt(2, 1), o->L1DataCacheOutputStats()},
      {rig.l2Side, rig.L2At(2, 1), o->L2DataCacheOutputStats()},
  };
  Cycle when = 5;
  Counter routed = 0;
  // Each case starts 3 cycles after the last so that deliveries never overlap. The store buffer
  // receives both the memory-interface and L1-side messages, but through different outputs, as the
  // stats show.
  for (const Case& k : cases) {
    const std::size_t before = k.receiver->got.size();
    const Counter sentBefore = k.stats->MessagesSent();
    TrellisMessageRef m = rig.Message(k.dst, 2, 1, 5, 3);
    // The lambda captures m by reference, and RunThrough runs it while m is still alive.
    rig.injector->At(when, [&] { rig.injector->Send(s->GetL1DataCacheInput(), m); });
    rig.RunThrough(when + 1);
    ASSERT_EQ(k.receiver->got.size(), before + 1) << k.dst->Name();
    EXPECT_EQ(k.receiver->got.back(), MessageConstRef(m));
    EXPECT_EQ(k.receiver->cycles.back(), when + 1);
    EXPECT_EQ(k.stats->MessagesSent(), sentBefore + 1) << k.dst->Name();
    EXPECT_EQ(rig.options->RoutedMessages(), ++routed);
    EXPECT_EQ(s->Occupancy(), 0u);
    when += 3;
  }
  EXPECT_EQ(o->DomainOutputStats()->MessagesSent(), 1u);
  EXPECT_EQ(o->StoreBufferOutputStats()->MessagesSent(), 1u);
  EXPECT_EQ(o->L1DataCacheOutputStats()->MessagesSent(), 1u);
  EXPECT_EQ(o->L2DataCacheOutputStats()->MessagesSent(), 1u);
}

TEST(NetworkSwitchLocal, AnInstanceMessageGoesToTheOutputOfItsOwnDomain) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(2, 1);
  TrellisMessageRef m = rig.Message(rig.instance, 2, 1, 4, 3);
  rig.injector->At(3, [&] { rig.injector->Send(s->GetStoreBufferInput(), m); });
  // Running only through cycle 3 leaves the routed message queued in its domain's output, still
  // counted as resident.
  rig.RunThrough(3);
  EXPECT_EQ(static_cast<QueuedOutputPort*>(s->GetDomainOutput(Location(4, 3)))->QueuedMessages(), 1u);
  // These are the cluster's other three domains, whose outputs stay empty.
  for (const Location& l : {Location(4, 2), Location(5, 2), Location(5, 3)})
    EXPECT_EQ(static_cast<QueuedOutputPort*>(s->GetDomainOutput(l))->QueuedMessages(), 0u);
  EXPECT_EQ(s->Occupancy(), 1u);
  EXPECT_EQ(s->ResidentMessages().count(MessageConstRef(m)), 1u);
}

// Wiring a domain location again replaces what it had: the look-ups and the
// delivery see only the newest port and receiver, and the other domains keep
// theirs.
TEST(NetworkSwitchLocal, WiringADomainAgainReplacesItsPortAndReceiver) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(2, 1);
  OutputPort* first = s->GetDomainOutput(Location(4, 3));
  OutputPort* other = s->GetDomainOutput(Location(5, 2));
  ASSERT_NE(first, other);
  // Location (4, 3) now shares the output of (5, 2) and is delivered to cluster (1, 1).
  s->SetDomainOutput(Location(4, 3), other);
  s->SetDomain(Location(4, 3), rig.ClusterAt(1, 1));
  EXPECT_EQ(s->GetDomainOutput(Location(4, 3)), other);
  EXPECT_EQ(s->GetDomainReceiver(Location(4, 3)), rig.ClusterAt(1, 1));
  EXPECT_EQ(s->GetDomainReceiver(Location(5, 2)), rig.ClusterAt(2, 1));
  EXPECT_EQ(s->GetDomainOutput(Location(5, 2)), other);
  // Rewiring adds no input.
  EXPECT_EQ(s->RegisteredInputs().size(), 11u);
  TrellisMessageRef m = rig.Message(rig.instance, 2, 1, 4, 3);
  rig.injector->At(3, [&] { rig.injector->Send(s->GetStoreBufferInput(), m); });
  rig.RunThrough(3);
  EXPECT_EQ(static_cast<QueuedOutputPort*>(other)->QueuedMessages(), 1u);
  EXPECT_EQ(static_cast<QueuedOutputPort*>(first)->QueuedMessages(), 0u);
}

TEST(NetworkSwitchLocal, ARefusingReceiverGetsTheMessageAgainUntilItTakesIt) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(0, 0);
  Receiver* l2 = rig.L2At(0, 0);
  l2->refuse = true;
  TrellisMessageRef m = rig.Message(rig.l2Side, 0, 0);
  rig.injector->At(2, [&] { rig.injector->Send(s->GetL2DataCacheInput(), m); });
  // The receiver is offered the message at least three times over cycles 2 to 6. RoutedMessages
  // stays 0 because a message counts only once it is taken.
  rig.RunThrough(6);
  EXPECT_GE(l2->offers, 3);
  EXPECT_TRUE(l2->got.empty());
  EXPECT_EQ(s->Occupancy(), 1u);
  EXPECT_EQ(rig.options->RoutedMessages(), 0u);
  l2->refuse = false;
  rig.RunThrough(8);
  ASSERT_EQ(l2->got.size(), 1u);
  EXPECT_EQ(rig.options->RoutedMessages(), 1u);
  EXPECT_EQ(s->Occupancy(), 0u);
}

using NetworkSwitchLocalDeathTest = ::testing::Test;

TEST(NetworkSwitchLocalDeathTest, ALocalMessageOfNoDeliverableClassEndsTheRun) {
  // In threadsafe style the death statement runs in a re-executed test binary, which is why the
  // rig is built inside it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MeshRig rig(2, 2);
        TrellisMessageRef m = rig.Message(rig.nothing, 1, 1);
        rig.injector->At(2, [&] { rig.injector->Send(rig.At(1, 1)->GetStoreBufferInput(), m); });
        rig.RunThrough(3);
      },
      "Assert");
}

TEST(NetworkSwitchLocalDeathTest, AnInstanceInADomainOfAnotherClusterEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MeshRig rig(2, 2);
        // Domain (0, 0) belongs to cluster (0, 0), not to (1, 1).
        TrellisMessageRef m = rig.Message(rig.instance, 1, 1, 0, 0);
        rig.injector->At(2, [&] { rig.injector->Send(rig.At(1, 1)->GetStoreBufferInput(), m); });
        rig.RunThrough(3);
      },
      "Assert");
}

// ---- Full queues ----

TEST(NetworkSwitchQueues, SecondChoiceWhenTheFirstIsFullRejectionWhenBothAreAndTheMessageIsOfferedAgain) {
  // A queue length of 1 means one message fills an output.
  MeshRig rig(4, 6, {{"-sim/switch/routing/outputPortQueueLength", "1"}});
  OspreyNetworkSwitch* s = rig.At(3, 2);
  QueuedOutputPort* south = static_cast<QueuedOutputPort*>(s->GetSwitchOutput(South));
  QueuedOutputPort* west = static_cast<QueuedOutputPort*>(s->GetSwitchOutput(West));
  // All three are for cluster (1, 5); in cycle 10 (odd at (2, 3)) South comes first.
  TrellisMessageRef a = rig.Message(rig.memoryInterface, 1, 5);
  TrellisMessageRef b = rig.Message(rig.memoryInterface, 1, 5);
  TrellisMessageRef c = rig.Message(rig.memoryInterface, 1, 5);
  MessageBuffer* cBuffer = nullptr;
  // c comes over the link from the north neighbour: due in cycle 10.
  rig.injector->At(9, [&] { cBuffer = rig.injector->Send(s->GetSwitchInput(North), c); });
  rig.injector->At(10, [&] {
    // The store-buffer and L1 inputs come before the North link input in service order, so a and b
    // are routed before c.
    rig.injector->Send(s->GetStoreBufferInput(), a);  // served first: South
    rig.injector->Send(s->GetL1DataCacheInput(), b);  // South full: West
  });
  rig.RunThrough(10);
  ASSERT_TRUE(cBuffer->MessageWasSent());  // the link took it on arrival
  ASSERT_EQ(south->QueuedMessages(), 1u);
  EXPECT_EQ(south->Queue().front().message, MessageConstRef(a));
  ASSERT_EQ(west->QueuedMessages(), 1u);
  EXPECT_EQ(west->Queue().front().message, MessageConstRef(b));
  // c found both full: rejected, and still held by its input port.
  EXPECT_EQ(s->Occupancy(), 2u);
  // This records the single rejection of c.
  EXPECT_EQ(s->RecentRejectionsPerCycle().Sum(), 1u);
  EXPECT_EQ(static_cast<BoundedClockedInputPort*>(s->GetSwitchInput(North))->HeldMessages(), 1u);
  // Next cycle the queues have drained into the buffers and c is offered
  // again and routed.
  rig.RunThrough(11);
  EXPECT_EQ(s->ResidentMessages().count(MessageConstRef(c)), 1u);
  rig.RunThrough(60);
  ASSERT_EQ(rig.StoreBufferAt(1, 5)->got.size(), 3u);
  // Each of the three makes 5 hops, 2 columns and 3 rows, plus the local route, so 6 routings
  // each.
  EXPECT_EQ(rig.options->RoutedMessages(), 3u * 6u);
  EXPECT_EQ(rig.TotalOccupancy(), 0u);
  EXPECT_EQ(static_cast<BoundedClockedInputPort*>(s->GetSwitchInput(North))->HeldMessages(), 0u);
}

TEST(NetworkSwitchQueues, ADomainInputRefusesArrivalsBeyondItsLimitInOneCycle) {
  MeshRig rig(2, 2);
  OspreyNetworkSwitch* s = rig.At(0, 0);
  ClockedInputPort* in = s->GetDomainInput(Location(1, 1));
  std::vector<MessageBuffer*> sent;
  rig.injector->At(4, [&] {
    // In a 2 by 2 rig, domain (1, 1) belongs to cluster (0, 0). Its input accepts four messages
    // per cycle, so the fifth send fails.
    for (int i = 0; i < 5; ++i) sent.push_back(rig.injector->Send(in, rig.Message(rig.memoryInterface, 0, 0)));
  });
  rig.RunThrough(4);
  ASSERT_EQ(sent.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(sent[i]->MessageWasSent()) << i;
  EXPECT_FALSE(sent[4]->MessageWasSent());
  EXPECT_EQ(s->Occupancy(), 4u);
}

TEST(NetworkSwitchQueues, InputsAreServedInRegistrationOrder) {
  MeshRig rig(4, 6);
  OspreyNetworkSwitch* s = rig.At(1, 2);
  const std::vector<ClockedInputPort*> in = s->RegisteredInputs();
  std::vector<MessageConstRef> msgs;
  // All the messages are for (1, 2)'s own memory interface, so all of them end up in the store
  // buffer output's queue.
  for (std::size_t i = 0; i < in.size(); ++i) msgs.push_back(rig.Message(rig.memoryInterface, 1, 2));
  // The link inputs deliver a cycle after they take a message.
  rig.injector->At(5, [&] {
    // The link inputs are sent a cycle early so that all eleven messages reach the switch in cycle
    // 6.
    for (std::size_t i = 3; i <= 6; ++i) rig.injector->Send(in[i], msgs[i]);
  });
  // The others in reverse order of service, all in cycle 6.
  rig.injector->At(6, [&] {
    for (std::size_t i = in.size(); i-- > 0;)
      if (i < 3 || i > 6) rig.injector->Send(in[i], msgs[i]);
  });
  rig.RunThrough(6);
  const QueuedOutputPort* out = static_cast<const QueuedOutputPort*>(s->GetStoreBufferOutput());
  // The queue order follows registration order, not the order of sending.
  ASSERT_EQ(out->QueuedMessages(), 11u);
  std::size_t i = 0;
  for (const auto& e : out->Queue()) {
    EXPECT_EQ(e.message, msgs[i]) << "position " << i;
    ++i;
  }
}

// ---- Priorities ----

TEST(NetworkSwitchPriority, EverySwitchDrawsAPriorityInItsStartPhaseTheSameInEveryRun) {
  // Recorded values for the 8 switches of a 4 by 2 rig, in rig.order.
  const int32_t first[] = {255, 5, 67, 18, 252, 64, 32, 210};
  std::vector<int32_t> runs[2];
  for (int run = 0; run < 2; ++run) {
    MeshRig rig(4, 2);
    rig.RunThrough(2);  // every component runs in the first cycle after set-up
    for (OspreyNetworkSwitch* s : rig.order) runs[run].push_back(s->SchedulePriority());
  }
  ASSERT_EQ(runs[0].size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(runs[0][i], first[i]) << i;
  // Two fresh rigs must draw identical priorities.
  EXPECT_EQ(runs[0], runs[1]);
}

}  // namespace
