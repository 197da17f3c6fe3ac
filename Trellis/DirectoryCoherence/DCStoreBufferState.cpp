// The definitions of DCStoreBufferState.h. The cache side of coherence mode
// "directory".
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"

#include <iostream>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace DirectoryCoherence {

namespace {

// The completion of one access: the open count goes down first, then the
// store buffer lets the access's responses leave.
class RequestFinisher {
 public:
  // Keeps a raw pointer to the agent's open count, so a finisher must not run after its agent is
  // destroyed.
  RequestFinisher(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                  const RefCount::Reference<const MemoryAccessState>& access, uint32_t* openRequestCount)
      : sb(handler), accessState(access), request(access->request), ptrOpenRequestCount(openRequestCount) {}

  // The finished transaction is ignored; the access to report was captured at start. The assertion
  // stops a completion that arrives with no request open, which would wrap the unsigned count.
  void operator()(const CacheTransactionConstRef&) const {
    TRELLIS_ASSERT(*ptrOpenRequestCount > 0);
    --*ptrOpenRequestCount;
    sb->TransactionReady(accessState);
  }

 private:
  AbstractCoherence::CoherenceTransactionCallbackHandler* sb;
  RefCount::Reference<const MemoryAccessState> accessState;
  RefCount::Reference<const TrellisMemoryRequest> request;
  uint32_t* ptrOpenRequestCount;
};

}  // namespace

DCStoreBufferState::DCStoreBufferState(TrellisNetworkedComponent* sb, DCController& controller,
                                       const std::string& name)
    : AbstractCoherence::StoreBufferState(sb, name),
      DCComponent(controller.GetMonitor()),
      _options(controller.Options()),
      _stats(nullptr),
      _recorder(nullptr),
      _localL1Cache(nullptr),
      _dirController(controller),
      _coherenceEntries(),
      _openRequestCount(0) {
  TRELLIS_ASSERT(_options != __null);
  // One slot per L1 block frame, all null until a frame is first touched; SlotForBlock must always
  // land below this size.
  _coherenceEntries.assign(_options->L1CacheOptions().NumBlocks(), nullptr);
  DCComponent::UseSimulatorOf(controller);
  TRELLIS_ASSERT(Mesh() != __null);
  // Without a store buffer the agent keeps its default location.
  if (sb != nullptr) location = sb->location;
  _localL1Cache = MakeChild<Cache>(&_options->L1CacheOptions(), this, "L1Cache");
  TRELLIS_ASSERT(_localL1Cache != __null);
  // From here on every L1 miss, eviction and permission request calls back into the Do methods
  // below.
  _localL1Cache->SetBackingStore(this);
}

DCStoreBufferState::~DCStoreBufferState() {
  // Entries are deleted before the recorder; the agent made the recorder in SetStats and so owns
  // it.
  DeleteAllEntries();
  delete _recorder;
}

// ---- Networked component ------------------------------------------------------------------

void DCStoreBufferState::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(m.isValid());
  TrellisMessageConstRef msg = UnwrapAndAcceptMessageSafely(m).downcast_or_abort<const TrellisMessage>();
  TRELLIS_ASSERT(msg->value.isValid());
  DCCoherenceValueConstRef value = msg->value.downcast_or_abort<const DCCoherenceValue>();
  // The lookup never creates an entry, so a value for a block that no frame's entry holds ends the
  // run.
  DCCacheEntry* entry = EntryForAddress(value->Address());
  if (entry == nullptr) {
    std::cerr << "FREAK OUT!" << value->ToString() << std::endl;
    SIM_CRASH("entry is NULL");
  }
  entry->Push(value);
}

bool DCStoreBufferState::DoStartCycle() {
  TRELLIS_ASSERT(receivedMessages.empty());
  // Ready messages are sent before entries execute, so messages made by this cycle's execution are
  // not sent by this call.
  SendReadyMessages();
  ExecReadyEntries();
  return true;
}

bool DCStoreBufferState::DoEndCycle() {
  ResetExecdEntries();
  return true;
}

// ---- The coherence interface ---------------------------------------------------------------

void DCStoreBufferState::Initialize() {}

void DCStoreBufferState::StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* storeBuffer,
                                      const RefCount::Reference<const MemoryAccessState>& accessState) {
  TRELLIS_ASSERT(accessState.isValid() && accessState->request.isValid());
  const TrellisMemoryRequest& request = *accessState->request;
  // Only a full store becomes a write; every other accepted request must be a load.
  const bool isStore = request.IsA(Trellis::StoreFullRequest);
  if (!isStore && !request.IsA(Trellis::LoadRequest)) {
    // The three atomic kinds get their own message before the generic one.
    if (request.IsA(Trellis::TestAndSetRequest)) SIM_CRASH("Unhandled request type TestAndSetRequest");
    if (request.IsA(Trellis::CompareAndSwapRequest)) SIM_CRASH("Unhandled request type CompareAndSwapRequest");
    if (request.IsA(Trellis::SwapRequest)) SIM_CRASH("Unhandled request type SwapRequest");
    SIM_CRASH("Invalid memory request");
  }
  // Counted before the access starts: the L1 may finish it (and call the
  // finisher) before the start returns.
  _openRequestCount++;
  // The same callback serves both paths; the L1 starts the access or waits, and the finisher runs
  // when the L1 reports the access finished.
  CacheCallback done(RequestFinisher(storeBuffer, accessState, &_openRequestCount));
  if (isStore)
    _localL1Cache->StartWriteOrWait(request.address, done);
  else
    _localL1Cache->StartReadOrWait(request.address, done);
}

