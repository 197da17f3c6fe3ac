// The definitions of DCEntry.h. Directory entries.
#include "Trellis/DirectoryCoherence/DCEntry.h"

#include <ios>

#include "Core/Cache/CacheBlock.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"

namespace DirectoryCoherence {

uint64_t DCEntry::_nextSerial = 0;

// Each new entry takes the next value of the counter shared by all entry kinds, so serials are
// unique and rise in creation order. An entry starts outside the component's ready set and with no
// queues until SetNumNetworks.
DCEntry::DCEntry(DCComponent* component)
    : _component(component), _execd(false), _ready(false), _serial(_nextSerial++) {
  TRELLIS_ASSERT(component != nullptr);
}

// The queued values go with the queues; the machine's states, transitions,
// actions and constraints go with the StateMachine part.
DCEntry::~DCEntry() {}

void DCEntry::Print(std::ostream& os) const {
  // The address is written in hex, then the stream is set back to decimal so later output on os is
  // not left in hex.
  os << _component->TrComponent()->FullName() << "/DCEntry(0x" << std::hex << Address() << std::dec << ")";
}

void DCEntry::SetNumNetworks(int n) {
  TRELLIS_ASSERT(n >= 0);
  // Resizing keeps the queues, and their values, at indices below n.
  _inputQueues.resize(static_cast<std::size_t>(n));
}

bool DCEntry::Push(const DCCoherenceValueConstRef& value) {
  const NetworkId network = value->TargetNetworkId();
  TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
  // The queue is picked by the value's own target network, not by the caller.
  _inputQueues[network].push_back(value);
  _component->EntryReady(this);
  return true;
}

void DCEntry::Push(const DCCoherenceValueConstRef& value, Cycle latency) {
  // The timing of the push is left to the component's DelayPush.
  _component->DelayPush(this, value, latency);
}

void DCEntry::Pop(int network) {
  TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
  ValueQueue& queue = _inputQueues[network];
  TRELLIS_ASSERT(! queue.empty());
  queue.pop_front();
  // Making the entry ready again lets the next head, if any, be handled in a later cycle.
  _component->EntryReady(this);
}

void DCEntry::Recycle(int network) {
  TRELLIS_ASSERT(network >= 0 && network < NumNetworks());
  ValueQueue& queue = _inputQueues[network];
  TRELLIS_ASSERT(! queue.empty());
  // Rotating a lone value would change nothing, and returning here also skips EntryReady. So
  // recycling a single message does not by itself make the entry run again.
  if (queue.size() == 1) return;
  // Moving the head to the back turns a queue A, B, C into B, C, A.
  DCCoherenceValueConstRef head = std::move(queue.front());
  queue.pop_front();
  queue.push_back(std::move(head));
  _component->EntryReady(this);
}

void DCEntry::Exec() {
  // A second run in the same cycle does no work and only asks to run again, which keeps the limit
  // of one event per cycle.
  if (_execd) {
    _component->EntryReady(this);
    return;
  }
  _execd = true;
  _component->EntryExecd(this);
  // The address is reported before and after the event because a cache entry's Address reads its
  // frame's current block. If the event changes that block, both addresses are reported.
  _component->MonitorAddressThisCycle(Address());
  HandleOneEvent();
  _component->MonitorAddressThisCycle(Address());
}

void _SendMessage_Aux(DCComponent* sender, DCComponent* receiver, const TrellisValue::ConstRef& value,
                      uint64_t latency) {
  // Both ends use port 0 of their networked components.
  InputAddress dst(receiver->TrComponent(), 0);
  OutputAddress src(sender->TrComponent(), 0);
  TrellisMessageConstRef message = sender->NewMessage(value, src, dst);
  sender->SendMessage(message, latency);
}

// ---- DCDirEntry ------------------------------------------------------------------

DCDirEntry::DCDirEntry(DCController* controller, TrellisAddress address)
    : DCEntry(controller), _address(address), _stats(nullptr) {
  // A block address of 1 is refused.
  TRELLIS_ASSERT(this->_address != 1);
  _stats = &controller->BlockStats(address);
}

DCDirEntry::DCDirEntry(DCComponent* owner, DCCacheBlockStats* stats, TrellisAddress address)
    : DCEntry(owner), _address(address), _stats(stats) {
  TRELLIS_ASSERT(this->_address != 1);
}

DCDirEntry::~DCDirEntry() {}

// ---- DCCacheEntry ----------------------------------------------------------------

DCCacheEntry::DCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block)
    : DCEntry(agent), _block(block) {}

DCCacheEntry::DCCacheEntry(DCComponent* owner, const RefCount::Reference<CacheBlock>& block)
    : DCEntry(owner), _block(block) {}

DCCacheEntry::~DCCacheEntry() {}

// The address is read from the block on every call, not stored.
TrellisAddress DCCacheEntry::Address() const { return _block->GetBlockAddress(); }

}  // namespace DirectoryCoherence
