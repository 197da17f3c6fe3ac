#pragma once
// A whole osprey machine in coherence mode "directory" on a 2 x 2 cluster
// grid, built as the simulator builds it, with the protocol "CtlTest" of this
// folder in place of the chosen one (DCOptions::UseProtocol): a directory entry that logs and pops every value it handles, and a
// cache entry that grants every L1 request at once (or, while loads are held,
// keeps the L1 fill until the test releases it). The rig drives the cycles
// itself (Domain::DoCycle).
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/CacheTransaction.h"
#include "Core/Message.h"
#include "Core/MessageBuffer.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Osprey/OspreySimulator.h"

namespace ctltest {

typedef std::vector<std::pair<std::string, std::string>> KeyValues;
typedef RefCount::Reference<const MemoryAccessState> AccessRef;

// One value an entry of the test protocol handled.
struct Handled {
  bool directory;
  Cycle cycle;
  const DirectoryCoherence::DCEntry* entry;
  uint64_t valueId;
};

// The test protocol's record, cleared by every rig.
struct ProtocolLog {
  std::vector<Handled> handled;
  // The L1 fills (DoLoadBlock) by transaction type and address.
  std::vector<std::pair<int, uint64_t>> fills;
  // While set, fills wait in held until Release.
  bool holdFills = false;
  std::vector<CacheTransactionRef> held;
};
ProtocolLog& Log();

// The protocol message of the tests: an address and its destinations.
struct CtlMsg {
  uint64_t address = 0;
  DirectoryCoherence::DCComponentSet destination;
  uint64_t Address() const { return address; }
  const DirectoryCoherence::DCComponentSet& Destination() const { return destination; }
};

DirectoryCoherence::DCCoherenceValueConstRef MakeValue(uint64_t address);

// What the store buffer is told.
class FakeHandler : public AbstractCoherence::CoherenceTransactionCallbackHandler {
 public:
  explicit FakeHandler(DirectoryCoherence::DCStoreBufferState* agent = nullptr) : agent(agent) {}
  void TransactionReady(const AccessRef& access) override {
    ready.push_back(access);
    countsSeen.push_back(agent != nullptr ? agent->OpenRequestCount() : 0);
  }
  DirectoryCoherence::DCStoreBufferState* agent;
  std::vector<AccessRef> ready;
  // The agent's open count at each call.
  std::vector<uint32_t> countsSeen;
};

// A message as a switch delivers it: buffered.
struct HandOver {
  HandOver(const TrellisMessageConstRef& m, Component* target)
      : buffer(new MessageBuffer(m, target)), wrapped(new BufferedMessage(m, buffer.get())) {}
  std::unique_ptr<MessageBuffer> buffer;
  MessageConstRef wrapped;
};

AccessRef Access(TrellisMemoryRequest* request);
AccessRef Load(uint64_t address);
AccessRef Store(uint64_t address);
AccessRef UnorderedLoad(uint64_t address);
AccessRef UnorderedStore(uint64_t address);

struct Rig {
  explicit Rig(const KeyValues& extra = {});

  void Step() { sim->DoCycle(); }
  Cycle Now() const { return sim->GetCurrentCycle(); }
  // Resumes every held fill (making its frame valid), in order.
  void Release();
  // A message from agent i to the controller carrying value.
  TrellisMessageConstRef MessageToController(const DirectoryCoherence::DCCoherenceValueConstRef& value,
                                             unsigned agent = 0);

  OspreySimulator* sim;
  DirectoryCoherence::DCController* controller;
  std::vector<DirectoryCoherence::DCStoreBufferState*> agents;
};

}  // namespace ctltest
