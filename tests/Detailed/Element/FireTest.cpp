// The fire queue, the firing step and its limits, execution bookkeeping and
// the instruction store.
#include <gtest/gtest.h>

#include "PERig.h"
#include "Trellis/Dataflow/InstructionFactory.h"

using namespace petest;

namespace {

class Fire : public testing::Test {
 protected:
  void TearDown() override { InstructionFactory::Clear(); }
};

const std::vector<std::pair<std::string, std::string>> kNoMissDelay = {{"-sim/PE/addTrellisMissDelay", "false"}};

TEST_F(Fire, OldestSignedWaveFirstEqualWavesInQueueingOrder) {
  Machine m(kNoMissDelay);
  // Thread 1 has no ordering state: every wave is open.
  m.At(Machine::pass, 0, Data(0, 0, 1));
  for (auto [value, wave] : std::vector<std::pair<uint64_t, Wave>>{{50, 5}, {30, 3}, {51, 5}, {40, 4}, {10, -1}})
    m.Send(Machine::pass, 0, Data(value, wave, 1));
  m.sim->Run(8);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{10, 30, 40, 50, 51}));
  // One a cycle with executePerCycle 1.
  const std::vector<Cycle> cycles = m.OfferCycles();
  ASSERT_EQ(cycles.size(), 5u);
  for (std::size_t k = 1; k < cycles.size(); ++k) EXPECT_EQ(cycles[k], cycles[k - 1] + 1);
}

TEST_F(Fire, AClosedWaveIsSetAsideWithoutBlockingAndPutBackBehindItsWave) {
  Machine m({{"-sim/PE/addTrellisMissDelay", "false"}, {"-sim/PE/executePerCycle", "1"}});
  // Thread 0's waves from 1 on are closed (wave 0 is its first, one open
  // wave); thread 1 has no ordering state.
  m.sim->maxOpenWaves = 1;
  m.At(Machine::pass, 0, Data(0, 1, 0));
  m.At(Machine::pass, 0, Data(0, 1, 1));
  m.Send(Machine::pass, 0, Data(100, 1, 0));  // closed
  m.Send(Machine::pass, 0, Data(200, 1, 1));  // open: thread 1 has no ordering state
  m.Send(Machine::pass, 0, Data(201, 1, 1));
  m.sim->Run(4);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{200, 201}));
  ASSERT_EQ(m.pe[0]->fireQueue.size(), 1u);
  // Opening the wave lets it fire.
  m.sim->memories[0]->threadInterfaces[0]->lastFinishedWave = 5;
  m.sim->Run(2);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{200, 201, 100}));
}

TEST_F(Fire, ASetAsideInvocationOfSeveralInputsIsSampledAgainEveryCycle) {
  Machine m;
  m.sim->maxOpenWaves = 1;  // thread 0's wave 3 is closed
  m.At(Machine::add, 0, Data(0, 3));
  m.Send(Machine::add, 0, Data(1, 3));
  m.Send(Machine::add, 1, Data(2, 3));
  m.sim->Run(2);
  const uint64_t after = m.sim->peOptions->argumentArrivalInterval.ItemCount();
  EXPECT_EQ(after, 2u);  // queued, then put back once
  m.sim->Run(3);
  EXPECT_EQ(m.sim->peOptions->argumentArrivalInterval.ItemCount(), after + 3);
  EXPECT_TRUE(m.sim->executions.empty());
}

// The interval from the first operand's arrival to the last one's, once
// per invocation of several inputs; one input gives no sample.
TEST_F(Fire, AnInvocationSamplesTheCyclesBetweenItsFirstAndLastOperand) {
  Machine m(kNoMissDelay);
  OspreyProcessingElement::Options* o = m.sim->peOptions;
  m.At(Machine::add, 0, Data(0, 0));
  m.Send(Machine::add, 0, Data(1, 0));
  m.sim->Run(5);
  EXPECT_EQ(o->argumentArrivalInterval.ItemCount(), 0u);
  m.Send(Machine::add, 1, Data(2, 0));
  m.sim->Run(2);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{3}));
  ASSERT_EQ(o->argumentArrivalInterval.ItemCount(), 1u);
  EXPECT_EQ(o->argumentArrivalInterval.Max(), 5u);
  // Both operands in one cycle: 0; the later operand may be the first input.
  m.Send(Machine::add, 1, Data(4, 1));
  m.Send(Machine::add, 0, Data(5, 1));
  m.sim->Run(2);  // the element takes the pair in the next cycle
  m.Send(Machine::add, 1, Data(6, 2));
  m.sim->Run(3);
  m.Send(Machine::add, 0, Data(7, 2));
  m.sim->Run(2);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{3, 9, 13}));
  ASSERT_EQ(o->argumentArrivalInterval.ItemCount(), 3u);
  EXPECT_EQ(o->argumentArrivalInterval.Sum(), 5u + 0u + 3u);
  o->Compute();
  EXPECT_EQ(o->maxArgumentArrivalInterval, 5u);
  // A single input is not an interval.
  m.At(Machine::pass, 0, Data(0, 3));
  m.Send(Machine::pass, 0, Data(8, 3));
  m.sim->Run(2);
  EXPECT_EQ(o->argumentArrivalInterval.ItemCount(), 3u);
}

