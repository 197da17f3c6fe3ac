#pragma once
// A small machine for the protocol tests: a domain "sim" with the component
// "coherence", agents that each own a real L1 cache (and are its backing
// store, handing every request to the cache entry of the frame, as the
// store-buffer agent does), and one directory component. Messages are real
// TrellisMessages made by a recording message maker; a transmitted message
// is logged and pushed at once into the receiver's entry for its address,
// which then runs in the next cycle.
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/CacheTransactionMonitor.h"
#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace protocoltest {

using DirectoryCoherence::DCCacheEntry;
using DirectoryCoherence::DCCoherenceValue;
using DirectoryCoherence::DCComponent;
using DirectoryCoherence::DCDirEntry;
using DirectoryCoherence::DCEntry;

typedef std::vector<std::pair<std::string, std::string>> OptionList;

using testsupport::MakeOptions;

class RigNode;

// Every message of the rig, as sent.
struct SentMessage {
  const DCCoherenceValue* value;
  std::string from;
  std::string to;
};

class RecordingMaker : public DirectoryCoherence::DCMessageMaker {
 public:
  TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                    const InputAddress& dst) override {
    ++made;
    return TrellisMessageConstRef(new TrellisMessage(value, src, dst));
  }
  void RecordMessageDelivery(const TrellisMessageConstRef&, Component*) override {}
  unsigned made = 0;
};

// A component hosting entries: runs them as the controller and the agents do.
class RigNode : public TrellisNetworkedComponent, public DCComponent {
 public:
  RigNode(Component* parent, const std::string& name, RecordingMaker* maker, std::vector<SentMessage>* log)
      : TrellisNetworkedComponent(parent, name), DCComponent(nullptr), _log(log) {
    SetMessageMaker(maker);
  }
  ~RigNode() override {}

  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }

  void TransmitMessage(const TrellisMessageConstRef& m) override {
    RigNode* to = dynamic_cast<RigNode*>(m->dst.dst);
    TRELLIS_ASSERT(to != nullptr);
    DCCoherenceValue::ConstRef value(static_cast<const DCCoherenceValue*>(m->value.get()));
    _log->push_back(SentMessage{value.get(), Name(), to->Name()});
    m->metaData.latencyCounted = true;  // delivered at once
    _kept.push_back(value);
    to->Receive(value);
  }
  // The entry of the value's address takes it.
  virtual void Receive(const DCCoherenceValue::ConstRef& value) = 0;

  bool DoStartCycle() override {
    SendReadyMessages();
    ExecReadyEntries();
    return true;
  }
  bool DoReceive(std::vector<MessageConstRef>*) override { return true; }
  bool DoEndCycle() override {
    ResetExecdEntries();
    return true;
  }

 private:
  std::vector<SentMessage>* _log;
  // Values stay alive for the log.
  std::vector<DCCoherenceValue::ConstRef> _kept;
};

// The directory: one entry per block address, made on first use.
class RigDirectory : public RigNode {
 public:
  typedef std::function<DCDirEntry*(RigDirectory*, TrellisAddress)> Factory;
  RigDirectory(Component* parent, RecordingMaker* maker, std::vector<SentMessage>* log, uint64_t blockMask)
      : RigNode(parent, "dir", maker, log), _mask(blockMask) {}
  ~RigDirectory() override {
    for (auto& e : entries) delete e.second;
  }
  void Receive(const DCCoherenceValue::ConstRef& value) override { EntryFor(value->Address())->Push(value); }
  DCDirEntry* EntryFor(TrellisAddress address) {
    const TrellisAddress block = address & _mask;
    for (auto& e : entries)
      if (e.first == block) return e.second;
    DCDirEntry* entry = factory(this, block);
    entries.push_back({block, entry});
    return entry;
  }
  Factory factory;
  std::vector<std::pair<TrellisAddress, DCDirEntry*>> entries;

 private:
  uint64_t _mask;
};

// An agent: an L1 cache whose backing store it is.
class RigAgent : public RigNode, public CacheBackingStore {
 public:
  typedef std::function<DCCacheEntry*(RigAgent*, const CacheBlockRef&)> Factory;
  RigAgent(Component* parent, const std::string& name, const CacheOptions* l1Options, RecordingMaker* maker,
           std::vector<SentMessage>* log)
      : RigNode(parent, name, maker, log), _l1Options(l1Options) {
    l1 = MakeChild<Cache>(l1Options, this, "L1Cache");
    l1->SetBackingStore(this);
    slots.assign(l1Options->NumBlocks(), nullptr);
  }
  ~RigAgent() override {
    // The cache goes before the entries its blocks hold.
    l1->EraseFromParent();
    for (DCCacheEntry* e : slots) delete e;
  }

