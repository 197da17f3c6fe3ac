// The definitions of LayoutChange.h. One proposed edit of a Layout.
#include "Trellis/Placement/LayoutChange.h"

#include "Util/Assert.h"

// A swap leaves pe default-built; only the assertion checks that t is SWAP.
LayoutChange::LayoutChange(int t, int id1, int id2) : type(t), i1(id1), i2(id2), pe() { TRELLIS_ASSERT(t == SWAP); }

// A move has no second instruction, so i2 is -1.
LayoutChange::LayoutChange(int t, int id1, const Location& p) : type(t), i1(id1), i2(-1), pe(p) {
  TRELLIS_ASSERT(t == MOVE);
}

// The empty change, of type NONE, prints as "<invalid change> ".
void LayoutChange::Print(FILE* file) const {
  if (IsMove())
    std::fprintf(file, "<move i%d to (%d,%d)> ", i1, int(pe.column), int(pe.row));
  else if (IsSwap())
    std::fprintf(file, "<swap i%d with i%d> ", i1, i2);
  else
    std::fprintf(file, "<invalid change> ");
}
