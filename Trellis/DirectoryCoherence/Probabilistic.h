#pragma once
// The Probabilistic directory protocol (the row "Probabilistic" of
// DirectoryProtocolTable.cpp): every access to a store-buffer agent's L1
// cache is a hit or a miss by one draw of a seeded generator, with the hit
// probability -sim/coherence/prob/l1HitProbability (default 0.8), whatever
// happened to the block before.
//
// No frame is ever made valid (a frame gets the state byte 6, readable and
// writable without BS_VALID, or 0), so every access misses in the L1's own
// lookup and reaches LoadBlock, which draws once:
//  - a hit completes inside the call, marked CT_HIT, and sends nothing;
//  - a miss (CT_UNKNOWN_MISS) raises "Access" on the frame's cache entry,
//    which sends REQ to the controller; the directory entry answers DATA at
//    once, the cache entry marks the frame 6, acknowledges with ACK and
//    lets the access finish.
// The protocol keeps no sharing state, sends no invalidations and never
// touches the controller's L2 cache or main memory.
//
// The generator is one MT19937 engine for the whole machine, held by the
// option component "prob", in the fixed "seed 4357" state (SeededTwister).
#include <cstdint>

#include <boost/random/mersenne_twister.hpp>

#include "Core/Cache/CacheTransaction.h"
#include "Core/Component.h"
#include "Core/StateMachine.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"

namespace DirectoryCoherence {
class DCCacheBlockStats;
class DCOptions;
class DirectoryCoherenceCreator;
}  // namespace DirectoryCoherence

namespace ProbabilisticCoherence {

using DirectoryCoherence::DCCacheEntry;
using DirectoryCoherence::DCComponent;
using DirectoryCoherence::DCComponentSet;
using DirectoryCoherence::DCController;
using DirectoryCoherence::DCDirEntry;
using DirectoryCoherence::DCEntry;
using DirectoryCoherence::DCStoreBufferState;
using DirectoryCoherence::NetworkId;

// The option component "prob" (under "coherence") and the machine's one
// generator.
class ProbabilisticCoherenceOptions : public Component {
 public:
  typedef boost::random::mt19937 EngineType;

  // Declares and parses l1HitProbability; a value outside [0, 1] ends the
  // run with a message and exit status 1.
  explicit ProbabilisticCoherenceOptions(Component* parent);
  ~ProbabilisticCoherenceOptions() override;

  // One draw: p = 0 is a miss without a draw; otherwise one 32-bit output u
  // of the engine, a hit iff u <= p * 4294967295 (in double precision).
  bool IsL1Hit();

  double L1HitProbability() const { return _l1HitProbability; }
  // The hit bound p * 4294967295.
  double HitBound() const { return _hitBound; }
  const EngineType& Engine() const { return _engine; }
  // Draws taken so far.
  uint64_t DrawCount() const { return _draws; }

 private:
  double _l1HitProbability;
  double _hitBound;
  EngineType _engine;
  uint64_t _draws;
};

enum CoherenceMessageType { REQ = 0, DATA = 1, ACK = 2 };

// The one message that travels: REQ (agent to controller), DATA (controller
// to agent), ACK (agent to controller).
struct RequestMessage {
  TrellisAddress address = 0;
  CoherenceMessageType type = REQ;
  DCComponent* sender = nullptr;
  DCComponentSet destination;

  TrellisAddress Address() const { return address; }
  const DCComponentSet& Destination() const { return destination; }
};

// Carries a missed L1 transaction to the cache entry's own trigger queue;
// never sent.
struct CacheTransactionMessage {
  TrellisAddress address = 0;
  CacheTransactionRef ctransaction;

  TrellisAddress Address() const { return address; }
};

// What both entry kinds keep of their declared machine.
class ProbabilisticEntry {
 public:
  virtual ~ProbabilisticEntry() {}

