// The definitions of ClockedComponent.h. A component that the domain runs in
// the cycles for which it is scheduled, through a start, a receive and an
// end phase.
#include "Core/ClockedComponent.h"

#include <utility>

#include "Core/Domain.h"
#include "Core/MessageBuffer.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// Depth and sequence are copied once, at construction, so a component's place in the execution
// order changes only through its schedule priority, which starts at 0.
ClockedComponent::ClockedComponent(Component* parent, std::string_view name)
    : Component(parent, name), lastCycleDidReceive(0), mostRecentlyScheduledCycle(0), inStartCycle(false),
      inEndCycle(false), inReceive(false), countAsScheduled(true), notifiesScheduled(false), schedulePriority(0), queueSlotMask(0),
      executionDepth(HierarchyDepth()), executionSequence(Sequence()), receiverPass(0),
      handOverPass(0), startPass(0) {}

ClockedComponent::~ClockedComponent() {}

bool ClockedComponent::IsClocked() const { return true; }

// Messages pile up in PendingMessages, and the domain is asked to run this component's receive
// phase. lastCycleDidReceive keeps the cycle of the latest arrival.
void ClockedComponent::ReceiveMessage(MessageConstRef m) {
  PendingMessages.push_back(std::move(m));
  Domain* d = GetDomain();
  lastCycleDidReceive = d->CurrentCycle;
  d->ScheduleReceive(this);
}

void ClockedComponent::NotifyScheduled(unsigned /*delay*/) {}

// The flag is set only while DoStartCycle runs, so code can tell which phase it is in.
bool ClockedComponent::StartCycle() {
  SIM_TRACE(ClockedComponent, "DoStartCycle: %s\n", FullName().c_str());
  inStartCycle = true;
  bool r = DoStartCycle();
  inStartCycle = false;
  return r;
}

// The pending list is cleared after DoReceive whatever it returns, so each message is handed over
// once; anything DoReceive wants to keep, it must copy.
bool ClockedComponent::Receive() {
  SIM_TRACE(ClockedComponent, "DoReceive: %s\n", FullName().c_str());
  inReceive = true;
  bool r = DoReceive(&PendingMessages);
  PendingMessages.clear();
  inReceive = false;
  return r;
}

bool ClockedComponent::EndCycle() {
  SIM_TRACE(ClockedComponent, "DoEndCycle: %s\n", FullName().c_str());
  inEndCycle = true;
  bool r = DoEndCycle();
  inEndCycle = false;
  return r;
}

// A delay of 1 takes the domain's next-cycle path; other delays go to ScheduleComponent as a
// signed 32-bit value.
void ClockedComponent::Schedule(unsigned delay) {
  Domain* d = GetDomain();
  if (delay == 1)
    d->ScheduleNextCycle(this);
  else
    d->ScheduleComponent(this, static_cast<int32_t>(delay));
}

// The parent must be clocked.
void ClockedComponent::ScheduleParent(unsigned delay) {
  ClockedComponent* clockedParent = dynamic_cast<ClockedComponent*>(Parent());
  TRELLIS_ASSERT(clockedParent);
  clockedParent->Schedule(delay);
}

void ClockedComponent::CountAsScheduled(bool c) {
  SIM_TRACE(ClockedComponent, "NOT COUNTING %s\n", FullName().c_str());
  countAsScheduled = c;
}

void ClockedComponent::SendBufferedMessage(Component* dst, MessageBuffer* buffer, const MessageConstRef& m) {
  buffer->Write(m);
  SendBufferedMessage(dst, buffer);
}

void ClockedComponent::SendBufferedMessage(MessageBuffer* buffer) { SendBufferedMessage(buffer->Target(), buffer); }

// An empty buffer crashes the run. The front message is stamped with this sender and with dst,
// then wrapped with its buffer in a BufferedMessage, so the receiver's answer can reach the
// buffer. It is delivered through dst's ReceiveMessage.
void ClockedComponent::SendBufferedMessage(Component* dst, MessageBuffer* buffer) {
  if (buffer->isEmpty()) SIM_CRASH("Trying to send empty buffer");
  const MessageConstRef& m = buffer->Read();
  m->Src(this);
  m->Dst(dst);
  MessageConstRef wrapper = BufferedMessage::Make(m, buffer);
  // The record is a trace line only: the call is made only while it is on.
  if (SIM_IF_TRACE(Component)) RecordMessageSend(m);
  dst->ReceiveMessage(std::move(wrapper));
}
