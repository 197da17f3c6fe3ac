#include "Trellis/Placement/ExpPlacement6.h"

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

void ExpPlacement6::ThreadLocation::Next() {
  if (!ExpWalk::Bump(virtNumber1, virtDegree1)) return;
  if (!ExpWalk::Bump(pe.row, geometry.domainRows)) return;
  if (!ExpWalk::Bump(pe.column, geometry.domainColumns)) return;
  if (!ExpWalk::Bump(virtNumber2, virtDegree2)) return;
  NextDomain();
}

// ---- The strategy -------------------------------------------------------------------------

ExpPlacement6::ExpPlacement6(PlacementSimulator* simulator) : ExpWalkPlacement(simulator, "placement") {
  RequireInstructionCopies("exp6");
}

ExpPlacement6::ExpPlacement6(Component* parent, PlacementSimulator* simulator)
    : ExpWalkPlacement(parent, simulator, "placement") {
  RequireInstructionCopies("exp6");
}

void ExpPlacement6::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("exp6");
  const uint32_t slices = simulator->VirtualInstructionSlices();
  if (slices == 0)
    SIM_CRASH("placement \"exp6\" needs at least one instruction slice (-sim/PE/virtualInstructionSlices is 0)");
  const PlacementGeometry g = Geometry();
  // A walker is made when its instance number is first placed.
  const uint32_t virtualInstructions = VirtualInstructions();
  OspreySubstrate* const grid = substrate;
  if (!threadLocations.HasMaker())
    threadLocations.SetMaker([=](uint32_t t) {
      return ThreadLocation(static_cast<int32_t>(t), virtualInstructions, slices, grid, g);
    });
  // One layout for every application: sized to the largest so far.
  const int n = static_cast<int>(application->instructions->instructions.size());
  layout->Reset(std::max(n, layout->SizeOfVectors()));
}
