// The definitions of DCOptions.h. Directory mode's configuration and its
// choice of protocol.
#include "Trellis/DirectoryCoherence/DCOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/OptionLimits.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace DirectoryCoherence {

// ---- DirectoryCoherenceCreator --------------------------------------------------------

DirectoryCoherenceCreator::DirectoryCoherenceCreator(DCEntryCreator* dirCreator, DCEntryCreator* cbCreator,
                                                     AddChecksToMonitorFn addChecks)
    : _dirCreator(dirCreator), _cbCreator(cbCreator), _addChecksToMonitor(addChecks) {}

DirectoryCoherenceCreator::~DirectoryCoherenceCreator() {
  if (_dirCreator != nullptr) delete _dirCreator;
  if (_cbCreator != nullptr) delete _cbCreator;
}

DCDirEntry* DirectoryCoherenceCreator::NewDirectoryEntry(DCController* controller, uint64_t blockAddress) const {
  TRELLIS_ASSERT(_dirCreator != nullptr);
  return _dirCreator->CreateDCDirEntry(controller, blockAddress);
}

DCCacheEntry* DirectoryCoherenceCreator::NewCacheEntry(DCStoreBufferState* agent,
                                                       const RefCount::Reference<CacheBlock>& block) const {
  TRELLIS_ASSERT(_cbCreator != nullptr);
  return _cbCreator->CreateDCCacheEntry(agent, block);
}

void DirectoryCoherenceCreator::AddChecks(DCCoherenceMonitor* monitor) const {
  if (_addChecksToMonitor != nullptr) _addChecksToMonitor(monitor);
}

// ---- DCL2CacheOptions ----------------------------------------------------------------------

DCL2CacheOptions::DCL2CacheOptions(Component* parent, const std::string& name)
    : CacheOptions(parent, name, "LRU"), _substrateRows(0), _substrateCols(0) {}

void DCL2CacheOptions::SetMesh(const CoherenceMesh& mesh) {
  // One bank per cluster position along the four edges of the grid,
  // whatever numBanks said.
  const uint32_t rows = mesh.Rows();
  const uint32_t columns = mesh.Columns();
  const uint64_t banks = 2 * (uint64_t(rows) + uint64_t(columns));
  if (banks > 0x80000000ull) {
    SimOutput::PrintError(
        "Illegal machine geometry for coherence mode \"directory\": %u cluster rows and %u columns give %llu L2 "
        "banks (-%s/numBanks); at most 2147483648 are possible\n",
        rows, columns, static_cast<unsigned long long>(banks), FullName().c_str());
    std::fflush(nullptr);
    std::exit(1);
  }
  _substrateRows = rows;
  _substrateCols = columns;
  numBanks = static_cast<uint32_t>(banks);
  // The bank count follows from the geometry, which the user chose: the
  // refusal names the options that give it (a count of 0 blocks is refused
  // by ComputeOptions).
  const bool divides = numBlocks % numBanks == 0;
  if (numBlocks != 0 && (!divides || (banks & (banks - 1)) != 0)) {
    const std::string grid = "-" + GetDomain()->FullName() + "/";
    char first[128];
    if (!divides)
      std::snprintf(first, sizeof first, "numBanks (%u) does not divide numBlocks (%u) evenly", numBanks, numBlocks);
    else
      std::snprintf(first, sizeof first, "Expected a power of 2, got %u", numBanks);
    SimOutput::PrintError(
        "%s: the L2 of coherence mode \"directory\" has 2 x (rows + cols) banks, here 2 x (%srows %u + %scols %u) = "
        "%u, and that count must be a power of 2 that divides %s %u\n",
        first, grid.c_str(), rows, grid.c_str(), columns, numBanks, ("-" + FullName() + "/numBlocks").c_str(), numBlocks);
    std::fflush(nullptr);
    std::exit(1);
  }
  ComputeOptions();
}

DCL2CacheOptions::~DCL2CacheOptions() {}

