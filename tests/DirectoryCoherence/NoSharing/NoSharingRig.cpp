/*
 * Builds a small NoSharing machine on one domain: a home node that owns a fixed-latency memory, an
 * L2 over it and the directory entries, plus agent nodes whose L1 caches use the agent itself as
 * backing store. Each L1 backing-store call is forwarded to the cache entry for the L1 frame, and
 * that entry is made on first use. Entries transmit through Node::TransmitMessage, which only
 * appends to rig->sent. Step runs one domain cycle, then DeliverAll pushes each message not yet
 * delivered into the receiver's entry for its address. The rig installs itself as the
 * NoSharingCacheAgents lookup when built and removes itself when destroyed.
 */
#include "NoSharingRig.h"

#include <sstream>

#include "Core/Cache/CacheTransactionMonitor.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace nstest {

// The node has no DCComponent parent argument, and the rig is its message maker, so every message
// its entries send is built by Rig::NewMessage.
Node::Node(Rig* r, Component* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name), DCComponent(nullptr), rig(r) {
  SetMessageMaker(r);
}

void Node::TransmitMessage(const TrellisMessageConstRef& m) {
  // Only request-message values may travel. Any other value fails the assertion, which returns
  // from this function before anything is logged.
  const auto* v = dynamic_cast<const DirectoryCoherence::DCCoherenceValueImpl<RequestMessage>*>(m->value.get());
  ASSERT_NE(v, nullptr) << "only request messages travel";
  Node* to = dynamic_cast<Node*>(const_cast<TrellisNetworkedComponent*>(m->dst.dst));
  ASSERT_NE(to, nullptr);
  // The cycle stamped is the cycle of transmission. The receiver sees the message only after
  // DeliverAll runs at the end of the rig's Step.
  rig->sent.push_back(Sent{rig->Now(), v->Data(), this, to, m->value});
}

// ---- Home ----------------------------------------------------------------------------

Home::Home(Rig* r, Component* parent) : Node(r, parent, "DirController") {
  // Memory is made first because the L2 is given it as backing store right after.
  memory.reset(new FixedBackingStore(r->memoryOptions, this, "FixedBackingStore"));
  l2.emplace(r->l2Options, this, "L2Cache");
  l2->SetBackingStore(memory.get());
}

// Directory entries are given a pointer to the L2, so they are cleared first. The L2 is reset
// next, while the memory it writes into still exists.
Home::~Home() {
  entries.clear();
  l2.reset();
}

// Records are keyed by block address. With the 64-byte blocks of the defaults, 0x1f48 and 0x1f40
// share one record, as the second-GET flow relies on.
DCCacheBlockStats& Home::Stats(TrellisAddress a) {
  const TrellisAddress block = a & rig->l1Options->BlockAddressMask();
  auto& s = stats[block];
  if (!s) s.reset(new DCCacheBlockStats(nullptr, block));
  return *s;
}

// The entry is made on first use of the block, tied to that block's statistics and the L2, and
// described by the creator only once.
NoSharingDirEntry* Home::Entry(TrellisAddress a) {
  const TrellisAddress block = a & rig->l1Options->BlockAddressMask();
  auto& e = entries[block];
  if (!e) {
    e.reset(new NoSharingDirEntry(this, &Stats(block), block, &*l2));
    creator.Describe(e.get());
  }
  return e.get();
}

// ---- Agent ----------------------------------------------------------------------------

Agent::Agent(Rig* r, Component* parent, const std::string& name) : Node(r, parent, name) {
  // The agent is the L1's backing store, so L1 misses, write-backs and access requests arrive at
  // the agent's Do* overrides.
  l1.emplace(r->l1Options, this, "L1Cache");
  l1->SetBackingStore(this);
}

// The L1 is reset before the cache entries are cleared.
Agent::~Agent() {
  l1.reset();
  entries.clear();
}

// Linear search by frame. A new entry is made only when no entry holds this frame, so each frame
// has at most one entry, kept in creation order.
NoSharingCacheEntry* Agent::EntryForBlock(const CacheBlock::Ref& block) {
  for (auto& e : entries)
    if (e->Block() == block) return e.get();
  entries.emplace_back(new NoSharingCacheEntry(this, block, rig->home));
  creator.Describe(entries.back().get());
  return entries.back().get();
}

// Matches on each entry's current Address(); the first match in creation order wins. Returns null
// when no entry is at the block, and DeliverAll then reports a failure.
NoSharingCacheEntry* Agent::EntryForAddress(TrellisAddress a) {
  const TrellisAddress block = a & rig->l1Options->BlockAddressMask();
  for (auto& e : entries)
    if (e->Address() == block) return e.get();
  return nullptr;
}

// ---- Rig ----------------------------------------------------------------------------------

namespace {
// Defaults go in first and extras after, so an extra with the same key replaces the default. The
// merged list comes out sorted by key.
OptionSet MakeOptions(const OptionList& extra) {
  OptionList kv = {{"-sim/L1Cache/numBlocks", "4"},
                   {"-sim/L1Cache/associativity", "4"},
                   {"-sim/L2Cache/numBlocks", "64"},
                   {"-sim/MainMemory/readLatency", "10"},
                   {"-sim/MainMemory/writeLatency", "10"}};
  std::map<std::string, std::string> merged;
  for (const auto& p : kv) merged[p.first] = p.second;
  for (const auto& p : extra) merged[p.first] = p.second;
  return testsupport::MakeOptions(OptionList(merged.begin(), merged.end()));
}
}  // namespace

