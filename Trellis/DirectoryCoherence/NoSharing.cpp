// The definitions of NoSharing.h. The NoSharing directory protocol
// (directory mode's default, the row "NoSharing" of
// DirectoryProtocolTable.cpp).
#include "Trellis/DirectoryCoherence/NoSharing.h"

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheCallback.h"
#include "Core/Cache/CacheTransaction.h"
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace NoSharingDirectoryCoherence {

using DirectoryCoherence::CacheCallbackToEntry;
using DirectoryCoherence::DCCacheBlockStats;
using DirectoryCoherence::DCCacheEntryVector;
using DirectoryCoherence::DCCoherenceCheckFunctor;
using DirectoryCoherence::DCCoherenceMonitor;
using DirectoryCoherence::DCCoherenceValue;
using DirectoryCoherence::DCComponentSet;
using DirectoryCoherence::DCEntryCreator;
using DirectoryCoherence::DCOptions;
using DirectoryCoherence::DirectoryCoherenceCreator;
using DirectoryCoherence::operator|;

// ---- The caches among the components ---------------------------------------------

namespace {

// The default agent set. A component is a cache agent exactly when it is a DCStoreBufferState, and
// its entry for an address comes from that store buffer.
class StoreBufferAgents : public NoSharingCacheAgents {
 public:
  bool IsCacheAgent(DCComponent* component) const override {
    return dynamic_cast<DCStoreBufferState*>(component) != nullptr;
  }
  DCCacheEntry* EntryForAddress(DCComponent* agent, TrellisAddress address) const override {
    DCStoreBufferState* sb = dynamic_cast<DCStoreBufferState*>(agent);
    // A component that is not a store buffer yields null instead of an entry;
    // DirSendInvalidateToOwner then records no sharing miss for it.
    return sb == nullptr ? nullptr : sb->EntryForAddress(address);
  }
};

const StoreBufferAgents theStoreBufferAgents;
// This is the pointer Current reads. Install replaces it, so every later call to Current, from
// either side of the protocol, sees the new set.
const NoSharingCacheAgents* theCacheAgents = &theStoreBufferAgents;

// The message a directory message or a cache message starts from: the
// entry's block, one destination.
RequestMessage& FillRequest(RequestMessage& out, TrellisAddress address, CoherenceRequestType type,
                            DCComponent* sender, DCComponent* destination, MessageSizeType size) {
  out.address = address;
  out.type = type;
  out.sender = sender;
  // Clearing first means a reused message ends up with exactly one destination, the one given
  // here.
  out.destination.clear();
  out.destination.insert(destination);
  out.msgSize = size;
  return out;
}

// The value at the head of a queue leaves the queue for good: the entry
// forgets it was handled, then pops it.
template <typename Entry>
void PopForgetting(DCEntry& entry, NetworkId network) {
  // The cast is not checked. Entry must be the entry's real class, which holds because each
  // creator passes its own entry type.
  Entry& e = static_cast<Entry&>(entry);
  // The value is forgotten while still at the head, since after Pop it can no longer be peeked.
  e.ForgetValue(e.PeekVal(network));
  e.Pop(network);
}

}  // namespace

const NoSharingCacheAgents& NoSharingCacheAgents::Current() { return *theCacheAgents; }

void NoSharingCacheAgents::Install(const NoSharingCacheAgents* agents) {
  // A null argument restores the store-buffer agents rather than leaving no agent set.
  theCacheAgents = agents == nullptr ? &theStoreBufferAgents : agents;
}

// ---- Shared declaration ---------------------------------------------------------------

void NoSharingEntryCreator::DeclareNetworks() {
  // Both entry kinds derive from NoSharingEntry, so one declaration serves both. The two ids are
  // kept on the entry because HandleOneEvent and the actions find their queues through
  // RequestNetworkId and TriggerNetworkId.
  NoSharingEntry* mentry = dynamic_cast<NoSharingEntry*>(_entry);
  TRELLIS_ASSERT(mentry != __null);
  const NetworkId request = DeclareNetwork(requestNetwork);
  const NetworkId trigger = DeclareNetwork(triggerNetwork);
  mentry->SetNetworkIds(request, trigger);
}

void NoSharingEntryCreator::DeclareActions() {
  // y is bound to no function, so heading every transition's action list with it changes nothing
  // the machine does.
  DeclareAction("y", "y_diisplayEntry", "Display the entry state information", StateMachine::NO_ACTION);
}

// ---- Directory entry ------------------------------------------------------------------

NoSharingDirEntry::NoSharingDirEntry(DCController* controller, TrellisAddress address)
    : DCDirEntry(controller, address),
      NoSharingEntry(),
      _home(controller),
      _l2(controller->L2Cache()),
      _owner(controller),
      _waiters(),
      _invalidationSent(false) {}

// This constructor takes the home, stats and L2 directly rather than from a controller. As in the
// other constructor, the owner starts as the home, matching the initial state MemOwned.
NoSharingDirEntry::NoSharingDirEntry(DCComponent* home, DCCacheBlockStats* stats, TrellisAddress address, Cache* l2)
    : DCDirEntry(home, stats, address),
      NoSharingEntry(),
      _home(home),
      _l2(l2),
      _owner(home),
      _waiters(),
      _invalidationSent(false) {}

NoSharingDirEntry::~NoSharingDirEntry() {}

void NoSharingDirEntry::SetInvalidationSent() {
  // At most one INV is outstanding per owner. DirSendInvalidateToOwner tests the flag before
  // setting it, and only DirClearOwner and DirNextOwner, which change the owner, clear it.
  TRELLIS_ASSERT(!_invalidationSent);
  _invalidationSent = true;
}

void NoSharingDirEntry::HandleOneEvent() {
  const NetworkId trigger = TriggerNetworkId();
  const NetworkId request = RequestNetworkId();
  // The trigger queue is served first, so a PUT_Done from a finished L2 write is handled before
  // any new request. Each call handles at most one value.
  if (IsReady(trigger)) {
    HandleValue(PeekVal(trigger));
    // A copy: the transition pops the value that holds the event.
    const StateMachine::Event event = Peek<TriggerMessage>(trigger).event;
    Handle(event);
    return;
  }
  // Only GET, PUT and DATA_ACK are directory events. INV, DATA and WB_ACK travel the same request
  // network towards caches, and any of them here ends the run.
  if (IsReady(request)) {
    HandleValue(PeekVal(request));
    const RequestMessage& in = Peek<RequestMessage>(request);
    StateMachine::Event event;
    switch (in.type) {
      case GET:
        event = _eventGET;
        break;
      case PUT:
        event = _eventPUT;
        break;
      case DATA_ACK:
        event = _eventDATA_Ack;
        break;
      default:
        SIM_CRASH("Invalid message type %d in directory request queue for address 0x%llx", static_cast<int>(in.type),
                  static_cast<unsigned long long>(Address()));
    }
    Handle(event);
  }
}

// ---- Directory actions and constraints ------------------------------------------------

namespace {

// These casts are unchecked. They are used only by actions and constraints that the directory
// creator declares, whose entries are NoSharingDirEntry.
NoSharingDirEntry& Dir(DCEntry& entry) { return static_cast<NoSharingDirEntry&>(entry); }
const NoSharingDirEntry& Dir(const DCEntry& entry) { return static_cast<const NoSharingDirEntry&>(entry); }

// a: the acknowledgement of a PUT goes to its sender, as if from it.
bool DirSendWritebackAck(DCEntry& entry, RequestMessage& out, const RequestMessage& in_msg) {
  // No PUT transition has a SenderIsOwner constraint, so this assertion is what limits PUTs to the
  // current owner.
  TRELLIS_ASSERT(in_msg.sender == static_cast<NoSharingDirEntry&>(entry).Owner());
  FillRequest(out, entry.Address(), WB_ACK, in_msg.sender, in_msg.sender, MSGSZ_WritebackControl);
  return true;
}

// b: one INV per owner; counts the invalidation and the front waiter's
// sharing miss.
bool DirSendInvalidateToOwner(DCEntry& theEntry, RequestMessage& out) {
  NoSharingDirEntry& entry = Dir(theEntry);
  TRELLIS_ASSERT(!entry.IsMemOwner());
  // Returns false with out unfilled when an INV is already outstanding. For example, an owner
  // invalidated on DATA_Ack with waiters gets no second INV when a further GET arrives in
  // CacheOwned.
  if (entry.IsInvalidationSent()) return false;
  entry.SetInvalidationSent();
  FillRequest(out, entry.Address(), INV, entry.Home(), entry.Owner(), MSGSZ_RequestControl);
  DCCacheBlockStats* stats = entry.StatsPtr();
  if (stats != nullptr) {
    stats->RecordInvalidation();
    // The front waiter is the cache DirNextOwner makes owner next, so it is the one charged with
    // the sharing miss.
    if (!entry.Waiters().empty()) {
      DCComponent* requester = entry.Waiters().front();
      NoSharingCacheEntry* cacheEntry = dynamic_cast<NoSharingCacheEntry*>(
          NoSharingCacheAgents::Current().EntryForAddress(requester, entry.Address()));
      // A waiter whose GET is outstanding holds its fill in its entry;
      // without one there is no access to charge the miss to.
      if (cacheEntry != nullptr && cacheEntry->GetStoredTransaction().isValid()) {
        stats->RecordSharingMiss(requester, entry.Owner(),
                                 RefCount::Reference<const CacheTransaction>(cacheEntry->GetStoredTransaction().get()));
      }
    }
  }
  return true;
}

// c: memory owns the block again.
void DirClearOwner(DCEntry& theEntry, const TriggerMessage& in_msg) {
  NoSharingDirEntry& entry = Dir(theEntry);
  // This runs on PUT_Done with no waiters. DirWriteBackData set the originator to the PUT's
  // sender, which must still be the owner.
  TRELLIS_ASSERT(entry.Owner() == in_msg.originator);
  entry.ClearInvalidationSent();
  entry.SetOwner(entry.Home());
}

// The L2 read for the owner has completed: DATA to the owner of now.
void DirSendDataToOwnerFinish(DCEntry& theEntry) {
  NoSharingDirEntry& entry = Dir(theEntry);
  RequestMessage out;
  FillRequest(out, entry.Address(), DATA, entry.Home(), entry.Owner(), MSGSZ_ResponseData);
  // The owner is read when the L2 read completes, not when it started. In both transitions that
  // use d, n has already made the front waiter the owner.
  entry.SendMessage<RequestMessage>(entry.RequestNetworkId(), out, 0);
}

// d: reads the block from the L2; DATA leaves when the read completes.
void DirSendDataToOwner(DCEntry& theEntry) {
  NoSharingDirEntry& entry = Dir(theEntry);
  // The callback holds the entry by raw pointer, so the entry must still exist when the L2 read
  // completes.
  CacheCallbackToEntry finish(&DirSendDataToOwnerFinish);
  DCEntry* target = &theEntry;
  entry.L2()->StartReadOrWait(entry.Address(), CacheCallback([finish, target](const CacheTransactionConstRef& t) {
                                finish(*target, t);
                              }));
}

// n: the front waiter becomes the owner.
void DirNextOwner(DCEntry& theEntry) {
  NoSharingDirEntry& entry = Dir(theEntry);
  // n follows p in the MemOwned GET transition and needs HasWaiters on PUT_Done, so the queue is
  // not empty here. For example, in MemOwned a GET from cache A pushes A, pops it at once as
  // owner, reads the L2 for it and moves to MemToCache.
  TRELLIS_ASSERT(! entry.Waiters().empty());
  entry.ClearInvalidationSent();
  entry.SetOwner(entry.Waiters().front());
  entry.Waiters().pop_front();
}

// p: the requester joins the wait queue.
void DirPushWaiter(DCEntry& theEntry, const RequestMessage& in_msg) {
  // Only cache agents may wait; a GET from any other component fails this assertion.
  TRELLIS_ASSERT(NoSharingCacheAgents::Current().IsCacheAgent(in_msg.sender));
  Dir(theEntry).Waiters().push_back(in_msg.sender);
}

// The L2 write of a write-back has completed: PUT_Done, handled at once
// unless the entry has run in this cycle.
void DirWriteBackDataFinish(DCEntry& theEntry, const TriggerMessage& out_msg) {
  NoSharingDirEntry& entry = Dir(theEntry);
  TRELLIS_ASSERT(out_msg.originator == entry.Owner());
  // Pushing on the trigger network puts PUT_Done ahead of any queued request, since HandleOneEvent
  // serves triggers first.
  entry.Push(DCCoherenceValue::Create<TriggerMessage>(entry.TriggerNetworkId(), out_msg));
  entry.Exec();
}

// r: writes the returned block into the L2.
void DirWriteBackData(DCEntry& theEntry, const RequestMessage& in_msg) {
  // The trigger is built now and captured by value, so its event and originator last until the L2
  // write completes. The owner cannot change meanwhile, because WritingBack only queues GETs.
  TRELLIS_ASSERT(in_msg.sender == static_cast<NoSharingDirEntry &>(theEntry).Owner());
  NoSharingDirEntry& entry = Dir(theEntry);
  TriggerMessage trigger;
  trigger.address = entry.Address();
  trigger.originator = in_msg.sender;
  trigger.event = entry.EventPUT_Done();
  CacheCallbackToEntry finish([trigger](DCEntry& e) { DirWriteBackDataFinish(e, trigger); });
  DCEntry* target = &theEntry;
  entry.L2()->StartWriteOrWait(entry.Address(), CacheCallback([finish, target](const CacheTransactionConstRef& t) {
                                 finish(*target, t);
                               }));
}

// zz: the request goes back into the queue for later, unhandled.
void DirRecycleRequest(DCEntry& theEntry) {
  NoSharingDirEntry& entry = Dir(theEntry);
  // The value is marked unhandled before Recycle, so it is treated as new when seen again. This
  // handles a PUT arriving in MemToCache: it waits until DATA_Ack has moved the entry to
  // CacheOwned, where PUT has a transition.
  entry.UnhandleValue(entry.PeekVal(entry.RequestNetworkId()));
  entry.Recycle(entry.RequestNetworkId());
}

// Read by the HasWaiters constraint to choose between the paired DATA_Ack transitions and the
// paired PUT_Done transitions.
bool DirHasWaiters(DCEntry& entry) { return !Dir(entry).Waiters().empty(); }

// Compares the peeked request's sender with the owner. GETs in MemToCache and CacheOwned are taken
// only when this is false.
bool DirSenderIsOwner(const DCEntry& entry, const RequestMessage& in_msg) {
  return in_msg.sender == Dir(entry).Owner();
}

}  // namespace

// ---- Directory machine ----------------------------------------------------------------

DCDirEntry* NoSharingDirDirectoryCreator::NewDCDirEntry(DCController* controller, TrellisAddress address) {
  return new NoSharingDirEntry(controller, address);
}

void NoSharingDirDirectoryCreator::DeclareStates() {
  // MemToCache lasts from the L2 read for a new owner until that owner's DATA_Ack.
  DeclareState("MemOwned", "Owned by memory");
  DeclareState("CacheOwned", "Owned by a cache");
  DeclareState("WritingBack", "Owned by a cache, writeback in progress");
  DeclareState("MemToCache", "Owned by memory, transfering to a cache");
}

void NoSharingDirDirectoryCreator::DeclareEvents() {
  NoSharingDirEntry* mentry = dynamic_cast<NoSharingDirEntry*>(_entry);
  TRELLIS_ASSERT(mentry != __null);
  // Event handles are stored on the entry so HandleOneEvent maps message types to events without
  // looking them up by name.
  mentry->_eventGET = DeclareEvent("GET", "A GET arrives");
  mentry->_eventPUT = DeclareEvent("PUT", "A PUT arrives");
  mentry->_eventPUT_Done = DeclareEvent("PUT_Done", "A PUT_Done arrives");
  mentry->_eventPASS = DeclareEvent("PASS", "Instruction to pass block to next waiting cache");
  mentry->_eventDATA_Ack = DeclareEvent("DATA_Ack", "DATA_ack");
}

void NoSharingDirDirectoryCreator::DeclareActions() {
  NoSharingEntryCreator::DeclareActions();
  // Network fetches the ids that DeclareNetworks gave these names.
  const NetworkId request = Network(requestNetwork);
  const NetworkId trigger = Network(triggerNetwork);
  DeclareAction("a", "a_sendWriteBackAck", "Tell the cache that the memory received its writeback",
                PeekAndSendFn<RequestMessage, RequestMessage>(&DirSendWritebackAck, request, request));
  DeclareAction("b", "b_sendInvalidate", "Tell the owner cache to invalidate the block",
                SendFn<RequestMessage>(&DirSendInvalidateToOwner, request));
  DeclareAction("c", "c_clearOwner", "Make memory the owner of the block",
                PeekFn<TriggerMessage>(&DirClearOwner, trigger));
  DeclareAction("d", "d_sendData", "Send data to the owner cache", &DirSendDataToOwner);
  DeclareAction("n", "n_nextOwner", "Make the head of the wait queue the owner, and pop said queue", &DirNextOwner);
  DeclareAction("p", "p_pushWaiter", "Push the sender onto the wait queue",
                PeekFn<RequestMessage>(&DirPushWaiter, request));
  DeclareAction("r", "r_receiveData", "Receive data from a cache", PeekFn<RequestMessage>(&DirWriteBackData, request));
  // i and j forget the head value before popping it. zz instead unhandles it and keeps it queued.
  DeclareAction("i", "i_popRequestQueue", "Pop the request queue",
                [request](DCEntry& e) { PopForgetting<NoSharingDirEntry>(e, request); });
  DeclareAction("j", "j_popTriggerQueue", "Pop the trigger queue",
                [trigger](DCEntry& e) { PopForgetting<NoSharingDirEntry>(e, trigger); });
  DeclareAction("zz", "zz_recycleRequest", "Recycle a request for later", &DirRecycleRequest);
}

void NoSharingDirDirectoryCreator::DeclareConstraints() {
  DeclareConstraint("HasWaiters", "True iff the block has waiters", &DirHasWaiters);
  DeclareConstraint("SenderIsOwner", "True if the sender of the request owns the block",
                    PeekPredicate<RequestMessage>(&DirSenderIsOwner, Network(requestNetwork)));
}

// A full handoff: in CacheOwned with owner A, a GET from B pushes B and sends A an INV. A's PUT
// moves to WritingBack. PUT_Done, with B waiting, makes B owner and sends it DATA in MemToCache,
// and B's DATA_Ack returns the entry to CacheOwned.
void NoSharingDirDirectoryCreator::DeclareTransitions() {
  const ActionRef y = Action("y_diisplayEntry");
  const ActionRef a = Action("a_sendWriteBackAck");
  const ActionRef b = Action("b_sendInvalidate");
  const ActionRef c = Action("c_clearOwner");
  const ActionRef d = Action("d_sendData");
  const ActionRef n = Action("n_nextOwner");
  const ActionRef p = Action("p_pushWaiter");
  const ActionRef r = Action("r_receiveData");
  const ActionRef i = Action("i_popRequestQueue");
  const ActionRef j = Action("j_popTriggerQueue");
  const ActionRef zz = Action("zz_recycleRequest");
  const ConstraintRef hasWaiters = Constraint("HasWaiters");
  const ConstraintRef senderIsOwner = Constraint("SenderIsOwner");
  const ConstraintRef none = StateMachine::NO_CONSTRAINTS;

  DeclareTransition(State("MemOwned"), Event("GET"), State("MemToCache"), y + p + n + d + i, none);
  DeclareTransition(State("MemToCache"), Event("DATA_Ack"), State("CacheOwned"), y + i, !hasWaiters);
  // GETs that arrived during MemToCache were only queued. With waiters present, the new owner is
  // invalidated as soon as it acknowledges, so the waiters get their turn.
  DeclareTransition(State("MemToCache"), Event("DATA_Ack"), State("CacheOwned"), y + b + i, hasWaiters);
  DeclareTransition(State("MemToCache"), Event("PUT"), zz, none);
  DeclareTransition(State("MemToCache"), Event("GET"), y + p + i, !senderIsOwner);
  DeclareTransition(State("CacheOwned"), Event("GET"), y + p + b + i, !senderIsOwner);
  // No INV here: the owner is already returning the block, and PUT_Done hands it to the front
  // waiter.
  DeclareTransition(State("WritingBack"), Event("GET"), y + p + i, none);
  DeclareTransition(State("CacheOwned"), Event("PUT"), State("WritingBack"), y + a + r + i, none);
  // With waiters, the block goes straight to the next cache without passing through MemOwned.
  DeclareTransition(State("WritingBack"), Event("PUT_Done"), State("MemToCache"), y + n + d + j, hasWaiters);
  DeclareTransition(State("WritingBack"), Event("PUT_Done"), State("MemOwned"), y + c + j, !hasWaiters);
}

DCEntryCreator::StateRef NoSharingDirDirectoryCreator::InitialState() { return State("MemOwned"); }

// ---- Cache entry ----------------------------------------------------------------------

NoSharingCacheEntry::NoSharingCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block)
    : DCCacheEntry(agent, block),
      NoSharingEntry(),
      _directory(const_cast<DCController*>(&agent->DirectoryController())),
      _storedTransaction() {}

