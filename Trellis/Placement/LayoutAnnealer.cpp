// STAND-IN until the annealer's own unit replaces this file (see the header).
#include "Trellis/Placement/LayoutAnnealer.h"

#include "Util/SimOutput.h"

LayoutAnnealer::LayoutAnnealer(PlacementSimulator* s, Layout* l, LayoutCostModel* c, Profile* p)
    : simulator(s), layout(l), costModel(c), profile(p) {}

LayoutAnnealer::~LayoutAnnealer() {}

// Asked for annealing, the stand-in ends the run rather than skip it.
void LayoutAnnealer::Anneal() {
  SIM_CRASH("The layout annealer (-sim/dynamicPlacement/anneal) is not built yet");
}
