// The layout annealer: settings, drawing, acceptance, cooling, the report,
// and drawing that cannot find a change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutAnnealer.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Trellis/Placement/LayoutCostModel.h"
#include "Trellis/Profile/Profile.h"
#include "Util/SimOutput.h"
#include "tests/Placement/PlacementTestSupport.h"
#include "tests/Support/PinnedClock.h"

using namespace placementtest;

namespace {

// Tests LayoutAnnealer against a LayoutCostModel built over a Rig: a chain profile, a layout and a
// worst layout spread over a cluster grid, with settings handed out through AnnealSim's
// AnnealerSettings override. Each test edits rig.sim.settings before calling Annealer, since the
// settings are checked when the annealer is constructed; it then calls Anneal, ProposeChange,
// AcceptChange, BestChange or PickInstr and reads the report file or a captured SimOutput channel.
// Report lines starting "Temp " are proposals, and their accepting or rejecting parts carry the
// costs before and after.
class AnnealSim : public TestSim {
 public:
  explicit AnnealSim(const PlacementGeometry& g) : TestSim(g) {}
  // Returns settings by value on each call, so edits made before an annealer is constructed are
  // the ones it sees.
  AnnealSettings AnnealerSettings() const override { return settings; }
  AnnealSettings settings;
};

using testsupport::ClusterGrid;

// Sends a SimOutput channel to a temporary file while it lives.
using testsupport::CapturedOutput;
using testsupport::kErrChannel;
using testsupport::kOutChannel;
using testsupport::kTraceChannel;
using testsupport::kDebugChannel;
using testsupport::kStandardOutput;

// A chain of n instructions over a 2 x 2 cluster grid, every one placed on
// an element of its own cluster drawn from a fixed list.
struct Rig {
  // sim is declared first, so it exists before layout and worst take its address in this
  // initializer list.
  explicit Rig(int n = 16, const PlacementGeometry& g = ClusterGrid(2, 2)) : sim(g), layout(&sim), worst(&sim) {
    // Node values cycle 1, 2, 3, and each neighbouring pair of ids is joined by an arc of 10.
    for (int i = 0; i < n; ++i) profile.AddInstrNode(i, 1 + i % 3);
    for (int i = 0; i + 1 < n; ++i) profile.AddOpndArc(i, i + 1, 10);
    const std::vector<Location> pes = {L(0, 0), L(8, 4), L(8, 0), L(0, 4), L(4, 2), L(12, 6)};
    layout.Reset(n);
    worst.Reset(n);
    for (int i = 0; i < n; ++i) {
      // Instruction i takes pes[i % 6]; a PE outside a smaller grid falls back to (0,0).
      layout.Assign(i, g.Contains(pes[size_t(i) % pes.size()]) ? pes[size_t(i) % pes.size()] : L(0, 0));
      // The worst layout uses index (5i + 1) % 6 instead: i = 0 gives (8,4), i = 1 gives (0,0), i
      // = 2 gives (12,6).
      worst.Assign(i, g.Contains(pes[size_t(i * 5 + 1) % pes.size()]) ? pes[size_t(i * 5 + 1) % pes.size()] : L(0, 0));
    }
  }
  LayoutCostModel* Model() {
    // Made once and reused, so every annealer of a rig shares one cost model.
    if (model == nullptr) model = MakeChild<LayoutCostModel>(&sim, &sim, &layout, &worst, &profile, "layoutCostModel");
    return model;
  }
  LayoutAnnealer* Annealer() {
    // Each call constructs a new annealer and keeps it until the rig is destroyed.
    annealers.emplace_back(new LayoutAnnealer(&sim, &layout, Model(), &profile));
    return annealers.back().get();
  }

