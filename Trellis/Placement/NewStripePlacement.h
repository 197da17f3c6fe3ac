#pragma once
// "stripe": "dfs" with the instruction list's order instead of the walk.
#include "Trellis/Placement/NewDfsPlacement.h"

class NewStripePlacement : public NewDfsPlacement {
 public:
  explicit NewStripePlacement(PlacementSimulator* simulator) : NewDfsPlacement(simulator) {}
  NewStripePlacement(Component* parent, PlacementSimulator* simulator) : NewDfsPlacement(parent, simulator) {}
  ~NewStripePlacement() override {}

  void DoInitialPlacement(SimpleSimulator::Application* application) override;

 protected:
  const char* StrategyName() const override { return "stripe"; }
};
