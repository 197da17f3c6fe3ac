// The definitions of InstructionState.h. One dynamic instance of a static
// instruction.
#include "Trellis/Dataflow/InstructionState.h"

#include <cstdio>

#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Util/HostCycleCount.h"
#include "Util/SimOutput.h"

// Counts every Match call, timed or not.
uint64_t InstructionState::matchInvocations = 0;
// Sampled host time spent in FillUnfedInputs.
uint64_t InstructionState::cyclesHandlingR31 = 0;
// Sampled host time of FillUnfedInputs and inst->Match together, so it includes cyclesHandlingR31.
uint64_t InstructionState::cyclesHandlingMatching = 0;

namespace {
// "i<id>:<opcode name>:<instance>", the component name of an instance.
std::string InstanceName(const Instruction* inst, long instanceNumber) {
  // snprintf truncates a name longer than the buffer instead of overrunning it.
  char buf[160];
  snprintf(buf, sizeof buf, "i%ld:%s:%ld", static_cast<long>(inst->id), FxOpCodeName[inst->opcode], instanceNumber);
  return buf;
}
}  // namespace

// The instance number doubles as the thread id. There is one queue for each of
// Instruction::inCount inputs, whatever this instruction's inputCount.
InstructionState::InstructionState(Component* parent, Instruction* i, long instanceNumber, DataflowSimulator* sim)
    : TrellisNetworkedComponent(parent, InstanceName(i, instanceNumber)),
      thread(static_cast<ThreadID>(instanceNumber)),
      inst(i),
      simulator(sim),
      inputQueues(Instruction::inCount),
      currentProcessingElement(nullptr),
      hasUnfedInputs(false) {
  JoinClass(Trellis::InstanceOrElement);
  JoinClass(Trellis::InstructionState);
  // The program is loaded before its first instance is made; its ports do
  // not change afterwards.
  if (!inst->IsA(Trellis::AlphaStoreInstructionClass)) {
    for (unsigned k = 0; k < inst->inputCount; ++k)
      if (k >= inst->inputs.size() || inst->inputs[k].producers.empty()) hasUnfedInputs = true;
  }
}

InstructionState::~InstructionState() {}

void InstructionState::ReceiveMessage(MessageConstRef m) {
  if (currentProcessingElement == nullptr) {
    SIM_CRASH("Message for instance %s, which is on no processing element\n", Name().c_str());
  }
  currentProcessingElement->ReceiveMessage(std::move(m));
}

Location InstructionState::GetLocation(const TrellisMessageConstRef& m) {
  if (currentProcessingElement == nullptr) {
    SIM_CRASH("Location asked of instance %s, which is on no processing element\n", Name().c_str());
  }
  return currentProcessingElement->GetLocation(m);
}

void InstructionState::AttachToProcessingElement(AbstractProcessingElement* element) {
  currentProcessingElement = element;
}

void InstructionState::DetachFromProcessingElement() { currentProcessingElement = nullptr; }

void InstructionState::EnqueueValue(Instruction::InputType input, const TrellisValue::ConstRef& value) {
  TRELLIS_ASSERT(static_cast<unsigned>(input) < inputQueues.size());
  InstructionInputQueue& q = inputQueues[input];
  const Cycle now = GetDomain()->GetCurrentCycle();
  // On a zero-wired input the arriving value is replaced by a zero with the same tag. Once a token
  // of that tag waits, later arrivals of the tag return early and allocate nothing.
  if (IsZeroWired(input)) {
    if (q.find(value) != q.end()) return;  // a token of that tag waits already
    q.insert(TrellisValue::ConstRef(new TrellisDataValue(0, value->tag)), now);
  } else {
    // If a token of this tag already waits, insert leaves the queue unchanged and the value is
    // dropped.
    q.insert(value, now);
  }
}

