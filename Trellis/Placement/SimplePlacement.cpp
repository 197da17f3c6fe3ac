// The definitions of SimplePlacement.h. "simple".
#include "Trellis/Placement/SimplePlacement.h"

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/PlacementWalk.h"
#include "Util/Assert.h"

namespace {
// Where the uncached element stands, outside every grid.
Location UncachedLocation() { return Location(Location::MAX_COLUMN, Location::MAX_ROW); }
}

// Both constructors refuse a null simulator, because DoInitialPlacement dereferences it for the
// placement base.
SimplePlacement::SimplePlacement(PlacementSimulator* simulator) : OspreyPlacementStrategy(simulator, "placement") {
  TRELLIS_ASSERT(simulator != nullptr);
}

SimplePlacement::SimplePlacement(Component* parent, PlacementSimulator* simulator)
    : OspreyPlacementStrategy(parent, simulator, "placement") {
  TRELLIS_ASSERT(simulator != nullptr);
}

void SimplePlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("simple");
  SimpleSimulator* base = simulator->PlacementBase();
  // Every instance starts attached to this PE. RequireInstruction compares against the same PE to
  // tell a loaded instance from one still waiting for its home.
  AbstractProcessingElement* uncached = GetPE(UncachedLocation());
  const std::vector<Instruction*>& code = application->instructions->instructions;
  RequireCopiesMadeAtSetUp("placement \"simple\"", code.size(), "instances");
  // Each instruction k of each instance number r has its instance allocated or found. Its home is
  // only recorded here, not loaded.
  PlacementWalk::Walk(Geometry(), VirtualInstructions(), static_cast<uint32_t>(code.size()), base->replicateInsts,
                      [&](uint32_t k, uint32_t r, const Location& position) {
                        OspreyInstructionState* state = dynamic_cast<OspreyInstructionState*>(
                            base->GetOrAllocateInstructionInstance(code[k], application->applicationID, r));
                        TRELLIS_ASSERT(state != nullptr);
                        // The home is the walk position's element.
                        homes[state] = position;
                        // Attaching to the uncached PE at set-up is what makes the first
                        // RequireInstruction of every instance load it.
                        state->AttachToProcessingElement(uncached);
                      });
}

void SimplePlacement::PlaceInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef&,
                                       Location& newLocation, OspreyInstructionState*& oldInstruction) {
  // emplace keeps an existing home and inserts a default Location only for an instance without
  // one, which then stays that instance's home.
  newLocation = homes.emplace(inst, Location()).first->second;
  oldInstruction = nullptr;
}

OspreyPlacementStrategy::RequestResult SimplePlacement::RequireInstruction(OspreyInstructionState* inst,
                                                                           const TrellisMessageConstRef& m,
                                                                           Location& newLocation,
                                                                           OspreyInstructionState*& oldInstruction) {
  // Any PE other than the uncached one counts as present, whether or not it is the home.
  if (inst->currentProcessingElement != GetPE(UncachedLocation())) return ALREADY_PRESENT;
  // Captured before this placement marks the instance placed, so the first load reports compulsory
  // and any later load reports capacity.
  const bool placedBefore = inst->placedInGrid;
  PlaceInstruction(inst, m, newLocation, oldInstruction);
  inst->Place();
  PrintTrace(CurrentCycle(), inst->thread, newLocation);
  return placedBefore ? CAPACITY_LOAD_REQUIRED : COMPULSORY_LOAD_REQUIRED;
}
