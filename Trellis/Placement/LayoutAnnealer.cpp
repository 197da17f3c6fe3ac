// The definitions of LayoutAnnealer.h. The layout annealer.
#include "Trellis/Placement/LayoutAnnealer.h"

#include <fcntl.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <set>

#include "Core/OptionLimits.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutCostModel.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"
#include "Util/WeightedRandomSelector.h"

// Stores the four pointers as given; the destructor releases only the selection tree, never the
// layout, model, profile or simulator.
LayoutAnnealer::LayoutAnnealer(PlacementSimulator* s, Layout* l, LayoutCostModel* c, Profile* p)
    : layout(l),
      profile(p),
      costModel(c),
      simulator(s),
      reportFile(true),
      reportFD(nullptr),
      tmr(0),
      guidedRandomTree(nullptr),
      guidedUniform(false),
      gaveUp(false),
      consecutiveFailures(0) {
  // The settings are copied once here, so later changes to the simulator's settings do not reach
  // this annealer.
  const AnnealSettings settings = s->AnnealerSettings();
  startTemp = settings.startTemp;
  // Each refusal names the option that holds the value.
  if (startTemp <= 0)
    SIM_CRASH("LayoutAnnealer: Start temperature must be greater than 0 (%s %d)",
              OptionLimits::Key(s->PlacementBase(), "dynamicPlacement/anneal/startTemp").c_str(), startTemp);
  itersPerTemp = settings.itersPerTemp;
  if (itersPerTemp <= 0)
    SIM_CRASH("LayoutAnnealer: Iterations per temperature must be greater than 0 (%s %d)",
              OptionLimits::Key(s->PlacementBase(), "dynamicPlacement/anneal/iterationsPerTemp").c_str(),
              itersPerTemp);
  guidedInstrSelection = settings.guidedInstrSelection;
  // Each String2 conversion ends the run on a name that matches no enumerator, so a misspelled
  // option stops construction before any annealing.
  coolingSched = String2CoolingSchedule(settings.coolingSchedule);
  changeType = String2ChangeType(settings.changeType);
  acceptanceDisposition = String2AcceptanceDisposition(settings.acceptanceDisposition);
  reportFileName = settings.reportFileName;
  reportStyle = String2ReportStyle(settings.reportStyle);
  guidedRandomTree = nullptr;
  srandom(unsigned(time(0)));
}

// The tree exists only once a guided draw has built it; otherwise the pointer is still nullptr
// here.
LayoutAnnealer::~LayoutAnnealer() { DeleteTree(guidedRandomTree); }

// ---- Words and values ---------------------------------------------------------------------

std::string LayoutAnnealer::CoolingSchedule2String(CoolingSchedule c) {
  switch (c) {
    case decrement: return "decrement";
    case halve: return "halve";
  }
  // Reached only for a value outside the enumerators, such as an int cast to CoolingSchedule.
  SIM_CRASH("LayoutAnnealer: Unrecognized cooling schedule enum");
}

std::string LayoutAnnealer::ChangeType2String(ChangeType c) {
  switch (c) {
    case randomSwap: return "randomSwap";
    case neighborSwap: return "neighborSwap";
    case neighborDomainSwap: return "neighborDomainSwap";
    case randomMove: return "randomMove";
    case neighborMove: return "neighborMove";
    case mix: return "mix";
    case creepMove: return "creepMove";
  }
  SIM_CRASH("LayoutAnnealer: Unrecognized change type enum");
}

std::string LayoutAnnealer::AcceptanceDisposition2String(AcceptanceDisposition a) {
  switch (a) {
    case hillClimb: return "hillClimb";
    case anneal: return "anneal";
  }
  SIM_CRASH("LayoutAnnealer: Unrecognized acceptance style enum");
}

std::string LayoutAnnealer::ReportStyle2String(ReportStyle r) {
  switch (r) {
    case brief: return "brief";
    case verbose: return "verbose";
  }
  SIM_CRASH("LayoutAnnealer: Unrecognized report style enum");
}

namespace {
// The enumerator of first..last whose name is s; any other text ends the run.
template <class E>
E EnumeratorNamed(const std::string& s, int first, int last, std::string (*name)(E), const char* failure) {
  // Tries every value from first to last, so the enumerators must be contiguous; for example,
  // String2ChangeType tries 0 to 6, and "mix" yields 5.
  for (int v = first; v <= last; ++v)
    if (s == name(E(v))) return E(v);
  SIM_CRASH("%s", failure);
}
}  // namespace

