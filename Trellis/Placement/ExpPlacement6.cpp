// The definitions of ExpPlacement6.h. "exp6".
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
  // Next works like an odometer. Each Bump moves one digit and returns true only when that digit
  // wraps to 0, so the next digit moves only on a carry. Example with virtDegree1 2 and domainRows
  // 3: virtNumber1 goes 0, 1, then back to 0 as pe.row goes from 0 to 1; after six steps pe.row
  // wraps and pe.column moves.
  if (!ExpWalk::Bump(virtNumber1, virtDegree1)) return;
  if (!ExpWalk::Bump(pe.row, geometry.domainRows)) return;
  if (!ExpWalk::Bump(pe.column, geometry.domainColumns)) return;
  if (!ExpWalk::Bump(virtNumber2, virtDegree2)) return;
  // This is reached only when all four inner digits have carried, so the walker leaves its domain
  // only after visiting each PE of it virtDegree1 × virtDegree2 times.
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
  // Snake is passed as true, so every exp6 walker made by StartWalks's maker turns at the row ends
  // and never steps diagonally.
  StartWalks(application, "exp6", true);
}
