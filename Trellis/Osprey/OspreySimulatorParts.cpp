// The steps of the detailed simulator that make the parts' shared option
// components and statistics, and the services the parts ask of the
// simulator; the end of the run and the results handed to the Alpha code.
#include <string>

#include "Core/OptionLimits.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Cluster/OspreyClusterOptions.h"
#include "Trellis/Detailed/Element/OspreyFineStats.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Memory/ThreadMemoryInterface.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Assert.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

// ---- The parts' children of the simulator -----------------------------------------------------

void OspreySimulator::CreateFineStats() { fineStats = MakeChild<OspreyFineStats>(this); }

// CreateFineStats must have run first.
void OspreySimulator::CollectFineStats() { fineStats->Collect(); }

void OspreySimulator::CreateSharedOptions() {
  // Every part of a kind shares the one options object made here, and BuildSubstrate reads these
  // pointers, so this step must come before BuildComponents.
  processingElementOptions = MakeChild<OspreyProcessingElement::Options>(this);
  domainOptions = MakeChild<OspreyDomain::OspreyDomainOptions>(this);
  // A machine whose elements fire, queue or send nothing, or whose domain
  // buses carry nothing, waits for ever. The parts themselves take 0 (their
  // tests build such parts), so the machine that runs refuses it here.
  OptionLimits::RequireNonZero(processingElementOptions, "executePerCycle", processingElementOptions->executePerCycle);
  OptionLimits::RequireNonZero(processingElementOptions, "outputQueueLength",
                               processingElementOptions->maxOutputQueueLength);
  OptionLimits::RequireNonZero(processingElementOptions, "outputPortCount", processingElementOptions->outputPortCount);
  OptionLimits::RequireNonZero(domainOptions, "peBusWidth", domainOptions->peBusWidth);
  // Only the cluster and store buffer options are given names here.
  clusterOptions = MakeChild<OspreyClusterOptions>(this, "cluster");
  switchOptions = MakeChild<OspreyNetworkSwitchOptions>(this);
  storeBufferOptions = MakeChild<OspreyStoreBuffer::Options>(this, "storeBuffer");
}

// ---- Services of the simulator to the parts -------------------------------------------------------------

void OspreySimulator::InjectMessage(TrellisMessageConstRef m) { GetInterconnect()->SendMagicalMessage(m, magicDataRouting); }

// The element must be an Osprey processing element; any other kind fails the assertion.
void OspreySimulator::MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& message) {
  OspreyProcessingElement* pe = dynamic_cast<OspreyProcessingElement*>(element);
  TRELLIS_ASSERT(pe != nullptr);
  pe->MagicReceive(message);
}

// The store buffer is found through the destination's memory interface, using the value, its tag
// and the sender's location.
void OspreySimulator::MagicMemoryReceive(const TrellisMessageConstRef& message, const Location& from) {
  OspreyMemoryInterface* memoryInterface = dynamic_cast<OspreyMemoryInterface*>(message->dst.dst);
  TRELLIS_ASSERT(memoryInterface != nullptr);
  OspreyStoreBuffer* storeBuffer = memoryInterface->GetStoreBuffer(message->value, message->value->tag, from);
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->MagicReceive(message);
}

// There is no default case: an outcome outside these three changes no counter.
void OspreySimulator::RecordTrellisOutcome(TrellisOutcome outcome) {
  switch (outcome) {
    case TrellisHit:
      trellisHits++;
      break;
    case CompulsoryTrellisMiss:
      compulsoryTrellisMisses++;
      trellisMisses++;
      break;
    case CapacityTrellisMiss:
      capacityTrellisMisses++;
      trellisMisses++;
      break;
  }
}

OspreyProcessingElement* OspreySimulator::UncachedElement() {
  return GetSubstrate()->uncachedProcessingElement;
}

Component* OspreySimulator::ClusterOf(OspreyProcessingElement* element) { return element->Domain()->GetCluster(); }

void OspreySimulator::RecordExecutionConflict(OspreyProcessingElement* element) {
  element->Domain()->RecordExecutionConflict();
}

void OspreySimulator::CountDomainInstructionExecuted(OspreyProcessingElement* element) {
  element->Domain()->RecordInstructionExecution(element, nullptr, 1);
}

// New instances are held on the uncached element until placement moves them.
InstructionState* OspreySimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  OspreyInstructionState* state = MakeChild<OspreyInstructionState>(this, inst, instanceNumber, this);
  UncachedElement()->AddInstruction(state);
  return state;
}

