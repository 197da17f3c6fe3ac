#pragma once
// The directory side of coherence mode "directory": one controller for the
// machine ("DirController", a child of the simulator). It keeps one directory
// entry per L1 block address ever touched, made on first use through the
// configured protocol (counting one compulsory miss each), pushes every
// protocol message that reaches it into the entry of the message's address,
// runs the ready entries once a cycle through its DCComponent part and sends
// the entries' messages into the mesh.
//
// Logically the controller is spread over L2 banks on the edges of the
// cluster grid: for each message its location is the centre processing
// element of the cluster that hosts the L2 bank of the message's address, and
// it injects its own messages for that address at that cluster's switch.
//
// It owns an L2 cache "L2Cache" over a fixed-latency main memory
// "FixedBackingStore"; directory entries reach the L2 through L2Cache().
//
// The per-block statistics of the directory entries are sub-containers of
// the controller's statistics and are owned by the controller (BlockStats),
// not by the entries: they live to the end of the run, so a Reset, which
// deletes every entry, leaves nothing for the printing to reach that is
// freed.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core/OutputPort.h"
#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Util/Location.h"
#include "Util/Types.h"

class Cache;
class CacheCallback;
class FixedBackingStore;

namespace DirectoryCoherence {

class DCOptions;
class DCDirEntry;
class DCCoherenceMonitor;
class DCCacheBlockStats;
class L2StatsRecorder;

// Orders addresses by their bits under a mask: every address of one block is
// the same key.
template <typename T, typename Less = std::less<T>>
class MaskedComparator {
 public:
  explicit MaskedComparator(T mask = ~T(0)) : _mask(mask), _comp() {}
  bool operator()(const T& a, const T& b) const { return _comp(a & _mask, b & _mask); }
  T Mask() const { return _mask; }

 private:
  T _mask;
  Less _comp;
};

class DCController : public AbstractCoherence::Controller, public DCComponent {
 public:
  typedef std::map<uint64_t, DCDirEntry*, MaskedComparator<uint64_t>> ControllerEntryMap;

  // parent: the simulator (its domain must be the detailed simulator);
  // options: directory mode's options (never null); monitor: the coherence
  // monitor shared with the agents, or null.
  DCController(Component* parent, const DCOptions* options, DCCoherenceMonitor* monitor, const std::string& name);
  ~DCController() override;

  // ---- Networked component -------------------------------------------------------
  // A message delivered by the switch of an L2 bank (buffered) or by
  // inputPort: its value goes into the entry of its address.
  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoEndCycle() override;
  // The centre processing element of the cluster hosting the L2 bank of the
  // message value's address.
  Location GetLocation(const TrellisMessageConstRef& m) override;
  using TrellisNetworkedComponent::GetLocation;

  // ---- The coherence controller --------------------------------------------------
  // Drops ready entries and waiting messages, deletes every directory entry
  // (and its statistics), resets the L2.
  void Reset() override;
  // Installs the L2 statistics recorder when the statistics are directory
  // mode's.
  void Initialize() override;
  // True when no directory entry is ready.
  bool IsEmpty() override;

  // ---- DCComponent ------------------------------------------------------------------
  // Into the output port, toward the L2 data-cache input of the switch of
  // the cluster hosting the L2 bank of the message's address.
  void TransmitMessage(const TrellisMessageConstRef& m) override;
  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }

  // ---- The directory -------------------------------------------------------------------
  // The entry of the address's block, made (and counted as a compulsory miss)
  // when there is none.
  DCDirEntry* EntryForAddress(uint64_t address);
  void DeleteAllEntries();
  const ControllerEntryMap& Directory() const { return _directory; }

  // The per-block statistics of a block address, for the block's directory
  // entry: made the first time a block asks and added then to the
  // controller's statistics; owned by the controller and kept for the whole
  // run. A Reset keeps them, so the entry made again for a block after a
  // Reset counts on in the same statistics, and no printing can reach freed
  // statistics.
  DCCacheBlockStats& BlockStats(uint64_t blockAddress);
  // Blocks with statistics, in the order their statistics were made.
  std::size_t BlockStatsCount() const { return _blockStatsOrder.size(); }

  // Starts an L2 operation (&Cache::StartReadOrWait or &Cache::StartWriteOrWait)
  // on the address; the callback gets the finished transaction.
  // No caller in the tree.
  template <typename Operation>
  void ActOnL2(Operation operation, uint64_t address, const CacheCallback& callback) {
    (_l2Cache->*operation)(address, callback);
  }

  // The cluster (grid position) hosting the L2 bank of an address.
  Location L2ClusterLocationForAddress(uint64_t address) const;

  Cache* L2Cache() const { return _l2Cache; }
  FixedBackingStore* MainMemory() const { return _mainMemory; }
  const DCOptions* Options() const { return _options; }
  QueuedOutputPort* OutputPort() const { return _outputPort; }
  L2StatsRecorder* Recorder() const { return _recorder; }

 protected:
  // The L2 data-cache input of the switch of a cluster. Virtual so that a
  // test rig can take the messages.
  virtual Component* L2InputAt(const Location& clusterLocation);

 private:
  const DCOptions* _options;
  ControllerEntryMap _directory;
  Cycle _lastCycleStarted;
  Cache* _l2Cache;
  FixedBackingStore* _mainMemory;
  L2StatsRecorder* _recorder;
  QueuedOutputPort* _outputPort;
  std::map<uint64_t, DCCacheBlockStats*> _blockStats;
  std::vector<DCCacheBlockStats*> _blockStatsOrder;
};

}  // namespace DirectoryCoherence
