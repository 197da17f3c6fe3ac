#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/CommandLineOption.h"
#include "Core/Domain.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Network/SwitchConfigurationOptions.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace {

using testsupport::MakeOptions;

struct Machine {
  explicit Machine(const std::vector<std::pair<std::string, std::string>>& kv = {}) : sim(MakeOptions(kv), "sim") {
    sim.Initialize();
    options = MakeChild<OspreyNetworkSwitchOptions>(&sim);
    sim.UpdateNames();
  }
  Domain sim;
  OspreyNetworkSwitchOptions* options;
};

TEST(SwitchPriorityGenerator, FirstDrawsAreBits23To30OfTheSeededTwister) {
  SwitchPriorityGenerator g;
  const uint32_t expected[] = {255, 5, 67, 18, 252, 64, 32, 210};
  for (uint32_t e : expected) EXPECT_EQ(g(), e);
  // Every draw stays in 0..255 and a second generator repeats the sequence.
  SwitchPriorityGenerator a, b;
  for (int i = 0; i < 5000; ++i) {
    const uint32_t x = a();
    ASSERT_LT(x, 256u);
    ASSERT_EQ(x, b());
  }
  a.Restart();
  EXPECT_EQ(a(), 255u);
}

TEST(SwitchPriorityGenerator, TwoOptionComponentsDrawTheSameSequence) {
  Machine m1, m2;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(m1.options->NextPriority(), m2.options->NextPriority()) << i;
}

TEST(SwitchConfigurationRegistry, HoldsAggressiveOnlyAndKeepsTheFirstCreator) {
  SwitchConfigurationFactory& f = SwitchConfigurationRegistry::Instance();
  ASSERT_EQ(f.factoryMap.size(), 1u);
  EXPECT_EQ(f.factoryMap.begin()->first, "aggressive");
  EXPECT_EQ(f.factoryMap.begin()->second, &SwitchConfigurationOptions::New);
  EXPECT_EQ(&SwitchConfigurationRegistry::Instance(), &f);
  // A name registered again keeps its first creator.
  EXPECT_FALSE(f.RegisterType("aggressive", nullptr));
  EXPECT_EQ(f.factoryMap.at("aggressive"), &SwitchConfigurationOptions::New);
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
  EXPECT_EQ(r->OutputPortQueueLength(), 1000000000u);
  EXPECT_EQ(r->OutputPortBuffers(), 4u);
  EXPECT_EQ(r->OutputPortInPerCycle(), 4u);
  EXPECT_EQ(r->InputsPerPortPerCycle(), 4u);
  EXPECT_EQ(r->DeadlockThreshold(), 10000000u);
  EXPECT_EQ(r->GetLinkDelay(), 1u);

  // The statistics components stand beside "routing", under "switch".
  std::vector<std::string> names;
  for (Component* c : o->Children())
    if (dynamic_cast<CommandLineOption*>(c) == nullptr) names.push_back(c->Name());
  const std::vector<std::string> expected = {"routing", "switchOutputs", "domainOutputs", "l1DataCacheOutput",
                                             "L2DataCacheOutput", "storeBufferOutput"};
  EXPECT_EQ(names, expected);
  EXPECT_EQ(r->SwitchOutputStats()->Parent(), o);
  EXPECT_EQ(r->StoreBufferOutputStats()->FullName(), "sim/switch/storeBufferOutput");

  // The six routing options, in declaration order, as children of "routing".
  std::vector<std::string> options;
  for (Component* c : r->Children())
    if (dynamic_cast<CommandLineOption*>(c) != nullptr) options.push_back(c->Name());
  const std::vector<std::string> declared = {"outputPortQueueLength", "outputPortBuffers", "outputPortInPerCycle",
                                             "inputsPerPortPerCycle", "deadlockThreshold", "linkDelay"};
  EXPECT_EQ(options, declared);
}

TEST(SwitchOptions, RoutingOptionsAreReadFromTheOptionSet) {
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
  EXPECT_EQ(m.options->RoutingConfiguration(), "aggressive");
  EXPECT_NE(m.options->switchConfigurationOptions, nullptr);
}

TEST(SwitchOptions, RecordRoutedMessageCountsOnePerCall) {
  Machine m;
  MessageConstRef msg(new Message());
  m.options->RecordRoutedMessage(msg);
  m.options->RecordRoutedMessage(msg);
  EXPECT_EQ(m.options->RoutedMessages(), 2u);
}

class SwitchOptionsDeathTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SwitchOptionsDeathTest, AnUnregisteredNameEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string name = GetParam();
  EXPECT_DEATH({ Machine m({{"-sim/switch/routingConfiguration", name}}); },
               "CRASH\\[.*Trellis/Network/OspreyNetworkSwitchOptions.cpp:[0-9]+\\]:  Illegal switch configuration: " +
                   name);
}

// Names compare exactly.
INSTANTIATE_TEST_SUITE_P(Names, SwitchOptionsDeathTest,
                         ::testing::Values("Aggressive", "aggressive2", "AGGRESSIVE", "simple"));

}  // namespace
