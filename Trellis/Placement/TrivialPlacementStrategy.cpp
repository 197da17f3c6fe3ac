// The definitions of TrivialPlacementStrategy.h. "trivial".
#include "Trellis/Placement/TrivialPlacementStrategy.h"

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Placement/PlacementWalk.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

TrivialPlacementStrategy::TrivialPlacementStrategy(PlacementSimulator* simulator)
    : OspreyPlacementStrategy(simulator, "placement") {
  // Both constructors run the same check at construction time, before any application is placed.
  RequireInstructionCopies("trivial");
}

TrivialPlacementStrategy::TrivialPlacementStrategy(Component* parent, PlacementSimulator* simulator)
    : OspreyPlacementStrategy(parent, simulator, "placement") {
  RequireInstructionCopies("trivial");
}

void TrivialPlacementStrategy::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("trivial");
  SimpleSimulator* base = simulator->PlacementBase();
  const PlacementGeometry g = Geometry();
  const std::vector<Instruction*>& code = application->instructions->instructions;
  // Every pin must name an element of the grid before anything is placed.
  for (Instruction* instruction : code) {
    // Null entries and unpinned instructions are not checked.
    if (instruction == nullptr || !instruction->isPinned) continue;
    // Negative pins are rejected before the casts, since casting -1 to uint32_t would turn it into
    // a huge column or row. Location takes the column first.
    if (instruction->pinRow < 0 || instruction->pinColumn < 0 ||
        !g.Contains(Location(static_cast<uint32_t>(instruction->pinColumn), static_cast<uint32_t>(instruction->pinRow))))
      SIM_CRASH("placement \"trivial\": instruction %d is pinned to row %d, column %d, outside the grid of %u rows "
                "and %u columns",
                int(instruction->id), int(instruction->pinRow), int(instruction->pinColumn), g.TotalRows(),
                g.TotalColumns());
  }
  RequireCopiesMadeAtSetUp("placement \"trivial\"", code.size(), "instances");
  // The walk starts only after every pin has passed the check above, so a bad pin ends the run
  // before any instance is attached.
  PlacementWalk::Walk(g, VirtualInstructions(), static_cast<uint32_t>(code.size()), base->replicateInsts,
                      [&](uint32_t k, uint32_t r, const Location& position) {
                        Instruction* instruction = code[k];
                        OspreyInstructionState* state = dynamic_cast<OspreyInstructionState*>(
                            base->GetOrAllocateInstructionInstance(instruction, application->applicationID, r));
                        TRELLIS_ASSERT(state != nullptr);
                        // A pinned instruction ignores its walk position but still uses it up, so
                        // the next instruction does not move into that slot. With replicateInsts
                        // 3, all three instances of a pinned instruction land on the pin's PE.
                        const Location at =
                            instruction->isPinned
                                ? Location(static_cast<uint32_t>(instruction->pinColumn),
                                           static_cast<uint32_t>(instruction->pinRow))
                                : position;
                        // Instances are attached before the run, which is why RequireInstruction
                        // can answer ALREADY_PRESENT for every one.
                        GetPE(at)->AddInstruction(state);
                      });
}

OspreyPlacementStrategy::RequestResult TrivialPlacementStrategy::RequireInstruction(OspreyInstructionState*,
                                                                                    const TrellisMessageConstRef&,
                                                                                    Location&,
                                                                                    OspreyInstructionState*&) {
  // The output arguments are left untouched, because nothing is ever loaded.
  return ALREADY_PRESENT;
}
