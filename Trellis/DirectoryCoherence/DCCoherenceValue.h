#pragma once
// Protocol messages as token values. A directory protocol speaks in plain
// message structures of its own; DCCoherenceValue wraps one of them into a
// TrellisValue aimed at one network (input queue) of the receiving entry, so
// that it can ride in an ordinary TrellisMessage or wait in an entry's queue.
//
// Every directory coherence value is a member of value classes 18 (coherence
// values) and 19 (directory coherence values); its class id is 19. Values are
// pool-allocated, reference-counted and never changed after creation.
//
// CacheCallbackToEntry turns the completion of a cache operation into a call
// on the entry that started it.
#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Util/Assert.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

// A byte address of the simulated memory (64 bits).
typedef uint64_t TrellisAddress;

class CacheTransaction;

namespace DirectoryCoherence {

// The number of an entry's input queue: networks are numbered from 0 in the
// order a protocol declares them, the same on every entry of the protocol.
typedef int NetworkId;

class DCEntry;

class DCCoherenceValue : public TrellisValue {
 public:
  REFCOUNT_TYPES(DCCoherenceValue);

  explicit DCCoherenceValue(NetworkId targetNetwork);
  ~DCCoherenceValue() override;

  // The input queue of the receiving entry this value goes into.
  NetworkId TargetNetworkId() const { return _targetNetworkId; }
  // The block address of the message held.
  virtual TrellisAddress Address() const = 0;

  using Printable::ToString;

  // A new value holding a copy of message, aimed at network: a fresh value
  // id, a zero tag; the result holds the only reference.
  template <typename _MT>
  static ConstRef Create(NetworkId network, const _MT& message);

 private:
  const NetworkId _targetNetworkId;
};

typedef DCCoherenceValue::ConstRef DCCoherenceValueConstRef;

// The text of a held message: its own printed form when it prints itself to a
// stream (a BetterPrintable), else "Unprintable <type name> >".
template <typename _MT>
void DCCoherenceMessageText(const _MT& m, std::string& text) {
  if constexpr (std::is_base_of_v<BetterPrintable, _MT>) {
    std::ostringstream os;
    m.Print(os);
    text = os.str();
  } else {
    (void)m;
    text = "Unprintable ";
    text += typeid(_MT).name();
    text += " >";
  }
}

template <typename _MT>
class DCCoherenceValueImpl : public DCCoherenceValue {
 public:
  REFCOUNT_TYPES(DCCoherenceValueImpl);

  DCCoherenceValueImpl(NetworkId network, const _MT& data) : DCCoherenceValue(network), _data(data) {}
  ~DCCoherenceValueImpl() override {}

  const _MT& Data() const { return _data; }
  TrellisAddress Address() const override { return _data.Address(); }

  const char* ToString(std::string& text) const override {
    DCCoherenceMessageText(_data, text);
    return text.c_str();
  }
  using Printable::ToString;

 private:
  const _MT _data;
};

template <typename _MT>
DCCoherenceValue::ConstRef DCCoherenceValue::Create(NetworkId network, const _MT& message) {
  return ConstRef(new DCCoherenceValueImpl<_MT>(network, message));
}

// The head of a queue as a message of type _MT; another type ends the run.
template <typename _MT>
const _MT& DCCoherenceValueData(const DCCoherenceValueConstRef& head) {
  typedef DCCoherenceValueImpl<_MT> Impl;
  const DCCoherenceValue* raw = head.get();
  const Impl* impl = nullptr;
  if (raw != nullptr)
    impl = typeid(*raw) == typeid(Impl) ? static_cast<const Impl*>(raw) : dynamic_cast<const Impl*>(raw);
  RefCount::Reference<const Impl> value(impl);
  TRELLIS_ASSERT(! value.isNull());
  return impl->Data();
}

// The completion of a cache operation as a call on an entry: copies share one
// call object, which holds the callable (a function of DCEntry&, possibly
// with further arguments bound into a lambda). The finished transaction is
// not passed on. A protocol wraps it for the cache as
//   CacheCallback([cb, &entry](const CacheTransaction::ConstRef& t) { cb(entry, t); })
class CacheCallbackToEntry {
 public:
  class _Call : public RefCount::RefCounter {
   public:
    REFCOUNT_TYPES(_Call);
    ~_Call() override {}
    virtual void Invoke(DCEntry& entry) const = 0;
  };

  template <typename F>
  class _CallImpl : public _Call {
   public:
    explicit _CallImpl(F f) : _f(std::move(f)) {}
    ~_CallImpl() override {}
    void Invoke(DCEntry& entry) const override { _f(entry); }

   private:
    F _f;
  };

  template <typename F>
  explicit CacheCallbackToEntry(F f) : _call(new _CallImpl<F>(std::move(f))) {}

  void operator()(DCEntry& entry, const RefCount::Reference<const CacheTransaction>& /*transaction*/) const {
    _call->Invoke(entry);
  }
  void operator()(DCEntry& entry) const { _call->Invoke(entry); }

 private:
  RefCount::Reference<const _Call> _call;
};

}  // namespace DirectoryCoherence
