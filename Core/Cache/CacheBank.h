#pragma once
// The fixed structure below a Cache: banks, each holding `associativity`
// sets of `numBlocksPerSet` block frames and owning numbered ports of four
// kinds. A transaction holds one port of its bank from its creation until it
// finishes, so ports are the only limit on concurrent accesses. Free port
// numbers are handed out oldest-freed first.
#include <cstdint>
#include <ostream>
#include <vector>

#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/FixedFifo.h"
#include "Core/StatsContainer.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class Cache;
class CacheBank;
class CacheBankPort;
class CacheBlock;
class CacheSet;
class CacheTransaction;
class CacheEvictionPolicy;

typedef RefCount::Reference<CacheBank> CacheBankRef;
typedef RefCount::Reference<CacheSet> CacheSetRef;

namespace Stats {
// Prints the number of items of one FixedFifo (a bank's free ports of one
// kind) as a statistic's value.
template <class T>
class FixedFifoSizeStat {
 public:
  explicit FixedFifoSizeStat(const FixedFifo<T>* aFifo = nullptr) : fifo(aFifo) {}
  void Bind(const FixedFifo<T>* aFifo) { fifo = aFifo; }
  unsigned Value() const { return fifo->Size(); }

 private:
  const FixedFifo<T>* fifo;
};

template <class T>
std::ostream& operator<<(std::ostream& os, const FixedFifoSizeStat<T>& s) {
  return os << s.Value();
}
}  // namespace Stats

class CacheBank : public RefCount::RefCounter, public BetterPrintable {
 public:
  REFCOUNT_TYPES(CacheBank);
  typedef RefCount::Reference<CacheTransaction> TransactionRef;

  // Builds the bank's sets and registers its four free-port statistics,
  // "bank<i>/numFree{Read,Write,ReadWrite,Control}Ports", on the cache.
  CacheBank(Cache& cache, uint64_t bankIndex);
  CacheBank(const CacheBank&) = delete;
  CacheBank& operator=(const CacheBank&) = delete;
  ~CacheBank() override;

  // A free port of the kind, or a copy of CacheBankPort::INVALID.
  CacheBankPort TryToTakeReadPort();
  CacheBankPort TryToTakeWritePort();
  CacheBankPort TryToTakeReadWritePort();
  CacheBankPort TryToTakeControlPort();

  // Whether TryToTake..Port of the kind `first`, or failing that of the kind
  // `second` (CBPORT_INVALID: none), would find a free port in cycle `now`
  // (the cache's current cycle). When neither would, the watchdogs of those
  // two failed takes are checked here just as the takes check them, and
  // nothing else changes. The watchdogs are compared inline: the cache asks
  // this of every waiting request, every cycle.
  //
  // A port watchdog stops the run when a take of its kind fails while the
  // machine has stopped moving: the bank has handed out no port and no cache
  // transaction of the run has finished for its bound (read/write ports
  // 100000 cycles, control ports 10000; read-only and write-only ports have
  // none). A port held that long by a transaction that waits on a slow but
  // moving machine stops nothing. The message names the bank, the kind and
  // the oldest transaction holding a port of that kind.
  bool CanTakePort(unsigned first, unsigned second, uint64_t now) const {
    if (HasFreePort(first, second)) return true;
    if (WatchdogExpired(first, second, now)) {
      CheckPortWatchdog(first);
      if (second < 4) CheckPortWatchdog(second);
    }
    return false;
  }
  // Whether a port of the kind `first` or `second` is free (no check).
  bool HasFreePort(unsigned first, unsigned second) const {
    return !portFreeLists[first].IsEmpty() || (second < 4 && !portFreeLists[second].IsEmpty());
  }
  // Whether a failed take of either kind would fail its watchdog check in
  // cycle `now`.
  bool WatchdogExpired(unsigned first, unsigned second, uint64_t now) const {
    return WatchdogExpired(first, now) || (second < 4 && WatchdogExpired(second, now));
  }

  // Records t as the holder of the port t was created with.
  void SetActiveTransactionForPort(const TransactionRef& t);
  // Frees a held port and schedules the cache one cycle ahead.
  void ReleasePort(CacheBankPort port);

  // The frame an access to address will use: the frame of a transaction in
  // flight on the same block in this bank, else the set's choice.
  RefCount::Reference<CacheBlock> GetBlockForAddress(TrellisAddress address);

  // Every port free, every set (policy and frames) reset.
  void Reset();
  void ResetPorts();

  uint32_t GetNumFreeReadPorts() const;
  uint32_t GetNumFreeWritePorts() const;
  uint32_t GetNumFreeReadWritePorts() const;
  uint32_t GetNumFreeControlPorts() const;

  uint64_t BankIndex() const { return bankIndex; }
  Cache& GetCache() const { return cache; }
  const CacheOptions* Options() const { return options; }
  const std::vector<CacheSetRef>& Sets() const { return sets; }
  CacheSet& GetSet(uint32_t setIndex) const;
  // The transaction holding port [kind][number], or null.
  const TransactionRef& ActiveTransaction(unsigned kind, uint32_t portNum) const;
  uint64_t LastSuccessfulPortAcquisitionCycle() const { return _lastSuccessfulPortAcquistionCycle; }

