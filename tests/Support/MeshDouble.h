#pragma once
// A mesh for the protocols that is neither a domain nor a component: cols x
// rows clusters of 2 x 2 processing elements, the store buffer of cluster
// (c, r) at element (2c + 1, 2r + 1); no L2 inputs unless a test's own mesh
// adds them.
#include <cstdint>

#include "Trellis/Coherence/CoherenceMesh.h"
#include "Util/Location.h"

namespace testsupport {

class MeshDouble : public CoherenceMesh {
 public:
  MeshDouble(uint32_t columns, uint32_t rows) : cols(columns), rows(rows) {}
  uint32_t Columns() const override { return cols; }
  uint32_t Rows() const override { return rows; }
  Location ClusterToElement(const Location& c) const override { return Location(c.column * 2 + 1, c.row * 2 + 1); }
  Location ElementToCluster(const Location& e) const override { return Location(e.column / 2, e.row / 2); }
  InputPort* L2Input(const Location&) const override { return nullptr; }

  uint32_t cols, rows;
};

}  // namespace testsupport
