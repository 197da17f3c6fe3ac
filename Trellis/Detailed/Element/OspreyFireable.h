#pragma once
// A ready invocation of osprey's processing element: the firing's output
// messages, grouped by output operand, wait in it until the element's output
// ports have handed every group to the cluster.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Trellis/Dataflow/AbstractProcessingElement.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Util/Reference.h"

class InstructionState;

class OspreyFireable : public AbstractProcessingElement::Fireable {
 public:
  REFCOUNT_TYPES(OspreyFireable);
  typedef AbstractProcessingElement::QueueLocationList QueueLocationList;
  typedef AbstractProcessingElement::ArrivalInterval ArrivalInterval;
  // The messages of one output operand, in production order.
  typedef std::vector<TrellisMessageConstRef> Group;
  // The groups, in the order of their first message.
  typedef std::vector<Group> GroupList;

  OspreyFireable(InstructionState* inst, const Instruction::InputSet& in, const QueueLocationList& inputLocations,
                 unsigned invocationSet, const ArrivalInterval& arrivalInfo);
  ~OspreyFireable() override;

  // A record for a ready invocation, a kept one rebuilt when there is one
  // (as Fireable::Make, taking in's values); its tag is the first input of
  // its set in declared order (the second for a thread create).
  static Ref Make(InstructionState* inst, Instruction::InputSet&& in, const QueueLocationList& inputLocations,
                  unsigned invocationSet, const ArrivalInterval& arrivalInfo);

  // No group left to send.
  bool OutputFinished() const { return nextGroup == outputMessages.size(); }
  // The groups not yet loaded into a port.
  std::size_t GroupsLeft() const { return outputMessages.size() - nextGroup; }
  // The messages of the groups not yet loaded.
  std::size_t MessagesLeft() const {
    std::size_t n = 0;
    for (std::size_t g = nextGroup; g < outputMessages.size(); ++g) n += outputMessages[g].size();
    return n;
  }
  // The first group not yet loaded.
  Group& FirstGroup() { return outputMessages[nextGroup]; }
  // Drops the first group not yet loaded.
  void EraseFirstGroup();
  // Appends m to the group of its output number (a new group when none);
  // the record keeps the reference it is given.
  void AddMessage(TrellisMessageConstRef m);

  // Groups from nextGroup on are still to be sent.
  GroupList outputMessages;
  std::size_t nextGroup;
  // The tag the invocation is ordered and keyed by.
  ValueTag inputTag;
  // Its execution missed in the instruction store.
  bool trellisMissDelay;
  // One of its operands missed in the matching table.
  bool matchTableMiss;

 protected:
  // Lets go of the messages and leaves the record as it is built, keeping
  // the storage of its groups.
  void Retire() override;

 private:
  // Emptied groups whose storage the next groups take.
  GroupList spareGroups;
};
typedef RefCount::Reference<OspreyFireable> OspreyFireableRef;