// The option children are made before Home and Agent, whose constructors read them. Finalize runs
// once every child exists, and only then is the rig installed as the cache-agent lookup.
Rig::Rig(unsigned numAgents, const OptionList& options) : delivered(0), deliver(true) {
  sim.reset(new Domain(MakeOptions(options), "sim"));
  sim->Initialize();
  l1Options = MakeChild<CacheOptions>(sim.get(), "L1Cache", "LRU");
  l2Options = MakeChild<CacheOptions>(sim.get(), "L2Cache", "LRU");
  memoryOptions = MakeChild<FixedBackingStore::Options>(sim.get(), "MainMemory");
  home = MakeChild<Home>(this, sim.get());
  for (unsigned i = 0; i < numAgents; ++i) agents.emplace_back(MakeChild<Agent>(this, sim.get(), "cache" + std::to_string(i)));
  sim->Finalize();
  NoSharingCacheAgents::Install(this);
}

// The rig is uninstalled first, so nothing looks up agents through a rig being torn down. The
// logged value references are dropped before the domain goes.
Rig::~Rig() {
  NoSharingCacheAgents::Install(nullptr);
  sent.clear();
  // The domain deletes its tree latest first: the agents, the home, the
  // options and the monitor.
  sim.reset();
}

bool Rig::IsCacheAgent(DCComponent* c) const {
  for (const auto& a : agents)
    if (a == c) return true;
  return false;
}

// Answers null for any component that is not one of the agents, such as the home.
DirectoryCoherence::DCCacheEntry* Rig::EntryForAddress(DCComponent* agent, TrellisAddress a) const {
  for (const auto& ag : agents)
    if (ag == agent) return ag->EntryForAddress(a);
  return nullptr;
}

TrellisMessageConstRef Rig::NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                       const InputAddress& dst) {
  TrellisMessageConstRef m(new TrellisMessage(value, src, dst));
  m->metaData.latencyCounted = true;  // no network here to count it
  return m;
}

void Rig::Step(unsigned n) {
  for (unsigned i = 0; i < n; ++i) {
    sim->DoCycle();
    if (deliver) DeliverAll();
  }
}

// delivered persists across calls, so messages logged while deliver was false are pushed at the
// next call. A message with no receiving entry is reported and skipped, and it is never retried.
void Rig::DeliverAll() {
  for (; delivered < sent.size(); ++delivered) {
    const Sent& s = sent[delivered];
    DCEntry* e = static_cast<Node*>(s.receiver)->Receiver(s.msg.address);
    if (e == nullptr) {
      ADD_FAILURE() << "no entry at " << NameOf(s.receiver) << " for " << std::hex << s.msg.address;
      continue;
    }
    // The downcast holds because TransmitMessage accepted only request-message values.
    e->Push(DCCoherenceValue::ConstRef(static_cast<const DCCoherenceValue*>(s.value.get())));
  }
}

// Names used by Log: home is H, agent i is Ai, and anything else is "?".
std::string Rig::NameOf(const DCComponent* c) const {
  if (c == home) return "H";
  for (std::size_t i = 0; i < agents.size(); ++i)
    if (agents[i] == c) return "A" + std::to_string(i);
  return "?";
}

// Each message prints as, for example, "GET A0>H 4": type, sender, receiver and size as a number.
// Log(start) shows only messages sent since index start.
std::string Rig::Log(std::size_t first) const {
  std::ostringstream os;
  for (std::size_t i = first; i < sent.size(); ++i) {
    const Sent& s = sent[i];
    if (i != first) os << "; ";
    os << CoherenceRequestTypeAsString(s.msg.type) << " " << NameOf(s.msg.sender) << ">" << NameOf(s.receiver) << " "
       << static_cast<int>(s.msg.msgSize);
  }
  return os.str();
}

// Builds a message with a single destination. The size defaults to a control-request size.
RequestMessage Rig::Request(CoherenceRequestType type, TrellisAddress a, DCComponent* from, DCComponent* to,
                            MessageSizeType size) const {
  RequestMessage m;
  m.address = a;
  m.type = type;
  m.sender = from;
  m.destination.insert(to);
  m.msgSize = size;
  return m;
}

// The value is made on network 0, the request network, and pushed directly. It bypasses sent, so
// it never shows in Log and is never pushed twice by DeliverAll.
TrellisValue::ConstRef Rig::PushRequest(DCEntry* entry, const RequestMessage& m) const {
  DCCoherenceValue::ConstRef v = DCCoherenceValue::Create<RequestMessage>(0, m);
  entry->Push(v);
  return TrellisValue::ConstRef(v.get());
}

// The tag is captured by value. done[tag] is the cycle the callback ran in, and reusing a tag
// overwrites the earlier cycle.
void Rig::Read(unsigned agent, TrellisAddress a, const std::string& tag) {
  agents[agent]->l1->StartReadOrWait(a, CacheCallback([this, tag](const CacheTransactionConstRef&) {
                                       done[tag] = Now();
                                     }));
}

void Rig::Write(unsigned agent, TrellisAddress a, const std::string& tag) {
  agents[agent]->l1->StartWriteOrWait(a, CacheCallback([this, tag](const CacheTransactionConstRef&) {
                                        done[tag] = Now();
                                      }));
}

}  // namespace nstest