// This constructor takes the directory directly rather than from the store buffer's directory
// controller.
NoSharingCacheEntry::NoSharingCacheEntry(DCComponent* owner, const RefCount::Reference<CacheBlock>& block,
                                         DCComponent* directory)
    : DCCacheEntry(owner, block), NoSharingEntry(), _directory(directory), _storedTransaction() {}

NoSharingCacheEntry::~NoSharingCacheEntry() {}

void NoSharingCacheEntry::HandleOneEvent() {
  // The request queue is served first, the reverse of the directory, so a directory message is
  // handled before a new request from the L1.
  const NetworkId request = RequestNetworkId();
  const NetworkId trigger = TriggerNetworkId();
  if (IsReady(request)) {
    HandleValue(PeekVal(request));
    const RequestMessage& in = Peek<RequestMessage>(request);
    StateMachine::Event event;
    switch (in.type) {
      case INV:
        event = _eventInvalidate;
        break;
      case DATA:
        event = _eventData;
        break;
      case WB_ACK:
        event = _eventWBAck;
        break;
      default:
        SIM_CRASH("Invalid message type %d in directory request queue for address 0x%llx", static_cast<int>(in.type),
                  static_cast<unsigned long long>(Address()));
    }
    Handle(event);
    return;
  }
  if (IsReady(trigger)) {
    HandleValue(PeekVal(trigger));
    const StateMachine::Event event = Peek<CacheTransactionMessage>(trigger).event;
    Handle(event);
  }
}

