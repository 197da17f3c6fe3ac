// The definitions of SharingController.h. The home side of the sharing
// protocol.
#include "Trellis/SharingCoherence/SharingController.h"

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

// ---- Controller: structure ----------------------------------------------------------------------

Controller::Controller(Component* parent, const std::string& name)
    : AbstractCoherence::Controller(parent, name),
      delayQueue(0, 1),
      cache(),
      directory(),
      outputPort(nullptr),
      mesh(nullptr),
      sharingOptions(nullptr) {
  // The output port is a child component; TransmitMessage sends every outgoing message through it.
  outputPort = MakeChild<ControllerOutputPort>(this, "outputPort");
}

Controller::~Controller() {}

void Controller::Initialize() {
  // options must be the sharing protocol's own Options; any other type ends the run here.
  sharingOptions = dynamic_cast<Options*>(options);
  TRELLIS_ASSERT(sharingOptions != nullptr && "the sharing protocol's options");
  TRELLIS_ASSERT(stats != nullptr && simulator != nullptr);
  TRELLIS_ASSERT(mesh != nullptr && "the mesh is set before Initialize");
  // The options get the mesh's rows and columns before the L2 store is built from them, so the
  // mesh must be set first.
  sharingOptions->Initialize(mesh->Rows(), mesh->Columns());
  // One set per group of l2cacheAssoc lines: 1024 lines at 4 ways give 256 sets; the integer
  // division drops any remainder.
  cache.Build(sharingOptions->l2cacheLines / sharingOptions->l2cacheAssoc, sharingOptions->l2cacheAssoc);
}

Controller::EntryRef Controller::GetDirectoryEntry(uint64_t lineAddress) {
  auto it = directory.find(lineAddress);
  // An address seen for the first time gets a fresh entry, so every handler finds one; entries are
  // removed only by Reset.
  if (it == directory.end()) it = directory.emplace(lineAddress, EntryRef(new DirectoryEntry(lineAddress))).first;
  it->second->Sanity();
  return it->second;
}

Location Controller::SliceClusterLocation(uint64_t address) const {
  const Options& o = *sharingOptions;
  uint32_t direction = o.GetDirectionIndex(address);
  uint32_t slice = o.GetSliceIndex(address);
  // Localized accesses fold direction 2 into 1 and 3 into 0 with slice 0, so every address lands
  // on Location(0, 0).
  if (o.localizeL2Accesses) {
    if (direction == 2) direction = 1;
    if (direction == 3) direction = 0;
    slice = 0;
  }
  // Example: direction 2, slice 3 and 8 substrate rows give Location(3, 7); direction 3 or any
  // higher value gives Location(7, 3).
  const uint32_t rows = o.substrateRows;
  switch (direction) {
    case 0:
      return Location(0, slice);
    case 1:
      return Location(slice, 0);
    case 2:
      return Location(slice, rows - 1);
    default:
      return Location(rows - 1, slice);
  }
}

Location Controller::GetLocation(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(m.isValid() && m->value->IsA(Trellis::TrellisCoherenceValue));
  const uint64_t address = m->value.static_downcast<const TrellisCoherenceValue>()->address;
  // The cluster location from SliceClusterLocation is turned into a mesh element location.
  return mesh->ClusterToElement(SliceClusterLocation(address));
}

bool Controller::DoL2AccessAndCheckMiss(uint64_t address) {
  const Options& o = *sharingOptions;
  const uint64_t set = o.L2CacheIndex(address);
  const uint64_t lineAddress = o.L2CacheLineAddress(address);
  int64_t way = cache.FindValid(set, lineAddress);
  const bool miss = way < 0;
  if (miss) {
    // On a miss the least recently used way is filled with the line at once, with true passed to
    // Fill, so the line is found on the next access.
    way = static_cast<int64_t>(cache.LeastRecentWay(set));
    cache.Fill(set, static_cast<uint64_t>(way), lineAddress, true);
  }
  // Hit or miss, the way becomes most recently used.
  cache.Use(set, static_cast<uint64_t>(way));
  return miss;
}

