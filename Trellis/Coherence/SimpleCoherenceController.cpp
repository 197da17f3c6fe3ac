// The directory and L2 controller of the simple protocol.
#include <cstdio>
#include <cstdlib>

#include "Core/Domain.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SimpleCoherence {

// ---- DirectoryEntry -----------------------------------------------------------------------------

const char* Controller::DirectoryEntry::ToString(std::string& s) const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "0x%llx owner = %p state = %d waiters = %lu",
                static_cast<unsigned long long>(address), static_cast<const void*>(owner), static_cast<int>(state),
                static_cast<unsigned long>(waiters.size()));
  s = buf;
  return s.c_str();
}

// ---- Controller ---------------------------------------------------------------------------------

Controller::Controller(Component* parent, const std::string& name)
    : AbstractCoherence::Controller(parent, name),
      delayQueue(0, 16),
      lastCycleStarted(0),
      outputPort(nullptr),
      mesh(nullptr) {
  // Every message to the controller is accepted on arrival. The fixed location is only nominal:
  // each message's own location comes from GetLocation, at its line's directory slice.
  autoAcceptMessages = true;
  location = Location(0, 0);
  outputPort = MakeChild<QueuedOutputPort>(this, 1000000u, 100000000u, 4u, nullptr, "outputPort");
}

Controller::~Controller() {}

Cycle Controller::Now() const { return GetDomain()->GetCurrentCycle(); }

// The order matters. The grid check runs first, then substrateRows is set, because
// Options::Initialize derives its fields from it. The L2 is built last, from the option counts.
void Controller::Initialize() {
  TRELLIS_ASSERT(simulator != nullptr);
  Options* opts = dynamic_cast<Options*>(options);
  TRELLIS_ASSERT(opts != nullptr);
  TRELLIS_ASSERT(dynamic_cast<SimpleCoherence::Stats*>(stats) != nullptr);
  if (mesh == nullptr) SIM_CRASH("%s: the machine's substrate was not given before Initialize", FullName().c_str());
  // The slices of the top and bottom edges take their columns from the row
  // number, and edge 3 its column from the row count: a grid with more rows
  // than columns would put slices beside the grid.
  if (mesh->Rows() > mesh->Columns()) {
    // The prefix names the options as "-<parent name>/" so the error names the rows and cols
    // options as the user gives them.
    const std::string p = "-" + (Parent() != nullptr ? Parent()->FullName() : std::string("sim")) + "/";
    SimOutput::PrintError(
        "Illegal machine geometry for coherence mode %s: %srows %u is more than %scols %u; the simple and "
        "aggressive protocols place their directory slices on the edges of the cluster grid and need at least "
        "as many cluster columns as rows\n",
        opts->aggressive ? "aggressive" : "simple", p.c_str(), mesh->Rows(), p.c_str(), mesh->Columns());
    std::fflush(nullptr);
    std::exit(1);
  }
  opts->simulator = simulator;
  opts->substrateRows = mesh->Rows();
  opts->Initialize();
  // The L2 has l2cacheLines / l2cacheAssoc sets of l2cacheAssoc ways each. For example, 1024 lines
  // at 4 ways give 256 sets of 4 ways.
  cache.assign(opts->l2cacheLines / opts->l2cacheAssoc, CacheLineSet(static_cast<uint32_t>(opts->l2cacheAssoc)));
}

void Controller::Reset() {
  delayQueue.Clear();
  // Clearing the directory drops its waiters together with their entries.
  directory.clear();
}

// Every entry that still has waiters is reported, not just the first. An entry that is
// TRANSACTION_PENDING but has no waiters does not stop the controller counting as empty.
bool Controller::IsEmpty() {
  bool waiting = false;
  std::string text;
  for (const auto& e : directory) {
    if (e.second->waiters.empty()) continue;
    waiting = true;
    SIM_WARN("Coherence controller not empty at %s\n", e.second->ToString(text));
  }
  return !waiting && delayQueue.GetSize() == 0;
}

const char* Controller::ToString(std::string& s) const {
  s = "Directory:\n";
  std::string text;
  for (const auto& e : directory) {
    s += e.second->ToString(text);
    s += "\n";
  }
  return s.c_str();
}

// The direction index picks one of the four edges and the slice index picks the position along it.
// For example, with rows=4, d=2 and k=1, the result is Location(1, 3). A direction index above 3
// asserts.
Location Controller::SliceCluster(uint64_t address) const {
  const Options* opts = GetOptions();
  const uint32_t d = opts->GetDirectionIndex(address);
  const uint32_t k = opts->GetSliceIndex(address);
  const uint32_t rows = opts->substrateRows;
  switch (d) {
    case 0:
      return Location(0, k);
    case 1:
      return Location(k, 0);
    case 2:
      return Location(k, rows - 1);
    case 3:
      return Location(rows - 1, k);
    default:
      TRELLIS_ASSERT(0);
  }
  return Location(0, 0);
}

