// The definitions of DCCoherenceMonitor.h. The run-time checker of the
// directory protocols.
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"

#include "Core/Domain.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Util/Assert.h"

namespace DirectoryCoherence {

DCCoherenceMonitor::DCCoherenceMonitor(Component* parent, const std::string& name)
    : ClockedComponent(parent, name), _controller(nullptr) {}

DCCoherenceMonitor::~DCCoherenceMonitor() {}

void DCCoherenceMonitor::SetComponents(DCController* controller, const SBStateVector& sbStates) {
  _controller = controller;
  _sbStates = sbStates;
}

void DCCoherenceMonitor::CheckAddressOnCycleEnd(uint64_t address) {
  _addrsToCheck.insert(address);
  GetDomain()->ScheduleComponent(this, 1);
}

bool DCCoherenceMonitor::DoStartCycle() {
  // With no check installed nothing is checked, and the queued addresses are
  // dropped all the same: kept, they would pile up for the whole run.
  if (_checkFns.empty()) {
    _addrsToCheck.clear();
    return true;
  }
  // The checks run outside any entry, but take the set first so that nothing
  // a check does can change it under the loop.
  AddressSet addresses;
  addresses.swap(_addrsToCheck);
  for (uint64_t address : addresses) CheckAddress(address);
  return true;
}

bool DCCoherenceMonitor::DoReceive(MessageVector* msgs) {
  TRELLIS_ASSERT(msgs->empty());
  return true;
}

bool DCCoherenceMonitor::DoEndCycle() { return true; }

DCDirEntry* DCCoherenceMonitor::DirectoryEntryFor(uint64_t address) const {
  TRELLIS_ASSERT(_controller != nullptr);
  return _controller->EntryForAddress(address);
}

DCCacheEntry* DCCoherenceMonitor::AgentEntryFor(std::size_t agentIndex, uint64_t address) const {
  DCStoreBufferState* sb = _sbStates[agentIndex];
  TRELLIS_ASSERT(sb != nullptr);
  return sb->EntryForAddress(address);
}

void DCCoherenceMonitor::CheckAddress(uint64_t address) const {
  DCDirEntry* dirEntry = DirectoryEntryFor(address);
  DCCacheEntryVector cacheEntries;
  cacheEntries.reserve(_sbStates.size());
  for (std::size_t i = 0; i < _sbStates.size(); ++i) cacheEntries.push_back(AgentEntryFor(i, address));
  for (const DCCoherenceCheckFunctor& fn : _checkFns) fn(dirEntry, cacheEntries);
}

}  // namespace DirectoryCoherence
