// The definitions of InputPort.h. The receiving ends of links.
#include "Core/InputPort.h"

#include <algorithm>

#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
ClockedComponent* ClockedOwner(Component* theParent) {
  TRELLIS_ASSERT(__null != dynamic_cast<ClockedComponent*>(theParent));
  return static_cast<ClockedComponent*>(dynamic_cast<ClockedComponent*>(theParent));
}
}  // namespace

// ---- InputPort ----

InputPort::InputPort(Component* parent, std::string_view name, InputPortOptions* opts)
    : ClockedComponent(parent, name), doScheduleExternally(false), options(opts) {}

InputPort::~InputPort() {}

bool InputPort::CanScheduleFutureArrival(unsigned /*delay*/) const { return true; }

void InputPort::ScheduleFutureArrival(unsigned /*delay*/) { TRELLIS_ASSERT(doScheduleExternally); }

void InputPort::RecordReject() {
  if (options) options->RecordReject();
}

void InputPort::RecordAccept() {
  if (options) options->RecordAccept();
}

// ---- ClockedInputPort ----

ClockedInputPort::ClockedInputPort(Component* parent, std::string_view name)
    : InputPort(parent, name, nullptr), messages(), owner(ClockedOwner(parent)) {
  ReplacesNotifyScheduled();
}

ClockedInputPort::~ClockedInputPort() {}

void ClockedInputPort::ReceiveMessage(MessageConstRef message) {
  TRELLIS_ASSERT(message.isValid());
  ClockedComponent::ReceiveMessage(std::move(message));
  GetDomain()->ScheduleReceive(owner);
}

bool ClockedInputPort::DoStartCycle() { return true; }

bool ClockedInputPort::DoReceive(MessageVector* pending) {
  for (const MessageConstRef& m : *pending) messages.push_back(m);
  return true;
}

bool ClockedInputPort::DoEndCycle() { return true; }

void ClockedInputPort::NotifyScheduled(unsigned delay) { owner->Schedule(delay); }

// ---- BoundedClockedInputPort ----

BoundedClockedInputPort::BoundedClockedInputPort(Component* parent, uint32_t anAcceptsPerCycle, uint32_t aDelay,
                                                 std::string_view name)
    : ClockedInputPort(parent, name), acceptsPerCycle(this, anAcceptsPerCycle, "Contendable"), delay(aDelay),
      // A port without a delay never queues a message: one slot will do.
      delayQueue(0, aDelay == 0 ? 1 : 16), held() {}

BoundedClockedInputPort::BoundedClockedInputPort(Component* parent, uint32_t anAcceptsPerCycle,
                                                 std::string_view name)
    : BoundedClockedInputPort(parent, anAcceptsPerCycle, 0, name) {}

BoundedClockedInputPort::~BoundedClockedInputPort() {}

void BoundedClockedInputPort::ReceiveMessage(MessageConstRef message) {
  TRELLIS_ASSERT(message.isValid());
  if (!doScheduleExternally) {
    acceptsPerCycle.ResetOnNewCycle();
    if (!acceptsPerCycle.CanTake(0)) {
      RejectMessageSafely(message);
      return;
    }
    acceptsPerCycle.Take(0);
  }
  if (delay == 0) {
    ClockedInputPort::ReceiveMessage(std::move(message));
    return;
  }
  // Accepted now: the sender lets go of its buffer. A buffered message is
  // re-wrapped over a buffer of this port, through which the owner answers
  // when the delay is over.
  AcceptMessageSafely(message);
  MessageConstRef item = message;
  if (message->isBuffered()) {
    MessageConstRef inner = UnwrapMessage(message);
    held.emplace_back(inner, owner);
    Held& h = held.back();
    h.wrapper = BufferedMessage::Make(inner, &h.buffer);
    item = h.wrapper;
  }
  // The push leaves the queue's present where the last pop put it: after a
  // long idle spell the arrival is beyond the near ring and goes to the heap.
  delayQueue.Push(item, GetDomain()->CurrentCycle + delay);
  Schedule(delay);
}

void BoundedClockedInputPort::Offer(Held& h) {
  h.offered = true;
  h.offeredIn = GetDomain()->CurrentCycle;
  ClockedInputPort::ReceiveMessage(h.wrapper);
}

