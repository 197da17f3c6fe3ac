// The definitions of CacheBank.h. The fixed structure below a Cache.
#include "Core/Cache/CacheBank.h"

#include <cstdio>
#include <ios>
#include <string>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/CacheTransactionMonitor.h"
#include "Core/Cache/EvictionPolicy.h"
#include "Core/Domain.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {

// Formats an address as "0x" and lowercase hex digits for the watchdog message; 24 characters hold
// "0x", up to 16 digits and the terminator.
std::string HexAddress(uint64_t address) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(address));
  return text;
}

// Indexed by port kind in the order read, write, read/write, control, the order of the per-kind
// arrays and free lists below.
const char* const kPortStatNames[4] = {"numFreeReadPorts", "numFreeWritePorts", "numFreeReadWritePorts",
                                       "numFreeControlPorts"};
const char* const kPortStatDescriptions[4] = {"number of available read ports", "number of available write ports",
                                              "number of available read/write ports",
                                              "number of available control ports"};

}  // namespace

// ---------------------------------------------------------------- CacheBank

CacheBank::CacheBank(Cache& aCache, uint64_t aBankIndex)
    : cache(aCache),
      options(aCache.Options()),
      bankIndex(aBankIndex),
      _numFreeBlocks(aCache.Options()->NumBlocksPerBank()),
      _lastSuccessfulPortAcquistionCycle(0) {
  // The free lists start as rings of one slot; ResetPorts sizes them.
  ResetPorts();
  sets.reserve(options->NumSetsPerBank());
  // One set per set index, built in index order so that sets[i] is set i.
  for (uint32_t i = 0; i < options->NumSetsPerBank(); i++) sets.push_back(CacheSetRef(new CacheSet(*this, i)));
  const std::string prefix = "bank" + std::to_string(bankIndex) + "/";
  // Each stat is bound to the free list of its kind and added under a bank prefix, so bank 2's
  // free write ports appear as "bank2/numFreeWritePorts".
  for (unsigned k = 0; k < 4; k++) {
    portStats[k].Bind(&portFreeLists[k]);
    cache.AddStatNoInit(&portStats[k], prefix + kPortStatNames[k], kPortStatDescriptions[k]);
  }
}

CacheBank::~CacheBank() {}

uint64_t CacheBank::CurrentCycle() const { return cache.GetDomain()->CurrentCycle; }

// Empties every port's active-transaction slot (dropping the bank's references to those
// transactions) and refills the free lists.
void CacheBank::ResetPorts() {
  const uint32_t counts[4] = {options->NumReadPortsPerBank(), options->NumWritePortsPerBank(),
                              options->NumReadWritePortsPerBank(), options->NumControlPortsPerBank()};
  for (unsigned k = 0; k < 4; k++) {
    _activeTransactions[k].clear();
    _activeTransactions[k].resize(counts[k]);
  }
  for (unsigned k = 0; k < 4; k++) {
    // Each free list gets capacity count + 1 and is then filled with port numbers 0, 1, 2 ...
    // until it reports full.
    portFreeLists[k].ResetCapacity(counts[k] + 1);
    for (uint32_t n = 0; !portFreeLists[k].IsFull(); n++) portFreeLists[k].Enqueue(n);
  }
}

// Hands out the port number at the front of the kind's free list and notes the cycle for the
// watchdog message; with none free, the watchdog check runs before INVALID is returned.
CacheBankPort CacheBank::TakePort(unsigned kind) {
  if (!portFreeLists[kind].IsEmpty()) {
    _lastSuccessfulPortAcquistionCycle = CurrentCycle();
    const uint32_t n = portFreeLists[kind].Dequeue();
    return CacheBankPort(CacheBankRef(this), static_cast<CacheBankPort::_Type>(kind), n);
  }
  CheckPortWatchdog(kind);
  return CacheBankPort::INVALID;
}

uint64_t CacheBank::RunLastFinishCycle() {
  const CacheTransactionMonitor* monitor = GlobalCacheTransactionMonitor::Instance();
  // 0 when no global monitor exists.
  return monitor != nullptr ? monitor->LastFinishCycle() : 0;
}

