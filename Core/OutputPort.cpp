// The definitions of OutputPort.h. The sending ends of links.
#include "Core/OutputPort.h"

#include "Core/Domain.h"
#include "Core/OutputPortStats.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- OutputPort ----

OutputPort::OutputPort(Component* parent, OutputPortStats* aStats, std::string_view name)
    : ClockedComponent(parent, name), stats(aStats) {}

OutputPort::~OutputPort() {}

// Stats are optional, but the parent is always told of a departure.
void OutputPort::RecordMessageDeparture(const MessageConstRef& m) {
  if (stats) stats->RecordMessageDeparture(m);
  Parent()->RecordMessageDeparture(m, this);
}

// Arrivals go only to the stats, not to the parent.
void OutputPort::RecordMessageArrival(const MessageConstRef& m) {
  if (stats) stats->RecordMessageArrival(m);
}

void OutputPort::SendMessages() {}

// An output port is only a sender, so any message delivered to it trips the assertion.
void OutputPort::ReceiveMessage(MessageConstRef /*m*/) { TRELLIS_ASSERT(0); }

bool OutputPort::DoStartCycle() { return true; }

bool OutputPort::DoReceive(MessageVector* /*pending*/) {
  TRELLIS_ASSERT(0);
  return false;
}

bool OutputPort::DoEndCycle() { return true; }

// A rejection is counted in the stats only when the port refuses. A successful send is recorded by
// the subclass's SendMessage.
bool OutputPort::TryToSendMessage(const MessageConstRef& m, Component* dst) {
  if (CanSendMessage(m, dst)) {
    SendMessage(m, dst);
    return true;
  }
  if (stats) stats->RecordMessageRejection(m);
  return false;
}

// The caller must already know the port has room, because a refusal here is an assertion failure
// rather than a false return.
void OutputPort::SendMessageOrFail(const MessageConstRef& m, Component* dst) {
  TRELLIS_ASSERT(CanSendMessage(m, dst));
  SendMessage(m, dst);
}

// ---- QueuedOutputPort ----

QueuedOutputPort::QueuedOutputPort(Component* parent, uint32_t anInPerCycle, uint32_t aQueueLength,
                                   uint32_t outputBuffers, OutputPortStats* aStats, std::string_view name)
    : OutputPort(parent, aStats, name), queueLength(aQueueLength), inPerCycle(anInPerCycle), buffers(outputBuffers),
      queue(), bufferAges(outputBuffers, 0), needCleanup(false) {
  // The resend rotation starts at the cycle number modulo the buffer count.
  if (outputBuffers == 0) SIM_CRASH("%s: a queued output port needs at least one buffer", FullName().c_str());
}

QueuedOutputPort::~QueuedOutputPort() {}

// Only the queue bounds admission, not the buffers. With queueLength 4 and four messages waiting,
// a fifth is refused even if buffers are free.
bool QueuedOutputPort::CanSendMessage(const MessageConstRef& /*m*/, Component* /*dst*/) const {
  return queue.size() < queueLength;
}

void QueuedOutputPort::SendMessage(const MessageConstRef& m, Component* dst) {
  MessageConstRef u = UnwrapAndAcceptMessageSafely(m);
  RecordMessageArrival(u);
  EnqueueMessage(u, dst);
  // Scheduling the next cycle is what makes DoStartCycle move the queued message into a free
  // buffer and send it.
  Schedule(1);
}

void QueuedOutputPort::EnqueueMessage(const MessageConstRef& m, Component* dst) {
  queue.push_back(MessageAndTarget(m, dst));
}

bool QueuedOutputPort::DoStartCycle() {
  // Every accepted buffer is freed before anything is resent, also one whose
  // acceptance came after the last end phase: a message its target took is
  // never delivered a second time.
  ClearAcceptedMessages();
  ResendRejectedMessages();
  SendMessages();
  return true;
}

bool QueuedOutputPort::DoReceive(MessageVector* /*pending*/) { return true; }

// The port keeps waking while a buffer awaits acceptance or the queue holds messages. Once both
// are clear it stops rescheduling until the next SendMessage.
bool QueuedOutputPort::DoEndCycle() {
  bool allSent = ClearAcceptedMessages();
  if (!(allSent && queue.empty())) Schedule(1);
  return true;
}

