// The definitions of SimpleCoherence.h. The simple coherence protocol of
// osprey's coherence modes "simple" and "aggressive".
#include "Trellis/Coherence/SimpleCoherence.h"

#include <cstdio>
#include <cstdlib>

#include "Core/OptionLimits.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SimpleCoherence {

namespace {
// ((1 << (lineBits - assocBits)) - 1) << sizeBits, in 64 bits; 0 when the
// associativity exceeds the lines (the caller's check then fails).
uint64_t IndexMask(uint32_t lineBits, uint32_t assocBits, uint32_t sizeBits) {
  // The guard avoids a shift by a negative amount.
  if (assocBits > lineBits) return 0;
  // For example, 256 lines, 4 ways and 64-byte lines give bits 8, 2 and 6. That yields 63 shifted
  // by 6, or 0xFC0, so address bits 6 to 11 choose among 64 sets.
  return ((uint64_t(1) << (lineBits - assocBits)) - 1) << sizeBits;
}
}  // namespace

// ---- Options ---------------------------------------------------------------------------------

Options::Options(Component* parent, bool anAggressive)
    : AbstractCoherence::Options(parent),
      cacheLines(0),
      cacheLineSize(0),
      cacheAssoc(0),
      l2cacheLines(0),
      l2cacheLineSize(0),
      l2cacheAssoc(0),
      l2HitDelay(0),
      l2MissDelay(0),
      aggressive(anAggressive),
      simulator(nullptr),
      substrateRows(0),
      cacheLineBits(0),
      cacheLineSizeBits(0),
      cacheAssocBits(0),
      cacheLineIndexMask(0),
      cacheLineAddressMask(0),
      cacheSetCount(0),
      l2cacheLineBits(0),
      l2cacheLineSizeBits(0),
      l2cacheAssocBits(0),
      l2cacheLineIndexMask(0),
      l2cacheLineAddressMask(0),
      l2cacheSetCount(0),
      directionMask(0),
      directorySliceMask(0),
      favorSameLine(false),
      supressAcks(false),
      neighborDelay(0),
      prioritizeStores(false),
      sendDummyMessages(true) {
  // The default comes from the constructor argument, and the option can still override it.
  AddOption(&aggressive, "aggressive", anAggressive);
  AddOption(&cacheAssoc, "cacheAssoc", uint64_t(4));
  // The L1 of every store buffer: at most 2^20 lines over the machine.
  AddOption(&cacheLines, "cacheLines", uint64_t(256))
      .PerMachine(OptionLimits::MachinePart::kStoreBuffers, "L1 lines", OptionLimits::kMaxCacheLinesPerMachine);
  AddOption(&cacheLineSize, "cacheLineSize", uint64_t(64));
  AddOption(&l2cacheAssoc, "l2cacheAssoc", uint64_t(4));
  AddOption(&l2cacheLines, "l2cacheLines", uint64_t(131072));
  AddOption(&l2cacheLineSize, "l2cacheLineSize", uint64_t(128));
  // The derived fields are registered as options too, but Initialize overwrites every one of them.
  AddOption(&cacheAssocBits, "cacheAssocBits", 0u);
  AddOption(&cacheLineBits, "cacheLineBits", 0u);
  AddOption(&cacheLineSizeBits, "cacheLineSizeBits", 0u);
  AddOption(&cacheLineIndexMask, "cacheLineIndexMask", uint64_t(0));
  AddOption(&cacheLineAddressMask, "cacheLineAddressMask", uint64_t(0));
  AddOption(&cacheSetCount, "cacheSetCount", 0u);
  AddOption(&l2cacheAssocBits, "l2cacheAssocBits", 0u);
  AddOption(&l2cacheLineBits, "l2cacheLineBits", 0u);
  AddOption(&l2cacheLineSizeBits, "l2cacheLineSizeBits", 0u);
  AddOption(&l2cacheLineIndexMask, "l2cacheLineIndexMask", uint64_t(0));
  AddOption(&l2cacheLineAddressMask, "l2cacheLineAddressMask", uint64_t(0));
  AddOption(&l2cacheSetCount, "l2cacheSetCount", 0u);
  AddOption(&l2HitDelay, "l2HitDelay", uint64_t(20));
  AddOption(&l2MissDelay, "l2MissDelay", uint64_t(1000));
  AddOption(&directionMask, "directionMask", uint64_t(0));
  AddOption(&directorySliceMask, "directorySliceMask", uint64_t(0));
  AddOption(&favorSameLine, "favorSameLine", false);
  AddOption(&neighborDelay, "neighborDelay", 4u);
  AddOption(&supressAcks, "supressAcks", false);
  AddOption(&prioritizeStores, "prioritizeStores", false);
  AddOption(&sendDummyMessages, "sendDummyMessages", true);
}

