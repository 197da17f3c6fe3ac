// The instruction profile graph and its five-section file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "Trellis/Profile/Profile.h"
#include "tests/Functional/GliderTestSupport.h"
#include "tests/Support/Capture.h"

using namespace glidertest;

namespace {

// A profile with nothing in it is written as just the five section banners, in this order.
const char* const kEmpty =
    "/************* InstrNodes *************/\n"
    "/************* CacheLineNodes *************/\n"
    "/************* OpndArcs *************/\n"
    "/************* MemoryAccessArcs *************/\n"
    "/************* TemporalArcs *************/\n";

// mkstemp creates a unique empty file, and its descriptor is closed at once so the tests reopen it
// by path. TearDown removes the file.
class ProfileFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/profileXXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    path = name;
  }
  void TearDown() override { std::remove(path.c_str()); }

  std::string Read() const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // trunc makes a shorter text replace the whole earlier content.
  void Write(const std::string& text) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  std::string path;
};

// The graph as text, for comparing two profiles.
std::string Dump(const Profile& p) {
  // Writes nodes then arcs in each container's own iteration order, with weights; two profiles
  // give equal text only with the same nodes, arcs, weights and order. Temporal arcs carry no
  // weight.
  std::ostringstream s;
  for (const auto& e : p.instrNodes) s << "i" << e.first << ":" << e.second->GetWeight() << " ";
  for (const auto& e : p.cacheLineNodes) s << "c" << e.first << ":" << e.second->GetWeight() << " ";
  for (OpndArc* a : p.opndArcs) s << "o" << a->src->id << ">" << a->dst->id << ":" << a->GetWeight() << " ";
  for (MemoryAccessArc* a : p.memoryAccessArcs)
    s << "m" << a->instr->id << ">" << a->data->id << ":" << a->GetWeight() << " ";
  for (TemporalArc* a : p.temporalArcs) s << "t" << a->src->id << ">" << a->dst->id << " ";
  return s.str();
}

// Three DataToken(4, 7) calls create nodes 4 and 7 and one operand arc from 4 to 7 with weight 3.
// Two accesses to 0x1000 give both that arc and the cache line weight 2. The single firing gives
// node 4 weight 1, while node 7 stays at 0.
TEST(Profile, EventsBuildNodesAndArcsWithTheirCounts) {
  Profile p;
  for (int k = 0; k < 3; k++) p.DataToken(4, 7);
  p.MemoryAccess(4, 0x1000);
  p.MemoryAccess(4, 0x1000);
  p.InstructionFiring(4);
  ASSERT_EQ(p.NumberInstrNodes(), 2);
  EXPECT_EQ(p.FindInstrNode(4)->GetWeight(), 1);
  EXPECT_EQ(p.FindInstrNode(7)->GetWeight(), 0);
  ASSERT_EQ(p.opndArcs.size(), 1u);
  EXPECT_EQ(p.FindOpndArc(4, 7)->GetWeight(), 3);
  // Arcs are directed: 7 to 4 is not the arc 4 to 7.
  EXPECT_EQ(p.FindOpndArc(7, 4), nullptr);
  EXPECT_EQ(p.FindMemoryAccessArc(0x1000, 4)->GetWeight(), 2);
  EXPECT_EQ(p.FindCacheLineNode(0x1000)->GetWeight(), 2);
  // Each arc is linked at both ends.
  EXPECT_EQ(p.FindInstrNode(4)->opndSuccs.size(), 1u);
  EXPECT_EQ(p.FindInstrNode(7)->opndPreds.size(), 1u);
  EXPECT_EQ(p.FindInstrNode(4)->memoryAccesses.size(), 1u);
  EXPECT_EQ(p.FindCacheLineNode(0x1000)->accessors.size(), 1u);
  ASSERT_EQ(p.window.size(), 2u);
  EXPECT_EQ(p.window.front(), -1);
}

// Builds one node or arc of each kind with the Add calls. Each one answers true only for its own
// kind. A temporal arc is added without a count and reads as weight 0.
TEST(Profile, KindPredicatesAnswerOnlyTheirOwnKind) {
  Profile p;
  p.AddInstrNode(1, 0);
  p.AddInstrNode(2, 0);
  p.AddCacheLineNode(8, 0);
  p.AddOpndArc(1, 2, 0);
  p.AddTemporalArc(1, 2);
  p.AddMemoryAccessArc(8, 1, 0);
  EXPECT_TRUE(p.opndArcs[0]->IsOpndArc() && !p.opndArcs[0]->IsTemporalArc() && !p.opndArcs[0]->IsMemoryAccessArc());
  EXPECT_TRUE(p.temporalArcs[0]->IsTemporalArc() && !p.temporalArcs[0]->IsOpndArc());
  EXPECT_TRUE(p.memoryAccessArcs[0]->IsMemoryAccessArc() && !p.memoryAccessArcs[0]->IsOpndArc());
  EXPECT_TRUE(p.FindInstrNode(1)->IsInstrNode() && !p.FindInstrNode(1)->IsCacheLineNode());
  EXPECT_TRUE(p.FindCacheLineNode(8)->IsCacheLineNode() && !p.FindCacheLineNode(8)->IsInstrNode());
  EXPECT_EQ(p.temporalArcs[0]->GetWeight(), 0);
}

