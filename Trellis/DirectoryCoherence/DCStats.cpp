// The definitions of DCStats.h. Directory mode's statistics component
// "coherence" and the two cache statistics recorders that feed it.
#include "Trellis/DirectoryCoherence/DCStats.h"

#include "Core/Cache/CacheTransaction.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Util/SimOutput.h"

namespace DirectoryCoherence {

namespace {

// Divides in double and narrows the result to float; no check is made on the divisor.
float Quotient(double a, double b) { return static_cast<float>(a / b); }

// The histogram's mean is its sum over its item count; items 4, 6 and 8 give 18 / 3 = 6.
float MeanOf(const DCStats::Histogram& h) {
  return Quotient(static_cast<double>(h.Sum()), static_cast<double>(h.ItemCount()));
}

// What both L1 operations count first: set index, hit or miss, latency and
// the access.
void RecordL1Transaction(DCStats* stats, const CacheTransactionConstRef& t, const DCOptions* options) {
  const CacheOptions& l1 = options->L1CacheOptions();
  // Masks the address with the L1's set-index mask and shifts the field down. With mask 0x3C0 and
  // base bit 6, address 0x1A4C0 gives 0xC0 >> 6 = 3.
  const uint32_t setIndex = static_cast<uint32_t>((t->Address() & l1.setIndexMask) >> l1.setIndexBaseBit);
  stats->l1SetIndexHistogram.Increment(setIndex);
  // Only CT_HIT is an L1 hit; every other type, compulsory and unknown misses included, is an L1
  // miss here.
  if (t->MissType() == CacheTransaction::CT_HIT)
    stats->L1Hit();
  else
    stats->L1Miss();
  // This common latency histogram takes reads and writes alike, so RecordL1Side also adds each L1
  // transaction's latency to its side's histogram.
  stats->latency.Increment(t->TransactionLatency());
  // accessCount covers loads and stores together and is the denominator of storeRatio in Compute.
  stats->accessCount++;
}

}  // namespace

// ---- DCStats -------------------------------------------------------------------------------

DCStats::DCStats(Component* parent)
    : AbstractCoherence::Stats(parent),
      storeLatency(TwoResolutionBuckets::Standard()),
      loadLatency(TwoResolutionBuckets::Standard()),
      l1SetIndexHistogram(TwoResolutionBuckets::Standard()) {
  // The base registered the first ten.
  AddStat(&loadCount, "loadCount");
  AddStat(&storeCount, "storeCount");
  AddStat(&storeRatio, "storeRatio");
  AddStat(&storeHitCount, "storeHitCount");
  AddStat(&storeMissCount, "storeMissCount");
  AddStat(&loadHitCount, "loadHitCount");
  AddStat(&loadMissCount, "loadMissCount");
  AddStat(&loadLatency, "loadLatency");
  AddStat(&averageLoadLatency, "averageLoadLatency");
  AddStat(&storeLatency, "storeLatency");
  AddStat(&averageStoreLatency, "averageStoreLatency");
  // compulsoryMissCount grows only through RecordCompulsoryMiss; an L1 transaction of type
  // CT_COMPULSORY_MISS leaves it unchanged.
  AddStat(&compulsoryMissCount, "compulsoryMissCount");
  AddStat(&storeMissRate, "storeMissRate");
  AddStat(&loadSetConflictMissCount, "loadSetConflictMissCount");
  AddStat(&loadBankConflictMissCount, "loadBankConflictMissCount");
  AddStat(&loadMissRate, "loadMissRate");
  AddStat(&loadCapacityMissCount, "loadCapacityMissCount");
  AddStat(&loadUnknownMissCount, "loadUnknownMissCount");
  AddStat(&storeSetConflictMissCount, "storeSetConflictMissCount");
  AddStat(&storeBankConflictMissCount, "storeBankConflictMissCount");
  AddStat(&storeCapacityMissCount, "storeCapacityMissCount");
  AddStat(&storeUnknownMissCount, "storeUnknownMissCount");
  AddStat(&totalBankConflictMissCount, "totalBankConflictMissCount");
  AddStat(&totalSetConflictMissCount, "totalSetConflictMissCount");
  AddStat(&totalCapacityMissCount, "totalCapacityMissCount");
  AddStat(&totalBankConflictMissRate, "totalBankConflictMissRate");
  AddStat(&totalSetConflictMissRate, "totalSetConflictMissRate");
  AddStat(&totalCapacityMissRate, "totalCapacityMissRate");
  AddStat(&l2CapacityMissCount, "l2CapacityMissCount");
  AddStat(&l1SetIndexHistogram, "l1SetIndexHistogram");
}

DCStats::~DCStats() {}

void DCStats::Compute() {
  // Miss count over hits plus misses, summed in double: 30 hits and 10 misses give 10 / 40 = 0.25.
  loadMissRate = Quotient(static_cast<double>(loadMissCount),
                          static_cast<double>(loadHitCount) + static_cast<double>(loadMissCount));
  storeMissRate = Quotient(static_cast<double>(storeMissCount),
                           static_cast<double>(storeHitCount) + static_cast<double>(storeMissCount));
  // Stores over all L1 accesses, loads and stores: 25 stores out of 100 accesses give 0.25.
  storeRatio = Quotient(static_cast<double>(storeCount), static_cast<double>(accessCount));
  // averageLatency is the base's field, set here from the common histogram that
  // RecordL1Transaction feeds.
  averageLatency = MeanOf(latency);
  averageStoreLatency = MeanOf(storeLatency);
  averageLoadLatency = MeanOf(loadLatency);
  // The totals are summed before the rates below, which read them; moving these lines after the
  // divisions would divide stale totals.
  totalSetConflictMissCount = storeSetConflictMissCount + loadSetConflictMissCount;
  totalBankConflictMissCount = storeBankConflictMissCount + loadBankConflictMissCount;
  totalCapacityMissCount = storeCapacityMissCount + loadCapacityMissCount;
  // These three divide in single precision.
  const float misses = static_cast<float>(loadMissCount + storeMissCount);
  totalSetConflictMissRate = static_cast<float>(totalSetConflictMissCount) / misses;
  totalBankConflictMissRate = static_cast<float>(totalBankConflictMissCount) / misses;
  totalCapacityMissRate = static_cast<float>(totalCapacityMissCount) / misses;
  // l1MissRate and l2MissRate, with 1 added to their denominators.
  AbstractCoherence::Stats::Compute();
}

// ---- L1StatsRecorder ---------------------------------------------------------------------

L1StatsRecorder::~L1StatsRecorder() {}

namespace {
// The counters of one side of the L1's accesses, loads or stores.
struct L1Side {
  // Pointers to DCStats members let one RecordL1Side body update either the load or the store
  // counters, chosen by which table is passed.
  Counter DCStats::*count;
  DCStats::Histogram DCStats::*latency;
  Counter DCStats::*hit;
  Counter DCStats::*setConflict;
  Counter DCStats::*bankConflict;
  Counter DCStats::*capacity;
  Counter DCStats::*unknown;
  Counter DCStats::*miss;
};
// The load side's counters, in the field order of L1Side.
constexpr L1Side kLoads = {&DCStats::loadCount,
                           &DCStats::loadLatency,
                           &DCStats::loadHitCount,
                           &DCStats::loadSetConflictMissCount,
                           &DCStats::loadBankConflictMissCount,
                           &DCStats::loadCapacityMissCount,
                           &DCStats::loadUnknownMissCount,
                           &DCStats::loadMissCount};
// The store side's counters; a field placed out of order would send store events into the wrong
// counter.
constexpr L1Side kStores = {&DCStats::storeCount,
                            &DCStats::storeLatency,
                            &DCStats::storeHitCount,
                            &DCStats::storeSetConflictMissCount,
                            &DCStats::storeBankConflictMissCount,
                            &DCStats::storeCapacityMissCount,
                            &DCStats::storeUnknownMissCount,
                            &DCStats::storeMissCount};

// A compulsory miss is counted as a miss of the side and in no class.
void RecordL1Side(DCStats* stats, const L1Side& side, const CacheTransactionConstRef& t) {
  (stats->*side.count)++;
  (stats->*side.latency).Increment(t->TransactionLatency());
  // A hit returns before the shared miss increment below; each miss class breaks out so that
  // increment runs once for it.
  switch (t->MissType()) {
    case CacheTransaction::CT_HIT:
      (stats->*side.hit)++;
      return;
    case CacheTransaction::CT_SET_CONFLICT_MISS:
      (stats->*side.setConflict)++;
      break;
    case CacheTransaction::CT_BANK_CONFLICT_MISS:
      (stats->*side.bankConflict)++;
      break;
    case CacheTransaction::CT_CAPACITY_MISS:
      (stats->*side.capacity)++;
      break;
    case CacheTransaction::CT_UNKNOWN_MISS:
      (stats->*side.unknown)++;
      break;
    case CacheTransaction::CT_COMPULSORY_MISS:
      break;
    // Any type outside these six ends the run, so the side's miss count never sees it.
    default:
      SIM_CRASH("Unknown miss type %d\n", static_cast<int>(t->MissType()));
  }
  (stats->*side.miss)++;
}
}  // namespace

// A read first updates the common counters, then the load side; the write below does the same with
// the store side.
void L1StatsRecorder::RecordReadTransaction(const CacheTransactionConstRef& t) {
  RecordL1Transaction(_stats, t, _options);
  RecordL1Side(_stats, kLoads, t);
}

void L1StatsRecorder::RecordWriteTransaction(const CacheTransactionConstRef& t) {
  RecordL1Transaction(_stats, t, _options);
  RecordL1Side(_stats, kStores, t);
}

// ---- L2StatsRecorder ---------------------------------------------------------------------

L2StatsRecorder::~L2StatsRecorder() {}

namespace {

// The L2 does not split loads from stores: reads and writes both come here.
void RecordL2Transaction(DCStats* stats, const CacheTransactionConstRef& t) {
  if (t->MissType() == CacheTransaction::CT_HIT) {
    stats->L2Hit();
    return;
  }
  // Capacity misses are counted apart as well as in the L2 miss total; other miss types only reach
  // the total.
  if (t->MissType() == CacheTransaction::CT_CAPACITY_MISS) stats->l2CapacityMissCount++;
  stats->L2Miss();
}

}  // namespace

void L2StatsRecorder::RecordReadTransaction(const CacheTransactionConstRef& t) { RecordL2Transaction(_stats, t); }

void L2StatsRecorder::RecordWriteTransaction(const CacheTransactionConstRef& t) { RecordL2Transaction(_stats, t); }

}  // namespace DirectoryCoherence
