#pragma once
// Shared helpers of the cache model tests: a small domain holding one cache
// over a fixed backing store, a callback that records each completion, a
// recording statistics recorder, and a backing store that holds every call
// until the test lets it go.
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Cache/Cache.h"
#include "Core/Cache/CacheBackingStore.h"
#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheOptions.h"
#include "Core/Cache/CacheStatsRecorder.h"
#include "Core/Cache/CacheTransaction.h"
#include "Core/Cache/CacheTransactionMonitor.h"
#include "Core/Cache/FixedBackingStore.h"
#include "Core/Domain.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"

namespace cachetest {

typedef std::vector<std::pair<std::string, std::string>> OptionList;

// An option set from (key, value) pairs; keys are written as on the command
// line ("-sim/cacheOptions/numBlocks").
using testsupport::MakeOptions;

// What a completion callback or the recorder saw of a finished transaction.
struct Completion {
  std::string tag;
  uint64_t number = 0;
  TrellisAddress address = 0;
  int type = -1;
  CacheTransaction::CTHitOrMissType hitOrMiss = CacheTransaction::CT_HIT;
  uint64_t startCycle = 0;
  uint64_t finishCycle = 0;
  uint64_t calledInCycle = 0;
  uint32_t blockSetIndex = 0;
  uint64_t blockSetNumber = 0;
  uint64_t blockBank = 0;
  uint8_t blockState = 0;
  std::string text;
  uint64_t Latency() const { return finishCycle - startCycle; }
};

Completion Describe(const CacheTransactionConstRef& t, const std::string& tag, uint64_t now);

class RecordingRecorder : public CacheStatsRecorder {
 public:
  explicit RecordingRecorder(const Domain* d) : domain(d) {}
  void RecordReadTransaction(const CacheTransactionConstRef& t) override;
  void RecordWriteTransaction(const CacheTransactionConstRef& t) override;
  std::vector<Completion> reads;
  std::vector<Completion> writes;

 private:
  const Domain* domain;
};

// A backing store that logs each call and keeps the transaction until the
// test calls Resume (or ResumeAll); the block's state is set as the test
// asks through the hooks.
class ManualBackingStore : public CacheBackingStore {
 public:
  struct Call {
    std::string operation;
    CacheTransactionRef transaction;
  };
  void DoFlush(const CacheTransactionRef& ct) override;
  void DoWriteBack(const CacheTransactionRef& ct) override;
  void DoLoadBlock(const CacheTransactionRef& ct) override;
  void DoGetReadAccess(const CacheTransactionRef& ct) override;
  void DoGetWriteAccess(const CacheTransactionRef& ct) override;
  void DoStore(const CacheTransactionRef& ct) override;
  void DoLoad(const CacheTransactionRef& ct) override;

  // Applies the operation's state change, then resumes the oldest held call
  // (or the held call of that index).
  void ResumeOldest() { Resume(0); }
  void Resume(std::size_t index);
  std::string Log() const;  // "op#number op#number ..."
  std::vector<Call> held;
  std::vector<std::string> log;

 private:
  void Hold(const char* op, const CacheTransactionRef& ct);
};

// A domain "sim" with one cache "cache" (options "cacheOptions", default
// policy LRU) over a fixed backing store (options "memory"), a recorder
// installed, every completion recorded.
class CacheWorld {
 public:
  explicit CacheWorld(const OptionList& options, const std::string& policy = "LRU");
  CacheWorld(std::initializer_list<std::pair<std::string, std::string>> options = {},
             const std::string& policy = "LRU")
      : CacheWorld(OptionList(options), policy) {}
  CacheWorld(const CacheWorld&) = delete;
  CacheWorld& operator=(const CacheWorld&) = delete;
  ~CacheWorld();

  // Completion callbacks that append to completions.
  CacheCallback Record(const std::string& tag);
  void Read(TrellisAddress a, const std::string& tag) { cache->StartReadOrWait(a, Record(tag)); }
  void Write(TrellisAddress a, const std::string& tag) { cache->StartWriteOrWait(a, Record(tag)); }
  void Invalidate(TrellisAddress a, const std::string& tag) { cache->StartInvalidateOrWait(a, Record(tag)); }

  Cycle Now() const { return sim->CurrentCycle; }
  // Runs cycles until the next one to run is c.
  void RunTo(Cycle c);
  void Step(unsigned n = 1);
  // Runs until every recorded access finished or the bound is reached.
  void RunUntilIdle(Cycle bound = 100000);

  const Completion* Find(const std::string& tag) const;
  std::string Order() const;  // tags in completion order, space separated

  // The frame that holds the address validly, or null.
  CacheBlock::Ptr FrameHolding(TrellisAddress a) const;
  CacheSet& SetOf(TrellisAddress a) const;

  std::unique_ptr<Domain> sim;
  // The domain's children: it deletes them.
  CacheOptions* options = nullptr;
  FixedBackingStore::Options* storeOptions = nullptr;
  std::unique_ptr<FixedBackingStore> store;
  Cache* cache = nullptr;
  std::unique_ptr<RecordingRecorder> recorder;
  // A deque: what Find returns stays valid while later transactions complete.
  std::deque<Completion> completions;
  unsigned pending;
};

}  // namespace cachetest