  AnnealSim sim;
  Profile profile;
  Layout layout;
  Layout worst;
  LayoutCostModel* model = nullptr;  // the domain's to delete
  // Before the domain and the layouts they use.
  std::vector<std::unique_ptr<LayoutAnnealer>> annealers;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(LayoutAnnealer, SettingsAreCheckedAtConstructionInOrder) {
  struct Case {
    void (*set)(AnnealSettings&);
    const char* message;
  } cases[] = {
      {[](AnnealSettings& s) { s.startTemp = 0; }, "LayoutAnnealer: Start temperature must be greater than 0"},
      {[](AnnealSettings& s) { s.itersPerTemp = -3; }, "LayoutAnnealer: Iterations per temperature must be greater than 0"},
      {[](AnnealSettings& s) { s.coolingSchedule = "Halve"; }, "LayoutAnnealer: Unrecognized cooling schedule string"},
      {[](AnnealSettings& s) { s.changeType = "targetedSwap"; }, "LayoutAnnealer: Unrecognized changeType string"},
      {[](AnnealSettings& s) { s.changeType = "randomswap"; }, "LayoutAnnealer: Unrecognized changeType string"},
      {[](AnnealSettings& s) { s.acceptanceDisposition = "anneal "; }, "LayoutAnnealer: Unrecognized acceptance style string"},
      {[](AnnealSettings& s) { s.reportStyle = "Verbose"; }, "LayoutAnnealer: Unrecognized report style string"},
      // Of several bad words the first in the order cooling, change,
      // acceptance, report is named.
      {[](AnnealSettings& s) { s.reportStyle = "x"; s.acceptanceDisposition = "x"; s.changeType = "x"; s.coolingSchedule = "x"; },
       "Unrecognized cooling schedule string"},
      {[](AnnealSettings& s) { s.reportStyle = "x"; s.acceptanceDisposition = "x"; s.changeType = "x"; },
       "Unrecognized changeType string"},
      {[](AnnealSettings& s) { s.reportStyle = "x"; s.acceptanceDisposition = "x"; }, "Unrecognized acceptance style string"},
  };
  // Each case runs in its own death test with a fresh rig, so one bad setting never leaks into the
  // next.
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          Rig rig;
          c.set(rig.sim.settings);
          rig.Annealer();
        },
        c.message)
        << c.message;
  }
  // Every accepted word passes.
  for (const char* change : {"randomSwap", "neighborSwap", "neighborDomainSwap", "randomMove", "neighborMove", "mix",
                             "creepMove"}) {
    Rig rig;
    rig.sim.settings.changeType = change;
    // The other three settings get accepted words, so only the change type varies.
    rig.sim.settings.coolingSchedule = "halve";
    rig.sim.settings.acceptanceDisposition = "anneal";
    rig.sim.settings.reportStyle = "verbose";
    // The word survives the round trip from text to change type and back.
    EXPECT_EQ(LayoutAnnealer::ChangeType2String(rig.Annealer()->changeType), change);
  }
}

TEST(LayoutAnnealer, MixAndCreepMoveFailAtTheFirstProposal) {
  for (const char* change : {"mix", "creepMove"}) {
    // Both words pass construction; Anneal dies only when the first change is proposed.
    EXPECT_DEATH(
        {
          Rig rig;
          rig.sim.settings.changeType = change;
          CapturedOutput out(kOutChannel);
          rig.Annealer()->Anneal();
        },
        std::string("LayoutAnnealer: ") + change + " change type not yet implemented");
  }
}

TEST(LayoutAnnealer, CoolingSchedules) {
  struct Case {
    const char* schedule;
    int start;
    std::vector<int> temps;
  } cases[] = {{"halve", 10, {10, 5, 2, 1}}, {"halve", 1, {1}}, {"decrement", 3, {3, 2, 1}}};
  for (const Case& c : cases) {
    Rig rig;
    const std::string report = TempPath();
    rig.sim.settings.coolingSchedule = c.schedule;
    rig.sim.settings.startTemp = c.start;
    rig.sim.settings.itersPerTemp = 2;
    rig.sim.settings.reportFileName = report;
    rig.sim.settings.reportStyle = "verbose";
    CapturedOutput out(kOutChannel);
    rig.Annealer()->Anneal();
    std::vector<int> temps;
    int proposals = 0;
    for (const std::string& line : Lines(ReadFile(report))) {
      int t = 0, i = 0;
      // Lines without the full "Temp %d, Iter %d: " prefix are skipped; each new temperature value
      // starts a new entry.
      if (std::sscanf(line.c_str(), "Temp %d, Iter %d: ", &t, &i) != 2) continue;
      ++proposals;
      if (temps.empty() || temps.back() != t) temps.push_back(t);
    }
    EXPECT_EQ(temps, c.temps) << c.schedule << " from " << c.start;
    // Two iterations per temperature give twice as many proposal lines as temperatures.
    EXPECT_EQ(proposals, int(c.temps.size()) * 2);
    std::remove(report.c_str());
  }
}