LayoutAnnealer::CoolingSchedule LayoutAnnealer::String2CoolingSchedule(std::string s) {
  return EnumeratorNamed(s, decrement, halve, &CoolingSchedule2String,
                         "LayoutAnnealer: Unrecognized cooling schedule string");
}

LayoutAnnealer::ChangeType LayoutAnnealer::String2ChangeType(std::string s) {
  // creepMove is the last ChangeType, so all seven names are accepted, including mix and
  // creepMove, which ProposeChange later refuses.
  return EnumeratorNamed(s, randomSwap, creepMove, &ChangeType2String, "LayoutAnnealer: Unrecognized changeType string");
}

LayoutAnnealer::AcceptanceDisposition LayoutAnnealer::String2AcceptanceDisposition(std::string s) {
  return EnumeratorNamed(s, hillClimb, anneal, &AcceptanceDisposition2String,
                         "LayoutAnnealer: Unrecognized acceptance style string");
}

LayoutAnnealer::ReportStyle LayoutAnnealer::String2ReportStyle(std::string s) {
  return EnumeratorNamed(s, brief, verbose, &ReportStyle2String, "LayoutAnnealer: Unrecognized report style string");
}

// ---- Drawing ------------------------------------------------------------------------------

int LayoutAnnealer::DrawFailureBound() const { return 1000 + 100 * profile->NumberInstrNodes(); }

bool LayoutAnnealer::DrawFailed() {
  // Counts before comparing. With 3 instruction nodes the bound is 1300, and the 1300th failure in
  // a row sets gaveUp. gaveUp stays set until Anneal clears it, so every later DrawUntil returns
  // false at once.
  if (++consecutiveFailures >= DrawFailureBound()) gaveUp = true;
  return gaveUp;
}

int LayoutAnnealer::RandomInstr() {
  const int n = profile->NumberInstrNodes();
  // An empty profile gives -1, which Drawable rejects as a failed draw.
  if (n <= 0) return -1;
  return rand() % n;
}

int LayoutAnnealer::GuidedRandomInstr() {
  const int n = profile->NumberInstrNodes();
  // Built once per annealer from the weights at the first guided draw; later changes to the
  // profile's weights are not seen.
  if (guidedRandomTree == nullptr && !guidedUniform) {
    std::vector<int32_t> idVec, freqVec;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
      const InstrNode* node = profile->FindInstrNode(i);
      // Only ids with a node and a positive weight enter the tree, so guided drawing never yields
      // a zero-weight id.
      if (node == nullptr || node->weight <= 0) continue;
      idVec.push_back(i);
      freqVec.push_back(node->weight);
      total += node->weight;
    }
    // With no positive weight at all, guided drawing falls back to RandomInstr for the rest of
    // this annealer's life.
    if (total == 0)
      guidedUniform = true;
    else
      guidedRandomTree = CreateTree(idVec, freqVec, 0, int(idVec.size()) - 1);
  }
  if (guidedUniform) return RandomInstr();
  const TreeNode* node = guidedRandomTree;
  // Walks from the root, going left when probLeft scaled by 2147483647 exceeds rand(). For
  // example, probLeft 0.25 goes left for r up to 536870911.
  while (!node->IsLeaf()) {
    const int r = rand();
    node = node->probLeft * 2147483647.0 > double(r) ? node->leftChild : node->rightChild;
  }
  return node->id;
}

// A success does not reset the failure count. Failures of nested loops, such as PickInstr inside a
// neighbour draw, add to the same count. Anneal resets it only after a whole proposal succeeds.
template <typename Draw>
bool LayoutAnnealer::DrawUntil(Draw draw) {
  while (!gaveUp) {
    if (draw()) return true;
    DrawFailed();
  }
  return false;
}

bool LayoutAnnealer::Drawable(int id) const {
  // The sign test comes first, so a -1 from an empty profile never reaches IsAssigned.
  return id >= 0 && layout->IsAssigned(id) && profile->FindInstrNode(id) != nullptr;
}

int LayoutAnnealer::PickInstr() {
  int id = -1;
  const bool drawn = DrawUntil([&] {
    id = guidedInstrSelection ? GuidedRandomInstr() : RandomInstr();
    return Drawable(id);
  });
  // When drawing gives up, the last drawn id is discarded and -1 is returned.
  return drawn ? id : -1;
}

