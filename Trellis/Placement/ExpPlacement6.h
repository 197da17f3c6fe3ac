#pragma once
// "exp6": as "exp4" without the doSnake option (always snake), walking
// virtNumber1, PE row, PE column, virtNumber2, domain column, domain row,
// clusters: virtualInstructions consecutive placements fill one PE before
// the walk moves down the domain's column of PEs. Also registered by name,
// for the hand placement's secondary placer.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Placement/ExpPlacementCommon.h"
#include "Trellis/Placement/ExpWalkPlacement.h"
#include "Trellis/Placement/ThreadCursors.h"

class ExpPlacement6 : public ExpWalkPlacement<ExpPlacement6> {
 public:
  class ThreadLocation : public ExpWalk::Walker {
   public:
    // Always in snake order (doSnake is there for ExpWalkPlacement's maker).
    ThreadLocation(int32_t thread, uint32_t virtDegree1, uint32_t virtDegree2, OspreySubstrate* substrate,
                   const PlacementGeometry& geometry, bool doSnake = true)
        : Walker(thread, virtDegree1, virtDegree2, substrate, geometry, doSnake) {}

    // One odometer step: virtNumber1, PE row, PE column, virtNumber2, domain
    // column, domain row, then the snake step.
    void Next();
  };

  explicit ExpPlacement6(PlacementSimulator* simulator);
  ExpPlacement6(Component* parent, PlacementSimulator* simulator);
  ~ExpPlacement6() override {}

  void DoInitialPlacement(SimpleSimulator::Application* application) override;

  // The walker of each instance number placed so far.
  ThreadCursors<ThreadLocation> threadLocations;
};
