// The definitions of Probabilistic.h. The Probabilistic directory protocol
// (the row "Probabilistic" of DirectoryProtocolTable.cpp).
#include "Trellis/DirectoryCoherence/Probabilistic.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Core/Cache/CacheBlock.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SeededTwister.h"
#include "Util/SimOutput.h"

namespace ProbabilisticCoherence {

namespace {

// The frame state the protocol gives a block: readable and writable, never
// BS_VALID, so that the L1 asks the protocol again on the next access.
constexpr uint8_t kProbablyValidState = CacheBlock::BS_READABLE | CacheBlock::BS_WRITABLE;

// Ends the run for a request-network message whose type the receiving entry has no event for;
// std::abort keeps the function from returning if SIM_CRASH does.
[[noreturn]] void InvalidMessageType(int type, TrellisAddress address) {
  SIM_CRASH("Invalid message type %d in directory request queue for address 0x%llx", type,
            static_cast<unsigned long long>(address));
  std::abort();
}

}  // namespace

// ---- Options and the generator ------------------------------------------------------

ProbabilisticCoherenceOptions::ProbabilisticCoherenceOptions(Component* parent)
    : Component(parent, "prob"), _l1HitProbability(0.8), _hitBound(0), _engine(), _draws(0) {
  AddOption(&_l1HitProbability, "l1HitProbability", "Probability that an L1 access hits in the cache", 0.8);
  // The probability is checked here, once, because IsL1Hit reads only the bound derived from it.
  const double p = _l1HitProbability;
  // A probability outside [0, 1] (NaN included) is bad input: refuse it now.
  const char* broken = nullptr;
  if (!(p >= 0)) broken = "p >= 0";
  else if (!(p <= 1)) broken = "p <= 1";
  if (broken != nullptr) {
    SimOutput::PrintError("Illegal value %g for option -%s/l1HitProbability: the probability must satisfy %s\n", p,
                          FullName().c_str(), broken);
    std::fflush(nullptr);
    std::exit(1);
  }
  // The bound scales p onto the full 32-bit range that IsL1Hit draws from. For example, p = 0.8
  // gives 3435973836, and p = 1 gives 4294967295, which every draw meets.
  _hitBound = p * 4294967295.0;
  SeededTwister::Set(_engine);
}

ProbabilisticCoherenceOptions::~ProbabilisticCoherenceOptions() {}

// A draw u hits when u is at or below the bound. With p = 0.8 that is about 80% of the 2^32
// equally likely values.
bool ProbabilisticCoherenceOptions::IsL1Hit() {
  // With p = 0 nothing is drawn and _draws is not counted, so the engine's sequence does not
  // advance.
  if (_l1HitProbability == 0) return false;
  ++_draws;
  const uint32_t u = static_cast<uint32_t>(_engine());
  return static_cast<double>(u) <= _hitBound;
}

// ---- Action functions ---------------------------------------------------------------------

namespace {

// Builds a request for the entry's block, addressed only to the entry's directory. Any earlier
// destinations are cleared first.
bool CacheSendReq(DCEntry& e, RequestMessage& m) {
  ProbabilisticCacheEntry& entry = static_cast<ProbabilisticCacheEntry&>(e);
  m.address = entry.Address();
  m.type = REQ;
  m.sender = entry.Component();
  m.destination.clear();
  m.destination.insert(entry.Directory());
  return true;
}

bool CacheSendAck(DCEntry& e, RequestMessage& m) {
  // Fills every field as for a request, then overwrites only the type.
  CacheSendReq(e, m);
  m.type = ACK;
  return true;
}

// Answers the request at the head of the queue by sending DATA back to that request's sender
// alone.
bool DirSendData(DCEntry& e, RequestMessage& out, const RequestMessage& in) {
  out.address = e.Address();
  out.type = DATA;
  out.sender = e.Component();
  out.destination.clear();
  out.destination.insert(in.sender);
  return true;
}

void CacheStoreTransaction(DCEntry& e, const CacheTransactionMessage& m) {
  static_cast<ProbabilisticCacheEntry&>(e).StoreTransaction(m.ctransaction);
}

// The entry's own frame, which is the frame of its stored transaction.
void CacheMarkBlockValid(DCEntry& e) {
  // Uses the frame state that is readable and writable but not BS_VALID, so the next access to the
  // block consults the protocol again.
  static_cast<DCCacheEntry&>(e).Block()->SetState(kProbablyValidState);
}

void CacheResumeTransaction(DCEntry& e) { static_cast<ProbabilisticCacheEntry&>(e).ResumeTransaction(); }

}  // namespace

// ---- Entries ----------------------------------------------------------------------------------

ProbabilisticDirEntry::ProbabilisticDirEntry(DCController* controller, TrellisAddress address)
    : DCDirEntry(controller, address) {}

ProbabilisticDirEntry::ProbabilisticDirEntry(DCComponent* owner, DirectoryCoherence::DCCacheBlockStats* stats,
                                             TrellisAddress address)
    : DCDirEntry(owner, stats, address) {}

ProbabilisticDirEntry::~ProbabilisticDirEntry() {}

// Only the request network is read, and only REQ or ACK is accepted; any other type ends the run.
// Nothing happens when no message is ready.
void ProbabilisticDirEntry::HandleOneEvent() {
  if (!IsReady(_networkId)) return;
  const RequestMessage& m = Peek<RequestMessage>(_networkId);
  if (m.type == REQ) Handle(_eventREQ);
  else if (m.type == ACK) Handle(_eventACK);
  else InvalidMessageType(m.type, Address());
}

namespace {
// The default directory of a cache entry is its agent's directory controller; a null agent fails
// the assertion.
DCComponent* DirectoryOf(DCStoreBufferState* agent) {
  TRELLIS_ASSERT(agent != nullptr);
  // The controller's entries are changed through the messages it receives;
  // the agent keeps only a read-only view of it.
  return const_cast<DCController*>(&agent->DirectoryController());
}
}  // namespace

ProbabilisticCacheEntry::ProbabilisticCacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block,
                                                 ProbabilisticCoherenceOptions* options)
    : DCCacheEntry(agent, block), _options(options), _directory(DirectoryOf(agent)) {}