void Controller::TouchL2(uint64_t address) {
  const Options& o = *sharingOptions;
  const uint64_t set = o.L2CacheIndex(address);
  const uint64_t lineAddress = o.L2CacheLineAddress(address);
  if (cache.FindValid(set, lineAddress) < 0) {
    const uint64_t way = cache.LeastRecentWay(set);
    // Fill gets the victim way's current validity where DoL2AccessAndCheckMiss passes true, so the
    // line is looked up again below and marked used only if it is now found valid.
    cache.Fill(set, way, lineAddress, cache.IsValid(set, way));
  }
  const int64_t way = cache.FindValid(set, lineAddress);
  if (way >= 0) cache.Use(set, static_cast<uint64_t>(way));
}

uint32_t Controller::GetL2Delay(const TrellisMessageConstRef& m) {
  const TrellisCoherenceValue* v = m->value.static_downcast<const TrellisCoherenceValue>().get();
  TRELLIS_ASSERT(v->state.isValid());
  // The line address comes from the transaction's state, not from the value's own address.
  if (DoL2AccessAndCheckMiss(v->state->lineAddress)) {
    stats->L2Miss();
    return static_cast<uint32_t>(sharingOptions->l2MissDelay);
  }
  stats->L2Hit();
  return static_cast<uint32_t>(sharingOptions->l2HitDelay);
}

// Example: 64-byte lines give 64/16 - 1 = 3 dummies per exclusive grant; 16-byte lines and lines
// under 16 bytes give none.
uint64_t Controller::DummyMessagesPerExclusiveGrant() const {
  const uint64_t size = sharingOptions->cacheLineSize;
  return size >= 16 ? size / 16 - 1 : 0;
}

void Controller::SendMessage(const TrellisMessageConstRef& m) {
  const unsigned cls = m->value->Class();
  // Only the two grant classes pay the L2 latency: each makes an L2 access now and waits in the
  // delay queue until the current cycle plus its hit or miss delay; every other message goes out
  // at once.
  if (cls == Trellis::WriteExclusiveGrant || cls == Trellis::ReadSharedGrant) {
    const uint32_t delay = GetL2Delay(m);
    delayQueue.Push(m, GetDomain()->CurrentCycle + delay);
    // The same delay sets the grant's due cycle and is passed to Schedule.
    Schedule(delay);
    return;
  }
  TransmitMessage(m);
}

Component* Controller::SliceInput(const Location& clusterLocation) {
  Component* input = mesh->L2Input(clusterLocation);
  TRELLIS_ASSERT(input != nullptr);
  return input;
}

void Controller::TransmitMessage(const TrellisMessageConstRef& m) {
  simulator->ResetMessageForSend(m);
  const Location location = GetLocation(m);
  // The element location is turned back into its cluster, whose L2 input is the destination
  // component.
  const Location cluster = mesh->ElementToCluster(location);
  outputPort->SendMessageOrFail(m, SliceInput(cluster));
}

bool Controller::DoStartCycle() {
  dueGrants.clear();
  // All grants due by now are collected first, so they can be sorted before any is sent.
  delayQueue.PopAllDue(GetDomain()->CurrentCycle, [this](const TrellisMessageConstRef& g) { dueGrants.push_back(g); });
  // Grants due together leave in the order of their message ids.
  std::sort(dueGrants.begin(), dueGrants.end(), DelayedGrantCompare());
  for (const TrellisMessageConstRef& g : dueGrants) {
    const RefCount::Reference<const TrellisCoherenceValue> v = g->value.static_downcast<const TrellisCoherenceValue>();
    // The line is accessed in the L2 store once more as the grant leaves.
    TouchL2(v->state->lineAddress);
    TransmitMessage(g);
    if (v->Class() != Trellis::WriteExclusiveGrant) continue;
    // The rest of the line's data, which only occupies the network.
    const uint64_t dummies = DummyMessagesPerExclusiveGrant();
    // The dummies leave right after their grant, with the same source and destination.
    for (uint64_t i = 0; i < dummies; ++i) {
      RefCount::Reference<const TrellisValue> dummy(new TrellisDummyValue(v));
      TransmitMessage(simulator->MemoryBaseSimulator()->NewMessage(dummy, g->src, g->dst, nullptr));
    }
  }
  dueGrants.clear();
  return true;
}

void Controller::ReceiveMessage(MessageConstRef delivered) {
  TrellisMessageConstRef m = UnwrapAndAcceptMessageSafely(delivered).downcast_or_abort<TrellisMessage>();
  simulator->RecordMessageDelivery(m, this);
  // The sender must be a store-buffer state; a message from any other component ends the run.
  StoreBufferState* src = dynamic_cast<StoreBufferState*>(m->src.src);
  TRELLIS_ASSERT(src && "the controller takes messages only from store-buffer states");
  // A value that is not a coherence value ends the run here and never reaches Handle.
  if (!m->value->IsA(Trellis::TrellisCoherenceValue))
    SIM_CRASH("Illegal coherence message %s", m->ToString().c_str());
  Handle(src, m->value.static_downcast<const TrellisCoherenceValue>(), m);
}

