// The definitions of PlacementEviction.h. The victim search of the on-demand
// strategies.
#include "Trellis/Placement/PlacementEviction.h"

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Placement/Layout.h"

OspreyInstructionState* FindPlacementVictim(const std::vector<InstructionState*>& residents) {
  OspreyInstructionState* victim = nullptr;
  for (InstructionState* resident : residents) {
    OspreyInstructionState* candidate = static_cast<OspreyInstructionState*>(resident);
    // Both compared instances are removable from here on, so FiredLessRecently decides only by
    // lastExecuted, and its strict < keeps the earlier resident on a tie: of two with lastExecuted
    // 7, the first stays the victim.
    if (!candidate->IsRemovable()) continue;
    if (victim == nullptr || FiredLessRecently(candidate, victim)) victim = candidate;
  }
  if (victim != nullptr) victim->RecordRemoval();
  return victim;
}

bool FiredLessRecently(const OspreyInstructionState* a, const OspreyInstructionState* b) {
  // A removable instance ranks before a non-removable one, whatever their firings.
  if (a->IsRemovable() && !b->IsRemovable()) return true;
  return a->lastExecuted < b->lastExecuted;
}
