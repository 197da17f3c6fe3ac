#pragma once
// Pieces shared by the walkers of the exp placements, and the walker base of
// exp4 and exp6.
#include <cstdint>
#include <string>

#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Location.h"
#include "Util/Printable.h"

class OspreyProcessingElement;
class OspreySubstrate;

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

// The walker of one instance number of exp4 and exp6: an odometer over the
// grid (cluster, domain in the cluster, PE in the domain, two virtual digits
// that make the walk revisit each PE). The two differ in the order of the
// four inner digits (their Next); the domain digits and the cluster step are
// common.
class Walker : public Printable {
 public:
  // The walker of instance number `thread` at its start position.
  Walker(int32_t thread, uint32_t virtDegree1, uint32_t virtDegree2, OspreySubstrate* substrate,
         const PlacementGeometry& geometry, bool doSnake);
  Walker(const Walker&) = default;
  Walker& operator=(const Walker&) = default;
  ~Walker() override {}

  // The global location of the PE the walker stands on, and the PE.
  Location GetPELocation() const;
  OspreyProcessingElement* GetPE() const;
  // "%s %s %s %d %d": cluster, domain, PE, virtNumber1, virtNumber2.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  int32_t deltaH;
  Location cluster;
  Location domain;
  Location pe;
  uint32_t virtNumber1;
  uint32_t virtNumber2;
  int32_t thread;
  OspreySubstrate* substrate;
  PlacementGeometry geometry;
  uint32_t virtDegree1;
  uint32_t virtDegree2;
  bool doSnake;

 protected:
  // The outer digits after the inner four carried: domain column, domain row,
  // then the cluster step (snake or diagonal).
  void NextDomain();
};

}  // namespace ExpWalk
