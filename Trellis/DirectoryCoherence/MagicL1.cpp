// The definitions of MagicL1.h. The MagicL1 directory protocol (the row
// "MagicL1" of DirectoryProtocolTable.cpp).
#include "Trellis/DirectoryCoherence/MagicL1.h"

#include "Core/Cache/CacheBlock.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace MagicL1Coherence {

void MagicL1DirEntry::HandleOneEvent() { SIM_CRASH("MagicL1DirEntry shouldn't receive any events"); }

void MagicL1CacheEntry::HandleOneEvent() { SIM_CRASH("MagicL1CacheEntry shouldn't receive any events"); }

// Even a block carrying BS_DIRTY is dropped here: nothing goes to a directory or an L2, so its
// data leaves the model.
void MagicL1CacheEntry::Flush(const CacheTransactionRef& ctransaction) {
  ctransaction->Block()->SetState(CacheBlock::BS_INVALID);
  ctransaction->Resume();
}

void MagicL1CacheEntry::WriteBack(const CacheTransactionRef& /*ctransaction*/) {
  SIM_CRASH("I'm pretty sure this method should never be called: MagicL1CacheEntry::WriteBack");
}

// The frame must be empty and must cover the requested address. One SetState gives it every
// permission, so a later GetReadAccess or GetWriteAccess adds bits it already has.
void MagicL1CacheEntry::LoadBlock(const CacheTransactionRef& ctransaction) {
  const CacheBlockRef& block = ctransaction->Block();
  TRELLIS_ASSERT(block->IsInvalid());
  TRELLIS_ASSERT(block->IsAddressInBlock(ctransaction->Address()));
  block->SetState(CacheBlock::BS_LOADED);
  ctransaction->Resume();
}

void MagicL1CacheEntry::GetReadAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_READABLE);
  ctransaction->Resume();
}

void MagicL1CacheEntry::GetWriteAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_WRITABLE);
  ctransaction->Resume();
}

// Store and Load finish within the call. The dirty bit only marks the frame, and Flush later
// discards it unsent.
void MagicL1CacheEntry::Store(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_DIRTY);
  ctransaction->Resume();
}

void MagicL1CacheEntry::Load(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Resume();
}

// The returned state handle is dropped. InitialState finds the state again by name, so the two
// strings must stay equal.
void MagicL1EntryCreator::DeclareStates() { (void)DeclareState("Valid", "The only state"); }

DirectoryCoherence::DCEntryCreator::StateRef MagicL1EntryCreator::InitialState() { return State("Valid"); }

DCDirEntry* MagicL1DirEntryCreator::NewDCDirEntry(DCController* controller, TrellisAddress address) {
  return new MagicL1DirEntry(controller, address);
}

DCCacheEntry* MagicL1CacheEntryCreator::NewDCCacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block) {
  return new MagicL1CacheEntry(agent, block);
}

namespace {

// No check is added: the same block may be valid in several L1s here, so the monitor has nothing
// to enforce.
void _AddChecksToMonitor(DirectoryCoherence::DCCoherenceMonitor* /*monitor*/) {}

}  // namespace

// The options are not read, since the protocol adds no option components. Each call allocates both
// entry creators and a new creator, passing the directory creator first.
const DirectoryCoherence::DirectoryCoherenceCreator* MakeProtocol(DirectoryCoherence::DCOptions* /*options*/) {
  DirectoryCoherence::DCEntryCreator* cacheCreator = new MagicL1CacheEntryCreator();
  DirectoryCoherence::DCEntryCreator* dirCreator = new MagicL1DirEntryCreator();
  return new DirectoryCoherence::DirectoryCoherenceCreator(dirCreator, cacheCreator, &_AddChecksToMonitor);
}

}  // namespace MagicL1Coherence
