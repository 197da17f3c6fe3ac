// The definitions of CacheOptions.h. The option component of one cache.
#include "Core/Cache/CacheOptions.h"

#include "Core/Cache/CacheTransactionMonitor.h"
#include "Core/Cache/EvictionPolicyTable.h"
#include "Core/OptionLimits.h"
#include "Util/SimOutput.h"

namespace {

// The index of the lowest set bit; the value of the option `key` must be
// exactly 2 to that power.
uint32_t Log2(uint64_t value, const std::string& key) {
  // Zero skips the search, which would never end, and goes straight to the crash.
  if (value != 0) {
    uint32_t bit = 0;
    while ((value & (uint64_t(1) << bit)) == 0) bit++;
    // Only an exact power passes: 64 gives 6, while 48 finds its lowest bit at 4, 16 differs from
    // 48, and it crashes.
    if (value == (uint64_t(1) << bit)) return bit;
  }
  SIM_CRASH("Expected a power of 2, got %llu for option %s", static_cast<unsigned long long>(value), key.c_str());
}

// count one-bits from bit base upward.
uint64_t RangeMask(uint32_t base, uint32_t count) {
  if (count == 0) return 0;
  // A shift by 64 or more is undefined for a 64-bit value, hence the all-ones case; RangeMask(6,
  // 2) is 0xC0.
  uint64_t ones = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
  return ones << base;
}

}  // namespace

CacheOptions::CacheOptions(Component* parent, const std::string& name, const std::string& defaultEvictionPolicy)
    : Component(parent, name),
      readHitLatency(0),
      writeHitLatency(0),
      numReadPortsPerBank(0),
      numWritePortsPerBank(0),
      numReadWritePortsPerBank(0),
      numControlPortsPerBank(0),
      numBlocks(0),
      numBanks(0),
      numBlocksPerBank(0),
      numBlocksPerSet(0),
      blockSize(0),
      associativity(0),
      numByteIndexBits(0),
      numBankIndexBits(0),
      numSetIndexBits(0),
      numBlockIndexBits(0),
      bankIndexBaseBit(0),
      setIndexBaseBit(0),
      blockIndexBaseBit(0),
      tagBaseBit(0),
      byteIndexMask(0),
      bankIndexMask(0),
      setIndexMask(0),
      blockIndexMask(0),
      blockTagMask(0),
      blockAddressMask(0) {
  AddOption(&readHitLatency, "readHitLatency", "Latency in cycles of a read operation", uint64_t(1));
  AddOption(&writeHitLatency, "writeHitLatency", "Latency in cycles of a write operation", uint64_t(1));
  AddOption(&numReadPortsPerBank, "numReadPortsPerBank", "Number of read-only ports per cache bank", uint32_t(0));
  AddOption(&numWritePortsPerBank, "numWritePortsPerBank", "Number of write-only ports per cache bank",
            uint32_t(0));
  AddOption(&numReadWritePortsPerBank, "numReadWritePortsPerBank", "Number of read-write ports per cache bank",
            uint32_t(1));
  AddOption(&numControlPortsPerBank, "numControlPortsPerBank", "Number of control ports per cache bank",
            uint32_t(1));
  AddOption(&numBanks, "numBanks", "Number of cache banks (see Trellis/Coherence/Cache)", uint32_t(1));
  AddOption(&numBlocks, "numBlocks", "Number of cache blocks", uint32_t(256));
  AddOption(&blockSize, "blockSize", "Number of bytes in a cache block", uint32_t(64));
  AddOption(&associativity, "associativity", "Set-associativity of the cache (direct mapped = 1)", uint32_t(1));
  AddOption(&evictionPolicy, "evictionPolicy", "Cache eviction policy (i.e., LRU)", defaultEvictionPolicy);

  // A hit latency becomes a signed 32-bit scheduling delay.
  OptionLimits::RequireScheduleDelay(this, "readHitLatency", readHitLatency);
  OptionLimits::RequireScheduleDelay(this, "writeHitLatency", writeHitLatency);

  // Ports are built per bank (at most 1024 of each kind); at most 2^20
  // blocks are built per cache.
  OptionLimits::RequireAtMost(this, "numReadPortsPerBank", numReadPortsPerBank, OptionLimits::kMaxPartsPerOwner,
                              "at most 1024 are built per bank");
  OptionLimits::RequireAtMost(this, "numWritePortsPerBank", numWritePortsPerBank, OptionLimits::kMaxPartsPerOwner,
                              "at most 1024 are built per bank");
  OptionLimits::RequireAtMost(this, "numControlPortsPerBank", numControlPortsPerBank,
                              OptionLimits::kMaxPartsPerOwner, "at most 1024 are built per bank");
  OptionLimits::RequireAtMost(this, "numReadWritePortsPerBank", numReadWritePortsPerBank,
                              OptionLimits::kMaxPartsPerOwner, "at most 1024 are built per bank");
  OptionLimits::RequireAtMost(this, "numBlocks", numBlocks, OptionLimits::kMaxSharedCacheLines,
                              "at most 1048576 blocks are built per cache");
  // As every protocol's lines, a block holds at most 4096 bytes.
  OptionLimits::RequireAtMost(this, "blockSize", blockSize, OptionLimits::kMaxCacheLineSize,
                              "at most 4096 bytes per block");

  // The geometry is derived and checked here, so every later user of the masks and counts sees
  // consistent values.
  ComputeOptions();

  // Every set of a cache built on these options asks the table for its
  // policy; a name it lacks would leave the sets without one.
  if (FindCacheEvictionPolicy(evictionPolicy) == nullptr)
    SIM_CRASH("Unknown cache eviction policy \"%s\" for option %s (known policies: %s)", evictionPolicy.c_str(),
              OptionKey("evictionPolicy").c_str(), CacheEvictionPolicyNames().c_str());

  InstantiateGlobalCacheTransactionMonitor(GetDomain());
}

