// The shared "PE" component: its options and statistics in order, what
// Compute derives, the refusal of a matching table without a set, and the
// fixed starting state of the matching tables' generator.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "Core/CommandLineOption.h"
#include "PERig.h"
#include "Util/SeededTwister.h"

using namespace petest;

namespace {

// Collects the keys of all global options that start with "-sim/PE/", with that 8-character prefix
// cut off, in the order the list holds them; rfind at position 0 is a prefix test.
std::vector<std::string> PEOptionKeys(SimDouble& sim) {
  std::vector<std::string> keys;
  for (CommandLineOption* o : sim.GlobalOptionList())
    if (o->Key().rfind("-sim/PE/", 0) == 0) keys.push_back(o->Key().substr(8));
  return keys;
}

// Linear scan that returns the first option whose whole key matches, or nullptr when none does, so
// callers must check before use.
CommandLineOption* FindOption(SimDouble& sim, const std::string& key) {
  for (CommandLineOption* o : sim.GlobalOptionList())
    if (o->Key() == key) return o;
  return nullptr;
}

TEST(PEOptions, TheOptionsInTableOrderWithTheirHelpTexts) {
  SimDouble sim;
  const std::vector<std::string> expected = {
      "queueLength",      "queueAssoc",          "executePerCycle",        "virtualInstructions",
      "virtualInstructionSlices", "queueOverflowMethod", "outputQueueLength", "outputPortCount",
      "inputsPerQueuePerCycle", "totalInputsPerCycle", "useSchedulePriority", "trackQueueMissRate",
      "threadShift",      "instShift",           "waveShift",              "threadMask",
      "instMask",         "waveMask",            "addTrellisMissDelay",    "trellisMissDelay",
      "magicDataDelay",   "addMatchTableMissDelay", "queueFetchDelay"};
  // Comparing whole vectors checks the order as well as the set, so a new, missing or moved PE
  // option fails here.
  EXPECT_EQ(PEOptionKeys(sim), expected);
  for (const std::string& name : expected) {
    CommandLineOption* o = FindOption(sim, "-sim/PE/" + name);
    ASSERT_NE(o, nullptr) << name;
    // Each help text equals its key, except outputQueueLength, whose description is empty.
    EXPECT_EQ(o->Description(), name == "outputQueueLength" ? "" : name) << name;
  }
  const OspreyProcessingElement::Options& p = *sim.peOptions;
  EXPECT_EQ(p.queueLength, 8u);
  EXPECT_EQ(p.queueAssoc, 1u);
  EXPECT_EQ(p.executePerCycle, 1u);
  EXPECT_EQ(p.virtualInstructions, 8u);
  EXPECT_EQ(p.virtualInstructionSlices, 1u);
  EXPECT_EQ(p.queueOverflowMethod, "trivial");
  // The key outputQueueLength sets the field maxOutputQueueLength, as the next test shows.
  EXPECT_EQ(p.maxOutputQueueLength, 8u);
  EXPECT_EQ(p.outputPortCount, 2u);
  EXPECT_EQ(p.inputsPerQueuePerCycle, 1u);
  EXPECT_EQ(p.totalInputsPerCycle, 1000u);
  EXPECT_TRUE(p.addTrellisMissDelay);
  EXPECT_EQ(p.trellisMissDelay, 32u);
  EXPECT_EQ(p.magicDataDelay, 0u);
  EXPECT_FALSE(p.addMatchTableMissDelay);
  EXPECT_EQ(p.queueFetchDelay, 10u);
}

// Options given to SimDouble must reach a PE built afterwards by AddPE: port count, execute slots
// and the matching cache's lines and associativity.
TEST(PEOptions, OutputQueueLengthFillsMaxOutputQueueLengthAndValuesReachTheElements) {
  SimDouble sim({{"-sim/PE/outputQueueLength", "3"},
                 {"-sim/PE/outputPortCount", "5"},
                 {"-sim/PE/executePerCycle", "4"},
                 {"-sim/PE/queueLength", "16"},
                 {"-sim/PE/queueAssoc", "4"}});
  OspreyProcessingElement* pe = sim.AddPE(0, 0);
  EXPECT_EQ(sim.peOptions->maxOutputQueueLength, 3u);
  EXPECT_EQ(pe->outputPorts.size(), 5u);
  EXPECT_EQ(pe->executeSlots.MaxUsePerCycle(), 4u);
  EXPECT_EQ(pe->matchingCache.Lines(), 16u);
  EXPECT_EQ(pe->matchingCache.Assoc(), 4u);
  // Child names nest under the element's full name, which here comes from the domain and element
  // at column 0, row 0.
  EXPECT_EQ(pe->FullName(), "sim/cluster/domain00-00/element00-00");
  EXPECT_EQ(pe->matchingCache.FullName(), pe->FullName() + "/matchingCache");
  EXPECT_EQ(pe->GetInput(2)->FullName(), pe->FullName() + "/input2");
  EXPECT_TRUE(pe->IsA(Trellis::OspreyProcessingElementComponent));
  EXPECT_TRUE(pe->GetInput(0)->GetDoScheduleExternally());
  // Every input port takes the single inputPortOptions object held by the shared options.
  EXPECT_EQ(pe->GetInput(1)->Options(), sim.peOptions->inputPortOptions);
}

TEST(PEOptions, TheStatisticsInTableOrderAndTheSharedPortCounters) {
  SimDouble sim;
  std::vector<std::string> names;
  // The statistics must come back in this exact order; each mean and median stands directly after
  // its source.
  for (auto* s : sim.peOptions->Stats()) names.push_back(s->Name());
  const std::vector<std::string> expected = {
      "queueHashDistribution", "distinctInstructionInputsPerCycle", "actualInputsPerCycle", "matchTableDelayed",
      "trellisMissDelayed", "fireQueueLength", "meanFireQueueLength", "medianFireQueueLength", "outputQueueLength",
      "meanOutputQueueLength", "medianOutputQueueLength", "outputPortsInUseCount", "meanOutputPortsInUseCount",
      "medianOutputPortsInUseCount", "inputQueueLength", "meanInputQueueLength", "medianInputQueueLength",
      "valuesWaitingAtInstruction", "meanValuesWaitingAtInstruction", "medianValuesWaitingAtInstruction",
      "instructionFanout", "meanInstructionFanout", "medianInstructionFanout", "instructionFanin",
      "meanInstructionFanin", "medianInstructionFanin", "outputsProduced", "outputsRemoved", "outputsBuffered",
      "outputsDebuffered", "outputsSent", "messagesProduced", "messagesToSelf", "queueHits", "queueMisses",
      "queueMissRate", "argumentArrivalInterval", "meanArgumentArrivalInterval", "medianArgumentArrivalInterval",
      "maxArgumentArrivalInterval", "emptyFireQueueFires", "aluConflicts"};
  EXPECT_EQ(names, expected);
  ASSERT_NE(sim.peOptions->inputPortOptions, nullptr);
  EXPECT_EQ(sim.peOptions->inputPortOptions->FullName(), "sim/PE/queueInputs");
  std::vector<std::string> portStats;
  for (auto* s : sim.peOptions->inputPortOptions->Stats()) portStats.push_back(s->Name());
  // The shared port options carry just two counters, rejects and accepts.
  EXPECT_EQ(portStats, (std::vector<std::string>{"rejects", "accepts"}));
}

TEST(PEOptions, ComputeDerivesEveryPairAndTheMissRate) {
  SimDouble sim;
  OspreyProcessingElement::Options& p = *sim.peOptions;
  // With nothing recorded, the miss rate is 0 and the means of empty histograms are NaN.
  p.Compute();
  EXPECT_EQ(p.queueMissRate, 0.0f);  // no hits, no misses
  EXPECT_TRUE(std::isnan(p.meanOutputPortsInUseCount));
  EXPECT_TRUE(std::isnan(p.meanValuesWaitingAtInstruction));

  p.queueMisses = 3;
  p.queueHits = 0;
  // Three samples, 2, 4 and 4, so their mean is 10/3.
  for (uint64_t v : {2u, 4u, 4u}) p.valuesWaitingAtInstruction.Increment(v);
  for (uint64_t v : {1u, 3u}) p.instructionFanout.Increment(v);
  for (uint64_t v : {5u, 9u, 7u}) p.argumentArrivalInterval.Increment(v);
  p.Compute();
  // The rate is misses / (misses + hits + 1): 3 / (3 + 0 + 1) = 0.75, and with no samples 0 / 1 =
  // 0.
  EXPECT_FLOAT_EQ(p.queueMissRate, 0.75f);  // 3 / (3 + 0 + 1): never 1
  // Computed like every other pair, not left at 0 beside a filled histogram.
  EXPECT_FLOAT_EQ(p.meanValuesWaitingAtInstruction, 10.0f / 3.0f);
  EXPECT_EQ(p.medianValuesWaitingAtInstruction, 2u);  // the histogram's median: 1 of 3 samples at or below
  EXPECT_FLOAT_EQ(p.meanInstructionFanout, 2.0f);
  // The mean is (5 + 9 + 7) / 3 = 7, and the maximum is 9.
  EXPECT_FLOAT_EQ(p.meanArgumentArrivalInterval, 7.0f);
  EXPECT_EQ(p.maxArgumentArrivalInterval, 9u);
  // Output ports were never sampled, so that mean stays NaN after the second Compute.
  EXPECT_TRUE(std::isnan(p.meanOutputPortsInUseCount));
}

// A table without a complete set ends the run at start-up, status 1.
TEST(PEOptionsDeathTest, AMatchingTableWithoutASetEndsTheRunWithStatusOne) {
  // An associativity of 0, and an associativity of 4 over only 2 lines, both leave no complete
  // set.
  const std::vector<std::pair<std::string, std::string>> cases[] = {
      {{"-sim/PE/queueAssoc", "0"}},
      {{"-sim/PE/queueLength", "2"}, {"-sim/PE/queueAssoc", "4"}},
  };
  for (const auto& options : cases)
    EXPECT_EXIT({ SimDouble sim(options); }, testing::ExitedWithCode(1), "-sim/PE/queueAssoc");
}

TEST(PEOptions, AFullyAssociativeTableIsAccepted) {
  SimDouble sim({{"-sim/PE/queueLength", "4"}, {"-sim/PE/queueAssoc", "4"}});
  // With lines equal to ways, 4 / 4 gives exactly one set.
  EXPECT_EQ(sim.AddPE(0, 0)->matchingCache.Sets(), 1u);
}

// ---- The seeded generator -----------------------------------------------------------

TEST(SeededTwister, TheStateIsTheCongruentialSequenceFrom4357) {
  boost::random::mt19937 g = SeededTwister::Make();
  // Each state word multiplies the one before it by 69069 in unsigned 32-bit arithmetic that
  // wraps, starting from 4357.
  EXPECT_EQ(SeededTwister::StateWord(0), 4357u * 69069u);
  EXPECT_EQ(SeededTwister::StateWord(1), 4357u * 69069u * 69069u);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = static_cast<uint32_t>(g());
  // The 10000th output is pinned, so any change to the seeded state shows up here.
  EXPECT_EQ(v, 3346425566u);
  // Not what the library's own seeding gives.
  EXPECT_FALSE(SeededTwister::Make() == boost::random::mt19937(4357u));
  std::mt19937 s;
  // Set gives the standard library engine the same state, so its 10000th output (9999 discarded,
  // then one read) matches too.
  SeededTwister::Set(s);
  for (int i = 0; i < 9999; ++i) s();
  EXPECT_EQ(static_cast<uint32_t>(s()), 3346425566u);
}

TEST(SeededTwister, TheMatchingTablesStartFromTheSeededState) {
  // Seeding the eviction generator with another value first shows that building a SimDouble resets
  // it, rather than the state being left over from an earlier test.
  Quill::GeneralCacheRandomEviction::rng.seed(1u);
  SimDouble sim;
  EXPECT_TRUE(Quill::GeneralCacheRandomEviction::rng == SeededTwister::Make());
}

}  // namespace
