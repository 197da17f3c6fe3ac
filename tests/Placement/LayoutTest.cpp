// The layout: grid order, sizing, the layout file, changes and the
// worst-case layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutChange.h"
#include "Trellis/Placement/WorstCaseLayout.h"
#include "Trellis/Profile/Profile.h"
#include "tests/Placement/PlacementTestSupport.h"
#include "tests/Support/PinnedClock.h"

using namespace placementtest;

namespace {

using testsupport::ClusterGrid;

// The assignments of a layout as text, "id:(column,row) ...".
std::string Dump(const Layout& l) {
  // Only assigned ids are listed, in id order, each followed by a space.
  std::string s;
  for (int id = 0; id < l.SizeOfVectors(); ++id)
    if (l.IsAssigned(id)) s += std::to_string(id) + ":" + Text(l.Pe(id)) + " ";
  return s;
}

// The stream's buffer and length are only valid after fclose, so the string is built after closing
// and the buffer is freed afterwards.
std::string Printed(const LayoutChange& c) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  c.Print(f);
  std::fclose(f);
  std::string s(buf, len);
  std::free(buf);
  return s;
}

}  // namespace

// Grid order on the default machine (64 x 32 elements, 16 x 16 domains) and
// on 1 x 1 and 2 x 2 cluster grids: (columns, rows, operation, from, to).
TEST(Layout, NextPeNextDomainAndNextPeInDomainFollowTheGridOrder) {
  // In the expected values, grid order walks the elements of a domain row by row, then moves to
  // the next domain to the right, then to the next row of domains, and wraps from the last element
  // back to (0,0). NextPeInDomain from an element outside the given domain gives that domain's
  // first element.
  struct Case {
    uint32_t clusterCols, clusterRows;
    char op;  // 'p' NextPe, 'd' NextDomain, 'i' NextPeInDomain (in domain `dom`)
    Location from, dom, to;
  };
  const Case cases[] = {
      {8, 8, 'p', Location(3, 0), {}, Location(0, 1)},
      {8, 8, 'p', Location(0, 0), {}, Location(1, 0)},
      {8, 8, 'p', Location(3, 1), {}, Location(4, 0)},
      {8, 8, 'p', Location(63, 31), {}, Location(0, 0)},
      {8, 8, 'p', Location(63, 1), {}, Location(0, 2)},
      {8, 8, 'd', Location(15, 0), {}, Location(0, 1)},
      {8, 8, 'd', Location(15, 15), {}, Location(0, 0)},
      {8, 8, 'd', Location(4, 7), {}, Location(5, 7)},
      {8, 8, 'i', Location(3, 1), Location(0, 0), Location(4, 0)},
      {8, 8, 'i', Location(4, 0), Location(0, 0), Location(0, 0)},
      {8, 8, 'i', Location(9, 5), Location(1, 0), Location(4, 0)},
      {8, 8, 'i', Location(5, 0), Location(1, 0), Location(6, 0)},
      // 1 x 1 cluster: 2 x 2 domains, 8 x 4 elements.
      {1, 1, 'p', Location(7, 3), {}, Location(0, 0)},
      {1, 1, 'p', Location(3, 1), {}, Location(4, 0)},
      {1, 1, 'p', Location(7, 1), {}, Location(0, 2)},
      {1, 1, 'd', Location(1, 0), {}, Location(0, 1)},
      {1, 1, 'd', Location(1, 1), {}, Location(0, 0)},
      {1, 1, 'i', Location(7, 3), Location(1, 1), Location(0, 0)},
      // 2 x 2 clusters: 4 x 4 domains, 16 x 8 elements.
      {2, 2, 'p', Location(15, 1), {}, Location(0, 2)},
      {2, 2, 'p', Location(15, 7), {}, Location(0, 0)},
      {2, 2, 'd', Location(3, 3), {}, Location(0, 0)},
      {2, 2, 'i', Location(0, 0), Location(3, 2), Location(12, 4)},
  };
  // Each case builds its own layout from its grid.
  for (const Case& c : cases) {
    const Layout l(ClusterGrid(c.clusterCols, c.clusterRows));
    Location got;
    if (c.op == 'p') got = l.NextPe(c.from);
    if (c.op == 'd') got = l.NextDomain(c.from);
    if (c.op == 'i') got = l.NextPeInDomain(c.from, c.dom);
    EXPECT_EQ(Text(got), Text(c.to)) << c.clusterCols << "x" << c.clusterRows << " " << c.op << " " << Text(c.from);
  }
}

