#pragma once
// The layout annealer: improves a placement strategy's layout by local search
// over the layout cost model. It draws swaps and moves, asks the model what
// the total cost would become, accepts by hill climbing or simulated
// annealing at the current temperature, and applies each accepted change to
// the model first and to the layout second. An optional report records the
// settings, the initial and final cost, in verbose style one line per
// proposal, and the processor time taken.
//
// Drawing never hangs: a draw that meets no usable instruction (an empty
// profile, an id without a node or not placed, no qualifying neighbour, no
// second processing element) fails, and after a bound of consecutive
// failures proportional to the profile's size the run stops with a warning,
// closing its report as usual.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "Trellis/Placement/LayoutChange.h"
#include "Util/File.h"
#include "Util/Location.h"

class Layout;
class LayoutCostModel;
class PlacementSimulator;
class Profile;
class TreeNode;

typedef std::vector<LayoutChange> LayoutChangeVector;

class LayoutAnnealer {
 public:
  enum CoolingSchedule { decrement = 0, halve = 1 };
  enum ChangeType {
    randomSwap = 0,
    neighborSwap = 1,
    neighborDomainSwap = 2,
    randomMove = 3,
    neighborMove = 4,
    mix = 5,
    creepMove = 6
  };
  enum AcceptanceDisposition { hillClimb = 0, anneal = 1 };
  enum ReportStyle { brief = 0, verbose = 1 };

  // Validates the simulator's annealer settings (ends the run on a bad one)
  // and seeds the C library's generator with the time in seconds.
  LayoutAnnealer(PlacementSimulator* simulator, Layout* layout, LayoutCostModel* costModel, Profile* profile);
  virtual ~LayoutAnnealer();
  // It owns its selection tree.
  LayoutAnnealer(const LayoutAnnealer&) = delete;
  LayoutAnnealer& operator=(const LayoutAnnealer&) = delete;

  // One annealing run over the layout as it is now.
  virtual void Anneal();

  static std::string CoolingSchedule2String(CoolingSchedule c);
  static std::string ChangeType2String(ChangeType c);
  static std::string AcceptanceDisposition2String(AcceptanceDisposition a);
  static std::string ReportStyle2String(ReportStyle r);
  static CoolingSchedule String2CoolingSchedule(std::string s);
  static ChangeType String2ChangeType(std::string s);
  static AcceptanceDisposition String2AcceptanceDisposition(std::string s);
  static ReportStyle String2ReportStyle(std::string s);

  // Each returns the empty change when drawing gave up.
  LayoutChange ProposeChange();
  LayoutChange ProposeRandomSwap();
  LayoutChange ProposeNeighborSwap();
  LayoutChange ProposeNeighborDomainSwap();
  LayoutChange ProposeRandomMove();
  LayoutChange ProposeNeighborMove();
  LayoutChange BestChange(LayoutChangeVector& changes);

  // A placed id with a profile node, or -1 when drawing gave up.
  int PickInstr();
  // One draw each; may give an id without a node or not placed.
  int RandomInstr();
  int GuidedRandomInstr();
  Location RandomPe();
  bool AcceptChange(int temp, double deltaCost);
  int CoolTemp(int currTemp);
  void InitReport();
  void CloseReport();

  // Counts one failed draw; true once the bound is reached.
  bool DrawFailed();
  int DrawFailureBound() const;

  Layout* layout;
  Profile* profile;
  LayoutCostModel* costModel;
  PlacementSimulator* simulator;
  int startTemp;
  int itersPerTemp;
  bool guidedInstrSelection;
  CoolingSchedule coolingSched;
  ChangeType changeType;
  AcceptanceDisposition acceptanceDisposition;
  std::string reportFileName;
  ReportStyle reportStyle;
  File reportFile;
  FILE* reportFD;
  std::clock_t tmr;
  TreeNode* guidedRandomTree;

 private:
  // Writes to the report in verbose style when one is open.
  void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The qualifying neighbours of id1 (placed, in another domain), producers
  // first; false when id1 has no node.
  bool QualifyingNeighbors(int id1, std::vector<int>& out);
  // Whether a drawn id can be proposed: placed, and with a profile node by
  // which the cost model prices it.
  bool Drawable(int id) const;
  // The draw-and-retry loop of every proposal: calls draw until it reports
  // success, counting each failure; false when drawing gave up.
  template <typename Draw>
  bool DrawUntil(Draw draw);
  // The neighbour proposals: draws an instruction until collect finds it
  // candidates among its qualifying neighbours, and proposes the best one.
  template <typename Collect>
  LayoutChange ProposeBestNeighborChange(Collect collect);

  bool guidedUniform;  // every weight is 0: guided drawing draws uniformly
  bool gaveUp;         // drawing hit its bound in this run
  int consecutiveFailures;
};