  StateMachine::Event _eventREQ;
  StateMachine::Event _eventDATA;
  StateMachine::Event _eventACK;
  StateMachine::Event _eventAccess;
  NetworkId _networkId = -1;
  NetworkId _triggersId = -1;
};

class ProbabilisticDirEntry : public DCDirEntry, public ProbabilisticEntry {
 public:
  ProbabilisticDirEntry(DCController* controller, TrellisAddress address);
  // On any component, statistics kept elsewhere (a test rig's).
  ProbabilisticDirEntry(DCComponent* owner, DirectoryCoherence::DCCacheBlockStats* stats, TrellisAddress address);
  ~ProbabilisticDirEntry() override;

  // REQ or ACK at the head of "network"; any other type ends the run.
  void HandleOneEvent() override;
};

class ProbabilisticCacheEntry : public DCCacheEntry, public ProbabilisticEntry {
 public:
  // The agent's directory controller receives the REQs and ACKs.
  ProbabilisticCacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block,
                          ProbabilisticCoherenceOptions* options);
  // On any component, with the component that plays the directory (a test
  // rig's).
  ProbabilisticCacheEntry(DCComponent* owner, DCComponent* directory, const CacheBlockRef& block,
                          ProbabilisticCoherenceOptions* options);
  ~ProbabilisticCacheEntry() override;

  // DATA at the head of "network" first (any other type there ends the
  // run), else the Access waiting in "trigger".
  void HandleOneEvent() override;

  void Flush(const CacheTransactionRef& ctransaction) override;
  void WriteBack(const CacheTransactionRef& ctransaction) override;
  void LoadBlock(const CacheTransactionRef& ctransaction) override;
  void GetReadAccess(const CacheTransactionRef& ctransaction) override;
  void GetWriteAccess(const CacheTransactionRef& ctransaction) override;
  void Store(const CacheTransactionRef& ctransaction) override;
  void Load(const CacheTransactionRef& ctransaction) override;

  void StoreTransaction(const CacheTransactionRef& ctransaction);
  void ResumeTransaction();
  const CacheTransactionRef& StoredTransaction() const { return _storedTransaction; }

  DCComponent* Directory() const { return _directory; }
  ProbabilisticCoherenceOptions* Options() const { return _options; }

 private:
  CacheTransactionRef _storedTransaction;
  ProbabilisticCoherenceOptions* _options;
  DCComponent* _directory;
};

// ---- The declarations -------------------------------------------------------------

// Networks "network" (0) and "trigger" (1), the one state "ProbablyValid"
// and the events REQ, DATA, ACK, Access, the same on both sides.
class ProbabilisticEntryCreator : public DirectoryCoherence::DCEntryCreator {
 public:
  ~ProbabilisticEntryCreator() override {}
  void DeclareNetworks() override;
  void DeclareStates() override;
  void DeclareEvents() override;
  StateRef InitialState() override;
};

class ProbabilisticDirEntryCreator : public ProbabilisticEntryCreator {
 public:
  DCDirEntry* NewDCDirEntry(DCController* controller, TrellisAddress address) override;
  void DeclareActions() override;
  void DeclareConstraints() override;
  void DeclareTransitions() override;
};

class ProbabilisticCacheEntryCreator : public ProbabilisticEntryCreator {
 public:
  explicit ProbabilisticCacheEntryCreator(ProbabilisticCoherenceOptions* options) : _options(options) {}
  DCCacheEntry* NewDCCacheEntry(DCStoreBufferState* agent, const CacheBlockRef& block) override;
  void DeclareActions() override;
  void DeclareConstraints() override;
  void DeclareTransitions() override;

 private:
  ProbabilisticCoherenceOptions* _options;
};

// The protocol as the framework sees it: a new creator that the caller owns
// (its row in DirectoryProtocolTable.cpp).
const DirectoryCoherence::DirectoryCoherenceCreator* MakeProtocol(DirectoryCoherence::DCOptions* options);

}  // namespace ProbabilisticCoherence
