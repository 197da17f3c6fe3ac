#pragma once
// An instruction instance of the detailed machine: the base instance plus
// where it stands in the life cycle of the instruction store (placed on a
// grid element or not, loaded ahead of need, run since its last placement,
// the cycles of its last placement and execution). The placement strategies
// read it to choose victims and to tell compulsory from capacity loads; the
// element reads it to class every execution as a hit or a miss.
#include <cstdint>
#include <string>
#include <typeinfo>

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Types.h"

class DataflowSimulator;
class OspreyPESimulator;

class OspreyInstructionState : public InstructionState {
 public:
  // Every flag false and both cycles 0.
  OspreyInstructionState(Component* parent, Instruction* inst, long instanceNumber, DataflowSimulator* simulator);
  ~OspreyInstructionState() override;

  // Placed on a grid element at least once and not held by the simulator's
  // uncached element now.
  bool IsPlaced() const;
  // placedInGrid, placedButNotExecuted set; prefetched, markedForPrefetch
  // cleared; lastPlacement = now.
  void Place();
  // Place, then prefetched.
  void Prefetch();
  // lastPlacement = now; no flag changes.
  void FakePlace();
  // placedButNotExecuted cleared, executedAtLeastOnce set, lastExecuted = now.
  void RecordExecution();
  // False only while lastPlacement is the current cycle.
  bool IsRemovable() const;
  // prefetched and markedForPrefetch cleared; nothing else.
  void RecordRemoval();

  // The base text, then "@ <element text>" while an element holds it.
  const char* ToString(std::string& s) const override;
  using InstructionState::ToString;

  bool PlacedButNotExecuted() const { return placedButNotExecuted; }
  bool ExecutedAtLeastOnce() const { return executedAtLeastOnce; }
  bool HasBeenPlaced() const { return placedInGrid; }
  bool IsPrefetched() const { return prefetched; }
  bool MarkedForPrefetch() const { return markedForPrefetch; }
  uint64_t LastExecuted() const { return lastExecuted; }
  Cycle LastPlacement() const { return lastPlacement; }
  // The simulator as the element's interface to it (null when the
  // simulator does not implement it).
  OspreyPESimulator* GetSimulator() const;

  // Public: the placement strategies set and read them directly.
  bool placedButNotExecuted;
  bool executedAtLeastOnce;
  bool placedInGrid;
  Cycle lastPlacement;
  uint64_t lastExecuted;
  bool prefetched;
  bool markedForPrefetch;
  // Its position in the instruction store of the element that took it last,
  // kept by that element while it stays there.
  uint32_t elementNumber;

 private:
  Cycle Now() const;
};

// The detailed instance that c is, or null. The detailed simulator makes only
// instances of exactly this class, which a comparison of the type alone
// recognises; anything else takes the full run-time look-up.
template <typename C>
inline OspreyInstructionState* AsOspreyInstructionState(C* c) {
  if (c == nullptr) return nullptr;
  if (typeid(*c) == typeid(OspreyInstructionState)) return static_cast<OspreyInstructionState*>(c);
  return dynamic_cast<OspreyInstructionState*>(c);
}
