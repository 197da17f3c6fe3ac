// The definitions of SharingOptions.h. The option component "coherence" of
// the sharing protocol.
#include "Trellis/SharingCoherence/SharingOptions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Core/OptionLimits.h"
#include "Util/SimOutput.h"

namespace SharingCoherence {

// Entry i is XORed into PrimeHash for each clear bit i of a line number. Only the first
// cacheLineBits entries are read, at most 31, since line counts stop at 2^31.
const uint32_t Options::kPrimes[65] = {
    1,   2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,  73,
    79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179, 181, 191,
    193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281, 283, 293, 307, 311};

// Each AddOption binds a field to its name and default. The checks after these calls read the
// fields at once, so a field already holds its run value when AddOption returns.
Options::Options(Component* parent, bool /*beAggressive*/)
    : AbstractCoherence::Options(parent), substrateRows(0), substrateColumns(0) {
  AddOption(&cacheAssoc, "cacheAssoc", uint64_t(4));
  // The L1 and the prefetch store of every store buffer: at most 2^20 lines
  // of each over the machine.
  AddOption(&cacheLines, "cacheLines", uint64_t(256))
      .PerMachine(OptionLimits::MachinePart::kStoreBuffers, "L1 lines", OptionLimits::kMaxCacheLinesPerMachine);
  AddOption(&cacheLineSize, "cacheLineSize", uint64_t(64));
  AddOption(&prefetchCacheAssoc, "prefetchCacheAssoc", uint64_t(2));
  AddOption(&prefetchCacheLines, "prefetchCacheLines", uint64_t(32))
      .PerMachine(OptionLimits::MachinePart::kStoreBuffers, "prefetch lines", OptionLimits::kMaxCacheLinesPerMachine);
  AddOption(&l2cacheAssoc, "l2cacheAssoc", uint64_t(4));
  AddOption(&l2cacheLines, "l2cacheLines", uint64_t(131072));
  AddOption(&l2cacheLineSize, "l2cacheLineSize", uint64_t(128));
  AddOption(&cacheAssocBits, "cacheAssocBits", uint32_t(0));
  AddOption(&cacheLineBits, "cacheLineBits", uint32_t(0));
  AddOption(&cacheLineSizeBits, "cacheLineSizeBits", uint32_t(0));
  AddOption(&cacheLineIndexMask, "cacheLineIndexMask", uint64_t(0));
  AddOption(&cacheLineAddressMask, "cacheLineAddressMask", uint64_t(0));
  AddOption(&cacheSetCount, "cacheSetCount", uint32_t(0));
  AddOption(&prefetchCacheAssocBits, "prefetchCacheAssocBits", uint32_t(0));
  AddOption(&prefetchCacheLineBits, "prefetchCacheLineBits", uint32_t(0));
  AddOption(&prefetchCacheLineIndexMask, "prefetchCacheLineIndexMask", uint64_t(0));
  AddOption(&prefetchCacheSetCount, "prefetchCacheSetCount", uint32_t(0));
  AddOption(&l2cacheAssocBits, "l2cacheAssocBits", uint32_t(0));
  AddOption(&l2cacheLineBits, "l2cacheLineBits", uint32_t(0));
  AddOption(&l2cacheLineSizeBits, "l2cacheLineSizeBits", uint32_t(0));
  AddOption(&l2cacheLineIndexMask, "l2cacheLineIndexMask", uint64_t(0));
  AddOption(&l2cacheLineAddressMask, "l2cacheLineAddressMask", uint64_t(0));
  AddOption(&l2cacheSetCount, "l2cacheSetCount", uint32_t(0));
  AddOption(&localizeL2Accesses, "localizeL2Accesses", false);
  AddOption(&migratorySharing, "migratorySharing", true);
  AddOption(&l2HitDelay, "l2HitDelay", uint64_t(20));
  AddOption(&l2MissDelay, "l2MissDelay", uint64_t(1000));
  AddOption(&directionMask, "directionMask", uint64_t(0));
  AddOption(&directorySliceMask, "directorySliceMask", uint64_t(0));
  AddOption(&favorSameLine, "favorSameLine", false);
  AddOption(&neighborDelay, "neighborDelay", uint32_t(4));
  AddOption(&supressAcks, "supressAcks", false);
  AddOption(&prioritizeStores, "prioritizeStores", false);
  AddOption(&sendDummyMessages, "sendDummyMessages", true);
  // This switch changes only the L1 set choice; the prefetch and L2 indexes always use address
  // bits.
  AddOption(&usePrimeHashing, "usePrimeHashing", true);
  AddOption(&doStridePrefetching, "doStridePrefetching", false);
  AddOption(&stridePrefetchingTableSize, "stridePrefetchingTableSize", uint32_t(8));

  // A grant's delay is a cycle count that the domain schedules.
  OptionLimits::RequireScheduleDelay(this, "l2HitDelay", l2HitDelay);
  OptionLimits::RequireScheduleDelay(this, "l2MissDelay", l2MissDelay);
  const std::string prefix = "-" + FullName() + "/";
  // The request path has no stride prefetcher; running on would pass for one.
  if (doStridePrefetching) {
    SimOutput::PrintError(
        "Illegal value true for option %sdoStridePrefetching: stride prefetching is not "
        "supported by the sharing protocol\n",
        prefix.c_str());
    std::fflush(nullptr);
    std::exit(1);
  }
}

Options::~Options() {}

// The L1 and prefetch stores are checked against the per-store-buffer limit because each store
// buffer builds its own. The L2 is built once and takes the shared limit.
void Options::RequireBuildableCaches() const {
  using namespace OptionLimits;
  RequireTagStore(this, "cacheLines", cacheLines, "cacheAssoc", cacheAssoc, kMaxPrivateCacheLines,
                  "lines are built per store buffer");
  RequireTagStore(this, "prefetchCacheLines", prefetchCacheLines, "prefetchCacheAssoc", prefetchCacheAssoc,
                  kMaxPrivateCacheLines, "lines are built per store buffer");
  RequireTagStore(this, "l2cacheLines", l2cacheLines, "l2cacheAssoc", l2cacheAssoc, kMaxSharedCacheLines,
                  "lines are built for the L2");
  // Line sizes must be powers of two here as well, since the masks cut addresses at log2 of the
  // size.
  RequirePowerOfTwo(this, "cacheLineSize", cacheLineSize, kMaxCacheLineSize, "bytes per line");
  RequirePowerOfTwo(this, "l2cacheLineSize", l2cacheLineSize, kMaxCacheLineSize, "bytes per line");
}

// The loop scans for the lowest set bit, and the assertion then demands it be the only one. For
// example, 64 stops at i = 6 and passes; 96 stops at 5, and 32 != 96 fails.
uint32_t Options::CountToBits(uint32_t count) {
  uint32_t i = 0;
  while (i < 32 && (count & (1u << i)) == 0) i++;
  // i < 32 is tested first, so that when count is 0 the undefined shift 1u << 32 is never
  // evaluated.
  TRELLIS_ASSERT(i < 32 && (1u << i) == count);
  return i;
}

// This must run before any index or address helper is used, since until then every mask and set
// count is 0. CacheLineAddress would map every address to 0, and CacheIndex would take a remainder
// by zero.
void Options::Initialize(uint32_t rows, uint32_t columns) {
  const std::string prefix = "-" + FullName() + "/";
  // Every count must be a power of two that fits 32 bits.
  const struct {
    const char* name;
    uint64_t value;
  } counts[] = {
      {"cacheLines", cacheLines},
      {"cacheLineSize", cacheLineSize},
      {"cacheAssoc", cacheAssoc},
      {"prefetchCacheLines", prefetchCacheLines},
      {"prefetchCacheAssoc", prefetchCacheAssoc},
      {"l2cacheLines", l2cacheLines},
      {"l2cacheLineSize", l2cacheLineSize},
      {"l2cacheAssoc", l2cacheAssoc},
  };
  // A value with exactly one bit set clears to 0 under v & (v - 1): 64 & 63 = 0, but 96 & 95 = 64.
  // Passing this test makes each CountToBits below succeed.
  for (const auto& c : counts)
    if (c.value == 0 || c.value > (uint64_t(1) << 31) || (c.value & (c.value - 1)) != 0)
      OptionLimits::Refuse(prefix + c.name, c.value,
             "(1u << i) == count fails: the count must be a power of two from 1 to 2147483648");
  // An associativity above its line count leaves no set.
  if (cacheAssoc > cacheLines)
    OptionLimits::Refuse(prefix + "cacheAssoc", cacheAssoc,
           "cacheAssoc <= cacheLines fails");
  if (l2cacheAssoc > l2cacheLines)
    OptionLimits::Refuse(prefix + "l2cacheAssoc", l2cacheAssoc,
           "l2cacheAssoc <= l2cacheLines fails");
  if (prefetchCacheAssoc > prefetchCacheLines)
    OptionLimits::Refuse(prefix + "prefetchCacheAssoc", prefetchCacheAssoc,
           "prefetchCacheAssoc <= prefetchCacheLines fails");
  // The slices lie at the edges of the grid, numbered by row: on the first
  // and last rows and on the column numbered rows - 1.
  if (rows == 0 || rows > columns) {
    // The message names rows and cols under the domain's prefix instead of this component's.
    const std::string grid = "-" + GetDomain()->FullName() + "/";
    SimOutput::PrintError(
        "Illegal machine geometry for coherence mode \"sharing\": %srows %u and %scols %u; the directory slices "
        "need at least one row and no more rows than columns\n",
        grid.c_str(), rows, grid.c_str(), columns);
    std::fflush(nullptr);
    std::exit(1);
  }
  substrateRows = rows;
  substrateColumns = columns;

  // The masks are computed at the full 64 bits of an address.
  cacheLineBits = CountToBits(static_cast<uint32_t>(cacheLines));
  cacheLineSizeBits = CountToBits(static_cast<uint32_t>(cacheLineSize));
  cacheAssocBits = CountToBits(static_cast<uint32_t>(cacheAssoc));
  // The index bits sit just above the line offset. With the defaults (256 lines of 4 ways, 64-byte
  // lines) that gives 8 - 2 = 6 index bits shifted by 6, mask 0xFC0, and 64 sets.
  cacheLineIndexMask = ((uint64_t(1) << (cacheLineBits - cacheAssocBits)) - 1) << cacheLineSizeBits;
  cacheLineAddressMask = ~((uint64_t(1) << cacheLineSizeBits) - 1);
  cacheSetCount = static_cast<uint32_t>(cacheLines / cacheAssoc);

  prefetchCacheLineBits = CountToBits(static_cast<uint32_t>(prefetchCacheLines));
  prefetchCacheAssocBits = CountToBits(static_cast<uint32_t>(prefetchCacheAssoc));
  // The prefetch store shares the L1 line size, so its index is also shifted by cacheLineSizeBits.
  // With the defaults (32 lines of 2 ways) that gives 4 index bits, mask 0x3C0, and 16 sets.
  prefetchCacheLineIndexMask = ((uint64_t(1) << (prefetchCacheLineBits - prefetchCacheAssocBits)) - 1)
                               << cacheLineSizeBits;
  prefetchCacheSetCount = static_cast<uint32_t>(prefetchCacheLines / prefetchCacheAssoc);

  // The two bits just above the line offset pick one of four edges. With 64-byte lines these are
  // bits 6 and 7, so address 0x1280 has direction 2.
  directionMask = uint64_t(3) << cacheLineSizeBits;
  // The slice bits follow the direction bits, with rows - 1 as their mask. With 4 rows and 64-byte
  // lines the mask is 3 << 8, so 0x1280 falls in slice 2.
  directorySliceMask = uint64_t(rows - 1) << (cacheLineSizeBits + 2);

  l2cacheLineBits = CountToBits(static_cast<uint32_t>(l2cacheLines));
  l2cacheLineSizeBits = CountToBits(static_cast<uint32_t>(l2cacheLineSize));
  l2cacheAssocBits = CountToBits(static_cast<uint32_t>(l2cacheAssoc));
  // With the defaults (131072 lines of 4 ways, 128-byte lines) there are 15 index bits above a
  // 7-bit offset. That gives mask 0x7FFF << 7 = 0x3FFF80 and 32768 sets.
  l2cacheLineIndexMask = ((uint64_t(1) << (l2cacheLineBits - l2cacheAssocBits)) - 1) << l2cacheLineSizeBits;
  l2cacheLineAddressMask = ~((uint64_t(1) << l2cacheLineSizeBits) - 1);
  l2cacheSetCount = static_cast<uint32_t>(l2cacheLines / l2cacheAssoc);
}

}  // namespace SharingCoherence
