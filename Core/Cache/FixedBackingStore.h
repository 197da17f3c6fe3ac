#pragma once
// A backing store of one fixed latency for reads and one for writes: main
// memory below a cache. Loads wait readLatency, flushes of dirty blocks and
// write-backs wait writeLatency; access grants, loads and stores of hits
// answer at once.
#include <cstdint>
#include <string>

#include "Core/Cache/CacheBackingStore.h"
#include "Core/Component.h"

class FixedBackingStore final : public CacheBackingStore {
 public:
  class Options : public Component {
   public:
    // Declares readLatency and writeLatency (default 1000 each). A latency
    // of 2^31 cycles or more ends the run here, naming the option: it would
    // wrap as a scheduling delay.
    Options(Component* parent, const std::string& name);
    uint64_t ReadLatency() const { return readLatency; }
    uint64_t WriteLatency() const { return writeLatency; }

    uint64_t readLatency;
    uint64_t writeLatency;
  };

  // parent and name are accepted for symmetry with components; the store is
  // not a component itself.
  FixedBackingStore(const Options* options, Component* parent, const std::string& name);
  ~FixedBackingStore() {}

  void DoFlush(const CacheTransactionRef& ct) override;
  void DoWriteBack(const CacheTransactionRef& ct) override;
  void DoLoadBlock(const CacheTransactionRef& ct) override;
  void DoGetReadAccess(const CacheTransactionRef& ct) override;
  void DoGetWriteAccess(const CacheTransactionRef& ct) override;
  void DoStore(const CacheTransactionRef& ct) override;
  void DoLoad(const CacheTransactionRef& ct) override;

  const Options* GetOptions() const { return options; }

  // The completion steps pushed on a transaction while it waits here.
  static void _FlushComplete(const CacheTransactionRef& ct);
  static void _CompleteWriteBack(const CacheTransactionRef& ct);
  static void _CompleteLoadBlock(const CacheTransactionRef& ct);

 private:
  static void _ScheduleResumption(const CacheTransactionRef& ct, uint64_t latency);
  const Options* const options;
};
