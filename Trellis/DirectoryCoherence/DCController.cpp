// The definitions of DCController.h. The directory side of coherence mode
// "directory".
#include "Trellis/DirectoryCoherence/DCController.h"

#include "Core/Cache/Cache.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Core/InputPort.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"
#include "Util/Assert.h"

namespace DirectoryCoherence {

namespace {
// The directory's key mask: every address bit above the L1's byte-in-block
// bits (all bits while there are no options, which the constructor refuses).
uint64_t DirectoryMask(const DCOptions* options) {
  return options != nullptr ? options->L1CacheOptions().BlockAddressMask() : ~uint64_t(0);
}

// The directory value a message carries.
const DCCoherenceValue& ValueOf(const TrellisMessageConstRef& m) {
  // Aborts rather than misreading a message whose value is not a directory coherence value.
  const TrellisValue::ConstRef& v = m->value;
  TRELLIS_ASSERT(v.isValid());
  return static_cast<const DCCoherenceValue&>(*v.downcast_or_abort<const DCCoherenceValue>());
}
}  // namespace

// The directory's mask is computed before the options are checked, and DirectoryMask copes with
// null options. The L2 is then layered over the main memory it reads from.
DCController::DCController(Component* parent, const DCOptions* options, DCCoherenceMonitor* monitor,
                           const std::string& name)
    : AbstractCoherence::Controller(parent, name),
      DCComponent(monitor),
      _options(options),
      _directory(MaskedComparator<uint64_t>(DirectoryMask(options))),
      _lastCycleStarted(0),
      _l2Cache(nullptr),
      _mainMemory(nullptr),
      _recorder(nullptr),
      _outputPort(nullptr) {
  _outputPort = MakeChild<QueuedOutputPort>(this, 100000, 10000000, 4, nullptr, "outputPort");
  TRELLIS_ASSERT(_options != __null);
  _l2Cache = MakeChild<Cache>(&_options->L2CacheOptions(), this, "L2Cache");
  _mainMemory = new FixedBackingStore(&_options->FBSOptions(), this, "FixedBackingStore");
  _l2Cache->SetBackingStore(_mainMemory);
}

// Entries go first, then the recorder, then the per-block statistics in the order they were made.
DCController::~DCController() {
  DeleteAllEntries();
  delete _recorder;
  for (DCCacheBlockStats* s : _blockStatsOrder) delete s;
}

// ---- Networked component ------------------------------------------------------------------

void DCController::ReceiveMessage(MessageConstRef m) {
  // The delivery is recorded before the value is pushed. A message for a block the directory has
  // never seen creates that block's entry here, counting a compulsory miss.
  TrellisMessageConstRef msg = UnwrapAndAcceptMessage(m).downcast_or_abort<const TrellisMessage>();
  TRELLIS_ASSERT(msg.isValid());
  const TrellisValue::ConstRef& v = msg->value;
  TRELLIS_ASSERT(v.isValid());
  DCCoherenceValueConstRef value = v.downcast_or_abort<const DCCoherenceValue>();
  RecordMessageDelivery(msg, this);
  EntryForAddress(value->Address())->Push(value);
}

// The assert stops a second start phase in the same cycle. Delayed messages and pushes are
// released before the entries run, so an input due now is seen this cycle.
bool DCController::DoStartCycle() {
  TRELLIS_ASSERT(_lastCycleStarted != GetDomain()->CurrentCycle);
  _lastCycleStarted = GetDomain()->CurrentCycle;
  SendReadyMessages();
  ExecReadyEntries();
  return true;
}

bool DCController::DoEndCycle() {
  ResetExecdEntries();
  return true;
}

Location DCController::L2ClusterLocationForAddress(uint64_t address) const {
  return _options->L2CacheOptions().L2LocationForAddress(address);
}

// The location depends only on the carried value's address, so every message for one block maps to
// the same element.
Location DCController::GetLocation(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(m.isValid());
  const uint64_t address = ValueOf(m).Address();
  // The interconnect reads a processing-element location: the centre
  // element of the bank's cluster.
  TRELLIS_ASSERT(Mesh() != nullptr);
  return Mesh()->ClusterToElement(L2ClusterLocationForAddress(address));
}

// ---- The coherence controller -------------------------------------------------------------

void DCController::Reset() {
  DCComponent::Reset();
  DeleteAllEntries();
  _l2Cache->Reset();
  _lastCycleStarted = 0;
}

// Without directory-mode statistics no recorder is installed. A repeated call replaces the
// previous recorder.
void DCController::Initialize() {
  DCStats* dcStats = dynamic_cast<DCStats*>(stats);
  if (dcStats == nullptr) return;
  delete _recorder;
  _recorder = new L2StatsRecorder(dcStats, _options);
  _l2Cache->SetRecorder(_recorder);
}

// Values still waiting in the delay queues do not count here; only entries that are ready do.
bool DCController::IsEmpty() { return !HasReadyEntries(); }

// ---- DCComponent ----------------------------------------------------------------------------

Component* DCController::L2InputAt(const Location& clusterLocation) {
  TRELLIS_ASSERT(Mesh() != nullptr);
  Component* input = Mesh()->L2Input(clusterLocation);
  TRELLIS_ASSERT(input != nullptr);
  return input;
}

void DCController::TransmitMessage(const TrellisMessageConstRef& m) {
  TRELLIS_ASSERT(m.isValid());
  // The destination is the cluster of the carried address's L2 bank, the same cluster GetLocation
  // reports.
  _outputPort->SendMessage(m, L2InputAt(L2ClusterLocationForAddress(ValueOf(m).Address())));
}

// ---- The directory -------------------------------------------------------------------------

DCDirEntry* DCController::EntryForAddress(uint64_t address) {
  // Keys compare under the mask, so a key_comp of (address, found) that is false means the same
  // block. Example: with a mask clearing the low 6 bits, a first call with 0x1008 stores key
  // 0x1008 and an entry for block 0x1000, and a later call with 0x1030 finds that same entry.
  auto it = _directory.lower_bound(address);
  if (it == _directory.end() || _directory.key_comp()(address, it->first))
    it = _directory.emplace_hint(it, address, nullptr);
  // A null value is the placeholder just inserted; otherwise the existing entry is returned
  // without counting anything.
  if (it->second != nullptr) return it->second;
  const uint64_t blockAddress = address & _directory.key_comp().Mask();
  DCDirEntry* entry = _options->NewDirectoryEntry(this, blockAddress);
  TRELLIS_ASSERT(entry != __null);
  it->second = entry;
  // The miss is counted only when the statistics are directory mode's.
  if (DCStats* dcStats = dynamic_cast<DCStats*>(stats)) dcStats->RecordCompulsoryMiss();
  return entry;
}

void DCController::DeleteAllEntries() {
  // The block statistics are kept, since the controller owns them, not the entries.
  for (auto& e : _directory) delete e.second;
  _directory.clear();
}

// The map gives lookup by block, and the vector keeps creation order for BlockStatsCount and for
// deletion. Each new container is registered under the controller's statistics exactly once.
DCCacheBlockStats& DCController::BlockStats(uint64_t blockAddress) {
  auto it = _blockStats.find(blockAddress);
  if (it != _blockStats.end()) return *it->second;
  DCCacheBlockStats* s = new DCCacheBlockStats(this, blockAddress);
  _blockStats.emplace(blockAddress, s);
  _blockStatsOrder.push_back(s);
  AddStatContainer(s);
  return *s;
}

}  // namespace DirectoryCoherence
