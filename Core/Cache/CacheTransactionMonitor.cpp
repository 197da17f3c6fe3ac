// The definitions of CacheTransactionMonitor.h. One watchdog for every cache
// of a run.
#include "Core/Cache/CacheTransactionMonitor.h"

#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "Util/SimOutput.h"

// Transactions compare by TransactionNumber alone, so two references with the same number are one
// key of the start-time map, and the statistic lists transactions in number order whatever their
// addresses.
bool CacheTransactionCompareByNumber::operator()(const CacheTransactionConstRef& a,
                                                 const CacheTransactionConstRef& b) const {
  return a->TransactionNumber() < b->TransactionNumber();
}

// The zero bound and the false flag are only starting values until the options below are declared.
// _outputter is bound to the start-time map here, so the statistic prints whatever is in flight
// when it is printed.
CacheTransactionMonitor::CacheTransactionMonitor(Component* parent, const std::string& name)
    : ClockedComponent(parent, name),
      _maximumTransactionLifeInCycles(0),
      _canTransactionsExpire(false),
      _lastFinishCycle(0),
      _outputter(&_transactionStartTimes) {
  AddOption(&_canTransactionsExpire, "expireTransactions",
            "If true, checks to see that transactions don't stick around too long.  See maxTransactionCycles",
            false);
  AddOption(&_maximumTransactionLifeInCycles, "maxTransactionCycles",
            "Upper bound on the number of cycles a transaction should take", uint64_t(100000));
  // The bound becomes a signed 32-bit scheduling delay.
  OptionLimits::RequireScheduleBound(this, "maxTransactionCycles", _maximumTransactionLifeInCycles);
}

// The global pointer is cleared only when it names this monitor, so destroying some other monitor
// leaves the registered one alone.
CacheTransactionMonitor::~CacheTransactionMonitor() {
  // The monitor goes with its domain; a later domain of the same process
  // (a test's) then builds its own.
  if (GlobalCacheTransactionMonitor::Instance() == this) GlobalCacheTransactionMonitor::Instance() = nullptr;
}

// Stores the current cycle as the transaction's start. With expiry on, it also files the
// transaction under its deadline and schedules this component for exactly that cycle: a start at
// cycle 500 with a bound of 100000 files it under 100500 and asks for a wake-up 100000 cycles
// ahead.
void CacheTransactionMonitor::RecordTransactionStart(const CacheTransactionConstRef& ct) {
  const uint64_t now = GetDomain()->CurrentCycle;
  // emplace never overwrites, so on a repeated start inserted.first points at the earlier entry,
  // and the crash message prints both that cycle and now.
  std::pair<TransactionToCycleMap::iterator, bool> inserted = _transactionStartTimes.emplace(ct, now);
  if (!inserted.second)
    SIM_CRASH("Transaction %s started twice at cycles %llu and %llu", ct->ToString().c_str(),
              static_cast<unsigned long long>(inserted.first->second), static_cast<unsigned long long>(now));
  if (_canTransactionsExpire) {
    // A multimap, since several transactions may start in the same cycle and share a deadline.
    _expirationMap.emplace(now + _maximumTransactionLifeInCycles, ct);
    // The constructor's RequireScheduleBound check keeps the bound within a signed 32-bit delay
    // before this cast.
    GetDomain()->ScheduleComponent(this, static_cast<int32_t>(_maximumTransactionLifeInCycles));
  }
}

// The transaction must have been started. Its deadline is rebuilt from the stored start cycle, so
// the start is read before the entry is erased.
void CacheTransactionMonitor::RecordTransactionFinish(const CacheTransactionConstRef& ct) {
  TransactionToCycleMap::iterator iter = _transactionStartTimes.find(ct);
  TRELLIS_ASSERT(iter != _transactionStartTimes.end());
  const uint64_t start = iter->second;
  _transactionStartTimes.erase(iter);
  // Only a finished transaction can move _lastFinishCycle, and only forward; one reported without
  // being finished leaves it unchanged.
  if (ct->IsFinished() && ct->FinishCycle() > _lastFinishCycle) _lastFinishCycle = ct->FinishCycle();
  if (_canTransactionsExpire) {
    // Other transactions may share this deadline, so the loop compares references and erases only
    // this one. The break keeps the erased iterator from being advanced.
    std::pair<CycleToTransactionMap::iterator, CycleToTransactionMap::iterator> range =
        _expirationMap.equal_range(start + _maximumTransactionLifeInCycles);
    for (CycleToTransactionMap::iterator i = range.first; i != range.second; ++i)
      if (i->second == ct) {
        _expirationMap.erase(i);
        break;
      }
  }
}

