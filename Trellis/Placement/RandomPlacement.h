#pragma once
// "randomSpreading" and "randomPacking": static strategies that draw a random
// PE for every instruction (seeded from the clock in seconds at every call),
// repack each domain with the depth-first binpacker and declare the homes.
#include <cstdint>

#include "Trellis/Placement/StaticPlacement.h"

class RandomPlacement : public StaticPlacement {
 public:
  RandomPlacement(PlacementSimulator* simulator, const std::string& name) : StaticPlacement(simulator, name) {}
  RandomPlacement(Component* parent, PlacementSimulator* simulator, const std::string& name)
      : StaticPlacement(parent, simulator, name) {}
  ~RandomPlacement() override {}

  // Column in [0, maxPeCol), row in [0, maxPeRow) for every instruction.
  void CreateRandomPlacementOverPes(int32_t maxPeCol, int32_t maxPeRow, SimpleSimulator::Application* application);

 protected:
  // Binpacks the layout and declares it.
  void PackAndDeclare(SimpleSimulator::Application* application);
};

// Draws over the whole grid.
class RandomSpreadingPlacement : public RandomPlacement {
 public:
  explicit RandomSpreadingPlacement(PlacementSimulator* simulator) : RandomPlacement(simulator, "placement") {}
  RandomSpreadingPlacement(Component* parent, PlacementSimulator* simulator)
      : RandomPlacement(parent, simulator, "placement") {}
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
};

// Draws over a corner block of domains just about large enough for the
// application at full occupancy, clipped to the grid of domains.
class RandomPackingPlacement : public RandomPlacement {
 public:
  explicit RandomPackingPlacement(PlacementSimulator* simulator) : RandomPlacement(simulator, "placement") {}
  RandomPackingPlacement(Component* parent, PlacementSimulator* simulator)
      : RandomPlacement(parent, simulator, "placement") {}
  void DoInitialPlacement(SimpleSimulator::Application* application) override;
  // The block drawn over for numInstrs instructions, in PEs.
  void PackingBlock(int32_t numInstrs, int32_t& maxPeCol, int32_t& maxPeRow) const;
};