// Hill climbing applies no change that raises the cost, and the model
// follows every applied change.
TEST(LayoutAnnealer, HillClimbAcceptsNoRise) {
  for (const char* change : {"randomSwap", "neighborSwap", "neighborDomainSwap", "randomMove", "neighborMove"}) {
    Rig rig;
    const std::string report = TempPath();
    rig.sim.settings.changeType = change;
    rig.sim.settings.itersPerTemp = 200;
    rig.sim.settings.reportFileName = report;
    rig.sim.settings.reportStyle = "verbose";
    CapturedOutput out(kOutChannel);
    LayoutAnnealer* a = rig.Annealer();
    // The annealer seeds its draws from the clock; a fixed seed keeps the
    // counts below from depending on the second the test runs in.
    srandom(4357);
    // CalculateCurrentCost prices the layout from scratch; CurrentCost at the end is the value the
    // model has kept up through the changes, and the two must agree.
    const double initial = rig.Model()->CalculateCurrentCost();
    a->Anneal();
    const double final = rig.Model()->CurrentCost();
    // The small tolerance allows for rounding in the kept cost.
    EXPECT_LE(final, initial + 1e-12) << change;
    EXPECT_NEAR(rig.Model()->CalculateCurrentCost(), final, 1e-9) << change << ": the model lost track";
    int accepted = 0, rejected = 0, proposals = 0, none = 0;
    for (const std::string& line : Lines(ReadFile(report))) {
      if (line.rfind("Temp ", 0) == 0) ++proposals;
      if (line.find("no change could be drawn") != std::string::npos) ++none;
      if (line.find("Rejecting: ") != std::string::npos) ++rejected;
      const size_t at = line.find("Accepting: ");
      if (at == std::string::npos) continue;
      ++accepted;
      double from = 0, to = 0;
      const size_t gt = line.find("> ", at);
      ASSERT_NE(gt, std::string::npos) << line;
      // The costs follow the first "> " after "Accepting: " as "from --> to".
      ASSERT_EQ(std::sscanf(line.c_str() + gt + 2, "%lf --> %lf", &from, &to), 2) << line;
      EXPECT_LE(to, from) << line;
      EXPECT_EQ(line.find("(p="), std::string::npos) << "no probability under hillClimb: " << line;
    }
    // Neighbour moves may gather every instruction in one domain, where no
    // neighbour qualifies any more: the run then stops early.
    EXPECT_EQ(accepted + rejected + none, proposals) << change;
    // A failed draw ends the run, so at most one such line appears.
    EXPECT_LE(none, 1);
    // neighborMove may stop early, so its bound is lower.
    EXPECT_GT(accepted + rejected, std::string(change) == "neighborMove" ? 10 : 100) << change;
    EXPECT_GT(accepted, 0) << change;
    std::remove(report.c_str());
  }
}

TEST(LayoutAnnealer, AnnealAcceptanceWritesTheProbability) {
  Rig rig;
  const std::string report = TempPath();
  rig.sim.settings.acceptanceDisposition = "anneal";
  rig.sim.settings.startTemp = 1;
  rig.sim.settings.itersPerTemp = 50;
  rig.sim.settings.reportFileName = report;
  rig.sim.settings.reportStyle = "verbose";
  CapturedOutput out(kOutChannel);
  LayoutAnnealer* a = rig.Annealer();
  EXPECT_TRUE(a->AcceptChange(1, 0.0));
  EXPECT_TRUE(a->AcceptChange(1, 0.5));
  // At temperature 1 a change of 0 or 0.5 passes and one of -1000 fails, whatever the random draw.
  EXPECT_FALSE(a->AcceptChange(1, -1000.0));
  a->Anneal();
  int lines = 0;
  for (const std::string& line : Lines(ReadFile(report)))
    if (line.rfind("Temp ", 0) == 0) {
      ++lines;
      EXPECT_NE(line.find("(p="), std::string::npos) << line;
    }
  // A start temperature of 1 gives a single temperature, so exactly 50 proposal lines.
  EXPECT_EQ(lines, 50);
  std::remove(report.c_str());
}

