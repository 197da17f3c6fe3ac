#pragma once
// The level below a cache. Each operation is handed the transaction whose
// step needs the lower level; the store does its work (at once or later),
// changes the block's state through CacheBlock::SetState and friends, and then
// calls the transaction's Resume exactly once.
//
//   DoFlush          block valid, drained, locked by ct  -> leave it invalid
//   DoWriteBack      block dirty, not writable, locked   -> clear BS_DIRTY
//   DoLoadBlock      block invalid, address set, locked  -> make the access countable
//   DoGetReadAccess  block valid for the address         -> set BS_READABLE
//   DoGetWriteAccess block valid for the address         -> set BS_WRITABLE
//   DoStore          end of a write's hit latency        -> note the write
//   DoLoad           end of a read's hit latency         -> nothing more
//
// Stores are owned and destroyed by whoever built them, never through this
// interface (hence the protected, non-virtual destructor).
#include "Core/Cache/CacheCallback.h"

class CacheBackingStore {
 public:
  virtual void DoFlush(const CacheTransactionRef& ct) = 0;
  virtual void DoWriteBack(const CacheTransactionRef& ct) = 0;
  virtual void DoLoadBlock(const CacheTransactionRef& ct) = 0;
  virtual void DoGetReadAccess(const CacheTransactionRef& ct) = 0;
  virtual void DoGetWriteAccess(const CacheTransactionRef& ct) = 0;
  virtual void DoStore(const CacheTransactionRef& ct) = 0;
  virtual void DoLoad(const CacheTransactionRef& ct) = 0;

 protected:
  CacheBackingStore() {}
  CacheBackingStore(const CacheBackingStore&) = default;
  CacheBackingStore& operator=(const CacheBackingStore&) = default;
  ~CacheBackingStore() {}
};
