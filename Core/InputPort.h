#pragma once
// The receiving ends of links. Every input port is a clocked child of the
// component that owns it. A sender delivers into a port through its
// ReceiveMessage, with a plain message or with a buffered one that waits for
// an accept or a reject; the kind of port decides when the owner sees the
// message and who decides:
//
//   ClockedInputPort                hands the cycle's messages to the owner in
//                                   the same receive phase; the owner decides
//   BoundedClockedInputPort         at most N arrivals per cycle, the others
//                                   rejected at once; with a delay, accepts on
//                                   arrival and hands over delay cycles later
//   FiniteCapacityClockedInputPort  accepts into a pool of buffers, at most N a
//                                   cycle; the owner consumes at its own pace
//   UnclockedInputPort<Owner>       calls the owner's handler at once, subject
//                                   to a per-cycle limit
//
// Every port also answers the future-arrival reservation of routers that
// know a message will reach it some cycles ahead.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Contendable.h"
#include "Core/Domain.h"
#include "Core/InputPortOptions.h"
#include "Core/MessageBuffer.h"
#include "Core/MessageBufferPool.h"
#include "Core/MessageCompareByID.h"
#include "Core/ScheduledQueue.h"
#include "Util/Assert.h"
#include "Util/NodePoolAllocator.h"

class InputPort : public ClockedComponent {
 public:
  InputPort(Component* parent, std::string_view name, InputPortOptions* opts);
  ~InputPort() override;

  // Whether one more arrival can be reserved delay cycles ahead; no effect.
  virtual bool CanScheduleFutureArrival(unsigned delay) const;
  // Reserves that arrival.
  virtual void ScheduleFutureArrival(unsigned delay);
  // The ring of slots a port books its future arrivals in, when asking and
  // booking one (the two calls above) is exactly CanTake and Take on it; a
  // router may then book there directly. Null for any other port.
  virtual Contendable* ArrivalSlots() { return nullptr; }

  void RecordReject();
  void RecordAccept();
  void SetDoScheduleExternally(bool b) { doScheduleExternally = b; }
  bool GetDoScheduleExternally() const { return doScheduleExternally; }
  InputPortOptions* Options() const { return options; }

 protected:
  bool doScheduleExternally;
  InputPortOptions* options;
};

class ClockedInputPort : public InputPort {
 public:
  // Kept storage: cleared every cycle, it keeps its capacity.
  typedef std::vector<MessageConstRef> MessageList;

  ClockedInputPort(Component* parent, std::string_view name);
  ~ClockedInputPort() override;

  // Holds the message for this cycle's receive phase and makes the owner a
  // receiver of the cycle too.
  void ReceiveMessage(MessageConstRef message) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;
  // Scheduling the port schedules its owner for the same cycle.
  void NotifyScheduled(unsigned delay) override;

  // The messages handed over and not yet cleared, oldest first.
  MessageList& Messages() { return messages; }
  const MessageList& Messages() const { return messages; }
  void Clear() { messages.clear(); }

  ClockedComponent* Owner() const { return owner; }

 protected:
  MessageList messages;
  ClockedComponent* owner;
};

class BoundedClockedInputPort : public ClockedInputPort {
 public:
  typedef ScheduledQueue<MessageConstRef, OrderedFutureBucket<MessageConstRef, MessageCompareByID>> DelayQueue;

  BoundedClockedInputPort(Component* parent, uint32_t acceptsPerCycle, uint32_t delay, std::string_view name);
  BoundedClockedInputPort(Component* parent, uint32_t acceptsPerCycle, std::string_view name);
  ~BoundedClockedInputPort() override;

  void ReceiveMessage(MessageConstRef message) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;
  bool CanScheduleFutureArrival(unsigned delay) const override;
  void ScheduleFutureArrival(unsigned delay) override;

  uint32_t Delay() const { return delay; }
  const Contendable& AcceptsPerCycle() const { return acceptsPerCycle; }
  // Messages accepted on arrival that the owner has not accepted yet
  // (waiting for their cycle, or handed over and rejected or unanswered).
  std::size_t HeldMessages() const { return held.size(); }

