// The definitions of PlacementWalk.h. The grid walk of the trivial and
// simple placements.
#include "Trellis/Placement/PlacementWalk.h"

#include "Util/Assert.h"

PlacementWalk::PlacementWalk(const PlacementGeometry& g, uint32_t virtualInstructions)
    : geometry(g), slots(virtualInstructions), dc(0), dr(0), v(0), pr(0), pc(0) {
  TRELLIS_ASSERT(geometry.IsValid() && slots > 0);
  Update();
}

void PlacementWalk::Update() {
  // The element column is the domain column times the domain width plus the column inside the
  // domain, and rows work the same way. With domainColumns 4, dc 1 and pc 3, the column is 7.
  position = Location(dc * geometry.domainColumns + pc, dr * geometry.domainRows + pr);
}

void PlacementWalk::Advance() {
  // Counts like an odometer with pc fastest. The slot v changes no coordinate, so each domain is
  // walked once per slot before dr moves on.
  if (++pc < geometry.domainColumns) return Update();
  pc = 0;
  if (++pr < geometry.domainRows) return Update();
  pr = 0;
  if (++v < slots) return Update();
  v = 0;
  if (++dr < geometry.DomainGridRows()) return Update();
  dr = 0;
  if (++dc < geometry.DomainGridColumns()) return Update();
  dc = 0;
  Update();
}

void PlacementWalk::Walk(const PlacementGeometry& geometry, uint32_t virtualInstructions, uint32_t count,
                         uint32_t replicate, const std::function<void(uint32_t, uint32_t, const Location&)>& visit) {
  // An empty list returns before a walk is built, so the constructor's assertion is not reached.
  if (count == 0) return;
  PlacementWalk walk(geometry, virtualInstructions);
  for (uint32_t r = 0; r < replicate; ++r) {
    for (uint32_t k = 0; k < count; ++k) {
      visit(k, r, walk.Position());
      walk.Advance();
    }
  }
}
