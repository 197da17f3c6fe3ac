#pragma once
// "combo": the depth-first order and chains of "dfs", with one striped
// cursor per thread starting near the centre of the grid. Every request of a
// thread steps that thread's cursor; while the cursor's domain has at least
// maxFreeSlots free slots the step keeps the cursor's domain.
#include <cstdint>
#include <vector>

#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/ThreadCursors.h"

class ComboPlacement : public NewDfsPlacement {
 public:
  explicit ComboPlacement(PlacementSimulator* simulator);
  ComboPlacement(Component* parent, PlacementSimulator* simulator);
  ~ComboPlacement() override {}

  void Initialize(OspreySubstrate* aSubstrate) override { NewDfsPlacement::Initialize(aSubstrate); }
  using OspreyPlacementStrategy::RequireInstruction;
  RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                   LocationList& newLocations, InstanceList& newInstructions,
                                   InstanceList& oldInstructions) override;

  // Free instruction slots of the domain the cursor stands in.
  int32_t DomainFreeSlots(const StripableLocation& cursor) const;

  // Each thread's cursor, made at its first placement.
  ThreadCursors<StripableLocation> threadLocations;
  int32_t maxFreeSlots;
  int32_t initialClusterColumn;
  int32_t initialClusterRow;
  bool neverLeaveCluster;

 protected:
  const char* StrategyName() const override { return "combo"; }

 private:
  void Initialize();
};
