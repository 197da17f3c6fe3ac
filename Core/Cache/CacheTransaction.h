#pragma once
// One read, write or invalidation of one address in one cache, from the
// moment it holds a bank port until its completion callback has run.
//
// A transaction is a chain of steps kept on a resume stack: a step that must
// wait pushes the step to run next and hands the transaction to whoever ends
// the wait (the cache's schedule, a block's state lock, a drain of hits, the
// backing store), which calls Resume. The bottom of every stack is
// FinishTransaction. The kind-specific steps come from the transaction's
// Type, one shared singleton per kind (CacheXReadType, CacheXWriteType,
// CacheXInvalidateType).
#include <array>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheCallback.h"
#include "Core/Cache/CacheTransactionMonitor.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Singleton.h"

class Cache;

class CacheTransaction : public FreeListAllocatedBase<0>, public RefCount::RefCounter, public BetterPrintable {
 public:
  REFCOUNT_TYPES(CacheTransaction);
  typedef void (*ResumeFn)(const CacheTransactionRef&);

  enum CTHitOrMissType {
    CT_HIT = 0,
    CT_SET_CONFLICT_MISS = 1,
    CT_BANK_CONFLICT_MISS = 2,
    CT_CAPACITY_MISS = 3,
    CT_COMPULSORY_MISS = 4,
    CT_UNKNOWN_MISS = 5
  };

  // The pending steps, top = most recently pushed. Transactions are made for
  // every access, so the usual depths live inline and only deeper stacks
  // (a backing store with long chains of its own) spill into the heap.
  class ResumeStackType {
   public:
    ResumeStackType() : count(0) {}
    bool empty() const { return count == 0; }
    std::size_t size() const { return count; }
    void push(ResumeFn f) {
      if (count < inlineSlots.size()) inlineSlots[count] = f;
      else spill.push_back(f);
      ++count;
    }
    ResumeFn pop() {
      --count;
      if (count < inlineSlots.size()) return inlineSlots[count];
      ResumeFn f = spill.back();
      spill.pop_back();
      return f;
    }
    // i = 0 is the bottom.
    ResumeFn at(std::size_t i) const { return i < inlineSlots.size() ? inlineSlots[i] : spill[i - inlineSlots.size()]; }
    void clear() {
      count = 0;
      spill.clear();
    }

   private:
    std::array<ResumeFn, 12> inlineSlots;
    std::vector<ResumeFn> spill;
    std::size_t count;
  };

  // The kind-specific steps of a transaction.
  class Type {
   public:
    enum CTT_Type { CTT_READ = 0, CTT_WRITE = 1, CTT_INVALIDATE = 2, CTT_LOAD = 3 };

    virtual ~Type() {}
    // Whether the access can be done at once (a hit).
    virtual bool CanPerform(const CacheTransactionRef& ct) const = 0;
    virtual void StartPerform(const CacheTransactionRef& ct) const = 0;
    virtual void FinishPerform(const CacheTransactionRef& ct) const = 0;
    // Runs once the transaction holds the block's state lock and still cannot
    // perform the access.
    virtual void HandleMiss(const CacheTransactionRef& ct) const = 0;
    virtual std::string ToString() const = 0;
    CTT_Type TypeID() const { return _myType; }

    Type(const Type&) = delete;
    Type& operator=(const Type&) = delete;

   protected:
    explicit Type(CTT_Type t) : _myType(t) {}

   private:
    const CTT_Type _myType;
  };

  ~CacheTransaction() override;

  void StartTransaction();
  // Pops the most recently pushed step and runs it, holding a reference to
  // this transaction for the whole call.
  void Resume();
  void PushResumeFn(ResumeFn f) { resumeStack.push(f); }

  Cache* TheCache() const { return cache; }
  const Type& TransactionType() const { return cacheTransactionType; }
  TrellisAddress Address() const { return address; }
  const CacheBankPort& BankAccessPort() const { return bankAccessPort; }
  uint64_t TransactionNumber() const { return transactionNumber; }
  const CacheBlockRef& Block() { return block; }
  CacheBlock::ConstRef Block() const { return CacheBlock::ConstRef(block.get()); }

  uint64_t StartCycle() const { return startCycle; }
  uint64_t FinishCycle() const { return finishCycle; }
  uint64_t TransactionLatency() const { return finishCycle - startCycle; }
  bool IsStarted() const { return startCycle != ~0ULL; }
  bool IsFinished() const { return finishCycle != ~0ULL; }