// Brief style: the settings and initial block, then directly the final
// block; a second run replaces the first run's report.
TEST(LayoutAnnealer, BriefReportAndASecondRunReplacesTheReport) {
  Rig rig;
  const std::string report = TempPath();
  // The file is pre-filled with 20000 x's so the checks below can tell it was truncated rather
  // than appended to.
  WriteFile(report, std::string(20000, 'x'));
  rig.sim.settings.reportFileName = report;
  rig.sim.settings.reportStyle = "brief";
  rig.sim.settings.itersPerTemp = 30;
  CapturedOutput out(kOutChannel);
  LayoutAnnealer* a = rig.Annealer();
  a->Anneal();
  const std::string first = ReadFile(report);
  EXPECT_EQ(first.find('x' + std::string(10, 'x')), std::string::npos) << "the old content is gone";
  EXPECT_EQ(first.find("Temp "), std::string::npos);
  // rfind at position 0 checks that the report begins with this text; it shows the default
  // settings: start temperature 1, randomSwap, hillClimb and unguided selection.
  EXPECT_EQ(first.rfind("ANNEALING SETTINGS:\nreportFile: " + report +
                            "\nstartTemp: 1\niterationsPerTemp: 30\nguidedInstrSelection: 0\n"
                            "layoutChangeType: randomSwap\nacceptanceDisposition: hillClimb\n\nINITIAL COST:\nTotal Cost: ",
                        0),
            0u)
      << first;
  const size_t finalAt = first.find("\n\n\nFINAL COST:\nTotal Cost: ");
  EXPECT_NE(finalAt, std::string::npos) << first;
  EXPECT_NE(first.find("Pe Contention = 0\n\nANNEAL STATISTICS:\nAnneal took "), std::string::npos) << first;
  EXPECT_EQ(first.back(), '\n');
  // The report handle is reset to null once Anneal finishes.
  EXPECT_EQ(a->reportFD, nullptr);
  a->Anneal();
  const std::string second = ReadFile(report);
  size_t count = 0;
  for (size_t at = second.find("ANNEALING SETTINGS:"); at != std::string::npos;
       at = second.find("ANNEALING SETTINGS:", at + 1))
    ++count;
  // One settings header after the second run shows the file was rewritten from the start.
  EXPECT_EQ(count, 1u);
  std::remove(report.c_str());
}

// Only the cost model's evaluations, on the out channel; nothing on the
// process's standard output, which is the simulated program's.
TEST(LayoutAnnealer, VerboseWithoutAReportFileWritesNothing) {
  Rig rig;
  rig.sim.settings.reportStyle = "verbose";
  CapturedOutput standardOutput(kStandardOutput);
  CapturedOutput others(kErrChannel | kTraceChannel | kDebugChannel);
  CapturedOutput out(kOutChannel);
  rig.Annealer()->Anneal();
  // Flushing stdout makes any buffered standard output reach the capture before it is read.
  fflush(stdout);
  EXPECT_EQ(others.Text(), "");
  EXPECT_EQ(standardOutput.Text(), "");
  // Without a report file name, verbose output still writes no proposal lines anywhere; only the
  // cost model's evaluation appears.
  EXPECT_NE(out.Text().find("CombineContentions():"), std::string::npos);
  EXPECT_EQ(out.Text().find("Temp "), std::string::npos);
}