bool BoundedClockedInputPort::ReleaseAccepted(Held& h) const {
  // Let go once nobody else holds the wrapper that points at its buffer.
  return h.buffer.MessageWasSent() && h.wrapper->RefCountValue() == 1;
}

bool BoundedClockedInputPort::DoStartCycle() {
  const Cycle now = GetDomain()->CurrentCycle;
  // The messages handed over in earlier cycles: an accepted one is let go;
  // one that the owner dropped without accepting it is offered again, ahead
  // of the newly due ones.
  for (HeldList::iterator it = held.begin(); it != held.end();) {
    Held& h = *it;
    if (!h.offered || h.offeredIn >= now) {
      ++it;
      continue;
    }
    if (ReleaseAccepted(h)) {
      it = held.erase(it);
      continue;
    }
    if (!h.buffer.MessageWasSent() && h.wrapper->RefCountValue() == 1) Offer(h);
    ++it;
  }
  while (delayQueue.ItemsRemain(now)) {
    MessageConstRef m = delayQueue.Pop(now);
    if (!m->isBuffered()) {
      ClockedInputPort::ReceiveMessage(m);
      continue;
    }
    const MessageBuffer* b = static_cast<const BufferedMessage*>(m.get())->Buffer();
    HeldList::iterator it =
        std::find_if(held.begin(), held.end(), [b](const Held& h) { return &h.buffer == b; });
    TRELLIS_ASSERT(it != held.end());
    Offer(*it);
  }
  return true;
}

bool BoundedClockedInputPort::DoReceive(MessageVector* pending) { return ClockedInputPort::DoReceive(pending); }

bool BoundedClockedInputPort::DoEndCycle() {
  // The owner has answered in its receive phase by now. Look again next cycle
  // at every message handed over and not yet let go.
  bool again = false;
  for (HeldList::iterator it = held.begin(); it != held.end();) {
    if (!it->offered) {
      ++it;
      continue;
    }
    if (ReleaseAccepted(*it)) {
      it = held.erase(it);
      continue;
    }
    again = true;
    ++it;
  }
  if (again) Schedule(1);
  return true;
}

bool BoundedClockedInputPort::CanScheduleFutureArrival(unsigned aDelay) const {
  return acceptsPerCycle.CanTake(aDelay);
}

void BoundedClockedInputPort::ScheduleFutureArrival(unsigned aDelay) { acceptsPerCycle.Take(aDelay); }

// ---- FiniteCapacityClockedInputPort ----

FiniteCapacityClockedInputPort::FiniteCapacityClockedInputPort(Component* parent, std::size_t maxAcceptPerCycle,
                                                               std::size_t capacity, std::string_view name)
    : InputPort(parent, name, nullptr), _bufferPool(capacity), _maxAcceptPerCycle(maxAcceptPerCycle),
      owner(ClockedOwner(parent)) {
  ReplacesNotifyScheduled();
}

FiniteCapacityClockedInputPort::~FiniteCapacityClockedInputPort() {}

void FiniteCapacityClockedInputPort::ReceiveMessage(MessageConstRef message) {
  TRELLIS_ASSERT(message.isValid());
  ClockedComponent::ReceiveMessage(std::move(message));
  GetDomain()->ScheduleReceive(owner);
}

bool FiniteCapacityClockedInputPort::DoStartCycle() { return true; }

bool FiniteCapacityClockedInputPort::DoReceive(MessageVector* pending) {
  const std::size_t n = std::min(_bufferPool.NumFreeBuffers(), _maxAcceptPerCycle);
  std::size_t taken = 0;
  for (const MessageConstRef& m : *pending) {
    if (taken < n) {
      MessageConstRef inner = UnwrapAndAcceptMessage(m);
      _bufferPool.Write(inner, nullptr);
      ++taken;
    } else {
      RejectMessage(m);
    }
  }
  return true;
}

bool FiniteCapacityClockedInputPort::DoEndCycle() { return true; }

void FiniteCapacityClockedInputPort::NotifyScheduled(unsigned delay) { owner->Schedule(delay); }
