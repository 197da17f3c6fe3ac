#pragma once
// One proposed edit of a Layout: the swap of two instructions' PEs, or the
// move of one instruction to a PE. The annealer proposes changes, the cost
// model prices them, Layout::MakeChange carries them out.
#include <cstdint>
#include <cstdio>

#include "Util/Location.h"

class LayoutChange {
 public:
  enum { NONE = 0, SWAP = 1, MOVE = 2 };

  // The empty change: neither swap nor move.
  LayoutChange() : type(NONE), i1(-1), i2(-1), pe() {}
  // A swap; t must be 1.
  LayoutChange(int t, int id1, int id2);
  // A move of id1 to p; t must be 2.
  LayoutChange(int t, int id1, const Location& p);

  bool IsSwap() const { return type == SWAP; }
  bool IsMove() const { return type == MOVE; }
  int Instr1() const { return i1; }
  int Instr2() const { return i2; }
  Location Pe() const { return pe; }

  // "<move i%d to (%d,%d)> " (column, row), "<swap i%d with i%d> " or
  // "<invalid change> "; no line feed.
  void Print(FILE* file) const;

  int32_t type;
  int32_t i1;
  int32_t i2;
  Location pe;
};
