// The definitions of NetworkCostComponents.h. Three cost components of the
// layout cost model.
#include "Trellis/Placement/NetworkCostComponents.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {

// Widens each coordinate to int64_t before subtracting, so unsigned row and column values cannot
// wrap; clusters (1,2) and (3,0) give 2 + 2 = 4.
int ClusterDistance(const Location& a, const Location& b) {
  return std::abs(int64_t(a.row) - int64_t(b.row)) + std::abs(int64_t(a.column) - int64_t(b.column));
}

// Every (producer, consumer, weight) of the profile whose two ends are
// placed, producers in ascending id order, each producer's arcs in order.
template <typename Visit>
void FullWalk(Profile* profile, Layout* layout, Visit visit) {
  // Skips null entries and unplaced producers; consumers that are not placed are filtered per arc,
  // so only arcs with both ends placed reach visit.
  for (const auto& entry : profile->instrNodes) {
    const InstrNode* node = entry.second;
    if (node == nullptr || !layout->IsAssigned(node->id)) continue;
    for (const OpndArc* arc : node->opndSuccs)
      if (layout->IsAssigned(arc->dst->id)) visit(node->id, arc->dst->id, arc->weight);
  }
}

// Crashes instead of returning null, so every caller may dereference the result directly.
InstrNode* NodeOf(Profile* profile, int id) {
  InstrNode* node = profile->FindInstrNode(id);
  if (node == nullptr) SIM_CRASH("Layout cost: instruction %d of a layout change has no profile node", id);
  return node;
}

}  // namespace

// ---- Latency ------------------------------------------------------------------------------

NetworkLatencyCostComponent::NetworkLatencyCostComponent(Component* parent, PlacementSimulator* s, Layout* l,
                                                         Profile* p, const std::string& name)
    : LayoutCostComponent(parent, s, l, p, name), currLatency(0) {
  // Registers currLatency as a statistic under the name "currLatency".
  AddStat(&currLatency, "currLatency");
}

// Two instructions in different domains whose clusters are (0,0) and (1,2) give 3 + 2 = 5; the
// same domain gives 0 whatever the clusters.
int NetworkLatencyCostComponent::NetworkLatencyNodeToNode(long a, long b) {
  if (currLayout->Domain(a) == currLayout->Domain(b)) return 0;
  return ClusterDistance(currLayout->Cluster(a), currLayout->Cluster(b)) + 2;
}

// The target domain's cluster comes from Domain2Cluster, so a domain no instruction occupies yet
// can still be priced.
int NetworkLatencyCostComponent::NetworkLatencyNodeToDomain(long a, const Location& domain) {
  if (currLayout->Domain(a) == domain) return 0;
  return ClusterDistance(currLayout->Cluster(a), currLayout->Domain2Cluster(domain)) + 2;
}

// Returns the cached total without walking the profile; it is only current after
// CalculateCurrentValue or UpdateCurrentValue.
double NetworkLatencyCostComponent::CurrentValue() { return double(currLatency); }

// Resets the total, then adds weight times node-to-node latency for every placed arc, with the
// product formed in 64 bits.
double NetworkLatencyCostComponent::CalculateCurrentValue() {
  currLatency = 0;
  FullWalk(profile, currLayout, [&](int producer, int consumer, int32_t weight) {
    currLatency += uint64_t(int64_t(weight) * NetworkLatencyNodeToNode(producer, consumer));
  });
  return double(currLatency);
}

// Only swaps and moves are priced; any other kind of change stops the simulation.
double NetworkLatencyCostComponent::HypotheticalValue(const LayoutChange& chg) {
  if (chg.IsSwap()) return HypotheticalValueSwap(chg);
  if (chg.IsMove()) return HypotheticalValueMove(chg);
  SIM_CRASH("Unidentified type of LayoutChange\n");
}