TEST(LayoutAnnealer, ARandomMoveNeverTargetsItsOwnElement) {
  PlacementGeometry g = ClusterGrid(1, 1);
  g.clusterColumns = g.clusterRows = 1;
  g.domainColumns = 2;
  g.domainRows = 1;  // two elements in all
  Rig rig(4, g);
  // Instruction 1 moves to (1,0), so instructions sit on both elements.
  rig.layout.Assign(1, L(1, 0));
  rig.sim.settings.changeType = "randomMove";
  CapturedOutput out(kOutChannel);
  LayoutAnnealer* a = rig.Annealer();
  std::set<std::pair<uint32_t, uint32_t>> seen;
  for (int k = 0; k < 300; ++k) {
    const LayoutChange chg = a->ProposeChange();
    ASSERT_TRUE(chg.IsMove());
    // With only two elements, a move whose target differs from the current one always targets the
    // other element.
    ASSERT_NE(chg.Pe(), rig.layout.Pe(chg.Instr1()));
    ASSERT_TRUE(g.Contains(chg.Pe()));
    seen.insert({chg.Pe().column, chg.Pe().row});
  }
  // Over 300 draws both elements are targeted.
  EXPECT_EQ(seen.size(), 2u);
}

TEST(LayoutAnnealer, NeighbourProposalsTakeTheBestCandidate) {
  Rig rig;
  CapturedOutput out(kOutChannel);
  rig.sim.settings.changeType = "neighborMove";
  LayoutAnnealer* a = rig.Annealer();
  rig.Model()->CalculateCurrentCost();
  for (int k = 0; k < 50; ++k) {
    const LayoutChange chg = a->ProposeChange();
    ASSERT_TRUE(chg.IsMove());
    // The target is the first element of some neighbour's domain.
    const Location d = rig.layout.Pe2Domain(chg.Pe());
    // The target is the first element of a domain other than the instruction's own, holding id - 1
    // or id + 1.
    EXPECT_EQ(chg.Pe(), rig.layout.FirstPeInDomain(d));
    EXPECT_NE(d, rig.layout.Domain(chg.Instr1()));
    bool neighbour = false;
    for (int n : {chg.Instr1() - 1, chg.Instr1() + 1})
      if (rig.layout.IsAssigned(n) && rig.layout.Domain(n) == d) neighbour = true;
    EXPECT_TRUE(neighbour);
  }
  // Swapping an instruction with itself changes nothing, so all three candidates have equal
  // decreases.
  LayoutChangeVector candidates = {LayoutChange(LayoutChange::SWAP, 0, 0), LayoutChange(LayoutChange::SWAP, 1, 1),
                                   LayoutChange(LayoutChange::SWAP, 2, 2)};
  const LayoutChange best = a->BestChange(candidates);
  EXPECT_EQ(best.Instr1(), 0) << "equal decreases: the first";
  LayoutChangeVector none;
  // An empty candidate list fails the annealer's size assertion.
  EXPECT_DEATH(a->BestChange(none), "changes.size\\(\\) > 0");
}

// Drawing that cannot find a change ends the run's annealing with a warning
// and a closed report; the caller goes on.
TEST(LayoutAnnealer, FailedDrawsEndWithTheWarning) {
  struct Case {
    const char* what;
    const char* change;
    int nodes;
    bool place;
    PlacementGeometry grid;
  };
  PlacementGeometry one = ClusterGrid(1, 1);
  // One cluster of one domain of one element leaves no neighbouring domain and no second element.
  one.clusterColumns = one.clusterRows = one.domainColumns = one.domainRows = 1;
  const Case cases[] = {
      {"an empty profile", "randomSwap", 0, true, ClusterGrid(2, 2)},
      {"nothing placed", "randomSwap", 6, false, ClusterGrid(2, 2)},
      {"no qualifying neighbour", "neighborSwap", 6, true, one},
      {"no qualifying neighbour", "neighborDomainSwap", 6, true, one},
      {"no qualifying neighbour", "neighborMove", 6, true, one},
      {"no second element", "randomMove", 6, true, one},
  };
  for (const Case& c : cases) {
    Rig rig(c.nodes, c.grid);
    if (!c.place)
      for (int i = 0; i < c.nodes; ++i) rig.layout.Unassign(i);
    const std::string report = TempPath();
    rig.sim.settings.changeType = c.change;
    // The neighborSwap case also exercises guided selection.
    rig.sim.settings.guidedInstrSelection = std::string(c.change) == "neighborSwap";
    rig.sim.settings.reportFileName = report;
    rig.sim.settings.reportStyle = "verbose";
    CapturedOutput standardOutput(kStandardOutput);
    CapturedOutput out(kOutChannel);
    rig.Annealer()->Anneal();
    fflush(stdout);
    // With the cost model's lines on the out channel, after them; the
    // process's standard output is the simulated program's.
    const std::string printed = out.Text();
    const size_t warning = printed.find("Warning: LayoutAnnealer: no usable change after");
    EXPECT_NE(warning, std::string::npos) << c.what << " " << c.change;
    // The warning comes after the cost model's evaluation output.
    EXPECT_LT(printed.find("CombineContentions():"), warning) << c.what << " " << c.change;
    EXPECT_EQ(standardOutput.Text(), "") << c.what << " " << c.change;
    const std::string text = ReadFile(report);
    // The report still gets its final cost block and timing line after the failed draw.
    EXPECT_NE(text.find("FINAL COST:"), std::string::npos) << c.what;
    EXPECT_NE(text.find("Anneal took "), std::string::npos) << c.what;
    std::remove(report.c_str());
  }
}