// Runs on the cycles requested by RecordTransactionStart. Whatever is still filed under the
// current cycle has reached its deadline unfinished, since RecordTransactionFinish removes
// finished ones. An empty range means every transaction due now finished in time.
bool CacheTransactionMonitor::DoStartCycle() {
  if (!_canTransactionsExpire) return true;
  const uint64_t now = GetDomain()->CurrentCycle;
  std::pair<CycleToTransactionMap::iterator, CycleToTransactionMap::iterator> range = _expirationMap.equal_range(now);
  if (range.first == range.second) return true;
  // Each expired transaction is printed with its own address, its block's address and its start
  // cycle, and then the run crashes with their count.
  SimOutput::cerr << "*** XXX *** EXPIRED TRANSACTIONS *** XXX ***" << "\n";
  unsigned count = 0;
  for (CycleToTransactionMap::iterator i = range.first; i != range.second; ++i) {
    const CacheTransactionConstRef& ct = i->second;
    count++;
    // A transaction missing from the start map is shown as started in cycle 0.
    TransactionToCycleMap::const_iterator start = _transactionStartTimes.find(ct);
    SimOutput::cerr << *ct << "@" << static_cast<const void*>(ct.get()) << ", using CacheBlock@"
                    << static_cast<const void*>(ct->Block().get()) << ", started in cycle "
                    << (start != _transactionStartTimes.end() ? start->second : 0) << " has not completed as of cycle "
                    << now << "\n";
  }
  // Flushed so the report is written out before the crash ends the run.
  SimOutput::cerr.flush();
  SIM_CRASH("*** %u Transactions incomplete after expiration ***", count);
}

// The monitor runs only by scheduling; any message delivered to it crashes the run.
bool CacheTransactionMonitor::DoReceive(MessageVector* pending) {
  if (pending != nullptr && !pending->empty()) SIM_CRASH("CacheTransactionMonitor shouldn't receive messages!");
  return true;
}

bool CacheTransactionMonitor::DoEndCycle() { return true; }

// Prints one indented line per transaction in flight between the two marker lines. With nothing in
// flight, only the markers appear.
void CacheTransactionMonitor::TransactionCycleMapOutputter::Print(std::ostream& os) const {
  TRELLIS_ASSERT(_map != nullptr);
  os << "*** ACTIVE CACHE TRANSACTIONS ***" << "\n";
  for (const auto& entry : *_map)
    os << "    " << *entry.first << "@" << static_cast<const void*>(entry.first.get()) << " started in cycle "
       << entry.second << "\n";
  os << "*** END ACTIVE CACHE TRANSACTIONS ***" << "\n";
}

// The singleton is taken by reference, so the assignment below stores the new monitor globally.
// While one exists, later calls do nothing. As a friend, this function registers the private
// _outputter as the statistic.
void InstantiateGlobalCacheTransactionMonitor(Domain* domain) {
  CacheTransactionMonitor*& monitor = GlobalCacheTransactionMonitor::Instance();
  if (monitor != nullptr) return;
  monitor = MakeChild<CacheTransactionMonitor>(domain, "CacheTransactionMonitor");
  monitor->AddStatNoInit(&monitor->_outputter, "incompleteTransactions", "");
}

// The pointer is cleared before EraseFromParent, so the destructor finds it already null. With no
// monitor, only the clearing happens.
void ReleaseGlobalCacheTransactionMonitor() {
  CacheTransactionMonitor* monitor = GlobalCacheTransactionMonitor::Instance();
  GlobalCacheTransactionMonitor::Instance() = nullptr;
  if (monitor != nullptr) monitor->EraseFromParent();
}
