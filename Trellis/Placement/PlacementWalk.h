#pragma once
// The grid walk of the trivial and simple placements. Positions, outermost
// first: domain column, domain row, slot (0 .. virtualInstructions - 1),
// element row in the domain, element column in the domain; after the last
// position the walk starts again at the first. Each position receives the
// next instance: instruction k (from 0) of instance number r (from 0), k
// fastest; the walk ends when r reaches replicateInst.
#include <cstdint>
#include <functional>

#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Location.h"

class Instruction;

class PlacementWalk {
 public:
  PlacementWalk(const PlacementGeometry& geometry, uint32_t virtualInstructions);

  // The element of the current position.
  Location Position() const { return position; }
  // Moves to the next position (wrapping round the grid).
  void Advance();

  // Calls visit(k, r, element) for every (instruction index, instance
  // number) pair of a list of `count` instructions with `replicate`
  // instances each, in walk order. Needs a grid of at least one element and
  // at least one slot (checked by the strategies at set-up).
  static void Walk(const PlacementGeometry& geometry, uint32_t virtualInstructions, uint32_t count,
                   uint32_t replicate, const std::function<void(uint32_t, uint32_t, const Location&)>& visit);

 private:
  void Update();

  PlacementGeometry geometry;
  uint32_t slots;
  uint32_t dc, dr, v, pr, pc;
  Location position;
};