ProbabilisticCacheEntry::ProbabilisticCacheEntry(DCComponent* owner, DCComponent* directory,
                                                 const CacheBlockRef& block, ProbabilisticCoherenceOptions* options)
    : DCCacheEntry(owner, block), _options(options), _directory(directory) {}

ProbabilisticCacheEntry::~ProbabilisticCacheEntry() {}

// A message from the directory is handled before the L1's own trigger. The trigger's content is
// not consulted: any ready trigger raises Access, whatever event its message carries.
void ProbabilisticCacheEntry::HandleOneEvent() {
  if (IsReady(_networkId)) {
    const RequestMessage& m = Peek<RequestMessage>(_networkId);
    if (m.type != DATA) InvalidMessageType(m.type, Address());
    Handle(_eventDATA);
  } else if (IsReady(_triggersId)) {
    Handle(_eventAccess);
  }
}

void ProbabilisticCacheEntry::Flush(const CacheTransactionRef& ctransaction) {
  // Flushing needs no protocol traffic: the frame is invalidated and the L1 continues at once.
  ctransaction->Block()->SetState(CacheBlock::BS_INVALID);
  ctransaction->Resume();
}

void ProbabilisticCacheEntry::WriteBack(const CacheTransactionRef& /*ctransaction*/) {
  SIM_CRASH("I'm pretty sure this method should never be called: ProbabilisticCacheEntry::WriteBack");
}

// On a simulated hit the block is filled locally and no message is sent. On a miss, a trigger
// carrying the transaction is pushed and the entry runs. The Access transition then stores the
// transaction and sends REQ, and the DATA reply resumes it.
void ProbabilisticCacheEntry::LoadBlock(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(_options != nullptr);
  if (_options->IsL1Hit()) {
    const CacheBlockRef& block = ctransaction->Block();
    // A hit path fills a frame the L1 holds invalid for this address; the asserts check that
    // precondition.
    TRELLIS_ASSERT(block->IsInvalid());
    TRELLIS_ASSERT(block->IsAddressInBlock(ctransaction->Address()));
    ctransaction->SetHit(CacheTransaction::CT_HIT);
    block->SetState(kProbablyValidState);
    ctransaction->Resume();
    return;
  }
  ctransaction->SetHit(CacheTransaction::CT_UNKNOWN_MISS);
  CacheTransactionMessage m;
  m.address = Address();
  m.ctransaction = ctransaction;
  // The message's event is left unset, because HandleOneEvent raises Access for any trigger.
  Push(DirectoryCoherence::DCCoherenceValue::Create<CacheTransactionMessage>(_triggersId, m));
  Exec();
}

