// Cache transactions: creation on a bank port, the resume stack, start,
// miss handling, finish, the printed form and the report on a transaction
// dropped unfinished; and the three transaction types.
#include "Core/Cache/CacheTransaction.h"

#include <cstdio>
#include <ios>
#include <utility>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheStatsRecorder.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Core/Domain.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// Shared by every cache: each constructor takes the current value and then increments it, so
// numbers run 0, 1, 2… across the run until SetNextTransactionNumber restarts them.
uint64_t CacheTransaction::nextTransactionNumber = 0;

namespace {

// The cycle of the cache's clock domain; it stamps both startCycle and finishCycle, so
// TransactionLatency counts cycles of that domain.
uint64_t CurrentCycleOf(const Cache* cache) { return cache->GetDomain()->CurrentCycle; }

// May return null, so every caller checks before recording.
CacheTransactionMonitor* Monitor() { return GlobalCacheTransactionMonitor::Instance(); }

}  // namespace

// Any value outside the four enumerators falls through the switch to "unknown".
const char* CacheTransactionTypeName(CacheTransaction::Type::CTT_Type t) {
  switch (t) {
    case CacheTransaction::Type::CTT_READ:
      return "read";
    case CacheTransaction::Type::CTT_WRITE:
      return "write";
    case CacheTransaction::Type::CTT_INVALIDATE:
      return "invalidate block";
    case CacheTransaction::Type::CTT_LOAD:
      return "load block";
  }
  return "unknown";
}

// startCycle and finishCycle start at ~0ULL, the mark that IsStarted and IsFinished test. The
// block is fixed here from the address and the port's bank and stays the same for the
// transaction's whole life.
CacheTransaction::CacheTransaction(Cache* aCache, const CacheCallback& aCallback, const Type& type,
                                   TrellisAddress anAddress, const CacheBankPort& port)
    : startCycle(~0ULL),
      finishCycle(~0ULL),
      _hitOrMiss(CT_UNKNOWN_MISS),
      callback(aCallback),
      cache(aCache),
      cacheTransactionType(type),
      address(anAddress),
      bankAccessPort(port),
      block(port.Bank()->GetBlockForAddress(anAddress)),
      transactionNumber(nextTransactionNumber++) {
  // The bank keeps this transaction as the port's active one until FinishTransaction releases the
  // port.
  port.Bank()->SetActiveTransactionForPort(Ref(this));
}

// An empty stack means the transaction finished normally or Abandon cleared it. Anything still
// pending is printed, most recent first, and the run ends.
CacheTransaction::~CacheTransaction() {
  if (resumeStack.empty()) return;
  SimOutput::cerr << "Destroying unfinshed CacheTransaction " << *this << "\n";
  SimOutput::cerr << "Resume stack contains the following entries (top is most recent): " << "\n";
  // Tests before decrementing, so with size 3 the loop visits 2, 1, 0 and stops without the
  // unsigned index wrapping.
  for (std::size_t i = resumeStack.size(); i-- > 0;)
    SimOutput::cerr << "    " << ResumeFnName(resumeStack.at(i)) << "\n";
  SimOutput::cerr.flush();
  SIM_CRASH("Destroyed unfinished CacheTransaction");
}

void CacheTransaction::StartTransaction() {
  // Keeps the transaction alive through this call even if a step drops the last outside reference.
  Ref self(this);
  if (CacheTransactionMonitor* m = Monitor()) m->RecordTransactionStart(ConstRef(this));
  TRELLIS_ASSERT(startCycle == ~0ULL);
  startCycle = CurrentCycleOf(cache);
  // Pushed first so it sits at the bottom of the stack and runs last. On a hit the stack then
  // becomes [FinishTransaction, _NotifyBackingStore].
  PushResumeFn(&CacheTransaction::FinishTransaction);
  if (cacheTransactionType.CanPerform(self)) {
    _hitOrMiss = CT_HIT;
    cacheTransactionType.StartPerform(self);
    return;
  }
  // Miss path: the stack becomes [FinishTransaction, HandleMiss], and the state lock's holder
  // resumes the transaction into HandleMiss.
  _hitOrMiss = CT_UNKNOWN_MISS;
  PushResumeFn(&CacheTransaction::HandleMiss);
  // block is constant for the transaction's life, and self keeps it alive.
  block->WaitForStateLock(self);
}

void CacheTransaction::Abandon() {
  resumeStack.clear();
  // Only a started, unfinished transaction was announced to the monitor, so the matching finish is
  // recorded only then. finishCycle stays ~0ULL.
  if (IsStarted() && !IsFinished()) {
    if (CacheTransactionMonitor* m = Monitor()) m->RecordTransactionFinish(ConstRef(this));
  }
}

void CacheTransaction::Resume() {
  TRELLIS_ASSERT(! resumeStack.empty());
  Ref self(this);
  // Popped before the call, so the step can push its own successors.
  ResumeFn f = resumeStack.pop();
  f(self);
}

