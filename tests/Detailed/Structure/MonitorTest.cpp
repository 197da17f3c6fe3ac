// The domain monitor: one sample of each per-cycle maximum over the domain
// grid, and its statistics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MachineRig.h"

using namespace ospreyrig;

namespace {

Geometry Small() {
  Geometry g;
  g.substrateColumns = 2;
  g.substrateRows = 1;
  g.clusterColumns = 2;
  g.clusterRows = 2;
  g.domainColumns = 1;
  g.domainRows = 1;
  return g;  // 4 by 2 domains of one element each
}

void Conflicts(OspreyDomain* d, unsigned n) {
  for (unsigned i = 0; i < n; ++i) d->RecordExecutionConflict();
}

}  // namespace

TEST(DomainMonitor, StatisticsInOrderAndNotCountedAsScheduled) {
  MachineRig rig(Small());
  OspreyDomainMonitor* m = rig.monitor;
  EXPECT_EQ(m->FullName(), "sim/DomainMonitor");
  EXPECT_EQ(rig.substrate->ospreyDomainMonitor, m);
  std::vector<std::string> names;
  for (const StatsContainer::AbstractStat* s : m->Stats()) names.push_back(s->Name() + "/" + s->Description());
  const std::vector<std::string> expected = {
      "sendsPerCycle/sendsPerCycle",
      "averageSendsPerCycle/averageSendsPerCycle",
      "medianSendsPerCycle/medianSendsPerCycle",
      "executionConflictsPerCycle/executionConflictsPerCycle",
      "averageExecutionConflictsPerCycle/averageExecutionConflictsPerCycle",
      "medianExecutionConflictsPerCycle/medianExecutionConflictsPerCycle"};
  EXPECT_EQ(names, expected);
  EXPECT_FALSE(m->CountAsScheduled());
}

TEST(DomainMonitor, BeforeAnySampleAveragesAreNotANumberAndMediansZero) {
  MachineRig rig(Small());
  rig.monitor->Compute();
  EXPECT_TRUE(std::isnan(rig.monitor->averageSendsPerCycle));
  EXPECT_TRUE(std::isnan(rig.monitor->averageExecutionConflictsPerCycle));
  EXPECT_EQ(rig.monitor->medianSendsPerCycle, 0u);
  EXPECT_EQ(rig.monitor->medianExecutionConflictsPerCycle, 0u);
}

TEST(DomainMonitor, EachCycleAddsTheLargestCountOfAnyDomain) {
  MachineRig rig(Small());
  OspreyDomainMonitor* m = rig.monitor;
  struct Cycle {
    std::vector<std::pair<Location, unsigned>> conflicts;
    std::vector<std::pair<Location, unsigned>> sends;
    uint64_t maxConflicts, maxSends;
  };
  const std::vector<Cycle> cycles = {
      {{{Location(3, 1), 3}, {Location(0, 0), 2}, {Location(1, 1), 1}}, {}, 3, 0},
      {{}, {}, 0, 0},
      {{{Location(0, 0), 1}}, {{Location(2, 0), 4}, {Location(3, 1), 1}}, 1, 4},
      {{{Location(1, 0), 2}, {Location(2, 1), 5}}, {}, 5, 0},
  };
  uint64_t sumConflicts = 0, sumSends = 0;
  for (std::size_t i = 0; i < cycles.size(); ++i) {
    SCOPED_TRACE(i);
    rig.sim.CurrentCycle = 10 + i;
    for (const auto& c : cycles[i].conflicts) Conflicts(rig.DomainAt(c.first.column, c.first.row), c.second);
    for (const auto& s : cycles[i].sends)
      for (unsigned k = 0; k < s.second; ++k) rig.DomainAt(s.first.column, s.first.row)->RecordRoutedMessage({});
    EXPECT_TRUE(m->DoEndCycle());
    sumConflicts += cycles[i].maxConflicts;
    sumSends += cycles[i].maxSends;
    EXPECT_EQ(m->executionConflictsPerCycle.ItemCount(), i + 1);
    EXPECT_EQ(m->sendsPerCycle.ItemCount(), i + 1);
    EXPECT_EQ(m->executionConflictsPerCycle.Sum(), sumConflicts);
    EXPECT_EQ(m->sendsPerCycle.Sum(), sumSends);
  }
  EXPECT_EQ(m->executionConflictsPerCycle.Max(), 5u);
  EXPECT_EQ(m->executionConflictsPerCycle.Min(), 0u);
  m->Compute();
  EXPECT_FLOAT_EQ(m->averageExecutionConflictsPerCycle, 9.0f / 4.0f);
  EXPECT_FLOAT_EQ(m->averageSendsPerCycle, 1.0f);
  // Samples 0, 1, 3, 5: the median bucket is the one that reaches half.
  EXPECT_EQ(m->medianExecutionConflictsPerCycle, 1u);
}