Options::~Options() {}

// For example, 64 gives 6. For 48 the lowest set bit is 4, and 16 does not equal 48, so the
// assertion fails.
uint32_t Options::CountToBits(uint64_t count) {
  // The lowest set bit among the low 32; 0 and counts of 2^32 or more then
  // fail the check below like any other non-power of two.
  uint32_t i = 0;
  while (i < 32 && ((count >> i) & 1u) == 0) ++i;
  // i reaches 32 only when the low 32 bits are zero. A count of 0 then fails on 1 == 0.
  if (i == 32) i = 0;
  TRELLIS_ASSERT((1u << i) == count);
  return i;
}

// Tag-store sizes and line sizes are checked against the machine limits before anything is built.
void Options::RequireBuildableCaches() const {
  using namespace OptionLimits;
  RequireTagStore(this, "cacheLines", cacheLines, "cacheAssoc", cacheAssoc, kMaxPrivateCacheLines,
                  "lines are built per store buffer");
  RequireTagStore(this, "l2cacheLines", l2cacheLines, "l2cacheAssoc", l2cacheAssoc, kMaxSharedCacheLines,
                  "lines are built for the L2");
  RequirePowerOfTwo(this, "cacheLineSize", cacheLineSize, kMaxCacheLineSize, "bytes per line");
  RequirePowerOfTwo(this, "l2cacheLineSize", l2cacheLineSize, kMaxCacheLineSize, "bytes per line");
}

// substrateRows must be set before this runs; while it is 0, directorySliceMask stays 0. The
// method derives every bit width, mask and set count from the option values.
void Options::Initialize() {
  OptionLimits::RequireScheduleDelay(this, "l2HitDelay", l2HitDelay);
  OptionLimits::RequireScheduleDelay(this, "l2MissDelay", l2MissDelay);

  cacheLineBits = CountToBits(cacheLines);
  cacheLineSizeBits = CountToBits(cacheLineSize);
  cacheAssocBits = CountToBits(cacheAssoc);
  cacheLineIndexMask = IndexMask(cacheLineBits, cacheAssocBits, cacheLineSizeBits);
  // The offset bits are cleared; with 64-byte lines the mask is the complement of 0x3F.
  cacheLineAddressMask = ~((uint64_t(1) << cacheLineSizeBits) - 1);
  // For example, 256 lines in 4 ways give 64 sets.
  cacheSetCount = static_cast<uint32_t>(cacheLines / cacheAssoc);

  // This marks the two bits just above the line offset, which is 0xC0 for 64-byte lines.
  directionMask = uint64_t(3) << cacheLineSizeBits;
  // The slice field sits above those two bits. With 8 rows and 64-byte lines it is 7 shifted by 8,
  // or 0x700.
  directorySliceMask = uint64_t(substrateRows > 0 ? substrateRows - 1 : 0) << (cacheLineSizeBits + 2);

  l2cacheLineBits = CountToBits(l2cacheLines);
  l2cacheLineSizeBits = CountToBits(l2cacheLineSize);
  l2cacheAssocBits = CountToBits(l2cacheAssoc);
  l2cacheLineIndexMask = IndexMask(l2cacheLineBits, l2cacheAssocBits, l2cacheLineSizeBits);
  l2cacheLineAddressMask = ~((uint64_t(1) << l2cacheLineSizeBits) - 1);
  l2cacheSetCount = static_cast<uint32_t>(l2cacheLines / l2cacheAssoc);

  // These run after the masks are computed; in the failing case IndexMask has already returned 0.
  TRELLIS_ASSERT(cacheAssoc <= cacheLines);
  TRELLIS_ASSERT(l2cacheAssoc <= l2cacheLines);
}

