// The matching table: receive phase, magic reception, keys, sets, hits and
// misses, the miss record and the shared victim generator.
#include <gtest/gtest.h>

#include <boost/random/uniform_int_distribution.hpp>

#include "PERig.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

using namespace petest;

namespace {

class Matching : public testing::Test {
 protected:
  void TearDown() override { InstructionFactory::Clear(); }
};

struct Arrival {
  int id;
  unsigned input;
  uint64_t value;
  Wave wave;
  ThreadID thread;
};

struct MatchCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<Arrival> arrivals;  // all in one start phase
  uint64_t hits, misses;
  std::size_t missEntries;  // after that start phase (and its firing)
  uint32_t validLines;
};

TEST_F(Matching, EdgeCasesOfOneStartPhase) {
  const std::vector<MatchCase> cases = {
      // Set 0's single line: Invalid (counted a hit), then Hit; the firing
      // releases the line.
      {"same key twice", {}, {{Machine::add, 0, 1, 1, 0}, {Machine::add, 1, 2, 1, 0}}, 2, 0, 0, 0},
      // Alternating keys with no release in between miss every time but the
      // first; the fired wave-1 invocation clears its entry.
      {"alternating keys",
       {},
       {{Machine::add, 0, 1, 1, 0}, {Machine::add, 0, 1, 2, 0}, {Machine::add, 1, 1, 1, 0}, {Machine::add, 1, 1, 2, 0}},
       1, 3, 1, 1},
      // Fully associative: misses only once all four lines hold other keys.
      {"fully associative",
       {{"-sim/PE/queueLength", "4"}, {"-sim/PE/queueAssoc", "4"}},
       {{Machine::add, 0, 1, 1, 0}, {Machine::add, 0, 1, 2, 0}, {Machine::add, 0, 1, 3, 0}, {Machine::add, 0, 1, 4, 0},
        {Machine::add, 0, 1, 5, 0}},
       4, 1, 1, 4},
      // Same wave and instruction, other thread (another instance): one entry.
      {"threads share an entry",
       {},
       {{Machine::add, 0, 1, 6, 0}, {Machine::add, 0, 1, 6, 1}, {Machine::add, 0, 1, 6, 0}},
       1, 2, 1, 1},
      // tc: input 0 carrying 7 keys with thread 7 and meets input 1 of thread 7
      // (the test class does not fire on tokens of two threads: the line stays).
      {"tc takes its thread from the data", {}, {{Machine::tc, 0, 7, 3, 0}, {Machine::tc, 1, 5, 3, 7}}, 2, 0, 0, 1},
      // The masks spread keys over the sets: wave bit 0 picks one of two sets.
      {"masks pick the set",
       {{"-sim/PE/queueLength", "2"}, {"-sim/PE/waveMask", "1"}},
       {{Machine::add, 0, 1, 2, 0}, {Machine::add, 0, 1, 3, 0}},
       2, 0, 0, 2},
  };
  for (const MatchCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.options);
    OspreyProcessingElement* pe = m.pe[0];
    for (const Arrival& a : c.arrivals) m.At(a.id, a.input, Data(a.value, a.wave, a.thread));
    for (const Arrival& a : c.arrivals) m.Send(a.id, a.input, Data(a.value, a.wave, a.thread));
    m.sim->Run(2);
    EXPECT_EQ(m.sim->peOptions->queueHits, c.hits);
    EXPECT_EQ(m.sim->peOptions->queueMisses, c.misses);
    EXPECT_EQ(pe->missMap.size(), c.missEntries);
    EXPECT_EQ(pe->matchingCache.CountValidLines(), c.validLines);
    EXPECT_EQ(m.sim->peOptions->actualInputsPerCycle.Sum(), c.arrivals.size());
  }
}

