#pragma once
// Repacks a finished layout within each domain: the instructions the layout
// puts into a domain are dealt out again over its PEs, virtualInstructions at
// a time, in depth-first order of the operand graph restricted to the domain.
// Use: construct, Reset(), Binpack().
#include <cstdint>
#include <vector>

#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Location.h"

class Layout;
class Profile;

class DfsBinpacker {
 public:
  DfsBinpacker(PlacementSimulator* simulator, Layout* layout, SimpleSimulator::Application* application);
  DfsBinpacker(const DfsBinpacker&) = delete;
  DfsBinpacker& operator=(const DfsBinpacker&) = delete;
  ~DfsBinpacker();

  void Reset();
  void Binpack();
  void DfsVisit(int32_t id);

  Layout* layout;
  PlacementSimulator* simulator;
  Profile* dfg;
  std::vector<bool> marked;
  int32_t count;
  Location currDomain;
  Location currPe;

 private:
  uint32_t perPe;
};
