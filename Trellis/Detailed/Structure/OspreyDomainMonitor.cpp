// The definitions of OspreyDomainMonitor.h. Samples, at the end of every
// cycle, the busiest domain of the grid.
#include "Trellis/Detailed/Structure/OspreyDomainMonitor.h"

#include "Core/Domain.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"

// The maxima record is created once and reused for every substrate attached later, so domains
// always share a single pointer with the monitor.
OspreyDomainMonitor::OspreyDomainMonitor(Component* parent, const std::string& name)
    : ClockedComponent(parent, name), sendsPerCycle(TwoResolutionBuckets::Standard()),
      averageSendsPerCycle(0), medianSendsPerCycle(0),
      executionConflictsPerCycle(TwoResolutionBuckets::Standard()), averageExecutionConflictsPerCycle(0),
      medianExecutionConflictsPerCycle(0), substrate(nullptr), attached(nullptr),
      maxima(std::make_shared<OspreyDomain::CycleMaxima>()) {
  AddStat(&sendsPerCycle, "sendsPerCycle");
  AddStat(&averageSendsPerCycle, "averageSendsPerCycle");
  AddStat(&medianSendsPerCycle, "medianSendsPerCycle");
  AddStat(&executionConflictsPerCycle, "executionConflictsPerCycle");
  AddStat(&averageExecutionConflictsPerCycle, "averageExecutionConflictsPerCycle");
  AddStat(&medianExecutionConflictsPerCycle, "medianExecutionConflictsPerCycle");
  // The monitor reschedules itself every cycle with Schedule(1) in DoEndCycle; this keeps that
  // from counting as scheduled work.
  CountAsScheduled(false);
}

OspreyDomainMonitor::~OspreyDomainMonitor() {}

OspreySubstrate* OspreyDomainMonitor::GetSubstrate() const {
  // The lookup is cached in the mutable substrate. When the root is not a SimpleSimulator, or its
  // substrate is not an OspreySubstrate, the result is null and the lookup is retried on the next
  // call.
  if (substrate == nullptr) {
    SimpleSimulator* root = dynamic_cast<SimpleSimulator*>(GetDomain());
    if (root != nullptr) substrate = dynamic_cast<OspreySubstrate*>(root->substrate);
  }
  return substrate;
}

void OspreyDomainMonitor::Compute() {
  // Each average is the histogram sum over the number of sampled cycles. For example, sends of 3,
  // 0 and 3 over three cycles give 2.0.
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

void OspreyDomainMonitor::Attach(const OspreySubstrate* s) {
  // A grid sampled before: its domains stop raising this record.
  if (attached != nullptr) {
    // Only domains still holding this monitor's record are cleared; a domain given another record
    // keeps it.
    for (const std::vector<OspreyDomain*>& column : attached->domains)
      for (OspreyDomain* d : column)
        if (d != nullptr && d->GetCycleMaxima() == maxima.get()) d->SetCycleMaxima(nullptr);
  }
  attached = s;
  const Counter now = GetDomain()->CurrentCycle;
  *maxima = OspreyDomain::CycleMaxima();
  maxima->StartCycle(now);
  // The domain grid has one column per cluster column of each substrate column. For example, 2
  // substrate columns of 3 cluster columns give 6 domain columns.
  const uint32_t columns = s->clusterColumns * s->substrateColumns;
  const uint32_t rows = s->clusterRows * s->substrateRows;
  for (uint32_t column = 0; column < columns; ++column) {
    const std::vector<OspreyDomain*>& grid = s->domains[column];
    for (uint32_t row = 0; row < rows; ++row) {
      OspreyDomain* d = grid[row];
      TRELLIS_ASSERT(d != nullptr);
      // Seeding with counts the domains already hold keeps sends and conflicts recorded earlier in
      // the attaching cycle.
      maxima->NoteSends(now, d->SentThisCycle());
      maxima->NoteConflicts(now, d->ExecutionConflictsThisCycle());
      d->SetCycleMaxima(maxima);
    }
  }
}

bool OspreyDomainMonitor::DoEndCycle() {
  const OspreySubstrate* s = GetSubstrate();
  TRELLIS_ASSERT(s != nullptr);
  // Attaches on the first sampled cycle and again whenever the substrate returned changes.
  if (s != attached) Attach(s);
  const Counter now = GetDomain()->CurrentCycle;
  // SendsIn and ConflictsIn give 0 when no domain noted anything this cycle, so a quiet cycle is
  // sampled as 0 rather than as the last busy cycle's count.
  sendsPerCycle.Increment(maxima->SendsIn(now));
  executionConflictsPerCycle.Increment(maxima->ConflictsIn(now));
  Schedule(1);
  return true;
}
