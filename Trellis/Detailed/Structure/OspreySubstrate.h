#pragma once
// The map of the detailed machine: a mesh of clusters, each a block of
// domains, each a block of processing elements. It converts locations between
// the three levels and holds one grid of component pointers per kind of
// component (processing elements, domains, clusters, store buffers, network
// switches), each indexed grid[column][row], besides the machine's single
// components that have no grid position (the uncached holders, the domain
// monitor and the coherence controller).
//
// A passive component: not clocked, no messages, no options, no statistics.
// It does not own what it points to.
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Dataflow/SimpleSubstrate.h"
#include "Trellis/Dataflow/StripableLocation.h"
#include "Util/Location.h"

class AbstractInterconnect;
class AbstractProcessingElement;
class OspreyCluster;
class OspreyDomain;
class OspreyDomainMonitor;
class OspreyNetworkSwitch;
class OspreyProcessingElement;
class OspreyStoreBuffer;
class UncachedOspreyCluster;
class UncachedOspreyDomain;
class UncachedProcessingElement;
namespace AbstractCoherence {
class Controller;
}

class OspreySubstrate : public SimpleSubstrate, public StripeGeometry {
 public:
  typedef AbstractCoherence::Controller CoherenceController;
  template <typename T>
  using Grid = std::vector<std::vector<T*>>;

  // The dimensions come from the simulator's options "cols", "rows",
  // "clusterColumns", "clusterRows", "domainColumns" and "domainRows". A
  // dimension of 0, or a grid of processing elements of 10000 or more columns
  // or rows, ends the run with a message naming those options (status 1).
  OspreySubstrate(Component* parent, uint32_t aSubstrateColumns, uint32_t aSubstrateRows,
                  uint32_t aClusterColumns, uint32_t aClusterRows, uint32_t aDomainColumns,
                  uint32_t aDomainRows);
  ~OspreySubstrate() override;

  // ---- Location conversions (unsigned division, rounding down; unchecked) --
  // The domain that holds a processing element.
  Location ProcessingElementLocationToDomainLocation(Location l) const {
    return Location(l.column / domainColumns, l.row / domainRows);
  }
  // The cluster that holds a domain.
  Location DomainLocationToClusterLocation(Location l) const {
    return Location(l.column / clusterColumns, l.row / clusterRows);
  }
  // The cluster (store buffer, switch) that holds a processing element.
  Location ProcessingElementLocationToStoreBufferLocation(Location l) const {
    return Location(l.column / (clusterColumns * domainColumns), l.row / (domainRows * clusterRows));
  }
  // The centre processing element of a domain.
  Location DomainLocationToProcessingElementLocation(Location l) const {
    return Location(l.column * domainColumns + domainColumns / 2, l.row * domainRows + domainRows / 2);
  }
  // The centre processing element of a cluster.
  Location StoreBufferLocationToProcessingElementLocation(Location l) const {
    const uint32_t w = clusterColumns * domainColumns;
    const uint32_t h = domainRows * clusterRows;
    return Location(l.column * w + w / 2, l.row * h + h / 2);
  }

  // ---- Predicates on two processing-element locations ----------------------
  bool LocationsInSameDomain(const Location& l1, const Location& l2) const {
    return ProcessingElementLocationToDomainLocation(l1) == ProcessingElementLocationToDomainLocation(l2);
  }
  bool LocationsInSameCluster(const Location& l1, const Location& l2) const {
    return ProcessingElementLocationToStoreBufferLocation(l1) ==
           ProcessingElementLocationToStoreBufferLocation(l2);
  }

  // ---- Look-up and registration ---------------------------------------------
  // Each checks its location against its grid (an assertion naming the grid).
  OspreyDomain* GetDomain(Location l) const;  // a domain location
  void SetDomain(Location l, OspreyDomain* d);
  OspreyCluster* GetCluster(Location l) const;  // a cluster location
  void SetCluster(Location l, OspreyCluster* c);
  OspreyStoreBuffer* GetStoreBuffer(Location l) const;  // a cluster location
  void SetStoreBuffer(Location l, OspreyStoreBuffer* s);
  OspreyNetworkSwitch* GetNetworkSwitch(Location l) const;  // a cluster location
  void SetNetworkSwitch(Location l, OspreyNetworkSwitch* s);

  // The uncached processing element at its own location (both coordinates
  // must match), else the grid's element (null until stored); a location
  // outside the grid fails an assertion. Only after the uncached element was
  // stored.
  AbstractProcessingElement* Get(const Location& l) override;
  // The element must be an OspreyProcessingElement (or null).
  void Set(const Location& l, AbstractProcessingElement* element) override;
  // The typed grid entry; same checks as Get, without the uncached element.
  OspreyProcessingElement* GetProcessingElement(const Location& l) const;
  // Gives every element of the grid (all must be stored) that interconnect.
  void SetInterconnect(AbstractInterconnect* interconnect) override;

  // ---- StripeGeometry -------------------------------------------------------
  uint32_t SubstrateColumns() const override { return substrateColumns; }
  uint32_t SubstrateRows() const override { return substrateRows; }
  uint32_t ClusterColumns() const override { return clusterColumns; }
  uint32_t ClusterRows() const override { return clusterRows; }
  uint32_t DomainColumns() const override { return domainColumns; }
  uint32_t DomainRows() const override { return domainRows; }
  AbstractProcessingElement* ElementAt(const Location& l) const override;

  // Domain grid dimensions.
  uint32_t DomainGridColumns() const { return clusterColumns * substrateColumns; }
  uint32_t DomainGridRows() const { return clusterRows * substrateRows; }

  // ---- Dimensions (read directly by the walkers of the grids) -------------
  uint32_t totalColumns;
  uint32_t totalRows;
  uint32_t domainRows;
  uint32_t domainColumns;
  uint32_t clusterRows;
  uint32_t clusterColumns;
  uint32_t substrateRows;
  uint32_t substrateColumns;

  // ---- Single components, written by the builder ----------------------------
  UncachedProcessingElement* uncachedProcessingElement;
  UncachedOspreyDomain* uncachedDomain;
  UncachedOspreyCluster* uncachedCluster;
  OspreyDomainMonitor* ospreyDomainMonitor;
  CoherenceController* coherenceController;

  // ---- The grids, [column][row] ----------------------------------------------
  Grid<OspreyProcessingElement> processingElements;
  Grid<OspreyStoreBuffer> storeBuffers;
  Grid<OspreyCluster> clusters;
  Grid<OspreyDomain> domains;
  Grid<OspreyNetworkSwitch> networkSwitches;

 private:
  // The uncached element's location (read through the element, as Get does).
  bool IsUncachedLocation(const Location& l) const;
};
