#pragma once
// The data-sharing components of the layout cost model: how the cache lines
// the program touches would be shared between clusters. Every cluster that
// accesses a line lies on one side of two models: the minimum, where each
// accessing cluster misses once and hits on its other accesses, and the
// maximum, where every access misses as soon as two clusters share a line.
// The value is the miss rate. A line that no placed instruction accesses
// counts nothing.
#include <cstdint>
#include <map>
#include <vector>

#include "Trellis/Placement/LayoutCostComponent.h"
#include "Util/Location.h"

class CacheLineNode;

class DataCostComponent : public LayoutCostComponent {
 public:
  DataCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                    const std::string& name);

  double CurrentValue() override;
  void UpdateCurrentValue(const LayoutChange& chg) override;
  double HypotheticalValue(const LayoutChange& chg) override;
  virtual void UpdateHypotheticalCountsSwap(const LayoutChange& chg) = 0;
  virtual void UpdateHypotheticalCountsMove(const LayoutChange& chg) = 0;

  static double MissRate(int32_t misses, int32_t hits);
  int NumberAccessesFromCluster(const Location& cluster, uint64_t addr);
  int NumberClustersAccessingAddr(uint64_t addr);  // no caller in the tree
  int NumberAccesses(uint64_t addr);
  int NumberAccessesFromInstr(int instr, uint64_t addr);  // no caller in the tree
  bool WithinCluster(const LayoutChange& chg);

  int32_t currHitCount;
  int32_t currMissCount;
  int32_t hypotheticalMissCount;
  int32_t hypotheticalHitCount;

 protected:
  // A line's misses and hits given its accessing clusters and accesses.
  virtual void CountLine(int clusters, int64_t accesses, int64_t& misses, int64_t& hits) const = 0;
  // Counts over every line of the profile, in the current layout.
  double Recount();
  // The hypothetical counts when the instructions of chg sit where chg puts
  // them: only the lines they access are counted again.
  void EstimateChange(const LayoutChange& chg);

 private:
  // The line's clusters and accesses, each instruction in the cluster that
  // where() gives (false: not placed).
  template <typename Where>
  void Tally(const CacheLineNode* line, Where where, int& clusters, int64_t& accesses);
  std::vector<std::pair<Location, int64_t>> perCluster;  // reused by Tally
  std::vector<const CacheLineNode*> touched;             // reused by EstimateChange
};

class MinPingPongDataCostComponent : public DataCostComponent {
 public:
  MinPingPongDataCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                               const std::string& name)
      : DataCostComponent(parent, simulator, layout, profile, name) {}

  double CalculateCurrentValue() override;
  void Print(FILE* f) override;
  void UpdateHypotheticalCountsSwap(const LayoutChange& chg) override;
  void UpdateHypotheticalCountsMove(const LayoutChange& chg) override;

 protected:
  void CountLine(int clusters, int64_t accesses, int64_t& misses, int64_t& hits) const override;
};

class MaxPingPongDataCostComponent : public DataCostComponent {
 public:
  MaxPingPongDataCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                               const std::string& name)
      : DataCostComponent(parent, simulator, layout, profile, name) {}

  double CalculateCurrentValue() override;
  void Print(FILE* f) override;
  void UpdateHypotheticalCountsSwap(const LayoutChange& chg) override;
  void UpdateHypotheticalCountsMove(const LayoutChange& chg) override;

  int32_t MostAccesses(uint64_t addr) const;  // no caller in the tree
  int32_t SecondMostAccesses(uint64_t addr) const;  // no caller in the tree
  void SetMostAccesses(uint64_t addr, int32_t n);  // no caller in the tree
  void SetSecondMostAccesses(uint64_t addr, int32_t n);  // no caller in the tree

  std::map<uint64_t, int32_t> mostAccesses;
  std::map<uint64_t, int32_t> secondMostAccesses;

 protected:
  void CountLine(int clusters, int64_t accesses, int64_t& misses, int64_t& hits) const override;
};
