#include "Trellis/Placement/ExpPlacement4.h"

#include <algorithm>
#include <cstdio>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Placement/ExpPlacementCommon.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- The walker ---------------------------------------------------------------------------

void ExpPlacement4::ThreadLocation::Next() {
  if (!ExpWalk::Bump(virtNumber2, virtDegree2)) return;
  if (!ExpWalk::Bump(pe.column, geometry.domainColumns)) return;
  if (!ExpWalk::Bump(pe.row, geometry.domainRows)) return;
  if (!ExpWalk::Bump(virtNumber1, virtDegree1)) return;
  NextDomain();
}

// ---- The strategy -------------------------------------------------------------------------

ExpPlacement4::ExpPlacement4(PlacementSimulator* simulator) : ExpWalkPlacement(simulator, "placement") {
  DeclareOptions();
}

ExpPlacement4::ExpPlacement4(Component* parent, PlacementSimulator* simulator)
    : ExpWalkPlacement(parent, simulator, "placement") {
  DeclareOptions();
}

void ExpPlacement4::DeclareOptions() {
  AddOption(&doSnake, "doSnake", "doSnake", 1);
  RequireInstructionCopies("exp4");
}

void ExpPlacement4::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("exp4");
  const uint32_t slices = simulator->VirtualInstructionSlices();
  if (slices == 0)
    SIM_CRASH("placement \"exp4\" needs at least one instruction slice (-sim/PE/virtualInstructionSlices is 0)");
  const PlacementGeometry g = Geometry();
  // A walker is made when its instance number is first placed.
  const uint32_t virtualInstructions = VirtualInstructions();
  OspreySubstrate* const grid = substrate;
  const bool snake = doSnake;
  if (!threadLocations.HasMaker())
    threadLocations.SetMaker([=](uint32_t t) {
      return ThreadLocation(static_cast<int32_t>(t), virtualInstructions, slices, grid, g, snake);
    });
  // Every application's instructions are recorded in the one layout: it
  // grows to the largest application set up so far and never shrinks.
  const int n = static_cast<int>(application->instructions->instructions.size());
  layout->Reset(std::max(n, layout->SizeOfVectors()));
}
