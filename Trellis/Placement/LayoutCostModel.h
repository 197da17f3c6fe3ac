#pragma once
// The layout cost model: one number for a layout, lower being better, the
// weighted sum of cost components each divided by its value on the
// worst-case layout. It evaluates the current layout from scratch, prices a
// proposed change without applying it, and follows accepted changes.
//
// Every combination writes its six lines ("CombineContentions():" and five
// values) to the simulator's out channel (SimOutput::Print), and Compute,
// run at every statistics printing, writes "COMPUTE" before its block.
#include <cstdio>
#include <string>

#include "Core/Component.h"
#include "Trellis/Placement/DataSharingCostComponents.h"
#include "Trellis/Placement/NetworkCostComponents.h"

class Layout;
class LayoutChange;
class PlacementSimulator;
class Profile;

class LayoutCostModel : public Component {
 public:
  LayoutCostModel(Component* parent, PlacementSimulator* simulator, Layout* layout, Layout* worstCaseLayout,
                  Profile* profile, const std::string& name);
  ~LayoutCostModel() override;

  // Recalculates the five current components and combines them.
  double CalculateCurrentCost();
  // Combines the current components' values; recalculates nothing.
  double CurrentCost();
  double HypotheticalNewCost(const LayoutChange& chg);
  // Brings the current components to the layout after chg; called before
  // the layout applies chg.
  void UpdateCurrentCost(const LayoutChange& chg);
  void PrintCost(FILE* f);
  double CombineContentions(double networkLatency, double networkBandwidth, double minPingPongData,
                            double maxPingPongData, double peContention);
  void Compute() override;

  NetworkLatencyCostComponent netLatency;
  NetworkBandwidthCostComponent netBandwidth;
  MinPingPongDataCostComponent minData;
  MaxPingPongDataCostComponent maxData;
  PeContentionCostComponent peContention;
  NetworkLatencyCostComponent wcNetLatency;
  NetworkBandwidthCostComponent wcNetBandwidth;
  MinPingPongDataCostComponent wcMinData;
  MaxPingPongDataCostComponent wcMaxData;
  PeContentionCostComponent wcPeContention;
  double wcNetLatencyVal;
  double wcNetBandwidthVal;
  double wcMinDataVal;
  double wcMaxDataVal;
  double wcPeContentionVal;
  double cost;

  PlacementSimulator* simulator;
  Layout* layout;
  Layout* worstCaseLayout;
  Profile* profile;
};