bool Controller::IsEmpty() {
  bool waiting = false;
  // Only queued waiters count; a current waiter alone does not make the controller busy here.
  for (const auto& e : directory)
    if (!e.second->waiters.empty()) {
      waiting = true;
      break;
    }
  // Empty means no queued waiter in any entry and no grant in the delay queue.
  if (!waiting && delayQueue.GetSize() == 0) return true;
  SIM_WARN("Coherence controller not empty.  %d elments in delay queue\n", delayQueue.GetSize());
  // The directory is dumped only when waiters were found, not for delayed grants alone.
  if (waiting) {
    std::string s;
    ToString(s);
    SimOutput::cerr << s;
    SimOutput::cerr.flush();
  }
  return false;
}

void Controller::Reset() {
  delayQueue.Reset();
  // The L2 tag store is left as it is; only delayed grants and directory entries are dropped.
  directory.clear();
}

const char* Controller::ToString(std::string& s) const {
  s = "Directory:\n";
  for (const auto& e : directory) {
    s += e.second->ToString();
    s += "\n";
  }
  // The returned pointer is s's buffer and stays valid only while s is unchanged.
  return s.c_str();
}

// ---- Controller: request handling ------------------------------------------------------------------

TrellisMessageConstRef Controller::MakeMessage(const RefCount::Reference<const TrellisValue>& value,
                                               TrellisNetworkedComponent* dst) {
  return simulator->MemoryBaseSimulator()->NewMessage(value, OutputAddress(this, nullptr, 0),
                                                      InputAddress(dst, nullptr, 0), nullptr);
}

void Controller::SendValue(const RefCount::Reference<const TrellisValue>& value, StoreBufferState* dst) {
  TRELLIS_ASSERT(dst != nullptr);
  // Goes through SendMessage, so grants among these values are delayed by the L2 latency.
  SendMessage(MakeMessage(value, dst));
}

void Controller::Handle(StoreBufferState* src, const ValueRef& value, const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(value.isValid());
  // Every value, a resumed waiter's included, is first checked against the state of its line's
  // entry.
  CheckValue(value);
  switch (value->Class()) {
    case Trellis::WriteExclusiveRequest:
      HandleWriteExclusiveRequest(src, value.static_downcast<const WriteExclusiveRequest>());
      return;
    case Trellis::ReadSharedRequest:
      HandleReadSharedRequest(src, value.static_downcast<const ReadSharedRequest>());
      return;
    case Trellis::SelfInvalidationRequest:
      HandleSelfInvalidationRequest(src, value.static_downcast<const SelfInvalidationRequest>());
      return;
    case Trellis::InvalidateReadAck:
      HandleInvalidateReadAck(src, value.static_downcast<const InvalidateReadAck>());
      return;
    case Trellis::InvalidateWriteAck:
      HandleInvalidateWriteAck(src, value.static_downcast<const InvalidateWriteAck>());
      return;
    case Trellis::CacheLineDemotionAck:
      HandleCacheLineDemotionAck(src, value.static_downcast<const CacheLineDemotionAck>());
      return;
    case Trellis::GrantAck:
      HandleGrantAck(src, value.static_downcast<const GrantAck>());
      return;
    case Trellis::SharedGrantAck:
      HandleSharedGrantAck(src, value.static_downcast<const SharedGrantAck>());
      return;
    case Trellis::TrellisDummyPingValue:
      // The ping needs its message for the reply, so a resumed waiter, which comes with a null
      // message, must never be a ping.
      TRELLIS_ASSERT(m.isValid());
      HandleDummyPing(m);
      return;
    default:
      SIM_CRASH("Illegal coherence message %s", m.isValid() ? m->ToString().c_str() : value->ToString().c_str());
  }
}