// The block must already be valid; only the readable bit is added to its state.
void ProbabilisticCacheEntry::GetReadAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_READABLE);
  ctransaction->Resume();
}

// As with read access, the frame must be valid and only the writable bit is added.
void ProbabilisticCacheEntry::GetWriteAccess(const CacheTransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_WRITABLE);
  ctransaction->Resume();
}

void ProbabilisticCacheEntry::Store(const CacheTransactionRef& ctransaction) {
  // Store and Load both invalidate the frame before resuming, so the next access to the block goes
  // through LoadBlock again.
  ctransaction->Block()->SetState(CacheBlock::BS_INVALID);
  ctransaction->Resume();
}

void ProbabilisticCacheEntry::Load(const CacheTransactionRef& ctransaction) {
  ctransaction->Block()->SetState(CacheBlock::BS_INVALID);
  ctransaction->Resume();
}

void ProbabilisticCacheEntry::StoreTransaction(const CacheTransactionRef& ctransaction) {
  // At most one transaction may wait per entry. A second miss on the entry before its DATA arrives
  // fails this assertion.
  TRELLIS_ASSERT(_storedTransaction.isNull());
  TRELLIS_ASSERT(ctransaction.isValid());
  _storedTransaction = ctransaction;
}

void ProbabilisticCacheEntry::ResumeTransaction() {
  TRELLIS_ASSERT(_storedTransaction.isValid());
  CacheTransactionRef t = _storedTransaction;
  // The store is emptied before Resume, so a Resume that leads back into StoreTransaction finds it
  // empty.
  _storedTransaction = CacheTransactionRef();
  t->Resume();
}

// ---- Declarations ----------------------------------------------------------------------------

namespace {
// Checks that the entry under description is a ProbabilisticEntry, so the creators can set its
// network ids and events.
ProbabilisticEntry* UnderDescription(DirectoryCoherence::DCEntry* entry) {
  ProbabilisticEntry* mentry = dynamic_cast<ProbabilisticEntry*>(entry);
  TRELLIS_ASSERT(mentry != __null);
  return mentry;
}
}  // namespace

void ProbabilisticEntryCreator::DeclareNetworks() {
  ProbabilisticEntry* mentry = UnderDescription(_entry);
  // Both networks are declared here, and the actions below look them up by name. "network" carries
  // REQ, DATA and ACK; "trigger" carries the L1's own requests.
  mentry->_networkId = DeclareNetwork("network");
  mentry->_triggersId = DeclareNetwork("trigger");
}

// The protocol has a single state, so every transition below starts and ends in ProbablyValid.
void ProbabilisticEntryCreator::DeclareStates() { (void)DeclareState("ProbablyValid", "The only state"); }

void ProbabilisticEntryCreator::DeclareEvents() {
  ProbabilisticEntry* mentry = UnderDescription(_entry);
  mentry->_eventREQ = DeclareEvent("REQ", "A request event; response is DATA");
  mentry->_eventDATA = DeclareEvent("DATA", "A data event; response is ACK");
  mentry->_eventACK = DeclareEvent("ACK", "An acknowledgement of DATA");
  mentry->_eventAccess = DeclareEvent("Access", "A data-access event in the cache; triggers a REQ");
}

DirectoryCoherence::DCEntryCreator::StateRef ProbabilisticEntryCreator::InitialState() {
  return State("ProbablyValid");
}

DCDirEntry* ProbabilisticDirEntryCreator::NewDCDirEntry(DCController* controller, TrellisAddress address) {
  return new ProbabilisticDirEntry(controller, address);
}

void ProbabilisticDirEntryCreator::DeclareActions() {
  const NetworkId network = Network("network");
  DeclareAction("d", "d_sendData", "Send data to a cache",
                PeekAndSendFn<RequestMessage, RequestMessage>(&DirSendData, network, network));
  DeclareAction("i", "i_popNetworkQueue", "Remove a message from the network queue", PopFn(network));
}