void NoSharingCacheEntry::RaiseEvent(const StateMachine::Event& event, const TransactionRef& transaction) {
  // Each L1 request becomes a trigger value carrying its transaction, so it passes through the
  // same state machine as directory messages before Exec is called.
  CacheTransactionMessage m;
  m.address = Address();
  m.event = event;
  m.ctransaction = transaction;
  Push(DCCoherenceValue::Create<CacheTransactionMessage>(TriggerNetworkId(), m));
  Exec();
}

// An L1 flush raises Evict, whose transition sends a PUT and keeps the flush waiting until WB_ACK.
void NoSharingCacheEntry::Flush(const TransactionRef& transaction) { RaiseEvent(_eventEvict, transaction); }

void NoSharingCacheEntry::WriteBack(const TransactionRef& /*transaction*/) {
  SIM_CRASH("I'm pretty sure this method should never be called.");
}

// An L1 fill raises Access; its transaction waits in the entry until DATA arrives.
void NoSharingCacheEntry::LoadBlock(const TransactionRef& transaction) { RaiseEvent(_eventAccess, transaction); }

void NoSharingCacheEntry::GetReadAccess(const TransactionRef& /*transaction*/) {
  // CacheReceiveData sets BS_LOADED, which gives the valid block read and write permission
  // together, so the L1 has no reason to ask.
  SIM_CRASH("Method should never be invoked!  In NoSharingCoherence, valid blocks should never be unreadable");
}

