#pragma once
// A per-cycle statistics hook of the detailed simulator ("fineStats"): the
// simulator calls Collect at the start of its per-cycle work. It registers
// no statistic (its histogram is kept for a finer collection that does not
// exist yet), so it prints nothing.
#include <cstdint>

#include "Core/BasicHistogram.h"
#include "Core/Component.h"

class OspreyFineStats : public Component {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

  // The component "fineStats" under the simulator.
  explicit OspreyFineStats(Component* simulator);
  ~OspreyFineStats() override;

  void Compute() override {}
  void Collect() override {}

  Component* simulator;
  Histogram queueLength;
};
