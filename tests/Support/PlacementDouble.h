#pragma once
// What the placement strategies, the layout and the cost model ask of the
// detailed simulator (PlacementSimulator), on the base simulator double: the
// machine's shape and the placement options as plain fields, with osprey's
// processing element's interface (its instances are osprey's, held by the
// uncached element). The uncached element is the rig's to answer.
#include <cstdint>
#include <string>

#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/OptionSet.h"
#include "tests/Support/DriverDouble.h"
#include "tests/Support/OspreyPERecorder.h"

class VisTool;

namespace testsupport {

// A grid of columns x rows clusters, each of clusterColumns x clusterRows
// domains of domainColumns x domainRows elements (the machine's own shape
// unless given).
inline PlacementGeometry ClusterGrid(uint32_t columns, uint32_t rows, uint32_t clusterColumns = 2,
                                     uint32_t clusterRows = 2, uint32_t domainColumns = 4, uint32_t domainRows = 2) {
  PlacementGeometry g;
  g.columns = columns;
  g.rows = rows;
  g.clusterColumns = clusterColumns;
  g.clusterRows = clusterRows;
  g.domainColumns = domainColumns;
  g.domainRows = domainRows;
  return g;
}

class PlacementDouble : public DriverDouble, public PlacementSimulator, public OspreyPERecorder {
 public:
  PlacementDouble(OptionSet options, const PlacementGeometry& geometry);
  ~PlacementDouble() override;

  // ---- SimpleSimulator ----
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;

  // ---- PlacementSimulator ----
  SimpleSimulator* PlacementBase() override { return this; }
  PlacementGeometry PlacementGrid() const override { return geometry; }
  uint32_t VirtualInstructions() const override { return virtualInstructions; }
  uint32_t VirtualInstructionSlices() const override { return virtualInstructionSlices; }
  std::string LayoutInputFileName() const override { return layoutInputFile; }
  std::string LayoutOutputFileName() const override { return layoutOutputFile; }
  VisTool* PlacementVis() override { return vis; }

  // ---- OspreyPESimulator: no clusters ----
  Component* ClusterOf(OspreyProcessingElement*) override { return nullptr; }

  PlacementGeometry geometry;
  uint32_t virtualInstructions = 8;
  uint32_t virtualInstructionSlices = 1;
  std::string layoutInputFile;
  std::string layoutOutputFile;
  VisTool* vis = nullptr;  // none unless a test makes one
};

}  // namespace testsupport