// A profile with nodes for a few ids only (0, 1, 2 and 5000) over a layout
// of ten: a drawn id without a node is a failed draw, so no change names one
// and the cost model prices every proposal.
TEST(LayoutAnnealer, IdsWithoutAProfileNodeAreNeverProposed) {
  for (const char* change : {"randomSwap", "randomMove", "neighborSwap", "neighborDomainSwap", "neighborMove"}) {
    for (bool guided : {false, true}) {
      Rig rig(0);
      // Only ids 0, 1, 2 and 5000 have nodes; 3 to 9 have none and 5000 lies beyond the layout of
      // ten.
      for (int id : {0, 1, 2, 5000}) rig.profile.AddInstrNode(id, 1 + id % 7);
      rig.profile.AddOpndArc(0, 1, 4);
      rig.profile.AddOpndArc(1, 2, 4);
      rig.layout.Reset(10);
      rig.worst.Reset(10);
      const std::vector<Location> pes = {L(0, 0), L(8, 4), L(8, 0), L(0, 4), L(4, 2)};
      for (int i = 0; i < 10; ++i) {
        rig.layout.Assign(i, pes[size_t(i) % pes.size()]);
        // The worst layout is offset by two places in the PE list.
        rig.worst.Assign(i, pes[size_t(i + 2) % pes.size()]);
      }
      const std::string report = TempPath();
      rig.sim.settings.changeType = change;
      rig.sim.settings.guidedInstrSelection = guided;
      rig.sim.settings.itersPerTemp = 60;
      rig.sim.settings.reportFileName = report;
      rig.sim.settings.reportStyle = "verbose";
      CapturedOutput out(kOutChannel);
      CapturedOutput err(kErrChannel);
      LayoutAnnealer* a = rig.Annealer();
      srandom(4357);
      a->Anneal();
      int proposals = 0;
      bool stopped = false;
      for (const std::string& line : Lines(ReadFile(report))) {
        if (line.rfind("Temp ", 0) != 0) continue;
        // Neighbour moves may gather the three in one domain, where no
        // neighbour qualifies: the run then stops early.
        if (line.find("no change could be drawn") != std::string::npos) {
          stopped = true;
          continue;
        }
        ++proposals;
        int id1 = -1, id2 = -1;
        const size_t at = line.find('<');
        ASSERT_NE(at, std::string::npos) << change << ": " << line;
        // A swap names two ids; a move names one, used for both checks.
        if (std::sscanf(line.c_str() + at, "<swap i%d with i%d>", &id1, &id2) != 2) {
          ASSERT_EQ(std::sscanf(line.c_str() + at, "<move i%d to", &id1), 1) << line;
          id2 = id1;
        }
        EXPECT_TRUE(id1 >= 0 && id1 <= 2 && id2 >= 0 && id2 <= 2) << change << ": " << line;
      }
      if (std::string(change) == "neighborMove") {
        EXPECT_GT(proposals, 0) << change;
      } else {
        // At the default start temperature of 1, 60 iterations give 60 proposals when no draw
        // fails.
        EXPECT_EQ(proposals, 60) << change << (guided ? " guided" : "");
        EXPECT_FALSE(stopped) << change << ": " << err.Text();
      }
      std::remove(report.c_str());
    }
  }
}

