// Main memory below a cache: fixed read and write latencies.
#include "Core/Cache/FixedBackingStore.h"

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/CommandLineOption.h"
#include "Core/OptionLimits.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

FixedBackingStore::Options::Options(Component* parent, const std::string& name) : Component(parent, name) {
  AddOption(CommandLineOption::New(this, &readLatency, "readLatency", "Latency of a read", uint64_t(1000)));
  AddOption(CommandLineOption::New(this, &writeLatency, "writeLatency", "Latency of a write", uint64_t(1000)));
  // A latency becomes a signed 32-bit scheduling delay: refuse what would wrap.
  OptionLimits::RequireScheduleDelay(this, "readLatency", readLatency);
  OptionLimits::RequireScheduleDelay(this, "writeLatency", writeLatency);
}

FixedBackingStore::FixedBackingStore(const Options* anOptions, Component* /*parent*/, const std::string& /*name*/)
    : options(anOptions) {}

// Every wait goes through the owning cache's ScheduleResumeTransaction. When the transaction
// resumes, the completion step pushed just before this call runs.
void FixedBackingStore::_ScheduleResumption(const CacheTransactionRef& ct, uint64_t latency) {
  ct->TheCache()->ScheduleResumeTransaction(ct, latency);
}

// A dirty block waits writeLatency, and then _FlushComplete invalidates it. A clean block is
// invalidated and resumed at once, at no cost.
void FixedBackingStore::DoFlush(const CacheTransactionRef& ct) {
  if (ct->Block()->IsDirty()) {
    ct->PushResumeFn(&FixedBackingStore::_FlushComplete);
    _ScheduleResumption(ct, options->writeLatency);
    return;
  }
  ct->Block()->SetState(CacheBlock::BS_INVALID);
  ct->Resume();
}

void FixedBackingStore::_FlushComplete(const CacheTransactionRef& ct) {
  ct->Block()->SetState(CacheBlock::BS_INVALID);
  ct->Resume();
}

// Waits writeLatency whatever the block's state. Afterwards only the dirty bit is cleared, and the
// block stays valid.
void FixedBackingStore::DoWriteBack(const CacheTransactionRef& ct) {
  ct->PushResumeFn(&FixedBackingStore::_CompleteWriteBack);
  _ScheduleResumption(ct, options->writeLatency);
}

void FixedBackingStore::_CompleteWriteBack(const CacheTransactionRef& ct) {
  ct->Block()->UnsetStateBits(CacheBlock::BS_DIRTY);
  ct->Resume();
}

// After readLatency, SetState gives the block BS_LOADED as its whole state, unlike the bit-setting
// calls below.
void FixedBackingStore::DoLoadBlock(const CacheTransactionRef& ct) {
  ct->PushResumeFn(&FixedBackingStore::_CompleteLoadBlock);
  _ScheduleResumption(ct, options->readLatency);
}

void FixedBackingStore::_CompleteLoadBlock(const CacheTransactionRef& ct) {
  ct->Block()->SetState(CacheBlock::BS_LOADED);
  ct->Resume();
}

// Read access sets both the readable and the writable bit, exactly as write access does, at no
// cost. The block must already be valid.
void FixedBackingStore::DoGetReadAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE);
  ctransaction->Resume();
}

void FixedBackingStore::DoGetWriteAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE);
  ctransaction->Resume();
}

// A store only marks the block dirty. Its writeLatency is paid later, by a flush or a write-back.
void FixedBackingStore::DoStore(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValidForAddress(ctransaction->Address()));
  ctransaction->Block()->SetStateBits(CacheBlock::BS_DIRTY);
  ctransaction->Resume();
}

// A load hit costs no time here; the block only has to hold the address.
void FixedBackingStore::DoLoad(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValidForAddress(ctransaction->Address()));
  ctransaction->Resume();
}