// Returns at once unless the watchdog of this kind has expired; otherwise it crashes the
// simulation with a message naming the bank, the cycles and the oldest holder.
void CacheBank::CheckPortWatchdog(unsigned kind) const {
  const uint64_t now = CurrentCycle();
  if (!WatchdogExpired(kind, now)) return;
  // The machine has stopped: name the transaction that has waited longest
  // on a port of this kind, the likeliest one never to finish.
  static const char* const kKindNames[4] = {"read", "write", "read/write", "control"};
  const CacheTransaction* oldest = nullptr;
  uint64_t oldestStart = 0;
  for (const TransactionRef& t : _activeTransactions[kind]) {
    if (t.isNull()) continue;
    // A holder that has started counts from its start cycle, one that has not from the cycle its
    // port was taken; on equal cycles the first slot found is kept.
    const uint64_t start = t->IsStarted() ? t->StartCycle() : t->BankAccessPort().AcquisitionCycle();
    if (oldest == nullptr || start < oldestStart) {
      oldest = t.get();
      oldestStart = start;
    }
  }
  const std::string waiting =
      oldest == nullptr ? std::string("no transaction holds one")
                        : "the oldest transaction holding one has address " + HexAddress(oldest->Address()) +
                              " and started in cycle " + std::to_string(oldestStart);
  SIM_CRASH("Cache port watchdog: no %s port of %s is free in cycle %llu, the bank has handed out no port since "
            "cycle %llu and no cache transaction has finished since cycle %llu (the bound is %llu cycles); %s",
            kKindNames[kind], ToString().c_str(), static_cast<unsigned long long>(now),
            static_cast<unsigned long long>(_lastSuccessfulPortAcquistionCycle),
            static_cast<unsigned long long>(RunLastFinishCycle()),
            static_cast<unsigned long long>(PortWatchdogBound(kind)), waiting.c_str());
}

CacheBankPort CacheBank::TryToTakeReadPort() { return TakePort(CacheBankPort::CBPORT_READ); }
CacheBankPort CacheBank::TryToTakeWritePort() { return TakePort(CacheBankPort::CBPORT_WRITE); }
CacheBankPort CacheBank::TryToTakeReadWritePort() { return TakePort(CacheBankPort::CBPORT_READ_WRITE); }
CacheBankPort CacheBank::TryToTakeControlPort() { return TakePort(CacheBankPort::CBPORT_CONTROL); }

// One transaction per port: the slot must be empty, and at() rejects a port number beyond the
// kind's count.
void CacheBank::SetActiveTransactionForPort(const TransactionRef& t) {
  const CacheBankPort& port = t->BankAccessPort();
  TRELLIS_ASSERT(port.Type() < CacheBankPort::CBPORT_INVALID);
  TransactionRef& target = _activeTransactions[port.Type()].at(port.PortNum());
  TRELLIS_ASSERT(target.isNull());
  target = t;
}

void CacheBank::ReleasePort(CacheBankPort port) {
  // The port must be valid, belong to this bank and not already be on the free list, so a port
  // cannot be released twice.
  TRELLIS_ASSERT(port);
  TRELLIS_ASSERT(this == port.Bank().operator->());
  TRELLIS_ASSERT(! this->portFreeLists[port.Type()].Contains(port.PortNum()));
  // Held until the end of this call: the entry may hold the last reference
  // to the transaction that is releasing its port.
  TransactionRef holder = _activeTransactions[port.Type()].at(port.PortNum());
  _activeTransactions[port.Type()].at(port.PortNum()) = TransactionRef();
  // The number goes to the back of the free list, so freed ports are handed out again in the order
  // they were released.
  portFreeLists[port.Type()].Enqueue(port.PortNum());
  // Schedules the cache one cycle later, so that its start phase retries the requests that were
  // waiting for a port.
  cache.Schedule(1);
}

// A null reference for a port that is free.
const CacheBank::TransactionRef& CacheBank::ActiveTransaction(unsigned kind, uint32_t portNum) const {
  return _activeTransactions[kind].at(portNum);
}

CacheSet& CacheBank::GetSet(uint32_t setIndex) const { return *sets.at(setIndex); }

// A block already in use by a transaction on any port wins over the set's lookup, so two accesses
// to addresses that agree in the bits the mask keeps share one frame.
RefCount::Reference<CacheBlock> CacheBank::GetBlockForAddress(TrellisAddress address) {
  const uint64_t mask = options->BlockAddressMask();
  for (unsigned k = 0; k < 4; k++)
    for (const TransactionRef& t : _activeTransactions[k])
      if (t.isValid() && (t->Address() & mask) == (address & mask)) return t->Block();
  return sets.at(options->SetIndexForAddress(address))->GetBlockForAddress(address);
}

void CacheBank::Reset() {
  // Ports first, dropping the bank's references to transactions in flight, then each set's policy
  // and blocks.
  ResetPorts();
  for (const CacheSetRef& s : sets) s->Reset();
}

// Each free count is the current size of that kind's free list, the same figure the bound stats
// read.
uint32_t CacheBank::GetNumFreeReadPorts() const { return portFreeLists[CacheBankPort::CBPORT_READ].Size(); }
uint32_t CacheBank::GetNumFreeWritePorts() const { return portFreeLists[CacheBankPort::CBPORT_WRITE].Size(); }
uint32_t CacheBank::GetNumFreeReadWritePorts() const {
  return portFreeLists[CacheBankPort::CBPORT_READ_WRITE].Size();
}
uint32_t CacheBank::GetNumFreeControlPorts() const { return portFreeLists[CacheBankPort::CBPORT_CONTROL].Size(); }