// Dummy values are the only classes exempt from the check that the message address equals the
// transaction's line address. The cluster of the slice is then mapped to a processing-element
// location by the mesh.
Location Controller::GetLocation(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(m->value->IsA(Trellis::TrellisCoherenceValue));
  const TrellisCoherenceValue* v = static_cast<const TrellisCoherenceValue*>(m->value.get());
  const unsigned c = v->Class();
  if (c != Trellis::TrellisDummyPingValue && c != Trellis::TrellisDummyValue)
    TRELLIS_ASSERT(v->address == v->state.downcast_or_abort<const MemoryTransaction>()->lineAddress);
  return mesh->ClusterToElement(SliceCluster(v->address));
}

// The lookup uses the transaction's lineAddress, not the message address. It only reads the tags:
// a missing or INVALID way is a miss. The line is filled when the grant leaves in DoStartCycle, so
// two grants for one line that are queued before the first leaves both pay the miss delay.
uint32_t Controller::GetL2Delay(const TrellisMessageConstRef& m) {
  const TrellisCoherenceValue* v = static_cast<const TrellisCoherenceValue*>(m->value.get());
  TRELLIS_ASSERT(v->state.isValid());
  const Options* opts = GetOptions();
  const uint64_t line = v->state->lineAddress;
  CacheLineSet& set = cache[opts->L2CacheIndex(line)];
  CacheLine* l = set.GetLine(opts->L2CacheLineAddress(line));
  if (l == nullptr || l->state == CacheLine::INVALID) {
    stats->L2Miss();
    return static_cast<uint32_t>(opts->l2MissDelay);
  }
  stats->L2Hit();
  return static_cast<uint32_t>(opts->l2HitDelay);
}

// Only grants wait for the L2 delay. Forwards and dummy replies are transmitted at once.
void Controller::SendMessage(const TrellisMessageConstRef& m) {
  if (m->value->Class() == Trellis::WriteExclusiveGrant) {
    const uint32_t delay = GetL2Delay(m);
    delayQueue.Push(m, Now() + delay);
    // A grant due now leaves in the next start phase.
    Schedule(delay == 0 ? 1u : delay);
    return;
  }
  TransmitMessage(m);
}

// The slice's element location is turned back into a cluster to find the L2 input port at that
// cluster.
void Controller::TransmitMessage(const TrellisMessageConstRef& m) {
  simulator->ResetMessageForSend(m);
  const Location cluster = mesh->ElementToCluster(GetLocation(m));
  InputPort* input = mesh->L2Input(cluster);
  TRELLIS_ASSERT(input != nullptr);
  outputPort->SendMessageOrFail(m, input);
}

// The body runs at most once per cycle. A second call in the same cycle only returns true.
bool Controller::DoStartCycle() {
  const Cycle now = Now();
  if (lastCycleStarted == now) return true;
  lastCycleStarted = now;
  dueGrants.clear();
  // The due grants are first copied out of the queue, in the order they were queued, and only then
  // sent.
  delayQueue.PopAllDue(now, [this](const TrellisMessageConstRef& g) { dueGrants.push_back(g); });
  const Options* opts = GetOptions();
  for (const TrellisMessageConstRef& grant : dueGrants) {
    const TrellisCoherenceValue* v = static_cast<const TrellisCoherenceValue*>(grant->value.get());
    const uint64_t line = v->state->lineAddress;
    CacheLineSet& set = cache[opts->L2CacheIndex(line)];
    const uint64_t a = opts->L2CacheLineAddress(line);
    // A way found INVALID holds no line (a never-used way holds address 0).
    CacheLine* l = set.GetLine(a);
    if (l == nullptr) l = set.GetEmptyLine(a);
    // A way that is missing or INVALID is filled with the line as EXCLUSIVE_WRITE. A valid way
    // that already holds the line keeps its state.
    if (l->state == CacheLine::INVALID || l->address != a) {
      l->address = a;
      l->state = CacheLine::EXCLUSIVE_WRITE;
    }
    set.Use(a);
    TransmitMessage(grant);
    // The data messages follow the grant in the same cycle with its source and destination. For
    // example, a 64-byte line gives 64/16 - 1 = 3 of them, and an 8-byte line gives 0.
    const uint64_t dummies = opts->DummyMessagesPerGrant();
    for (uint64_t i = 0; i < dummies; ++i) {
      RefCount::Reference<const TrellisValue> data(
          new TrellisDummyValue(grant->value.static_downcast<const TrellisCoherenceValue>()));
      TrellisMessageConstRef dm =
          simulator->MemoryBaseSimulator()->NewMessage(data, grant->src, grant->dst, nullptr);
      TransmitMessage(dm);
    }
  }
  dueGrants.clear();
  return true;
}

TrellisMessageConstRef Controller::NewMessage(const RefCount::Reference<const TrellisValue>& v,
                                              TrellisNetworkedComponent* dst) {
  // The source is the controller's own output address.
  return simulator->MemoryBaseSimulator()->NewMessage(v, OutputAddress(this, nullptr, 0),
                                                      InputAddress(dst, nullptr, 0), nullptr);
}

