// The definitions of DataflowSimulator.h. What the dataflow core asks of the
// simulator that runs it.
#include "Trellis/Dataflow/DataflowSimulator.h"

#include <utility>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Util/SimOutput.h"

// The base form ignores the source instance and marks every new message as counted for latency.
TrellisMessageRef DataflowSimulator::NewMessage(TrellisValue::ConstRef value, const OutputAddress& src,
                                                const InputAddress& dst, InstructionState*) {
  TrellisMessageRef m = TrellisMessage::Make(std::move(value), src, dst);
  m->metaData.latencyCounted = true;
  return m;
}

// Application ids are checked against ApplicationCount before any list lookup. For example, with
// two applications loaded, ids -1 and 2 both end the run.
InstructionList* DataflowSimulator::CheckedInstructions(long application) {
  if (application < 0 || static_cast<std::size_t>(application) >= ApplicationCount())
    SIM_CRASH("A token names application %ld; only %zu applications are loaded\n", application,
              ApplicationCount());
  return ApplicationInstructions(application);
}

InstructionState* DataflowSimulator::GetInstructionInstance(Instruction* inst, long application,
                                                            long instanceNumber) {
  // ReplicateInst is a power of two, so this mask takes the instance number modulo it. With 4
  // replicas, instance 13 maps to 13 & 3 = 1, and thread -1 maps to 3.
  long masked = instanceNumber & static_cast<long>(ReplicateInst() - 1);
  return CheckedInstructions(application)->GetInstructionInstance(inst, static_cast<uint32_t>(masked));
}

InstructionState* DataflowSimulator::GetInstructionInstance(InstructionID id, long application,
                                                            long instanceNumber) {
  InstructionList* list = CheckedInstructions(application);
  // The id indexes the application's instruction vector directly, so an out-of-range id is
  // asserted against before the lookup.
  TRELLIS_ASSERT(id >= 0 && static_cast<std::size_t>(id) < list->instructions.size());
  return GetInstructionInstance(list->instructions[id], application, instanceNumber);
}

InstructionState* DataflowSimulator::GetOrAllocateInList(InstructionList* list, Instruction* inst, long masked) {
  InstructionState* state = list->GetInstructionInstance(inst, static_cast<uint32_t>(masked));
  // A miss falls through to allocation, so a later lookup with the same masked number finds this
  // instance.
  return state != nullptr ? state : AllocateInList(list, inst, masked);
}

InstructionState* DataflowSimulator::AllocateInList(InstructionList* list, Instruction* inst, long masked) {
  InstructionState* state = NewInstructionState(inst, masked);
  // Registering the instance under the masked number is what lets the next GetOrAllocate call for
  // that number hit, not allocate again.
  list->SetInstructionInstance(inst, static_cast<uint32_t>(masked), state);
  return state;
}

InstructionState* DataflowSimulator::GetOrAllocateInstructionInstance(Instruction* inst, long application,
                                                                      long instanceNumber) {
  long masked = instanceNumber & static_cast<long>(ReplicateInst() - 1);
  return GetOrAllocateInList(CheckedInstructions(application), inst, masked);
}

InstructionState* DataflowSimulator::GetOrAllocateInstructionInstance(InstructionID id, long application,
                                                                      long instanceNumber) {
  InstructionList* list = CheckedInstructions(application);
  TRELLIS_ASSERT(id >= 0 && static_cast<std::size_t>(id) < list->instructions.size());
  return GetOrAllocateInstructionInstance(list->instructions[id], application, instanceNumber);
}

long DataflowSimulator::DstInstanceNumber(Instruction* dstInst, unsigned inputNumber, const TrellisValue& value) {
  // Only tc instructions choose their instance from something other than the tag's thread.
  if (dstInst->opcode != OP_tc) return value.tag.thread;
  if (inputNumber == 0) {
    // downcast_or_abort stops the run if the token on input 0 is not a data value.
    TrellisDataValue::ConstRef d = TrellisValue::ConstRef(&value).downcast_or_abort<TrellisDataValue>();
    // The datum is cut to its low 32 bits and zero-extended. A datum of 2^32 + 5 names instance 5.
    return static_cast<long>(static_cast<uint32_t>(d->value));
  }
  // A tc instruction accepts only inputs 0 and 1; any other input number ends the run.
  if (inputNumber != 1)
    SIM_CRASH("Instruction %ld (tc) has no input %u\n", static_cast<long>(dstInst->id), inputNumber);
  return value.tag.thread;
}

InstructionState* DataflowSimulator::GetOrAllocateDstInstructionInstance(Instruction* dstInst,
                                                                         unsigned inputNumber,
                                                                         const TrellisValue& value) {
  // The application comes from the value's asid, and the instance number from DstInstanceNumber
  // before masking.
  return GetOrAllocateInstructionInstance(dstInst, value.tag.asid, DstInstanceNumber(dstInst, inputNumber, value));
}
