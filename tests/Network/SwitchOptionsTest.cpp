// The mesh switch's option component "switch": the priority generator, the
// routing configuration chosen from the table (held to the README), the
// configuration's options and the refusal of a name no row has.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "Core/CommandLineOption.h"
#include "Core/Domain.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Trellis/Network/SwitchConfigurationTable.h"
#include "Util/OptionSet.h"
#include "tests/Support/Fixtures.h"
#include "tests/Support/Options.h"

namespace {

using testsupport::MakeOptions;

// Every name the README documents for the switch's routingConfiguration, in
// its order, and the class of the options it builds.
using NamedConfiguration = testsupport::NamedClass<SwitchConfigurationOptions>;
const NamedConfiguration kDocumentedConfigurations[] = {
    {"aggressive", &NamedConfiguration::Is<SwitchConfigurationOptions>},
};

struct Machine {
  // Builds a Domain named sim from the given option pairs and calls Initialize before creating the
  // switch options under it. UpdateNames runs after the child is attached, and the tests then read
  // full names such as sim/switch.
  explicit Machine(const std::vector<std::pair<std::string, std::string>>& kv = {}) : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<OspreyNetworkSwitchOptions>(&sim);
    sim.UpdateNames();
  }
  Domain sim;
  OspreyNetworkSwitchOptions* options;
};

// The first eight draws of a default-built generator are fixed values. Any change to the seeding
// or to how a draw is taken changes them.
TEST(SwitchPriorityGenerator, FirstDrawsAreBits23To30OfTheSeededTwister) {
  SwitchPriorityGenerator g;
  const uint32_t expected[] = {255, 5, 67, 18, 252, 64, 32, 210};
  for (uint32_t e : expected) EXPECT_EQ(g(), e);
  // Every draw stays in 0..255 and a second generator repeats the sequence.
  SwitchPriorityGenerator a, b;
  // Two default-built generators must agree on each of 5000 draws, and each draw must stay below
  // 256. Agreement shows that the sequence depends only on construction.
  for (int i = 0; i < 5000; ++i) {
    const uint32_t x = a();
    ASSERT_LT(x, 256u);
    ASSERT_EQ(x, b());
  }
  // Restart returns the generator to its first draw, so the next value is 255 again, the same as
  // expected[0].
  a.Restart();
  EXPECT_EQ(a(), 255u);
}

TEST(SwitchPriorityGenerator, TwoOptionComponentsDrawTheSameSequence) {
  Machine m1, m2;
  // Both machines are built the same way, so their option components must give equal priorities.
  // The streamed index reports the first draw where they differ.
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m1.options->NextPriority(), m2.options->NextPriority()) << i;
}

TEST(SwitchConfigurationTable, HoldsEveryDocumentedNameInOrderEachBuildingItsOptions) {
  // This is an ASSERT because the loop below indexes kDocumentedConfigurations by the table's
  // count. A table longer than the list would read past the array.
  ASSERT_EQ(kSwitchConfigurationCount, std::size(kDocumentedConfigurations));
  for (std::size_t i = 0; i < kSwitchConfigurationCount; ++i) {
    const SwitchConfigurationRow& row = kSwitchConfigurations[i];
    const NamedConfiguration& documented = kDocumentedConfigurations[i];
    SCOPED_TRACE(documented.name);
    EXPECT_STREQ(row.name, documented.name);
    // The lookup returns the address of the table row itself, so the test compares pointers rather
    // than names.
    EXPECT_EQ(FindSwitchConfiguration(documented.name), &row);
    Machine m({{"-sim/switch/routingConfiguration", std::string(documented.name)}});
    EXPECT_EQ(m.options->RoutingConfiguration(), documented.name);
    SwitchConfigurationOptions* r = m.options->GetSwitchConfigurationOptions();
    ASSERT_NE(r, nullptr);
    // On failure, typeid(*r).name() prints the dynamic type that was actually built, so the wrong
    // class is visible in the message.
    EXPECT_TRUE(documented.is(r)) << "built a " << typeid(*r).name();
    EXPECT_EQ(r->Parent(), m.options);
    // The configuration component is named routing whatever the configuration's name, and it hangs
    // directly under the switch options.
    EXPECT_EQ(r->FullName(), "sim/switch/routing");
  }
  // Every pair of rows is checked for a duplicate name. With a single row, nothing is compared.
  for (std::size_t i = 0; i < kSwitchConfigurationCount; ++i)
    for (std::size_t j = i + 1; j < kSwitchConfigurationCount; ++j)
      EXPECT_STRNE(kSwitchConfigurations[i].name, kSwitchConfigurations[j].name);
  // Lookup is exact. A change of case, a leading or trailing space, an extra suffix, a prefix or
  // an empty string each return nullptr.
  for (const char* name : {"Aggressive", "AGGRESSIVE", "aggressive ", " aggressive", "aggressive2", "aggr", ""})
    EXPECT_EQ(FindSwitchConfiguration(name), nullptr) << '"' << name << '"';
}

// The README's list of the switch's routingConfiguration is the table's, in
// its order, and its first row is the option's default.
TEST(SwitchConfigurationTable, TheReadmeListsEveryRowInOrderTheFirstTheDefault) {
  const std::string key = "-sim/switch/routingConfiguration";
  const std::vector<std::string> documented = testsupport::ReadmeChoices(key);
  // An empty result means the README has no list for this key. The test stops here instead of
  // comparing against nothing.
  ASSERT_FALSE(documented.empty()) << "no row of " << key << " in " << testsupport::SourceDir() << "/README.md";
  // Vector equality checks both the count and the order of the names.
  EXPECT_EQ(documented, testsupport::RowNames(kSwitchConfigurations, kSwitchConfigurationCount));
  Machine m;
  // A Machine built with no options shows the default, which must be row 0 of the table.
  EXPECT_EQ(m.options->RoutingConfiguration(), kSwitchConfigurations[0].name);
}

