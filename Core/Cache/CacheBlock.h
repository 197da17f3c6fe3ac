#pragma once
// One block frame of a cache set: the block address it holds, its state bits,
// the state lock (the one transaction allowed to change what the frame holds
// or allows, and the transactions waiting for it) and the hits reading or
// writing it right now. Timing only: a frame holds no data.
//
// Hits never take the lock; they count themselves as readers or writers
// while their latency runs. A flush takes the lock, then waits for the hits
// in progress to drain. Granting the lock resumes the new holder at once.
#include <cstdint>
#include <vector>

#include "Core/Cache/CacheCallback.h"
#include "Util/Reference.h"

typedef uint64_t TrellisAddress;

class Cache;
class CacheBank;
class CacheOptions;
class CacheSet;

class CacheBlock : public RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(CacheBlock);

  static constexpr uint8_t BS_INVALID = 0;
  static constexpr uint8_t BS_VALID = 1;
  static constexpr uint8_t BS_READABLE = 2;
  static constexpr uint8_t BS_WRITABLE = 4;
  static constexpr uint8_t BS_DIRTY = 8;
  // What a fill leaves: valid, readable and writable.
  static constexpr uint8_t BS_LOADED = BS_VALID | BS_READABLE | BS_WRITABLE;

  CacheBlock(const CacheOptions* options, CacheSet& set, uint32_t blockId);
  ~CacheBlock() override;
  CacheBlock(const CacheBlock&) = delete;
  CacheBlock& operator=(const CacheBlock&) = delete;

  // Queries.
  bool IsValid() const { return (state & BS_VALID) != 0; }
  bool IsInvalid() const { return !IsValid(); }
  bool IsReadable() const { return (state & BS_READABLE) != 0; }
  bool IsWritable() const { return (state & BS_WRITABLE) != 0; }
  bool IsDirty() const { return (state & BS_DIRTY) != 0; }
  bool IsAddressInBlock(TrellisAddress a) const;
  bool IsValidForAddress(TrellisAddress a) const { return IsValid() && IsAddressInBlock(a); }
  bool IsInvalidAndUnlocked() const { return IsInvalid() && stateLockHolder.isNull(); }
  bool CanRead(TrellisAddress a) const { return IsValidForAddress(a) && IsReadable(); }
  bool CanWrite(TrellisAddress a) const { return IsValidForAddress(a) && IsWritable(); }
  bool IsStateLockHolder(const CacheTransactionRef& ct) const { return ct == stateLockHolder; }
  bool IsStateLockHolder(const CacheTransaction* ct) const { return stateLockHolder.get() == ct; }
  bool IsLocked() const { return stateLockHolder.isValid(); }

  uint8_t GetState() const { return state; }
  TrellisAddress GetBlockAddress() const { return blockAddress; }
  CacheSet& GetCacheSet() const { return mySet; }
  CacheBank& GetCacheBank() const;
  Cache& GetCache() const;
  const CacheOptions* Options() const { return options; }
  // The bank and set index bits of the held address, shifted down.
  uint32_t GetBlockIndex() const;
  // The frame's way number within its set.
  uint32_t GetBlockSetIndex() const { return blockId; }
  // GetBlockIndex() | blockId << numBlockIndexBits: unique to the frame within
  // its cache once the frame has held an address.
  uint32_t GetBlockIdentifier() const;

  const CacheTransactionRef& StateLockHolder() const { return stateLockHolder; }
  const std::vector<CacheTransactionRef>& StateLockWaiters() const { return stateLockWaiters; }
  uint32_t NumReaders() const { return numReaders; }
  uint32_t NumWriters() const { return numWriters; }

  // State changes: every writer of the state byte goes through these, so that
  // the free-frame counts of the set, bank and cache follow BS_VALID.
  void SetState(uint8_t s) {
    RecordStateChange(state, s);
    state = s;
  }
  void SetStateBits(uint8_t s) { SetState(state | s); }
  void UnsetStateBits(uint8_t s) { SetState(state & static_cast<uint8_t>(~s)); }
  void SetBlockAddress(TrellisAddress a);

  // Hit accounting (the read and write transaction types).
  void MarkStartReading();
  void MarkFinishReading();
  void MarkStartWriting();
  void MarkFinishWriting();

  // The state lock.
  void WaitForStateLock(const CacheTransactionRef& ct);
  void ReleaseStateLock(const CacheTransactionRef& ct);
  // The holder waits until no write is in progress (BS_WRITABLE is cleared).
  void WaitForNoWriters(const CacheTransactionRef& ct);
  // The holder waits until no hit is in progress (BS_READABLE and
  // BS_WRITABLE are cleared).
  void WaitForNoReadersOrWriters(const CacheTransactionRef& ct);

  // Resume steps on the transaction's own block and its cache's backing store.
  static void StartFlushBlock(const CacheTransactionRef& ct);
  static void StartWriteBack(const CacheTransactionRef& ct);
  static void StartLoadBlock(const CacheTransactionRef& ct);
  static void GetReadAccess(const CacheTransactionRef& ct);
  static void GetWriteAccess(const CacheTransactionRef& ct);

  // Invalid, unlocked, no hits in progress; blockAddress and blockId stay.
  // Nothing is resumed.
  void Reset();

  static void _ContinueFlush(const CacheTransactionRef& ct);
  static void _ContinueWriteBack(const CacheTransactionRef& ct);

 private:
  void RecordStateChange(uint8_t oldState, uint8_t newState);
  void _GrantLock(const CacheTransactionRef& ct);

  const CacheOptions* const options;
  TrellisAddress blockAddress;
  CacheSet& mySet;
  const uint32_t blockId;
  CacheTransactionRef stateLockHolder;
  std::vector<CacheTransactionRef> stateLockWaiters;  // oldest first
  uint32_t numReaders;
  uint32_t numWriters;
  bool isWaitingForNoReaders;
  bool isWaitingForNoWriters;
  uint8_t state;
};

typedef CacheBlock::Ref CacheBlockRef;