CacheOptions::~CacheOptions() {}

void CacheOptions::RequireMachineFits(uint64_t caches, const char* cachesName) const {
  using namespace OptionLimits;
  // Each total is checked against a machine-wide bound across `caches` caches built on these
  // options.
  RequireMachineTotal(this, "numBlocks", numBlocks, numBlocks, caches, cachesName, "blocks", kMaxCacheLinesPerMachine);
  RequireMachineTotal(this, "numBanks", numBanks, numBanks, caches, cachesName, "banks", kMaxCacheBanksPerMachine);
  const struct {
    const char* option;
    uint32_t perBank;
  } ports[] = {{"numReadPortsPerBank", numReadPortsPerBank},
               {"numWritePortsPerBank", numWritePortsPerBank},
               {"numReadWritePortsPerBank", numReadWritePortsPerBank},
               {"numControlPortsPerBank", numControlPortsPerBank}};
  // Ports are counted per cache as perBank times numBanks, multiplied in 64 bits: 2 read-write
  // ports on 4 banks make 8.
  for (const auto& p : ports)
    RequireMachineTotal(this, p.option, p.perBank, uint64_t(p.perBank) * numBanks, caches, cachesName,
                        "ports of its kind", kMaxCachePortsPerMachine);
}

// Builds the key as it appears in messages: a dash, the component's full name, a slash and the
// option.
std::string CacheOptions::OptionKey(const char* option) const { return "-" + FullName() + "/" + option; }

void CacheOptions::ComputeOptions() {
  // Zero counts would divide by zero below, or build sets without frames.
  const struct {
    const char* name;
    uint32_t value;
  } counts[] = {{"numBanks", numBanks}, {"associativity", associativity}, {"numBlocks", numBlocks}};
  // Each count is checked before any division or Log2 below uses it.
  for (const auto& c : counts)
    if (c.value == 0)
      SIM_CRASH("Illegal value 0 for option %s: a cache needs at least one bank, one set per bank and one block",
                OptionKey(c.name).c_str());

  // Every bank holds the same number of blocks.
  if (numBlocks % numBanks != 0)
    OptionLimits::Refuse(OptionKey("numBanks"), numBanks,
                         "the banks hold equal shares of the blocks, so the count must divide numBlocks (" +
                             std::to_string(numBlocks) + ")");
  // Both divisions truncate, so the two divisibility checks are what make the shares exact.
  numBlocksPerBank = numBlocks / numBanks;
  numBlocksPerSet = numBlocksPerBank / associativity;
  if (numBlocksPerBank % associativity != 0)
    SIM_CRASH("associativity (%llu) does not divid numBlocksPerBank (%llu) evenly",
              static_cast<unsigned long long>(associativity), static_cast<unsigned long long>(numBlocksPerBank));

  // Each count must be an exact power of two; Log2 names the full option key when it crashes.
  numByteIndexBits = Log2(blockSize, OptionKey("blockSize"));
  numBankIndexBits = Log2(numBanks, OptionKey("numBanks"));
  numSetIndexBits = Log2(associativity, OptionKey("associativity"));

  // An address splits, from bit 0 up, into byte offset, bank bits, set bits and tag. The block
  // index covers the bank and set bits together, so it starts where the bank bits do.
  numBlockIndexBits = numSetIndexBits + numBankIndexBits;
  bankIndexBaseBit = numByteIndexBits;
  setIndexBaseBit = numByteIndexBits + numBankIndexBits;
  blockIndexBaseBit = numByteIndexBits;
  tagBaseBit = numByteIndexBits + numBankIndexBits + numSetIndexBits;
  // Every count is below 2^32, so tagBaseBit is at most 93: the index bits
  // must fit an address.
  if (tagBaseBit > 63)
    SIM_CRASH("blockSize (%llu), numBanks (%llu) and associativity (%llu) need %u address bits below the tag, more "
              "than an address has",
              static_cast<unsigned long long>(blockSize), static_cast<unsigned long long>(numBanks),
              static_cast<unsigned long long>(associativity), tagBaseBit);

  // Worked through with blockSize 64, numBanks 4 and associativity 2: the byte mask is 0x3F, bank
  // 0xC0, set 0x100, block index 0x1C0, and the tag starts at bit 9.
  byteIndexMask = RangeMask(0, numByteIndexBits);
  bankIndexMask = RangeMask(bankIndexBaseBit, numBankIndexBits);
  setIndexMask = RangeMask(setIndexBaseBit, numSetIndexBits);
  blockIndexMask = setIndexMask | bankIndexMask;
  blockTagMask = ~(setIndexMask | bankIndexMask | byteIndexMask);
  // Only the byte offset is cleared, so a block address keeps its bank, set and tag bits.
  blockAddressMask = ~byteIndexMask;
}

RefCount::Reference<CacheEvictionPolicy> CacheOptions::NewCacheEvictionPolicy(CacheSet& set) const {
  // The name passed the lookup in the constructor, so every set gets a policy built from the
  // table.
  return NewCacheEvictionPolicyByName(evictionPolicy, set);
}