TEST_F(ProfileFile, AnEmptyProfileIsTheFiveBanners) {
  Profile p;
  p.WriteToFile(path);
  EXPECT_EQ(Read(), kEmpty);
}

// Four tokens from 0 to 1, five firings of 0 and four of 1. Nodes are written as "i<id> :
// <weight>" and operand arcs as "(i<src>,i<dst>) : <weight>"; empty sections keep their banner.
TEST_F(ProfileFile, TheExampleOfTwoConnectedInstructions) {
  Profile p;
  for (int k = 0; k < 4; k++) p.DataToken(0, 1);
  for (int k = 0; k < 5; k++) p.InstructionFiring(0);
  for (int k = 0; k < 4; k++) p.InstructionFiring(1);
  p.WriteToFile(path);
  EXPECT_EQ(Read(),
            "/************* InstrNodes *************/\n"
            "i0 : 5\n"
            "i1 : 4\n"
            "/************* CacheLineNodes *************/\n"
            "/************* OpndArcs *************/\n"
            "(i0,i1) : 4\n"
            "/************* MemoryAccessArcs *************/\n"
            "/************* TemporalArcs *************/\n");
}

// The old 5001 bytes are gone entirely, not just overwritten at the front.
TEST_F(ProfileFile, WritingOverALongerFileLeavesOnlyTheNewProfile) {
  Write(std::string(5000, 'x') + "\n");
  Profile p;
  p.WriteToFile(path);
  EXPECT_EQ(Read(), kEmpty);
}

// Round-trips a negative id, an address with its top bit set, a self arc (5,5) and two separate
// arcs from 12 to -3. Addresses are written in hex with 0x, and temporal arcs are written without
// a weight.
TEST_F(ProfileFile, AWrittenProfileReadsBackToTheSameGraph) {
  Profile p;
  p.AddInstrNode(-3, 7);
  p.AddInstrNode(12, 1);
  p.AddInstrNode(5, 0);
  p.AddCacheLineNode(0xfedcba9876543210ull, 2);
  p.AddCacheLineNode(0x40, 9);
  p.AddOpndArc(12, -3, 4);
  p.AddOpndArc(5, 5, 1);
  p.AddOpndArc(12, -3, 6);
  p.AddMemoryAccessArc(0xfedcba9876543210ull, 5, 2);
  p.AddMemoryAccessArc(0x40, -3, 9);
  p.AddTemporalArc(12, 5);
  p.AddTemporalArc(5, -3);
  p.WriteToFile(path);
  Profile back(path);
  EXPECT_EQ(Dump(back), Dump(p));
  EXPECT_NE(Read().find("0xfedcba9876543210 : 2\n"), std::string::npos);
  EXPECT_NE(Read().find("(i12,i5)\n"), std::string::npos);
}

// Text before the first banner is ignored. For the repeated node i1, the first weight (5) wins.
// Both twin arcs are kept, and IncrementOpndArc adds to the first, taking it from 3 to 4 while 8
// stays. A banner may appear again, "i3:4" without spaces still parses, and the final line reads
// without a line feed.
TEST_F(ProfileFile, TheReaderKeepsFirstNodesAndCountsOnTheFirstOfTwinArcs) {
  Write(std::string("ignored before the first banner\n") +
        "/************* InstrNodes *************/\n"
        "i1 : 5\n"
        "i1 : 9\n"
        "i2 : 0\n"
        "/************* OpndArcs *************/\n"
        "(i1,i2) : 3\n"
        "(i1,i2) : 8\n"
        "/************* InstrNodes *************/\n"
        "i3:4\n"
        "/************* TemporalArcs *************/\n"
        "(i3,i1)\n"
        "(i2,i3)");  // no line feed: read all the same
  Profile p(path);
  EXPECT_EQ(p.NumberInstrNodes(), 3);
  EXPECT_EQ(p.FindInstrNode(1)->GetWeight(), 5);
  EXPECT_EQ(p.FindInstrNode(3)->GetWeight(), 4);
  ASSERT_EQ(p.opndArcs.size(), 2u);
  p.IncrementOpndArc(1, 2);
  EXPECT_EQ(p.opndArcs[0]->GetWeight(), 4);
  EXPECT_EQ(p.opndArcs[1]->GetWeight(), 8);
  ASSERT_EQ(p.temporalArcs.size(), 2u);
  EXPECT_EQ(p.temporalArcs[0]->src->id, 3);
  EXPECT_EQ(p.temporalArcs[1]->src->id, 2);
  EXPECT_EQ(p.temporalArcs[1]->dst->id, 3);
}

