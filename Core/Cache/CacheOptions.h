#pragma once
// The option component of one cache: latencies, ports per bank, banks,
// blocks, block size, sets per bank and the eviction policy's name, and the
// geometry derived from them once, at construction: blocks per bank and per
// set, bit counts, base bits and the masks that split an address into byte
// offset, bank index, set index and tag (from bit 0 upward). One object may
// serve several caches; nothing changes it after construction (except a
// derived option class, which may set numBanks and call ComputeOptions again).
//
// "associativity" counts the sets of a bank, not the frames of a set: the
// defaults (256 blocks, one bank, associativity 1) give one bank holding one
// fully associative set of 256 frames.
#include <cstdint>
#include <string>

#include "Core/Component.h"
#include "Util/Reference.h"

typedef uint64_t TrellisAddress;

class CacheSet;
class CacheEvictionPolicy;

class CacheOptions : public Component {
 public:
  CacheOptions(Component* parent, const std::string& name, const std::string& defaultEvictionPolicy);
  ~CacheOptions() override;

  uint64_t ReadHitLatency() const { return readHitLatency; }
  uint64_t WriteHitLatency() const { return writeHitLatency; }
  uint32_t NumReadPortsPerBank() const { return numReadPortsPerBank; }
  uint32_t NumWritePortsPerBank() const { return numWritePortsPerBank; }
  uint32_t NumReadWritePortsPerBank() const { return numReadWritePortsPerBank; }
  uint32_t NumControlPortsPerBank() const { return numControlPortsPerBank; }
  uint32_t NumCacheBanks() const { return numBanks; }
  uint32_t NumBlocks() const { return numBlocks; }
  uint32_t NumBlocksPerBank() const { return numBlocksPerBank; }
  uint32_t NumBlocksPerSet() const { return numBlocksPerSet; }
  uint32_t Associativity() const { return associativity; }
  uint32_t NumSetsPerBank() const { return associativity; }
  uint32_t BlockSize() const { return blockSize; }
  const std::string& EvictionPolicyName() const { return evictionPolicy; }
  // Refuses, naming the option, blocks, banks or bank ports whose total over the
  // caches built on these options (named cachesName, as "L1 caches") passes
  // the machine's bounds (Core/OptionLimits.h).
  void RequireMachineFits(uint64_t caches, const char* cachesName) const;

  uint32_t NumByteIndexBits() const { return numByteIndexBits; }
  uint32_t NumBankIndexBits() const { return numBankIndexBits; }
  uint32_t NumSetIndexBits() const { return numSetIndexBits; }
  uint32_t NumBlockIndexBits() const { return numBlockIndexBits; }
  uint32_t BankIndexBaseBit() const { return bankIndexBaseBit; }
  uint32_t SetIndexBaseBit() const { return setIndexBaseBit; }
  uint32_t BlockIndexBaseBit() const { return blockIndexBaseBit; }
  uint32_t TagBaseBit() const { return tagBaseBit; }
  uint64_t ByteIndexMask() const { return byteIndexMask; }
  uint64_t BankIndexMask() const { return bankIndexMask; }
  uint64_t SetIndexMask() const { return setIndexMask; }
  uint64_t BlockIndexMask() const { return blockIndexMask; }
  uint64_t BlockTagMask() const { return blockTagMask; }
  uint64_t BlockAddressMask() const { return blockAddressMask; }

  uint32_t BankIndexForAddress(TrellisAddress a) const {
    return static_cast<uint32_t>((a & bankIndexMask) >> bankIndexBaseBit);
  }
  uint32_t SetIndexForAddress(TrellisAddress a) const {
    return static_cast<uint32_t>((a & setIndexMask) >> setIndexBaseBit);
  }
  // Bank and set index together, the bank index in the low bits.
  uint32_t BlockIndex(TrellisAddress a) const {
    return static_cast<uint32_t>((a & blockIndexMask) >> blockIndexBaseBit);
  }
  TrellisAddress BlockAddress(TrellisAddress a) const { return a & blockAddressMask; }

  // A new policy of the configured kind bound to set, or null when no row of
  // the table has the name (the constructor has refused such a name
  // already). Virtual, so that an option class of its own may give the sets
  // a policy that no name reaches.
  virtual RefCount::Reference<CacheEvictionPolicy> NewCacheEvictionPolicy(CacheSet& set) const;

  // Derives the geometry from the option values; ends the run on values
  // that give none (zero counts, remainders, sizes that are not powers of
  // two). Run by the constructor; a derived option class that changes
  // numBanks runs it again.
  void ComputeOptions();

  // The option values and the derived geometry, in declaration order. Public
  // so that the users' own option classes (the directory mode's L2 bank
  // placement) can read and adjust them.
  std::string evictionPolicy;
  uint64_t readHitLatency;
  uint64_t writeHitLatency;
  uint32_t numReadPortsPerBank;
  uint32_t numWritePortsPerBank;
  uint32_t numReadWritePortsPerBank;
  uint32_t numControlPortsPerBank;
  uint32_t numBlocks;
  uint32_t numBanks;
  uint32_t numBlocksPerBank;
  uint32_t numBlocksPerSet;
  uint32_t blockSize;
  uint32_t associativity;
  uint32_t numByteIndexBits;
  uint32_t numBankIndexBits;
  uint32_t numSetIndexBits;
  uint32_t numBlockIndexBits;
  uint32_t bankIndexBaseBit;
  uint32_t setIndexBaseBit;
  uint32_t blockIndexBaseBit;
  uint32_t tagBaseBit;
  uint64_t byteIndexMask;
  uint64_t bankIndexMask;
  uint64_t setIndexMask;
  uint64_t blockIndexMask;
  uint64_t blockTagMask;
  uint64_t blockAddressMask;

 private:
  // "-" and this component's full name, "/" and the option's name.
  std::string OptionKey(const char* option) const;
};