namespace {
// The value classes an entry accepts in each of its states.
bool Accepts(DirectoryEntry::State state, const TrellisCoherenceValue& v) {
  // Requests are accepted in every state; in a busy one the handlers queue them.
  const bool request = v.IsA(Trellis::ReadSharedRequest) || v.IsA(Trellis::WriteExclusiveRequest);
  const bool eviction = v.IsA(Trellis::SelfInvalidationRequest);
  switch (state) {
    // An INVALID entry has never started a transaction, so only a request is accepted.
    case DirectoryEntry::INVALID:
      return request;
    case DirectoryEntry::READY:
      return request || eviction;
    case DirectoryEntry::WRITE_TRANSACTION_PENDING:
      return request || eviction || v.IsA(Trellis::GrantAck);
    case DirectoryEntry::READ_TRANSACTION_PENDING:
      return request || eviction || v.IsA(Trellis::SharedGrantAck);
    case DirectoryEntry::SHARED_INVALIDATES_PENDING:
    case DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING:
      return request || eviction || v.IsA(Trellis::InvalidateReadAck);
    case DirectoryEntry::EXCLUSIVE_INVALIDATES_PENDING:
    case DirectoryEntry::EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING:
      return request || eviction || v.IsA(Trellis::InvalidateWriteAck);
    case DirectoryEntry::DEMOTION_TRANSACTION_PENDING:
      return request || eviction || v.IsA(Trellis::CacheLineDemotionAck);
  }
  // A state outside the listed ones accepts any value.
  return true;
}
}  // namespace

void Controller::CheckValue(const ValueRef& value) {
  auto it = directory.find(value->address);
  // With no entry yet the value is accepted, and its handler creates the entry.
  if (it == directory.end()) return;
  if (value->Class() == Trellis::TrellisDummyPingValue) return;
  const DirectoryEntry& entry = *it->second;
  const bool accepted = Accepts(entry.GetState(), *value);
  if (!accepted) {
    SimOutput::cerr << "BAD VALUE in " << Name() << "->" << entry.ToString() << " GOT " << value->ToString() << "\n";
    SimOutput::cerr.flush();
  }
  // The rejected value and the entry are printed before the assertion ends the run.
  TRELLIS_ASSERT(accepted);
}

void Controller::HandleWriteExclusiveRequest(StoreBufferState* src,
                                             const RefCount::Reference<const WriteExclusiveRequest>& request) {
  TRELLIS_ASSERT(request->state.isValid() && request->address == request->state->lineAddress);
  EntryRef entry = GetDirectoryEntry(request->address);
  const DirectoryEntry::Waiter waiter(src, request);
  // Busy: the request queues behind the current waiter and is started by StartNextWaiter once that
  // one completes.
  if (entry->InBusyState()) {
    TRELLIS_ASSERT(entry->HasCurrentWaiter());
    entry->waiters.push_back(waiter);
    return;
  }
  TRELLIS_ASSERT(entry->InQuietState());
  // A request resumed by ResumeCurrentWaiter is already the current waiter and must be exactly
  // that waiter.
  if (!entry->HasCurrentWaiter())
    entry->currentWaiter = waiter;
  else
    TRELLIS_ASSERT(entry->currentWaiter == waiter);

  // Example: A and B share and C asks: InvalidateRead goes to A and B; the entry stays
  // SHARED_INVALIDATES_PENDING until the second ack finds no sharers and resumes C, which finds
  // neither sharers nor owner and is granted.
  if (entry->HasSharers()) {
    entry->ChangeState(DirectoryEntry::SHARED_INVALIDATES_PENDING);
    bool requesterShares = false;
    bool invalidated = false;
    const DirectoryEntry::SharerList sharers = entry->readSharers;
    for (StoreBufferState* sharer : sharers) {
      if (sharer == src) {
        requesterShares = true;
        continue;
      }
      SendValue(RefCount::Reference<const TrellisValue>(new InvalidateRead(request)), sharer);
      invalidated = true;
    }
    // The requester leaves the sharers so that the resumed request finds none and reaches the
    // grant below.
    if (requesterShares) entry->RemoveSharer(src);
    if (!invalidated) {
      // The requester was the only sharer: it keeps its copy and is granted
      // the line at once.
      entry->ChangeState(DirectoryEntry::READY);
      ResumeCurrentWaiter(entry);
    }
    return;
  }
  // With migratory sharing the owner is told to invalidate and forward to the requester, and the
  // entry waits for its GrantAck; otherwise the owner's InvalidateWriteAck resumes this request,
  // which then grants.
  if (entry->GetOwner() != nullptr) {
    if (sharingOptions->migratorySharing) {
      entry->ChangeState(DirectoryEntry::WRITE_TRANSACTION_PENDING);
      SendValue(RefCount::Reference<const TrellisValue>(new InvalidateAndForward(request, src)), entry->GetOwner());
    } else {
      entry->ChangeState(DirectoryEntry::EXCLUSIVE_INVALIDATES_PENDING);
      SendValue(RefCount::Reference<const TrellisValue>(new InvalidateWrite(request)), entry->GetOwner());
    }
    return;
  }
  // No sharer and no owner: the line is granted, and the GrantAck records the requester as owner.
  entry->ChangeState(DirectoryEntry::WRITE_TRANSACTION_PENDING);
  stats->transactionCount++;
  SendValue(RefCount::Reference<const TrellisValue>(new WriteExclusiveGrant(request)), src);
}