// Ids outside the current size, -1 included, report as unassigned.
TEST(Layout, ResetKeepsAssignmentsBelowTheNewSizeAndDropsTheRest) {
  Layout l(ClusterGrid(1, 1));
  EXPECT_EQ(l.SizeOfVectors(), 0);
  EXPECT_FALSE(l.IsAssigned(-1));
  EXPECT_FALSE(l.IsAssigned(0));
  l.Reset(5);
  l.Assign(1, Location(3, 2));
  l.Assign(4, Location(7, 1));
  l.Reset(3);
  EXPECT_TRUE(l.IsAssigned(1));
  EXPECT_EQ(Text(l.Pe(1)), "(3,2)");
  EXPECT_FALSE(l.IsAssigned(4));
  // Growing the layout again does not restore an entry that a shrink dropped.
  l.Reset(6);
  EXPECT_FALSE(l.IsAssigned(4)) << "a dropped entry comes back unassigned";
  EXPECT_TRUE(l.IsAssigned(1));
  l.Reset(0);
  EXPECT_EQ(l.SizeOfVectors(), 0);
  EXPECT_FALSE(l.IsAssigned(1));
}

TEST(Layout, DomainsAndClustersOfAssignedInstructions) {
  // (9,5) and (10,4) both fall in domain (2,2) of cluster (1,1); (1,1) is in domain (0,0).
  Layout l(ClusterGrid(2, 2));  // 16 x 8 elements, 4 x 4 domains, 2 x 2 clusters
  l.Reset(4);
  l.Assign(0, Location(9, 5));
  l.Assign(1, Location(10, 4));
  l.Assign(2, Location(1, 1));
  EXPECT_EQ(Text(l.Domain(0)), "(2,2)");
  EXPECT_EQ(Text(l.Cluster(0)), "(1,1)");
  EXPECT_TRUE(l.SameDomain(0, 1));
  EXPECT_FALSE(l.SameDomain(0, 2));
  EXPECT_EQ(l.InstrsInDomain(Location(2, 2)), (std::set<int>{0, 1}));
  EXPECT_EQ(l.NumberInstrsInCluster(Location(1, 1)), 2);
  EXPECT_EQ(l.NumberDomainsUsing(), 2);
  EXPECT_EQ(l.NumberClustersUsing(), 2);
  l.SwapInstrs(0, 2);
  EXPECT_EQ(Text(l.Pe(0)), "(1,1)");
  EXPECT_EQ(Text(l.Pe(2)), "(9,5)");
  // Id 3 was never assigned, so swapping with it ends the run.
  EXPECT_DEATH(l.SwapInstrs(0, 3), "Layout: Cannot swap instrs");
}

TEST(LayoutFile, WriteThenReadGivesTheSameAssignmentsAndSizeLargestIdPlusOne) {
  // Only assigned ids are written, in id order, one "id -> p (column,row)" line each. Reading
  // sizes the layout to the largest id plus one, 31, not the 40 it was written from.
  const std::string path = TempPath();
  Layout out(ClusterGrid(8, 8));
  out.Reset(40);
  out.Assign(12, Location(17, 3));
  out.Assign(0, Location(63, 31));
  out.Assign(30, Location(5, 0));
  out.WriteToFile(path);
  EXPECT_EQ(ReadFile(path), "0 -> p (63,31)\n12 -> p (17,3)\n30 -> p (5,0)\n");
  Layout in(ClusterGrid(8, 8));
  in.ReadFromFile(path);
  EXPECT_EQ(in.SizeOfVectors(), 31);
  EXPECT_EQ(Dump(in), Dump(out));
  std::remove(path.c_str());
}

