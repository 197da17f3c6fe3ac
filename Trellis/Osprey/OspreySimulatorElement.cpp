// The detailed simulator as its processing elements see it: OspreyPESimulator,
// and the instances and injected messages that the elements take from it.
#include "Core/Component.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Assert.h"

// Hands the message to the interconnect's SendMagicalMessage together with the routing held in
// magicDataRouting.
void OspreySimulator::InjectMessage(TrellisMessageConstRef m) { GetInterconnect()->SendMagicalMessage(m, magicDataRouting); }

void OspreySimulator::MagicMemoryReceive(const TrellisMessageConstRef& message, const Location& from) {
  // The message's destination must be a memory interface; for any other destination the cast gives
  // null and the assertion stops the run.
  OspreyMemoryInterface* memoryInterface = dynamic_cast<OspreyMemoryInterface*>(message->dst.dst);
  TRELLIS_ASSERT(memoryInterface != nullptr);
  // The interface chooses the store buffer from the value, the value's tag and the location the
  // message came from.
  OspreyStoreBuffer* storeBuffer = memoryInterface->GetStoreBuffer(message->value, message->value->tag, from);
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->MagicReceive(message);
}

// Each miss raises two counters, its own kind and trellisMisses; for example, 3 compulsory and 2
// capacity misses add 5 to trellisMisses.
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

// Null until BuildUncached has run during construction.
OspreyProcessingElement* OspreySimulator::UncachedElement() {
  return GetSubstrate()->uncachedProcessingElement;
}

// The cluster is reached through the element's domain, so the element must already have one.
Component* OspreySimulator::ClusterOf(OspreyProcessingElement* element) { return element->Domain()->GetCluster(); }

void OspreySimulator::RecordExecutionConflict(OspreyProcessingElement* element) {
  element->Domain()->RecordExecutionConflict();
}

void OspreySimulator::CountDomainInstructionExecuted(OspreyProcessingElement* element) {
  element->Domain()->RecordInstructionExecution(element, nullptr, 1);
}

// Each new instance becomes a child of the simulator and starts on the uncached element, which
// holds instances that are not yet placed.
InstructionState* OspreySimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  OspreyInstructionState* state = MakeChild<OspreyInstructionState>(this, inst, instanceNumber, this);
  UncachedElement()->AddInstruction(state);
  return state;
}
