// The definitions of ExpPlacementCommon.h. Pieces shared by the walkers of
// the exp placements, and the walker base of exp4 and exp6.
#include "Trellis/Placement/ExpPlacementCommon.h"

#include <cstdio>

#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Util/Assert.h"

namespace ExpWalk {

// A walker begins moving right (deltaH 1) at the default domain and PE locations, with both
// virtual digits at 0, in its instance's start cluster. Example with 4 × 4 clusters and thread 1:
// column (3·1)%4 = 3, row ((1%4) + 3·(1/4))%4 = 1.
Walker::Walker(int32_t t, uint32_t vd1, uint32_t vd2, OspreySubstrate* s, const PlacementGeometry& g, bool snake)
    : deltaH(1), cluster(StartCluster(t, g)), domain(), pe(), virtNumber1(0), virtNumber2(0), thread(t),
      substrate(s), geometry(g), virtDegree1(vd1), virtDegree2(vd2), doSnake(snake) {}

void Walker::NextDomain() {
  // The domain column wraps at clusterColumns, then the domain row at clusterRows. The cluster
  // moves only when both carry, so a walker covers every domain of its cluster before leaving it.
  if (!Bump(domain.column, geometry.clusterColumns)) return;
  if (!Bump(domain.row, geometry.clusterRows)) return;
  if (doSnake)
    SnakeStep(deltaH, cluster, geometry);
  else
    DiagonalStep(cluster, geometry);
}

// Example with clusterColumns 2 and domainColumns 4: cluster column 1, domain column 1 and PE
// column 2 give global column (1·2+1)·4+2 = 14.
Location Walker::GetPELocation() const { return GlobalPe(cluster, domain, pe, geometry); }

OspreyProcessingElement* Walker::GetPE() const {
  TRELLIS_ASSERT(substrate != nullptr);
  // The element at the walker's location is cast to OspreyProcessingElement without a check, so
  // every grid position must hold one.
  return static_cast<OspreyProcessingElement*>(substrate->Get(GetPELocation()));
}

const char* Walker::ToString(std::string& s) const {
  char buf[48];
  // The two virtual digits are appended after the three locations.
  std::snprintf(buf, sizeof buf, " %d %d", int(virtNumber1), int(virtNumber2));
  s = Locations(cluster, domain, pe) + buf;
  return s.c_str();
}

}  // namespace ExpWalk
