#pragma once
// The base of the strategies that fix a home PE for every instance before
// the run ("file", "randomSpreading", "randomPacking"): a subclass fills the
// layout in DoInitialPlacement and hands it to DeclareInstructionLayout;
// this class loads an instance onto its home whenever the interconnect needs
// it, evicting a resident of a full home.
#include "Trellis/Placement/OspreyPlacementStrategy.h"

class StaticPlacement : public OspreyPlacementStrategy {
 public:
  StaticPlacement(PlacementSimulator* simulator, const std::string& name)
      : OspreyPlacementStrategy(simulator, name) {}
  StaticPlacement(Component* parent, PlacementSimulator* simulator, const std::string& name)
      : OspreyPlacementStrategy(parent, simulator, name) {}
  ~StaticPlacement() override {}

  void DoInitialPlacement(SimpleSimulator::Application* application) override = 0;
  // Marks the instance placed and answers its home (row 0, column 0 for an
  // instance without one, which becomes its home), with a victim when the
  // home holds exactly virtualInstructions instances; always a compulsory
  // load.
  void RequestPlacement(PlacementRequest::ConstRef req) override;
};