void DCStoreBufferState::Reset() {
  _localL1Cache->Reset();
  DCComponent::Reset();
  // All slots become null, so the next touch of any frame makes a fresh entry; the open count is
  // zeroed without calling any finisher.
  DeleteAllEntries();
  _openRequestCount = 0;
}

// Open requests are not consulted: an agent with accesses in flight but no ready entry reports
// empty.
bool DCStoreBufferState::IsEmpty() { return !HasReadyEntries(); }

bool DCStoreBufferState::Handle(RefCount::Reference<const TrellisMessage> m) {
  ReceiveMessage(m);
  return false;
}

void DCStoreBufferState::SetStats(AbstractCoherence::Stats* stats) {
  TRELLIS_ASSERT(_stats == __null);
  // The stats must be a DCStats: any other type leaves the cast null and trips the next assertion.
  // A new L1StatsRecorder, owned by this agent and deleted in its destructor, then goes into the
  // L1.
  _stats = dynamic_cast<DCStats*>(stats);
  TRELLIS_ASSERT(_stats != __null);
  _recorder = new L1StatsRecorder(_stats, _options);
  _localL1Cache->SetRecorder(_recorder);
}

void DCStoreBufferState::SetOptions(AbstractCoherence::Options* options) {
  // Nothing is taken from the argument; the agent keeps the controller's options and only checks
  // the two are the same object.
  TRELLIS_ASSERT(options == this->_options);
}

// ---- DCComponent ----------------------------------------------------------------------------

void DCStoreBufferState::TransmitMessage(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->SendRequest(m);
}

// ---- The L1's backing store -------------------------------------------------------------------

void DCStoreBufferState::DoFlush(const TransactionRef& t) { EntryForBlock(t->Block())->Flush(t); }
// Each of these makes the frame's entry first if it has none, through EntryForBlock.
void DCStoreBufferState::DoWriteBack(const TransactionRef& t) { EntryForBlock(t->Block())->WriteBack(t); }
void DCStoreBufferState::DoLoadBlock(const TransactionRef& t) { EntryForBlock(t->Block())->LoadBlock(t); }
void DCStoreBufferState::DoGetReadAccess(const TransactionRef& t) { EntryForBlock(t->Block())->GetReadAccess(t); }
void DCStoreBufferState::DoGetWriteAccess(const TransactionRef& t) { EntryForBlock(t->Block())->GetWriteAccess(t); }
void DCStoreBufferState::DoStore(const TransactionRef& t) { EntryForBlock(t->Block())->Store(t); }
void DCStoreBufferState::DoLoad(const TransactionRef& t) { EntryForBlock(t->Block())->Load(t); }

// ---- Entries ------------------------------------------------------------------------------------

DCCacheEntry* DCStoreBufferState::EntryForAddress(uint64_t address) {
  const CacheOptions& o = _options->L1CacheOptions();
  const uint64_t blockAddress = o.BlockAddress(address);
  // Only the frames of the address's bank and set can hold it: their slots
  // share the address's index bits, one per way, in ascending slot order.
  const std::size_t index = o.BlockIndex(address);
  // With 6 index bits, index 5 and 4 ways, the slots tried are 5, 69, 133 and 197; a slot past the
  // vector's end stops the search.
  for (uint32_t way = 0; way < o.NumBlocksPerSet(); way++) {
    const std::size_t slot = (static_cast<std::size_t>(way) << o.NumBlockIndexBits()) | index;
    if (slot >= _coherenceEntries.size()) break;
    DCCacheEntry* e = _coherenceEntries[slot];
    // Entries are matched by block address, so any byte address within the block finds the same
    // entry.
    if (e != nullptr && e->Address() == blockAddress) return e;
  }
  return nullptr;
}

std::size_t DCStoreBufferState::SlotForBlock(const CacheBlock& block) const {
  const CacheOptions& o = _options->L1CacheOptions();
  // This is the same layout EntryForAddress walks: GetBlockSetIndex 2, 6 index bits and index bits
  // 5 give 2 << 6 | 5 = 133.
  return (static_cast<std::size_t>(block.GetBlockSetIndex()) << o.NumBlockIndexBits()) |
         static_cast<std::size_t>((block.GetBlockAddress() & o.BlockIndexMask()) >> o.BlockIndexBaseBit());
}

DCCacheEntry* DCStoreBufferState::EntryForBlock(const BlockRef& block) {
  TRELLIS_ASSERT(block.isValid());
  const std::size_t blockId = SlotForBlock(*block);
  TRELLIS_ASSERT(blockId < _coherenceEntries.size());
  DCCacheEntry*& entry = _coherenceEntries[blockId];
  if (entry == nullptr) {
    // The entry comes from whichever protocol creator the options hold at this moment.
    entry = _options->NewCacheEntry(this, block);
    TRELLIS_ASSERT(__null != entry);
  }
  // A slot stays bound to the frame it was made for; a different block object in the same slot
  // trips this check.
  TRELLIS_ASSERT(entry->Block() == block);
  return entry;
}

void DCStoreBufferState::DeleteAllEntries() {
  for (DCCacheEntry*& e : _coherenceEntries) {
    // Each slot is nulled after deletion, so the destructor after a Reset deletes nothing twice.
    delete e;
    e = nullptr;
  }
}

}  // namespace DirectoryCoherence
