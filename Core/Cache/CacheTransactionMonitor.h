#pragma once
// One watchdog for every cache of a run. Every transaction reports its start
// and its finish; the monitor keeps the start cycle of each transaction in
// flight, lists them in the statistic "incompleteTransactions" at the end of
// the run and, with expireTransactions set, ends the run with a report as
// soon as one has been in flight for maxTransactionCycles cycles.
//
// The first CacheOptions built creates it (InstantiateGlobalCacheTransactionMonitor)
// as the child "CacheTransactionMonitor" of its domain. Its maps are ordered
// by transaction number, never by where the transactions live.
#include <cstdint>
#include <map>
#include <string>

#include "Core/ClockedComponent.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Singleton.h"

class CacheTransaction;
class Domain;
typedef RefCount::Reference<const CacheTransaction> CacheTransactionConstRef;

// Orders transactions by their serial number.
struct CacheTransactionCompareByNumber {
  bool operator()(const CacheTransactionConstRef& a, const CacheTransactionConstRef& b) const;
};

class CacheTransactionMonitor : public ClockedComponent {
 public:
  typedef std::map<CacheTransactionConstRef, uint64_t, CacheTransactionCompareByNumber> TransactionToCycleMap;
  typedef std::multimap<uint64_t, CacheTransactionConstRef> CycleToTransactionMap;

  // Declares expireTransactions and maxTransactionCycles; a bound of 2^31
  // cycles or more ends the run (it would wrap as a scheduling delay).
  CacheTransactionMonitor(Component* parent, const std::string& name);
  ~CacheTransactionMonitor() override;

  void RecordTransactionStart(const CacheTransactionConstRef& ct);
  void RecordTransactionFinish(const CacheTransactionConstRef& ct);

  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  bool DoEndCycle() override;

  // The latest cycle in which a transaction of the run finished (0 before
  // the first); abandoned transactions do not count. The banks' port
  // watchdogs read it to tell a slow machine from one that has stopped.
  uint64_t LastFinishCycle() const { return _lastFinishCycle; }

  bool CanTransactionsExpire() const { return _canTransactionsExpire; }
  uint64_t MaximumTransactionLifeInCycles() const { return _maximumTransactionLifeInCycles; }
  size_t NumTransactionsInFlight() const { return _transactionStartTimes.size(); }

  // The statistic's value: the marker lines and one line per transaction in
  // flight.
  class TransactionCycleMapOutputter : public BetterPrintable {
   public:
    explicit TransactionCycleMapOutputter(const TransactionToCycleMap* map) : _map(map) {}
    using BetterPrintable::Print;
    void Print(std::ostream& os) const override;

   private:
    const TransactionToCycleMap* _map;
  };

 private:
  friend void InstantiateGlobalCacheTransactionMonitor(Domain* domain);

  uint64_t _maximumTransactionLifeInCycles;
  TransactionToCycleMap _transactionStartTimes;
  CycleToTransactionMap _expirationMap;
  bool _canTransactionsExpire;
  uint64_t _lastFinishCycle;
  TransactionCycleMapOutputter _outputter;
};

// The run's monitor, null until the first CacheOptions creates it. (It goes
// back to null when the monitor is destroyed, with its domain or by
// ReleaseGlobalCacheTransactionMonitor.)
typedef Singleton<CacheTransactionMonitor*> GlobalCacheTransactionMonitor;

// Creates the monitor under domain unless one exists.
void InstantiateGlobalCacheTransactionMonitor(Domain* domain);

// Destroys the monitor, if any (its EraseFromParent), and clears the
// pointer: for a process that builds one domain after another (the tests),
// before its domain goes.
void ReleaseGlobalCacheTransactionMonitor();