void NoSharingCacheEntry::GetWriteAccess(const TransactionRef& /*transaction*/) {
  SIM_CRASH(
      "Method should never be invoked!  In NoSharingCoherence, valid blocks that aren't being evicted should never be "
      "writable");
}

void NoSharingCacheEntry::Store(const TransactionRef& ctransaction) {
  // Stores and loads finish locally. The later PUT carries writeback data whether or not the dirty
  // bit is set.
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Block()->SetStateBits(CacheBlock::BS_DIRTY);
  ctransaction->Resume();
}

void NoSharingCacheEntry::Load(const TransactionRef& ctransaction) {
  TRELLIS_ASSERT(ctransaction->Block()->IsValid());
  ctransaction->Resume();
}

void NoSharingCacheEntry::StoreTransaction(const TransactionRef& transaction) {
  // One transaction per entry at a time. s stores it on Access (only from Invalid) and on Evict
  // (only from Valid), and t empties the slot on Data or WritebackAck.
  TRELLIS_ASSERT(_storedTransaction.isNull());
  _storedTransaction = transaction;
}

void NoSharingCacheEntry::ResumeTransaction() {
  // With no stored transaction this does nothing.
  if (_storedTransaction.isNull()) return;
  TransactionRef t = _storedTransaction;
  // The slot is emptied before Resume, so a StoreTransaction reached from within Resume finds it
  // empty.
  _storedTransaction = TransactionRef();
  t->Resume();
}