bool InstructionState::Match(std::vector<InstructionInputQueue>& queues, const TrellisValue::ConstRef& newInput,
                             Instruction::InputType input, unsigned& invocationSet,
                             Instruction::QueueLocationList& matches) {
  ++matchInvocations;
  // Host time is sampled (see Util::TimeThisCall): a call in
  // kSampledTimingPeriod is timed and weighs that many calls.
  static uint64_t calls = 0;
  // calls is shared by every instance, so one Match call in kSampledTimingPeriod is timed across
  // the whole simulation.
  const bool timed = Util::TimeThisCall(calls);
  const uint64_t start = timed ? Util::GetMachineTimestamp() : 0;
  // Filling comes before inst->Match so that unfed inputs already hold a token of the new input's
  // tag.
  if (hasUnfedInputs) FillUnfedInputs(queues, newInput);
  const uint64_t afterR31 = timed ? Util::GetMachineTimestamp() : 0;
  bool complete = inst->Match(queues, newInput, input, invocationSet, matches);
  if (timed) {
    cyclesHandlingR31 += (afterR31 - start) * Util::kSampledTimingPeriod;
    cyclesHandlingMatching += (Util::GetMachineTimestamp() - start) * Util::kSampledTimingPeriod;
  }
  return complete;
}

void InstructionState::FillUnfedInputs(std::vector<InstructionInputQueue>& queues,
                                       const TrellisValue::ConstRef& newInput) {
  for (unsigned k = 0; k < inst->inputCount; ++k) {
    if (k < inst->inputs.size() && !inst->inputs[k].producers.empty()) continue;
    // If input 2 of three has no producer and is zero-wired, a token tagged t adds a zero tagged t
    // to queue 2 unless one is already there. An unfed input that is not zero-wired ends the run.
    if (IsZeroWired(k)) {
      if (queues[k].find(newInput) == queues[k].end())
        queues[k].insert(TrellisValue::ConstRef(new TrellisDataValue(0, newInput->tag)),
                         GetDomain()->GetCurrentCycle());
    } else {
      SimOutput::Print("Probably Missing input on inst @ lineno %ld\n", static_cast<long>(inst->lineno));
      SIM_CRASH("Instruction %ld (%s) has no producer on input %u\n", static_cast<long>(inst->id),
                FxOpCodeName[inst->opcode], k);
    }
  }
}

void InstructionState::Fire(const Instruction::InputSet& in, unsigned invocationSet, Instruction::OutputSet& out) {
  inst->Fire(in, invocationSet, out);
}

const char* InstructionState::ToString(std::string& s) const {
  char buf[256];
  std::string t;
  snprintf(buf, sizeof buf, "\t\tINST%7ld#%ld %15s @ line %ld", static_cast<long>(inst->id), static_cast<long>(thread),
           FxOpCodeName[inst->opcode], static_cast<long>(inst->lineno));
  s.assign(buf);
  s += inst->link.ToString(t);
  s += " ";
  snprintf(buf, sizeof buf, "in[%4zd] out[%4zd]\n", inst->inputs.size(), inst->outputs.size());
  s += buf;
  for (size_t k = 0; k < inst->inputs.size(); ++k) {
    s += "\t\t\tInputs:  ";
    s += inst->inputs[k].ToString(t);
    // There may be more inputs than queues; such inputs print zero values.
    size_t n = k < inputQueues.size() ? inputQueues[k].size() : 0;
    snprintf(buf, sizeof buf, "Values:  %zd\n", n);
    s += buf;
    if (k < inputQueues.size()) {
      for (const TrellisValue::ConstRef& v : inputQueues[k]) {
        s += "\t\t\t\t";
        s += v->ToString(t);
        s += "\n";
      }
    }
    s += "\n";
  }
  for (const Instruction::OutputState& o : inst->outputs) {
    s += "\t\t\tOutputs: ";
    s += o.ToString(t);
    s += "\n";
  }
  // The pointer is into s and stays valid only until s next changes.
  return s.c_str();
}
