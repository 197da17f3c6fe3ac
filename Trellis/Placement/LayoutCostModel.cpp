// The definitions of LayoutCostModel.h. The layout cost model.
#include "Trellis/Placement/LayoutCostModel.h"

#include <cstdio>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Util/SimOutput.h"

// The first five components price the layout being improved. The wc ones price the worst-case
// layout, whose values become the divisors of every later cost.
LayoutCostModel::LayoutCostModel(Component* parent, PlacementSimulator* s, Layout* l, Layout* worst, Profile* p,
                                 const std::string& name)
    : Component(parent, name),
      netLatency(this, s, l, p, "netLatency"),
      netBandwidth(this, s, l, p, "netBandwidth"),
      minData(this, s, l, p, "minData"),
      maxData(this, s, l, p, "maxData"),
      peContention(this, s, l, p, "peContention"),
      wcNetLatency(this, s, worst, p, "wcNetLatency"),
      wcNetBandwidth(this, s, worst, p, "wcNetBandwidth"),
      wcMinData(this, s, worst, p, "wcMinData"),
      wcMaxData(this, s, worst, p, "wcMaxData"),
      wcPeContention(this, s, worst, p, "wcPeContention"),
      simulator(s),
      layout(l),
      worstCaseLayout(worst),
      profile(p) {
  // Computed once here, so the worst-case layout must already be filled in; later edits to it
  // leave the divisors unchanged.
  wcNetLatencyVal = wcNetLatency.CalculateCurrentValue();
  wcNetBandwidthVal = wcNetBandwidth.CalculateCurrentValue();
  wcMinDataVal = wcMinData.CalculateCurrentValue();
  wcMaxDataVal = wcMaxData.CalculateCurrentValue();
  wcPeContentionVal = wcPeContention.CalculateCurrentValue();
  cost = 0;
  AddStat(&cost, "cost");
}

// The components are members; the component tree does not own them.
LayoutCostModel::~LayoutCostModel() {}

// Each component value is divided by its worst-case value, and a zero worst case gives a term of
// 0. The total weights the latency, minimum-data and PE-contention terms by 0.57, 0.08 and 0.32.
double LayoutCostModel::CombineContentions(double lat, double bw, double minPingPong, double, double pe) {
  const double latencyTerm = wcNetLatencyVal == 0.0 ? 0.0 : lat / wcNetLatencyVal;
  const double bandwidthTerm = wcNetBandwidthVal == 0.0 ? 0.0 : bw / wcNetBandwidthVal;
  const double minDataTerm = wcMinDataVal == 0.0 ? 0.0 : minPingPong / wcMinDataVal;
  const double peTerm = wcPeContentionVal == 0.0 ? 0.0 : pe / wcPeContentionVal;
  // For example, latency 30 against a worst case of 60 gives a term of 0.5, which contributes
  // 0.285.
  double total = 0.57 * latencyTerm;
  total = 0.08 * minDataTerm + total;
  total = 0.32 * peTerm + total;
  // On the simulator's out channel, in run order with its status lines and
  // silent in regression mode: the process's standard output is the
  // simulated program's. A -rerun of the error output reads only the option
  // lines among these.
  SimOutput::Print("CombineContentions():\n"
                   "\tnetworkLatency = %.3f\n"
                   "\tnetworkBandwidth = %.3f\n"
                   "\tminPingPongData = %.3f\n"
                   "\tpeCont = %.3f\n"
                   "Combined, Total cost = %.3f\n",
                   latencyTerm, bandwidthTerm, minDataTerm, peTerm, total);
  // Every call prints one block, so BestChange and each annealing step print once per priced
  // change.
  return total;
}

// Recalculates and stores all five component values, so CurrentCost afterwards gives the same
// total without recomputing.
double LayoutCostModel::CalculateCurrentCost() {
  const double lat = netLatency.CalculateCurrentValue();
  const double bw = netBandwidth.CalculateCurrentValue();
  const double minPingPong = minData.CalculateCurrentValue();
  const double maxPingPong = maxData.CalculateCurrentValue();
  const double pe = peContention.CalculateCurrentValue();
  return CombineContentions(lat, bw, minPingPong, maxPingPong, pe);
}

double LayoutCostModel::CurrentCost() {
  return CombineContentions(netLatency.CurrentValue(), netBandwidth.CurrentValue(), minData.CurrentValue(),
                            maxData.CurrentValue(), peContention.CurrentValue());
}

// No component changes here, so a rejected change needs no undo.
double LayoutCostModel::HypotheticalNewCost(const LayoutChange& chg) {
  const double lat = netLatency.HypotheticalValue(chg);
  const double bw = netBandwidth.HypotheticalValue(chg);
  const double minPingPong = minData.HypotheticalValue(chg);
  const double maxPingPong = maxData.HypotheticalValue(chg);
  const double pe = peContention.HypotheticalValue(chg);
  return CombineContentions(lat, bw, minPingPong, maxPingPong, pe);
}

// Must run before Layout::MakeChange applies chg, because each component reads the layout in its
// state before chg.
void LayoutCostModel::UpdateCurrentCost(const LayoutChange& chg) {
  netLatency.UpdateCurrentValue(chg);
  netBandwidth.UpdateCurrentValue(chg);
  minData.UpdateCurrentValue(chg);
  maxData.UpdateCurrentValue(chg);
  peContention.UpdateCurrentValue(chg);
}

void LayoutCostModel::PrintCost(FILE* f) {
  // Uses the stored values, so it is meaningful only after CalculateCurrentCost or the updates
  // since then.
  std::fprintf(f, "Total Cost: %.3f\n", CurrentCost());
  netLatency.Print(f);
  netBandwidth.Print(f);
  minData.Print(f);
  maxData.Print(f);
  peContention.Print(f);
}

void LayoutCostModel::Compute() {
  SimOutput::Print("COMPUTE\n");
  // Recomputes from the layout and keeps the total in the statistic registered as "cost".
  cost = CalculateCurrentCost();
}