// Arcs between the two instructions keep their distance; an instruction's
// arcs to itself stay at 0.
double NetworkLatencyCostComponent::HypotheticalValueSwap(const LayoutChange& chg) {
  // Starts from the current total and, for each arc from a third instruction to self, replaces its
  // latency to self's position with its latency to partner's, as if the two had traded places.
  // With an arc of weight 3, latency 4 to x and latency 2 to y, the estimate drops by 3*4 - 3*2 =
  // 6.
  TRELLIS_ASSERT(chg.IsSwap());
  const int x = chg.Instr1();
  const int y = chg.Instr2();
  int64_t t = int64_t(currLatency);
  auto walk = [&](int self, int partner) {
    const InstrNode* node = NodeOf(profile, self);
    auto visit = [&](const InstrNode* n, int32_t w) {
      if (n->id == self || n->id == partner || !currLayout->IsAssigned(n->id)) return;
      t = t - int64_t(w) * NetworkLatencyNodeToNode(n->id, self) + int64_t(w) * NetworkLatencyNodeToNode(n->id, partner);
    };
    for (const OpndArc* arc : node->opndPreds) visit(arc->src, arc->weight);
    for (const OpndArc* arc : node->opndSuccs) visit(arc->dst, arc->weight);
  };
  // Swapping an instruction with itself changes nothing, so the walks are skipped.
  if (x == y) return double(t);
  // Both walks read positions from the layout before the change, so they must run before the
  // layout applies it.
  walk(x, y);
  walk(y, x);
  return double(t);
}

// Prices the move against domains rather than clusters: each arc from another placed instruction
// swaps its latency to x's present domain for its latency to the target PE's domain. Arcs from x
// to itself are skipped because their latency stays 0.
double NetworkLatencyCostComponent::HypotheticalValueMove(const LayoutChange& chg) {
  TRELLIS_ASSERT(chg.IsMove());
  const int x = chg.Instr1();
  TRELLIS_ASSERT(currLayout->IsAssigned(x));
  const Location from = currLayout->Domain(x);
  const Location target = currLayout->Pe2Domain(chg.Pe());
  int64_t t = int64_t(currLatency);
  const InstrNode* node = NodeOf(profile, x);
  auto visit = [&](const InstrNode* n, int32_t w) {
    if (n->id == x || !currLayout->IsAssigned(n->id)) return;
    t = t - int64_t(w) * NetworkLatencyNodeToDomain(n->id, from) + int64_t(w) * NetworkLatencyNodeToDomain(n->id, target);
  };
  for (const OpndArc* arc : node->opndPreds) visit(arc->src, arc->weight);
  for (const OpndArc* arc : node->opndSuccs) visit(arc->dst, arc->weight);
  return double(t);
}

// Reuses the estimate, which reads the layout's present positions, so it is only right while the
// layout still shows the positions before chg.
void NetworkLatencyCostComponent::UpdateCurrentValue(const LayoutChange& chg) {
  currLatency = uint64_t(int64_t(HypotheticalValue(chg)));
}

// Prints the cached total; it does not recalculate it.
void NetworkLatencyCostComponent::Print(FILE* f) {
  std::fprintf(f, "Network Latency = %lld\n", (long long)currLatency);
}

// ---- Bandwidth ----------------------------------------------------------------------------

NetworkBandwidthCostComponent::NetworkBandwidthCostComponent(Component* parent, PlacementSimulator* s, Layout* l,
                                                             Profile* p, const std::string& name)
    : LayoutCostComponent(parent, s, l, p, name) {
  // Sizes the array to the layout geometry at construction, with every entry zero.
  ClearNetworkLinks(currNetworkLinks);
  AddStat(&avgNetworkLinkLoad, "avgNetworkLinkLoad");
  AddStat(&maxNetworkLinkLoad, "maxNetworkLinkLoad");
  AddStat(&avgPosDevianceAboveAvg, "avgPosDevianceAboveAvg");
  AddStat(&maxPosDevianceAboveAvg, "maxPosDevianceAboveAvg");
}

uint32_t NetworkBandwidthCostComponent::Columns() const { return currLayout->Geometry().columns; }
uint32_t NetworkBandwidthCostComponent::Rows() const { return currLayout->Geometry().rows; }

// Resizes to Columns() columns and then sets every column to Rows() zeros, so arrays of any
// earlier shape come out matching the geometry.
void NetworkBandwidthCostComponent::ClearNetworkLinks(NETWORK_LINK_LOAD_ARRAY& links) {
  links.resize(Columns());
  for (auto& column : links) column.assign(Rows(), 0.0);
}

