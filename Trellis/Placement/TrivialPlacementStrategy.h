#pragma once
// "trivial": attaches every instance of an application to a PE before the
// run, walking the grid domain by domain (PlacementWalk), pinned
// instructions to their pin; afterwards every request is ALREADY_PRESENT.
#include "Trellis/Placement/OspreyPlacementStrategy.h"

class TrivialPlacementStrategy : public OspreyPlacementStrategy {
 public:
  explicit TrivialPlacementStrategy(PlacementSimulator* simulator);
  TrivialPlacementStrategy(Component* parent, PlacementSimulator* simulator);
  ~TrivialPlacementStrategy() override {}

  // A pin outside the grid or a capacity of 0 ends the run with a message.
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  using OspreyPlacementStrategy::RequireInstruction;
  RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                   Location& newLocation, OspreyInstructionState*& oldInstruction) override;
};
