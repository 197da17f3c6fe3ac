// Shared helpers of the cache model tests.
#include "CacheTestSupport.h"

#include <sstream>

namespace cachetest {

// Describe copies what the transaction and its block show at call time. `now` is the cycle the
// caller ran in, which may differ from finishCycle. The transaction must have a block, since it is
// dereferenced without a check.
Completion Describe(const CacheTransactionConstRef& t, const std::string& tag, uint64_t now) {
  Completion c;
  c.tag = tag;
  c.number = t->TransactionNumber();
  c.address = t->Address();
  c.type = t->TransactionType().TypeID();
  c.hitOrMiss = t->MissType();
  c.startCycle = t->StartCycle();
  c.finishCycle = t->FinishCycle();
  c.calledInCycle = now;
  CacheBlock::ConstRef b = t->Block();
  c.blockSetIndex = b->GetBlockSetIndex();
  c.blockSetNumber = b->GetCacheSet().GetSetIndex();
  c.blockBank = b->GetCacheBank().BankIndex();
  c.blockState = b->GetState();
  c.text = t->ToString();
  return c;
}

// Recorder entries carry an empty tag and the domain's current cycle.
void RecordingRecorder::RecordReadTransaction(const CacheTransactionConstRef& t) {
  reads.push_back(Describe(t, "", domain->CurrentCycle));
}

void RecordingRecorder::RecordWriteTransaction(const CacheTransactionConstRef& t) {
  writes.push_back(Describe(t, "", domain->CurrentCycle));
}

// Keeping the reference holds the transaction alive until Resume takes it out. The log entry
// reads, for example, "load#7".
void ManualBackingStore::Hold(const char* op, const CacheTransactionRef& ct) {
  log.push_back(std::string(op) + "#" + std::to_string(ct->TransactionNumber()));
  held.push_back(Call{op, ct});
}

void ManualBackingStore::DoFlush(const CacheTransactionRef& ct) { Hold("flush", ct); }
void ManualBackingStore::DoWriteBack(const CacheTransactionRef& ct) { Hold("writeback", ct); }
void ManualBackingStore::DoLoadBlock(const CacheTransactionRef& ct) { Hold("loadblock", ct); }
void ManualBackingStore::DoGetReadAccess(const CacheTransactionRef& ct) { Hold("getread", ct); }
void ManualBackingStore::DoGetWriteAccess(const CacheTransactionRef& ct) { Hold("getwrite", ct); }
void ManualBackingStore::DoStore(const CacheTransactionRef& ct) { Hold("store", ct); }
void ManualBackingStore::DoLoad(const CacheTransactionRef& ct) { Hold("load", ct); }

void ManualBackingStore::Resume(std::size_t index) {
  // The call is copied before erase, because erase destroys the held element. `at` throws
  // std::out_of_range for a bad index. For example, with held [loadblock#3, store#4], Resume(1)
  // sets BS_DIRTY on #4's block and leaves #3 at index 0.
  Call c = held.at(index);
  held.erase(held.begin() + static_cast<std::ptrdiff_t>(index));
  const CacheBlockRef& b = c.transaction->Block();
  if (c.operation == "flush") b->SetState(CacheBlock::BS_INVALID);
  if (c.operation == "writeback") b->UnsetStateBits(CacheBlock::BS_DIRTY);
  if (c.operation == "loadblock")
    b->SetState(CacheBlock::BS_LOADED);
  if (c.operation == "getread" || c.operation == "getwrite")
    b->SetStateBits(CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE);
  if (c.operation == "store") b->SetStateBits(CacheBlock::BS_DIRTY);
  // The block's state is changed before the transaction resumes, so the cache continues with the
  // updated block.
  c.transaction->Resume();
}

// Entries are joined by single spaces; an empty log gives "".
std::string ManualBackingStore::Log() const {
  std::string s;
  for (const std::string& e : log) s += (s.empty() ? "" : " ") + e;
  return s;
}

// Initialize comes before the children are made and Finalize after the store and recorder are
// attached. The store and recorder are owned here, not by the domain.
CacheWorld::CacheWorld(const OptionList& kv, const std::string& policy) : pending(0) {
  sim.reset(new Domain(MakeOptions(kv), "sim"));
  sim->Initialize();
  options = MakeChild<CacheOptions>(sim.get(), "cacheOptions", policy);
  storeOptions = MakeChild<FixedBackingStore::Options>(sim.get(), "memory");
  store.reset(new FixedBackingStore(storeOptions, sim.get(), "memoryStore"));
  cache = MakeChild<Cache>(options, sim.get(), "cache");
  cache->SetBackingStore(store.get());
  recorder.reset(new RecordingRecorder(sim.get()));
  cache->SetRecorder(recorder.get());
  sim->Finalize();
}

CacheWorld::~CacheWorld() {
  // The domain deletes its tree latest first: the cache (it cuts off what is
  // still in flight), then the monitor (it holds the transactions it lists),
  // then the options; the store and the recorder, which the cache used, go
  // after it.
  sim.reset();
}

// `pending` counts callbacks handed out but not yet called. Each callback decrements it once. It
// captures this, so the world must outlive the cache's callbacks.
CacheCallback CacheWorld::Record(const std::string& tag) {
  ++pending;
  return CacheCallback([this, tag](const CacheTransactionConstRef& t) {
    completions.push_back(Describe(t, tag, sim->CurrentCycle));
    --pending;
  });
}

// The loop does nothing if cycle c has already been reached.
void CacheWorld::RunTo(Cycle c) {
  while (sim->CurrentCycle < c) sim->DoCycle();
}

void CacheWorld::Step(unsigned n) {
  for (unsigned i = 0; i < n; ++i) sim->DoCycle();
}

// The bound ends the loop even with accesses still pending, so a stuck access cannot hang the
// test.
void CacheWorld::RunUntilIdle(Cycle bound) {
  while (pending > 0 && sim->CurrentCycle < bound) sim->DoCycle();
}

// Returns the earliest completion with the tag. Pointers stay valid because appending to a deque
// does not move existing elements.
const Completion* CacheWorld::Find(const std::string& tag) const {
  for (const Completion& c : completions)
    if (c.tag == tag) return &c;
  return nullptr;
}

std::string CacheWorld::Order() const {
  std::string s;
  for (const Completion& c : completions) s += (s.empty() ? "" : " ") + c.tag;
  return s;
}

// Only the set the address maps to is searched. The first frame valid for the address is returned
// as a raw pointer.
CacheBlock::Ptr CacheWorld::FrameHolding(TrellisAddress a) const {
  for (const CacheBlockRef& b : SetOf(a).GetBlockVector())
    if (b->IsValidForAddress(a)) return b.get();
  return nullptr;
}

// The cache picks the bank and the options pick the set index within it.
CacheSet& CacheWorld::SetOf(TrellisAddress a) const {
  return cache->BankForAddress(a).GetSet(options->SetIndexForAddress(a));
}

}  // namespace cachetest