struct LimitCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> options;
  int ready;
  int cycles;
  std::size_t fired;
  int conflicts;
  uint32_t aluConflicts;
  uint32_t emptyFireQueueFires;
};

TEST_F(Fire, ExecuteSlotsAndOutputRoomLimitTheWalk) {
  const std::vector<LimitCase> cases = {
      {"two ready, one slot", {}, 2, 4, 2, 1, 0, 1},
      {"three ready, one slot", {}, 3, 5, 3, 2, 1, 1},
      {"three ready, three slots", {{"-sim/PE/executePerCycle", "3"}}, 3, 4, 3, 0, 0, 1},
      // No slot at all: a conflict in every start phase, nothing fires.
      // (the element, scheduled for the cycle, takes the token in that cycle).
      {"no slot", {{"-sim/PE/executePerCycle", "0"}}, 1, 5, 0, 5, 0, 0},
      // No room in the output queue: nothing fires and nothing is a conflict.
      {"no output room", {{"-sim/PE/outputQueueLength", "0"}}, 1, 5, 0, 0, 0, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<std::string, std::string>> options = c.options;
    options.push_back({"-sim/PE/addTrellisMissDelay", "false"});
    Machine m(options);
    m.sim->Run(1);  // the start-up cycle
    m.At(Machine::pass, 0, Data(0, 0));
    for (int k = 0; k < c.ready; ++k) m.Send(Machine::pass, 0, Data(k, k));
    m.sim->Run(c.cycles);
    EXPECT_EQ(m.sim->executions.size(), c.fired);
    EXPECT_EQ(m.sim->conflicts[m.pe[0]], c.conflicts);
    EXPECT_EQ(m.sim->peOptions->aluConflicts, c.aluConflicts);
    EXPECT_EQ(m.sim->peOptions->emptyFireQueueFires, c.emptyFireQueueFires);
    EXPECT_EQ(m.pe[0]->fireQueue.size(), static_cast<std::size_t>(c.ready) - c.fired);
  }
}

TEST_F(Fire, BookkeepingOfAnExecution) {
  Machine m(kNoMissDelay);
  OspreyInstructionState* fork = m.At(Machine::fork, 0, Data(0, 2));
  m.Send(Machine::fork, 0, Data(9, 2));
  m.sim->Run(2);
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  EXPECT_EQ(o.instructionFanout.Sum(), 4u);  // three consumers and one
  EXPECT_EQ(o.instructionFanin.Sum(), 1u);
  EXPECT_EQ(m.pe[0]->visInstructionsExecuted, 1u);
  EXPECT_EQ(m.sim->domainExecuted[m.pe[0]], 1);
  EXPECT_TRUE(fork->executedAtLeastOnce);
  EXPECT_EQ(fork->lastExecuted, m.sim->CurrentCycle - 1);
  EXPECT_EQ(o.fireQueueLength.ItemCount(), 2u);  // one sample per start phase
}

TEST_F(Fire, ThreadCoordinatesRaiseOpenStoreBuffers) {
  Machine m;
  // The test class fires on two tokens of one tag: instance 0, thread 0.
  m.At(Machine::tc, 0, Data(0, 1));
  m.Send(Machine::tc, 0, Data(0, 1));
  m.Send(Machine::tc, 1, Data(5, 1));
  m.sim->Run(2);
  EXPECT_EQ(m.sim->executions.size(), 1u);
  EXPECT_EQ(m.sim->openStoreBuffers, 1u);
}

TEST_F(Fire, AnInvocationWithoutOutputsNeedsNoPort) {
  Machine m;
  m.At(Machine::sink0, 0, Data(0, 1));
  m.Send(Machine::sink0, 0, Data(0, 1));
  m.sim->Run(2);
  EXPECT_EQ(m.sim->executions.size(), 1u);
  EXPECT_TRUE(m.pe[0]->outputQueue.empty());
  for (auto& port : m.pe[0]->outputPorts) EXPECT_TRUE(port.Free());
  EXPECT_EQ(m.sim->peOptions->instructionFanout.Sum(), 0u);
}

TEST_F(Fire, RemovingAnInstanceRenumbersTheOnesBehindIt) {
  Machine m;
  OspreyInstructionState* a = m.PlaceInstance(Machine::pass, 0);
  OspreyInstructionState* b = m.PlaceInstance(Machine::pass, 1);
  OspreyInstructionState* c = m.PlaceInstance(Machine::pass, 2);
  OspreyProcessingElement* pe = m.pe[0];
  EXPECT_EQ(pe->FindInstNumber(c), 2u);
  pe->RemoveInstruction(b);
  EXPECT_EQ(pe->FindInstNumber(a), 0u);
  EXPECT_EQ(pe->FindInstNumber(c), 1u);
  uint32_t n = 99;
  EXPECT_FALSE(pe->FindInstNumber(b, n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(pe->InstructionPresent(b));
  EXPECT_EQ(b->currentProcessingElement, m.sim->uncached);
  EXPECT_EQ(pe->GetNumberInstructions(), 2u);
}

// The number an element gives an instance follows the instance from element
// to element and is given up where it left.
TEST_F(Fire, AnInstanceThatMovesIsNumberedWhereItIsNow) {
  Machine m({}, 2);
  OspreyInstructionState* a = m.PlaceInstance(Machine::pass, 0, 0);
  OspreyInstructionState* b = m.PlaceInstance(Machine::pass, 1, 0);
  OspreyInstructionState* c = m.PlaceInstance(Machine::pass, 2, 1);
  m.pe[0]->RemoveInstruction(a);
  ASSERT_EQ(m.PlaceInstance(Machine::pass, 0, 1), a);
  EXPECT_EQ(m.pe[0]->FindInstNumber(b), 0u);
  EXPECT_EQ(m.pe[1]->FindInstNumber(c), 0u);
  EXPECT_EQ(m.pe[1]->FindInstNumber(a), 1u);
  uint32_t n = 99;
  EXPECT_FALSE(m.pe[0]->FindInstNumber(a, n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(m.pe[1]->FindInstNumber(b, n));
}

TEST_F(Fire, TheInstructionStoreRefusesWhatItCannotHold) {
  Machine m;
  OspreyInstructionState* a = m.PlaceInstance(Machine::pass, 0);
  EXPECT_DEATH(m.pe[0]->AddInstruction(nullptr), "inst != __null");
  EXPECT_DEATH(m.pe[0]->AddInstruction(a), "!inst->IsPlaced\\(\\)");
  OspreyInstructionState* other = m.sim->Instance(Machine::pass2, 0);
  EXPECT_DEATH(m.pe[0]->RemoveInstruction(other), "foundIt");
  EXPECT_DEATH(m.pe[0]->GetInput(3), "n < 3");
}

// An instance that left the element still fires its queued invocations
// here, and that firing must not release the line of the instance that now
// has number 0.
TEST_F(Fire, AFiringOfAnInstanceNoLongerHereReleasesNoLine) {
  Machine m({{"-sim/PE/queueLength", "4"}, {"-sim/PE/queueAssoc", "4"}, {"-sim/PE/addTrellisMissDelay", "false"}});
  OspreyProcessingElement* pe = m.pe[0];
  OspreyInstructionState* add = m.At(Machine::add, 0, Data(0, 7));  // number 0
  OspreyInstructionState* pass = m.At(Machine::pass, 0, Data(0, 7));  // number 1
  ASSERT_EQ(pe->FindInstNumber(add), 0u);
  pe->executeSlots.SetMaxUsePerCycle(0);
  m.Send(Machine::add, 0, Data(1, 7));   // line (0, wave 7), waits for input 1
  m.Send(Machine::pass, 0, Data(2, 7));  // line (1, wave 7), ready
  m.sim->Run(2);
  ASSERT_EQ(pe->fireQueue.size(), 1u);
  const OspreyProcessingElement::MatchingTableIndex addLine(0, ValueTag(7, 0, 0));
  ASSERT_EQ(pe->matchingCache.CheckHit(addLine), OspreyProcessingElement::MatchingCache::Hit);
  pe->RemoveInstruction(pass);
  pe->executeSlots.SetMaxUsePerCycle(1);
  m.sim->Run(1);
  ASSERT_EQ(m.sim->executions.size(), 1u);
  EXPECT_EQ(m.sim->executions[0].id, Machine::pass);
  EXPECT_EQ(pe->visInstructionsExecuted, 1u);
  EXPECT_EQ(pe->matchingCache.CheckHit(addLine), OspreyProcessingElement::MatchingCache::Hit);
  // The pass's own line stays: nothing names it any more.
  EXPECT_EQ(pe->matchingCache.CountValidLines(), 2u);
}

// Once its messages have gone, a firing's record counts as released and is
// built again in place for a later invocation, with nothing of the earlier
// firing: not its groups, not its miss penalty, not its tag.
TEST_F(Fire, AFinishedRecordIsRebuiltForTheNextInvocationWithNothingOfTheLast) {
  Machine m;
  OspreyProcessingElement* pe = m.pe[0];
  auto& pool = FreeListAllocatedBase<0>::GetPool();
  m.At(Machine::fork, 0, Data(0, 2), 0, true);  // a store miss: its outputs wait 32 cycles
  pe->executeSlots.SetMaxUsePerCycle(0);
  m.Send(Machine::fork, 0, Data(9, 2));
  m.sim->Run(2);
  ASSERT_EQ(pe->fireQueue.size(), 1u);
  const AbstractProcessingElement::Fireable* first = pe->fireQueue[0].get();
  pe->executeSlots.SetMaxUsePerCycle(1);
  m.sim->Run(40);
  ASSERT_EQ(m.Offered().size(), 4u);
  for (const PEOutputPort& port : pe->outputPorts) ASSERT_TRUE(port.Free());
  const uint32_t alive = AbstractProcessingElement::Fireable::allocated;
  const Counter kept = pool.Kept(sizeof(OspreyFireable));
  ASSERT_GE(kept, 1u);

  pe->executeSlots.SetMaxUsePerCycle(0);
  m.At(Machine::pass, 0, Data(0, 5, 1));
  m.Send(Machine::pass, 0, Data(7, 5, 1));
  m.sim->Run(2);
  ASSERT_EQ(pe->fireQueue.size(), 1u);
  const OspreyFireable* again = static_cast<const OspreyFireable*>(pe->fireQueue[0].get());
  EXPECT_EQ(again, first);
  EXPECT_EQ(AbstractProcessingElement::Fireable::allocated, alive + 1);
  EXPECT_EQ(pool.Kept(sizeof(OspreyFireable)), kept - 1);
  EXPECT_TRUE(again->outputMessages.empty());
  EXPECT_EQ(again->nextGroup, 0u);
  EXPECT_FALSE(again->trellisMissDelay);
  EXPECT_FALSE(again->matchTableMiss);
  EXPECT_TRUE(again->inputTag.SameAs(ValueTag(5, 1, 0)));
  pe->executeSlots.SetMaxUsePerCycle(1);
  m.sim->Run(3);
  // Its own message alone, offered in the cycle it fired.
  ASSERT_EQ(m.Offered().size(), 5u);
  EXPECT_EQ(m.Offered().back(), 7u);
  EXPECT_EQ(m.sim->cluster->offers.back().cycle, m.sim->executions.back().cycle);
}

// The wave of a token of application 1 is judged by application 1's memory
// interface, not by the first application's.
TEST_F(Fire, TheOpenWaveTestAsksTheApplicationOfTheTag) {
  Machine m(kNoMissDelay, 1, 2);
  m.sim->maxOpenWaves = 1;
  m.sim->memories[0]->CreateThread(3, 0);  // application 0: wave 4 of thread 3 closed
  m.PlaceInstance(Machine::pass, 3, 0, 1);
  m.Send(Machine::pass, 0, Data(44, 4, 3, 1));
  m.sim->Run(2);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{44}));
  // And application 1's own state closes it.
  m.sim->memories[1]->CreateThread(3, 0);
  m.Send(Machine::pass, 0, Data(45, 4, 3, 1));
  m.sim->Run(3);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{44}));
  EXPECT_EQ(m.pe[0]->fireQueue.size(), 1u);
}

}  // namespace
