#pragma once
// The coherence messages: token values that carry the coherence transaction
// they belong to and the cache-line address they concern. Every one is a
// member of value class 18; receivers dispatch on the exact class id.
#include <cstdint>
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Dataflow/TrellisValue.h"

class TrellisCoherenceValue : public TrellisValue {
 public:
  REFCOUNT_TYPES(TrellisCoherenceValue);
  typedef RefCount::Reference<AbstractCoherence::MemoryTransaction> TransactionRef;

  // A fresh value with tag, address 0.
  TrellisCoherenceValue(const ValueTag& tag, TransactionRef state);
  // An answer to from: its tag, address and transaction, a fresh id.
  explicit TrellisCoherenceValue(RefCount::Reference<const TrellisCoherenceValue> from);
  ~TrellisCoherenceValue() override;

  using Printable::ToString;

 private:
  AllocationTracker<TrellisCoherenceValue> __tracker;

 public:
  TransactionRef state;
  uint64_t address;
};

// Asks the controller for exclusive ownership of the line at address.
class WriteExclusiveRequest : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(WriteExclusiveRequest);
  WriteExclusiveRequest(uint64_t address, const ValueTag& tag, TransactionRef state);
  ~WriteExclusiveRequest() override;
  // "Write Ex Req 0x%llx  releaseAddress=0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<WriteExclusiveRequest> __tracker;

 public:
  // A line the requester gives up; always 0 here.
  uint64_t releaseAddress;
};

class WriteExclusiveGrant : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(WriteExclusiveGrant);
  explicit WriteExclusiveGrant(RefCount::Reference<const TrellisCoherenceValue> from);
  ~WriteExclusiveGrant() override;
  // "Write Ex Grant 0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<WriteExclusiveGrant> __tracker;
};

// Tells the owner of a line to give it up and grant it to dst.
class InvalidateAndForward : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(InvalidateAndForward);
  InvalidateAndForward(RefCount::Reference<const TrellisCoherenceValue> from, AbstractCoherence::StoreBufferState* dst);
  ~InvalidateAndForward() override;
  // "Invalidate and forward  0x%llx to %s", dst by its short name.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<InvalidateAndForward> __tracker;

 public:
  AbstractCoherence::StoreBufferState* dst;
};

class GrantAck : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(GrantAck);
  explicit GrantAck(RefCount::Reference<const TrellisCoherenceValue> from);
  ~GrantAck() override;
  // "Grant Ack 0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<GrantAck> __tracker;
};

// The controller's answer to a dummy ping; dropped by the store buffer.
class TrellisDummyValue : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(TrellisDummyValue);
  explicit TrellisDummyValue(RefCount::Reference<const TrellisCoherenceValue> from);
  ~TrellisDummyValue() override;
  // "Dummy".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<TrellisDummyValue> __tracker;
};

class TrellisDummyPingValue : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(TrellisDummyPingValue);
  TrellisDummyPingValue(const ValueTag& tag, TransactionRef state);
  ~TrellisDummyPingValue() override;
  // "Dummy ping".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<TrellisDummyPingValue> __tracker;
};