TEST(SwitchOptions, DefaultsAndTheComponentTree) {
  Machine m;
  OspreyNetworkSwitchOptions* o = m.options;
  EXPECT_EQ(o->FullName(), "sim/switch");
  EXPECT_EQ(o->RoutingConfiguration(), "aggressive");
  EXPECT_EQ(o->RoutedMessages(), 0u);
  SwitchConfigurationOptions* r = o->switchConfigurationOptions;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->FullName(), "sim/switch/routing");
  // These are the routing option defaults when the option set gives none.
  EXPECT_EQ(r->OutputPortQueueLength(), 1000000000u);
  EXPECT_EQ(r->OutputPortBuffers(), 4u);
  EXPECT_EQ(r->OutputPortInPerCycle(), 4u);
  EXPECT_EQ(r->InputsPerPortPerCycle(), 4u);
  EXPECT_EQ(r->DeadlockThreshold(), 10000000u);
  EXPECT_EQ(r->GetLinkDelay(), 1u);

  // The statistics components stand beside "routing", under "switch".
  std::vector<std::string> names;
  // Command-line option children are skipped, so only the child components and their order are
  // compared.
  for (Component* c : o->Children())
    if (dynamic_cast<CommandLineOption*>(c) == nullptr) names.push_back(c->Name());
  const std::vector<std::string> expected = {"routing", "switchOutputs", "domainOutputs", "l1DataCacheOutput",
                                             "L2DataCacheOutput", "storeBufferOutput"};
  EXPECT_EQ(names, expected);
  // The statistics are reached through the routing component, but their parent is the switch
  // component, not routing.
  EXPECT_EQ(r->SwitchOutputStats()->Parent(), o);
  EXPECT_EQ(r->StoreBufferOutputStats()->FullName(), "sim/switch/storeBufferOutput");

  // The six routing options, in declaration order, as children of "routing".
  std::vector<std::string> options;
  // This is the opposite filter: only option children of routing, in the order they were created.
  for (Component* c : r->Children())
    if (dynamic_cast<CommandLineOption*>(c) != nullptr) options.push_back(c->Name());
  const std::vector<std::string> declared = {"outputPortQueueLength", "outputPortBuffers", "outputPortInPerCycle",
                                             "inputsPerPortPerCycle", "deadlockThreshold", "linkDelay"};
  EXPECT_EQ(options, declared);
}

TEST(SwitchOptions, RoutingOptionsAreReadFromTheOptionSet) {
  // Each routing option gets a distinct value (7, 2, 9, 3, 11, 5), so a getter that reads the
  // wrong option fails.
  Machine m({{"-sim/switch/routing/outputPortQueueLength", "7"},
             {"-sim/switch/routing/outputPortBuffers", "2"},
             {"-sim/switch/routing/outputPortInPerCycle", "9"},
             {"-sim/switch/routing/inputsPerPortPerCycle", "3"},
             {"-sim/switch/routing/deadlockThreshold", "11"},
             {"-sim/switch/routing/linkDelay", "5"},
             {"-sim/switch/routingConfiguration", "aggressive"}});
  SwitchConfigurationOptions* r = m.options->switchConfigurationOptions;
  EXPECT_EQ(r->OutputPortQueueLength(), 7u);
  EXPECT_EQ(r->OutputPortBuffers(), 2u);
  EXPECT_EQ(r->OutputPortInPerCycle(), 9u);
  EXPECT_EQ(r->InputsPerPortPerCycle(), 3u);
  EXPECT_EQ(r->DeadlockThreshold(), 11u);
  EXPECT_EQ(r->GetLinkDelay(), 5u);
}

TEST(SwitchOptions, ABlankValueKeepsTheDefaultConfiguration) {
  Machine m({{"-sim/switch/routingConfiguration", std::string()}});
  // An empty value keeps the default. Passing an empty name straight to FindSwitchConfiguration
  // would return nullptr, so the blank case is handled before any lookup.
  EXPECT_EQ(m.options->RoutingConfiguration(), "aggressive");
  EXPECT_NE(m.options->switchConfigurationOptions, nullptr);
}

TEST(SwitchOptions, RecordRoutedMessageCountsOnePerCall) {
  Machine m;
  // The same message is recorded twice and counts twice, so no call is merged with an earlier one.
  MessageConstRef msg(new Message());
  m.options->RecordRoutedMessage(msg);
  m.options->RecordRoutedMessage(msg);
  EXPECT_EQ(m.options->RoutedMessages(), 2u);
}

// The test suite name ends in DeathTest, which makes gtest run these suites before the others.
class SwitchOptionsDeathTest : public ::testing::TestWithParam<const char*> {};

// The whole line, the name as given and nothing after it.
TEST_P(SwitchOptionsDeathTest, ANameNoRowHasEndsTheRun) {
  // The threadsafe style runs the death statement in a freshly executed child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string name = GetParam();
  // The name is joined into the regular expression unescaped. Each parameter must therefore be
  // free of regex metacharacters, which holds for all four names given.
  EXPECT_DEATH({ Machine m({{"-sim/switch/routingConfiguration", name}}); },
               "(^|\n)CRASH\\[Trellis/Network/OspreyNetworkSwitchOptions\\.cpp:[0-9]+\\]:  Illegal switch "
               "configuration: " +
                   name + "\n");
}

// Names compare exactly.
INSTANTIATE_TEST_SUITE_P(Names, SwitchOptionsDeathTest,
                         ::testing::Values("Aggressive", "aggressive2", "AGGRESSIVE", "simple"));

}  // namespace
