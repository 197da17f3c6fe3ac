// The definitions of Engine.h. The execution-engine interface.
#include "Engines/Engine.h"

#include "Util/SimOutput.h"

// Each default here crashes the simulator, so any engine that these calls can reach must override
// them.
bool Engine::NextInstruction(Instruction**) { SIM_CRASH("Should not reach here"); }

// Both speculative-mode defaults crash the same way, and their message points at a fetch from a
// trace file.
bool Engine::EnterSpeculativeMode(uint64_t) {
  SIM_CRASH("Should not reach here - speculative fetch from a trace file maybe?");
}

bool Engine::ReturnToNonSpeculativeMode() {
  SIM_CRASH("Should not reach here - speculative fetch from a trace file maybe?");
}
