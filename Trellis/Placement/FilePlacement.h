#pragma once
// "file": the homes come from a layout file (the simulator's option
// "dynamicPlacement/inputFile"), read again for every application.
#include <string>

#include "Trellis/Placement/StaticPlacement.h"

class FilePlacement : public StaticPlacement {
 public:
  FilePlacement(PlacementSimulator* simulator, const std::string& layoutFileName);
  FilePlacement(Component* parent, PlacementSimulator* simulator, const std::string& layoutFileName);
  ~FilePlacement() override {}

  // Reads the file, ends the run when a line names a PE outside the grid,
  // and declares the homes.
  void DoInitialPlacement(SimpleSimulator::Application* application) override;

  std::string layoutFileName;
};
