#pragma once
// A component that the domain runs in the cycles for which it is scheduled,
// through a start, a receive and an end phase. Messages delivered to it wait
// in a pending list until its receive phase in the cycle of their arrival.
#include <cstdint>
#include <string_view>
#include <vector>

#include "Core/Component.h"
#include "Util/Types.h"

class MessageBuffer;

class ClockedComponent : public Component {
 public:
  typedef std::vector<MessageConstRef> MessageVector;

  ClockedComponent(Component* parent, std::string_view name);
  ~ClockedComponent() override;

  bool IsClocked() const override;
  // Holds the message for this cycle's receive phase.
  void ReceiveMessage(MessageConstRef m) override;

  virtual bool DoStartCycle() = 0;
  virtual bool DoReceive(MessageVector* pending) = 0;
  virtual bool DoEndCycle() = 0;
  // Called after every scheduling request for this component that was not
  // skipped, for a class that asks for it by ReplacesNotifyScheduled.
  virtual void NotifyScheduled(unsigned delay);

  // The phases; only Domain::DoCycle calls them.
  bool StartCycle();
  bool Receive();
  bool EndCycle();

  bool isInStartCycle() const { return inStartCycle; }
  bool isInReceive() const { return inReceive; }
  bool isInEndCycle() const { return inEndCycle; }

  void Schedule(unsigned delay);
  void ScheduleParent(unsigned delay);

  void SchedulePriority(int32_t p) { schedulePriority = p; }
  int32_t SchedulePriority() const { return schedulePriority; }
  void CountAsScheduled(bool c);
  bool CountAsScheduled() const { return countAsScheduled; }


  Cycle LastCycleDidReceive() const { return lastCycleDidReceive; }
  Cycle MostRecentlyScheduledCycle() const { return mostRecentlyScheduledCycle; }
  const MessageVector& PendingMessagesList() const { return PendingMessages; }

  // Buffered sends: the sender side of the accept/reject hand-shake.
  void SendBufferedMessage(Component* dst, MessageBuffer* buffer, const MessageConstRef& m);
  void SendBufferedMessage(MessageBuffer* buffer);
  void SendBufferedMessage(Component* dst, MessageBuffer* buffer);

 protected:
  // A class that replaces NotifyScheduled says so in its constructor;
  // without it the call is skipped (ClockedComponent's own does nothing).
  void ReplacesNotifyScheduled() { notifiesScheduled = true; }

 private:
  friend class Domain;
  friend class ClockedComponentBucket;

  friend struct ClockedComponentExecutionOrder;
  friend class Component;

  // The fields the cycle loop touches for every scheduled component come
  // first, so that they share a cache line.
  Cycle lastCycleDidReceive;
  Cycle mostRecentlyScheduledCycle;
  bool inStartCycle;
  bool inEndCycle;
  bool inReceive;
  bool countAsScheduled;
  // Whether NotifyScheduled is called (see ReplacesNotifyScheduled).
  bool notifiesScheduled;
  int32_t schedulePriority;
  // Bookkeeping of the domain: the ring slots of its schedule that hold this
  // component (one bit per slot), copies of the depth and the construction
  // sequence for the execution order, the pass of its receivers set that
  // holds it, the pass in which it joined that set by a hand-over
  // (Domain::HandOverNow), and the pass whose start phase it has still to run.
  uint32_t queueSlotMask;
  uint32_t executionDepth;
  uint64_t executionSequence;
  uint64_t receiverPass;
  uint64_t handOverPass;
  uint64_t startPass;
  MessageVector PendingMessages;
};

// The strict order in which the components of one phase run: deeper first,
// then higher schedule priority, then construction order.
struct ClockedComponentExecutionOrder {
  bool operator()(const ClockedComponent* a, const ClockedComponent* b) const {
    if (a->executionDepth != b->executionDepth) return a->executionDepth > b->executionDepth;
    if (a->schedulePriority != b->schedulePriority) return a->schedulePriority > b->schedulePriority;
    return a->executionSequence < b->executionSequence;
  }
};

// A ring slot of the domain's schedule. The domain orders each cycle's
// components itself, so the slot keeps them in arrival order and tells a
// repeated push by a bit in the component rather than by a search; a slot
// costs no allocation once its vector has grown.
class ClockedComponentBucket {
 public:
  ClockedComponentBucket() : bit(0), head(0) {}
  void Bind(int slotIndex) {
    TRELLIS_ASSERT(slotIndex >= 0 && slotIndex < 32);
    bit = uint32_t(1) << slotIndex;
  }
  bool Insert(ClockedComponent* c) {
    if (c->queueSlotMask & bit) return false;
    c->queueSlotMask |= bit;
    items.push_back(c);
    return true;
  }
  bool Empty() const { return head == items.size(); }
  std::size_t Count() const { return items.size() - head; }
  ClockedComponent* const& First() const { return items[head]; }
  ClockedComponent* TakeFirst() {
    ClockedComponent* c = items[head++];
    c->queueSlotMask &= ~bit;
    if (head == items.size()) {
      items.clear();
      head = 0;
    }
    return c;
  }
  ClockedComponent* TakeLast() { return TakeFirst(); }
  template <typename F>
  void Drain(F&& f) {
    for (std::size_t i = head; i < items.size(); ++i) {
      items[i]->queueSlotMask &= ~bit;
      f(items[i]);
    }
    items.clear();
    head = 0;
  }
  void Clear() {
    Drain([](ClockedComponent*) {});
  }

 private:
  uint32_t bit;
  std::size_t head;
  std::vector<ClockedComponent*> items;
};