void QueuedOutputPort::ResendRejectedMessages() {
  const std::size_t n = buffers.size();
  // The start rotates with the cycle so that no buffer is always retried first. For example, cycle
  // 10 with 4 buffers gives start 2 and the order 2, 3, 0, 1.
  const std::size_t start = static_cast<std::size_t>(GetDomain()->CurrentCycle % n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t b = (start + i) % n;
    if (buffers[b].isEmpty()) continue;
    // The age counts resend attempts since the buffer was filled, and SendMessages resets it to 0.
    ++bufferAges[b];
    DoResend(buffers[b], static_cast<unsigned>(bufferAges[b]));
  }
}

void QueuedOutputPort::DoResend(MessageBuffer& b, unsigned /*age*/) { SendBufferedMessage(&b); }

// Empty buffers are filled from the queue head in index order, and each is sent at once. Full
// buffers, or an empty queue, are skipped.
void QueuedOutputPort::SendMessages() {
  for (std::size_t i = 0; i < buffers.size(); ++i) {
    if (!buffers[i].isEmpty() || queue.empty()) continue;
    MessageAndTarget head = std::move(queue.front());
    MessageBuffer& b = buffers[i];
    b.Write(head.message);
    bufferAges[i] = 0;
    b.Target(head.target);
    queue.pop_front();
    SendBufferedMessage(&b);
  }
  needCleanup = true;
}

bool QueuedOutputPort::ClearAcceptedMessages() {
  bool allSent = true;
  for (MessageBuffer& b : buffers) {
    if (b.isEmpty()) continue;
    if (!b.MessageWasSent()) {
      allSent = false;
      continue;
    }
    // The handle is copied before Clear, so the departure is recorded with a live message.
    MessageConstRef m = b.Read();
    RecordMessageDeparture(m);
    b.Clear();
  }
  needCleanup = false;
  return allSent;
}

std::size_t QueuedOutputPort::BusyBuffers() const {
  std::size_t n = 0;
  for (const MessageBuffer& b : buffers)
    if (!b.isEmpty()) ++n;
  return n;
}

// ---- DeadlockResistantQueuedOutputPort ----

DeadlockResistantQueuedOutputPort::DeadlockResistantQueuedOutputPort(Component* parent, uint32_t anInPerCycle,
                                                                     uint32_t aQueueLength, uint32_t outputBuffers,
                                                                     uint32_t aDeadlockThreshold,
                                                                     OutputPortStats* aStats, std::string_view name)
    : QueuedOutputPort(parent, anInPerCycle, aQueueLength, outputBuffers, aStats, name),
      deadlockThreshold(aDeadlockThreshold) {}

DeadlockResistantQueuedOutputPort::~DeadlockResistantQueuedOutputPort() {}

// Past the threshold, the message goes back to the queue's tail and its buffer is freed for
// others. For example, with a threshold of 3, ages 1 to 3 resend in place and age 4 requeues.
// Schedule(1) ensures the requeued message is sent again.
void DeadlockResistantQueuedOutputPort::DoResend(MessageBuffer& b, unsigned age) {
  if (age <= deadlockThreshold) {
    QueuedOutputPort::DoResend(b, age);
    return;
  }
  EnqueueMessage(b.Read(), b.Target());
  b.Clear();
  Schedule(1);
}

// ---- NoDelayOutputPort ----

NoDelayOutputPort::NoDelayOutputPort(Component* parent, uint32_t maxOutPerCycle, OutputPortStats* aStats,
                                     std::string_view name)
    : OutputPort(parent, aStats, name), outputSlots(this, maxOutPerCycle, "Contendable") {}

// With no limit given, 100000000 sends per cycle are allowed.
NoDelayOutputPort::NoDelayOutputPort(Component* parent, OutputPortStats* aStats, std::string_view name)
    : NoDelayOutputPort(parent, 100000000u, aStats, name) {}

NoDelayOutputPort::~NoDelayOutputPort() {}

bool NoDelayOutputPort::CanSendMessage(const MessageConstRef& /*m*/, Component* /*dst*/) const {
  return outputSlots.CanTake(0);
}

// There is no queue: a slot is taken and the message goes straight to dst. Arrival and departure
// are recorded together, for the unwrapped message.
void NoDelayOutputPort::SendMessage(const MessageConstRef& m, Component* dst) {
  outputSlots.Take(0);
  Component::SendMessage(dst, m);
  MessageConstRef u = UnwrapMessageSafely(m);
  RecordMessageArrival(u);
  RecordMessageDeparture(u);
}
