/*
 * An invocation ready to fire that also carries its outgoing messages, grouped by the source
 * output they leave from. AddMessage appends to a matching group from nextGroup onward or opens a
 * new one. EraseFirstGroup empties the group at nextGroup and steps past it, and MessagesLeft
 * counts only from nextGroup on. Retire resets the firing for reuse and hands every group's
 * emptied vector to spareGroups, whose capacity AddMessage takes back when it opens a new group.
 */
#include "Trellis/Detailed/OspreyFireable.h"

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"

OspreyFireable::OspreyFireable(InstructionState* i, const Instruction::InputSet& in,
                               const QueueLocationList& inputLocations, unsigned set,
                               const ArrivalInterval& arrivalInfo)
    : Fireable(i, in, inputLocations, set, arrivalInfo), outputMessages(), nextGroup(0), inputTag(0, 0, 0),
      trellisMissDelay(false), matchTableMiss(false) {}

OspreyFireable::~OspreyFireable() {}

// The tag recorded for the invocation comes from the first input listed in its invocation set, or
// from the second input for OP_tc; the asserts require that input to exist and to hold a value.
OspreyFireable::Ref OspreyFireable::Make(InstructionState* i, Instruction::InputSet&& in,
                                         const QueueLocationList& inputLocations, unsigned set,
                                         const ArrivalInterval& arrivalInfo) {
  Ref f = MakeOf<OspreyFireable>(i, std::move(in), inputLocations, set, arrivalInfo);
  const Instruction* code = i->inst;
  TRELLIS_ASSERT(set < code->invocationSets.size());
  const std::vector<uint32_t>& listed = code->invocationSets[set].inputs;
  const std::size_t pick = code->opcode == OP_tc ? 1 : 0;
  const Instruction::InputSet& taken = f->inputSet;
  TRELLIS_ASSERT(pick < listed.size() && listed[pick] < taken.size() && taken[listed[pick]].isValid());
  f->inputTag = taken[listed[pick]]->tag;
  return f;
}

void OspreyFireable::Retire() {
  // Groups before nextGroup were already emptied by EraseFirstGroup; each group, emptied or not,
  // is swapped into a fresh spare so its capacity survives the clear of outputMessages.
  for (Group& group : outputMessages) {
    group.clear();
    spareGroups.emplace_back();
    spareGroups.back().swap(group);
  }
  outputMessages.clear();
  nextGroup = 0;
  inputTag = ValueTag(0, 0, 0);
  trellisMissDelay = false;
  matchTableMiss = false;
  Fireable::Retire();
}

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
  // Only groups not yet handed on are searched, so a message for an output whose group lies behind
  // nextGroup opens a new group.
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
  if (!spareGroups.empty()) {
    group.swap(spareGroups.back());
    spareGroups.pop_back();
  }
  const unsigned output = m->src.outputNumber;
  if (output < code->outputs.size()) group.reserve(code->outputs[output].consumers.size());
  group.push_back(m);
}