// Only the number of columns is checked; each column is copied by assignment, which also copies
// its length.
void NetworkBandwidthCostComponent::CopyNetworkLinks(const NETWORK_LINK_LOAD_ARRAY& src,
                                                     NETWORK_LINK_LOAD_ARRAY& dst) {
  TRELLIS_ASSERT(src.size() == dst.size());
  for (size_t c = 0; c < src.size(); ++c) dst[c] = src[c];
}

// Spreads one route's load over the rectangle between the two clusters. The source cell gets
// amount; each later cell takes half of what its two upstream neighbours carry, or all of it once
// that neighbour is on the destination row or column. For src (0,0), dst (1,1) and amount 4 this
// gives 4, 2, 2, 4. The result is linear in amount, so a call with -w takes back what +w added
// between the same ends.
void NetworkBandwidthCostComponent::UpdateNetworkLinkLoad(NETWORK_LINK_LOAD_ARRAY& links, const Location& src,
                                                          const Location& dst, int amount) {
  const int columns = int(Columns());
  const int rows = int(Rows());
  TRELLIS_ASSERT(int(src.column) < columns && int(src.row) < rows);
  TRELLIS_ASSERT(int(dst.column) < columns && int(dst.row) < rows);
  // Resizes the reusable spread array on first use or after the geometry has changed.
  if (spread.size() != size_t(columns) || (columns > 0 && spread[0].size() != size_t(rows))) ClearNetworkLinks(spread);
  const bool goRight = src.column < dst.column;
  const bool goDown = src.row < dst.row;
  const int sc = int(src.column), sr = int(src.row), dc = int(dst.column), dr = int(dst.row);
  const int cStep = goRight ? 1 : -1;
  const int rStep = goDown ? 1 : -1;
  // Only the rectangle spanned by the two ends is ever non-zero; the reads
  // outside it below see the zeros the array is kept at.
  spread[size_t(sc)][size_t(sr)] = amount;
  // Walks from the source toward the destination in both directions, so every upstream cell is
  // filled before it is read. When source and destination are the same, only that cell receives
  // amount.
  for (int c = sc;; c += cStep) {
    for (int r = sr;; r += rStep) {
      double& here = spread[size_t(c)][size_t(r)];
      int p = -1;
      if (goRight && c - 1 >= 0) p = c - 1;
      else if (!goRight && c + 1 < columns) p = c + 1;
      if (p >= 0) here += spread[size_t(p)][size_t(r)] * (r == dr ? 1.0 : 0.5);
      int q = -1;
      if (goDown && r - 1 >= 0) q = r - 1;
      else if (!goDown && r + 1 < rows) q = r + 1;
      if (q >= 0) here += spread[size_t(c)][size_t(q)] * (c == dc ? 1.0 : 0.5);
      if (r == dr) break;
    }
    if (c == dc) break;
  }
  // Adds the rectangle into links and zeroes it in spread again, which keeps the all-zero rule the
  // next call depends on.
  for (int c = std::min(sc, dc); c <= std::max(sc, dc); ++c)
    for (int r = std::min(sr, dr); r <= std::max(sr, dr); ++r) {
      links[size_t(c)][size_t(r)] += spread[size_t(c)][size_t(r)];
      spread[size_t(c)][size_t(r)] = 0.0;
    }
}

// Looks up both instructions' present clusters, so the result follows the layout as it stands.
void NetworkBandwidthCostComponent::UpdateNetworkLinkLoad(NETWORK_LINK_LOAD_ARRAY& links, int srcId, int dstId,
                                                          int amount) {
  UpdateNetworkLinkLoad(links, currLayout->Cluster(srcId), currLayout->Cluster(dstId), amount);
}

void NetworkBandwidthCostComponent::HypotheticalNetworkLinks(NETWORK_LINK_LOAD_ARRAY& links, const LayoutChange& chg) {
  if (chg.IsSwap())
    HypotheticalNetworkLinksSwap(links, chg);
  else if (chg.IsMove())
    HypotheticalNetworkLinksMove(links, chg);
  else
    SIM_CRASH("Unidentified type of LayoutChange\n");
}

