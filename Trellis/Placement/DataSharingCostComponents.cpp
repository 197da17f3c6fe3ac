// The definitions of DataSharingCostComponents.h. The data-sharing
// components of the layout cost model.
#include "Trellis/Placement/DataSharingCostComponents.h"

#include <algorithm>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"

// Only the current counts are published as stats; the hypothetical counts are scratch that
// HypotheticalValue overwrites.
DataCostComponent::DataCostComponent(Component* parent, PlacementSimulator* s, Layout* l, Profile* p,
                                     const std::string& name)
    : LayoutCostComponent(parent, s, l, p, name),
      currHitCount(0),
      currMissCount(0),
      hypotheticalMissCount(0),
      hypotheticalHitCount(0) {
  AddStat(&currHitCount, "currHitCount");
  AddStat(&currMissCount, "currMissCount");
}

// The sum is taken in 64 bits so two large counts cannot overflow. For example, 3 misses and 9
// hits give 0.25, and no accesses at all give 0.
double DataCostComponent::MissRate(int32_t misses, int32_t hits) {
  const int64_t all = int64_t(misses) + hits;
  return all == 0 ? 0.0 : double(misses) / double(all);
}

// Sums the weights of the line's arcs whose instruction is placed in this cluster; the address
// must have a line in the profile.
int DataCostComponent::NumberAccessesFromCluster(const Location& cluster, uint64_t addr) {
  const CacheLineNode* line = profile->FindCacheLineNode(addr);
  TRELLIS_ASSERT(line != nullptr);
  int n = 0;
  for (const MemoryAccessArc* arc : line->accessors)
    if (currLayout->IsAssigned(arc->instr->id) && currLayout->Cluster(arc->instr->id) == cluster) n += arc->weight;
  return n;
}

// Each of the columns x rows clusters rescans the line's whole accessor list.
int DataCostComponent::NumberClustersAccessingAddr(uint64_t addr) {
  const PlacementGeometry& g = currLayout->Geometry();
  int n = 0;
  for (uint32_t c = 0; c < g.columns; ++c)
    for (uint32_t r = 0; r < g.rows; ++r)
      if (NumberAccessesFromCluster(Location(c, r), addr) > 0) ++n;
  return n;
}

// This is the total over all clusters, so accessors that are not placed are not counted.
int DataCostComponent::NumberAccesses(uint64_t addr) {
  const PlacementGeometry& g = currLayout->Geometry();
  int n = 0;
  for (uint32_t c = 0; c < g.columns; ++c)
    for (uint32_t r = 0; r < g.rows; ++r) n += NumberAccessesFromCluster(Location(c, r), addr);
  return n;
}

// An instruction with no arc to the address counts 0 accesses.
int DataCostComponent::NumberAccessesFromInstr(int instr, uint64_t addr) {
  const MemoryAccessArc* arc = profile->FindMemoryAccessArc(addr, instr);
  return arc == nullptr ? 0 : arc->weight;
}

// A change that keeps its instructions in the clusters they already occupy leaves every line's
// sharing unchanged, so HypotheticalValue just copies the current counts.
bool DataCostComponent::WithinCluster(const LayoutChange& chg) {
  if (chg.IsMove()) return currLayout->Pe2Cluster(chg.Pe()) == currLayout->Cluster(chg.Instr1());
  TRELLIS_ASSERT(chg.IsSwap());
  return currLayout->Cluster(chg.Instr1()) == currLayout->Cluster(chg.Instr2());
}

double DataCostComponent::CurrentValue() { return MissRate(currMissCount, currHitCount); }

// Besides returning the rate, this leaves the counts in hypotheticalMissCount and
// hypotheticalHitCount, which UpdateCurrentValue then adopts.
double DataCostComponent::HypotheticalValue(const LayoutChange& chg) {
  if (WithinCluster(chg)) {
    hypotheticalHitCount = currHitCount;
    hypotheticalMissCount = currMissCount;
  } else if (chg.IsSwap()) {
    UpdateHypotheticalCountsSwap(chg);
  } else {
    UpdateHypotheticalCountsMove(chg);
  }
  return MissRate(hypotheticalMissCount, hypotheticalHitCount);
}

