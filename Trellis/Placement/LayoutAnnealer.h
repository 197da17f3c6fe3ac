#pragma once
// STAND-IN: the layout annealer is built by its own unit later; until then
// Anneal() ends the run with a message saying so. The later unit replaces this file and
// LayoutAnnealer.cpp, keeping the constructor and Anneal().
class Layout;
class LayoutCostModel;
class PlacementSimulator;
class Profile;

class LayoutAnnealer {
 public:
  LayoutAnnealer(PlacementSimulator* simulator, Layout* layout, LayoutCostModel* costModel, Profile* profile);
  virtual ~LayoutAnnealer();

  virtual void Anneal();

  PlacementSimulator* simulator;
  Layout* layout;
  LayoutCostModel* costModel;
  Profile* profile;
};