// ---- Cache actions ----------------------------------------------------------------------

namespace {

NoSharingCacheEntry& CacheEntry(DCEntry& entry) { return static_cast<NoSharingCacheEntry&>(entry); }

bool CacheIssueGET(DCEntry& theEntry, RequestMessage& out) {
  NoSharingCacheEntry& entry = CacheEntry(theEntry);
  // The sender is the L1's component, which the directory queues as a waiter and later sends DATA
  // or INV to.
  FillRequest(out, entry.Address(), GET, entry.Component(), entry.Directory(), MSGSZ_RequestControl);
  return true;
}

bool CacheIssuePUT(DCEntry& theEntry, RequestMessage& out) {
  NoSharingCacheEntry& entry = CacheEntry(theEntry);
  // A PUT always carries the writeback data size, clean or dirty.
  FillRequest(out, entry.Address(), PUT, entry.Component(), entry.Directory(), MSGSZ_WritebackData);
  return true;
}

// r: the block arrives: valid, readable, writable, clean; DATA_ACK.
bool CacheReceiveData(DCEntry& theEntry, RequestMessage& out, const RequestMessage& in_msg) {
  NoSharingCacheEntry& entry = CacheEntry(theEntry);
  TRELLIS_ASSERT(entry.Address() == in_msg.Address());
  const CacheBlock::Ref& block = entry.Block();
  TRELLIS_ASSERT(block->IsInvalid());
  // The DATA_ACK filled next is what moves the directory from MemToCache to CacheOwned.
  block->SetState(CacheBlock::BS_LOADED);
  FillRequest(out, entry.Address(), DATA_ACK, entry.Component(), entry.Directory(), MSGSZ_RequestControl);
  return true;
}

// d: the L1 invalidates the frame; its flush raises Evict.
void CacheInvalidateBlock(DCEntry& theEntry) {
  NoSharingCacheEntry& entry = CacheEntry(theEntry);
  // The empty callback is enough: the cache's invalidation calls Flush on this entry, and the
  // Evict it raises carries the block through WritingBack.
  entry.Block()->GetCache().StartInvalidateOrWait(entry.Address(), CacheCallback());
}

// Used on WB_ACK, after the PUT, so the frame stays valid until the directory has acknowledged the
// writeback.
void CacheMarkBlockInvalid(DCEntry& theEntry) { CacheEntry(theEntry).Block()->SetState(CacheBlock::BS_INVALID); }

void CacheStoreTransaction(DCEntry& theEntry, const CacheTransactionMessage& in_msg) {
  CacheEntry(theEntry).StoreTransaction(in_msg.ctransaction);
}

void CacheResumeTransaction(DCEntry& theEntry) { CacheEntry(theEntry).ResumeTransaction(); }

void CacheUnhandleRequestValue(DCEntry& theEntry) {
  NoSharingCacheEntry& entry = CacheEntry(theEntry);
  // This only marks the head unhandled. zz pairs it with zy's recycle, matching the directory's
  // zz.
  entry.UnhandleValue(entry.PeekVal(entry.RequestNetworkId()));
}

}  // namespace

