#pragma once
// What the option and statistics tests share: a detailed simulator "sim"
// (the L2 bank placement reads its grid) or a plain domain, built from
// option pairs.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Domain.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Assert.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace dcopttest {

typedef std::vector<std::pair<std::string, std::string>> KeyValues;

using testsupport::MakeOptions;

// The detailed simulator, its options declared; the machine is not built.
inline std::unique_ptr<OspreySimulator> MakeOsprey(const KeyValues& kv = {}) {
  OptionSet o = MakeOptions(kv);
  return std::unique_ptr<OspreySimulator>(new OspreySimulator(o, "sim"));
}

// Answers every request of a cache at once: a loaded frame becomes valid,
// readable and writable, a flushed one invalid.
class InstantStore : public CacheBackingStore {
 public:
  void DoFlush(const CacheTransactionRef& ct) override {
    ct->Block()->SetState(CacheBlock::BS_INVALID);
    ct->Resume();
  }
  void DoWriteBack(const CacheTransactionRef& ct) override {
    ct->Block()->UnsetStateBits(CacheBlock::BS_DIRTY);
    ct->Resume();
  }
  void DoLoadBlock(const CacheTransactionRef& ct) override {
    ct->Block()->SetState(CacheBlock::BS_LOADED);
    ct->Resume();
  }
  void DoGetReadAccess(const CacheTransactionRef& ct) override { ct->Resume(); }
  void DoGetWriteAccess(const CacheTransactionRef& ct) override { ct->Resume(); }
  void DoStore(const CacheTransactionRef& ct) override { ct->Resume(); }
  void DoLoad(const CacheTransactionRef& ct) override { ct->Resume(); }
};

// Finished cache transactions of each kind, for feeding recorders and
// statistics directly: a cache "txCache" under parent, every access a miss
// that the store fills at once (distinct blocks each time).
class TransactionSource {
 public:
  explicit TransactionSource(Component* parent)
      : _options(parent, "txCacheOptions", "LRU"), _cache(&_options, parent, "txCache"), _next(0) {
    _cache.SetBackingStore(&_store);
  }
  CacheTransactionConstRef Read() { return Read(NextAddress()); }
  CacheTransactionConstRef Write() { return Write(NextAddress()); }
  // A block not touched before.
  CacheTransactionConstRef Read(TrellisAddress a) { return Run(&Cache::StartReadOrWait, a); }
  CacheTransactionConstRef Write(TrellisAddress a) { return Run(&Cache::StartWriteOrWait, a); }
  // An invalidation of a block the cache holds.
  CacheTransactionConstRef Invalidate() {
    const TrellisAddress a = NextAddress();
    Run(&Cache::StartReadOrWait, a);
    return Run(&Cache::StartInvalidateOrWait, a);
  }
  // The same transaction with another class and latency.
  static CacheTransactionConstRef With(const CacheTransactionConstRef& t, CacheTransaction::CTHitOrMissType c,
                                       uint64_t latency = 0) {
    CacheTransaction* m = const_cast<CacheTransaction*>(t.get());
    m->_hitOrMiss = c;
    m->startCycle = 100;
    m->finishCycle = 100 + latency;
    return t;
  }

 private:
  typedef void (Cache::*Start)(TrellisAddress, const CacheCallback&);
  TrellisAddress NextAddress() { return 0x100000 + (_next++) * 64; }
  CacheTransactionConstRef Run(Start start, TrellisAddress a) {
    CacheTransactionConstRef done;
    (_cache.*start)(a, CacheCallback([&done](const CacheTransactionConstRef& t) { done = t; }));
    TRELLIS_ASSERT(done.isValid());
    return done;
  }

  CacheOptions _options;
  InstantStore _store;
  Cache _cache;
  uint64_t _next;
};

}  // namespace dcopttest
