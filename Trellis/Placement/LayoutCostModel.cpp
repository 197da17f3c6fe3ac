// STAND-IN until the cost model's own unit replaces this file (see the header).
#include "Trellis/Placement/LayoutCostModel.h"

LayoutCostModel::LayoutCostModel(Component* parent, PlacementSimulator* s, Layout* l, Layout* worst, Profile* p,
                                 const std::string& name)
    : Component(parent, name), simulator(s), layout(l), worstCaseLayout(worst), profile(p) {}

LayoutCostModel::~LayoutCostModel() {}