// Uniform over the whole grid, ignoring domains. It may return the instruction's current PE, which
// ProposeRandomMove redraws.
Location LayoutAnnealer::RandomPe() {
  const PlacementGeometry g = layout->Geometry();
  const unsigned column = unsigned(rand()) % g.TotalColumns();
  const unsigned row = unsigned(rand()) % g.TotalRows();
  return Location(column, row);
}

// ---- Proposals ----------------------------------------------------------------------------

LayoutChange LayoutAnnealer::ProposeChange() {
  switch (changeType) {
    case randomSwap: return ProposeRandomSwap();
    case neighborSwap: return ProposeNeighborSwap();
    case neighborDomainSwap: return ProposeNeighborDomainSwap();
    case randomMove: return ProposeRandomMove();
    case neighborMove: return ProposeNeighborMove();
    case mix: SIM_CRASH("LayoutAnnealer: mix change type not yet implemented");
    case creepMove: SIM_CRASH("LayoutAnnealer: creepMove change type not yet implemented");
  }
  // Reached only for a value outside the enumerators; the empty change returned would then fail
  // Anneal's assertion.
  TRELLIS_ASSERT(!"a change type outside ChangeType");
  return LayoutChange();
}

LayoutChange LayoutAnnealer::ProposeRandomSwap() {
  // The two picks are independent, so id1 and id2 may be the same instruction.
  const int id1 = PickInstr();
  if (id1 < 0) return LayoutChange();
  const int id2 = PickInstr();
  if (id2 < 0) return LayoutChange();
  return LayoutChange(LayoutChange::SWAP, id1, id2);
}

LayoutChange LayoutAnnealer::ProposeRandomMove() {
  const int id = PickInstr();
  if (id < 0) return LayoutChange();
  TRELLIS_ASSERT(layout->IsAssigned(id));
  const Location pe1 = layout->Pe(id);
  LayoutChange move;
  // If drawing gives up, move stays the empty change.
  DrawUntil([&] {
    const Location pe2 = RandomPe();
    // A move to the current PE counts as a failed draw; on a 1x1 grid every draw fails until the
    // bound is reached.
    if (pe2 == pe1) return false;
    move = LayoutChange(LayoutChange::MOVE, id, pe2);
    return true;
  });
  return move;
}

bool LayoutAnnealer::QualifyingNeighbors(int id1, std::vector<int>& out) {
  out.clear();
  const InstrNode* node = profile->FindInstrNode(id1);
  if (node == nullptr) return false;
  auto consider = [&](const InstrNode* n) {
    // IsAssigned is tested first, so SameDomain is asked only about placed ids. An instruction
    // linked to id1 by several arcs is pushed once per arc.
    if (layout->IsAssigned(n->id) && !layout->SameDomain(id1, n->id)) out.push_back(n->id);
  };
  for (const OpndArc* arc : node->opndPreds) consider(arc->src);
  for (const OpndArc* arc : node->opndSuccs) consider(arc->dst);
  return true;
}

template <typename Collect>
LayoutChange LayoutAnnealer::ProposeBestNeighborChange(Collect collect) {
  LayoutChangeVector changes;
  std::vector<int> neighbors;
  LayoutChange best;
  DrawUntil([&] {
    changes.clear();
    const int id1 = PickInstr();
    if (id1 < 0) return true;  // drawing gave up: the change stays empty
    QualifyingNeighbors(id1, neighbors);
    collect(id1, neighbors, changes);
    // An instruction with no candidate is a failed draw and the loop draws another. These failures
    // share the bound with PickInstr's own failures.
    if (changes.empty()) return false;
    best = BestChange(changes);
    return true;
  });
  return best;
}

LayoutChange LayoutAnnealer::ProposeNeighborSwap() {
  return ProposeBestNeighborChange([](int id1, const std::vector<int>& neighbors, LayoutChangeVector& changes) {
    for (int id2 : neighbors) changes.push_back(LayoutChange(LayoutChange::SWAP, id1, id2));
  });
}

