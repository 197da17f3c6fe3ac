#pragma once
// A built substrate and its switches as the protocols' view of the mesh (the
// switches are looked up when a message leaves, so they may be built after
// the controller).
#include "Trellis/Coherence/CoherenceMesh.h"

class OspreySubstrate;

class SubstrateMesh : public CoherenceMesh {
 public:
  explicit SubstrateMesh(OspreySubstrate* s) : substrate(s) {}
  uint32_t Columns() const override;
  uint32_t Rows() const override;
  Location ClusterToElement(const Location& cluster) const override;
  Location ElementToCluster(const Location& element) const override;
  InputPort* L2Input(const Location& cluster) const override;

  OspreySubstrate* substrate;
};
