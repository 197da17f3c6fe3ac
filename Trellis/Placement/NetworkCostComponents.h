#pragma once
// Three cost components of the layout cost model: the operand traffic
// weighted by network distance (latency), the same traffic spread over the
// clusters its routes cross (bandwidth), and the instructions processing
// elements hold beyond their capacity (contention).
#include <cstdint>
#include <vector>

#include "Trellis/Placement/LayoutCostComponent.h"
#include "Util/Location.h"

class InstrNode;

// Loads per cluster position, indexed [column][row].
typedef std::vector<std::vector<double>> NETWORK_LINK_LOAD_ARRAY;

class NetworkLatencyCostComponent : public LayoutCostComponent {
 public:
  NetworkLatencyCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                              const std::string& name);

  double CurrentValue() override;
  double CalculateCurrentValue() override;
  void UpdateCurrentValue(const LayoutChange& chg) override;
  void Print(FILE* f) override;
  double HypotheticalValue(const LayoutChange& chg) override;

  // 0 within one domain, else the clusters' Manhattan distance plus 2.
  int NetworkLatencyNodeToNode(long a, long b);
  // The same between a placed instruction and a domain location, as if an
  // instruction were placed in that domain.
  int NetworkLatencyNodeToDomain(long a, const Location& domain);
  double HypotheticalValueSwap(const LayoutChange& chg);
  double HypotheticalValueMove(const LayoutChange& chg);

  uint64_t currLatency;
};

class NetworkBandwidthCostComponent : public LayoutCostComponent {
 public:
  NetworkBandwidthCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                                const std::string& name);

  double CurrentValue() override;
  double CalculateCurrentValue() override;
  void UpdateCurrentValue(const LayoutChange& chg) override;
  void Print(FILE* f) override;
  double HypotheticalValue(const LayoutChange& chg) override;
  void Compute() override;

  void ClearNetworkLinks(NETWORK_LINK_LOAD_ARRAY& links);
  void CopyNetworkLinks(const NETWORK_LINK_LOAD_ARRAY& src, NETWORK_LINK_LOAD_ARRAY& dst);
  // Adds the spread load of one route between two cluster locations.
  void UpdateNetworkLinkLoad(NETWORK_LINK_LOAD_ARRAY& links, const Location& src, const Location& dst, int amount);
  // The same between the clusters of two placed instructions.
  void UpdateNetworkLinkLoad(NETWORK_LINK_LOAD_ARRAY& links, int srcId, int dstId, int amount);
  void HypotheticalNetworkLinks(NETWORK_LINK_LOAD_ARRAY& links, const LayoutChange& chg);
  void HypotheticalNetworkLinksSwap(NETWORK_LINK_LOAD_ARRAY& links, const LayoutChange& chg);
  void HypotheticalNetworkLinksMove(NETWORK_LINK_LOAD_ARRAY& links, const LayoutChange& chg);
  double NetworkLinkLoad(int col, int row);  // no caller in the tree

  double AvgDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value);
  // Divides the sum of the positive deviations by the number of entries.
  double AvgPosDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value);
  double MaxPosDevianceFromValue(const NETWORK_LINK_LOAD_ARRAY& links, double value);
  double AvgNetworkLinkLoad(const NETWORK_LINK_LOAD_ARRAY& links);
  double MaxNetworkLinkLoad(const NETWORK_LINK_LOAD_ARRAY& links);

  NETWORK_LINK_LOAD_ARRAY currNetworkLinks;
  double avgNetworkLinkLoad;
  double maxNetworkLinkLoad;
  double avgPosDevianceAboveAvg;
  double maxPosDevianceAboveAvg;

 private:
  uint32_t Columns() const;
  uint32_t Rows() const;
  NETWORK_LINK_LOAD_ARRAY spread;   // one route's spread, reused
  NETWORK_LINK_LOAD_ARRAY scratch;  // the estimate's array, reused
};

class PeContentionCostComponent : public LayoutCostComponent {
 public:
  PeContentionCostComponent(Component* parent, PlacementSimulator* simulator, Layout* layout, Profile* profile,
                            const std::string& name);

  double CurrentValue() override;
  double CalculateCurrentValue() override;
  void UpdateCurrentValue(const LayoutChange& chg) override;
  void Print(FILE* f) override;
  double HypotheticalValue(const LayoutChange& chg) override;

  double HypotheticalValueSwap(const LayoutChange& chg);
  double HypotheticalValueMove(const LayoutChange& chg);

  int32_t currContention;
};
