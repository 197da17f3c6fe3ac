#pragma once
// The sharing protocol's messages and its memory transaction. Every message
// is a coherence value (class 18) carried by an ordinary TrellisMessage; the
// receivers dispatch on the value's own class id (DataflowTypes.h). A
// request is built from a tag, a line address and the transaction; an
// answer from the value it answers (its tag, address and transaction, a
// fresh id) and, where the class has one, keeps that value in invalidateFor,
// so the printed form of an answer nests the whole chain.
//
// The coherence interface's WriteExclusiveRequest, WriteExclusiveGrant,
// InvalidateAndForward and GrantAck (TrellisCoherenceValue.h) are used as
// they are.
#include <cstdint>
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Util/Types.h"

namespace SharingCoherence {

class Options;
class CacheLine;
class CacheLineSet;

// One access the sharing protocol works on. lineAddress is the access's
// L1 line address.
class MemoryTransaction : public AbstractCoherence::MemoryTransaction {
 public:
  REFCOUNT_TYPES(MemoryTransaction);

  // storeBuffer: the store buffer that asks (may be null in a rig);
  // lineAddress = options.CacheLineAddress(request address).
  MemoryTransaction(OspreyStoreBuffer* storeBuffer, const RefCount::Reference<const MemoryAccessState>& access,
                    const Options& options);
  ~MemoryTransaction() override;

 private:
  AllocationTracker<MemoryTransaction> __tracker;

 public:
  Cycle startCycle;
  Cycle finishCycle;
  // The set that serves the access; null until its first miss handling.
  CacheLineSet* mySet;
  // The line it fills, or the victim it gives up; null until chosen.
  CacheLine* myLine;
  // Told when the access completes (the store buffer that started it).
  AbstractCoherence::CoherenceTransactionCallbackHandler* handler;
};

typedef RefCount::Reference<const TrellisCoherenceValue> CoherenceValueRef;

// Store-buffer state to controller: a shared copy of a line.
class ReadSharedRequest : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(ReadSharedRequest);
  ReadSharedRequest(uint64_t address, const ValueTag& tag, TransactionRef state);
  ~ReadSharedRequest() override;
  // "Read Sh Req 0x%llx releaseAddress=0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<ReadSharedRequest> __tracker;

 public:
  // Always 0; read by no receiver.
  uint64_t releaseAddress;
};

// Store-buffer state to controller: it gives up the valid line at address
// to make room for the miss of invalidateFor (the transaction's request).
class SelfInvalidationRequest : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(SelfInvalidationRequest);
  SelfInvalidationRequest(uint64_t address, const ValueTag& tag, TransactionRef state,
                          RefCount::Reference<const TrellisMemoryRequest> invalidateFor);
  ~SelfInvalidationRequest() override;
  // "SelfInvalidationRequest  0x%llx [%s]".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<SelfInvalidationRequest> __tracker;

 public:
  RefCount::Reference<const TrellisMemoryRequest> invalidateFor;
};

// The six answers that keep the value they answer. Each prints
// "<Name>  0x%llx [<text of invalidateFor>]".
#define SHARING_ANSWER_CLASS(Name)                       \
  class Name : public TrellisCoherenceValue {            \
   public:                                               \
    REFCOUNT_TYPES(Name);                                \
    /* invalidateFor = from. */                          \
    explicit Name(CoherenceValueRef from);               \
    ~Name() override;                                    \
    const char* ToString(std::string& s) const override; \
    using Printable::ToString;                           \
                                                         \
   private:                                              \
    AllocationTracker<Name> __tracker;                   \
                                                         \
   public:                                               \
    CoherenceValueRef invalidateFor;                     \
  };

// Controller to sharer: give up the line (for a write or a self-invalidation).
SHARING_ANSWER_CLASS(InvalidateRead)
SHARING_ANSWER_CLASS(InvalidateReadAck)
// Controller to owner: give up the exclusive line.
SHARING_ANSWER_CLASS(InvalidateWrite)
SHARING_ANSWER_CLASS(InvalidateWriteAck)
// Controller to owner: turn the exclusive line into a shared one.
SHARING_ANSWER_CLASS(CacheLineDemotion)
SHARING_ANSWER_CLASS(CacheLineDemotionAck)

#undef SHARING_ANSWER_CLASS

// Controller to requester: the line is granted shared.
class ReadSharedGrant : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(ReadSharedGrant);
  explicit ReadSharedGrant(CoherenceValueRef from);
  ~ReadSharedGrant() override;
  // "Read Sh Grant 0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<ReadSharedGrant> __tracker;
};

// Requester to controller: the shared grant has arrived.
class SharedGrantAck : public TrellisCoherenceValue {
 public:
  REFCOUNT_TYPES(SharedGrantAck);
  explicit SharedGrantAck(CoherenceValueRef from);
  ~SharedGrantAck() override;
  // "Shared Grant Ack 0x%llx".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<SharedGrantAck> __tracker;
};

}  // namespace SharingCoherence
