// The definitions of ComboPlacement.h. "combo".
#include "Trellis/Placement/ComboPlacement.h"

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// maxFreeSlots starts at -1, which RequireInstruction reads as "always let the cursor leave its
// domain"; these values match the option defaults that Initialize registers.
ComboPlacement::ComboPlacement(PlacementSimulator* s)
    : NewDfsPlacement(s), maxFreeSlots(-1), initialClusterColumn(0), initialClusterRow(0), neverLeaveCluster(false) {
  Initialize();
}

ComboPlacement::ComboPlacement(Component* parent, PlacementSimulator* s)
    : NewDfsPlacement(parent, s), maxFreeSlots(-1), initialClusterColumn(0), initialClusterRow(0),
      neverLeaveCluster(false) {
  Initialize();
}

// Registers the options, then installs the cursor maker. The maker captures the grid size by value
// here, so every cursor starts on the grid as it was at construction.
void ComboPlacement::Initialize() {
  AddOption(&maxFreeSlots, "maxFreeSlots", -1);
  AddOption(&initialClusterColumn, "initialClusterColumn", 0);
  AddOption(&initialClusterRow, "initialClusterRow", 0);
  AddOption(&neverLeaveCluster, "neverLeaveCluster", false);
  RequireInstructionCopies("combo");
  const uint32_t C = grid.geometry.columns;
  const uint32_t R = grid.geometry.rows;
  if (C == 0 || R == 0) return;  // the first placement reports the empty grid
  // A thread's cursor is made when the thread's first instance is placed.
  threadLocations.SetMaker([this, C, R](uint32_t i) {
    StripableLocation cursor = NewCursor();
    // The start spreads threads with strides of 3, and each coordinate is taken modulo the grid,
    // so any thread index lands inside it. For an 8 x 8 grid, thread 0 starts at (4,4), thread 1
    // at (7,4) and thread 2 at (2,5).
    cursor.Skip(Location((3 * i + C / 2) % C, ((i % R) / 2 + 3 * (i / R) + R / 2) % R), Location(0, 0),
                Location(0, 0), 0);
    return cursor;
  });
}

// Sums the instructions on each PE of the cursor's domain. The domain's first PE column is
// (cluster column x clusterColumns + domain column) x domainColumns, for example (1x2+1)x4 = 12.
// The result is negative when the domain holds more than ElementsPerDomain x VirtualInstructions.
int32_t ComboPlacement::DomainFreeSlots(const StripableLocation& cursor) const {
  const PlacementGeometry& g = grid.geometry;
  const uint32_t firstColumn = (cursor.cluster.column * g.clusterColumns + cursor.domain.column) * g.domainColumns;
  const uint32_t firstRow = (cursor.cluster.row * g.clusterRows + cursor.domain.row) * g.domainRows;
  int32_t used = 0;
  for (uint32_t c = 0; c < g.domainColumns; ++c)
    for (uint32_t r = 0; r < g.domainRows; ++r)
      used += static_cast<int32_t>(GetPE(Location(firstColumn + c, firstRow + r))->instructions.size());
  return static_cast<int32_t>(g.ElementsPerDomain() * VirtualInstructions()) - used;
}

OspreyPlacementStrategy::RequestResult ComboPlacement::RequireInstruction(
    OspreyInstructionState* inst, const TrellisMessageConstRef& m, LocationList& newLocations,
    InstanceList& newInstructions, InstanceList& oldInstructions) {
  // Only an instance still on the uncached element needs a place.
  if (inst->currentProcessingElement != substrate->uncachedProcessingElement) return ALREADY_PRESENT;
  if (inst->thread < 0 || !threadLocations.HasMaker())
    SIM_CRASH("placement \"combo\": %s has thread %d, which has no thread cursor (-sim/replicateInst)",
              inst->Name().c_str(), int(inst->thread));
  StripableLocation& cursor = threadLocations[static_cast<uint32_t>(inst->thread)];
  // This is measured before the step. With maxFreeSlots 4, a domain with 3 free slots lets the
  // cursor leave and one with 4 keeps it; a value of 0 or below always lets it leave.
  const bool advDomain = maxFreeSlots <= 0 || DomainFreeSlots(cursor) < maxFreeSlots;
  cursor.Advance(1, true, advDomain, true, true);
  Location loc;
  // If no PE is found from the stepped cursor, the request is deferred.
  if (!SearchSpace(cursor, advDomain, inst, loc)) return Defer(newLocations, newInstructions, oldInstructions);
  return PrefetchChain(inst, m, newLocations, newInstructions, oldInstructions, loc, Evictable(loc));
}