// ---- Cache machine ------------------------------------------------------------------------

DCCacheEntry* NoSharingCacheEntryCreator::NewDCCacheEntry(DCStoreBufferState* agent,
                                                          const RefCount::Reference<CacheBlock>& block) {
  return new NoSharingCacheEntry(agent, block);
}

void NoSharingCacheEntryCreator::DeclareStates() {
  DeclareState("Invalid", "Invalid block");
  DeclareState("Valid", "Valid block");
  DeclareState("LoadingBlock", "moving from Invalid to Valid");
  DeclareState("WritingBack", "moving from Valid to Invalid");
}

void NoSharingCacheEntryCreator::DeclareEvents() {
  NoSharingCacheEntry* mentry = dynamic_cast<NoSharingCacheEntry*>(_entry);
  TRELLIS_ASSERT(mentry != __null);
  mentry->_eventAccess = DeclareEvent("Access", "Access data request");
  mentry->_eventEvict = DeclareEvent("Evict", "Block eviction");
  mentry->_eventInvalidate = DeclareEvent("Invalidate", "Invalidation message from the directory");
  mentry->_eventData = DeclareEvent("Data", "Received a data message; responder has sahred copy");
  mentry->_eventWBAck = DeclareEvent("WritebackAck", "Writeback OK from directory");
}