// Checks CanPerform again because, while this transaction waited, another may have made the block
// accessible. Only the state lock's holder runs the type's miss handling; any other transaction
// re-queues this step and waits again.
void CacheTransaction::HandleMiss(const CacheTransactionRef& ct) {
  const Type& type = ct->cacheTransactionType;
  if (type.CanPerform(ct)) {
    type.StartPerform(ct);
    return;
  }
  if (ct->block->IsStateLockHolder(ct)) {
    type.HandleMiss(ct);
    return;
  }
  ct->PushResumeFn(&CacheTransaction::HandleMiss);
  ct->block->WaitForStateLock(ct);
}

// Runs once the stack is empty. The finish cycle is stamped before FinishPerform so recorders see
// the latency. The port and the state lock (held only after a miss) are released, and the
// completion callback runs last.
void CacheTransaction::FinishTransaction(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->resumeStack.empty());
  TRELLIS_ASSERT(ctransaction->finishCycle == ~0ULL);
  ctransaction->finishCycle = CurrentCycleOf(ctransaction->cache);
  ctransaction->cacheTransactionType.FinishPerform(ctransaction);
  CacheBankPort port = ctransaction->bankAccessPort;
  port.Bank()->ReleasePort(port);
  if (CacheTransactionMonitor* m = Monitor()) m->RecordTransactionFinish(CacheTransactionConstRef(ctransaction));
  if (ctransaction->block->IsStateLockHolder(ctransaction)) ctransaction->block->ReleaseStateLock(ctransaction);
  if (ctransaction->callback.HasBody()) ctransaction->callback(CacheTransactionConstRef(ctransaction));
}

// Prints, for example, "CacheTransaction[7](read, 0x1f40, …)". showbase adds the 0x prefix, and
// the caller's stream flags are restored afterwards.
void CacheTransaction::Print(std::ostream& os) const {
  std::ios_base::fmtflags flags = os.flags();
  os << std::showbase << "CacheTransaction[" << std::dec << transactionNumber << "]("
     << cacheTransactionType.ToString() << ", " << std::hex << address << ", " << std::dec;
  os.flags(flags);
  os << bankAccessPort << ")";
  os.flags(flags);
}

std::string CacheTransaction::ResumeFnName(ResumeFn f) {
  struct Known {
    ResumeFn fn;
    const char* name;
  };
  static const Known known[] = {
      {&CacheTransaction::FinishTransaction, "CacheTransaction::FinishTransaction"},
      {&CacheTransaction::HandleMiss, "CacheTransaction::HandleMiss"},
      {&CacheXAccessType<false>::_NotifyBackingStore, "CacheXReadType::_NotifyBackingStoreOfLoad"},
      {&CacheXAccessType<false>::_MissHandled, "CacheXReadType::_ReadMissHandled"},
      {&CacheXAccessType<true>::_NotifyBackingStore, "CacheXWriteType::_NotifyBackingStoreOfStore"},
      {&CacheXAccessType<true>::_MissHandled, "CacheXWriteType::_WriteMissHandled"},
      {&CacheBlock::StartLoadBlock, "CacheBlock::StartLoadBlock"},
      {&CacheBlock::StartFlushBlock, "CacheBlock::StartFlushBlock"},
      {&CacheBlock::StartWriteBack, "CacheBlock::StartWriteBack"},
      {&CacheBlock::GetReadAccess, "CacheBlock::GetReadAccess"},
      {&CacheBlock::GetWriteAccess, "CacheBlock::GetWriteAccess"},
      {&CacheBlock::_ContinueFlush, "CacheBlock::_ContinueFlush"},
      {&CacheBlock::_ContinueWriteBack, "CacheBlock::_ContinueWriteBack"},
      {&FixedBackingStore::_FlushComplete, "FixedBackingStore::_FlushComplete"},
      {&FixedBackingStore::_CompleteWriteBack, "FixedBackingStore::_CompleteWriteBack"},
      {&FixedBackingStore::_CompleteLoadBlock, "FixedBackingStore::_CompleteLoadBlock"},
  };
  // Linear search. A step not in the table is reported by its address.
  for (const Known& k : known)
    if (k.fn == f) return k.name;
  char buf[48];
  std::snprintf(buf, sizeof buf, "resume step at %p", reinterpret_cast<void*>(f));
  return buf;
}

// ---------------------------------------------------------------- read and write

template <bool kWrite>
bool CacheXAccessType<kWrite>::CanPerform(const CacheTransactionRef& ct) const {
  if constexpr (kWrite)
    return ct->Block()->CanWrite(ct->Address());
  else
    return ct->Block()->CanRead(ct->Address());
}