// Every arc of the two instructions moves with them: an arc to a third
// instruction changes one end, an arc between the two turns round, an arc
// from an instruction to itself moves to the other's cluster. Each is
// visited once.
void NetworkBandwidthCostComponent::HypotheticalNetworkLinksSwap(NETWORK_LINK_LOAD_ARRAY& links,
                                                                 const LayoutChange& chg) {
  // Clearing first sizes links to the geometry, which lets the copy's size check pass even on a
  // scratch array that has never been used.
  TRELLIS_ASSERT(chg.IsSwap());
  ClearNetworkLinks(links);
  CopyNetworkLinks(currNetworkLinks, links);
  const int x = chg.Instr1();
  const int y = chg.Instr2();
  // A swap of an instruction with itself leaves the copy unchanged.
  if (x == y) return;
  const Location cx = currLayout->Cluster(x);
  const Location cy = currLayout->Cluster(y);
  auto walk = [&](int self, int partner, const Location& here, const Location& there) {
    const InstrNode* node = NodeOf(profile, self);
    // Predecessor arcs from self and partner are skipped here, because the successor walks handle
    // them. An arc x→y is handled in x's walk, and an arc y→x in y's walk.
    for (const OpndArc* arc : node->opndPreds) {
      const int n = arc->src->id;
      if (n == self || n == partner || !currLayout->IsAssigned(n)) continue;
      const Location cn = currLayout->Cluster(n);
      UpdateNetworkLinkLoad(links, cn, here, -arc->weight);
      UpdateNetworkLinkLoad(links, cn, there, arc->weight);
    }
    for (const OpndArc* arc : node->opndSuccs) {
      const int n = arc->dst->id;
      if (!currLayout->IsAssigned(n)) continue;
      if (n == self) {
        UpdateNetworkLinkLoad(links, here, here, -arc->weight);
        UpdateNetworkLinkLoad(links, there, there, arc->weight);
      } else if (n == partner) {
        UpdateNetworkLinkLoad(links, here, there, -arc->weight);
        UpdateNetworkLinkLoad(links, there, here, arc->weight);
      } else {
        const Location cn = currLayout->Cluster(n);
        UpdateNetworkLinkLoad(links, here, cn, -arc->weight);
        UpdateNetworkLinkLoad(links, there, cn, arc->weight);
      }
    }
  };
  // Both walks read clusters from the layout before the change, so here and there are the pre-swap
  // positions.
  walk(x, y, cx, cy);
  walk(y, x, cy, cx);
}

// Builds the moved array in links from a fresh copy of the current one, leaving currNetworkLinks
// untouched.
void NetworkBandwidthCostComponent::HypotheticalNetworkLinksMove(NETWORK_LINK_LOAD_ARRAY& links,
                                                                 const LayoutChange& chg) {
  TRELLIS_ASSERT(chg.IsMove());
  ClearNetworkLinks(links);
  CopyNetworkLinks(currNetworkLinks, links);
  const int x = chg.Instr1();
  TRELLIS_ASSERT(currLayout->IsAssigned(x));
  const Location here = currLayout->Cluster(x);
  // The target cluster is the cluster of the target PE's domain, through Pe2Domain and then
  // Domain2Cluster.
  const Location target = currLayout->Domain2Cluster(currLayout->Pe2Domain(chg.Pe()));
  const InstrNode* node = NodeOf(profile, x);
  for (const OpndArc* arc : node->opndPreds) {
    const int n = arc->src->id;
    if (n == x || !currLayout->IsAssigned(n)) continue;
    const Location cn = currLayout->Cluster(n);
    UpdateNetworkLinkLoad(links, cn, here, -arc->weight);
    UpdateNetworkLinkLoad(links, cn, target, arc->weight);
  }
  for (const OpndArc* arc : node->opndSuccs) {
    const int n = arc->dst->id;
    if (!currLayout->IsAssigned(n)) continue;
    if (n == x) {
      UpdateNetworkLinkLoad(links, here, here, -arc->weight);
      UpdateNetworkLinkLoad(links, target, target, arc->weight);
    } else {
      const Location cn = currLayout->Cluster(n);
      UpdateNetworkLinkLoad(links, here, cn, -arc->weight);
      UpdateNetworkLinkLoad(links, target, cn, arc->weight);
    }
  }
}