  void Receive(const DCCoherenceValue::ConstRef& value) override {
    DCCacheEntry* e = EntryForAddress(value->Address());
    TRELLIS_ASSERT(e != nullptr);
    e->Push(value);
  }
  DCCacheEntry* EntryForAddress(TrellisAddress address) const {
    const TrellisAddress block = address & _l1Options->BlockAddressMask();
    for (DCCacheEntry* e : slots)
      if (e != nullptr && e->Address() == block) return e;
    return nullptr;
  }
  DCCacheEntry* EntryForBlock(const CacheBlockRef& block) {
    const uint32_t slot = block->GetBlockIdentifier();
    TRELLIS_ASSERT(slot < slots.size());
    if (slots[slot] == nullptr) slots[slot] = factory(this, block);
    return slots[slot];
  }

  // The L1's requests, logged and handed to the frame's entry.
  void DoFlush(const CacheTransactionRef& t) override { Forward("Flush", t, &DCCacheEntry::Flush); }
  void DoWriteBack(const CacheTransactionRef& t) override { Forward("WriteBack", t, &DCCacheEntry::WriteBack); }
  void DoLoadBlock(const CacheTransactionRef& t) override { Forward("LoadBlock", t, &DCCacheEntry::LoadBlock); }
  void DoGetReadAccess(const CacheTransactionRef& t) override {
    Forward("GetReadAccess", t, &DCCacheEntry::GetReadAccess);
  }
  void DoGetWriteAccess(const CacheTransactionRef& t) override {
    Forward("GetWriteAccess", t, &DCCacheEntry::GetWriteAccess);
  }
  void DoStore(const CacheTransactionRef& t) override { Forward("Store", t, &DCCacheEntry::Store); }
  void DoLoad(const CacheTransactionRef& t) override { Forward("Load", t, &DCCacheEntry::Load); }

  // When set, the next Load or Store request is kept here instead of being
  // handed on (the test then calls an entry operation on it).
  bool holdNextAccess = false;
  CacheTransactionRef held;

  Cache* l1;
  Factory factory;
  std::vector<DCCacheEntry*> slots;
  std::vector<std::string> requests;

 private:
  void Forward(const char* op, const CacheTransactionRef& t,
               void (DCCacheEntry::*operation)(const CacheTransactionRef&)) {
    requests.push_back(op);
    const std::string name(op);
    if (holdNextAccess && (name == "Load" || name == "Store")) {
      holdNextAccess = false;
      held = t;
      return;
    }
    (EntryForBlock(t->Block())->*operation)(t);
  }
  const CacheOptions* _l1Options;
};

// What a finished L1 access reported.
struct Finished {
  std::string tag;
  CacheTransaction::CTHitOrMissType hitOrMiss;
  uint64_t startCycle;
  uint64_t finishCycle;
  uint8_t blockState;
  uint64_t calledInCycle;
};

class Rig {
 public:
  explicit Rig(const OptionList& options = {}, unsigned agents = 1) {
    sim.reset(new Domain(MakeOptions(options), "sim"));
    sim->Initialize();
    coherence = MakeChild<Component>(sim.get(), "coherence");
    l1Options = MakeChild<CacheOptions>(coherence, "L1Cache", "LRU");
    directory = MakeChild<RigDirectory>(sim.get(), &maker, &sent, l1Options->BlockAddressMask());
    for (unsigned i = 0; i < agents; ++i)
      this->agents.emplace_back(MakeChild<RigAgent>(sim.get(), "agent" + std::to_string(i), l1Options, &maker, &sent));
  }
  // Call once every component is built.
  void Finish() { sim->Finalize(); }
  // The domain deletes its tree latest first (the agents, the directory, the
  // monitor, the options), while the maker and the log still stand.
  ~Rig() { sim.reset(); }

  CacheCallback Record(const std::string& tag) {
    return CacheCallback([this, tag](const CacheTransactionConstRef& t) {
      finished.push_back(Finished{tag, t->MissType(), t->StartCycle(), t->FinishCycle(), t->Block()->GetState(),
                                  sim->CurrentCycle});
    });
  }
  void Read(unsigned agent, TrellisAddress a, const std::string& tag) {
    agents[agent]->l1->StartReadOrWait(a, Record(tag));
  }
  void Write(unsigned agent, TrellisAddress a, const std::string& tag) {
    agents[agent]->l1->StartWriteOrWait(a, Record(tag));
  }
  void Step(unsigned n = 1) {
    for (unsigned i = 0; i < n; ++i) sim->DoCycle();
  }
  // Runs until count accesses have finished (bounded).
  void RunUntilFinished(std::size_t count, unsigned bound = 1000) {
    for (unsigned i = 0; i < bound && finished.size() < count; ++i) sim->DoCycle();
  }

  std::unique_ptr<Domain> sim;
  // The components are the domain's: it deletes them.
  Component* coherence = nullptr;
  CacheOptions* l1Options = nullptr;
  RecordingMaker maker;
  std::vector<SentMessage> sent;
  RigDirectory* directory = nullptr;
  std::vector<RigAgent*> agents;
  std::vector<Finished> finished;
};

}  // namespace protocoltest
