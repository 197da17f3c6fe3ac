/*
 * Makes the recording simulator's instances osprey's: the recorder builds each one with this
 * simulator as both parent and simulator.
 */
#include "tests/Support/RecordingPESimulator.h"

namespace testsupport {

RecordingPESimulator::RecordingPESimulator(const OptionSet& options, const std::string& name)
    : RecordingSimulator(options, name) {}

RecordingPESimulator::~RecordingPESimulator() {}

InstructionState* RecordingPESimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  return NewHeldInstance(this, this, inst, instanceNumber);
}

}  // namespace testsupport
