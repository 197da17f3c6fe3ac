// The definitions of Instruction.h. The base of every static dataflow
// instruction.
#include "Trellis/Dataflow/Instruction.h"

#include <cstdio>

#include "Trellis/Dataflow/InstructionList.h"
#include "Util/Assert.h"

// Both tables hold one entry per opcode and stay empty until InitializeISA fills them.
Instruction::InstructionClassTable Instruction::instructionClasses(FxOpCodeMax);
Instruction::InstructionClassNameTable Instruction::instructionClassNames(FxOpCodeMax);

// Three invocation sets always exist, so the cases 0..2 in Fire can always index them. The memory
// link is built from the record's epoch-order fields and orbit size.
Instruction::Instruction(unsigned nInputs, unsigned autoInputs, unsigned nOutputs, unsigned autoOutputs,
                         const _ENCODED_INSTRUCTION* eInst)
    : Printable(),
      _ENCODED_INSTRUCTION(*eInst),
      ClassInfo(),
      invocationSets(3),
      link(eInst->link.epochOrderPrev, eInst->link.epochOrder, eInst->link.epochOrderNext,
           static_cast<MemSequence>(eInst->link.orbitSize)),
      opcode(static_cast<FxOpCode>(eInst->opcode)),
      autoInputCount(autoInputs),
      autoOutputCount(autoOutputs),
      inputCount(nInputs),
      outputCount(nOutputs) {
  // The record's port lists belong to the decoded program, which is freed
  // after loading; this instruction keeps its own (inputs, outputs).
  _ENCODED_INSTRUCTION::inputs = _EncodedInputList{0, nullptr};
  _ENCODED_INSTRUCTION::outputs = _EncodedOutputList{0, nullptr};
  // -1 marks an input whose set has not been looked up yet; WhichInvocationSet falls back to
  // FindInvocationSet for it.
  for (int8_t& s : setOfInput) s = -1;
  JoinClass(Trellis::BaseInstruction);
}

Instruction::~Instruction() {}

const char* Instruction::ToString(std::string& s) const {
  char buf[160];
  snprintf(buf, sizeof buf, "%s [line %ld]", FxOpCodeName[opcode], static_cast<long>(lineno));
  s.assign(buf);
  return s.c_str();
}

bool Instruction::IsMatch(const InputSet&) const {
  TRELLIS_ASSERT(0);
  return false;
}

// Sets are scanned in order 0, 1, 2, so the lowest set that lists the input wins, and only ports
// below inCount are cached. For example, if set 1 lists inputs {0, 2}, asking for input 2 returns
// 1 and stores setOfInput[2] = 1.
unsigned Instruction::FindInvocationSet(unsigned input) const {
  for (unsigned s = 0; s < invocationSets.size(); ++s)
    for (uint32_t port : invocationSets[s].inputs)
      if (port == input) {
        if (input < inCount) setOfInput[input] = static_cast<int8_t>(s);
        return s;
      }
  // No set lists this input.
  TRELLIS_ASSERT(0);
  return 0;
}

bool Instruction::Match(std::vector<InstructionInputQueue>& inputQueues, const TrellisValue::ConstRef& newInput,
                        InputType input, unsigned& invocationSet, QueueLocationList& matches) {
  unsigned s = WhichInvocationSet(input);
  invocationSet = s;
  const ValueTag& tag = newInput->tag;
  // Every input of the set must hold a token with the arriving tag. The arriving input counts too,
  // since its token is already queued. The first miss returns false, leaving entries already
  // written to matches for earlier ports. Example: set 0 = {inA, inB}, and tag T arrives on inB
  // while inA has no T, so the result is false; once T reaches inA, both queues find it and
  // matches[0] and matches[1] are set. matches must be sized to hold every port the set lists.
  for (uint32_t k : invocationSets[s].inputs) {
    const InstructionInputQueue& q = inputQueues[k];
    InstructionInputQueue::iterator it = q.find(tag);
    if (it == q.end()) return false;
    matches[k] = it;
  }
  return true;
}

// The set number is the one Match chose for the arriving input.
void Instruction::Fire(const InputSet& in, unsigned invocationSet, OutputSet& out) {
  switch (invocationSet) {
    case 0:
      Fire0(in, out);
      break;
    case 1:
      Fire1(in, out);
      break;
    case 2:
      Fire2(in, out);
      break;
    default:
      TRELLIS_ASSERT(0);
  }
}

// This needs every instruction of the list to exist already, because ids index list->instructions
// directly.
void Instruction::MapConsumersAndProducers(InstructionList* list) {
  // Ids were checked against the list when the program was loaded.
  for (OutputState& o : outputs)
    for (ConsumerState& c : o.consumers) c.inst = list->instructions[c.id];
  for (InputState& i : inputs)
    for (ProducerState& p : i.producers) p.inst = list->instructions[p.id];
}

// Producers keep the record's order, and their inst pointers stay null until
// MapConsumersAndProducers resolves them.
Instruction::InputState::InputState(const _EncodedProducerList& list, InputType type) : inputType(type) {
  producers.reserve(list.length);
  for (uint32_t k = 0; k < list.length; ++k) producers.emplace_back(list.items[k]);
}

Instruction::OutputState::OutputState(const _EncodedConsumerList& list, OutputType type) : outputType(type) {
  consumers.reserve(list.length);
  for (uint32_t k = 0; k < list.length; ++k) consumers.emplace_back(list.items[k]);
}

const char* Instruction::ProducerState::ToString(std::string& s) const {
  char buf[48];
  // Prints the resolved instruction's id once it is mapped, otherwise the id read from the record.
  snprintf(buf, sizeof buf, "Inst: %ld; ", static_cast<long>(inst != nullptr ? inst->id : id));
  s.assign(buf);
  return s.c_str();
}

const char* Instruction::ConsumerState::ToString(std::string& s) const {
  char buf[48];
  snprintf(buf, sizeof buf, "Inst: %ld; ", static_cast<long>(inst != nullptr ? inst->id : id));
  s.assign(buf);
  return s.c_str();
}

const char* Instruction::InputState::ToString(std::string& s) const {
  char buf[32];
  snprintf(buf, sizeof buf, "in%2d <- ", static_cast<int>(inputType));
  s.assign(buf);
  std::string t;
  for (const ProducerState& p : producers) {
    s += p.ToString(t);
    s += " ";
  }
  return s.c_str();
}

const char* Instruction::OutputState::ToString(std::string& s) const {
  char buf[32];
  snprintf(buf, sizeof buf, "out%2d -> ", static_cast<int>(outputType));
  s.assign(buf);
  std::string t;
  for (const ConsumerState& c : consumers) {
    s += c.ToString(t);
    s += " ";
  }
  return s.c_str();
}
