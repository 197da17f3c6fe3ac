// Block frames: state bits, the state lock and its hand-over, the drain of
// hits before a flush, and the steps that hand a transaction to the backing
// store.
#include "Core/Cache/CacheBlock.h"

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/EvictionPolicy.h"
#include "Util/Assert.h"

// The frame starts invalid at address 0 with no holder, and no state change is recorded here, so
// building a frame leaves the set's free-frame count untouched.
CacheBlock::CacheBlock(const CacheOptions* anOptions, CacheSet& set, uint32_t aBlockId)
    : options(anOptions),
      blockAddress(0),
      mySet(set),
      blockId(aBlockId),
      numReaders(0),
      numWriters(0),
      isWaitingForNoReaders(false),
      isWaitingForNoWriters(false),
      state(BS_INVALID) {}

CacheBlock::~CacheBlock() {}

bool CacheBlock::IsAddressInBlock(TrellisAddress a) const {
  // blockAddress is stored already masked by SetBlockAddress, so only the byte offset is ignored:
  // with 64-byte blocks, 0x1234 matches a frame holding 0x1200.
  return (a & options->BlockAddressMask()) == blockAddress;
}

CacheBank& CacheBlock::GetCacheBank() const { return mySet.Bank(); }

Cache& CacheBlock::GetCache() const { return mySet.Bank().GetCache(); }

uint32_t CacheBlock::GetBlockIndex() const { return options->BlockIndex(blockAddress); }

uint32_t CacheBlock::GetBlockIdentifier() const {
  // For example, with 3 block index bits, block index 5 and way 2 give 5 | 2 << 3 = 21.
  return GetBlockIndex() | (blockId << options->NumBlockIndexBits());
}

void CacheBlock::SetBlockAddress(TrellisAddress a) { blockAddress = a & options->BlockAddressMask(); }

void CacheBlock::RecordStateChange(uint8_t oldState, uint8_t newState) {
  // The XOR keeps only the bits that change, so only BS_VALID transitions move the set's count:
  // 0x0F to 0x0E frees a frame, while 0x07 to 0x03 returns here.
  if (((oldState ^ newState) & BS_VALID) == 0) return;
  if (newState & BS_VALID)
    mySet.DecrementFreeBlocks();
  else
    mySet.IncrementFreeBlocks();
}

void CacheBlock::MarkStartReading() {
  TRELLIS_ASSERT(this->state & BS_READABLE);
  ++numReaders;
}

void CacheBlock::MarkFinishReading() {
  TRELLIS_ASSERT(this->numReaders > 0);
  // Keep this frame alive across the resumption below (it may reset the
  // cache); the set holds it too, normally.
  Ref self(this);
  // The policy sees the use when the hit finishes, before the count drops and before any holder is
  // resumed.
  mySet.EvictionPolicy()->MarkUse(self);
  --numReaders;
  // Only the last reader resumes the holder, and only if no writer drain is still pending;
  // otherwise the last writer does.
  if (numReaders == 0 && isWaitingForNoReaders) {
    isWaitingForNoReaders = false;
    if (!isWaitingForNoWriters) {
      // A local reference keeps the holder alive, and the call target fixed, even if the resumed
      // code reassigns stateLockHolder.
      CacheTransactionRef holder = stateLockHolder;
      holder->Resume();
    }
  }
}

void CacheBlock::MarkStartWriting() {
  TRELLIS_ASSERT(this->state & BS_WRITABLE);
  ++numWriters;
}

void CacheBlock::MarkFinishWriting() {
  TRELLIS_ASSERT(this->numWriters > 0);
  Ref self(this);
  mySet.EvictionPolicy()->MarkUse(self);
  --numWriters;
  if (numWriters == 0 && isWaitingForNoWriters) {
    isWaitingForNoWriters = false;
    if (!isWaitingForNoReaders) {
      CacheTransactionRef holder = stateLockHolder;
      holder->Resume();
    }
  }
}

// A new holder has asked for no drain yet, so stale wait flags are cleared; the holder resumes
// synchronously, inside the caller's call.
void CacheBlock::_GrantLock(const CacheTransactionRef& ct) {
  stateLockHolder = ct;
  isWaitingForNoReaders = false;
  isWaitingForNoWriters = false;
  ct->Resume();
}

void CacheBlock::WaitForStateLock(const CacheTransactionRef& ctransaction) {
  // A transaction asking again for a lock it holds would queue behind itself and never be granted.
  TRELLIS_ASSERT((ctransaction != this->stateLockHolder));
  // A held lock queues the request at the back; a free one is granted, and the requester resumed,
  // before this returns.
  if (stateLockHolder.isValid()) {
    stateLockWaiters.push_back(ctransaction);
    return;
  }
  _GrantLock(ctransaction);
}

