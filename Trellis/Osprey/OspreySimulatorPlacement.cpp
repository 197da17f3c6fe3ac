// The steps of the detailed simulator that choose and run the placement
// strategy, and the geometry and instruction store it places into.
#include <string>

#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Placement/LayoutAnnealer.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/PlacementStrategyTable.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

// ---- Placement -------------------------------------------------------------------------------------------

void OspreySimulator::SetupPlacementStrategy() {
  // The strategy name comes from dynamicPlacementStrategy.
  const std::string& name = dynamicPlacementStrategy;
  OspreyPlacementStrategy* strategy = CreatePlacementStrategyByName(name, this, this);
  // The factory gives null for an unknown name, which ends the run with that name.
  if (strategy == nullptr) SIM_CRASH("Illegal placment strategy: %s\n", name.c_str());
  TRELLIS_ASSERT(strategy != nullptr);
  placementStrategy = strategy;
  // Needs the substrate object, so this runs after it is made in BuildComponents but before the
  // grid is filled.
  placementStrategy->Initialize(GetSubstrate());
}

void OspreySimulator::RunPlacementPeriod() {
  const Cycle period = placementStrategy->period;
  // A period of 0 turns the periodic step off; otherwise it runs on every cycle that is a multiple
  // of the period, including cycle 0, so period 100 runs it on cycles 0, 100, 200 and so on.
  if (period != 0 && CurrentCycle % period == 0) placementStrategy->Periodic();
}

void OspreySimulator::SetupApplications() {
  // Lines skipped from the profile are reported once, before any application is placed.
  placementStrategy->profile->ReportSkippedLines();
  for (Application* application : applications) {
    Regression::EndIfSignalled();
    // Each application is placed and, when useAnnealer is set, annealed in turn, with a check for
    // a recorded signal both before and after placement.
    placementStrategy->DoInitialPlacement(application);
    Regression::EndIfSignalled();
    if (useAnnealer) {
      // useAnnealer requires that the strategy has an annealer.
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

// This and VirtualInstructionSlices read the shared element options, so CreateSharedOptions must
// already have run.
uint32_t OspreySimulator::VirtualInstructions() const {
  return processingElementOptions->virtualInstructions;
}

uint32_t OspreySimulator::VirtualInstructionSlices() const {
  return processingElementOptions->virtualInstructionSlices;
}