// ---- Tags ----------------------------------------------------------------------------------------

const char* CacheLine::StateName(State s) {
  switch (s) {
    case INVALID:
      return "INVALID";
    case EXCLUSIVE_WRITE:
      return "EXCLUSIVE_WRITE";
    case EXCLUSIVE_WRITE_PENDING:
      return "EXCLUSIVE_WRITE_PENDING";
  }
  // A value outside the three states prints as "?".
  return "?";
}

const char* CacheLine::ToString(std::string& s) const {
  char buf[128];
  // The text is cut at the 128-byte buffer.
  std::snprintf(buf, sizeof buf, "CacheLine addr=0x%llx state=%s", static_cast<unsigned long long>(address),
                StateName(state));
  s = buf;
  return s.c_str();
}

// Each line records its own slot, and every slot is used once, so the LRU order covers all assoc
// slots from the start.
CacheLineSet::CacheLineSet(uint32_t assoc) : lines(assoc) {
  for (uint32_t i = 0; i < assoc; ++i) lines[i].setIndex = i;
  for (uint32_t i = 0; i < assoc; ++i) lru.Use(i);
}

// Reset leaves the LRU order as it was.
void CacheLineSet::Reset() {
  for (CacheLine& l : lines) {
    l.address = 0;
    l.state = CacheLine::INVALID;
  }
}

// Lines match on address alone; state is not checked, so an invalidated line is still found.
CacheLine* CacheLineSet::GetLine(uint64_t address) {
  for (CacheLine& l : lines)
    if (l.address == address) return &l;
  return nullptr;
}

// The address is ignored, and the LRU slot is returned whether it holds a valid line or not.
CacheLine* CacheLineSet::GetEmptyLine(uint64_t) {
  TRELLIS_ASSERT(!lines.empty());
  return &lines[lru.LRUItem()];
}

void CacheLineSet::Use(uint64_t address) {
  CacheLine* l = GetLine(address);
  if (l != nullptr) lru.Use(l->setIndex);
}

void CacheLineSet::Invalidate(uint64_t address) {
  CacheLine* l = GetLine(address);
  if (l == nullptr) return;
  l->state = CacheLine::INVALID;
  // Making the invalidated line least recent means GetEmptyLine picks it next.
  lru.MakeLRU(l->setIndex);
}

const char* CacheLineSet::ToString(std::string& s) const {
  s.clear();
  std::string line;
  for (const CacheLine& l : lines) {
    s += l.ToString(line);
    s += "\n";
  }
  return s.c_str();
}

// ---- Statistics -----------------------------------------------------------------------------------

Stats::Stats(Component* parent) : AbstractCoherence::L1Stats(parent) {}

Stats::~Stats() {}

void Stats::Compute() {
  // The division is done in double, so a zero denominator gives NaN (0/0) rather than a trap.
  auto rate = [](Counter a, Counter b) { return static_cast<float>(double(a) / double(b)); };
  loadMissRate = rate(loadMissCount, loadHitCount + loadMissCount);
  storeMissRate = rate(storeMissCount, storeHitCount + storeMissCount);
  storeRatio = rate(storeCount, accessCount);
  averageLatency = latency.Mean();
  averageStoreLatency = storeLatency.Mean();
  averageLoadLatency = loadLatency.Mean();
  // The base computation runs after the derived rates are filled in.
  AbstractCoherence::Stats::Compute();
}

// ---- Transactions ------------------------------------------------------------------------------

MemoryTransaction::MemoryTransaction(OspreyStoreBuffer* storeBuffer,
                                     const RefCount::Reference<const MemoryAccessState>& access,
                                     const Options* options)
    : AbstractCoherence::MemoryTransaction(storeBuffer, access), startCycle(0), finishCycle(0), myLine(nullptr) {
  // The transaction's address is rounded down to the start of its cache line.
  lineAddress = options->CacheLineAddress(lineAddress);
}

MemoryTransaction::~MemoryTransaction() {}

}  // namespace SimpleCoherence
