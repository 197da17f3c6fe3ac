#pragma once
// One dynamic instance of a static instruction: where the tokens addressed to
// it wait until an invocation set can fire. It lives on a processing element,
// forwards every message addressed to it to that element and reports its
// location; the element queues arriving tokens (EnqueueValue), asks whether a
// set is complete (Match), takes the matched tokens and fires it (Fire).
#include <cstdint>
#include <string>
#include <vector>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"

class AbstractProcessingElement;
class DataflowSimulator;

class InstructionState : public TrellisNetworkedComponent {
 public:
  InstructionState(Component* parent, Instruction* inst, long instanceNumber, DataflowSimulator* simulator);
  ~InstructionState() override;

  // Passes the message on to the processing element that holds the instance.
  void ReceiveMessage(MessageConstRef m) override;
  Location GetLocation(const TrellisMessageConstRef& m) override;
  using TrellisNetworkedComponent::GetLocation;
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  virtual void AttachToProcessingElement(AbstractProcessingElement* element);
  virtual void DetachFromProcessingElement();
  virtual bool Match(std::vector<InstructionInputQueue>& queues, const TrellisValue::ConstRef& newInput,
                     Instruction::InputType input, unsigned& invocationSet,
                     Instruction::QueueLocationList& matches);
  virtual void Fire(const Instruction::InputSet& inputs, unsigned invocationSet, Instruction::OutputSet& outputs);

  // Queues the token at that input, arrived in the current cycle; a
  // zero-wired input gets a data value 0 with the token's tag instead; a
  // token whose tag already waits is dropped.
  void EnqueueValue(Instruction::InputType input, const TrellisValue::ConstRef& value);

  // Whether input is wired to the constant zero.
  bool IsZeroWired(unsigned input) const {
    return (input == Instruction::inA && inst->inAisZero) || (input == Instruction::inB && inst->inBisZero);
  }

  ThreadID thread;
  Instruction* inst;
  DataflowSimulator* simulator;
  std::vector<InstructionInputQueue> inputQueues;
  AbstractProcessingElement* currentProcessingElement;

  static uint64_t matchInvocations;
  static uint64_t cyclesHandlingR31;
  static uint64_t cyclesHandlingMatching;

 private:
  // Gives every input without a producer its zero (or ends the run for one
  // that is not zero-wired) before a match.
  void FillUnfedInputs(std::vector<InstructionInputQueue>& queues, const TrellisValue::ConstRef& newInput);

  // Some input below the instruction's input count has no producer (never
  // so for a store): Match fills those first.
  bool hasUnfedInputs;
  AllocationTracker<InstructionState> __tracker;
};