void Controller::HandleReadSharedRequest(StoreBufferState* src,
                                         const RefCount::Reference<const ReadSharedRequest>& request) {
  TRELLIS_ASSERT(request->state.isValid() && request->address == request->state->lineAddress);
  EntryRef entry = GetDirectoryEntry(request->address);
  const DirectoryEntry::Waiter waiter(src, request);
  // Unlike the write request, a busy entry is not asserted to have a current waiter here.
  if (entry->InBusyState()) {
    entry->waiters.push_back(waiter);
    return;
  }
  TRELLIS_ASSERT(entry->InQuietState());
  // A resumed request is already the current waiter and is kept.
  if (!entry->HasCurrentWaiter()) entry->currentWaiter = waiter;
  // An owner is demoted first; its CacheLineDemotionAck makes it a sharer and resumes this
  // request, which then finds no owner.
  if (entry->GetOwner() != nullptr) {
    entry->ChangeState(DirectoryEntry::DEMOTION_TRANSACTION_PENDING);
    SendValue(RefCount::Reference<const TrellisValue>(new CacheLineDemotion(request)), entry->GetOwner());
    return;
  }
  // Sharers without an owner don't block a read: the requester is granted alongside them.
  TRELLIS_ASSERT(!entry->isASharer(src));
  entry->ChangeState(DirectoryEntry::READ_TRANSACTION_PENDING);
  stats->transactionCount++;
  SendValue(RefCount::Reference<const TrellisValue>(new ReadSharedGrant(request)), src);
}

void Controller::HandleSelfInvalidationRequest(StoreBufferState* src,
                                               const RefCount::Reference<const SelfInvalidationRequest>& request) {
  // The address is the evicted line; the transaction belongs to another line.
  EntryRef entry = GetDirectoryEntry(request->address);
  const DirectoryEntry::Waiter waiter(src, request);
  if (entry->InBusyState()) {
    entry->waiters.push_back(waiter);
    return;
  }
  TRELLIS_ASSERT(entry->InQuietState());
  // An eviction is never resumed, so it must start with no current waiter.
  TRELLIS_ASSERT(!entry->HasCurrentWaiter());
  entry->currentWaiter = waiter;
  // An owned line is invalidated at its owner; otherwise the requester itself is told to drop its
  // shared copy, and the ack completes the eviction.
  if (entry->GetOwner() != nullptr) {
    entry->ChangeState(DirectoryEntry::EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING);
    SendValue(RefCount::Reference<const TrellisValue>(new InvalidateWrite(request)), entry->GetOwner());
    return;
  }
  entry->ChangeState(DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING);
  SendValue(RefCount::Reference<const TrellisValue>(new InvalidateRead(request)), src);
}

void Controller::HandleGrantAck(StoreBufferState* src, const RefCount::Reference<const GrantAck>& ack) {
  TRELLIS_ASSERT(ack->state.isValid() && ack->address == ack->state->lineAddress);
  EntryRef entry = GetDirectoryEntry(ack->address);
  TRELLIS_ASSERT(!entry->HasSharers() && entry->GetState() == DirectoryEntry::WRITE_TRANSACTION_PENDING &&
                 "a grant acknowledgement answers the line's write transaction");
  // The write transaction ends with the acknowledging store buffer as the only owner, then the
  // next queued request starts.
  entry->CompleteCurrentWaiter();
  entry->SetOwner(src);
  entry->ChangeState(DirectoryEntry::READY);
  StartNextWaiter(entry);
}

