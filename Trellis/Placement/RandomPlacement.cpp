// The definitions of RandomPlacement.h. "randomSpreading" and
// "randomPacking".
#include "Trellis/Placement/RandomPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Placement/DfsBinpacker.h"
#include "Trellis/Placement/Layout.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

void RandomPlacement::CreateRandomPlacementOverPes(int32_t maxPeCol, int32_t maxPeRow,
                                                   SimpleSimulator::Application* application) {
  const std::vector<Instruction*> code = application->instructions->instructions;
  // The layout is reset to the instruction count before the empty check, so an application without
  // instructions still leaves a reset layout.
  layout->Reset(static_cast<int>(code.size()));
  srandom(static_cast<unsigned>(time(0)));
  if (code.empty()) return;
  // Checked after the empty return, because a zero bound would make the modulo below divide by
  // zero.
  TRELLIS_ASSERT(maxPeCol >= 1 && maxPeRow >= 1);
  for (Instruction* inst : code) {
    const uint32_t column = static_cast<uint32_t>(rand() % maxPeCol);
    const uint32_t row = static_cast<uint32_t>(rand() % maxPeRow);
    // Layout entries are keyed by instruction id, with the column drawn before the row for each
    // instruction.
    layout->Assign(inst->id, Location(column, row));
  }
}

void RandomPlacement::PackAndDeclare(SimpleSimulator::Application* application) {
  DfsBinpacker packer(simulator, layout, application);
  // The packer is reset and run before DeclareInstructionLayout, so the layout is declared only
  // after Binpack returns.
  packer.Reset();
  packer.Binpack();
  DeclareInstructionLayout(application);
}

void RandomSpreadingPlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("randomSpreading");
  const PlacementGeometry g = Geometry();
  CreateRandomPlacementOverPes(static_cast<int32_t>(g.TotalColumns()), static_cast<int32_t>(g.TotalRows()),
                               application);
  PackAndDeclare(application);
}

void RandomPackingPlacement::PackingBlock(int32_t numInstrs, int32_t& maxPeCol, int32_t& maxPeRow) const {
  const PlacementGeometry g = Geometry();
  const int64_t instrsPerDomain = int64_t(g.ElementsPerDomain()) * VirtualInstructions();
  TRELLIS_ASSERT(instrsPerDomain >= 1);
  // Counts the domains needed at full occupancy, rounded up. A domain of 16 elements with 4 slots
  // holds 64, so 200 instructions need (200 + 63) / 64 = 4.
  const int64_t needed = (numInstrs + instrsPerDomain - 1) / instrsPerDomain;
  const int64_t domainCols = g.DomainGridColumns();
  const int64_t domainRows = g.DomainGridRows();
  // When the application needs every domain or more, the draw covers the whole grid.
  if (needed >= domainCols * domainRows) {
    maxPeCol = static_cast<int32_t>(g.TotalColumns());
    maxPeRow = static_cast<int32_t>(g.TotalRows());
    return;
  }
  // Gives a near-square block of about `needed` domains, never taller than it is wide. For needed
  // 5, s is about 2.24, which gives 3 columns by 2 rows of domains.
  const double s = std::sqrt(static_cast<double>(needed));
  // The block never leaves the grid of domains.
  const int64_t cols = std::max<int64_t>(1, std::min<int64_t>(static_cast<int64_t>(std::ceil(s)), domainCols));
  const int64_t rows = std::max<int64_t>(1, std::min<int64_t>(static_cast<int64_t>(std::floor(s)), domainRows));
  // Converts domains to PEs: 3 domain columns of 4 PEs each give maxPeCol 12.
  maxPeCol = static_cast<int32_t>(cols * g.domainColumns);
  maxPeRow = static_cast<int32_t>(rows * g.domainRows);
}

void RandomPackingPlacement::DoInitialPlacement(SimpleSimulator::Application* application) {
  RequireWalkableGrid("randomPacking");
  const int32_t numInstrs = static_cast<int32_t>(application->instructions->instructions.size());
  // PackingBlock overwrites both values on every path. With no instructions it returns a
  // one-domain block, and the draw then stops at its empty check.
  int32_t maxPeCol = 1;
  int32_t maxPeRow = 1;
  PackingBlock(numInstrs, maxPeCol, maxPeRow);
  CreateRandomPlacementOverPes(maxPeCol, maxPeRow, application);
  PackAndDeclare(application);
}
