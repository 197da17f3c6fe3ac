// The definitions of OspreyFireable.h. A ready invocation of osprey's
// processing element.
#include "Trellis/Detailed/Element/OspreyFireable.h"

#include <utility>

#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Assert.h"

// Starts in the state Retire returns a record to: no groups, nextGroup 0, a zero tag and both miss
// flags clear.
OspreyFireable::OspreyFireable(InstructionState* i, const Instruction::InputSet& in,
                               const QueueLocationList& inputLocations, unsigned set,
                               const ArrivalInterval& arrivalInfo)
    : Fireable(i, in, inputLocations, set, arrivalInfo), outputMessages(), nextGroup(0), inputTag(0, 0, 0),
      trellisMissDelay(false), matchTableMiss(false) {}

OspreyFireable::~OspreyFireable() {}

OspreyFireable::Ref OspreyFireable::Make(InstructionState* i, Instruction::InputSet&& in,
                                         const QueueLocationList& inputLocations, unsigned set,
                                         const ArrivalInterval& arrivalInfo) {
  Ref f = MakeOf<OspreyFireable>(i, std::move(in), inputLocations, set, arrivalInfo);
  const Instruction* code = i->inst;
  TRELLIS_ASSERT(set < code->invocationSets.size());
  const std::vector<uint32_t>& listed = code->invocationSets[set].inputs;
  // A thread create (OP_tc) is keyed by the second input its set lists, and every other opcode by
  // the first; for a set listing inputs {2, 0}, OP_tc takes input 0 and any other opcode takes
  // input 2.
  const std::size_t pick = code->opcode == OP_tc ? 1 : 0;
  const Instruction::InputSet& taken = f->inputSet;
  TRELLIS_ASSERT(pick < listed.size() && listed[pick] < taken.size() && taken[listed[pick]].isValid());
  // Read through f->inputSet, because in has already been moved into the record.
  f->inputTag = taken[listed[pick]]->tag;
  return f;
}

void OspreyFireable::Retire() {
  // Each group is emptied and its storage parked in spareGroups, where AddMessage takes it on the
  // record's next use instead of allocating.
  for (Group& group : outputMessages) {
    group.clear();
    spareGroups.push_back(std::move(group));
  }
  outputMessages.clear();
  nextGroup = 0;
  inputTag = ValueTag(0, 0, 0);
  trellisMissDelay = false;
  matchTableMiss = false;
  Fireable::Retire();
}

void OspreyFireable::EraseFirstGroup() {
  TRELLIS_ASSERT(nextGroup < outputMessages.size());
  // The slot is cleared rather than erased, so later groups keep their indices; the empty slot
  // stays until Retire.
  outputMessages[nextGroup].clear();
  ++nextGroup;
}

void OspreyFireable::AddMessage(TrellisMessageConstRef m) {
  const unsigned output = m->src.outputNumber;
  // The search starts at nextGroup, so a message for an output whose group was already loaded
  // starts a new group at the end.
  for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) {
    Group& group = outputMessages[g];
    if (!group.empty() && group.front()->src.outputNumber == output) {
      group.push_back(std::move(m));
      return;
    }
  }
  // The storage is sized once from the instruction's outputs and their
  // consumers, so a firing's groups are not regrown message by message.
  const Instruction* code = inst->inst;
  if (outputMessages.empty()) outputMessages.reserve(code->outputs.size());
  if (spareGroups.empty()) {
    outputMessages.emplace_back();
  } else {
    outputMessages.push_back(std::move(spareGroups.back()));
    spareGroups.pop_back();
  }
  Group& group = outputMessages.back();
  // An output number outside the instruction's outputs still gets a group, only without the
  // reservation.
  if (output < code->outputs.size()) group.reserve(code->outputs[output].consumers.size());
  group.push_back(std::move(m));
}
