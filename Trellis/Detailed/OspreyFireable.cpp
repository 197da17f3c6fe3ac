#include "Trellis/Detailed/OspreyFireable.h"

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"

uint64_t OspreyFireable::allocated = 0;

OspreyFireable::OspreyFireable(InstructionState* i, const Instruction::InputSet& in,
                               const QueueLocationList& inputLocations, unsigned set,
                               const ArrivalInterval& arrivalInfo)
    : Fireable(i, in, inputLocations, set, arrivalInfo), outputMessages(), nextGroup(0), inputTag(0, 0, 0),
      trellisMissDelay(false), matchTableMiss(false) {
  ++allocated;
}

OspreyFireable::~OspreyFireable() { --allocated; }

std::size_t OspreyFireable::MessagesLeft() const {
  std::size_t n = 0;
  for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) n += outputMessages[g].size();
  return n;
}

void OspreyFireable::EraseFirstGroup() {
  TRELLIS_ASSERT(nextGroup < outputMessages.size());
  outputMessages[nextGroup].clear();
  ++nextGroup;
}

void OspreyFireable::AddMessage(const TrellisMessageConstRef& m) {
  for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) {
    Group& group = outputMessages[g];
    if (!group.empty() && group.front()->src.outputNumber == m->src.outputNumber) {
      group.push_back(m);
      return;
    }
  }
  // The storage is sized once from the instruction's outputs and their
  // consumers, so a firing's groups are not regrown message by message.
  const Instruction* code = inst->inst;
  if (outputMessages.empty()) outputMessages.reserve(code->outputs.size());
  outputMessages.emplace_back();
  Group& group = outputMessages.back();
  const unsigned output = m->src.outputNumber;
  if (output < code->outputs.size()) group.reserve(code->outputs[output].consumers.size());
  group.push_back(m);
}
