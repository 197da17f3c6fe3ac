#pragma once
// The run-time checker of the directory protocols. Every entry that runs an
// event queues its address here (DCComponent::MonitorAddressThisCycle); in
// the monitor's next start phase every registered check function is run once
// per queued address, in ascending address order, with the directory entry of
// the address and, per registered store-buffer agent in registration order,
// that agent's cache entry for the address or null.
//
// The machine's construction installs no check functions; a protocol's checks
// arrive only through DCOptions::AddChecks (the tests call it).
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "Core/ClockedComponent.h"
#include "Util/Reference.h"

namespace DirectoryCoherence {

class DCController;
class DCStoreBufferState;
class DCDirEntry;
class DCCacheEntry;

typedef std::vector<DCCacheEntry*> DCCacheEntryVector;

// A check of one invariant: called with the directory entry of an address and
// the agents' cache entries for it (null where an agent holds none). It
// reports a violation itself; its answer is not used by the monitor.
class DCCoherenceCheckFunctor {
 public:
  typedef bool (*CheckFunction)(DCDirEntry*, const DCCacheEntryVector&);

  class CheckFn : public RefCount::RefCounter {
   public:
    ~CheckFn() override {}
    virtual bool Check(DCDirEntry* dirEntry, const DCCacheEntryVector& cacheEntries) const = 0;
  };

  template <typename F>
  class CheckFnImpl : public CheckFn {
   public:
    explicit CheckFnImpl(const F& f) : _f(f) {}
    bool Check(DCDirEntry* dirEntry, const DCCacheEntryVector& cacheEntries) const override {
      return _f(dirEntry, cacheEntries);
    }

   private:
    F _f;
  };

  // Not explicit: a plain check function converts to a functor.
  DCCoherenceCheckFunctor(CheckFunction f) : _checker(new CheckFnImpl<CheckFunction>(f)) {}

  bool operator()(DCDirEntry* dirEntry, const DCCacheEntryVector& cacheEntries) const {
    return _checker->Check(dirEntry, cacheEntries);
  }

 private:
  RefCount::Reference<const CheckFn> _checker;
};

class DCCoherenceMonitor : public ClockedComponent {
 public:
  typedef std::vector<DCStoreBufferState*> SBStateVector;
  typedef std::vector<DCCoherenceCheckFunctor> CheckFnVector;
  typedef std::set<uint64_t> AddressSet;

  DCCoherenceMonitor(Component* parent, const std::string& name);
  ~DCCoherenceMonitor() override;

  void SetController(DCController* controller) { _controller = controller; }
  void AddSBState(DCStoreBufferState* sbState) { _sbStates.push_back(sbState); }
  void SetComponents(DCController* controller, const SBStateVector& sbStates);  // no caller in the tree
  void AddCheckFn(const DCCoherenceCheckFunctor& fn) { _checkFns.push_back(fn); }

  // Queues an address for the next start phase and schedules the monitor one
  // cycle ahead.
  void CheckAddressOnCycleEnd(uint64_t address);
  // Forgets every queued address.
  void Reset() { _addrsToCheck.clear(); }

  bool DoStartCycle() override;
  bool DoReceive(MessageVector* msgs) override;
  bool DoEndCycle() override;

  // Runs every check function once for the address.
  void CheckAddress(uint64_t address) const;

  DCController* Controller() const { return _controller; }
  const SBStateVector& SBStates() const { return _sbStates; }
  const CheckFnVector& CheckFns() const { return _checkFns; }
  const AddressSet& AddressesToCheck() const { return _addrsToCheck; }

 protected:
  // The lookups of a check: the controller's entry of the address (made when
  // there is none) and agent i's cache entry for it (null when none). A test
  // rig may answer them from components of its own.
  virtual DCDirEntry* DirectoryEntryFor(uint64_t address) const;
  virtual DCCacheEntry* AgentEntryFor(std::size_t agentIndex, uint64_t address) const;

 private:
  DCController* _controller;
  SBStateVector _sbStates;
  CheckFnVector _checkFns;
  AddressSet _addrsToCheck;
};

}  // namespace DirectoryCoherence
