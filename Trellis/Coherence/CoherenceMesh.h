#pragma once
// What the coherence protocols see of the mesh they sit on: the cluster grid,
// where a processing element's cluster is, and where a controller's slice
// meets the network at a cluster. The assembly that builds the machine
// implements it; the protocols know no concrete machine class.
#include <cstdint>

#include "Util/Location.h"

class InputPort;

class CoherenceMesh {
 public:
  virtual ~CoherenceMesh() {}
  virtual uint32_t Columns() const = 0;  // cluster columns
  virtual uint32_t Rows() const = 0;     // cluster rows
  // The centre processing element of a cluster (where its store buffer sits).
  virtual Location ClusterToElement(const Location& cluster) const = 0;
  // The cluster that holds a processing-element location.
  virtual Location ElementToCluster(const Location& element) const = 0;
  // The input of a cluster's network switch for traffic from the L2.
  virtual InputPort* L2Input(const Location& cluster) const = 0;
};
