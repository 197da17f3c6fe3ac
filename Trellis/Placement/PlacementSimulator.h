#pragma once
// What the placement strategies, the layout and the cost model ask of the
// detailed simulator. The osprey simulator implements this interface besides
// its SimpleSimulator base; tests implement it on a small simulator of their
// own. Everything else (the grid's elements, the uncached element) comes from
// the substrate handed to OspreyPlacementStrategy::Initialize.
#include <cstdint>
#include <string>

#include "Util/Location.h"

class SimpleSimulator;
class VisTool;

// The shape of the machine: clusters on a mesh, domains in a cluster,
// processing elements in a domain (the simulator's options "cols", "rows",
// "clusterColumns", "clusterRows", "domainColumns", "domainRows").
struct PlacementGeometry {
  uint32_t columns = 8;         // clusters per row of the mesh
  uint32_t rows = 8;            // clusters per column of the mesh
  uint32_t clusterColumns = 2;  // domain columns in a cluster
  uint32_t clusterRows = 2;     // domain rows in a cluster
  uint32_t domainColumns = 4;   // element columns in a domain
  uint32_t domainRows = 2;      // element rows in a domain

  uint32_t DomainGridColumns() const { return columns * clusterColumns; }
  uint32_t DomainGridRows() const { return rows * clusterRows; }
  uint32_t TotalColumns() const { return DomainGridColumns() * domainColumns; }
  uint32_t TotalRows() const { return DomainGridRows() * domainRows; }
  uint32_t ElementsPerDomain() const { return domainColumns * domainRows; }
  // Every dimension at least 1.
  bool IsValid() const {
    return columns && rows && clusterColumns && clusterRows && domainColumns && domainRows;
  }
  bool Contains(const Location& pe) const { return pe.column < TotalColumns() && pe.row < TotalRows(); }
};

// The layout annealer's settings (the simulator's options
// "dynamicPlacement/anneal/..."), copied by the annealer when it is built.
struct AnnealSettings {
  int32_t startTemp = 1;
  int32_t itersPerTemp = 100;
  std::string changeType = "randomSwap";
  std::string coolingSchedule = "decrement";
  std::string acceptanceDisposition = "hillClimb";
  bool guidedInstrSelection = false;
  std::string reportFileName;
  std::string reportStyle = "brief";
};

class PlacementSimulator {
 public:
  virtual ~PlacementSimulator() {}

  // The simulator itself: the root of the component tree (the strategy's
  // default parent, the current cycle), the options "replicateInst" and
  // "profile/input", the applications and their instruction instances.
  virtual SimpleSimulator* PlacementBase() = 0;
  // The machine's shape.
  virtual PlacementGeometry PlacementGrid() const = 0;
  // The "PE" options "virtualInstructions" and "virtualInstructionSlices".
  virtual uint32_t VirtualInstructions() const = 0;
  virtual uint32_t VirtualInstructionSlices() const = 0;
  // The option "dynamicPlacement/inputFile" (the layout the file placement
  // reads).
  virtual std::string LayoutInputFileName() const = 0;
  // The option "dynamicPlacement/outputFile" ("" writes no layout).
  virtual std::string LayoutOutputFileName() const = 0;
  // The visualisation trace (may be null: no events are written then).
  virtual VisTool* PlacementVis() = 0;
  // The annealer's settings (the defaults unless the simulator overrides).
  virtual AnnealSettings AnnealerSettings() const { return AnnealSettings(); }
};
