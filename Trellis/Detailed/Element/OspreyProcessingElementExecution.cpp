// The element's execution phase: invocations made ready, queued by wave and
// fired within the execute slots of the cycle.
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

#include <utility>

#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- Invocations and firing -----------------------------------------------------------------------

AbstractProcessingElement::Fireable::Ref OspreyProcessingElement::NewFireable(InstructionState* i,
                                                                              Instruction::InputSet&& in,
                                                                              const QueueLocationList& inputLocations,
                                                                              unsigned invocationSet,
                                                                              const ArrivalInterval& arrivalInfo) {
  return OspreyFireable::Make(i, std::move(in), inputLocations, invocationSet, arrivalInfo);
}

// Only invocation sets with more than one input add to the arrival-interval statistic, since a
// single input has no spread to measure; an arrival start of 10 and end of 14 records 4.
void OspreyProcessingElement::EnqueueFireable(Fireable::Ref f) {
  OspreyFireable* of = AsOsprey(f);
  const Instruction* inst = of->inst->inst;
  if (inst->invocationSets[of->invocationSet].inputs.size() > 1)
    options->argumentArrivalInterval.Increment(of->arrivalInfo.end - of->arrivalInfo.start);
  const Wave wave = of->inputTag.wave;
  // Ascending waves, equal waves in queueing order: the common case appends.
  if (fireQueue.empty() || AsOsprey(fireQueue.back())->inputTag.wave <= wave) {
    fireQueue.push_back(std::move(f));
    return;
  }
  // The scan passes every entry whose wave is at most the new one, so the new entry lands after
  // all equal waves. Waves [1,3,3,5] with a new 3 put it at index 3, before the 5.
  auto it = fireQueue.begin();
  while (it != fireQueue.end() && AsOsprey(*it)->inputTag.wave <= wave) ++it;
  fireQueue.insert(it, std::move(f));
}

// Each application's wave judge is looked up once and cached in waveJudges, and the vector grows
// on demand. An application without a wave-ordered memory interface stops the simulation.
bool OspreyProcessingElement::WaveIsOpen(const OspreyFireable* f) {
  // The application of the invocation's own tag judges its wave.
  const long application = f->inputTag.asid;
  if (application < 0 || static_cast<std::size_t>(application) >= waveJudges.size() ||
      waveJudges[static_cast<std::size_t>(application)] == nullptr) {
    TrellisNetworkedComponent* mi = GetMemoryInterface(application);
    const MemoryInterface* judge = dynamic_cast<const MemoryInterface*>(mi);
    if (judge == nullptr)
      SIM_CRASH("Application %ld has no wave-ordered memory interface to tell %s whether a wave is open\n",
                application, FullName().c_str());
    if (waveJudges.size() <= static_cast<std::size_t>(application))
      waveJudges.resize(static_cast<std::size_t>(application) + 1, nullptr);
    waveJudges[static_cast<std::size_t>(application)] = judge;
  }
  return waveJudges[static_cast<std::size_t>(application)]->IsOpenWave(f->inputTag);
}

