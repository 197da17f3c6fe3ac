// The definitions of NewStripePlacement.h. "stripe".
#include "Trellis/Placement/NewStripePlacement.h"

#include <algorithm>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Placement/Layout.h"

// Positions follow the instruction list's order rather than a walk: position i holds code[i]'s id,
// and every instruction of a chain is assigned in the layout to the PE of the cursor at that
// chain's start.
void NewStripePlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid(StrategyName());
  const std::vector<Instruction*> code = application->instructions->instructions;
  const int32_t n = static_cast<int32_t>(code.size());
  layout->Reset(std::max(n, layout->SizeOfVectors()));
  ChainOrder& order = orders[application->applicationID];
  // Resetting the entry makes a repeated call for the same application rebuild its order instead
  // of appending to it.
  order = ChainOrder();
  order.application = application;
  curr = NewCursor();
  order.chainLocations.push_back(curr);
  int32_t counter = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t id = code[static_cast<size_t>(i)]->id;
    order.position2id.push_back(id);
    order.id2position[id] = static_cast<int32_t>(order.position2id.size()) - 1;
    layout->Assign(id, curr.GetPELocation());
    // With chainLength 4 and 8 instructions the cursor steps after positions 3 and 7, leaving
    // three chain locations, the last with no instruction.
    if (++counter == chainLength) {
      curr.Advance(true, true, true, true);
      order.chainLocations.push_back(curr);
      counter = 0;
    }
  }
}