// The estimate reads currLayout as the layout before chg, so this must run before the layout takes
// the change.
void DataCostComponent::UpdateCurrentValue(const LayoutChange& chg) {
  HypotheticalValue(chg);
  currHitCount = hypotheticalHitCount;
  currMissCount = hypotheticalMissCount;
}

// perCluster is searched linearly and holds one entry per distinct cluster. Arcs whose cluster
// lies outside the grid are dropped, and a cluster whose weights sum to 0 is listed but not
// counted. For example, weights 2 and 3 from cluster A and 5 from B give accesses 10 and clusters
// 2.
template <typename Where>
void DataCostComponent::Tally(const CacheLineNode* line, Where where, int& clusters, int64_t& accesses) {
  const PlacementGeometry& g = currLayout->Geometry();
  perCluster.clear();
  accesses = 0;
  for (const MemoryAccessArc* arc : line->accessors) {
    Location cluster;
    if (!where(int(arc->instr->id), cluster)) continue;
    if (cluster.column >= g.columns || cluster.row >= g.rows) continue;
    accesses += arc->weight;
    auto it = std::find_if(perCluster.begin(), perCluster.end(),
                           [&](const std::pair<Location, int64_t>& e) { return e.first == cluster; });
    if (it == perCluster.end())
      perCluster.emplace_back(cluster, arc->weight);
    else
      it->second += arc->weight;
  }
  clusters = 0;
  for (const auto& e : perCluster)
    if (e.second > 0) ++clusters;
}

// Starts both totals at zero, adds every line's share, then narrows the totals to 32 bits.
double DataCostComponent::Recount() {
  int64_t misses = 0, hits = 0;
  auto current = [&](int id, Location& cluster) {
    if (!currLayout->IsAssigned(id)) return false;
    cluster = currLayout->Cluster(id);
    return true;
  };
  for (const auto& entry : profile->cacheLineNodes) {
    int clusters = 0;
    int64_t accesses = 0;
    Tally(entry.second, current, clusters, accesses);
    CountLine(clusters, accesses, misses, hits);
  }
  currMissCount = int32_t(misses);
  currHitCount = int32_t(hits);
  return CurrentValue();
}

// For a move, y equals x, so after() gives x its new cluster. For a swap, each instruction gets
// the other's cluster.
void DataCostComponent::EstimateChange(const LayoutChange& chg) {
  TRELLIS_ASSERT(chg.IsSwap() || chg.IsMove());
  const int x = chg.Instr1();
  const int y = chg.IsSwap() ? chg.Instr2() : x;
  const Location cx = currLayout->Cluster(x);
  const Location newX = chg.IsSwap() ? currLayout->Cluster(y) : currLayout->Pe2Cluster(chg.Pe());
  const Location newY = cx;
  touched.clear();
  // Only lines accessed by x or y can change. Listing each line once keeps a move, which visits x
  // twice, from counting a line twice.
  for (int id : {x, y}) {
    const InstrNode* node = profile->FindInstrNode(id);
    if (node == nullptr) continue;
    for (const MemoryAccessArc* arc : node->memoryAccesses)
      if (std::find(touched.begin(), touched.end(), arc->data) == touched.end()) touched.push_back(arc->data);
  }
  auto current = [&](int id, Location& cluster) {
    if (!currLayout->IsAssigned(id)) return false;
    cluster = currLayout->Cluster(id);
    return true;
  };
  auto after = [&](int id, Location& cluster) {
    if (!currLayout->IsAssigned(id)) return false;
    cluster = id == x ? newX : id == y ? newY : currLayout->Cluster(id);
    return true;
  };
  // Starting from the current totals, each touched line replaces its old share with its new one.
  int64_t misses = currMissCount, hits = currHitCount;
  for (const CacheLineNode* line : touched) {
    int clusters = 0;
    int64_t accesses = 0;
    int64_t oldMisses = 0, oldHits = 0, newMisses = 0, newHits = 0;
    Tally(line, current, clusters, accesses);
    CountLine(clusters, accesses, oldMisses, oldHits);
    Tally(line, after, clusters, accesses);
    CountLine(clusters, accesses, newMisses, newHits);
    misses += newMisses - oldMisses;
    hits += newHits - oldHits;
  }
  hypotheticalMissCount = int32_t(misses);
  hypotheticalHitCount = int32_t(hits);
}

