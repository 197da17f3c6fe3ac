// The definitions of OspreySubstrate.h. The map of the detailed machine.
#include "Trellis/Detailed/Structure/OspreySubstrate.h"

#include <cstdio>
#include <cstdlib>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
// The grid of processing elements stays below this many columns and rows:
// the interconnect's stamps assume it, and it keeps every product of the
// dimensions within 32 bits.
const uint64_t kMaxGridSide = 10000;

// Bad geometry is bad input: a message naming the options, status 1.
void CheckGeometry(const Component* parent, uint32_t substrateColumns, uint32_t substrateRows,
                   uint32_t clusterColumns, uint32_t clusterRows, uint32_t domainColumns, uint32_t domainRows) {
  // The products are taken in 64 bits so that they cannot wrap. For example, 100 x 100 x 10 gives
  // 100000 columns, which is rejected.
  const uint64_t columns = uint64_t(substrateColumns) * clusterColumns * domainColumns;
  const uint64_t rows = uint64_t(substrateRows) * clusterRows * domainRows;
  const bool zero = substrateColumns == 0 || substrateRows == 0 || clusterColumns == 0 || clusterRows == 0 ||
                    domainColumns == 0 || domainRows == 0;
  // The bound is strict: 9999 columns pass and 10000 fail.
  if (!zero && columns < kMaxGridSide && rows < kMaxGridSide) return;
  // Each option is printed after the prefix "-" plus the parent's full name and "/", or after
  // "-sim/" when there is no parent.
  const std::string p = "-" + (parent != nullptr ? parent->FullName() : std::string("sim")) + "/";
  SimOutput::PrintError(
      "Illegal machine geometry: %scols %u, %srows %u, %sclusterColumns %u, %sclusterRows %u, "
      "%sdomainColumns %u, %sdomainRows %u: every dimension must be at least 1 and the machine must have fewer "
      "than %u columns and %u rows of processing elements (cols x clusterColumns x domainColumns = %llu, "
      "rows x clusterRows x domainRows = %llu)\n",
      p.c_str(), substrateColumns, p.c_str(), substrateRows, p.c_str(), clusterColumns, p.c_str(), clusterRows,
      p.c_str(), domainColumns, p.c_str(), domainRows, unsigned(kMaxGridSide), unsigned(kMaxGridSide),
      static_cast<unsigned long long>(columns), static_cast<unsigned long long>(rows));
  // Flushes every output stream so that the message is written before the process exits.
  std::fflush(nullptr);
  std::exit(1);
}

template <typename T>
void SizeGrid(OspreySubstrate::Grid<T>& grid, uint32_t columns, uint32_t rows) {
  // Gives the grid columns entries, each a vector of rows null pointers, and replaces any earlier
  // contents.
  grid.assign(columns, std::vector<T*>(rows, nullptr));
}
}  // namespace

OspreySubstrate::OspreySubstrate(Component* parent, uint32_t aSubstrateColumns, uint32_t aSubstrateRows,
                                 uint32_t aClusterColumns, uint32_t aClusterRows, uint32_t aDomainColumns,
                                 uint32_t aDomainRows)
    : SimpleSubstrate(parent), totalColumns(0), totalRows(0), domainRows(aDomainRows),
      domainColumns(aDomainColumns), clusterRows(aClusterRows), clusterColumns(aClusterColumns),
      substrateRows(aSubstrateRows), substrateColumns(aSubstrateColumns), uncachedProcessingElement(nullptr),
      uncachedDomain(nullptr), uncachedCluster(nullptr), ospreyDomainMonitor(nullptr),
      coherenceController(nullptr) {
  // Runs before the 32-bit products below. Passing it bounds each total under 10000, so those
  // products cannot overflow.
  CheckGeometry(parent, aSubstrateColumns, aSubstrateRows, aClusterColumns, aClusterRows, aDomainColumns,
                aDomainRows);
  // totalColumns and totalRows count processing elements, which are the sizes of the element grid.
  totalColumns = substrateColumns * clusterColumns * domainColumns;
  totalRows = substrateRows * clusterRows * domainRows;
  SizeGrid(processingElements, totalColumns, totalRows);
  SizeGrid(domains, DomainGridColumns(), DomainGridRows());
  // Clusters, store buffers and network switches each have one cell per substrate column and row.
  SizeGrid(clusters, substrateColumns, substrateRows);
  SizeGrid(storeBuffers, substrateColumns, substrateRows);
  SizeGrid(networkSwitches, substrateColumns, substrateRows);
}