Location DCL2CacheOptions::L2LocationForAddress(uint64_t address) const {
  const uint32_t rows = _substrateRows;
  const uint32_t cols = _substrateCols;
  uint32_t bankIndex = static_cast<uint32_t>((address & bankIndexMask) >> bankIndexBaseBit);
  // Location takes the column first.
  if (bankIndex < cols) return Location(bankIndex, 0);  // top edge, left to right
  bankIndex -= cols;
  if (bankIndex < rows) return Location(cols - 1, bankIndex);  // right edge, top to bottom
  bankIndex -= rows;
  if (bankIndex < cols) return Location(bankIndex, rows - 1);  // bottom edge, left to right
  bankIndex -= cols;
  TRELLIS_ASSERT(bankIndex < SubstrateRows());
  return Location(0, bankIndex);  // left edge, top to bottom
}

// ---- DCOptions ---------------------------------------------------------------------------

DCOptions::DCOptions(Component* parent)
    : AbstractCoherence::Options(parent),
      _level1CacheOptions(this, "L1Cache", "LRU"),
      _level2CacheOptions(this, "L2Cache"),
      _fbsOptions(this, "MainMemory"),
      _dcCreator(nullptr),
      _numEntryEventsPerCycleInController(1) {
  AddOption(&_coherenceProtocol, "protocol", "Coherence protocol", std::string("NoSharing"));
  AddOption(&_numEntryEventsPerCycleInController, "controllerEntriesExecutedPerCycle",
            "Number of directory entries that may execute a state transition per cycle", uint32_t(1));

  // A read takes a read or a read-write port of its bank, a write a write or
  // a read-write port: a bank without either kind for one of them would
  // make every such access wait for ever.
  for (const CacheOptions* cache : {static_cast<const CacheOptions*>(&_level1CacheOptions),
                                    static_cast<const CacheOptions*>(&_level2CacheOptions)}) {
    if (cache->NumReadWritePortsPerBank() != 0) continue;
    if (cache->NumReadPortsPerBank() == 0 || cache->NumWritePortsPerBank() == 0)
      OptionLimits::Refuse(OptionLimits::Key(cache, "numReadWritePortsPerBank"), 0,
                           "a bank without read-write ports needs both read and write ports");
  }

  // Without a protocol no entry could ever be made: refuse the name now.
  const DirectoryProtocolRow* row = FindDirectoryProtocol(_coherenceProtocol);
  if (row == nullptr) {
    SimOutput::PrintError(
        "Illegal value %s for option -%s/protocol: no coherence protocol of that name (the protocols are: %s)\n",
        _coherenceProtocol.c_str(), FullName().c_str(), DirectoryProtocolNames().c_str());
    std::fflush(nullptr);
    std::exit(1);
  }
  // An invalidation waits for a control port of its L1 bank; a protocol
  // that invalidates no other way would wait for ever without one.
  if (row->invalidatesThroughL1ControlPorts && _level1CacheOptions.NumControlPortsPerBank() == 0)
    OptionLimits::Refuse(OptionLimits::Key(&_level1CacheOptions, "numControlPortsPerBank"), 0,
                         "the " + _coherenceProtocol +
                             " protocol invalidates an L1 block only through a control port of its bank, so an L1 "
                             "bank needs at least one");
  UseProtocol(*row);
}

void DCOptions::UseProtocol(const DirectoryProtocolRow& row) {
  const DirectoryCoherenceCreator* creator = row.make(this);
  TRELLIS_ASSERT(creator != nullptr);
  delete _dcCreator;
  _dcCreator = creator;
}

DCOptions::~DCOptions() {
  if (_dcCreator != nullptr) delete _dcCreator;
}

void DCOptions::SetMesh(const CoherenceMesh& mesh) { _level2CacheOptions.SetMesh(mesh); }

void DCOptions::RequireMachineFits(uint64_t storeBuffers) const {
  _level1CacheOptions.RequireMachineFits(storeBuffers, "L1 caches (one per store buffer)");
  _level2CacheOptions.RequireMachineFits(1, "L2 caches");
}

}  // namespace DirectoryCoherence