TEST_F(Matching, TheSetIndexMasksShiftsAndTakesTheModulo) {
  Machine m({{"-sim/PE/queueLength", "64"},
             {"-sim/PE/instMask", "3"},
             {"-sim/PE/instShift", "4"},
             {"-sim/PE/waveMask", "2"},
             {"-sim/PE/waveShift", "33"},
             {"-sim/PE/threadMask", "1"}});
  OspreyProcessingElement::MatchingTableHash h(m.sim->peOptions);
  // inst 7 & 3 = 3 << 4 = 48; wave 6 & 2 = 2 << (33 mod 32) = 4; thread 5 & 1 = 1.
  EXPECT_EQ(h(OspreyProcessingElement::MatchingTableIndex(7, ValueTag(6, 5, 9)), 64), 48u | 4u | 1u);
  EXPECT_EQ(h(OspreyProcessingElement::MatchingTableIndex(7, ValueTag(6, 5, 9)), 10), (48u | 4u | 1u) % 10);
  OspreyProcessingElement::MatchingTableIndex k(3, ValueTag(-1, 2, 1));
  EXPECT_EQ(k.ToString(), "<id=3 tag=<1:2:4294967295>>");
  EXPECT_TRUE(k == OspreyProcessingElement::MatchingTableIndex(3, ValueTag(-1, 2, 1)));
  EXPECT_FALSE(k == OspreyProcessingElement::MatchingTableIndex(3, ValueTag(-1, 2, 0)));
}

TEST_F(Matching, AMessageForAnInstanceOnAnotherElementOnlyCountsAsAnArrival) {
  Machine m({}, 2);
  OspreyInstructionState* inst = m.At(Machine::pass, 0, Data(1, 4), 1);
  TrellisMessageRef msg = m.sim->Token(Machine::pass, 0, Data(1, 4));
  m.pe[0]->MagicReceive(msg);
  m.sim->Run(2);
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  EXPECT_EQ(o.actualInputsPerCycle.Sum(), 1u);
  EXPECT_EQ(o.distinctInstructionInputsPerCycle.Sum(), 0u);
  EXPECT_EQ(o.valuesWaitingAtInstruction.ItemCount(), 0u);
  EXPECT_EQ(o.queueHits + o.queueMisses, 0u);
  // The base matching still queues it here, and it fires here.
  EXPECT_EQ(m.pe[0]->visInstructionsExecuted, 1u);
  EXPECT_EQ(m.pe[1]->visInstructionsExecuted, 0u);
  EXPECT_EQ(inst->currentProcessingElement, m.pe[1]);
}

TEST_F(Matching, AStartPhaseWithoutMessagesSamplesOnlyTheTableLength) {
  Machine m;
  m.sim->Run(3);
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  const uint64_t before = o.inputQueueLength.ItemCount();
  m.pe[0]->Schedule(1);
  m.sim->Run(2);
  EXPECT_EQ(o.inputQueueLength.ItemCount(), before + 1);
  EXPECT_EQ(o.actualInputsPerCycle.ItemCount(), 0u);
  EXPECT_EQ(o.distinctInstructionInputsPerCycle.ItemCount(), 0u);
}

TEST_F(Matching, ValuesWaitingAndDistinctInstancesOfOnePass) {
  Machine m;
  m.At(Machine::add, 0, Data(1, 1));
  m.At(Machine::pass, 0, Data(1, 1));
  for (Wave w : {1, 2}) m.Send(Machine::add, 0, Data(1, w));
  m.sim->Run(2);
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  // Sampled before this pass queues anything: 0 for both.
  EXPECT_EQ(o.valuesWaitingAtInstruction.Sum(), 0u);
  for (Wave w : {3, 4}) m.Send(Machine::add, 0, Data(1, w));
  m.Send(Machine::pass, 0, Data(1, 9));
  m.sim->Run(2);
  // Two tokens waiting at the add's input 0 for each; none at the pass.
  EXPECT_EQ(o.valuesWaitingAtInstruction.ItemCount(), 5u);
  EXPECT_EQ(o.valuesWaitingAtInstruction.Sum(), 4u);
  EXPECT_EQ(o.distinctInstructionInputsPerCycle.Sum(), 1u + 2u);
  EXPECT_EQ(o.actualInputsPerCycle.Sum(), 5u);
}

