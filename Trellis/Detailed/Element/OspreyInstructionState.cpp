// The definitions of OspreyInstructionState.h. An instruction instance of
// the detailed machine.
#include "Trellis/Detailed/Element/OspreyInstructionState.h"

#include <cstdio>

#include "Core/Domain.h"
#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

OspreyInstructionState::OspreyInstructionState(Component* parent, Instruction* inst, long instanceNumber,
                                               DataflowSimulator* simulator)
    : InstructionState(parent, inst, instanceNumber, simulator), placedButNotExecuted(false),
      executedAtLeastOnce(false), placedInGrid(false), lastPlacement(0), lastExecuted(0), prefetched(false),
      markedForPrefetch(false), elementNumber(0) {}

OspreyInstructionState::~OspreyInstructionState() {}

Cycle OspreyInstructionState::Now() const { return GetDomain()->CurrentCycle; }

// Null when the simulator is not an OspreyPESimulator; IsPlaced then compares the holder against
// null.
OspreyPESimulator* OspreyInstructionState::GetSimulator() const { return dynamic_cast<OspreyPESimulator*>(simulator); }

bool OspreyInstructionState::IsPlaced() const {
  if (!placedInGrid) return false;
  OspreyPESimulator* sim = GetSimulator();
  const AbstractProcessingElement* holder = sim != nullptr ? sim->UncachedElement() : nullptr;
  // An instance handed back to the uncached element keeps placedInGrid set, so this comparison is
  // what makes it read as not placed after removal.
  return currentProcessingElement != holder;
}

void OspreyInstructionState::Place() {
  placedInGrid = true;
  placedButNotExecuted = true;
  prefetched = false;
  markedForPrefetch = false;
  // Stamping the current cycle makes IsRemovable false for the rest of this cycle, so an instance
  // placed now cannot be evicted before the next cycle.
  lastPlacement = Now();
}

void OspreyInstructionState::Prefetch() {
  Place();
  prefetched = true;
}

// Shields the instance from removal for this cycle in the same way, without marking it placed.
void OspreyInstructionState::FakePlace() { lastPlacement = Now(); }

void OspreyInstructionState::RecordExecution() {
  placedButNotExecuted = false;
  executedAtLeastOnce = true;
  lastExecuted = Now();
}

bool OspreyInstructionState::IsRemovable() const { return lastPlacement != Now(); }

void OspreyInstructionState::RecordRemoval() {
  prefetched = false;
  markedForPrefetch = false;
}

const char* OspreyInstructionState::ToString(std::string& s) const {
  InstructionState::ToString(s);
  if (currentProcessingElement != nullptr) {
    std::string t;
    currentProcessingElement->ToString(t);
    char buf[512];
    // snprintf truncates any element text that does not fit the 512-byte buffer.
    snprintf(buf, sizeof buf, "@ %s", t.c_str());
    s += buf;
  }
  // Points into s, so it stays valid only until s next changes.
  return s.c_str();
}