// Entries are walked in wave order. A closed-wave entry is moved aside and the walk goes on. The
// walk stops at the first open entry that cannot fire, and that entry stays queued for the next
// cycle.
void OspreyProcessingElement::ExecuteInstructions() {
  setAsideScratch.clear();
  OspreyPESimulator* sim = GetSimulator();
  std::size_t k = 0;
  // Every entry before k has fired or been set aside.
  for (; k < fireQueue.size(); ++k) {
    OspreyFireable* of = AsOsprey(fireQueue[k]);
    if (!WaveIsOpen(of)) {
      setAsideScratch.push_back(std::move(fireQueue[k]));
      continue;
    }
    // A full output queue stops firing without counting an execution conflict; only a missing
    // execute slot does.
    if (outputQueue.size() >= options->maxOutputQueueLength) break;
    if (!executeSlots.CanTake(0)) {
      RecordExecutionConflict();
      break;
    }
    executeSlots.Take(0);
    // An instance that has left this element has no line here; number 0
    // would name another instance's line.
    uint32_t number = 0;
    // The invocation consumes its inputs, so the matching-cache line for this instance and tag is
    // dropped.
    if (FindInstNumber(of->inst, number)) matchingCache.Invalidate(MatchingTableIndex(number, of->inputTag));
    // ProcessIncomingMessages records a matching-table miss for the tag and instruction. That miss
    // is carried onto the invocation so EnqueueOutput can add the fetch delay. It is then erased
    // so later invocations with the same key start clean.
    MissMap::iterator miss = missMap.find(std::make_pair(of->inputTag, static_cast<int32_t>(of->inst->inst->id)));
    of->matchTableMiss = miss != missMap.end() && miss->second;
    if (miss != missMap.end()) missMap.erase(miss);

    // Held outside the queue while it fires (its place stays empty until
    // the fired entries are erased).
    const Fireable::Ref f(std::move(fireQueue[k]));
    const std::size_t queued = fireQueue.size();
    ExecuteOneInstruction(f);
    // Firing hands messages on; nothing it starts queues an invocation here.
    TRELLIS_ASSERT(fireQueue.size() == queued && fireQueue[k].isNull());

    // Messages still to send go to the output queue, possibly through the delay buffer.
    if (!of->OutputFinished()) EnqueueOutput(OspreyFireableRef(of));
    if (of->inst->inst->opcode == OP_tc) sim->RecordOpenStoreBuffer();

    // The count covers entries after this one that have not been examined yet. With 6 queued, k at
    // 1 and executePerCycle at 2, left is 4 and aluConflicts grows by 2.
    const std::size_t left = fireQueue.size() - (k + 1);
    if (left == 0) ++options->emptyFireQueueFires;
    if (left > options->executePerCycle) options->aluConflicts += static_cast<uint32_t>(left - options->executePerCycle);
  }
  // The first k places are the fired and set-aside entries, all now empty, so they go in one
  // erase. The entry that stopped the walk is kept.
  fireQueue.erase(fireQueue.begin(), fireQueue.begin() + static_cast<std::ptrdiff_t>(k));
  // Set-aside entries go back through EnqueueFireable, so they rejoin in wave order, possibly
  // ahead of entries still queued.
  for (Fireable::Ref& f : setAsideScratch) EnqueueFireable(std::move(f));
  setAsideScratch.clear();
  options->fireQueueLength.Increment(fireQueue.size());
}

// A placed instance that has not executed and was not prefetched counts as a miss. The miss is a
// capacity miss if it ran before and a compulsory miss if not. The miss flag later makes
// EnqueueOutput delay its outputs.
void OspreyProcessingElement::RecordInstructionExecution(const Fireable::Ref& f, long application) {
  OspreyInstructionState* state = AsOspreyInstructionState(f->inst);
  TRELLIS_ASSERT(state != nullptr);
  OspreyFireable* of = AsOsprey(f);
  OspreyPESimulator* sim = GetSimulator();
  ++visInstructionsExecuted;
  sim->CountDomainInstructionExecuted(this);
  options->instructionFanout.Increment(of->MessagesLeft());
  options->instructionFanin.Increment(state->inst->invocationSets[f->invocationSet].inputs.size());
  if (state->placedButNotExecuted && !state->prefetched) {
    sim->RecordTrellisOutcome(state->executedAtLeastOnce ? OspreyPESimulator::CapacityTrellisMiss
                                                         : OspreyPESimulator::CompulsoryTrellisMiss);
    of->trellisMissDelay = true;
  } else {
    sim->RecordTrellisOutcome(OspreyPESimulator::TrellisHit);
  }
  state->RecordExecution();
  SimpleProcessingElement::RecordInstructionExecution(f, application);
}

void OspreyProcessingElement::RecordExecutionConflict() { GetSimulator()->RecordExecutionConflict(this); }
