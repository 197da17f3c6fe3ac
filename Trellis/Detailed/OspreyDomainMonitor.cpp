/*
 * Samples every domain of the substrate at the end of each cycle and keeps two histograms: the
 * largest count of sends, and the largest count of execution conflicts, that any one domain had in
 * that cycle. The substrate is found through the simulator on first use and cached. After each
 * sample the monitor schedules itself again one cycle ahead. It takes no messages. Compute turns
 * the histograms into means and medians, so it belongs after sampling, because it divides by the
 * number of samples taken.
 */
#include "Trellis/Detailed/OspreyDomainMonitor.h"

#include "Core/Domain.h"
#include "Trellis/Detailed/OspreyDomain.h"
#include "Trellis/Detailed/OspreySubstrate.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"

OspreyDomainMonitor::OspreyDomainMonitor(Component* parent, const std::string& name)
    : ClockedComponent(parent, name), sendsPerCycle(TwoResolutionBuckets(1, 100, 100, 500)),
      averageSendsPerCycle(0), medianSendsPerCycle(0),
      executionConflictsPerCycle(TwoResolutionBuckets(1, 100, 100, 500)), averageExecutionConflictsPerCycle(0),
      medianExecutionConflictsPerCycle(0), substrate(nullptr) {
  AddStat(&sendsPerCycle, "sendsPerCycle", "sendsPerCycle");
  AddStat(&averageSendsPerCycle, "averageSendsPerCycle", "averageSendsPerCycle");
  AddStat(&medianSendsPerCycle, "medianSendsPerCycle", "medianSendsPerCycle");
  AddStat(&executionConflictsPerCycle, "executionConflictsPerCycle", "executionConflictsPerCycle");
  AddStat(&averageExecutionConflictsPerCycle, "averageExecutionConflictsPerCycle",
          "averageExecutionConflictsPerCycle");
  AddStat(&medianExecutionConflictsPerCycle, "medianExecutionConflictsPerCycle",
          "medianExecutionConflictsPerCycle");
  CountAsScheduled(false);
}

OspreyDomainMonitor::~OspreyDomainMonitor() {}

OspreySubstrate* OspreyDomainMonitor::GetSubstrate() const {
  // substrate is filled lazily. If the domain is not a SimpleSimulator, or its substrate is not an
  // OspreySubstrate, it stays null and the lookup is retried on the next call.
  if (substrate == nullptr) {
    SimpleSimulator* root = dynamic_cast<SimpleSimulator*>(GetDomain());
    if (root != nullptr) substrate = dynamic_cast<OspreySubstrate*>(root->substrate);
  }
  return substrate;
}

void OspreyDomainMonitor::Compute() {
  // With no samples this divides zero by zero in double arithmetic, which gives a non-finite value
  // rather than a trap.
  averageSendsPerCycle =
      static_cast<float>(static_cast<double>(sendsPerCycle.Sum()) / static_cast<double>(sendsPerCycle.ItemCount()));
  averageExecutionConflictsPerCycle =
      static_cast<float>(static_cast<double>(executionConflictsPerCycle.Sum()) /
                         static_cast<double>(executionConflictsPerCycle.ItemCount()));
  medianSendsPerCycle = sendsPerCycle.Median();
  medianExecutionConflictsPerCycle = executionConflictsPerCycle.Median();
}

bool OspreyDomainMonitor::DoReceive(MessageVector* /*messages*/) {
  TRELLIS_ASSERT(0 && "nothing sends messages to the domain monitor");
  return false;
}

bool OspreyDomainMonitor::DoEndCycle() {
  const OspreySubstrate* s = GetSubstrate();
  TRELLIS_ASSERT(s != nullptr);
  uint64_t maxSends = 0;
  uint64_t maxConflicts = 0;
  // The grid of domains is indexed [column][row]. Its size is the product of the two column counts
  // by the product of the two row counts.
  const uint32_t columns = s->clusterColumns * s->substrateColumns;
  const uint32_t rows = s->clusterRows * s->substrateRows;
  for (uint32_t column = 0; column < columns; ++column) {
    const std::vector<OspreyDomain*>& grid = s->domains[column];
    for (uint32_t row = 0; row < rows; ++row) {
      const OspreyDomain* d = grid[row];
      TRELLIS_ASSERT(d != nullptr);
      const uint64_t sends = d->SentThisCycle();
      if (sends > maxSends) maxSends = sends;
      const uint64_t conflicts = d->ExecutionConflictsThisCycle();
      if (conflicts > maxConflicts) maxConflicts = conflicts;
    }
  }
  // The per-cycle maximum over all domains is recorded, not the sum: domains that send 3, 0 and 7
  // record 7.
  sendsPerCycle.Increment(maxSends);
  executionConflictsPerCycle.Increment(maxConflicts);
  // Rescheduling one cycle ahead keeps the sampling going every cycle.
  Schedule(1);
  return true;
}