TEST(LayoutAnnealer, AReportFileThatCannotBeOpenedIsNamed) {
  Rig rig;
  rig.sim.settings.reportFileName = "/nonexistent/dir/report.txt";
  CapturedOutput out(kOutChannel);
  LayoutAnnealer* a = rig.Annealer();
  // The missing directory makes the open fail, and the message names the path and the system's
  // error text.
  EXPECT_DEATH(a->Anneal(),
               "LayoutAnnealer: Cannot open report file /nonexistent/dir/report.txt: No such file or directory");
}

TEST(LayoutAnnealer, GuidedDrawingFollowsWeightsAndAllZeroDrawsUniformly) {
  Rig rig(4);
  rig.profile.FindInstrNode(0)->weight = 0;
  rig.profile.FindInstrNode(1)->weight = 0;
  rig.profile.FindInstrNode(2)->weight = 1;
  rig.profile.FindInstrNode(3)->weight = 3;
  rig.sim.settings.guidedInstrSelection = true;
  CapturedOutput out(kOutChannel);
  LayoutAnnealer* a = rig.Annealer();
  int counts[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4000; ++k) ++counts[a->PickInstr()];
  EXPECT_EQ(counts[0] + counts[1], 0);
  // Weights 0, 0, 1 and 3 give id 3 a share of 3/4, about 3000 of 4000 draws, within 200.
  EXPECT_NEAR(counts[3] / 4000.0, 0.75, 0.05);

  Rig zero(4);
  for (int i = 0; i < 4; ++i) zero.profile.FindInstrNode(i)->weight = 0;
  zero.sim.settings.guidedInstrSelection = true;
  LayoutAnnealer* b = zero.Annealer();
  int seen[4] = {0, 0, 0, 0};
  for (int k = 0; k < 400; ++k) ++seen[b->PickInstr()];
  // With every weight 0, draws are uniform: about 100 of 400 each, and at least 41 are required.
  for (int i = 0; i < 4; ++i) EXPECT_GT(seen[i], 40) << i;
}

// Under one pinned clock two processes write the same report but for the
// time line; the seed is the clock's second.
TEST(LayoutAnnealer, ReportsUnderOnePinnedClockAgreeButForTheTime) {
  // When the variable is set, this is the child run: it writes its report to that path and returns
  // without the parent's checks.
  if (const char* out = std::getenv("ANNEAL_REPORT_OUT")) {
    Rig rig(40);
    rig.sim.settings.changeType = "randomMove";
    rig.sim.settings.acceptanceDisposition = "anneal";
    rig.sim.settings.startTemp = 3;
    rig.sim.settings.itersPerTemp = 40;
    rig.sim.settings.reportFileName = out;
    rig.sim.settings.reportStyle = "verbose";
    CapturedOutput o(kOutChannel);
    rig.Annealer()->Anneal();
    return;
  }
  ASSERT_TRUE(testsupport::FaketimeInstalled()) << "faketime is needed (scripts/install-deps.sh)";
  auto run = [&](const char* when) {
    const testsupport::PinnedRun r = testsupport::RunUnderPinnedClock(
        "LayoutAnnealer.ReportsUnderOnePinnedClockAgreeButForTheTime", "ANNEAL_REPORT_OUT", when);
    EXPECT_EQ(r.status, 0) << r.command;
    std::string kept;
    for (const std::string& line : Lines(r.output))
      if (line.rfind("Anneal took ", 0) != 0 && line.rfind("reportFile: ", 0) != 0) kept += line + "\n";
    return kept;
  };
  const std::string a = run("2021-03-04 05:06:07");
  const std::string b = run("2021-03-04 05:06:07");
  const std::string c = run("2023-07-08 09:10:11");
  EXPECT_NE(a.find("Temp 3, Iter 0: "), std::string::npos);
  // Two runs under the same pinned time write identical reports; a different time gives a
  // different seed and a different report.
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}