void NoSharingCacheEntryCreator::DeclareActions() {
  NoSharingEntryCreator::DeclareActions();
  const NetworkId request = Network(requestNetwork);
  const NetworkId trigger = Network(triggerNetwork);
  DeclareAction("b", "b_issueGET", "Issue GET", SendFn<RequestMessage>(&CacheIssueGET, request));
  DeclareAction("c", "c_issuePUT", "Issue PUT", SendFn<RequestMessage>(&CacheIssuePUT, request));
  DeclareAction("d", "d_cacheInvalidateBlock", "Invalidate the block", &CacheInvalidateBlock);
  DeclareAction("i", "i_popRequestQueue", "Pop the request queue",
                [request](DCEntry& e) { PopForgetting<NoSharingCacheEntry>(e, request); });
  DeclareAction("j", "j_popTriggerQueue", "Pop the trigger queue",
                [trigger](DCEntry& e) { PopForgetting<NoSharingCacheEntry>(e, trigger); });
  DeclareAction("m", "m_markBlockInvalid", "Mark the cache block as invalid", &CacheMarkBlockInvalid);
  DeclareAction("r", "r_receiveData", "Receive data from directory",
                PeekAndSendFn<RequestMessage, RequestMessage>(&CacheReceiveData, request, request));
  DeclareAction("s", "s_storeTransaction", "Store away the transaction that invoked the current action",
                PeekFn<CacheTransactionMessage>(&CacheStoreTransaction, trigger));
  DeclareAction("t", "t_resumeTransaction", "Resume the stored transaction", &CacheResumeTransaction);
  DeclareAction("zy", "zy_recycleRequest", "Recycle a request for later", RecycleFn(request));
  DeclareAction("zx", "zx_markUnhandled", "Mark this message as unhandled", &CacheUnhandleRequestValue);
  DeclareAction("zz", "zz_recycleRequest", "Recycle a request for later",
                Action("zx_markUnhandled") + Action("zy_recycleRequest"));
}

