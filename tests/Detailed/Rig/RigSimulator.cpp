#include "RigSimulator.h"

#include "Trellis/Detailed/OspreyCluster.h"
#include "Trellis/Detailed/OspreyDomain.h"
#include "Trellis/Detailed/OspreyInstructionState.h"
#include "Trellis/Detailed/OspreyProcessingElement.h"
#include "Trellis/Detailed/OspreySubstrate.h"
#include "Trellis/Detailed/UncachedProcessingElement.h"
#include "Util/Assert.h"
#include "tests/Support/Options.h"

namespace ospreyrig {

OptionSet MakeOptions(const OptionList& options) { return testsupport::MakeOptions(options); }

RigSimulator::RigSimulator(const OptionList& options, const std::string& name)
    : Domain(MakeOptions(options), name), substrate(nullptr), magicDataRouting(false) {
  Initialize();
}

RigSimulator::~RigSimulator() {}

InstructionState* RigSimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  OspreyInstructionState* state = new OspreyInstructionState(this, inst, instanceNumber, this);
  OspreyProcessingElement* holder = UncachedElement();
  if (holder != nullptr) holder->AddInstruction(state);
  return state;
}

OspreyProcessingElement* RigSimulator::UncachedElement() {
  return substrate != nullptr ? substrate->uncachedProcessingElement : nullptr;
}

Component* RigSimulator::ClusterOf(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  return element->Domain()->GetCluster();
}

void RigSimulator::RecordExecutionConflict(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  element->Domain()->RecordExecutionConflict();
}

void RigSimulator::CountDomainInstructionExecuted(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  element->Domain()->RecordInstructionExecution(element, nullptr, 1);
}

}  // namespace ospreyrig
