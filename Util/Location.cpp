// The definitions of Location.h. A position on the processor grid.
#include "Util/Location.h"

#include <cstdlib>
#include <iomanip>

uint32_t Location::MAX_ROW = 4294967295u;
uint32_t Location::MAX_COLUMN = 4294967295u;

uint32_t Location::ManhattanDistance(const Location& o) const {
  int32_t dr = static_cast<int32_t>(row - o.row);
  int32_t dc = static_cast<int32_t>(column - o.column);
  // The differences are signed 32-bit; their magnitudes are taken as unsigned.
  uint32_t ar = dr < 0 ? 0u - static_cast<uint32_t>(dr) : static_cast<uint32_t>(dr);
  uint32_t ac = dc < 0 ? 0u - static_cast<uint32_t>(dc) : static_cast<uint32_t>(dc);
  return ar + ac;
}

void Location::Print(std::ostream& os) const {
  os << "(" << std::setw(5) << column << ", " << std::setw(5) << row << ")";
}
