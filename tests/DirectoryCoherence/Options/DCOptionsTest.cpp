// The directory-mode option component "coherence": its option sets and two
// options, the protocol chosen from the table while it is built, a protocol
// of a rig's own put in its place, the refusal of a name no row has, and the
// table itself against the README, as the eviction policies' table against
// the README's list for the directory caches. This executable names none of
// the protocol units: the table must keep them linked by itself.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "Core/Cache/EvictionPolicyTable.h"
#include "Core/CommandLineOption.h"
#include "OptionsTestRig.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"
#include "tests/Support/Fixtures.h"

namespace {

using DirectoryCoherence::DCCoherenceMonitor;
using DirectoryCoherence::DCEntryCreator;
using DirectoryCoherence::DCOptions;
using DirectoryCoherence::DirectoryCoherenceCreator;
using DirectoryCoherence::DirectoryProtocolRow;
using DirectoryCoherence::FindDirectoryProtocol;
using DirectoryCoherence::kDirectoryProtocolCount;
using DirectoryCoherence::kDirectoryProtocols;
using dcopttest::KeyValues;
using dcopttest::MakeOptions;

// A protocol of this test: it records what its creator function saw and
// when its entry creators are destroyed.
struct ProbeLog {
  int creatorCalls = 0;
  DCOptions* options = nullptr;
  std::string protocolSeen;
  uint64_t l1LatencySeen = 0;
  uint32_t eventsSeen = 0;
  std::size_t childrenSeen = 0;
  std::vector<std::string> destroyed;
  DCCoherenceMonitor* checkedMonitor = nullptr;
};
ProbeLog probe;

class ProbeCreator : public DCEntryCreator {
 public:
  explicit ProbeCreator(const char* side) : _side(side) {}
  ~ProbeCreator() override { probe.destroyed.push_back(_side); }
  void DeclareNetworks() override {}
  void DeclareStates() override {}
  void DeclareEvents() override {}
  void DeclareActions() override {}
  void DeclareConstraints() override {}
  void DeclareTransitions() override {}
  StateRef InitialState() override { return StateRef(); }

