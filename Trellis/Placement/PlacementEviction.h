#pragma once
// The victim search of the on-demand strategies: which resident instance a
// full processing element gives up for a new one.
#include <vector>

class InstructionState;
class OspreyInstructionState;

// Walks the residents in list order and takes the removable one (not placed
// in the current cycle) that fired least recently; of equal last firings the
// earliest in the list, a never-fired one before any that fired. Any
// removable resident qualifies, however late it last fired. Null when no
// resident is removable. The victim is marked removed (RecordRemoval) but
// stays in the list: the caller's client detaches it.
OspreyInstructionState* FindPlacementVictim(const std::vector<InstructionState*>& residents);
