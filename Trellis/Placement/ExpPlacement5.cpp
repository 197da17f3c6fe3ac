// The definitions of ExpPlacement5.h. "exp5".
#include "Trellis/Placement/ExpPlacement5.h"

#include <cstdio>

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Placement/ExpPlacementCommon.h"
#include "Trellis/Placement/PlacementEviction.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- The walker ---------------------------------------------------------------------------

ExpPlacement5::ThreadLocation::ThreadLocation(int32_t t, uint32_t vd, OspreySubstrate* s, const PlacementGeometry& g)
    : deltaH(1),
      cluster(static_cast<uint32_t>(t) & 7, (static_cast<uint32_t>(t) / 8) & 7),
      domain((static_cast<uint32_t>(t) / 64) & 1, (static_cast<uint32_t>(t) / 128) & 1),
      pe(),
      virtNumber(0),
      thread(t),
      substrate(s),
      geometry(g),
      virtDegree(vd) {}

// Checks whether the start position taken from the instance number's bits lies inside the cluster
// grid and inside the domains of a cluster.
bool ExpPlacement5::ThreadLocation::StartsInside() const {
  return cluster.column < geometry.columns && cluster.row < geometry.rows && domain.column < geometry.clusterColumns &&
         domain.row < geometry.clusterRows;
}

void ExpPlacement5::ThreadLocation::ClusterStep() { ExpWalk::SnakeStep(deltaH, cluster, geometry); }

// Unlike exp4, the virtual digit turns after the PE row and before the domain digits. A walker
// therefore visits each of a domain's PEs virtDegree times before it leaves the domain.
void ExpPlacement5::ThreadLocation::Next() {
  if (!ExpWalk::Bump(pe.column, geometry.domainColumns)) return;
  if (!ExpWalk::Bump(pe.row, geometry.domainRows)) return;
  if (!ExpWalk::Bump(virtNumber, virtDegree)) return;
  if (!ExpWalk::Bump(domain.column, geometry.clusterColumns)) return;
  if (!ExpWalk::Bump(domain.row, geometry.clusterRows)) return;
  ClusterStep();
}

Location ExpPlacement5::ThreadLocation::GetPELocation() const {
  return ExpWalk::GlobalPe(cluster, domain, pe, geometry);
}

// Returns the PE under the walker, which requires a substrate.
OspreyProcessingElement* ExpPlacement5::ThreadLocation::GetPE() const {
  TRELLIS_ASSERT(substrate != nullptr);
  return static_cast<OspreyProcessingElement*>(substrate->Get(GetPELocation()));
}

// The text lives in s, so the returned pointer stays valid only while s is unchanged.
const char* ExpPlacement5::ThreadLocation::ToString(std::string& s) const {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %d", int(virtNumber));
  s = ExpWalk::Locations(cluster, domain, pe) + buf;
  return s.c_str();
}

// ---- The strategy -------------------------------------------------------------------------

ExpPlacement5::ExpPlacement5(PlacementSimulator* simulator) : OspreyPlacementStrategy(simulator, "placement") {
  RequireInstructionCopies("exp5");
  RequireCopiesMadeAtSetUp("placement \"exp5\"", 1, "walker and one line");
}

ExpPlacement5::ExpPlacement5(Component* parent, PlacementSimulator* simulator)
    : OspreyPlacementStrategy(parent, simulator, "placement") {
  RequireInstructionCopies("exp5");
  RequireCopiesMadeAtSetUp("placement \"exp5\"", 1, "walker and one line");
}

// Every instance number is checked before any walker is made, so a grid that is too small crashes
// before threadLocations is filled.
void ExpPlacement5::DoInitialPlacement(SimpleSimulator::Application*) {
  RequireWalkableGrid("exp5");
  const PlacementGeometry g = Geometry();
  const uint32_t replicate = simulator->PlacementBase()->replicateInsts;
  // The start positions come from the bits of the instance number: the grid
  // must hold every one of them before any walker is made.
  for (uint32_t t = 0; t < replicate; ++t) {
    const ThreadLocation walker(static_cast<int32_t>(t), VirtualInstructions(), substrate, g);
    // For example, instance 75 starts at cluster (75 & 7, 75/8 & 7) = (3,1) and domain (75/64 & 1,
    // 75/128 & 1) = (1,0). The grid therefore needs at least 4 x 2 clusters of 2 x 1 domains.
    if (!walker.StartsInside())
      SIM_CRASH("placement \"exp5\": instance number %u starts at cluster (%u,%u), domain (%u,%u), outside a grid "
                "of %u x %u clusters of %u x %u domains (exp5 needs 8 x 8 clusters of 2 x 2 domains for "
                "-sim/replicateInst 256; fewer instances need fewer)",
                t, walker.cluster.column, walker.cluster.row, walker.domain.column, walker.domain.row, g.columns,
                g.rows, g.clusterColumns, g.clusterRows);
  }
  for (uint32_t t = 0; t < replicate; ++t) {
    const ThreadLocation walker(static_cast<int32_t>(t), VirtualInstructions(), substrate, g);
    std::fprintf(stderr, "----------- %d %d %d %d\n", int(walker.cluster.column), int(walker.cluster.row),
                 int(walker.domain.column), int(walker.domain.row));
    // Walkers are pushed in instance order, so index t of threadLocations is instance number t,
    // which RequestPlacement relies on.
    threadLocations.push_back(walker);
  }
}

void ExpPlacement5::RequestPlacement(PlacementRequest::ConstRef req) {
  OspreyInstructionState* inst = req->instToPlace;
  inst->Place();
  // Walkers exist only for instance numbers 0 to replicateInsts - 1.
  TRELLIS_ASSERT(inst->thread >= 0 && static_cast<size_t>(inst->thread) < threadLocations.size());
  ThreadLocation& walker = threadLocations[static_cast<size_t>(inst->thread)];
  OspreyProcessingElement* pe = walker.GetPE();
  OspreyInstructionState* victim = nullptr;
  // Only an element exactly at capacity gives up a resident.
  if (pe->instructions.size() == VirtualInstructions()) victim = FindPlacementVictim(pe->instructions);
  // The walker is read before it steps, so this instance gets the current PE and the thread's next
  // instance gets the one after.
  walker.Next();
  // The response carries the chosen PE and the victim, which is null when the PE had room, and
  // asks for a compulsory load.
  PlacementResponse::ConstRef response(new PlacementResponse(req, victim, pe, COMPULSORY_LOAD_REQUIRED));
  req->client->RequestPlacement_RETURN(response);
}
