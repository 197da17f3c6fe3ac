#pragma once
// Every placement strategy that osprey builds by name: one row each, a name
// and its maker. This table is the one way a strategy is reached by name
// (-sim/dynamicPlacement, the hand placement's secondary placer): a strategy
// is added as a row here, and its object file is then named by the program
// (a registration at file scope alone would be dropped from the static
// library).
#include <cstddef>
#include <string>

class Component;
class OspreyPlacementStrategy;
class PlacementSimulator;

struct PlacementStrategyRow {
  const char* name;
  // A new strategy, a child of parent (its name is the strategy's own).
  OspreyPlacementStrategy* (*make)(Component* parent, PlacementSimulator* simulator);
};

// The rows, in the order -sim/dynamicPlacement documents them.
extern const PlacementStrategyRow kPlacementStrategies[];
extern const std::size_t kPlacementStrategyCount;

// The strategy of that name (exact, case-sensitive) built with that parent
// and simulator, or null when no row has that name.
OspreyPlacementStrategy* CreatePlacementStrategyByName(const std::string& name, Component* parent,
                                                       PlacementSimulator* simulator);
