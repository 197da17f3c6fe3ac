#pragma once
// A position on the processor grid. Locations sort in descending order, by
// row first and column second. (MAX_ROW, MAX_COLUMN) marks a component that
// is not on the grid.
#include <cstdint>
#include <ostream>

#include "Util/Printable.h"

class Location : public BetterPrintable {
 public:
  static uint32_t MAX_ROW;
  static uint32_t MAX_COLUMN;

  Location() : row(0), column(0) {}
  // Column first, row second.
  Location(unsigned column, unsigned row) : row(row), column(column) {}

  bool operator==(const Location& o) const { return row == o.row && column == o.column; }
  bool operator!=(const Location& o) const { return !(*this == o); }
  bool operator<(const Location& o) const { return row > o.row || (row == o.row && column > o.column); }

  uint32_t ManhattanDistance(const Location& o) const;

  // "(column, row)", each right-aligned in five places.
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

  uint32_t row;
  uint32_t column;
};
