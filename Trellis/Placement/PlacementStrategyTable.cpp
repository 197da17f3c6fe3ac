// The definitions of PlacementStrategyTable.h. Every placement strategy that
// osprey builds by name.
#include "Trellis/Placement/PlacementStrategyTable.h"

#include "Trellis/Placement/ComboPlacement.h"
#include "Trellis/Placement/ExpPlacement4.h"
#include "Trellis/Placement/ExpPlacement5.h"
#include "Trellis/Placement/ExpPlacement6.h"
#include "Trellis/Placement/FilePlacement.h"
#include "Trellis/Placement/HandPlacement.h"
#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/NewStripePlacement.h"
#include "Trellis/Placement/RandomPlacement.h"
#include "Trellis/Placement/SimplePlacement.h"
#include "Trellis/Placement/TrivialPlacementStrategy.h"
#include "Util/NamedRows.h"

namespace {
// Builds a strategy of type T as a child of parent through MakeChild. One instantiation per row
// gives every row the same maker signature, so the table can hold plain function pointers.
template <class T>
OspreyPlacementStrategy* Make(Component* parent, PlacementSimulator* simulator) {
  return MakeChild<T>(parent, simulator);
}

// The file placement reads the layout named by "dynamicPlacement/inputFile".
OspreyPlacementStrategy* MakeFile(Component* parent, PlacementSimulator* simulator) {
  // The file strategy takes a third constructor argument, the layout file name the simulator
  // reports, so it needs its own maker instead of Make.
  return MakeChild<FilePlacement>(parent, simulator, simulator->LayoutInputFileName());
}
}  // namespace

const PlacementStrategyRow kPlacementStrategies[] = {
    {"exp4", &Make<ExpPlacement4>},
    {"exp5", &Make<ExpPlacement5>},
    {"exp6", &Make<ExpPlacement6>},
    {"trivial", &Make<TrivialPlacementStrategy>},
    {"simple", &Make<SimplePlacement>},
    {"dfs", &Make<NewDfsPlacement>},
    {"combo", &Make<ComboPlacement>},
    {"stripe", &Make<NewStripePlacement>},
    {"randomPacking", &Make<RandomPackingPlacement>},
    {"randomSpreading", &Make<RandomSpreadingPlacement>},
    {"file", &MakeFile},
    {"byhand", &Make<HandPlacement>},
};

// The count is taken with sizeof here, where the array's bound is known. The header declares the
// array without a bound, so code outside this file reads the row count from this constant.
const std::size_t kPlacementStrategyCount = sizeof kPlacementStrategies / sizeof kPlacementStrategies[0];

OspreyPlacementStrategy* CreatePlacementStrategyByName(const std::string& name, Component* parent,
                                                       PlacementSimulator* simulator) {
  const PlacementStrategyRow* row = FindNamedRow(kPlacementStrategies, name);
  // The maker is called only for a row that was found. An unknown name builds nothing and returns
  // null.
  return row == nullptr ? nullptr : row->make(parent, simulator);
}
