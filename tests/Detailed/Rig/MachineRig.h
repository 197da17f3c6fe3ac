#pragma once
// A detailed machine for unit tests, built in the simulator's order: the
// option components "PE", "domain" and "cluster"; the substrate; the
// coherence controller; per cluster (column-major) the cluster, its store
// buffer and its switch; the domains (column-major) under their clusters;
// the processing elements (column-major) under their domains; the domain
// monitor; the uncached cluster, domain and processing element.
//
// Clusters, domains, processing elements, the monitor and the uncached
// holders are the real classes. The store buffers, switches and the
// controller are endpoint doubles (Endpoints.h) wired into the clusters by
// their ports; the substrate's store-buffer and switch grids stay empty.
// Messages bounced by the uncached element are recorded in sim.injected.
#include <cstdint>
#include <string>
#include <vector>

#include "Endpoints.h"
#include "RigSimulator.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"
#include "Trellis/Detailed/Cluster/UncachedOspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreyDomainMonitor.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"

namespace ospreyrig {

// In the order of the substrate's constructor. Defaults: the simulator's.
struct Geometry {
  uint32_t substrateColumns = 8;
  uint32_t substrateRows = 8;
  uint32_t clusterColumns = 2;
  uint32_t clusterRows = 2;
  uint32_t domainColumns = 4;
  uint32_t domainRows = 2;
};

class MachineRig {
 public:
  // options: command-line pairs for the option components, e.g.
  // {"-sim/domain/peBusCount", "2"}.
  explicit MachineRig(const Geometry& geometry = Geometry(), const OptionList& options = {});
  ~MachineRig();
  MachineRig(const MachineRig&) = delete;
  MachineRig& operator=(const MachineRig&) = delete;

  // Grid look-ups by (column, row).
  OspreyProcessingElement* Element(uint32_t column, uint32_t row) const;
  OspreyDomain* DomainAt(uint32_t column, uint32_t row) const;
  OspreyCluster* ClusterAt(uint32_t column, uint32_t row) const;
  StoreBufferDouble* StoreBufferAt(uint32_t column, uint32_t row) const { return storeBuffers[column][row]; }
  SwitchDouble* SwitchAt(uint32_t column, uint32_t row) const { return switches[column][row]; }

  // Gives every component its full name and schedules every clocked one for
  // the next cycle (as the simulator's set-up does). The root's Initialize
  // has set the clock to 1, so the components first run in cycle 2.
  void Finalize();
  // One cycle of the domain.
  void Cycle();
  uint64_t Now() const { return sim.CurrentCycle; }

  Geometry geometry;
  RigSimulator sim;
  OspreyProcessingElement::Options* peOptions;
  OspreyDomain::OspreyDomainOptions* domainOptions;
  OspreyClusterOptions* clusterOptions;
  OspreySubstrate* substrate;
  ControllerDouble* controller;
  // By [column][row] of the cluster location.
  std::vector<std::vector<StoreBufferDouble*>> storeBuffers;
  std::vector<std::vector<SwitchDouble*>> switches;
  OspreyDomainMonitor* monitor;
  UncachedOspreyCluster* uncachedCluster;
  UncachedOspreyDomain* uncachedDomain;
  UncachedProcessingElement* uncachedElement;
  bool finalized;
};

// "%02d-%02d" of (column, row), the builder's names.
std::string GridName(const char* stem, uint32_t column, uint32_t row);

}  // namespace ospreyrig