OspreySubstrate::~OspreySubstrate() {}

// The cell [column][row] of one of the grids at l, which must lie in it; a
// failed assertion names the grid. (A macro, so that it does.)
#define GRID_CELL(grid, l) \
  (TRELLIS_ASSERT(l.column < grid.size() && l.row < grid[l.column].size()), grid[l.column][l.row])

OspreyDomain* OspreySubstrate::GetDomain(Location l) const { return GRID_CELL(domains, l); }

// GRID_CELL yields the cell itself after its assertion, so every Set method assigns through it and
// every Get reads it.
void OspreySubstrate::SetDomain(Location l, OspreyDomain* d) { GRID_CELL(domains, l) = d; }

OspreyCluster* OspreySubstrate::GetCluster(Location l) const { return GRID_CELL(clusters, l); }

void OspreySubstrate::SetCluster(Location l, OspreyCluster* c) { GRID_CELL(clusters, l) = c; }

OspreyStoreBuffer* OspreySubstrate::GetStoreBuffer(Location l) const { return GRID_CELL(storeBuffers, l); }

void OspreySubstrate::SetStoreBuffer(Location l, OspreyStoreBuffer* s) { GRID_CELL(storeBuffers, l) = s; }

OspreyNetworkSwitch* OspreySubstrate::GetNetworkSwitch(Location l) const { return GRID_CELL(networkSwitches, l); }

void OspreySubstrate::SetNetworkSwitch(Location l, OspreyNetworkSwitch* s) { GRID_CELL(networkSwitches, l) = s; }

bool OspreySubstrate::IsUncachedLocation(const Location& l) const {
  // Before the builder stored the uncached element no location is its.
  if (uncachedProcessingElement == nullptr) return false;
  // Locations match on row and column alone.
  const Location& own = uncachedProcessingElement->location;
  return l.row == own.row && l.column == own.column;
}

AbstractProcessingElement* OspreySubstrate::Get(const Location& l) {
  // At the uncached element's location, that element is returned instead of the grid cell;
  // ElementAt below does the same.
  if (IsUncachedLocation(l)) return uncachedProcessingElement;
  return GetProcessingElement(l);
}

AbstractProcessingElement* OspreySubstrate::ElementAt(const Location& l) const {
  if (IsUncachedLocation(l)) return uncachedProcessingElement;
  return GetProcessingElement(l);
}

OspreyProcessingElement* OspreySubstrate::GetProcessingElement(const Location& l) const {
  // A cell not yet filled by Set holds null.
  return GRID_CELL(processingElements, l);
}

void OspreySubstrate::Set(const Location& l, AbstractProcessingElement* element) {
  // The cell is taken through GRID_CELL first, so an out-of-grid location fails before the element
  // is checked.
  OspreyProcessingElement*& cell = GRID_CELL(processingElements, l);
  // Null clears the cell. Any other element must belong to the Osprey processing element class,
  // which is what makes the static_cast below valid.
  TRELLIS_ASSERT(element == nullptr || element->IsA(Trellis::OspreyProcessingElementComponent));
  TRELLIS_ASSERT(element == nullptr || element != static_cast<AbstractProcessingElement*>(uncachedProcessingElement));
  cell = static_cast<OspreyProcessingElement*>(element);
}

void OspreySubstrate::SetInterconnect(AbstractInterconnect* interconnect) {
  for (uint32_t column = 0; column < totalColumns; ++column) {
    for (uint32_t row = 0; row < totalRows; ++row) {
      OspreyProcessingElement* element = processingElements[column][row];
      // Every grid cell must be filled by now. Only grid elements get the interconnect; the
      // uncached element is not set here.
      TRELLIS_ASSERT(element != nullptr);
      element->orb = interconnect;
    }
  }
}