TEST_F(Matching, APortDeliveryIsAcceptedInItsCycleAndMatchedInTheNext) {
  Machine m;
  OspreyProcessingElement* pe = m.pe[0];
  m.At(Machine::pass, 0, Data(5, 1));
  TrellisMessageRef msg = m.sim->Token(Machine::pass, 0, Data(5, 1));
  const Cycle c = m.sim->CurrentCycle;
  m.sim->cluster->Deliver(pe, 0, msg);
  m.sim->Step();
  EXPECT_TRUE(m.sim->cluster->deliveryBuffers.back()->MessageWasSent());
  ASSERT_EQ(m.sim->deliveries.size(), 1u);
  EXPECT_EQ(m.sim->deliveries[0].second, pe);
  EXPECT_EQ(m.sim->peOptions->queueHits, 0u);
  EXPECT_TRUE(m.sim->executions.empty());
  m.sim->Step();
  EXPECT_EQ(m.sim->peOptions->queueHits, 1u);
  ASSERT_EQ(m.sim->executions.size(), 1u);
  EXPECT_EQ(m.sim->executions[0].cycle, c + 1);
}

TEST_F(Matching, MagicReceptionReportsTheDeliveryAndSchedulesTheElement) {
  Machine m;
  m.At(Machine::pass, 0, Data(5, 1));
  m.Send(Machine::pass, 0, Data(5, 1));
  ASSERT_EQ(m.sim->deliveries.size(), 1u);
  EXPECT_EQ(m.pe[0]->receivedMessages.size(), 1u);
  m.sim->Run(2);
  EXPECT_EQ(m.sim->executions.size(), 1u);
  EXPECT_TRUE(m.pe[0]->receivedMessages.empty());
}

TEST_F(Matching, AnUnbufferedDeliveryIsReportedByName) {
  EXPECT_DEATH(
      {
        SimOutput::SetErr(stderr);
        Machine m;
        m.At(Machine::pass, 0, Data(5, 1));
        m.sim->cluster->DeliverPlain(m.pe[0], 0, m.sim->Token(Machine::pass, 0, Data(5, 1)));
        m.sim->Step();
      },
      "PE sim/cluster/domain00-00/element01-02 GOT UNBUFFERED \\[");
}

// The victims of a one-set, two-way table: the lines after each arrival.
std::vector<std::pair<Wave, Wave>> VictimRun() {
  Machine m({{"-sim/PE/queueLength", "2"}, {"-sim/PE/queueAssoc", "2"}});
  OspreyProcessingElement* pe = m.pe[0];
  m.At(Machine::add, 0, Data(1, 1));
  std::vector<std::pair<Wave, Wave>> lines;
  for (Wave w = 1; w <= 24; ++w) {
    m.Send(Machine::add, 0, Data(1, w));
    m.sim->Run(2);
    auto it = pe->matchingCache.Begin();
    const Wave a = it->GetTag().tag.wave;
    ++it;
    lines.emplace_back(a, it->GetTag().tag.wave);
  }
  return lines;
}

TEST_F(Matching, VictimsRepeatFromRunToRunAndFollowTheSeededGenerator) {
  const std::vector<std::pair<Wave, Wave>> first = VictimRun();
  const std::vector<std::pair<Wave, Wave>> second = VictimRun();
  EXPECT_EQ(first, second);
  // The first two arrivals fill the empty ways (the last empty way first);
  // every later one replaces the way the generator draws.
  boost::random::mt19937 g = SeededTwister::Make();
  std::pair<Wave, Wave> expect(0, 0);
  expect.second = 1;
  expect.first = 2;
  EXPECT_EQ(first[0], std::make_pair(Wave(0), Wave(1)));
  EXPECT_EQ(first[1], expect);
  int draws[2] = {0, 0};
  for (Wave w = 3; w <= 24; ++w) {
    boost::random::uniform_int_distribution<uint32_t> way(0, 1);
    const uint32_t v = way(g);
    ++draws[v];
    (v == 0 ? expect.first : expect.second) = w;
    EXPECT_EQ(first[static_cast<std::size_t>(w - 1)], expect) << "arrival of wave " << w;
  }
  EXPECT_GT(draws[0], 0);
  EXPECT_GT(draws[1], 0);
}

}  // namespace
