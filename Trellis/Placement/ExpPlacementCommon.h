#pragma once
// Pieces shared by the walkers of the exp placements (internal to them).
#include <cstdint>
#include <string>

#include "Trellis/Dataflow/Location.h"
#include "Trellis/Placement/PlacementSimulator.h"

namespace ExpWalk {

// One odometer digit: (digit + 1) mod range; true when it wrapped (carry).
inline bool Bump(uint32_t& digit, uint32_t range) {
  digit = (digit + 1) % range;
  return digit == 0;
}

// The start cluster of instance number t for exp4 and exp6.
inline Location StartCluster(int32_t thread, const PlacementGeometry& g) {
  const uint32_t t = static_cast<uint32_t>(thread);
  return Location((3 * t) % g.columns, ((t % g.rows) + 3 * (t / g.rows)) % g.rows);
}

// The snake step along a row of clusters: turn one row down at either end.
inline void SnakeStep(int32_t& deltaH, Location& cluster, const PlacementGeometry& g) {
  if (deltaH == 1 && cluster.column == g.columns - 1) {
    deltaH = -1;
    cluster.row = (cluster.row + 1) % g.rows;
  } else if (deltaH == -1 && cluster.column == 0) {
    deltaH = 1;
    cluster.row = (cluster.row + 1) % g.rows;
  } else {
    cluster.column = static_cast<uint32_t>(static_cast<int64_t>(cluster.column) + deltaH);
  }
}

// The diagonal step: column and row advance together.
inline void DiagonalStep(Location& cluster, const PlacementGeometry& g) {
  cluster.column = (cluster.column + 1) % g.columns;
  cluster.row = (cluster.row + 1) % g.rows;
}

// The global PE location of (cluster, domain in cluster, PE in domain).
inline Location GlobalPe(const Location& cluster, const Location& domain, const Location& pe,
                         const PlacementGeometry& g) {
  return Location((cluster.column * g.clusterColumns + domain.column) * g.domainColumns + pe.column,
                  (cluster.row * g.clusterRows + domain.row) * g.domainRows + pe.row);
}

// "%s %s %s" of three locations followed by the numbers given as text.
inline std::string Locations(const Location& a, const Location& b, const Location& c) {
  std::string s, t;
  a.ToString(t);
  s += t;
  s += ' ';
  b.ToString(t);
  s += t;
  s += ' ';
  c.ToString(t);
  s += t;
  return s;
}

}  // namespace ExpWalk
