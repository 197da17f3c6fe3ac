#pragma once
// Samples, at the end of every cycle, the busiest domain of the grid: the
// largest count of routed messages and the largest count of execution
// conflicts that a single domain saw in the cycle, one histogram of each over
// the run. It changes nothing in the machine and never keeps the simulation
// alive.
#include <cstdint>
#include <memory>
#include <string>

#include "Core/BasicHistogram.h"
#include "Core/ClockedComponent.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Util/Types.h"

class OspreySubstrate;

class OspreyDomainMonitor : public ClockedComponent {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

  // parent: the simulator. The substrate sampled is the one given by
  // SetSubstrate, else the root's (when the root is the detailed simulator).
  OspreyDomainMonitor(Component* parent, const std::string& name);
  ~OspreyDomainMonitor() override;

  void SetSubstrate(OspreySubstrate* s) { substrate = s; }
  OspreySubstrate* GetSubstrate() const;

  void Compute() override;
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* messages) override;
  // Samples the cycle and schedules the monitor for the next one.
  bool DoEndCycle() override;

  Histogram sendsPerCycle;
  float averageSendsPerCycle;
  Counter medianSendsPerCycle;
  Histogram executionConflictsPerCycle;
  float averageExecutionConflictsPerCycle;
  Counter medianExecutionConflictsPerCycle;

 private:
  // Hands the record of cycle maxima to every domain of the sampled grid
  // (once per substrate), seeded with the counts the domains already hold.
  void Attach(const OspreySubstrate* s);

  mutable OspreySubstrate* substrate;
  const OspreySubstrate* attached;
  std::shared_ptr<OspreyDomain::CycleMaxima> maxima;
};
