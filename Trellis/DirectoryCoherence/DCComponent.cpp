// The definitions of DCComponent.h. The entry-scheduling mix-in of the
// directory coherence mode.
#include "Trellis/DirectoryCoherence/DCComponent.h"

#include <algorithm>

#include "Core/Domain.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Util/Assert.h"

namespace DirectoryCoherence {

namespace {
// The near-future ring of both delay queues.
constexpr int32_t kDelayRing = 16;
}  // namespace

// Builds the message through the bound dataflow simulator with a null sending instruction, so Bind
// must have been called first; nothing is sent here.
TrellisMessageConstRef DCSimulatorMessageMaker::NewMessage(const TrellisValue::ConstRef& value,
                                                           const OutputAddress& src, const InputAddress& dst) {
  TRELLIS_ASSERT(_dataflow != nullptr);
  return _dataflow->NewMessage(value, src, dst, nullptr);
}

void DCSimulatorMessageMaker::RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) {
  TRELLIS_ASSERT(_memory != nullptr);
  _memory->RecordMessageDelivery(message, receiver);
}

// Shared by every component: serials count up from 0 in construction order, and DCComponentOrder
// sorts destination sets by them.
uint64_t DCComponent::_nextSerial = 0;

// Both delay queues start their present at cycle 0, with a near-future ring of kDelayRing cycles.
DCComponent::DCComponent(DCCoherenceMonitor* monitor)
    : _monitor(monitor),
      _msgDelayQueue(0, kDelayRing),
      _pushDelayQueue(0, kDelayRing),
      _mesh(nullptr),
      _messageMaker(nullptr),
      _pushSequence(0),
      _serial(_nextSerial++) {}

DCComponent::~DCComponent() {}

// With no domain attached the time is 0, so delays are then counted from cycle 0.
Cycle DCComponent::Now() const {
  const Domain* d = TrComponent()->GetDomain();
  return d == nullptr ? 0 : d->GetCurrentCycle();
}

// The _ready flag keeps each entry in the list at most once, but the component is scheduled on
// every call; e.g. two pushes into one entry in a cycle give one list slot and two Schedule(1)
// calls.
void DCComponent::EntryReady(DCEntry* e) {
  if (!e->_ready) {
    e->_ready = true;
    _readyEntries.push_back(e);
  }
  TrComponent()->Schedule(1);
}

// Latency 0 pushes at once, skipping both the queue and the scheduling. Otherwise, e.g. latency 3
// at cycle 10, the record falls due at cycle 13, and records of one slot are released in
// _pushSequence order.
void DCComponent::DelayPush(DCEntry* entry, const DCCoherenceValueConstRef& value, Cycle latency) {
  if (latency == 0) {
    entry->Push(value);
    return;
  }
  _pushDelayQueue.Push(DelayedPushEntryConstRef(new DelayedPushEntry(entry, value, _pushSequence++)),
                       Now() + latency);
  TrComponent()->Schedule(static_cast<unsigned>(latency));
}

// As DelayPush, but records due in the same cycle go out in ascending message Id.
void DCComponent::SendMessage(const TrellisMessageConstRef& msg, Cycle latency) {
  if (latency == 0) {
    TransmitMessage(msg);
    return;
  }
  _msgDelayQueue.Push(msg, Now() + latency);
  TrComponent()->Schedule(static_cast<unsigned>(latency));
}

void DCComponent::MonitorAddressThisCycle(TrellisAddress address) {
  if (_monitor != nullptr) _monitor->CheckAddressOnCycleEnd(address);
}

void DCComponent::SendReadyMessages() {
  // Popping also moves each queue's present to now, even when nothing is
  // due, so that what is pushed next lands in the near-future ring.
  const Cycle now = Now();
  // Messages are released before pushes, so a message and a push due in the same cycle keep that
  // order.
  for (TrellisMessageConstRef m = _msgDelayQueue.Pop(now); m.isValid(); m = _msgDelayQueue.Pop(now))
    TransmitMessage(m);
  for (DelayedPushEntryConstRef p = _pushDelayQueue.Pop(now); p.isValid(); p = _pushDelayQueue.Pop(now))
    p->_entry->Push(p->_value);
}

// The list is swapped into scratch so that entries made ready while others run land in the fresh
// list for the next cycle, not in this run. Every flag is cleared before any Exec, so an entry can
// make itself ready again from inside its own Exec.
void DCComponent::ExecReadyEntries() {
  if (_readyEntries.empty()) return;
  _runScratch.swap(_readyEntries);
  _readyEntries.clear();
  std::sort(_runScratch.begin(), _runScratch.end(),
            [](const DCEntry* a, const DCEntry* b) { return a->Serial() < b->Serial(); });
  for (DCEntry* e : _runScratch) e->_ready = false;
  for (DCEntry* e : _runScratch) e->Exec();
  // Clearing keeps the scratch vector's capacity for the next swap.
  _runScratch.clear();
}

void DCComponent::ResetExecdEntries() {
  for (DCEntry* e : _execdEntries) e->ResetExec();
  _execdEntries.clear();
}

// The per-cycle marks are cleared while the entries still exist, which is why an owner must call
// this before deleting them.
void DCComponent::Reset() {
  for (DCEntry* e : _readyEntries) e->_ready = false;
  _readyEntries.clear();
  // Cleared as an end phase would, so that no entry stays marked.
  for (DCEntry* e : _execdEntries) e->ResetExec();
  _execdEntries.clear();
  _msgDelayQueue.Reset();
  _pushDelayQueue.Reset();
  if (_monitor != nullptr) _monitor->Reset();
}

// A maker must be installed first, through SetSimulator, UseSimulatorOf or SetMessageMaker.
TrellisMessageConstRef DCComponent::NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                               const InputAddress& dst) {
  TRELLIS_ASSERT(_messageMaker != nullptr);
  return _messageMaker->NewMessage(value, src, dst);
}

void DCComponent::RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) {
  TRELLIS_ASSERT(_messageMaker != nullptr);
  _messageMaker->RecordMessageDelivery(message, receiver);
}

// Separators go only between members, so one member prints as "{ name }".
void PrintDCComponentSet(std::ostream& os, const DCComponentSet& set) {
  os << "{ ";
  bool first = true;
  for (const DCComponent* c : set) {
    if (!first) os << ", ";
    first = false;
    os << c->TrComponent()->FullName();
  }
  os << " }";
}

}  // namespace DirectoryCoherence
