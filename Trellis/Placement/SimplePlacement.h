#pragma once
// "simple": walks the grid as "trivial" does but only records a home for
// every instance (the walk position's PE); instances start on the uncached
// PE and are loaded onto their home the first time they are needed. Never
// evicts.
#include <map>

#include "Trellis/Placement/OspreyPlacementStrategy.h"

class SimplePlacement : public OspreyPlacementStrategy {
 public:
  explicit SimplePlacement(PlacementSimulator* simulator);
  SimplePlacement(Component* parent, PlacementSimulator* simulator);
  ~SimplePlacement() override {}

  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  // ALREADY_PRESENT for an instance on a grid PE; else its home, marked
  // placed: COMPULSORY_LOAD_REQUIRED the first time, CAPACITY_LOAD_REQUIRED
  // after.
  using OspreyPlacementStrategy::RequireInstruction;
  RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                   Location& newLocation, OspreyInstructionState*& oldInstruction) override;
  // The home (row 0, column 0 for an instance without one) and no victim.
  void PlaceInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m, Location& newLocation,
                        OspreyInstructionState*& oldInstruction);

  // This strategy's own homes (the base's map stays empty).
  std::map<OspreyInstructionState*, Location> homes;
};