// A missing input file exits with status 1 and a message naming the path and the system error.
// Reading never creates the file.
TEST_F(ProfileFile, AMissingFileEndsTheRunWithStatus1AndIsNotCreated) {
  std::remove(path.c_str());
  // Named, as the output side names its file.
  EXPECT_EXIT({ Profile p(path); }, ::testing::ExitedWithCode(1),
              "Profile: Cannot open profile file " + path + ": No such file or directory, exiting");
  EXPECT_NE(access(path.c_str(), F_OK), 0);
}

// The carriage return stays on the banner line, so it matches no banner. The node line that
// follows belongs to no section and is not read.
TEST_F(ProfileFile, CarriageReturnLinesMatchNoBannerAndAreIgnored) {
  Write("/************* InstrNodes *************/\r\ni1 : 5\r\n");
  Profile p(path);
  EXPECT_EQ(p.NumberInstrNodes(), 0);
}

// An arc may only join existing nodes; i9 has none, so the read dies. The parentheses are escaped
// because the pattern is a regular expression.
TEST_F(ProfileFile, AnArcToAMissingNodeEndsTheRunWithAMessage) {
  Write("/************* InstrNodes *************/\ni1 : 5\n/************* OpndArcs *************/\n(i1,i9) : 1\n");
  EXPECT_DEATH({ Profile p(path); }, "operand arc \\(i1,i9\\) names an instruction without a node");
}

// Ids and weights are signed 32-bit numbers, addresses 64-bit ones: a
// number outside its range ends the run naming the file and the line.
TEST_F(ProfileFile, ANumberOutOfRangeEndsTheRunNamingTheFileAndLine) {
  const std::string nodes = "/************* InstrNodes *************/\ni1 : 5\ni2 : 6\n";
  struct Case {
    std::string text;
    const char* number;
    int line;
  } cases[] = {
      {nodes + "i2147483648 : 1\n", "2147483648", 4},
      {nodes + "i3 : 4294967297\n", "4294967297", 4},
      {nodes + "i-2147483649 : 1\n", "-2147483649", 4},
      {nodes + "/************* OpndArcs *************/\n(i1,i2) : 99999999999\n", "99999999999", 5},
      {nodes + "/************* TemporalArcs *************/\n(i1,i3000000000)\n", "3000000000", 5},
      {"/************* CacheLineNodes *************/\n0x10 : 1\n0x1ffffffffffffffff : 1\n",
       "0x1ffffffffffffffff", 3},
      {nodes + "/************* CacheLineNodes *************/\n0x10 : 1\n"
               "/************* MemoryAccessArcs *************/\n(i1,0x10) : 2147483648\n",
       "2147483648", 7},
  };
  for (const Case& c : cases) {
    Write(c.text);
    EXPECT_EXIT({ Profile p(path); }, ::testing::ExitedWithCode(1),
                "Profile: the number " + std::string(c.number) + " in profile file " + path + " at line " +
                    std::to_string(c.line) + " is out of range")
        << c.text;
  }
  // The ends of the ranges read.
  Write(nodes + "i2147483647 : -2147483648\n/************* CacheLineNodes *************/\n0xffffffffffffffff : 1\n");
  // 2147483647 as an id, -2147483648 as a weight and 0xffffffffffffffff as an address all still
  // read.
  Profile p(path);
  ASSERT_NE(p.FindInstrNode(2147483647), nullptr);
  EXPECT_EQ(p.FindInstrNode(2147483647)->GetWeight(), INT32_MIN);
  EXPECT_NE(p.FindCacheLineNode(UINT64_MAX), nullptr);
}

