#pragma once
// STAND-IN: the weighted layout cost model is built by its own unit later;
// until then every strategy builds this placeholder, a child component
// "layoutCostModel" of the strategy that prices every layout at 0 and
// registers no statistics. The later unit replaces this file and
// LayoutCostModel.cpp, keeping the constructor.
#include <string>

#include "Core/Component.h"

class Layout;
class LayoutChange;
class PlacementSimulator;
class Profile;

class LayoutCostModel : public Component {
 public:
  LayoutCostModel(Component* parent, PlacementSimulator* simulator, Layout* layout, Layout* worstCaseLayout,
                  Profile* profile, const std::string& name);
  ~LayoutCostModel() override;

  PlacementSimulator* simulator;
  Layout* layout;
  Layout* worstCaseLayout;
  Profile* profile;
};