// A bounds-checked read of the current array, indexed by column and then row.
double NetworkBandwidthCostComponent::NetworkLinkLoad(int col, int row) {
  TRELLIS_ASSERT(col >= 0 && row >= 0 && uint32_t(col) < Columns() && uint32_t(row) < Rows());
  return currNetworkLinks[size_t(col)][size_t(row)];
}

// Averages entry minus value over all entries; with value 0 this is the mean load. An empty array
// gives 0.
double NetworkBandwidthCostComponent::AvgDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value) {
  double sum = 0;
  size_t count = 0;
  for (const auto& column : links)
    for (double entry : column) {
      sum += entry - value;
      ++count;
    }
  return count == 0 ? 0.0 : sum / double(count);
}

// Loads 4, 2, 2, 4 against their mean 3 give (1 + 1) / 4 = 0.5, since entries at or below the
// value still count in the divisor.
double NetworkBandwidthCostComponent::AvgPosDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value) {
  double sum = 0;
  size_t count = 0;
  for (const auto& column : links)
    for (double entry : column) {
      if (entry - value > 0) sum += entry - value;
      ++count;
    }
  return count == 0 ? 0.0 : sum / double(count);
}

// Starts at 0, so the result is never negative: if every entry is at or below value, it returns 0.
double NetworkBandwidthCostComponent::MaxPosDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value) {
  double best = 0;
  for (const auto& column : links)
    for (double entry : column) best = std::max(best, entry - value);
  return best;
}

double NetworkBandwidthCostComponent::AvgNetworkLinkLoad(const NETWORK_LINK_LOAD_ARRAY& links) {
  return AvgDevianceFromValue(links, 0);
}

double NetworkBandwidthCostComponent::MaxNetworkLinkLoad(const NETWORK_LINK_LOAD_ARRAY& links) {
  return MaxPosDevianceFromValue(links, 0);
}

// The component's value is the average positive deviation above the mean load, recomputed from the
// array on each call.
double NetworkBandwidthCostComponent::CurrentValue() {
  return AvgPosDevianceFromValue(currNetworkLinks, AvgNetworkLinkLoad(currNetworkLinks));
}

// Rebuilds the array from scratch by adding every placed arc's route between the clusters of its
// ends.
double NetworkBandwidthCostComponent::CalculateCurrentValue() {
  ClearNetworkLinks(currNetworkLinks);
  FullWalk(profile, currLayout, [&](int producer, int consumer, int32_t weight) {
    UpdateNetworkLinkLoad(currNetworkLinks, producer, consumer, weight);
  });
  return CurrentValue();
}

// Prices the change in the reusable scratch array, leaving the current array as it was.
double NetworkBandwidthCostComponent::HypotheticalValue(const LayoutChange& chg) {
  HypotheticalNetworkLinks(scratch, chg);
  return AvgPosDevianceFromValue(scratch, AvgNetworkLinkLoad(scratch));
}

// Computes the change again rather than reusing an earlier estimate, so it is right even if other
// changes were priced in between. It still needs the layout before chg.
void NetworkBandwidthCostComponent::UpdateCurrentValue(const LayoutChange& chg) {
  HypotheticalNetworkLinks(scratch, chg);
  CopyNetworkLinks(scratch, currNetworkLinks);
}

// Fills the four registered statistics from the current array, using the mean load as the
// reference for both deviations.
void NetworkBandwidthCostComponent::Compute() {
  avgNetworkLinkLoad = AvgNetworkLinkLoad(currNetworkLinks);
  maxNetworkLinkLoad = MaxNetworkLinkLoad(currNetworkLinks);
  avgPosDevianceAboveAvg = AvgPosDevianceFromValue(currNetworkLinks, avgNetworkLinkLoad);
  maxPosDevianceAboveAvg = MaxPosDevianceFromValue(currNetworkLinks, avgNetworkLinkLoad);
}