 private:
  // A message this port accepted on arrival (freeing its sender's buffer) and
  // holds until the owner accepts it. The owner answers through the port's
  // own buffer, never through the sender's, which may hold another message
  // by then.
  struct Held {
    Held(const MessageConstRef& inner, Component* target) : buffer(inner, target), offeredIn(0), offered(false) {}
    MessageBuffer buffer;
    MessageConstRef wrapper;
    Cycle offeredIn;
    bool offered;
  };
  // A list, since a wrapper points at its Held's buffer; its nodes are
  // pooled, so a message held and let go costs no allocation.
  typedef std::list<Held, NodePoolAllocator<Held>> HeldList;

  void Offer(Held& h);
  bool ReleaseAccepted(Held& h) const;

  Contendable acceptsPerCycle;
  uint32_t delay;
  DelayQueue delayQueue;
  HeldList held;
};

class FiniteCapacityClockedInputPort : public InputPort {
 public:
  // Over the accepted messages, oldest first: -> gives the message's handle,
  // * the message.
  class MessageIterator {
   public:
    MessageIterator() {}
    explicit MessageIterator(MessageBufferPool::BusyBufferIterator i) : it(i) {}
    const MessageConstRef* operator->() const { return &it->Read(); }
    const Message& operator*() const { return *it->Read(); }
    MessageIterator& operator++() {
      ++it;
      return *this;
    }
    MessageIterator operator++(int) {
      MessageIterator old = *this;
      ++it;
      return old;
    }
    bool operator==(const MessageIterator& o) const { return it == o.it; }
    bool operator!=(const MessageIterator& o) const { return it != o.it; }
    const MessageConstRef& Ref() const { return it->Read(); }
    MessageBufferPool::BusyBufferIterator Base() const { return it; }

   private:
    MessageBufferPool::BusyBufferIterator it;
  };

  FiniteCapacityClockedInputPort(Component* parent, std::size_t maxAcceptPerCycle, std::size_t capacity,
                                 std::string_view name);
  ~FiniteCapacityClockedInputPort() override;

  void ReceiveMessage(MessageConstRef message) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;
  void NotifyScheduled(unsigned delay) override;

  MessageIterator AvailableBuffersBegin() { return MessageIterator(_bufferPool.BusyBufferBegin()); }
  MessageIterator AvailableBuffersEnd() { return MessageIterator(_bufferPool.BusyBufferEnd()); }
  // Frees the buffer; the iterator to the next accepted message.
  MessageIterator Consume(MessageIterator i) { return MessageIterator(_bufferPool.Release(i.Base())); }

  const MessageBufferPool& Pool() const { return _bufferPool; }

 private:
  MessageBufferPool _bufferPool;
  const std::size_t _maxAcceptPerCycle;
  ClockedComponent* owner;
};

template <typename OwnerType>
class UnclockedInputPort : public InputPort {
 public:
  typedef void (OwnerType::*CallBack)(InputPort*, const MessageConstRef&);

  UnclockedInputPort(Component* parent, OwnerType* anOwner, CallBack cb, std::string_view name)
      : InputPort(parent, name, nullptr), callBack(cb), owner(anOwner), inputSlots(this, 10000000u, "inputSlots") {}
  UnclockedInputPort(Component* parent, OwnerType* anOwner, CallBack cb, uint32_t inputsPerCycle,
                     std::string_view name, InputPortOptions* opts)
      : InputPort(parent, name, opts), callBack(cb), owner(anOwner), inputSlots(this, inputsPerCycle, "inputSlots") {}
  ~UnclockedInputPort() override {}

  // Its phases do nothing: the domain neither schedules nor runs it (the
  // machine holds thousands of these ports).
  bool IsClocked() const override { return false; }

  void SetCallBack(CallBack cb) { callBack = cb; }  // no caller in the tree

  // The owner's handler runs at once, inside the sender's call.
  void ReceiveMessage(MessageConstRef m) override {
    if (!doScheduleExternally) {
      if (!inputSlots.CanTake(0)) {
        RecordReject();
        RejectMessageSafely(m);
        return;
      }
      inputSlots.Take(0);
      RecordAccept();
    }
    (owner->*callBack)(this, m);
  }
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* /*pending*/) override {
    TRELLIS_ASSERT(0);
    return false;
  }
  bool DoEndCycle() override { return true; }
  bool CanScheduleFutureArrival(unsigned delay) const override { return inputSlots.CanTake(delay); }
  void ScheduleFutureArrival(unsigned delay) override { inputSlots.Take(delay); }
  Contendable* ArrivalSlots() override { return &inputSlots; }

  const Contendable& InputSlots() const { return inputSlots; }

 private:
  CallBack callBack;
  OwnerType* owner;
  Contendable inputSlots;
};