void CacheBlock::ReleaseStateLock(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction == this->stateLockHolder);
  if (stateLockWaiters.empty()) {
    stateLockHolder = CacheTransactionRef();
    return;
  }
  std::size_t chosen = 0;
  // On a valid frame, the oldest waiter for the block it holds goes first: with waiters [A on
  // another block, B on this block], B is granted and A stays at the front; on an invalid frame
  // the oldest waiter wins.
  if (IsValid()) {
    for (std::size_t i = 0; i < stateLockWaiters.size(); ++i) {
      if (IsAddressInBlock(stateLockWaiters[i]->Address())) {
        chosen = i;
        break;
      }
    }
  }
  CacheTransactionRef next = stateLockWaiters[chosen];
  stateLockWaiters.erase(stateLockWaiters.begin() + static_cast<std::ptrdiff_t>(chosen));
  _GrantLock(next);
}

void CacheBlock::WaitForNoWriters(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(this->IsStateLockHolder(ctransaction));
  // Clearing BS_WRITABLE first stops new writes, since MarkStartWriting asserts it; the writes in
  // progress then drain, and the last one resumes the holder.
  UnsetStateBits(BS_WRITABLE);
  if (numWriters == 0) {
    ctransaction->Resume();
    return;
  }
  isWaitingForNoWriters = true;
}

void CacheBlock::WaitForNoReadersOrWriters(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(this->IsStateLockHolder(ctransaction));
  UnsetStateBits(BS_READABLE | BS_WRITABLE);
  // Both flags are set before the check, so the holder resumes here only when both counts are
  // already zero; otherwise whichever count reaches zero last resumes it.
  if (numWriters > 0) isWaitingForNoWriters = true;
  if (numReaders > 0) isWaitingForNoReaders = true;
  if (!isWaitingForNoWriters && !isWaitingForNoReaders) ctransaction->Resume();
}

void CacheBlock::StartFlushBlock(const CacheTransactionRef& ctransaction) {
  const CacheBlockRef& block = ctransaction->Block();
  TRELLIS_ASSERT(block->IsStateLockHolder(ctransaction));
  // An invalid frame has nothing to flush, so the transaction goes straight to its next step.
  if (block->IsInvalid()) {
    ctransaction->Resume();
    return;
  }
  // The step is pushed before the drain because the drain can resume the transaction
  // synchronously; that resumption then runs DoFlush.
  ctransaction->PushResumeFn(&CacheBlock::_ContinueFlush);
  block->WaitForNoReadersOrWriters(ctransaction);
}

void CacheBlock::_ContinueFlush(const CacheTransactionRef& ct) {
  ct->TheCache()->BackingStore()->DoFlush(ct);
}

void CacheBlock::StartWriteBack(const CacheTransactionRef& ctransaction) {
  const CacheBlockRef& block = ctransaction->Block();
  // A clean frame needs no write-back; otherwise only writers are drained, so reads may go on
  // during the write-back.
  if (!block->IsDirty()) {
    ctransaction->Resume();
    return;
  }
  TRELLIS_ASSERT(block->IsStateLockHolder(ctransaction));
  ctransaction->PushResumeFn(&CacheBlock::_ContinueWriteBack);
  block->WaitForNoWriters(ctransaction);
}

void CacheBlock::_ContinueWriteBack(const CacheTransactionRef& ct) {
  ct->TheCache()->BackingStore()->DoWriteBack(ct);
}

void CacheBlock::StartLoadBlock(const CacheTransactionRef& ctransaction) {
  const CacheBlockRef& block = ctransaction->Block();
  TRELLIS_ASSERT(block->IsStateLockHolder(ctransaction));
  TRELLIS_ASSERT(! block->IsValid());
  // The new block address is set before the load, so the backing store sees the frame's new block
  // while the frame is still invalid.
  block->SetBlockAddress(ctransaction->Address());
  ctransaction->TheCache()->BackingStore()->DoLoadBlock(ctransaction);
}

void CacheBlock::GetReadAccess(const CacheTransactionRef& ct) {
  ct->TheCache()->BackingStore()->DoGetReadAccess(ct);
}

void CacheBlock::GetWriteAccess(const CacheTransactionRef& ct) {
  ct->TheCache()->BackingStore()->DoGetWriteAccess(ct);
}

void CacheBlock::Reset() {
  // Recording first gives a valid frame's slot back to the set's free count; waiters and the
  // holder are dropped without being resumed.
  RecordStateChange(state, BS_INVALID);
  state = BS_INVALID;
  stateLockWaiters.clear();
  stateLockHolder = CacheTransactionRef();
  numReaders = 0;
  numWriters = 0;
  isWaitingForNoReaders = false;
  isWaitingForNoWriters = false;
}