// Prints every cell by its column and row index, followed by the four summary figures.
void NetworkBandwidthCostComponent::Print(FILE* f) {
  std::fprintf(f, "Network Bandwidth = %.3f\n", CurrentValue());
  for (size_t c = 0; c < currNetworkLinks.size(); ++c)
    for (size_t r = 0; r < currNetworkLinks[c].size(); ++r)
      std::fprintf(f, "Link Load (%d,%d) = %.3f \n", int(c), int(r), currNetworkLinks[c][r]);
  const double avg = AvgNetworkLinkLoad(currNetworkLinks);
  std::fprintf(f, "Avg Network Link Load = %.3f\n", avg);
  std::fprintf(f, "Max Network Link Load = %.3f\n", MaxNetworkLinkLoad(currNetworkLinks));
  std::fprintf(f, "Avg Pos Deviance from Avg = %.3f\n", AvgPosDevianceFromValue(currNetworkLinks, avg));
  std::fprintf(f, "Max Pos Deviance from Avg = %.3f\n", MaxPosDevianceFromValue(currNetworkLinks, avg));
}

// ---- Contention ---------------------------------------------------------------------------

PeContentionCostComponent::PeContentionCostComponent(Component* parent, PlacementSimulator* s, Layout* l,
                                                     Profile* p, const std::string& name)
    : LayoutCostComponent(parent, s, l, p, name), currContention(0) {
  // Registers currContention as a statistic under the name "currContention".
  AddStat(&currContention, "currContention");
}

double PeContentionCostComponent::CurrentValue() { return double(currContention); }

// Counts the instructions of every processing element in one pass over the
// layout.
double PeContentionCostComponent::CalculateCurrentValue() {
  // Counts the placed instructions on each PE in a flat column-major vector and sums each PE's
  // count above the capacity v. PEs outside the grid's totals are ignored. With v = 4 and counts
  // 6, 3, 5 the result is 2 + 0 + 1 = 3.
  const PlacementGeometry& g = currLayout->Geometry();
  const int64_t v = simulator->VirtualInstructions();
  const uint64_t columns = g.TotalColumns();
  const uint64_t rows = g.TotalRows();
  std::vector<int32_t> counts(size_t(columns * rows), 0);
  for (int id = 0; id < currLayout->SizeOfVectors(); ++id) {
    if (!currLayout->IsAssigned(id)) continue;
    const Location pe = currLayout->Pe(id);
    if (pe.column < columns && pe.row < rows) ++counts[size_t(pe.column * rows + pe.row)];
  }
  int64_t total = 0;
  for (int32_t n : counts)
    if (n > v) total += n - v;
  currContention = int32_t(total);
  return double(currContention);
}

// Only swaps and moves are priced; any other kind of change stops the simulation.
double PeContentionCostComponent::HypotheticalValue(const LayoutChange& chg) {
  if (chg.IsSwap()) return HypotheticalValueSwap(chg);
  if (chg.IsMove()) return HypotheticalValueMove(chg);
  SIM_CRASH("Unidentified type of LayoutChange\n");
}

// Returns the current contention unchanged for any swap.
double PeContentionCostComponent::HypotheticalValueSwap(const LayoutChange& chg) {
  TRELLIS_ASSERT(chg.IsSwap());
  return double(currContention);
}

// A move onto the element the instruction is on changes nothing.
double PeContentionCostComponent::HypotheticalValueMove(const LayoutChange& chg) {
  // Moving off a PE above capacity removes one unit of excess, and landing on a PE whose count
  // plus one exceeds capacity adds one. With v = 4, a source holding 5 and a target holding 4, the
  // two cancel and the result is unchanged.
  TRELLIS_ASSERT(chg.IsMove());
  TRELLIS_ASSERT(currLayout->IsAssigned(chg.Instr1()));
  const int64_t v = simulator->VirtualInstructions();
  const Location from = currLayout->Pe(chg.Instr1());
  int64_t t = currContention;
  if (from == chg.Pe()) return double(t);
  if (currLayout->NumberInstrsInPe(from) > v) t -= 1;
  if (currLayout->NumberInstrsInPe(chg.Pe()) + 1 > v) t += 1;
  return double(t);
}

// The estimate reads PE counts from the layout, so this must run before the layout applies chg.
void PeContentionCostComponent::UpdateCurrentValue(const LayoutChange& chg) {
  currContention = int32_t(HypotheticalValue(chg));
}

void PeContentionCostComponent::Print(FILE* f) { std::fprintf(f, "Pe Contention = %ld\n", long(currContention)); }