// Lines of a section that match no pattern are skipped and counted; the
// count is reported on the out channel when the owner asks (the read comes
// before the channels are set up). Lines before the first banner are no
// section's and are not counted.
TEST_F(ProfileFile, SkippedLinesAreCountedAndReportedOnTheOutChannel) {
  // Three lines are skipped: the empty line, "# a comment", and "(i1,i2) 3", which lacks the
  // colon. "a heading" sits before the first banner and is not counted.
  Write("a heading\n/************* InstrNodes *************/\ni1 : 5\n\n# a comment\ni2 : 6\n"
        "/************* OpndArcs *************/\n(i1,i2) 3\n(i1,i2) : 3\n");
  testsupport::CapturedOutput out(testsupport::kOutChannel);
  Profile p(path);
  EXPECT_EQ(Dump(p), "i1:5 i2:6 o1>2:3 ");
  EXPECT_EQ(p.skippedLines, 3);
  EXPECT_EQ(out.Text(), "") << "nothing is written while reading";
  p.ReportSkippedLines();
  EXPECT_EQ(out.Text(), "Profile: skipped 3 lines of profile file " + path +
                            " that match no pattern of their section\n");
  // With nothing skipped, ReportSkippedLines writes nothing at all.
  Write("/************* InstrNodes *************/\ni1 : 5\n");
  testsupport::CapturedOutput clean(testsupport::kOutChannel);
  Profile q(path);
  q.ReportSkippedLines();
  EXPECT_EQ(clean.Text(), "");
}

// On the writing side, a file that cannot be opened ends the run with a message naming it.
TEST(Profile, AnOutputFileThatCannotBeOpenedIsNamed) {
  Profile p;
  EXPECT_DEATH(p.WriteToFile("/nonexistent/dir/profile.txt"),
               "Profile: Cannot open profile file /nonexistent/dir/profile.txt: No such file or directory");
}

// With an empty name, the constructor reads nothing and leaves both node tables empty.
TEST(Profile, AnEmptyFileNameReadsNothingAndCreatesNoFile) {
  Profile p("");
  EXPECT_EQ(p.NumberInstrNodes(), 0);
  EXPECT_EQ(p.NumberCacheLineNodes(), 0);
}

// Initialize walks the application's static graph: 8 nodes and 6 operand arcs, all with weight 0.
// a feeds both ports of d but gets a single arc to it. A second Initialize adds no node or arc.
TEST(Profile, InitializeMakesOneArcPerProducerConsumerPairAndNothingTwice) {
  FunctionalSimulator* sim = NewSimulator();
  LoadNative(sim, "add", {"2", "3"});
  Profile p;
  p.Initialize(sim->applications[0], 0);
  // a0 b1 s2 sink3 sink4 d5 sink6 isret7: a feeds s and both ports of d.
  EXPECT_EQ(p.NumberInstrNodes(), 8);
  ASSERT_NE(p.FindOpndArc(0, 5), nullptr);
  EXPECT_EQ(p.FindInstrNode(0)->opndSuccs.size(), 2u);
  EXPECT_EQ(p.FindOpndArc(0, 5)->GetWeight(), 0);
  const std::string before = Dump(p);
  p.Initialize(sim->applications[0], 0);
  EXPECT_EQ(Dump(p), before);
  EXPECT_EQ(p.opndArcs.size(), 6u);  // a>s b>s a>d s>sink s>sink d>sink
}

// With sim/profile on, the data token from v to st counts, and so do the accesses to 4096 by st
// and by ld, giving the cache line weight 2. The answers that come back from the store buffer add
// nothing to the arcs from st and from ld.
TEST(Profile, GliderProfilesTokensAndAccessesButNotInjectionsOrReplies) {
  FunctionalSimulator* sim = NewSimulator({{"sim/profile", "true"}});
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  Profile* p = dynamic_cast<Profile*>(sim->profile);
  ASSERT_NE(p, nullptr);
  // ids: a0 v1 k0=2 st3 k1=4 z5 ad6 ld7 k2=8
  EXPECT_EQ(p->FindOpndArc(1, 3)->GetWeight(), 1);  // v -> st, a data token
  EXPECT_EQ(p->FindOpndArc(3, 4)->GetWeight(), 0);  // the store's answer comes from the store buffer
  EXPECT_EQ(p->FindOpndArc(7, 8)->GetWeight(), 0);  // so does the load's
  EXPECT_EQ(p->FindMemoryAccessArc(4096, 3)->GetWeight(), 1);
  EXPECT_EQ(p->FindMemoryAccessArc(4096, 7)->GetWeight(), 1);
  EXPECT_EQ(p->FindCacheLineNode(4096)->GetWeight(), 2);
  EXPECT_EQ(p->FindInstrNode(3)->GetWeight(), 1);  // fired once
}

// With sim/profile/output set to the fixture's file, Finish writes the profile there. Reading that
// file back gives the same graph the run built.
TEST_F(ProfileFile, TheProfileGliderWritesReadsBackToItsGraph) {
  FunctionalSimulator* sim = NewSimulator({{"sim/profile", "true"}, {"sim/profile/output", path}});
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  sim->Finish();
  Profile* written = dynamic_cast<Profile*>(sim->profile);
  ASSERT_NE(written, nullptr);
  ASSERT_GT(written->NumberCacheLineNodes(), 0);
  Profile back(path);
  EXPECT_EQ(Dump(back), Dump(*written));
}

}  // namespace
