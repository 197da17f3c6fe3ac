#pragma once
// A small machine for the NoSharing protocol: a home component (memory,
// with a real L2 cache over a fixed-latency memory) holding the directory
// entries, and cache agents, each with a real L1 cache whose backing store
// it is, holding one cache entry per L1 frame. Messages the entries send are
// logged and, after each cycle, pushed into the receiver's entry for the
// message's address (so a message sent in cycle C is handled in C + 2).
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/NoSharing.h"
#include "Trellis/DirectoryCoherence/NoSharingMessages.h"

namespace nstest {

using namespace NoSharingDirectoryCoherence;
using DirectoryCoherence::DCCacheBlockStats;
using DirectoryCoherence::DCCoherenceValue;
using DirectoryCoherence::DCComponent;
using DirectoryCoherence::DCEntry;

typedef std::vector<std::pair<std::string, std::string>> OptionList;

class Rig;

// One message an entry sent.
struct Sent {
  uint64_t cycle;
  RequestMessage msg;
  DCComponent* sender;    // the component that transmitted it
  DCComponent* receiver;  // its destination
  TrellisValue::ConstRef value;
};

class Node : public TrellisNetworkedComponent, public DCComponent {
 public:
  Node(Rig* rig, Component* parent, const std::string& name);
  ~Node() override {}
  void TransmitMessage(const TrellisMessageConstRef& m) override;
  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }
  bool DoStartCycle() override {
    SendReadyMessages();
    ExecReadyEntries();
    return true;
  }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override {
    ResetExecdEntries();
    return true;
  }
  // The entry a value for the address goes into (null: none).
  virtual DCEntry* Receiver(TrellisAddress a) = 0;

  Rig* rig;
};

class Home : public Node {
 public:
  Home(Rig* rig, Component* parent);
  ~Home() override;
  // The directory entry of the address's block, made on first use.
  NoSharingDirEntry* Entry(TrellisAddress a);
  DCEntry* Receiver(TrellisAddress a) override { return Entry(a); }
  DCCacheBlockStats& Stats(TrellisAddress a);

  std::unique_ptr<FixedBackingStore> memory;
  // Held here: it goes first, while the memory it uses still stands.
  std::optional<Cache> l2;
  NoSharingDirDirectoryCreator creator;
  std::map<TrellisAddress, std::unique_ptr<DCCacheBlockStats>> stats;
  std::map<TrellisAddress, std::unique_ptr<NoSharingDirEntry>> entries;
};

class Agent : public Node, public CacheBackingStore {
 public:
  Agent(Rig* rig, Component* parent, const std::string& name);
  ~Agent() override;
  NoSharingCacheEntry* EntryForBlock(const CacheBlock::Ref& block);
  NoSharingCacheEntry* EntryForAddress(TrellisAddress a);
  DCEntry* Receiver(TrellisAddress a) override { return EntryForAddress(a); }

  void DoFlush(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->Flush(t); }
  void DoWriteBack(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->WriteBack(t); }
  void DoLoadBlock(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->LoadBlock(t); }
  void DoGetReadAccess(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->GetReadAccess(t); }
  void DoGetWriteAccess(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->GetWriteAccess(t); }
  void DoStore(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->Store(t); }
  void DoLoad(const CacheTransactionRef& t) override { EntryForBlock(t->Block())->Load(t); }

  std::optional<Cache> l1;
  NoSharingCacheEntryCreator creator;
  std::vector<std::unique_ptr<NoSharingCacheEntry>> entries;  // creation order
};

class Rig : public NoSharingCacheAgents, public DirectoryCoherence::DCMessageMaker {
 public:
  // Defaults: L1 of 4 direct-mapped 64-byte frames (4 sets of one), L2 hit latency 1, memory
  // latencies 10; options override them.
  explicit Rig(unsigned numAgents = 3, const OptionList& options = {});
  ~Rig() override;

  // NoSharingCacheAgents
  bool IsCacheAgent(DCComponent* c) const override;
  DirectoryCoherence::DCCacheEntry* EntryForAddress(DCComponent* agent, TrellisAddress a) const override;
  // DCMessageMaker
  TrellisMessageConstRef NewMessage(const TrellisValue::ConstRef& value, const OutputAddress& src,
                                    const InputAddress& dst) override;
  void RecordMessageDelivery(const TrellisMessageConstRef&, Component*) override {}

  Cycle Now() const { return sim->CurrentCycle; }
  // One cycle, then (when deliver) every message sent is pushed into its
  // receiver's entry.
  void Step(unsigned n = 1);
  void DeliverAll();
  // Steps until cond() holds or the bound is reached; answers cond().
  template <typename F>
  bool RunUntil(F cond, unsigned bound = 2000) {
    for (unsigned i = 0; i < bound && !cond(); ++i) Step();
    return cond();
  }

  // "TYPE from>to size" of the sent messages from index first on, joined by
  // "; ". Components print as H (home) and A0, A1, ... (agents).
  std::string Log(std::size_t first = 0) const;
  std::string NameOf(const DCComponent* c) const;

  // A request message as a cache or the directory would send it.
  RequestMessage Request(CoherenceRequestType type, TrellisAddress a, DCComponent* from, DCComponent* to,
                         MessageSizeType size = MSGSZ_RequestControl) const;
  // Pushes a request value straight into an entry.
  TrellisValue::ConstRef PushRequest(DCEntry* entry, const RequestMessage& m) const;

  // Starts an L1 read or write of an agent; done[tag] is set in the cycle
  // it finishes.
  void Read(unsigned agent, TrellisAddress a, const std::string& tag);
  void Write(unsigned agent, TrellisAddress a, const std::string& tag);
  bool Done(const std::string& tag) const { return done.count(tag) != 0; }

  std::unique_ptr<Domain> sim;
  // The domain's children: it deletes them.
  CacheOptions* l1Options = nullptr;
  CacheOptions* l2Options = nullptr;
  FixedBackingStore::Options* memoryOptions = nullptr;
  Home* home = nullptr;
  std::vector<Agent*> agents;
  std::vector<Sent> sent;
  std::size_t delivered;
  bool deliver;
  std::map<std::string, uint64_t> done;
};

}  // namespace nstest
