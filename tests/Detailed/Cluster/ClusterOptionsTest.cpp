// The shared "cluster" component: its options, its statistics in order, the
// ratios of Compute.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ClusterRig.h"
#include "Core/CommandLineOption.h"

using namespace clustertest;

namespace {

// Walks the root's global option list in its own order and keeps only the options whose parent is
// owner. Each kept option becomes its printed form followed by its description in parentheses, so
// a comparison checks both the declaration order and the text.
std::vector<std::string> OptionLines(const Domain& root, const Component* owner) {
  std::vector<std::string> lines;
  for (const CommandLineOption* o : root.GlobalOptionList()) {
    if (o->Parent() != owner) continue;
    std::ostringstream os;
    o->Print(os);
    lines.push_back(os.str() + " (" + o->Description() + ")");
  }
  return lines;
}

// Lists c's statistics in the order Stats() gives them, each printed and followed by its
// description. Once the tree is named, the printed names carry the full "sim/cluster/" path.
std::vector<std::string> StatLines(const Component* c) {
  std::vector<std::string> lines;
  for (const StatsContainer::AbstractStat* s : c->Stats()) {
    std::ostringstream os;
    s->Print(os);
    lines.push_back(os.str() + " (" + s->Description() + ")");
  }
  return lines;
}

TEST(ClusterOptions, DeclaresTheThirteenDelaysInOrderWithTheirDefaults) {
  Rig rig;
  // Exactly thirteen options, in this order. An added, dropped or reordered delay fails the
  // comparison. The defaults are 0 for the same processing element, 4 within a domain, 7 between
  // domains and 1 for every other route.
  const std::vector<std::string> expected = {
      "-sim/cluster/networkToStoreBuffer 1 (networkToStoreBuffer)",
      "-sim/cluster/storeBufferToNetwork 1 (storeBufferToNetwork)",
      "-sim/cluster/instructionToNetwork 1 (instructionToNetwork)",
      "-sim/cluster/networkToInstruction 1 (networkToInstruction)",
      "-sim/cluster/instructionToInstructionSamePE 0 (instructionToInstructionSamePE)",
      "-sim/cluster/instructionToInstructionIntraDomain 4 (instructionToInstructionIntraDomain)",
      "-sim/cluster/instructionToInstructionInterDomain 7 (instructionToInstructionInterDomain)",
      "-sim/cluster/storeBufferToInstruction 1 (storeBufferToInstruction)",
      "-sim/cluster/instructionToStoreBuffer 1 (instructionToStoreBuffer)",
      "-sim/cluster/l2CacheToNetwork 1 (l2CacheToNetwork)",
      "-sim/cluster/networkToL2Cache 1 (networkToL2Cache)",
      "-sim/cluster/l2CacheToStoreBuffer 1 (l2CacheToStoreBuffer)",
      "-sim/cluster/storeBufferToL2Cache 1 (storeBufferToL2Cache)",
  };
  EXPECT_EQ(OptionLines(rig.root, rig.clusterOptions), expected);
}

TEST(ClusterOptions, ReadsEachDelayFromTheCommandLine) {
  // The set must be filled before the rig is built, because the rig's root domain reads its
  // options from it.
  OptionSet set;
  set.AddOption("-sim/cluster/instructionToInstructionSamePE", "3");
  set.AddOption("-sim/cluster/storeBufferToL2Cache", "9");
  Rig rig(set);
  EXPECT_EQ(rig.clusterOptions->instructionToInstructionSamePE, 3u);
  EXPECT_EQ(rig.clusterOptions->storeBufferToL2Cache, 9u);
  // A delay not given on the command line keeps its default, here 7.
  EXPECT_EQ(rig.clusterOptions->instructionToInstructionInterDomain, 7u);
}

TEST(ClusterOptions, StatisticsPrintInOrderAndEveryRatioIsNanBeforeTraffic) {
  Rig rig;
  // With every counter at zero, each ratio divides zero by a zero sum and prints as "nan".
  rig.clusterOptions->Compute();
  const char* stems[] = {"storeBufferToNetwork", "instructionToNetwork", "l2CacheToNetwork",
                         "networkToInstruction", "storeBufferToInstruction", "instructionToInstructionSamePE",
                         "instructionToInstructionIntraDomain", "instructionToInstructionInterDomain",
                         "networkToStoreBuffer", "instructionToStoreBuffer", "l2CacheToStoreBuffer",
                         "networkToL2Cache", "storeBufferToL2Cache"};
  const char* flags[] = {"messagesToStoreBuffer", "messagesToInstruction", "messagesToNetwork",
                         "messagesToL2Cache", "messagesFromStoreBuffer", "messagesFromInstruction",
                         "messagesFromNetwork", "messagesFromL2Cache"};
  // The expected order is the two lone counters, the thirteen route counts, the thirteen route
  // ratios, the eight flag counters, the eight flag ratios, the non-local store buffer pair, and
  // then rejects, accepts and the reject ratio.
  std::vector<std::string> expected = {"uncachedProcessingElementKludges = 0 (uncachedProcessingElementKludges)",
                                       "misroutedMessages = 0 (misroutedMessages)"};
  for (const char* s : stems) expected.push_back(std::string(s) + "Count = 0 (" + s + "Count)");
  for (const char* s : stems) expected.push_back(std::string(s) + "Ratio = nan (" + s + "Ratio)");
  for (const char* f : flags) expected.push_back(std::string(f) + " = 0 (" + f + ")");
  for (const char* f : flags) expected.push_back(std::string(f) + "Ratio = nan (" + f + "Ratio)");
  expected.push_back("instructionToNonLocalStoreBufferCount = 0 (instructionToNonLocalStoreBufferCount)");
  expected.push_back("instructionToNonLocalStoreBufferRatio = nan (instructionToNonLocalStoreBufferRatio)");
  expected.push_back("peRejects = 0 (peRejects)");
  expected.push_back("peAccepts = 0 (peAccepts)");
  expected.push_back("peRejectRatio = nan (peRejectRatio)");
  std::vector<std::string> got = StatLines(rig.clusterOptions);
  // Printed under the full name once the tree is named.
  for (std::string& line : got) {
    // rfind with position 0 only matches the prefix at the very start. ASSERT stops the test
    // before erase can cut a line that lacks the prefix.
    ASSERT_EQ(line.rfind("sim/cluster/", 0), 0u) << line;
    line.erase(0, std::string("sim/cluster/").size());
  }
  EXPECT_EQ(got, expected);
}

TEST(ClusterOptions, ComputeDividesByTheSumOfTheThirteenRouteCounters) {
  Rig rig;
  OspreyClusterOptions& o = *rig.clusterOptions;
  // Only instructionToNetwork, instructionToInstructionInterDomain, storeBufferToL2Cache and
  // networkToStoreBuffer are route counters. The non-local store buffer count is outside the
  // thirteen, yet its ratio is still divided by their sum.
  o.instructionToNetworkCount = 2;
  o.instructionToNonLocalStoreBufferCount = 2;
  o.instructionToInstructionInterDomainCount = 5;
  o.storeBufferToL2CacheCount = 1;
  o.networkToStoreBufferCount = 2;  // T = 10
  // The flag counters share the same denominator: 7/10 gives 0.7, 2/10 gives 0.2 and 0/10 gives 0.
  o.messagesFromInstruction = 7;
  o.messagesToNetwork = 2;
  o.messagesFromL2Cache = 0;
  o.peAccepts = 3;
  o.peRejects = 1;
  o.uncachedProcessingElementKludges = 0;
  o.Compute();
  // Worked values over the sum of 10: 2/10 = 0.2, 5/10 = 0.5, 1/10 = 0.1, 2/10 = 0.2. A route with
  // no count gives 0.
  EXPECT_DOUBLE_EQ(o.instructionToNetworkRatio, 0.2);
  EXPECT_DOUBLE_EQ(o.instructionToInstructionInterDomainRatio, 0.5);
  EXPECT_DOUBLE_EQ(o.storeBufferToL2CacheRatio, 0.1);
  EXPECT_DOUBLE_EQ(o.networkToStoreBufferRatio, 0.2);
  EXPECT_DOUBLE_EQ(o.storeBufferToNetworkRatio, 0.0);
  EXPECT_DOUBLE_EQ(o.messagesFromInstructionRatio, 0.7);
  EXPECT_DOUBLE_EQ(o.messagesToNetworkRatio, 0.2);
  EXPECT_DOUBLE_EQ(o.messagesFromL2CacheRatio, 0.0);
  EXPECT_DOUBLE_EQ(o.instructionToNonLocalStoreBufferRatio, 0.2);
  // The share of accepted reservations, whatever the name says.
  EXPECT_DOUBLE_EQ(o.peRejectRatio, 0.75);
  // Each route ratio is its count over the sum of all thirteen, so together they make 1: 0.2 + 0.5
  // + 0.1 + 0.2.
  const double routeRatios = o.storeBufferToNetworkRatio + o.instructionToNetworkRatio + o.l2CacheToNetworkRatio +
                             o.networkToInstructionRatio + o.storeBufferToInstructionRatio +
                             o.instructionToInstructionSamePERatio + o.instructionToInstructionIntraDomainRatio +
                             o.instructionToInstructionInterDomainRatio + o.networkToStoreBufferRatio +
                             o.instructionToStoreBufferRatio + o.l2CacheToStoreBufferRatio +
                             o.networkToL2CacheRatio + o.storeBufferToL2CacheRatio;
  EXPECT_DOUBLE_EQ(routeRatios, 1.0);
  // Without destination answers the pe ratio alone is not a number.
  o.peAccepts = 0;
  o.peRejects = 0;
  o.Compute();
  EXPECT_TRUE(std::isnan(o.peRejectRatio));
  // Clearing the answer counters leaves the route sum at 10, so the route ratios are unchanged.
  EXPECT_DOUBLE_EQ(o.instructionToNetworkRatio, 0.2);
}

}  // namespace
