#pragma once
// "exp4", osprey's default placement. Nothing is placed before the run; one
// walker per instance number is an odometer over the grid (cluster, domain
// in the cluster, PE in the domain, two virtual digits that make the walk
// revisit each PE). Each request puts the instance on the PE under the
// walker of its instance number, evicts a resident of a full PE, records the
// placement in the layout and advances the walker one step.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Placement/ExpPlacementCommon.h"
#include "Trellis/Placement/ExpWalkPlacement.h"
#include "Trellis/Placement/ThreadCursors.h"

class ExpPlacement4 : public ExpWalkPlacement<ExpPlacement4> {
 public:
  class ThreadLocation : public ExpWalk::Walker {
   public:
    // The walker of instance number `thread` at its start position.
    ThreadLocation(int32_t thread, uint32_t virtDegree1, uint32_t virtDegree2, OspreySubstrate* substrate,
                   const PlacementGeometry& geometry, bool doSnake)
        : Walker(thread, virtDegree1, virtDegree2, substrate, geometry, doSnake) {}

    // One odometer step: virtNumber2, PE column, PE row, virtNumber1, domain
    // column, domain row, then the cluster step.
    void Next();
  };

  explicit ExpPlacement4(PlacementSimulator* simulator);
  ExpPlacement4(Component* parent, PlacementSimulator* simulator);
  ~ExpPlacement4() override {}

  // Says how a walker is made (at the first placement of its instance
  // number) and sizes the layout to the largest application set up so far.
  void DoInitialPlacement(SimpleSimulator::Application* application) override;

  bool doSnake;
  // The walker of each instance number placed so far.
  ThreadCursors<ThreadLocation> threadLocations;

 private:
  void DeclareOptions();
};
