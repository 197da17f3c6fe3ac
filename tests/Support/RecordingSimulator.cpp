/*
 * Answers the dataflow core and the memory from plain fields and appends every report to a vector.
 * It keeps a per-application firing count beside the full execution log. An application's id is
 * its index in apps.
 */
#include "tests/Support/RecordingSimulator.h"

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"

namespace testsupport {

RecordingSimulator::RecordingSimulator(const OptionSet& options, const std::string& name) : Domain(options, name) {}

RecordingSimulator::~RecordingSimulator() {}

RecordingSimulator::Application& RecordingSimulator::NewApplication() {
  // The new id is the count of applications before this call. The returned reference may be
  // invalidated by the next NewApplication, since apps can reallocate.
  apps.emplace_back();
  apps.back().list = MakeChild<InstructionList>(this, this);
  return apps.back();
}

void RecordingSimulator::LoadProgram(long application, _ENCODED_PROGRAM* program) {
  // at throws for an id that no application has.
  apps.at(static_cast<std::size_t>(application)).list->LoadProgram(program);
}

InstructionState* RecordingSimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  return MakeChild<InstructionState>(this, inst, instanceNumber, this);
}

void RecordingSimulator::RecordInstructionExecution(const InstructionState* inst, long application) {
  executions.push_back(Execution{inst->inst->id, inst->thread, application, CurrentCycle});
  // A firing whose application id lies outside apps, such as -1, is still logged but charged to no
  // application.
  if (application >= 0 && static_cast<std::size_t>(application) < apps.size()) apps[application].executions++;
}

void RecordingSimulator::CatchFluxionOutput(const InstructionState* source, TrellisDataValue::ConstRef value) {
  caught.emplace_back(source, value);
}

void RecordingSimulator::ReceiveStubValue(Instruction* inst, TrellisValue::Ref value) {
  stubValues.emplace_back(inst, value);
}

}  // namespace testsupport