// Counts run up a chain, set to bank to cache, so the cache's free-block count moves by one with
// each set's; each level asserts it stays within its own number of blocks.
void CacheBank::IncrementFreeBlocks() {
  TRELLIS_ASSERT(_numFreeBlocks < Options()->NumBlocksPerBank());
  _numFreeBlocks++;
  cache.IncrementFreeBlocks();
}

void CacheBank::DecrementFreeBlocks() {
  TRELLIS_ASSERT(_numFreeBlocks > 0);
  _numFreeBlocks--;
  cache.DecrementFreeBlocks();
}

void CacheBank::Print(std::ostream& os) const {
  // The stream's flags are saved and restored so that std::dec does not stay in effect for the
  // caller.
  std::ios::fmtflags flags = os.flags();
  os << std::dec << "CacheBank(" << cache.FullName() << ", " << bankIndex << ")";
  os.flags(flags);
}

// ------------------------------------------------------------ CacheBankPort

const CacheBankPort CacheBankPort::INVALID;

// The default port has no bank, the invalid kind and an all-ones port number; INVALID is built
// this way.
CacheBankPort::CacheBankPort() : bank(), type(CBPORT_INVALID), portnum(~uint32_t(0)), _acquisitionCycle(0) {}

// The acquisition cycle is the bank's current cycle when the port is taken, or 0 without a bank.
CacheBankPort::CacheBankPort(const CacheBankRef& aBank, _Type aType, unsigned aPortnum)
    : bank(aBank),
      type(aType),
      portnum(aPortnum),
      _acquisitionCycle(aBank.isNull() ? 0 : aBank->GetCache().GetDomain()->CurrentCycle) {}

CacheBankPort::~CacheBankPort() {}

void CacheBankPort::Print(std::ostream& os) const {
  std::ios::fmtflags flags = os.flags();
  os << "CacheBankPort(";
  if (!IsValid()) {
    os << "INVALID)";
  } else {
    // Labels of three characters each, so printed ports line up.
    static const char* const kinds[4] = {"r  ", " w ", "rw ", "ctl"};
    os << *bank << ", " << kinds[type] << ", " << std::dec << portnum << ")";
  }
  os.flags(flags);
}

// ----------------------------------------------------------------- CacheSet

CacheSet::CacheSet(CacheBank& bank, uint64_t aSetIndex)
    : myBank(bank), setIndex(aSetIndex), _numFreeBlocks(bank.Options()->NumBlocksPerSet()) {
  // The policy first: it must not look at the frames before it is asked for
  // a victim.
  evictionPolicy = bank.Options()->NewCacheEvictionPolicy(*this);
  // Options that yield no policy for the configured name stop the simulation here.
  if (evictionPolicy.isNull())
    SIM_CRASH("Unknown cache eviction policy \"%s\" for the sets of %s", bank.Options()->EvictionPolicyName().c_str(),
              bank.GetCache().FullName().c_str());
  const uint32_t n = bank.Options()->NumBlocksPerSet();
  blocks.reserve(n);
  // Blocks are numbered 0 to n - 1 within the set.
  for (uint32_t i = 0; i < n; i++) blocks.push_back(CacheBlock::Ref(new CacheBlock(bank.Options(), *this, i)));
}

CacheSet::~CacheSet() {}

// Picks, in this order, a block valid for the address, else the first invalid and unlocked one,
// else the policy's victim; the policy is told of the use in every case.
RefCount::Reference<CacheBlock> CacheSet::GetBlockForAddress(TrellisAddress address) const {
  RefCount::Reference<CacheBlock> chosen;
  for (const CacheBlock::Ref& b : blocks)
    if (b->IsValidForAddress(address)) {
      chosen = b;
      break;
    }
  if (chosen.isNull())
    for (const CacheBlock::Ref& b : blocks)
      if (b->IsInvalidAndUnlocked()) {
        chosen = b;
        break;
      }
  if (chosen.isNull()) chosen = evictionPolicy->ChooseBlockToEvict();
  evictionPolicy->MarkUse(chosen);
  return chosen;
}

// The policy is reset before the blocks.
void CacheSet::Reset() {
  evictionPolicy->Reset();
  for (const CacheBlock::Ref& b : blocks) b->Reset();
}

void CacheSet::IncrementFreeBlocks() {
  // A set's count stays between 0 and its blocks per set, and each change is passed on to the
  // bank.
  TRELLIS_ASSERT(_numFreeBlocks < myBank.Options()->NumBlocksPerSet());
  _numFreeBlocks++;
  myBank.IncrementFreeBlocks();
}

void CacheSet::DecrementFreeBlocks() {
  TRELLIS_ASSERT(_numFreeBlocks > 0);
  _numFreeBlocks--;
  myBank.DecrementFreeBlocks();
}