  uint32_t NumFreeBlocks() const { return _numFreeBlocks; }
  void IncrementFreeBlocks();
  void DecrementFreeBlocks();

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override;

 private:
  CacheBankPort TakePort(unsigned kind);
  // The check of a failed take of a port of the kind.
  void CheckPortWatchdog(unsigned kind) const;
  // Whether CheckPortWatchdog(kind) would fail in cycle `now`.
  inline bool WatchdogExpired(unsigned kind, uint64_t now) const;
  // The latest cycle in which a cache transaction of the run finished (0
  // before the first, or without the run's transaction monitor).
  static uint64_t RunLastFinishCycle();
  uint64_t CurrentCycle() const;

  Cache& cache;
  const CacheOptions* options;
  std::vector<CacheSetRef> sets;
  uint64_t bankIndex;
  uint32_t _numFreeBlocks;
  std::vector<TransactionRef> _activeTransactions[4];
  FixedFifo<uint32_t> portFreeLists[4];
  Stats::FixedFifoSizeStat<uint32_t> portStats[4];
  uint64_t _lastSuccessfulPortAcquistionCycle;
};

// One port of one bank, held by one transaction; or the invalid port.
class CacheBankPort : public BetterPrintable {
 public:
  enum _Type { CBPORT_READ = 0, CBPORT_WRITE = 1, CBPORT_READ_WRITE = 2, CBPORT_CONTROL = 3, CBPORT_INVALID = 4 };

  static const CacheBankPort INVALID;

  CacheBankPort();
  // The acquisition cycle is the bank's cache's current cycle.
  CacheBankPort(const CacheBankRef& bank, _Type type, unsigned portnum);
  CacheBankPort(const CacheBankPort&) = default;
  CacheBankPort& operator=(const CacheBankPort&) = default;
  ~CacheBankPort() override;

  const CacheBankRef& Bank() const { return bank; }
  _Type Type() const { return type; }
  uint32_t PortNum() const { return portnum; }
  uint64_t AcquisitionCycle() const { return _acquisitionCycle; }
  bool IsValid() const { return type != CBPORT_INVALID; }
  explicit operator bool() const { return IsValid(); }
  bool operator==(const CacheBankPort& o) const {
    return bank == o.bank && type == o.type && (type == CBPORT_INVALID || portnum == o.portnum);
  }
  bool operator!=(const CacheBankPort& o) const { return !(*this == o); }

  using BetterPrintable::Print;
  void Print(std::ostream& os) const override;

 private:
  CacheBankRef bank;
  _Type type;
  uint32_t portnum;
  uint64_t _acquisitionCycle;
};

class CacheSet : public RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(CacheSet);

  // Creates the set's eviction policy, then its frames (frame i with block
  // id i).
  CacheSet(CacheBank& bank, uint64_t setIndex);
  CacheSet(const CacheSet&) = delete;
  CacheSet& operator=(const CacheSet&) = delete;
  ~CacheSet() override;

  // A valid frame holding the address, else the first invalid unlocked
  // frame, else the policy's victim; the policy sees the use in every case.
  RefCount::Reference<CacheBlock> GetBlockForAddress(TrellisAddress address) const;

  // The policy first, then every frame in frame order.
  void Reset();

  const RefCount::Reference<CacheEvictionPolicy>& EvictionPolicy() const { return evictionPolicy; }
  const std::vector<RefCount::Reference<CacheBlock>>& GetBlockVector() const { return blocks; }
  uint64_t GetSetIndex() const { return setIndex; }
  CacheBank& Bank() const { return myBank; }
  const CacheOptions* Options() const { return myBank.Options(); }

  uint32_t NumFreeBlocks() const { return _numFreeBlocks; }
  void IncrementFreeBlocks();
  void DecrementFreeBlocks();

 private:
  CacheBank& myBank;
  uint64_t setIndex;
  RefCount::Reference<CacheEvictionPolicy> evictionPolicy;
  std::vector<RefCount::Reference<CacheBlock>> blocks;
  uint32_t _numFreeBlocks;
};

// The bounds of the port watchdogs, by kind (0: none).
inline uint64_t PortWatchdogBound(unsigned kind) {
  if (kind == CacheBankPort::CBPORT_READ_WRITE) return 100000;
  if (kind == CacheBankPort::CBPORT_CONTROL) return 10000;
  return 0;
}

// The bank's own idle time first: it is all that most calls need.
inline bool CacheBank::WatchdogExpired(unsigned kind, uint64_t now) const {
  const uint64_t bound = PortWatchdogBound(kind);
  return bound != 0 && now - _lastSuccessfulPortAcquistionCycle >= bound && now - RunLastFinishCycle() >= bound;
}