LayoutChange LayoutAnnealer::ProposeNeighborMove() {
  return ProposeBestNeighborChange([this](int id1, const std::vector<int>& neighbors, LayoutChangeVector& changes) {
    TRELLIS_ASSERT(layout->IsAssigned(id1));
    // Each candidate moves id1 to the first PE of a neighbour's domain, so two neighbours in one
    // domain give the same move twice.
    for (int id2 : neighbors)
      changes.push_back(LayoutChange(LayoutChange::MOVE, id1, layout->FirstPeInDomain(layout->Domain(id2))));
  });
}

LayoutChange LayoutAnnealer::ProposeNeighborDomainSwap() {
  return ProposeBestNeighborChange([this](int id1, const std::vector<int>& neighbors, LayoutChangeVector& changes) {
    std::set<int> instrSet;
    // Takes every instruction in any neighbour's domain, not only the neighbours; the set merges
    // domains that repeat. id1 never appears, since every neighbour lies outside id1's domain.
    for (int id2 : neighbors) {
      const std::set<int> members = layout->InstrsInDomain(layout->Domain(id2));
      instrSet.insert(members.begin(), members.end());
    }
    // A member without a profile node cannot be priced: it is no candidate.
    for (int member : instrSet)
      if (Drawable(member)) changes.push_back(LayoutChange(LayoutChange::SWAP, id1, member));
  });
}

// Prices each candidate against the model's stored cost without applying it. The saving is current
// minus new, and ties keep the earlier candidate. If every saving is at or below -1e8, the empty
// change is returned.
LayoutChange LayoutAnnealer::BestChange(LayoutChangeVector& changes) {
  TRELLIS_ASSERT(changes.size() > 0);
  const double currCost = costModel->CurrentCost();
  LayoutChange maxChg;
  double maxDeltaCost = -1e8;
  for (const LayoutChange& chg : changes) {
    const double newCost = costModel->HypotheticalNewCost(chg);
    const double deltaCost = currCost - newCost;
    if (deltaCost > maxDeltaCost) {
      maxDeltaCost = deltaCost;
      maxChg = chg;
    }
  }
  return maxChg;
}

// ---- Acceptance and cooling ---------------------------------------------------------------

bool LayoutAnnealer::AcceptChange(int temp, double deltaCost) {
  // hillClimb accepts only changes with a saving of zero or more. anneal also accepts a worse
  // change with probability exp(delta/temp). At temp 10 a delta of -5 gives about 0.607, so r
  // below about 1.30e9 accepts. temp is always positive inside Anneal's loop.
  switch (acceptanceDisposition) {
    case hillClimb: return deltaCost >= 0;
    case anneal: {
      if (deltaCost >= 0) return true;
      const int r = rand();
      return std::exp(deltaCost / double(temp)) * 2147483647.0 > double(r);
    }
  }
  SIM_CRASH("LayoutAnnealer: Unrecognized acceptance style");
}

// From 100, decrement gives 100 temperatures. halve gives 100, 50, 25, 12, 6, 3 and 1, and then 0
// ends the loop.
int LayoutAnnealer::CoolTemp(int currTemp) {
  switch (coolingSched) {
    case decrement: return currTemp - 1;
    case halve: return currTemp / 2;
  }
  TRELLIS_ASSERT(!"a cooling schedule outside CoolingSchedule");
  return 0;
}

// ---- The run and its report ---------------------------------------------------------------

void LayoutAnnealer::Write(const char* format, ...) {
  // Writes nothing in brief style or without an open report, so brief reports hold only settings,
  // costs and time.
  if (reportStyle != verbose || reportFD == nullptr) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(reportFD, format, ap);
  va_end(ap);
}