TEST(LayoutFile, ARepeatedIdKeepsTheLaterLineAndALastLineWithoutLineFeedIsRead) {
  const std::string path = TempPath();
  // Blanks around the tokens are tolerated, the later line for id 3 wins, and the last line needs
  // no line feed; the largest id is 9, so the size is 10.
  WriteFile(path, "3 -> p (1,2)\n  5   ->   p   ( 4,6)  \n3 -> p (7,0)\n9 -> p (2,2)");
  Layout in(ClusterGrid(1, 1));
  in.ReadFromFile(path);
  EXPECT_EQ(in.SizeOfVectors(), 10);
  EXPECT_EQ(Dump(in), "3:(7,0) 5:(4,6) 9:(2,2) ");
  std::remove(path.c_str());
}

// Lines of white space alone hold no assignment and are skipped: blank
// lines, blanks and tabs, a carriage return, the empty last line an editor
// adds.
TEST(LayoutFile, LinesOfWhiteSpaceAloneAreSkipped) {
  const std::string path = TempPath();
  // Blank lines, blank-and-tab lines, CRLF endings, trailing blanks, and leading or missing final
  // line feeds must all give the same two assignments.
  for (const char* text : {"\n3 -> p (1,2)\n\n \t \n5 -> p (4,6)\n\n", "3 -> p (1,2)\r\n\r\n5 -> p (4,6)\n  ",
                           "\n\n3 -> p (1,2)\n5 -> p (4,6)"}) {
    WriteFile(path, text);
    Layout in(ClusterGrid(1, 1));
    in.ReadFromFile(path);
    EXPECT_EQ(in.SizeOfVectors(), 6) << text;
    EXPECT_EQ(Dump(in), "3:(1,2) 5:(4,6) ") << text;
  }
  std::remove(path.c_str());
}

// Even with no lines, the layout comes back with size 1 and nothing assigned.
TEST(LayoutFile, AnEmptyFileGivesASizeOneLayoutWithNothingAssigned) {
  const std::string path = TempPath();
  WriteFile(path, "");
  Layout in(ClusterGrid(1, 1));
  in.ReadFromFile(path);
  EXPECT_EQ(in.SizeOfVectors(), 1);
  EXPECT_FALSE(in.IsAssigned(0));
  std::remove(path.c_str());
}

TEST(LayoutFile, BadInputEndsTheRunWithAMessageAndStatus1) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The messages are matched as regular expressions, which is why the parentheses of (-1,1) are
  // escaped.
  const Case cases[] = {
      {"1 -> p (1,1)\n2 -> q (1,1)\n", "Layout: Unrecognized type of peAssignment"},
      {"1 -> p (1,1)\n2 -> p 1,1\n", "line 2 is not of the form"},
      {"1 -> p (1,1)\n \t\n\nx\n", "line 4 is not of the form"},
      {"1 -> p (1,1) extra\n", "line 1 is not of the form"},
      {"-4 -> p (1,1)\n", "line 1 names instruction id -4"},
      {"4 -> p (-1,1)\n", "line 1 names the processing element \\(-1,1\\)"},
  };
  for (const Case& c : cases) {
    const std::string path = TempPath();
    WriteFile(path, c.text);
    EXPECT_EXIT(
        {
          Layout in(ClusterGrid(1, 1));
          in.ReadFromFile(path);
        },
        ::testing::ExitedWithCode(1), c.message)
        << c.text;
    // Messages that begin with "line" are also expected to be prefixed by "Layout: " and the
    // file's path.
    if (std::string(c.message).find("line") == 0) {  // the form and id messages name the file too
      EXPECT_EXIT(
          {
            Layout in(ClusterGrid(1, 1));
            in.ReadFromFile(path);
          },
          ::testing::ExitedWithCode(1), "Layout: " + path + " " + c.message);
    }
    std::remove(path.c_str());
  }
}

