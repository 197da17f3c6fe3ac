/*
 * Implements the rig's root simulator. The constructor builds its options from the pairs, turns
 * store decoupling off and runs Initialize at once, so the root is ready before any component is
 * built under it. The overrides reach machine facts through the element's domain, which they
 * assert is set. The two recording overrides let the recording base log the event first, then pass
 * it to that domain.
 */
#include "RigSimulator.h"

#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Util/Assert.h"
#include "tests/Support/Options.h"

namespace ospreyrig {

OptionSet MakeOptions(const OptionList& options) { return testsupport::MakeOptions(options); }

RigSimulator::RigSimulator(const OptionList& options, const std::string& name)
    : RecordingPESimulator(MakeOptions(options), name), substrate(nullptr) {
  decoupleStores = false;
  Initialize();
}

RigSimulator::~RigSimulator() {}

OspreyProcessingElement* RigSimulator::UncachedElement() {
  return substrate != nullptr ? substrate->uncachedProcessingElement : nullptr;
}

Component* RigSimulator::ClusterOf(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  return element->Domain()->GetCluster();
}

void RigSimulator::RecordExecutionConflict(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  RecordingPESimulator::RecordExecutionConflict(element);
  element->Domain()->RecordExecutionConflict();
}

void RigSimulator::CountDomainInstructionExecuted(OspreyProcessingElement* element) {
  TRELLIS_ASSERT(element->Domain() != nullptr);
  RecordingPESimulator::CountDomainInstructionExecuted(element);
  element->Domain()->RecordInstructionExecution(element, nullptr, 1);
}

}  // namespace ospreyrig