 private:
  const char* _side;
};

void ProbeChecks(DCCoherenceMonitor* monitor) { probe.checkedMonitor = monitor; }

const DirectoryCoherenceCreator* CreateProbe(DCOptions* options) {
  probe.creatorCalls++;
  probe.options = options;
  probe.protocolSeen = options->ProtocolName();
  probe.l1LatencySeen = options->L1CacheOptions().ReadHitLatency();
  probe.eventsSeen = options->NumEntryEventsPerCycleInController();
  probe.childrenSeen = options->Children().size();
  return new DirectoryCoherenceCreator(new ProbeCreator("dir"), new ProbeCreator("cache"), &ProbeChecks);
}

// The probe as a row of a rig's own (the table does not hold it).
const DirectoryProtocolRow kProbeRow = {"OptionsTestProbe", &CreateProbe, false};

// The table's names, in its order.
std::vector<std::string> TableNames() { return testsupport::RowNames(kDirectoryProtocols, kDirectoryProtocolCount); }

std::vector<std::string> KeysAfter(const Domain& sim, std::size_t before) {
  std::vector<std::string> keys;
  const auto& list = sim.GlobalOptionList();
  // Only the keys of "coherence" (the first cache options also make the
  // cache model's transaction monitor with its options).
  for (std::size_t i = before; i < list.size(); i++)
    if (list[i]->Key().rfind("-sim/coherence/", 0) == 0) keys.push_back(list[i]->Key());
  return keys;
}

// Every row builds its protocol, by its exact name, and each name is
// found only as written.
TEST(DirectoryProtocolTable, EveryRowIsFoundByItsExactNameAndBuildsItsProtocol) {
  ASSERT_GT(kDirectoryProtocolCount, 0u);
  for (std::size_t i = 0; i < kDirectoryProtocolCount; i++) {
    const DirectoryProtocolRow& row = kDirectoryProtocols[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(FindDirectoryProtocol(row.name), &row);
    std::string lower(row.name), padded = std::string(row.name) + " ";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(FindDirectoryProtocol(lower), nullptr);
    EXPECT_EQ(FindDirectoryProtocol(padded), nullptr);
    Domain sim(MakeOptions({{"-sim/coherence/protocol", row.name}}), "sim");
    DCOptions options(&sim);
    EXPECT_EQ(options.ProtocolName(), row.name);
    ASSERT_NE(options.Creator(), nullptr);
    EXPECT_NE(options.Creator()->DirCreator(), nullptr);
    EXPECT_NE(options.Creator()->CacheCreator(), nullptr);
  }
  for (std::size_t i = 0; i < kDirectoryProtocolCount; i++)
    for (std::size_t j = i + 1; j < kDirectoryProtocolCount; j++)
      EXPECT_STRNE(kDirectoryProtocols[i].name, kDirectoryProtocols[j].name);
}

// The README's list of -sim/coherence/protocol is the table's, in its
// order, and its first row is the option's default.
TEST(DirectoryProtocolTable, TheReadmeListsEveryRowInOrderTheFirstTheDefault) {
  const std::vector<std::string> documented = testsupport::ReadmeChoices("-sim/coherence/protocol");
  ASSERT_FALSE(documented.empty()) << "no row of -sim/coherence/protocol in " << testsupport::SourceDir()
                                   << "/README.md";
  EXPECT_EQ(documented, TableNames());
  Domain sim(OptionSet(), "sim");
  DCOptions options(&sim);
  EXPECT_EQ(options.ProtocolName(), kDirectoryProtocols[0].name);
}

// The README's list of the directory caches' evictionPolicy is the policy
// table's, in its order, under both caches' keys, which set the caches'
// policies; the first row is both caches' default.
TEST(CacheEvictionPolicyTable, TheReadmeListsEveryRowInOrderTheFirstTheDirectoryCachesDefault) {
  const std::vector<std::string> rows = testsupport::RowNames(kCacheEvictionPolicies, kCacheEvictionPolicyCount);
  const std::string l1 = "-sim/coherence/L1Cache/evictionPolicy", l2 = "-sim/coherence/L2Cache/evictionPolicy";
  for (const std::string& key : {l1, l2})
    EXPECT_EQ(testsupport::ReadmeChoices(key), rows)
        << "the row of " << key << " in " << testsupport::SourceDir() << "/README.md";
  Domain sim(OptionSet(), "sim");
  DCOptions options(&sim);
  EXPECT_EQ(options.L1CacheOptions().EvictionPolicyName(), rows.at(0));
  EXPECT_EQ(options.L2CacheOptions().EvictionPolicyName(), rows.at(0));
  for (const std::string& name : rows) {
    Domain chosen(MakeOptions({{l1, name}, {l2, name}}), "sim");
    DCOptions o(&chosen);
    EXPECT_EQ(o.L1CacheOptions().EvictionPolicyName(), name);
    EXPECT_EQ(o.L2CacheOptions().EvictionPolicyName(), name);
  }
}

TEST(DCOptions, DeclaresTheSetsAndOptionsInOrderWithTheirDefaults) {
  Domain sim(OptionSet(), "sim");
  const std::size_t before = sim.GlobalOptionList().size();
  DCOptions options(&sim);
  const char* cacheOptions[] = {"readHitLatency",         "writeHitLatency",       "numReadPortsPerBank",
                                "numWritePortsPerBank",   "numReadWritePortsPerBank", "numControlPortsPerBank",
                                "numBanks",               "numBlocks",             "blockSize",
                                "associativity",          "evictionPolicy"};
  std::vector<std::string> expected;
  for (const char* set : {"L1Cache", "L2Cache"})
    for (const char* o : cacheOptions) expected.push_back(std::string("-sim/coherence/") + set + "/" + o);
  expected.push_back("-sim/coherence/MainMemory/readLatency");
  expected.push_back("-sim/coherence/MainMemory/writeLatency");
  expected.push_back("-sim/coherence/protocol");
  expected.push_back("-sim/coherence/controllerEntriesExecutedPerCycle");
  EXPECT_EQ(KeysAfter(sim, before), expected);

  EXPECT_EQ(options.FullName(), "sim/coherence");
  EXPECT_EQ(options.ProtocolName(), "NoSharing");
  EXPECT_EQ(options.NumEntryEventsPerCycleInController(), 1u);
  EXPECT_NE(options.Creator(), nullptr);
  EXPECT_EQ(options.L1CacheOptions().EvictionPolicyName(), "LRU");
  EXPECT_EQ(options.L2CacheOptions().EvictionPolicyName(), "LRU");
  EXPECT_EQ(options.L1CacheOptions().NumBlocks(), 256u);
  EXPECT_EQ(options.FBSOptions().ReadLatency(), 1000u);
  EXPECT_EQ(options.FBSOptions().WriteLatency(), 1000u);
}

TEST(DCOptions, InTheDetailedSimulatorTheL2HasABankPerEdgePosition) {
  auto sim = dcopttest::MakeOsprey({{"-sim/rows", "4"}, {"-sim/cols", "12"}});
  DCOptions options(sim.get());
  options.SetMesh(*sim);
  EXPECT_EQ(options.L2CacheOptions().NumCacheBanks(), 32u);
  EXPECT_EQ(options.L1CacheOptions().NumCacheBanks(), 1u);
  EXPECT_EQ(options.L2CacheOptions().L2LocationForAddress(0x3C0), Location(11, 3));
}

// A rig puts a protocol of its own in place of the chosen one: its maker
// runs once with the options as parsed, the chosen protocol's creator is
// deleted, and the options own the new one.
TEST(DCOptions, UseProtocolMakesTheRowsCreatorOnceWithTheParsedOptionsAndOwnsIt) {
  probe = ProbeLog();
  {
    Domain sim(MakeOptions({{"-sim/coherence/L1Cache/readHitLatency", "7"},
                            {"-sim/coherence/controllerEntriesExecutedPerCycle", "9"}}),
               "sim");
    DCOptions options(&sim);
    options.UseProtocol(kProbeRow);
    EXPECT_EQ(probe.creatorCalls, 1);
    EXPECT_EQ(probe.options, &options);
    EXPECT_EQ(probe.protocolSeen, kDirectoryProtocols[0].name);
    EXPECT_EQ(probe.l1LatencySeen, 7u);
    // Any value is kept (and changes nothing else).
    EXPECT_EQ(probe.eventsSeen, 9u);
    // Three option sets and the two options exist when the maker runs.
    EXPECT_EQ(probe.childrenSeen, 5u);
    ASSERT_NE(options.Creator(), nullptr);
    auto* monitor = reinterpret_cast<DCCoherenceMonitor*>(&probe);
    options.AddChecks(monitor);
    EXPECT_EQ(probe.checkedMonitor, monitor);
    EXPECT_TRUE(probe.destroyed.empty());
    // Another row in its place deletes the probe's creator.
    options.UseProtocol(kDirectoryProtocols[0]);
    EXPECT_EQ(probe.destroyed, (std::vector<std::string>{"dir", "cache"}));
    options.UseProtocol(kProbeRow);
    EXPECT_EQ(probe.creatorCalls, 2);
  }
  EXPECT_EQ(probe.destroyed, (std::vector<std::string>{"dir", "cache", "dir", "cache"}));
}

TEST(DCOptions, ProbabilisticAddsItsOwnOptionsAfterTheTwoOptionsAndTheOthersNone) {
  const struct {
    const char* protocol;
    bool prob;
  } cases[] = {{"Probabilistic", true}, {"NoSharing", false}, {"MagicL1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    Domain sim(MakeOptions({{"-sim/coherence/protocol", c.protocol}}), "sim");
    const std::size_t before = sim.GlobalOptionList().size();
    DCOptions options(&sim);
    const std::vector<std::string> keys = KeysAfter(sim, before);
    ASSERT_GE(keys.size(), 26u);
    EXPECT_EQ(keys[25], "-sim/coherence/controllerEntriesExecutedPerCycle");
    if (c.prob) {
      ASSERT_GT(keys.size(), 26u);
      for (std::size_t i = 26; i < keys.size(); i++) EXPECT_EQ(keys[i].rfind("-sim/coherence/prob/", 0), 0u);
    } else {
      EXPECT_EQ(keys.size(), 26u);
    }
  }
}

TEST(DCOptionsDeathTest, AProtocolNoRowHasEndsTheRunNamingItAndTheTablesNames) {
  std::string names;
  for (const std::string& name : TableNames()) names += (names.empty() ? "" : ", ") + name;
  for (const char* name : {"nosharing", "Directory", "OptionsTestProbe"}) {
    SCOPED_TRACE(name);
    EXPECT_EXIT(
        {
          Domain sim(MakeOptions({{"-sim/coherence/protocol", name}}), "sim");
          DCOptions options(&sim);
        },
        testing::ExitedWithCode(1),
        std::string("Illegal value ") + name +
            " for option -sim/coherence/protocol: no coherence protocol of that name \\(the protocols are: " + names +
            "\\)");
  }
}

}  // namespace