TEST(LayoutFile, AMissingFileEndsTheRunAndIsNotCreated) {
  const std::string path = TempPath();
  EXPECT_EXIT(
      {
        Layout in(ClusterGrid(1, 1));
        in.ReadFromFile(path);
      },
      ::testing::ExitedWithCode(1), "Layout: Cannot open input file");
  // A failed read must not leave an empty file behind at the path.
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST(LayoutChange, TextsOfMoveSwapAndTheEmptyChange) {
  // Type 2 prints as a move and type 1 as a swap; each text ends with a space.
  EXPECT_EQ(Printed(LayoutChange(2, 5, Location(9, 2))), "<move i5 to (9,2)> ");
  EXPECT_EQ(Printed(LayoutChange(1, 3, 8)), "<swap i3 with i8> ");
  EXPECT_EQ(Printed(LayoutChange()), "<invalid change> ");
  // A type-2 change given an id where an element belongs ends the run.
  EXPECT_DEATH(LayoutChange(2, 1, 2), "");
}

TEST(LayoutChange, MakeChangeSwapsMovesAndRefusesTheEmptyChange) {
  Layout l(ClusterGrid(1, 1));
  l.Reset(3);
  l.Assign(0, Location(1, 1));
  l.Assign(1, Location(2, 3));
  // Swapping ids 0 and 1 exchanges their elements; moving id 2 then assigns it for the first time.
  l.MakeChange(LayoutChange(1, 0, 1));
  EXPECT_EQ(Dump(l), "0:(2,3) 1:(1,1) ");
  l.MakeChange(LayoutChange(2, 2, Location(7, 0)));
  EXPECT_EQ(Dump(l), "0:(2,3) 1:(1,1) 2:(7,0) ");
  EXPECT_DEATH(l.MakeChange(LayoutChange()), "Unidentified type of LayoutChange");
}

namespace {
// Node ids are 100, 107, 114 and so on.
std::unique_ptr<Profile> ProfileOf(int nodes) {
  auto p = std::make_unique<Profile>();
  // Ids need not be 0 .. n-1: the worst-case layout covers 0 .. n-1 anyway.
  for (int i = 0; i < nodes; ++i) p->AddInstrNode(100 + 7 * i, 1);
  return p;
}
}  // namespace

TEST(WorstCaseLayout, CoversIdsZeroToNMinusOneInsideTheGrid) {
  const PlacementGeometry g = ClusterGrid(2, 2);
  const std::unique_ptr<Profile> profile = ProfileOf(300);
  // 300 nodes give ids 0 .. 299, each on an element inside the 16 x 8 grid.
  const WorstCaseLayout w(g, profile.get());
  EXPECT_EQ(w.SizeOfVectors(), 300);
  for (int id = 0; id < 300; ++id) {
    ASSERT_TRUE(w.IsAssigned(id));
    EXPECT_TRUE(g.Contains(w.Pe(id))) << Text(w.Pe(id));
  }
  EXPECT_GT(w.NumberDomainsUsing(), 4) << "300 draws over 16 domains";
  const std::unique_ptr<Profile> none = ProfileOf(0);
  const WorstCaseLayout empty(g, none.get());
  EXPECT_EQ(empty.SizeOfVectors(), 0);
}

// Run under a pinned clock (faketime), two processes draw the same layout;
// under two different pinned clocks they differ.
TEST(WorstCaseLayout, TwoRunsUnderOnePinnedClockDrawTheSameLayout) {
  // When this variable is set, the test is running as the child process: it draws a layout, writes
  // it to the named file and stops. The parent runs this same test under pinned clocks.
  if (const char* out = std::getenv("WORST_CASE_LAYOUT_OUT")) {
    const std::unique_ptr<Profile> profile = ProfileOf(50);
    const WorstCaseLayout w(ClusterGrid(2, 2), profile.get());
    WriteFile(out, Dump(w));
    return;
  }
  // Without faketime the clock cannot be pinned, so the test stops here.
  ASSERT_TRUE(testsupport::FaketimeInstalled()) << "faketime is needed (scripts/install-deps.sh)";
  auto draw = [&](const char* when) {
    const testsupport::PinnedRun r = testsupport::RunUnderPinnedClock(
        "WorstCaseLayout.TwoRunsUnderOnePinnedClockDrawTheSameLayout", "WORST_CASE_LAYOUT_OUT", when);
    EXPECT_EQ(r.status, 0) << r.command;
    return r.output;
  };
  // Two runs under the same pinned clock must match, and a run under another clock must differ, so
  // the draw depends on the clock.
  const std::string a = draw("2021-03-04 05:06:07");
  const std::string b = draw("2021-03-04 05:06:07");
  const std::string c = draw("2022-01-01 00:00:00");
  EXPECT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}
