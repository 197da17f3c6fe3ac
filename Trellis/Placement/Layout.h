#pragma once
// Which processing element each instruction of an application is placed
// on: a table indexed by instruction id (0 .. size - 1) of an assigned bit
// and a PE location. It also answers the grid questions of the placement
// strategies and the cost model (the domain and cluster of a PE, the PE or
// domain after another in the grid's fixed order), and reads and writes the
// layout file: one line "%d -> p (%d,%d)\n" per assigned id, ascending, with
// the PE's column and row.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Location.h"

class LayoutChange;
class OspreyInstructionState;

class Layout {
 public:
  // An empty layout on the simulator's grid (the shape is taken now).
  explicit Layout(PlacementSimulator* simulator);
  // An empty layout on a given grid.
  explicit Layout(const PlacementGeometry& geometry);
  virtual ~Layout() {}

  // Size n: ids below both sizes keep their state, new ids are unassigned
  // at (0, 0), ids from n on are dropped.
  void Reset(int n);
  bool IndexInBounds(int i) const;
  int SizeOfVectors() const;

  bool IsAssigned(int id) const;
  void Assign(int id, const Location& pe);
  void Unassign(int id);
  Location Pe(int id) const;
  Location Domain(int id) const;
  Location Cluster(int id) const;

  Location Pe2Domain(const Location& pe) const;
  Location Pe2Cluster(const Location& pe) const;
  Location Domain2Cluster(const Location& domain) const;
  bool SameDomain(int id1, int id2) const;
  bool SamePe(int id1, int id2) const;  // no caller in the tree

  // The grid's order: domains in NextDomain order, inside each its PEs row
  // by row, each row left to right; after the last comes the first.
  Location NextPe(const Location& pe) const;
  Location FirstPeInDomain(const Location& domain) const;
  Location NextPeInDomain(const Location& pe, const Location& domain) const;
  Location NextDomain(const Location& domain) const;

  void SwapInstrs(int id1, int id2);
  void MoveInstr(int id, const Location& pe);
  void MakeChange(const LayoutChange& change);

  int NumberInstrsInPe(const Location& pe) const;
  int NumberInstrsInDomain(const Location& domain) const;
  int NumberInstrsInCluster(const Location& cluster) const;
  std::set<int> InstrsInPe(const Location& pe) const;
  std::set<int> InstrsInDomain(const Location& domain) const;
  std::set<int> InstrsInCluster(const Location& cluster) const;  // no caller in the tree
  int NumberDomainsUsing() const;
  int NumberClustersUsing() const;

  // The layout file. A file that cannot be opened, a line that is not of
  // the form, a negative id or a kind letter other than 'p' end the run
  // with a message naming the file (and line).
  void WriteToFile(const std::string& name) const;
  void ReadFromFile(const std::string& name);

  const PlacementGeometry& Geometry() const { return geometry; }

 protected:
  std::vector<bool> assigned;
  std::vector<Location> assignment;
  PlacementGeometry geometry;
  int assignedCount;
};

// The eviction order of resident instances: a orders before b when a is
// removable and b is not; otherwise when a last fired before b.
bool FiredLessRecently(const OspreyInstructionState* a, const OspreyInstructionState* b);