void Controller::HandleSharedGrantAck(StoreBufferState* src, const RefCount::Reference<const SharedGrantAck>& ack) {
  TRELLIS_ASSERT(ack->state.isValid() && ack->address == ack->state->lineAddress);
  EntryRef entry = GetDirectoryEntry(ack->address);
  // The acknowledging store buffer joins the sharers; the entry's state is checked only by
  // CheckValue here.
  entry->CompleteCurrentWaiter();
  entry->AddSharer(src);
  entry->ChangeState(DirectoryEntry::READY);
  StartNextWaiter(entry);
}

void Controller::HandleCacheLineDemotionAck(StoreBufferState*,
                                            const RefCount::Reference<const CacheLineDemotionAck>& ack) {
  TRELLIS_ASSERT(ack->state.isValid() && ack->address == ack->state->lineAddress);
  EntryRef entry = GetDirectoryEntry(ack->address);
  // The old owner is read from the entry; the sender is ignored.
  StoreBufferState* oldOwner = entry->GetOwner();
  TRELLIS_ASSERT(oldOwner != nullptr);
  entry->SetOwner(nullptr);
  entry->AddSharer(oldOwner);
  TRELLIS_ASSERT(entry->HasCurrentWaiter());
  entry->ChangeState(DirectoryEntry::READY);
  // The waiting read request runs again and, with no owner left, is granted.
  ResumeCurrentWaiter(entry);
}

void Controller::HandleInvalidateReadAck(StoreBufferState* src, const RefCount::Reference<const InvalidateReadAck>& ack) {
  EntryRef entry = GetDirectoryEntry(ack->address);
  TRELLIS_ASSERT(entry->GetOwner() == nullptr);
  entry->RemoveSharer(src);
  // In ONE_SHARED_INVALIDATE_PENDING the ack ends an eviction, whose waiter is completed;
  // otherwise it answers the invalidations of an exclusive request.
  if (entry->GetState() == DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING) {
    // The eviction is done.
    entry->ChangeState(DirectoryEntry::READY);
    entry->CompleteCurrentWaiter();
    StartNextWaiter(entry);
  } else if (!entry->HasSharers()) {
    // The last sharer is gone: grant the waiting exclusive request.
    entry->ChangeState(DirectoryEntry::READY);
    // Until the last sharer's ack the entry stays pending and nothing is sent.
    ResumeCurrentWaiter(entry);
  }
}

void Controller::HandleInvalidateWriteAck(StoreBufferState*, const RefCount::Reference<const InvalidateWriteAck>& ack) {
  EntryRef entry = GetDirectoryEntry(ack->address);
  entry->SetOwner(nullptr);
  // An eviction's invalidation completes its waiter and starts the next; in any other state the
  // exclusive request is resumed and then granted.
  if (entry->GetState() == DirectoryEntry::EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING) {
    entry->CompleteCurrentWaiter();
    entry->ChangeState(DirectoryEntry::READY);
    StartNextWaiter(entry);
  } else {
    entry->ChangeState(DirectoryEntry::READY);
    ResumeCurrentWaiter(entry);
  }
}

void Controller::HandleDummyPing(const TrellisMessageConstRef& m) {
  // The reply goes back the way the ping came: the ping's destination becomes the source and its
  // source the destination.
  RefCount::Reference<const TrellisValue> dummy(new TrellisDummyValue(m->value.static_downcast<const TrellisCoherenceValue>()));
  SendMessage(simulator->MemoryBaseSimulator()->NewMessage(dummy, OutputAddress(m->dst.dst, nullptr, 0),
                                                           InputAddress(m->src.src, nullptr, 0), nullptr));
}

void Controller::ResumeCurrentWaiter(const EntryRef& entry) {
  TRELLIS_ASSERT(entry->HasCurrentWaiter());
  const DirectoryEntry::Waiter w = entry->currentWaiter;
  // Handle runs with no message; the handler sees a quiet entry with this waiter as current.
  Handle(w.first, w.second, TrellisMessageConstRef());
}

void Controller::StartNextWaiter(const EntryRef& entry) {
  // With no queued request the entry stays READY and idle.
  if (entry->waiters.empty()) return;
  const DirectoryEntry::Waiter w = entry->waiters.front();
  // The oldest request is popped before Handle, so the handler, finding the entry quiet, takes it
  // as the new current waiter instead of seeing it still queued.
  entry->waiters.pop_front();
  Handle(w.first, w.second, TrellisMessageConstRef());
}

}  // namespace SharingCoherence