void Controller::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(m.isValid());
  // A buffered message is unwrapped and accepted before it is read. Every sender must be a
  // StoreBufferState, or the assertion fails.
  MessageConstRef inner = m->isBuffered() ? UnwrapAndAcceptMessage(m) : m;
  TrellisMessageConstRef tm = inner.downcast_or_abort<TrellisMessage>();
  simulator->RecordMessageDelivery(tm, this);
  StoreBufferState* src = dynamic_cast<StoreBufferState*>(tm->src.src);
  TRELLIS_ASSERT(src);
  switch (tm->value->Class()) {
    case Trellis::GrantAck:
      Handle(src, tm->value.static_downcast<const GrantAck>());
      break;
    case Trellis::TrellisDummyPingValue: {
      // A ping is answered at once, to its sender, with a dummy value. The answer goes through
      // SendMessage but is not a grant, so it is not delayed.
      RefCount::Reference<const TrellisValue> answer(
          new TrellisDummyValue(tm->value.static_downcast<const TrellisCoherenceValue>()));
      SendMessage(NewMessage(answer, src));
      break;
    }
    case Trellis::WriteExclusiveRequest:
      Handle(src, tm->value.static_downcast<const WriteExclusiveRequest>());
      break;
    default:
      SIM_CRASH("Illegal coherence message");
  }
}

void Controller::Grant(StoreBufferState* requester, const RefCount::Reference<const WriteExclusiveRequest>& request) {
  RefCount::Reference<const TrellisValue> grant(new WriteExclusiveGrant(request));
  SendMessage(NewMessage(grant, requester));
}

void Controller::Forward(StoreBufferState* owner, StoreBufferState* requester,
                         const RefCount::Reference<const WriteExclusiveRequest>& request) {
  // A forward counts as a two-hop transaction. It tells the owner to give the line directly to the
  // requester.
  stats->transactionCount++;
  GetStats()->twoHopTransactionCount++;
  RefCount::Reference<const TrellisValue> forward(new InvalidateAndForward(request, requester));
  SendMessage(NewMessage(forward, owner));
}

void Controller::Handle(StoreBufferState* requester, RefCount::Reference<const WriteExclusiveRequest> request) {
  TRELLIS_ASSERT(request->address == request->state.downcast_or_abort<MemoryTransaction>()->lineAddress);
  // In aggressive mode the directory is bypassed entirely and no transaction is counted.
  if (GetOptions()->aggressive) {
    Grant(requester, request);
    return;
  }
  auto i = directory.find(request->address);
  // There is a one-hop grant when the line has no entry, or when its entry is READY with no owner
  // after MagicInvalidate. The entry stays pending until the requester's ack arrives.
  if (i == directory.end() || (i->second->state == DirectoryEntry::READY && i->second->owner == nullptr)) {
    stats->transactionCount++;
    GetStats()->oneHopTransactionCount++;
    if (i == directory.end()) i = directory.emplace(request->address, EntryRef(new DirectoryEntry(request->address))).first;
    i->second->state = DirectoryEntry::TRANSACTION_PENDING;
    Grant(requester, request);
    return;
  }
  DirectoryEntry& entry = *i->second;
  // While the entry is pending, requests are queued. Without prioritizeStores every request goes
  // to the front, so the most recent one is served next.
  if (entry.state == DirectoryEntry::TRANSACTION_PENDING) {
    // Ordered loads wait behind everything else when stores go first.
    if (GetOptions()->prioritizeStores && request->state->GetRequest()->Class() == Trellis::LoadRequest)
      entry.waiters.emplace_back(requester, request);
    else
      entry.waiters.emplace_front(requester, request);
    return;
  }
  // The only case left is READY with an owner. Any other state asserts.
  if (!(entry.state == DirectoryEntry::READY && entry.owner != nullptr)) TRELLIS_ASSERT(0);
  StoreBufferState* owner = entry.owner;
  entry.state = DirectoryEntry::TRANSACTION_PENDING;
  // The owner is cleared while the line is in transit. The ack sets the new owner.
  entry.owner = nullptr;
  Forward(owner, requester, request);
}

void Controller::Handle(StoreBufferState* requester, RefCount::Reference<const GrantAck> ack) {
  TRELLIS_ASSERT(ack->address == ack->state.downcast_or_abort<MemoryTransaction>()->lineAddress);
  // An ack for a line with no entry asserts. Aggressive mode sends no acks.
  auto i = directory.find(ack->address);
  TRELLIS_ASSERT(i != directory.end());
  EntryRef entry = i->second;
  entry->owner = requester;
  entry->state = DirectoryEntry::READY;
  if (entry->waiters.empty()) return;
  // The next waiter is served by a forward from the L1 that just acked, not from the L2. The entry
  // becomes pending again.
  DirectoryEntry::Waiter next = entry->waiters.front();
  entry->waiters.pop_front();
  entry->state = DirectoryEntry::TRANSACTION_PENDING;
  entry->owner = nullptr;
  Forward(requester, next.first, next.second);
}

void Controller::MagicInvalidate(uint64_t address) {
  // Only the owner is cleared; the state stays, so a pending entry stays pending. An unknown
  // address is ignored.
  auto i = directory.find(address);
  if (i != directory.end()) i->second->owner = nullptr;
}

}  // namespace SimpleCoherence
