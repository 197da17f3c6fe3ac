#pragma once
// The smallest coherence protocol: no caches, no directory. Every access a
// store buffer starts costs one WriteExclusiveRequest from its cluster's
// state to the controller (at grid position (0,0)) and the
// WriteExclusiveGrant the controller answers with at once; the access
// completes when the grant reaches the state. Requests for one line from
// several clusters are granted independently, without invalidations.
#include <cstdint>
#include <map>
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"

class OspreyStoreBuffer;

namespace TrivialCoherence {

class Options : public AbstractCoherence::Options {
 public:
  explicit Options(Component* parent) : AbstractCoherence::Options(parent) {}
};

class Stats : public AbstractCoherence::Stats {
 public:
  explicit Stats(Component* parent) : AbstractCoherence::Stats(parent) {}
};

class MemoryTransaction : public AbstractCoherence::MemoryTransaction {
 public:
  REFCOUNT_TYPES(MemoryTransaction);
  typedef uint32_t ID;

  // Takes the next number of the one counter of the run.
  MemoryTransaction(OspreyStoreBuffer* storeBuffer, const RefCount::Reference<const MemoryAccessState>& access);
  ~MemoryTransaction() override;

  ID id;
  // The next number to give; never reset.
  static ID count;
};

class Controller;

class StoreBufferState : public AbstractCoherence::StoreBufferState {
 public:
  StoreBufferState(OspreyStoreBuffer* storeBuffer, Controller* controller, const std::string& name);
  ~StoreBufferState() override;

  void Initialize() override {}
  // Sends a WriteExclusiveRequest for the access to the controller.
  void StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                    const RefCount::Reference<const MemoryAccessState>& access) override;
  uint32_t OpenRequestCount() override { return static_cast<uint32_t>(transactions.size()); }
  // Drops the open transactions.
  void Reset() override;
  bool IsEmpty() override { return OpenRequestCount() == 0; }
  // Finishes the transaction of a grant.
  bool Handle(RefCount::Reference<const TrellisMessage> message) override;
  using AbstractCoherence::StoreBufferState::Handle;
  void SetStats(AbstractCoherence::Stats* s) override { stats = s; }
  // Fatal unless o is the trivial protocol's options.
  void SetOptions(AbstractCoherence::Options* o) override;

  std::map<MemoryTransaction::ID, RefCount::Reference<MemoryTransaction>> transactions;
  Controller* controller;
  AbstractCoherence::Stats* stats;
  TrivialCoherence::Options* options;
};

class Controller : public AbstractCoherence::Controller {
 public:
  Controller(Component* parent, const std::string& name);
  ~Controller() override;

  void Initialize() override {}
  // Also while grants are on their way.
  bool IsEmpty() override { return true; }
  // Answers a WriteExclusiveRequest within the call: the grant goes to the
  // interconnect's ReceiveMessage, addressed to the requesting state.
  void ReceiveMessage(MessageConstRef m) override;
};

}  // namespace TrivialCoherence
