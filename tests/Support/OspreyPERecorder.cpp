/*
 * Counts trellis outcomes so that every miss, whatever its kind, also adds to trellisMisses, and
 * keeps each message delivery twice: once with its receiver and once alone. Held instances are
 * made as osprey makes them, attached to the uncached element when the rig has one.
 */
#include "tests/Support/OspreyPERecorder.h"

#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"

namespace testsupport {

OspreyPERecorder::~OspreyPERecorder() {}

void OspreyPERecorder::RecordTrellisOutcome(TrellisOutcome outcome) {
  // A hit returns early, so only the two miss kinds fall through to the shared count; one
  // compulsory and one capacity miss leave trellisMisses at 2.
  switch (outcome) {
    case TrellisHit:
      ++trellisHits;
      return;
    case CompulsoryTrellisMiss:
      ++compulsoryTrellisMisses;
      break;
    case CapacityTrellisMiss:
      ++capacityTrellisMisses;
      break;
  }
  ++trellisMisses;
}

void OspreyPERecorder::RecordMessageDelivery(const TrellisMessageConstRef& m, Component* receiver) {
  deliveries.emplace_back(m, receiver);
  delivered.push_back(m);
}

InstructionState* OspreyPERecorder::NewHeldInstance(Component* parent, DataflowSimulator* simulator,
                                                    Instruction* inst, long instanceNumber) {
  OspreyInstructionState* state = MakeChild<OspreyInstructionState>(parent, inst, instanceNumber, simulator);
  // The deriving rig answers UncachedElement; when it has none, the instance is still made but no
  // element holds it.
  OspreyProcessingElement* holder = UncachedElement();
  if (holder != nullptr) holder->AddInstruction(state);
  return state;
}

}  // namespace testsupport
