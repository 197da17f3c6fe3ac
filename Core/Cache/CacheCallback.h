#pragma once
// The completion callback of a cache access: a copyable handle on a shared,
// pool-allocated body that wraps any function object callable with the
// finished transaction. A default-built callback has no body and calls
// nothing.
#include <type_traits>
#include <utility>

#include "Util/FreeListAllocated.h"
#include "Util/Reference.h"

class CacheTransaction;
typedef RefCount::Reference<CacheTransaction> CacheTransactionRef;
typedef RefCount::Reference<const CacheTransaction> CacheTransactionConstRef;

class CacheCallback {
 public:
  class CacheCallbackExec : public RefCount::RefCounter {
   public:
    ~CacheCallbackExec() override {}
    virtual void Call(const CacheTransactionConstRef& transaction) const = 0;
  };

  template <class F>
  class CacheCallbackExecImpl : public FreeListAllocatedBase<0>, public CacheCallbackExec {
   public:
    explicit CacheCallbackExecImpl(F f) : function(std::move(f)) {}
    void Call(const CacheTransactionConstRef& transaction) const override { function(transaction); }

   private:
    // Mutable so that a stateful function object may change itself when
    // called through the shared, constant body.
    mutable F function;
  };

  CacheCallback() {}
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CacheCallback>>>
  CacheCallback(F&& f)  // NOLINT: implicit on purpose, callers pass lambdas
      : body(new CacheCallbackExecImpl<std::decay_t<F>>(std::forward<F>(f))) {}

  bool HasBody() const { return body.isValid(); }
  bool IsEmpty() const { return body.isNull(); }
  explicit operator bool() const { return body.isValid(); }

  // Calls the body, if there is one.
  void operator()(const CacheTransactionConstRef& transaction) const {
    if (body.isValid()) body->Call(transaction);
  }

 private:
  RefCount::Reference<CacheCallbackExec> body;
};
