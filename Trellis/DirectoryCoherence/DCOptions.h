#pragma once
// Directory mode's configuration and its choice of protocol.
//
// DirectoryCoherenceCreator is one protocol as the framework sees it: the
// creators of its directory and cache entries and the function that installs
// its invariant checks into a coherence monitor.
//
// DCOptions is the option component "coherence": the option sets "L1Cache",
// "L2Cache" and "MainMemory", the options protocol and
// controllerEntriesExecutedPerCycle, and the chosen protocol, through which
// the controller and the store-buffer agents make their entries. A protocol
// name that is not registered ends the run while the options are built
// (message naming it, status 1).
#include <cstdint>
#include <string>

#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Util/Location.h"
#include "Util/Reference.h"

class CacheBlock;
class CoherenceMesh;

namespace DirectoryCoherence {

class DCEntryCreator;
class DCDirEntry;
class DCCacheEntry;
class DCController;
class DCStoreBufferState;
class DCCoherenceMonitor;
class DCOptions;
struct DirectoryProtocolRow;

// Installs a protocol's checks into a monitor.
typedef void (*AddChecksToMonitorFn)(DCCoherenceMonitor* monitor);

class DirectoryCoherenceCreator {
 public:
  // Takes ownership of both entry creators (either may be null).
  DirectoryCoherenceCreator(DCEntryCreator* dirCreator, DCEntryCreator* cbCreator, AddChecksToMonitorFn addChecks);
  ~DirectoryCoherenceCreator();
  DirectoryCoherenceCreator(const DirectoryCoherenceCreator&) = delete;
  DirectoryCoherenceCreator& operator=(const DirectoryCoherenceCreator&) = delete;

  // The directory-entry creator's CreateDCDirEntry.
  DCDirEntry* NewDirectoryEntry(DCController* controller, uint64_t blockAddress) const;
  // The cache-entry creator's CreateDCCacheEntry.
  DCCacheEntry* NewCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block) const;
  // Calls the protocol's check-installing function (nothing when it has none).
  void AddChecks(DCCoherenceMonitor* monitor) const;

  const DCEntryCreator* DirCreator() const { return _dirCreator; }
  const DCEntryCreator* CacheCreator() const { return _cbCreator; }

 private:
  // Making an entry runs the declaration on the creator, which changes it.
  DCEntryCreator* const _dirCreator;
  DCEntryCreator* const _cbCreator;
  AddChecksToMonitorFn _addChecksToMonitor;
};

// The option set "L2Cache": a cache option set whose bank count, once the
// mesh is given, is one bank per cluster position along the four edges of
// the grid, 2 x (rows + cols), whatever numBanks says. (DCOptions has an
// accessor of the name L2CacheOptions, so the class has a name of its own;
// DCOptions::L2Options names it too.)
class DCL2CacheOptions : public CacheOptions {
 public:
  DCL2CacheOptions(Component* parent, const std::string& name);
  ~DCL2CacheOptions() override;

  // Takes the mesh's cluster rows and columns and sets the bank count from
  // them; a geometry whose banks do not fit 32 bits ends the run (exit 1).
  void SetMesh(const CoherenceMesh& mesh);

  uint32_t SubstrateRows() const { return _substrateRows; }
  uint32_t SubstrateCols() const { return _substrateCols; }

  // The grid position (a cluster location) of the switch that hosts the L2
  // bank of the address: banks 0 .. C-1 along the top edge left to right,
  // then R down the right edge, C along the bottom edge left to right, R
  // down the left edge (R rows, C columns of clusters).
  Location L2LocationForAddress(uint64_t address) const;

 private:
  uint32_t _substrateRows;
  uint32_t _substrateCols;
};

class DCOptions : public AbstractCoherence::Options {
 public:
  typedef DCL2CacheOptions L2Options;

  explicit DCOptions(Component* parent);
  ~DCOptions() override;
  // The mesh the protocol runs on, for the L2 banks; given by the assembly
  // right after the options are built.
  void SetMesh(const CoherenceMesh& mesh);
  // The L1 of every store buffer, and the one L2, within the machine's bounds.
  void RequireMachineFits(uint64_t storeBuffers) const override;
  DCOptions(const DCOptions&) = delete;
  DCOptions& operator=(const DCOptions&) = delete;

  const CacheOptions& L1CacheOptions() const { return _level1CacheOptions; }
  const DCL2CacheOptions& L2CacheOptions() const { return _level2CacheOptions; }
  const FixedBackingStore::Options& FBSOptions() const { return _fbsOptions; }
  uint32_t NumEntryEventsPerCycleInController() const { return _numEntryEventsPerCycleInController; }
  const std::string& ProtocolName() const { return _coherenceProtocol; }
  const DirectoryCoherenceCreator* Creator() const { return _dcCreator; }
  // Makes the row's creator, with these options, in place of the one
  // before (which it deletes). The constructor calls it with the row that
  // the option protocol names; a rig with a protocol of its own calls it
  // again before any entry is made.
  void UseProtocol(const DirectoryProtocolRow& row);

  DCDirEntry* NewDirectoryEntry(DCController* controller, uint64_t blockAddress) const {
    return _dcCreator->NewDirectoryEntry(controller, blockAddress);
  }
  DCCacheEntry* NewCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block) const {
    return _dcCreator->NewCacheEntry(agent, block);
  }
  void AddChecks(DCCoherenceMonitor* monitor) const { _dcCreator->AddChecks(monitor); }

 private:
  CacheOptions _level1CacheOptions;
  DCL2CacheOptions _level2CacheOptions;
  FixedBackingStore::Options _fbsOptions;
  std::string _coherenceProtocol;
  const DirectoryCoherenceCreator* _dcCreator;
  uint32_t _numEntryEventsPerCycleInController;
};

}  // namespace DirectoryCoherence