  bool DidHit() const { return _hitOrMiss == CT_HIT; }  // no caller in the tree
  bool DidMiss() const { return _hitOrMiss != CT_HIT; }  // no caller in the tree
  CTHitOrMissType MissType() const { return _hitOrMiss; }
  bool IsCapacityMiss() const { return _hitOrMiss == CT_CAPACITY_MISS; }  // no caller in the tree
  bool IsBankConflictMiss() const { return _hitOrMiss == CT_BANK_CONFLICT_MISS; }  // no caller in the tree
  bool IsSetConflictMiss() const { return _hitOrMiss == CT_SET_CONFLICT_MISS; }  // no caller in the tree
  void SetHit(CTHitOrMissType h) { _hitOrMiss = h; }

  using BetterPrintable::Print;
  // CacheTransaction[<number>](<type>, <address in hex>, <bank port>)
  void Print(std::ostream& os) const override;

  // The number the next transaction of the run gets (numbers run from 0
  // across every cache).
  static uint64_t NextTransactionNumber() { return nextTransactionNumber; }
  // Restarts the numbering; for tests that check printed forms.
  static void SetNextTransactionNumber(uint64_t n) { nextTransactionNumber = n; }

  // The name of a resume step of the cache model, in the report on an
  // unfinished transaction ("resume step at <address>" for any other).
  static std::string ResumeFnName(ResumeFn f);

  // Fields, public as in the model's other plain records; only the cache
  // model's own steps write them.
  uint64_t startCycle;
  uint64_t finishCycle;
  CTHitOrMissType _hitOrMiss;

 private:
  friend class Cache;
  CacheTransaction(Cache* cache, const CacheCallback& callback, const Type& type, TrellisAddress address,
                   const CacheBankPort& port);

  // Drops the pending steps of a transaction that a cache reset cuts off
  // and takes it out of the monitor, so that its end is silent.
  void Abandon();

  static void FinishTransaction(const CacheTransactionRef& ct);
  static void HandleMiss(const CacheTransactionRef& ct);

  const CacheCallback callback;
  Cache* const cache;
  const Type& cacheTransactionType;
  const TrellisAddress address;
  const CacheBankPort bankAccessPort;
  const CacheBlockRef block;
  ResumeStackType resumeStack;
  const uint64_t transactionNumber;

  static uint64_t nextTransactionNumber;
};

typedef CacheTransaction::Ref CacheTransactionRef;
typedef CacheTransaction::ConstRef CacheTransactionConstRef;

// CacheTransactionCompareByNumber (the fixed order of same-number-keyed maps)
// lives with the transaction monitor.

// The three kinds. Each is a stateless singleton: Singleton<T>::Instance().
// A read and a write differ only in the side of the block they take
// (readers or writers, read or write access, the hit latency, the record
// and the backing store's call): one body, CacheXAccessType<kWrite>.
template <bool kWrite>
class CacheXAccessType : public CacheTransaction::Type {
 public:
  CacheXAccessType() : Type(kWrite ? CTT_WRITE : CTT_READ) {}
  bool CanPerform(const CacheTransactionRef& ct) const override;
  void StartPerform(const CacheTransactionRef& ct) const override;
  void FinishPerform(const CacheTransactionRef& ct) const override;
  void HandleMiss(const CacheTransactionRef& ct) const override;
  std::string ToString() const override;

  // Resume steps: the backing store's load or store of the block, and the
  // access taken once a miss is handled.
  static void _NotifyBackingStore(const CacheTransactionRef& ct);
  static void _MissHandled(const CacheTransactionRef& ct);
};
extern template class CacheXAccessType<false>;
extern template class CacheXAccessType<true>;

class CacheXReadType : public CacheXAccessType<false>, public Singleton<CacheXReadType> {};
class CacheXWriteType : public CacheXAccessType<true>, public Singleton<CacheXWriteType> {};

class CacheXInvalidateType : public CacheTransaction::Type, public Singleton<CacheXInvalidateType> {
 public:
  CacheXInvalidateType() : Type(CTT_INVALIDATE) {}
  bool CanPerform(const CacheTransactionRef& ct) const override;
  void StartPerform(const CacheTransactionRef& ct) const override;
  void FinishPerform(const CacheTransactionRef& ct) const override;
  void HandleMiss(const CacheTransactionRef& ct) const override;
  std::string ToString() const override;
};

// The miss path shared by reads and writes: classifies a miss that must
// evict a valid block, pushes the load and runs the flush.
void _HandleFlushAndLoad(const CacheTransactionRef& ct);

// The text of a transaction type id ("read", "write", "invalidate block",
// "load block").
const char* CacheTransactionTypeName(CacheTransaction::Type::CTT_Type t);