void ProbabilisticDirEntryCreator::DeclareConstraints() {}

void ProbabilisticDirEntryCreator::DeclareTransitions() {
  // A REQ is answered with DATA before it is popped, because DirSendData reads the sender from the
  // peeked request.
  DeclareTransition(State("ProbablyValid"), Event("REQ"), State("ProbablyValid"),
                    Action("d_sendData") + Action("i_popNetworkQueue"), StateMachine::NO_CONSTRAINTS);
  // An ACK only leaves the queue; the directory keeps no record of which caches hold the block.
  DeclareTransition(State("ProbablyValid"), Event("ACK"), State("ProbablyValid"), Action("i_popNetworkQueue"),
                    StateMachine::NO_CONSTRAINTS);
}

DCCacheEntry* ProbabilisticCacheEntryCreator::NewDCCacheEntry(DCStoreBufferState* agent,
                                                              const CacheBlockRef& block) {
  return new ProbabilisticCacheEntry(agent, block, _options);
}

void ProbabilisticCacheEntryCreator::DeclareActions() {
  const NetworkId network = Network("network");
  const NetworkId trigger = Network("trigger");
  DeclareAction("a", "a_accessBlock", "Handle a cache miss", SendFn<RequestMessage>(&CacheSendReq, network));
  DeclareAction("b", "b_sendDataAck", "ACK received data", SendFn<RequestMessage>(&CacheSendAck, network));
  DeclareAction("c", "c_markBlockValid", "Mark the cache block as valid", &CacheMarkBlockValid);
  DeclareAction("i", "i_popNetworkQueue", "Remove a message from the network queue", PopFn(network));
  DeclareAction("j", "j_popTriggerQueue", "Remove a message from the trigger queue", PopFn(trigger));
  DeclareAction("s", "s_storeTransaction", "Store away the transaction that invoked the current action",
                PeekFn<CacheTransactionMessage>(&CacheStoreTransaction, trigger));
  DeclareAction("t", "t_resumeTransaction", "Resume the stored transaction", &CacheResumeTransaction);
}

void ProbabilisticCacheEntryCreator::DeclareConstraints() {}

void ProbabilisticCacheEntryCreator::DeclareTransitions() {
  // s_storeTransaction must peek the trigger before j_popTriggerQueue removes it. Otherwise the
  // transaction waiting on the miss would be lost.
  DeclareTransition(State("ProbablyValid"), Event("Access"), State("ProbablyValid"),
                    Action("s_storeTransaction") + Action("a_accessBlock") + Action("j_popTriggerQueue"),
                    StateMachine::NO_CONSTRAINTS);
  // The frame is marked and DATA acknowledged before the stored transaction resumes, so the L1
  // sees the block readable and writable.
  DeclareTransition(State("ProbablyValid"), Event("DATA"), State("ProbablyValid"),
                    Action("c_markBlockValid") + Action("b_sendDataAck") + Action("t_resumeTransaction") +
                        Action("i_popNetworkQueue"),
                    StateMachine::NO_CONSTRAINTS);
}

// ---- Creator function and registration ----------------------------------------------------

namespace {

// The protocol adds no checks to the coherence monitor.
void _AddChecksToMonitor(DirectoryCoherence::DCCoherenceMonitor* /*monitor*/) {}

}  // namespace

const DirectoryCoherence::DirectoryCoherenceCreator* MakeProtocol(DirectoryCoherence::DCOptions* options) {
  // The hit probability lives in a child component of the directory options; the cache creator
  // hands it to each cache entry it makes.
  ProbabilisticCoherenceOptions* prob = MakeChild<ProbabilisticCoherenceOptions>(options);
  DirectoryCoherence::DCEntryCreator* cacheCreator = new ProbabilisticCacheEntryCreator(prob);
  DirectoryCoherence::DCEntryCreator* dirCreator = new ProbabilisticDirEntryCreator();
  return new DirectoryCoherence::DirectoryCoherenceCreator(dirCreator, cacheCreator, &_AddChecksToMonitor);
}

}  // namespace ProbabilisticCoherence
