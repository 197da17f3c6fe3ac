#pragma once
// The sending ends of links. An output port is a clocked child of its owner;
// the owner (or a router moving messages through it) hands it a message and a
// target, and the port decides when the message leaves and what happens when
// the target does not take it.
//
//   QueuedOutputPort                   a bounded FIFO queue and a fixed set of
//                                      buffers; sends buffered messages, frees
//                                      the accepted ones, resends the others
//   DeadlockResistantQueuedOutputPort  puts a message back at the queue's tail
//                                      once it was resent too often
//   NoDelayOutputPort                  delivers at once, a limited number per
//                                      cycle
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Core/Contendable.h"
#include "Core/MessageBuffer.h"
#include "Core/RingQueue.h"

class OutputPortStats;

class OutputPort : public ClockedComponent {
 public:
  OutputPort(Component* parent, OutputPortStats* stats, std::string_view name);
  ~OutputPort() override;

  using Component::RecordMessageDeparture;
  using Component::SendMessage;

  // Statistics, then the owner's RecordMessageDeparture(m, this port).
  virtual void RecordMessageDeparture(const MessageConstRef& m);
  virtual void RecordMessageArrival(const MessageConstRef& m);
  virtual bool CanSendMessage(const MessageConstRef& m, Component* dst) const = 0;
  virtual void SendMessage(const MessageConstRef& m, Component* dst) = 0;
  virtual void SendMessages();

  // Nothing is ever delivered to an output port.
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;

  // Sends when the port can take the message; otherwise counts the refusal
  // and returns false (the caller keeps the message).
  bool TryToSendMessage(const MessageConstRef& m, Component* dst);
  void SendMessageOrFail(const MessageConstRef& m, Component* dst);

  OutputPortStats* Stats() const { return stats; }

 protected:
  OutputPortStats* stats;
};

class QueuedOutputPort : public OutputPort {
 public:
  struct MessageAndTarget {
    MessageAndTarget() : message(), target(nullptr) {}
    MessageAndTarget(const MessageConstRef& m, Component* t) : message(m), target(t) {}
    MessageConstRef message;
    Component* target;
  };
  typedef std::vector<MessageBuffer> BufferArray;
  typedef RingQueue<MessageAndTarget> MessageQueue;

  QueuedOutputPort(Component* parent, uint32_t inPerCycle, uint32_t queueLength, uint32_t outputBuffers,
                   OutputPortStats* stats, std::string_view name);
  ~QueuedOutputPort() override;

  bool CanSendMessage(const MessageConstRef& m, Component* dst) const override;
  void SendMessage(const MessageConstRef& m, Component* dst) override;
  void SendMessages() override;
  virtual void DoResend(MessageBuffer& b, unsigned age);

  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;

  void ResendRejectedMessages();
  // Frees every accepted buffer, recording its departure; true when no buffer
  // holds a message any more.
  bool ClearAcceptedMessages();
  void EnqueueMessage(const MessageConstRef& m, Component* dst);

  uint32_t QueueLength() const { return queueLength; }
  uint32_t InPerCycle() const { return inPerCycle; }
  std::size_t QueuedMessages() const { return queue.size(); }
  const MessageQueue& Queue() const { return queue; }
  const BufferArray& Buffers() const { return buffers; }
  uint64_t BufferAge(std::size_t i) const { return bufferAges[i]; }
  // Buffers that hold a message.
  std::size_t BusyBuffers() const;

 protected:
  uint32_t queueLength;
  uint32_t inPerCycle;
  BufferArray buffers;
  MessageQueue queue;
  std::vector<uint64_t> bufferAges;
  bool needCleanup;
};

class DeadlockResistantQueuedOutputPort : public QueuedOutputPort {
 public:
  DeadlockResistantQueuedOutputPort(Component* parent, uint32_t inPerCycle, uint32_t queueLength,
                                    uint32_t outputBuffers, uint32_t deadlockThreshold, OutputPortStats* stats,
                                    std::string_view name);
  ~DeadlockResistantQueuedOutputPort() override;

  // Past the threshold the message goes back to the tail of the queue.
  void DoResend(MessageBuffer& b, unsigned age) override;

  uint32_t DeadlockThreshold() const { return deadlockThreshold; }

 private:
  uint32_t deadlockThreshold;
};

class NoDelayOutputPort : public OutputPort {
 public:
  NoDelayOutputPort(Component* parent, uint32_t maxOutPerCycle, OutputPortStats* stats, std::string_view name);
  NoDelayOutputPort(Component* parent, OutputPortStats* stats, std::string_view name);
  ~NoDelayOutputPort() override;

  bool CanSendMessage(const MessageConstRef& m, Component* dst) const override;
  // Delivers at once, in the caller's cycle and phase; the caller must have
  // asked CanSendMessage.
  void SendMessage(const MessageConstRef& m, Component* dst) override;

  const Contendable& OutputSlots() const { return outputSlots; }

 private:
  Contendable outputSlots;
};