void LayoutAnnealer::Anneal() {
  // Clears any give-up left by an earlier run so a second Anneal starts fresh; the selection tree
  // is kept.
  gaveUp = false;
  consecutiveFailures = 0;
  // Recomputes every component from the layout so the stored values match it. This must come
  // before InitReport, which prints the stored cost.
  double currCost = costModel->CalculateCurrentCost();
  InitReport();
  tmr = std::clock();
  // The outer loop ends when cooling reaches 0 or below, or after a give-up. The break below
  // leaves only the inner loop, and the gaveUp test then ends the outer one.
  for (int temp = startTemp; temp > 0 && !gaveUp; temp = CoolTemp(temp)) {
    for (int iteration = 0; iteration < itersPerTemp; ++iteration) {
      // A long anneal ends between two changes on a recorded signal.
      Regression::EndIfSignalled();
      Write("Temp %d, Iter %d: ", temp, iteration);
      const LayoutChange chg = ProposeChange();
      if (gaveUp) {
        Write("no change could be drawn\n");
        // Beside the evaluations' lines, on the simulator's out channel.
        SimOutput::Print("Warning: LayoutAnnealer: no usable change after %d draws in a row (the profile has %d "
                         "instruction nodes); annealing stops early\n",
                         DrawFailureBound(), profile->NumberInstrNodes());
        break;
      }
      TRELLIS_ASSERT(chg.IsMove() || chg.IsSwap());
      // Only failures within one proposal count toward the bound.
      consecutiveFailures = 0;
      const double newCost = costModel->HypotheticalNewCost(chg);
      // A positive delta means the change lowers the cost.
      const double deltaCost = currCost - newCost;
      if (AcceptChange(temp, deltaCost)) {
        Write("Accepting: ");
        if (reportStyle == verbose && reportFD != nullptr) chg.Print(reportFD);
        Write("%.10f --> %.10f ", currCost, newCost);
        if (acceptanceDisposition == anneal) Write("(p=%.3f)", std::exp(deltaCost / double(temp)));
        Write("\n");
        currCost = newCost;
        // The model is updated before the layout because each component's update must see the
        // layout as it was before chg.
        costModel->UpdateCurrentCost(chg);
        layout->MakeChange(chg);
      } else {
        Write("Rejecting: ");
        if (reportStyle == verbose && reportFD != nullptr) chg.Print(reportFD);
        if (acceptanceDisposition == anneal) Write("(p=%.3f)", std::exp(deltaCost / double(temp)));
        Write("\n");
      }
    }
  }
  // Runs after a give-up too, so the report still gets its final cost and time.
  CloseReport();
}

void LayoutAnnealer::InitReport() {
  // Without a name there is no report: reportFD stays nullptr, and Write and CloseReport print
  // nothing.
  if (reportFileName.empty()) return;
  // Opened without the file's own crash, so that the message names the file.
  reportFile.SetCrashOnError(false);
  // O_TRUNC empties an existing report file before the settings are written.
  if (reportFile.Open(reportFileName, File::READ_WRITE_FLAGS | O_TRUNC, File::DEFAULT_MODE) != File::SUCCESS)
    SIM_CRASH("LayoutAnnealer: Cannot open report file %s: %s, exiting\n", reportFileName.c_str(),
              std::strerror(reportFile.Errno()));
  reportFile.SetCrashOnError(true);
  reportFD = reportFile.GetFILE();
  TRELLIS_ASSERT(reportFD);
  std::fprintf(reportFD, "ANNEALING SETTINGS:\n");
  std::fprintf(reportFD, "reportFile: %s\n", reportFileName.c_str());
  std::fprintf(reportFD, "startTemp: %d\n", startTemp);
  std::fprintf(reportFD, "iterationsPerTemp: %d\n", itersPerTemp);
  std::fprintf(reportFD, "guidedInstrSelection: %d\n", guidedInstrSelection ? 1 : 0);
  std::fprintf(reportFD, "layoutChangeType: %s\n", ChangeType2String(changeType).c_str());
  std::fprintf(reportFD, "acceptanceDisposition: %s\n", AcceptanceDisposition2String(acceptanceDisposition).c_str());
  std::fprintf(reportFD, "\n");
  std::fprintf(reportFD, "INITIAL COST:\n");
  costModel->PrintCost(reportFD);
  std::fprintf(reportFD, "\n");
}

void LayoutAnnealer::CloseReport() {
  if (!reportFileName.empty()) {
    TRELLIS_ASSERT(reportFD);
    std::fprintf(reportFD, "\n");
    std::fprintf(reportFD, "FINAL COST:\n");
    costModel->PrintCost(reportFD);
    std::fprintf(reportFD, "\n");
    std::fprintf(reportFD, "ANNEAL STATISTICS:\n");
    // clock() ticks are divided by 1e6, which matches CLOCKS_PER_SEC where POSIX fixes it at one
    // million. The figure is processor time.
    std::fprintf(reportFD, "Anneal took %f sec\n", double(std::clock() - tmr) / 1e6);
    reportFile.Close();
  }
  // Cleared even without a report, so a later run without one writes nothing.
  reportFD = nullptr;
}