void NoSharingCacheEntryCreator::DeclareConstraints() {}

void NoSharingCacheEntryCreator::DeclareTransitions() {
  const ActionRef y = Action("y_diisplayEntry");
  const ConstraintRef none = StateMachine::NO_CONSTRAINTS;
  // An INV that finds the block invalid, or already being written back, is dropped: this cache
  // either holds nothing or its PUT is already returning the block.
  DeclareTransition(State("Invalid") | State("WritingBack"), Event("Invalidate"), y + Action("i_popRequestQueue"),
                    none);
  // The transaction is stored before the GET so the fill waits in the entry until DATA; j pops the
  // Access value.
  DeclareTransition(State("Invalid"), Event("Access"), State("LoadingBlock"),
                    y + Action("s_storeTransaction") + Action("b_issueGET") + Action("j_popTriggerQueue"), none);
  DeclareTransition(State("LoadingBlock"), Event("Data"), State("Valid"),
                    y + Action("r_receiveData") + Action("t_resumeTransaction") + Action("i_popRequestQueue"), none);
  // An INV that overtakes the DATA is recycled until the block is Valid, where it can start an
  // eviction.
  DeclareTransition(State("LoadingBlock"), Event("Invalidate"), y + Action("zz_recycleRequest"), none);
  // The state stays Valid here; the L1's flush later raises Evict, which moves the entry on.
  DeclareTransition(State("Valid"), Event("Invalidate"), y + Action("d_cacheInvalidateBlock") + Action("i_popRequestQueue"),
                    none);
  // The flush transaction waits in WritingBack and is resumed on WritebackAck, after m has
  // invalidated the frame.
  DeclareTransition(State("Valid"), Event("Evict"), State("WritingBack"),
                    y + Action("c_issuePUT") + Action("s_storeTransaction") + Action("j_popTriggerQueue"), none);
  DeclareTransition(State("WritingBack"), Event("WritebackAck"), State("Invalid"),
                    y + Action("m_markBlockInvalid") + Action("t_resumeTransaction") + Action("i_popRequestQueue"),
                    none);
}

DCEntryCreator::StateRef NoSharingCacheEntryCreator::InitialState() { return State("Invalid"); }

// ---- Invariant check and registration ---------------------------------------------------

namespace {

// At most one owner of an address: memory (when the directory names its home
// as owner) and every cache entry in Valid.
bool _AtMostOneValidEntry(DirectoryCoherence::DCDirEntry* dirEntry, const DCCacheEntryVector& cacheEntries) {
  NoSharingDirEntry* entry = dynamic_cast<NoSharingDirEntry*>(dirEntry);
  TRELLIS_ASSERT(entry != __null);
  // Memory counts as one owner when it owns the block. Cache entries count only in Valid, so
  // LoadingBlock and WritingBack copies are ignored. For example, home as owner plus one Valid
  // cache gives 2 and ends the run.
  int owners = entry->IsMemOwner() ? 1 : 0;
  for (DCCacheEntry* c : cacheEntries) {
    // Null slots and entries with no current state are skipped.
    if (c != nullptr && c->CurrentState().isValid() && c->CurrentState()->Name() == "Valid") ++owners;
  }
  // The function returns true or ends the run; it never returns false.
  if (owners <= 1) return true;
  SIM_CRASH("Too many owners for address 0x%llx: %d", static_cast<unsigned long long>(entry->Address()), owners);
}

void _AddChecksToMonitor(DCCoherenceMonitor* monitor) {
  // One check is added, called with the directory entry and the cache entries of an address.
  monitor->AddCheckFn(DCCoherenceCheckFunctor(&_AtMostOneValidEntry));
}

}  // namespace

const DirectoryCoherenceCreator* MakeProtocol(DCOptions* /*options*/) {
  // The options are not read. Each call allocates both entry creators and a new creator, passing
  // the directory creator first.
  DCEntryCreator* cacheCreator = new NoSharingCacheEntryCreator();
  DCEntryCreator* dirCreator = new NoSharingDirDirectoryCreator();
  return new DirectoryCoherenceCreator(dirCreator, cacheCreator, &_AddChecksToMonitor);
}

}  // namespace NoSharingDirectoryCoherence
