// The placement state of an instance and how the element classes its
// executions in the instruction store.
#include <gtest/gtest.h>

#include "PERig.h"
#include "Trellis/Dataflow/InstructionFactory.h"

using namespace petest;

namespace {

class PlacementState : public testing::Test {
 protected:
  void TearDown() override { InstructionFactory::Clear(); }
};

// Steps: P place, F prefetch, K fake placement, R eviction (as the
// strategies evict: RecordRemoval, then back to the uncached element),
// E one execution on the grid element. Outcomes, one per E: H hit,
// C compulsory miss, A capacity miss.
struct StateCase {
  const char* steps;
  const char* outcomes;
};

TEST_F(PlacementState, ExecutionsAreClassedByThePlacementState) {
  const std::vector<StateCase> cases = {
      {"PEE", "CH"},      // the first execution after a placement misses
      {"FEE", "HH"},      // a prefetched instance never misses
      {"FRPE", "C"},      // prefetched, evicted unexecuted, placed: compulsory
      {"PERPE", "CA"},    // executed before the eviction: capacity
      {"PKE", "C"},       // a fake placement changes no flag
      {"PEPE", "CA"},     // placed again without an eviction
      {"FERFE", "HH"},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.steps);
    Machine m;
    OspreyInstructionState* inst = m.sim->Instance(Machine::pass, 0);
    std::string got;
    Wave wave = 1;
    for (const char* s = c.steps; *s != '\0'; ++s) {
      switch (*s) {
        case 'P':
          m.sim->Place(inst, m.pe[0]);
          break;
        case 'F':
          m.sim->Place(inst, m.pe[0], true);
          break;
        case 'K':
          inst->FakePlace();
          break;
        case 'R':
          m.sim->Evict(inst);
          break;
        case 'E': {
          const uint64_t hits = m.sim->trellisHits, comp = m.sim->compulsoryTrellisMisses,
                         cap = m.sim->capacityTrellisMisses, misses = m.sim->trellisMisses;
          m.Send(Machine::pass, 0, Data(0, wave++));
          m.sim->Run(2);
          if (m.sim->trellisHits == hits + 1) got += 'H';
          if (m.sim->compulsoryTrellisMisses == comp + 1) got += 'C';
          if (m.sim->capacityTrellisMisses == cap + 1) got += 'A';
          EXPECT_EQ(m.sim->trellisMisses - misses, got.back() == 'H' ? 0u : 1u);
          break;
        }
      }
    }
    EXPECT_EQ(got, c.outcomes);
  }
}

TEST_F(PlacementState, FlagsAndCyclesOfEachOperation) {
  Machine m;
  OspreyInstructionState* inst = m.sim->Instance(Machine::pass, 0);
  // New: nothing set, held by the uncached element, removable in cycle 1.
  EXPECT_FALSE(inst->IsPlaced());
  EXPECT_EQ(inst->currentProcessingElement, m.sim->uncached);
  EXPECT_EQ(inst->lastPlacement, 0u);
  EXPECT_TRUE(inst->IsRemovable());
  EXPECT_FALSE(inst->placedInGrid || inst->placedButNotExecuted || inst->executedAtLeastOnce || inst->prefetched ||
               inst->markedForPrefetch);

  m.sim->Run(3);
  const Cycle c = m.sim->CurrentCycle;
  inst->markedForPrefetch = true;
  m.sim->Place(inst, m.pe[0]);
  EXPECT_TRUE(inst->IsPlaced());
  EXPECT_TRUE(inst->HasBeenPlaced());
  EXPECT_TRUE(inst->PlacedButNotExecuted());
  EXPECT_FALSE(inst->MarkedForPrefetch());
  EXPECT_EQ(inst->lastPlacement, c);
  EXPECT_FALSE(inst->IsRemovable());
  inst->FakePlace();
  EXPECT_TRUE(inst->PlacedButNotExecuted());
  EXPECT_FALSE(inst->IsPrefetched());
  m.sim->Step();
  EXPECT_TRUE(inst->IsRemovable());  // from the next cycle on, executed or not

  m.sim->Place(inst, m.pe[0], true);
  EXPECT_TRUE(inst->IsPrefetched());
  inst->markedForPrefetch = true;
  m.sim->Evict(inst);
  EXPECT_FALSE(inst->IsPrefetched());
  EXPECT_FALSE(inst->MarkedForPrefetch());
  EXPECT_TRUE(inst->HasBeenPlaced());
  EXPECT_FALSE(inst->IsPlaced());  // back at the uncached element
  EXPECT_TRUE(inst->PlacedButNotExecuted());  // an eviction keeps the rest

  inst->RecordExecution();
  EXPECT_FALSE(inst->PlacedButNotExecuted());
  EXPECT_TRUE(inst->ExecutedAtLeastOnce());
  EXPECT_EQ(inst->LastExecuted(), m.sim->CurrentCycle);
  EXPECT_EQ(inst->GetSimulator(), static_cast<OspreyPESimulator*>(m.sim.get()));
}

TEST_F(PlacementState, TheTextNamesTheElementThatHoldsTheInstance) {
  Machine m;
  OspreyInstructionState* held = m.PlaceInstance(Machine::pass, 0);
  std::string base, text;
  held->InstructionState::ToString(base);
  held->ToString(text);
  EXPECT_EQ(text, base + "@ element01-02");
  // Held by no element (a component of the tree: never freed).
  OspreyInstructionState* loose =
      MakeChild<OspreyInstructionState>(m.sim.get(), m.sim->lists[0]->instructions[Machine::pass], 5, m.sim.get());
  loose->InstructionState::ToString(base);
  EXPECT_EQ(std::string(loose->ToString(text)), base);
  EXPECT_FALSE(loose->IsPlaced());
}

}  // namespace