// ---- Minimum model ------------------------------------------------------------------------

void MinPingPongDataCostComponent::CountLine(int clusters, int64_t accesses, int64_t& misses, int64_t& hits) const {
  // For example, 2 clusters and 10 accesses give 2 misses and 8 hits.
  if (clusters <= 0) return;
  misses += clusters;
  hits += accesses - clusters;
}

// Recounts every line of the profile instead of using the stored counts.
double MinPingPongDataCostComponent::CalculateCurrentValue() { return Recount(); }

void MinPingPongDataCostComponent::UpdateHypotheticalCountsSwap(const LayoutChange& chg) { EstimateChange(chg); }
void MinPingPongDataCostComponent::UpdateHypotheticalCountsMove(const LayoutChange& chg) { EstimateChange(chg); }

void MinPingPongDataCostComponent::Print(FILE* f) {
  std::fprintf(f, "Min Ping Pong Miss Count = %d\n", currMissCount);
  std::fprintf(f, "Min Ping Pong Hit Count = %d\n", currHitCount);
  std::fprintf(f, "Min Ping Pong Data Cost = %.3f\n", CurrentValue());
}

// ---- Maximum model ------------------------------------------------------------------------

void MaxPingPongDataCostComponent::CountLine(int clusters, int64_t accesses, int64_t& misses, int64_t& hits) const {
  if (clusters <= 0) return;
  // For example, 1 cluster with 10 accesses gives 1 miss and 9 hits; 2 clusters with 10 accesses
  // give 10 misses and no hits.
  if (clusters == 1) {
    misses += 1;
    hits += accesses - 1;
  } else {
    misses += accesses;
  }
}

double MaxPingPongDataCostComponent::CalculateCurrentValue() { return Recount(); }

void MaxPingPongDataCostComponent::UpdateHypotheticalCountsSwap(const LayoutChange& chg) { EstimateChange(chg); }
void MaxPingPongDataCostComponent::UpdateHypotheticalCountsMove(const LayoutChange& chg) { EstimateChange(chg); }

void MaxPingPongDataCostComponent::Print(FILE* f) {
  std::fprintf(f, "Max Ping Pong Miss Count = %d\n", currMissCount);
  std::fprintf(f, "Max Ping Pong Hit Count = %d\n", currHitCount);
  std::fprintf(f, "Max Ping Pong Data Cost = %.3f\n", CurrentValue());
}

// An address that was never set reads as 0.
int32_t MaxPingPongDataCostComponent::MostAccesses(uint64_t addr) const {
  auto it = mostAccesses.find(addr);
  return it == mostAccesses.end() ? 0 : it->second;
}

int32_t MaxPingPongDataCostComponent::SecondMostAccesses(uint64_t addr) const {
  auto it = secondMostAccesses.find(addr);
  return it == secondMostAccesses.end() ? 0 : it->second;
}

// Overwrites any earlier count for the address.
void MaxPingPongDataCostComponent::SetMostAccesses(uint64_t addr, int32_t n) {
  mostAccesses.erase(addr);
  mostAccesses[addr] = n;
}

void MaxPingPongDataCostComponent::SetSecondMostAccesses(uint64_t addr, int32_t n) {
  secondMostAccesses.erase(addr);
  secondMostAccesses[addr] = n;
}
