// The steps of the detailed simulator that choose and run the placement
// strategy, and the geometry and instruction store it places into.
#include <string>

#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/TrivialPlacementStrategy.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"
#include "Trellis/Placement/ComboPlacement.h"
#include "Trellis/Placement/FilePlacement.h"
#include "Trellis/Placement/HandPlacement.h"
#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/NewStripePlacement.h"
#include "Trellis/Placement/RandomPlacement.h"
#include "Trellis/Placement/SimplePlacement.h"
#include "Trellis/Placement/ExpPlacement4.h"
#include "Trellis/Placement/ExpPlacement5.h"
#include "Trellis/Placement/ExpPlacement6.h"
#include "Trellis/Placement/LayoutAnnealer.h"
#include "Trellis/Profile/Profile.h"

// ---- Placement -------------------------------------------------------------------------------------------

void OspreySimulator::SetupPlacementStrategy() {
  const std::string& name = dynamicPlacementStrategy;
  OspreyPlacementStrategy* strategy = nullptr;
  if (name == "trivial") {
    strategy = new TrivialPlacementStrategy(this, this);
  } else if (name == "stripe") {
    strategy = new NewStripePlacement(this, this);
  } else if (name == "randomPacking") {
    strategy = new RandomPackingPlacement(this, this);
  } else if (name == "randomSpreading") {
    strategy = new RandomSpreadingPlacement(this, this);
  } else if (name == "dfs") {
    strategy = new NewDfsPlacement(this, this);
  } else if (name == "combo") {
    strategy = new ComboPlacement(this, this);
  } else if (name == "file") {
    strategy = new FilePlacement(this, this, layoutInputFileName);
  } else if (name == "simple") {
    strategy = new SimplePlacement(this, this);
  } else if (name == "exp4" || name == "exp5" || name == "exp6") {
    if (name == "exp4")
      strategy = new ExpPlacement4(this, this);
    else if (name == "exp5")
      strategy = new ExpPlacement5(this, this);
    else
      strategy = new ExpPlacement6(this, this);
  } else {
    // The hand placement is reached through the factory only; naming it here
    // keeps its registration in the program.
    if (name == "byhand" && !HandPlacementRegistered()) NotBuilt("Placement strategy", name);
    strategy = CreatePlacementStrategyByName(name, this, this);
  }
  if (strategy == nullptr) SIM_CRASH("Illegal placment strategy: %s\n", name.c_str());
  TRELLIS_ASSERT(strategy != nullptr);
  placementStrategy = strategy;
  placementStrategy->Initialize(GetSubstrate());
}

void OspreySimulator::RunPlacementPeriod() {
  const Cycle period = placementStrategy->period;
  if (period != 0 && CurrentCycle % period == 0) placementStrategy->Periodic();
}

void OspreySimulator::SetupApplications() {
  placementStrategy->profile->ReportSkippedLines();
  for (Application* application : applications) {
    placementStrategy->DoInitialPlacement(application);
    if (useAnnealer) {
      TRELLIS_ASSERT(placementStrategy->annealer != nullptr);
      placementStrategy->annealer->Anneal();
    }
  }
}

PlacementGeometry OspreySimulator::PlacementGrid() const {
  PlacementGeometry g;
  g.columns = substrateColumns;
  g.rows = substrateRows;
  g.clusterColumns = clusterColumns;
  g.clusterRows = clusterRows;
  g.domainColumns = domainColumns;
  g.domainRows = domainRows;
  return g;
}

uint32_t OspreySimulator::VirtualInstructions() const {
  return processingElementOptions->virtualInstructions;
}

uint32_t OspreySimulator::VirtualInstructionSlices() const {
  return processingElementOptions->virtualInstructionSlices;
}