// With no controller, the access is not recorded anywhere.
void OspreySimulator::RecordAlphaModeMemoryAccess(uint64_t address) {
  if (coherenceController != nullptr) coherenceController->DoL2AccessAndCheckMiss(address);
}

void OspreySimulator::CleanUpStrayValues() {
  if (coherenceController != nullptr) coherenceController->Reset();
}

// ---- The end of the run -----------------------------------------------------------------------------------

bool OspreySimulator::CheckForCompletion() {
  // Only the controller check sets failed; each per-place check reports through Regression::Fail
  // and the loop goes on to the next place.
  bool failed = false;
  OspreySubstrate* grid = GetSubstrate();
  if (coherenceController != nullptr && !coherenceController->IsEmpty()) {
    Regression::Fail("coherence controller not finished.");
    failed = true;
  }
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      const Location at(c, r);
      // The place's text is made only for a report.
      auto where = [&at] { return at.ToString(); };
      OspreyNetworkSwitch* networkSwitch = grid->GetNetworkSwitch(at);
      if (networkSwitch->Occupancy() != 0)
        Regression::Fail("switch @%s occupancy is not zero.", where().c_str());
      // Resident messages are dumped for every switch, whether or not its occupancy is zero.
      networkSwitch->DumpResidentMessages();
      OspreyStoreBuffer* storeBuffer = grid->GetStoreBuffer(at);
      if (!storeBuffer->outboundMessages.empty())
        Regression::Fail("store buffer  @%s outbound queue not empty.", where().c_str());
      if (!storeBuffer->readyTransactions.empty())
        Regression::Fail("store buffer  @%s ready transactions queue not empty.", where().c_str());
      if (storeBuffer->coherence != nullptr && !storeBuffer->coherence->IsEmpty())
        Regression::Fail("coherence  @%s not empty.", where().c_str());
    }
  }
  for (uint32_t x = 0; x < grid->totalColumns; x++)
    for (uint32_t y = 0; y < grid->totalRows; y++) grid->GetProcessingElement(Location(x, y))->DumpWaitingOutputs();
  // The base check always runs, because it is on the left of ||, and its result is combined with
  // the controller failure.
  return SimpleSimulator::CheckForCompletion() || failed;
}

// The strategy is finalised before the base Finish, and only when one was set up.
void OspreySimulator::Finish() {
  if (placementStrategy != nullptr) placementStrategy->Finalize();
  SimpleSimulator::Finish();
}

// ---- Results for the Alpha code ----------------------------------------------------------------------------

bool OspreySimulator::MemorySettledFor(const TrellisValue& v) const {
  // A value counts as settled when its asid is outside the application list, or when the
  // application has no memory interface, or when the thread has no interface or a null one.
  if (v.tag.asid < 0 || static_cast<std::size_t>(v.tag.asid) >= applications.size()) return true;
  const MemoryInterface* memoryInterface = applications[static_cast<std::size_t>(v.tag.asid)]->memoryInterface;
  if (memoryInterface == nullptr) return true;
  auto entry = memoryInterface->threadInterfaces.find(v.tag.thread);
  if (entry == memoryInterface->threadInterfaces.end() || entry->second.isNull()) return true;
  // Settled once the wave just before the value's wave has finished, compared as signed 64-bit;
  // for example, lastFinishedWave 4 settles waves up to 5 but not 6.
  return static_cast<int64_t>(entry->second->lastFinishedWave) + 1 >= static_cast<int64_t>(v.tag.wave);
}

void OspreySimulator::CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) {
  // A value passes straight through only when nothing is already waiting, so outputs keep their
  // order: once one waits, each later one queues behind it even if it is settled.
  if (deferredOutputs.empty() && MemorySettledFor(*v)) {
    SimpleSimulator::CatchFluxionOutput(sink, v);
    return;
  }
  deferredOutputs.push_back(DeferredOutput{sink, v});
}

// Releases from the front and stops at the first unsettled value while work remains; for example,
// [settled, unsettled, settled] releases only the first. When no work is left, it releases all of
// them.
void OspreySimulator::ReleaseDeferredOutputs() {
  // With nothing left to run, nothing can settle: the results go on as they are.
  while (!deferredOutputs.empty() && (MemorySettledFor(*deferredOutputs.front().value) || !WorkToDo())) {
    DeferredOutput d = deferredOutputs.front();
    deferredOutputs.pop_front();
    SimpleSimulator::CatchFluxionOutput(d.sink, d.value);
  }
}
