// The definitions of ExpPlacement4.h. "exp4", osprey's default placement.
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
  // Each Bump that returns true carries into the next digit, and the first that returns false ends
  // the step. A carry out of virtNumber1 moves the walker to the next domain.
  if (!ExpWalk::Bump(virtNumber2, virtDegree2)) return;
  if (!ExpWalk::Bump(pe.column, geometry.domainColumns)) return;
  if (!ExpWalk::Bump(pe.row, geometry.domainRows)) return;
  if (!ExpWalk::Bump(virtNumber1, virtDegree1)) return;
  NextDomain();
}

// ---- The strategy -------------------------------------------------------------------------

ExpPlacement4::ExpPlacement4(PlacementSimulator* simulator) : ExpWalkPlacement(simulator, "placement") {
  // Both constructors declare the same options and the same copy requirement.
  DeclareOptions();
}

ExpPlacement4::ExpPlacement4(Component* parent, PlacementSimulator* simulator)
    : ExpWalkPlacement(parent, simulator, "placement") {
  DeclareOptions();
}

// doSnake defaults to 1; DoInitialPlacement passes it to StartWalks.
void ExpPlacement4::DeclareOptions() {
  AddOption(&doSnake, "doSnake", 1);
  RequireInstructionCopies("exp4");
}

void ExpPlacement4::DoInitialPlacement(SimpleSimulator::Application* application) {
  StartWalks(application, "exp4", doSnake);
}