template <bool kWrite>
void CacheXAccessType<kWrite>::StartPerform(const CacheTransactionRef& ct) const {
  // Queued above FinishTransaction and reached after the hit latency. It then hands the
  // transaction to the backing store's DoStore or DoLoad.
  ct->PushResumeFn(&CacheXAccessType::_NotifyBackingStore);
  if constexpr (kWrite) {
    ct->Block()->MarkStartWriting();
    ct->TheCache()->ScheduleResumeTransaction(ct, ct->TheCache()->Options()->WriteHitLatency());
  } else {
    ct->Block()->MarkStartReading();
    ct->TheCache()->ScheduleResumeTransaction(ct, ct->TheCache()->Options()->ReadHitLatency());
  }
}

template <bool kWrite>
void CacheXAccessType<kWrite>::FinishPerform(const CacheTransactionRef& ct) const {
  // Clears the reading or writing mark that StartPerform or _MissHandled set, then reports to the
  // cache's recorder.
  if constexpr (kWrite) {
    ct->Block()->MarkFinishWriting();
    ct->TheCache()->RecordWriteTransaction(CacheTransactionConstRef(ct));
  } else {
    ct->Block()->MarkFinishReading();
    ct->TheCache()->RecordReadTransaction(CacheTransactionConstRef(ct));
  }
}

template <bool kWrite>
void CacheXAccessType<kWrite>::HandleMiss(const CacheTransactionRef& ct) const {
  // After the load or access grant completes, _MissHandled runs. A frame not valid for the address
  // must be flushed and reloaded; a valid frame only lacks the read or write permission.
  ct->PushResumeFn(&CacheXAccessType::_MissHandled);
  if (!ct->Block()->IsValidForAddress(ct->Address()))
    _HandleFlushAndLoad(ct);
  else if constexpr (kWrite)
    CacheBlock::GetWriteAccess(ct);
  else
    CacheBlock::GetReadAccess(ct);
}

template <bool kWrite>
std::string CacheXAccessType<kWrite>::ToString() const {
  return CacheTransactionTypeName(TypeID());
}

template <bool kWrite>
void CacheXAccessType<kWrite>::_NotifyBackingStore(const CacheTransactionRef& ct) {
  if constexpr (kWrite)
    ct->TheCache()->BackingStore()->DoStore(ct);
  else
    ct->TheCache()->BackingStore()->DoLoad(ct);
}

template <bool kWrite>
void CacheXAccessType<kWrite>::_MissHandled(const CacheTransactionRef& ct) {
  // Sets the mark that FinishPerform clears. Resume then runs the step below, which in the chain
  // StartTransaction builds is FinishTransaction.
  if constexpr (kWrite)
    ct->Block()->MarkStartWriting();
  else
    ct->Block()->MarkStartReading();
  ct->Resume();
}

// Match the extern declarations in the header, so both bodies are compiled only here.
template class CacheXAccessType<false>;
template class CacheXAccessType<true>;

// ---------------------------------------------------------------- invalidate

bool CacheXInvalidateType::CanPerform(const CacheTransactionRef&) const { return true; }

void CacheXInvalidateType::StartPerform(const CacheTransactionRef& ct) const {
  // Flushes only while holding the block's state lock. FinishTransaction releases the lock because
  // this transaction is then its holder.
  ct->PushResumeFn(&CacheBlock::StartFlushBlock);
  ct->Block()->WaitForStateLock(ct);
}

// No bookkeeping, and invalidations are never reported to the stats recorder.
void CacheXInvalidateType::FinishPerform(const CacheTransactionRef&) const {}

void CacheXInvalidateType::HandleMiss(const CacheTransactionRef&) const {
  // Unreachable while CanPerform is always true.
  SIM_CRASH("CacheXInvalidateType::HandleMiss should never be called");
}

std::string CacheXInvalidateType::ToString() const { return CacheTransactionTypeName(TypeID()); }

// ---------------------------------------------------------------- miss path

void _HandleFlushAndLoad(const CacheTransactionRef& ct) {
  const CacheBlockRef& block = ct->Block();
  // A miss into a valid frame is classified from the widest level down. For example, with 3 free
  // frames in the cache but none in this bank, it is a bank conflict. An invalid frame keeps the
  // miss type StartTransaction set.
  if (block->IsValid()) {
    // The frame holds another block, which is evicted: classify by the free
    // frames counted before anything leaves.
    if (ct->TheCache()->NumFreeBlocks() == 0)
      ct->SetHit(CacheTransaction::CT_CAPACITY_MISS);
    else if (block->GetCacheBank().NumFreeBlocks() == 0)
      ct->SetHit(CacheTransaction::CT_BANK_CONFLICT_MISS);
    else if (block->GetCacheSet().NumFreeBlocks() == 0)
      ct->SetHit(CacheTransaction::CT_SET_CONFLICT_MISS);
    else
      ct->SetHit(CacheTransaction::CT_UNKNOWN_MISS);
  }
  // Queued before the flush starts, so the load follows the flush, and _MissHandled follows the
  // load.
  ct->PushResumeFn(&CacheBlock::StartLoadBlock);
  CacheBlock::StartFlushBlock(ct);
}
