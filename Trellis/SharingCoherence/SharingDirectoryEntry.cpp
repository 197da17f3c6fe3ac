// The definitions of SharingDirectoryEntry.h. The sharing directory's record
// of one line.
#include "Trellis/SharingCoherence/SharingDirectoryEntry.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SharingCoherence {

// Prints as "<name, message>", using "none" for a missing store-buffer state and leaving the
// message out when it is empty.
void DirectoryEntry::Waiter::Print(std::ostream& os) const {
  os << "<" << (first != nullptr ? first->Name() : std::string("none")) << ", ";
  if (second.isValid()) os << second->ToString();
  os << ">";
}

// A new line starts INVALID, with no owner, no sharers and no waiters.
DirectoryEntry::DirectoryEntry(uint64_t anAddress)
    : state(INVALID), writeOwner(nullptr), readSharers(), address(anAddress), currentWaiter(), waiters() {}

DirectoryEntry::~DirectoryEntry() {}

// The conditions are stated as the run reports them when they break.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
void DirectoryEntry::ChangeState(State s) {
  // INVALID may be left only for a read or a write transaction.
  if (state == INVALID)
    TRELLIS_ASSERT((s == READ_TRANSACTION_PENDING || s == WRITE_TRANSACTION_PENDING) &&
                   "an INVALID line starts only a read or a write transaction");
  // Each change must go from a quiet state to a busy one, or from busy to quiet, so two busy or
  // two quiet states in a row assert. The && pairs bind before ||, which is why the parentheses
  // warning is silenced.
  TRELLIS_ASSERT((IsBusyState(s) && IsQuietState(state) || IsQuietState(s) && IsBusyState(state)) &&
                 "a line's state alternates between quiet and busy");
  state = s;
}
#pragma GCC diagnostic pop

// A linear search over the sharers.
bool DirectoryEntry::isASharer(const StoreBufferState* b) const {
  return std::find(readSharers.begin(), readSharers.end(), b) != readSharers.end();
}

// Requires that the state is not already a sharer and that the line has no owner.
void DirectoryEntry::AddSharer(StoreBufferState* b) {
  TRELLIS_ASSERT(!isASharer(b) && "a sharer cannot be added twice");
  TRELLIS_ASSERT(writeOwner == nullptr && "a line with an owner takes no sharer");
  readSharers.push_back(b);
}

// Removes every copy of b; if b is not a sharer, nothing changes.
void DirectoryEntry::RemoveSharer(const StoreBufferState* b) {
  readSharers.erase(std::remove(readSharers.begin(), readSharers.end(), b), readSharers.end());
}

// Checks only for sharers, so it replaces any current owner, and passing nullptr clears the owner.
void DirectoryEntry::SetOwner(StoreBufferState* b) {
  TRELLIS_ASSERT(!HasSharers() && "a line with sharers takes no owner");
  writeOwner = b;
}

// An owner and sharers never coexist, and the state must be either busy or quiet.
void DirectoryEntry::Sanity() const {
  TRELLIS_ASSERT(InBusyState() || InQuietState());
  TRELLIS_ASSERT(writeOwner == __null || readSharers.empty());
}

// Returns a static name; a value outside the enum falls through to the assertion.
const char* DirectoryEntry::StateToString(State s) {
  switch (s) {
    case INVALID:
      return "INVALID";
    case READY:
      return "READY";
    case WRITE_TRANSACTION_PENDING:
      return "WRITE_TRANSACTION_PENDING";
    case READ_TRANSACTION_PENDING:
      return "READ_TRANSACTION_PENDING";
    case SHARED_INVALIDATES_PENDING:
      return "SHARED_INVALIDATES_PENDING";
    case ONE_SHARED_INVALIDATE_PENDING:
      return "ONE_SHARED_INVALIDATE_PENDING";
    case EXCLUSIVE_INVALIDATES_PENDING:
      return "EXCLUSIVE_INVALIDATES_PENDING";
    case EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING:
      return "EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING";
    case DEMOTION_TRANSACTION_PENDING:
      return "DEMOTION_TRANSACTION_PENDING";
  }
  TRELLIS_ASSERT(0 && "not a directory state");
}

// Prints the hex address, then owner, state, current waiter, and the waiters and sharers each with
// a count; std::dec makes those counts decimal.
void DirectoryEntry::Print(std::ostream& os) const {
  os << std::hex << address << std::dec;
  os << " writeOwner = " << (writeOwner != nullptr ? writeOwner->Name() : std::string("nil"));
  os << " state = " << StateToString(state);
  os << " working = ";
  currentWaiter.Print(os);
  os << " waiters = " << waiters.size() << "[ ";
  for (std::size_t i = 0; i < waiters.size(); ++i) {
    if (i != 0) os << ", ";
    waiters[i].Print(os);
  }
  os << " ]";
  os << " sharers = " << readSharers.size() << "[";
  for (const StoreBufferState* s : readSharers) os << s->Name() << ", ";
  os << "]\n";
}

}  // namespace SharingCoherence
