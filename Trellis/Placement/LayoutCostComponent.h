#pragma once
// The interface of every cost component of the layout cost model: it prices
// one layout with the help of the instruction profile, keeps a current
// value, and evaluates a proposed change without applying it.
#include <cstdio>
#include <string>

#include "Core/Component.h"

class Layout;
class LayoutChange;
class PlacementSimulator;
class Profile;

class LayoutCostComponent : public Component {
 public:
  LayoutCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                      const std::string& name)
      : Component(parent, name), currLayout(layout), profile(profile), simulator(simulator) {}
  ~LayoutCostComponent() override {}

  // The value as last calculated or updated.
  virtual double CurrentValue() = 0;
  // Recalculates the value from the layout and the profile, keeps it and
  // returns it.
  virtual double CalculateCurrentValue() = 0;
  // Makes the current value the one the layout will have after chg; called
  // while the layout still holds the state before chg.
  virtual void UpdateCurrentValue(const LayoutChange& chg) = 0;
  virtual void Print(FILE* f) = 0;
  // The value the layout would have after chg; nothing changes.
  virtual double HypotheticalValue(const LayoutChange& chg) = 0;

  Layout* currLayout;
  Profile* profile;
  PlacementSimulator* simulator;
};