TEST(DomainMonitor, ASingleDomainMachineSamplesThatDomain) {
  Geometry one;
  one.substrateColumns = one.substrateRows = one.clusterColumns = one.clusterRows = 1;
  one.domainColumns = one.domainRows = 1;
  MachineRig rig(one);
  rig.sim.CurrentCycle = 1;
  Conflicts(rig.DomainAt(0, 0), 7);
  rig.monitor->DoEndCycle();
  EXPECT_EQ(rig.monitor->executionConflictsPerCycle.Sum(), 7u);
  EXPECT_EQ(rig.monitor->executionConflictsPerCycle.ItemCount(), 1u);
}

TEST(DomainMonitor, ASampleOfFiveHundredOrMoreLandsInTheLastBucketWithItsFullValue) {
  MachineRig rig(Small());
  for (Cycle c = 1; c <= 2; ++c) {
    rig.sim.CurrentCycle = c;
    Conflicts(rig.DomainAt(2, 1), 650);
    rig.monitor->DoEndCycle();
  }
  rig.monitor->Compute();
  EXPECT_EQ(rig.monitor->executionConflictsPerCycle.Sum(), 1300u);
  EXPECT_FLOAT_EQ(rig.monitor->averageExecutionConflictsPerCycle, 650.0f);
  EXPECT_EQ(rig.monitor->medianExecutionConflictsPerCycle, 500u);
  std::string text;
  rig.monitor->executionConflictsPerCycle.ToString(text);
  EXPECT_EQ(text.find("      500["), 0u) << text;
}

TEST(DomainMonitor, RunsEveryCycleWithoutKeepingTheRunAlive) {
  MachineRig rig(Small());
  rig.Finalize();
  rig.Cycle();  // cycle 1: nothing is scheduled yet
  for (uint64_t i = 1; i <= 5; ++i) {
    rig.Cycle();
    EXPECT_EQ(rig.monitor->executionConflictsPerCycle.ItemCount(), i);
    EXPECT_EQ(rig.monitor->sendsPerCycle.ItemCount(), i);
  }
  // Only the monitor (and nothing counted) is left in the schedule once the
  // machine is idle: it never counts as work.
  EXPECT_EQ(rig.sim.ScheduledComponentCount(), 0u) << "something keeps the idle rig alive";
}

TEST(DomainMonitorDeathTest, NothingSendsToTheMonitor) {
  MachineRig rig(Small());
  ClockedComponent::MessageVector pending;
  EXPECT_DEATH(rig.monitor->DoReceive(&pending), "nothing sends messages to the domain monitor");
}

// The domains raise the cycle's maxima as they count: counts made before the
// first sample are seen, counts made after a sample of the same cycle are
// not (the next cycle starts from zero), and a sample reads only the domain
// grid, never a domain outside it.
TEST(DomainMonitor, RunningMaximaMatchAScanOfEveryDomain) {
  MachineRig rig(Small());
  OspreyDomainMonitor* m = rig.monitor;
  rig.sim.CurrentCycle = 3;
  Conflicts(rig.DomainAt(1, 0), 4);  // before the monitor has ever sampled
  m->DoEndCycle();
  EXPECT_EQ(m->executionConflictsPerCycle.Sum(), 4u);
  Conflicts(rig.DomainAt(1, 0), 9);  // after the sample, in the same cycle
  rig.sim.CurrentCycle = 4;
  Conflicts(rig.DomainAt(0, 1), 2);
  Conflicts(rig.DomainAt(1, 0), 1);
  m->DoEndCycle();
  EXPECT_EQ(m->executionConflictsPerCycle.Sum(), 4u + 2u);
  rig.sim.CurrentCycle = 6;  // a cycle in which nothing counted
  m->DoEndCycle();
  EXPECT_EQ(m->executionConflictsPerCycle.Sum(), 6u);
  EXPECT_EQ(m->executionConflictsPerCycle.ItemCount(), 3u);
  EXPECT_EQ(m->executionConflictsPerCycle.Min(), 0u);
  // A domain that is not on the grid is not sampled.
  OspreyDomain* outside = MakeChild<OspreyDomain>(&rig.sim, rig.domainOptions, "outside");  // lives with the tree
  rig.sim.CurrentCycle = 7;
  Conflicts(outside, 30);
  Conflicts(rig.DomainAt(3, 1), 1);
  m->DoEndCycle();
  EXPECT_EQ(m->executionConflictsPerCycle.Max(), 4u);
  EXPECT_EQ(m->executionConflictsPerCycle.Sum(), 7u);
}
