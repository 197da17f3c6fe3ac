#pragma once
// The reference layout of the cost model: every profiled instruction id
// 0 .. n - 1 (n the profile's number of instruction nodes) on a PE drawn at
// random, column then row, with the C library's generator seeded by the
// time in seconds. No capacity is respected.
#include "Trellis/Placement/Layout.h"

class Profile;

class WorstCaseLayout : public Layout {
 public:
  WorstCaseLayout(PlacementSimulator* simulator, Profile* profile);
  WorstCaseLayout(const PlacementGeometry& geometry, Profile* profile);

 private:
  void Fill(Profile* profile);
};
