/*
 * Declares one reference-counted request class per kind. Each derives from TrellisMemoryRequest
 * directly, except the two unordered forms, which derive from the load and full-store classes and
 * add only their own tracker and text. ThreadMemoryInterface tells the kinds apart by Class(). It
 * joins a StoreAddressRequest and a StoreDataRequest that share a Key() into a StoreFullRequest.
 * It sorts a WaveAdvanceRequest to the end of its wave. Loads, full stores, swaps,
 * compare-and-swaps and test-and-sets may wait in an address queue behind an earlier store
 * address. The tag and link that the ordering code reads through the base are not redeclared here.
 */
#pragma once
// The fourteen kinds of memory request that memory operations send to their
// application's memory system. Each kind has a fixed class id (DataflowTypes.h,
// Trellis::LoadRequest and so on), counts its live objects in its own
// AllocationTracker and prints a fixed text. Only loads, store addresses and
// full stores (and the unordered forms through their bases) can be cloned.
// How the memory path takes each kind: KindOfMemoryRequest
// (Trellis/Dataflow/TrellisMemoryRequest.h).

#include <cstdint>
#include <string>

#include "Trellis/Dataflow/TrellisMemoryRequest.h"

// A load whose reply goes to replyInput of the given instruction state; bits and isFloatingPoint
// are its only fields beyond the base.
class LoadRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(LoadRequest);
  LoadRequest(const ValueTag& tag, const MemLink& link, bool isFloatingPoint, uint64_t address, uint64_t bits,
              Instruction::InputType replyInput, InstructionState* state);
  ~LoadRequest() override;
  // The using-declaration in each class keeps the base's other ToString overloads visible;
  // declaring this override alone would hide them.
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;
  // UnorderedLoadRequest declares no Clone of its own, so it inherits this one.
  TrellisValue::Ref Clone() const override;

 private:
  // A derived object holds its base's tracker as well as its own, so an UnorderedLoadRequest is
  // counted both here and in its own tracker.
  AllocationTracker<LoadRequest> __tracker;

 public:
  // Kept in 16 bits, while the constructor's bits argument is 64 bits wide.
  uint16_t bits;
  bool isFloatingPoint;
};

// Its constructor takes no MemLink, unlike LoadRequest's; everything else is passed on in the same
// form.
class UnorderedLoadRequest : public LoadRequest {
 public:
  REFCOUNT_TYPES(UnorderedLoadRequest);
  UnorderedLoadRequest(const ValueTag& tag, bool isFloatingPoint, uint64_t address, uint64_t bits,
                       Instruction::InputType replyInput, InstructionState* state);
  ~UnorderedLoadRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<UnorderedLoadRequest> __tracker;
};

// The data half of a decoupled store. ThreadMemoryInterface never puts it into the wave order; it
// pairs it by Key() with the address half and either joins the two or finishes the started store.
class StoreDataRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(StoreDataRequest);
  StoreDataRequest(const ValueTag& tag, const MemLink& link, uint64_t data);
  ~StoreDataRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<StoreDataRequest> __tracker;

 public:
  uint64_t data;
};

// Enters the order alone when its data has not yet arrived. Once released, it opens or widens an
// address queue over its bytes, and later overlapping requests wait there until the matching data
// completes the store.
class StoreAddressRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(StoreAddressRequest);
  // The address half carries the store's address.
  StoreAddressRequest(const ValueTag& tag, const MemLink& link, bool aligned, uint16_t bits, uint64_t address);
  ~StoreAddressRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;
  TrellisValue::Ref Clone() const override;

 private:
  AllocationTracker<StoreAddressRequest> __tracker;

 public:
  bool aligned;
  uint16_t bits;
};

// Built either directly, with all fields given, or by joining an address half and a data half that
// share a Key().
class StoreFullRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(StoreFullRequest);
  StoreFullRequest(const ValueTag& tag, const MemLink& link, bool aligned, uint16_t bits, uint64_t address,
                   uint64_t data, Instruction::InputType replyInput);
  // A decoupled store joined from its halves: everything but the data comes
  // from the address half; it is never answered.
  StoreFullRequest(RefCount::Reference<const StoreAddressRequest> address,
                   RefCount::Reference<const StoreDataRequest> data);
  ~StoreFullRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;
  TrellisValue::Ref Clone() const override;

 private:
  AllocationTracker<StoreFullRequest> __tracker;

 public:
  bool aligned;
  uint16_t bits;
  uint64_t data;
};

// Like UnorderedLoadRequest, it takes no MemLink and inherits Clone from its base.
class UnorderedStoreFullRequest : public StoreFullRequest {
 public:
  REFCOUNT_TYPES(UnorderedStoreFullRequest);
  UnorderedStoreFullRequest(const ValueTag& tag, bool aligned, uint16_t bits, uint64_t address, uint64_t data,
                            Instruction::InputType replyInput);
  ~UnorderedStoreFullRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<UnorderedStoreFullRequest> __tracker;
};

// Carries only the base's tag and link; it has no payload of its own.
class NoopRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(NoopRequest);
  NoopRequest(const ValueTag& tag, const MemLink& link);
  ~NoopRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<NoopRequest> __tracker;
};

class NoopPingRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(NoopPingRequest);
  NoopPingRequest(const ValueTag& tag, const MemLink& link, uint64_t value, Instruction::InputType replyInput);
  ~NoopPingRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<NoopPingRequest> __tracker;

 public:
  uint64_t value;
};

// LessThan in ThreadMemoryInterface sorts it after every other request of its wave. When the
// walker passes it, the walker moves to the next wave and resets the frontier.
class WaveAdvanceRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(WaveAdvanceRequest);
  WaveAdvanceRequest(const ValueTag& tag, const MemLink& link);
  ~WaveAdvanceRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<WaveAdvanceRequest> __tracker;
};

// Like loads and full stores, a released swap waits in an address queue when its bytes overlap a
// started store address.
class SwapRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(SwapRequest);
  SwapRequest(const ValueTag& tag, const MemLink& link, uint64_t address, uint64_t value,
              Instruction::InputType replyInput);
  ~SwapRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<SwapRequest> __tracker;

 public:
  uint64_t value;
};

// Carries two operands, compand and value, besides the address that its constructor passes to the
// base.
class CompareAndSwapRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(CompareAndSwapRequest);
  CompareAndSwapRequest(const ValueTag& tag, const MemLink& link, uint64_t address, uint64_t compand,
                        uint64_t value, Instruction::InputType replyInput);
  ~CompareAndSwapRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<CompareAndSwapRequest> __tracker;

 public:
  uint64_t compand;
  uint64_t value;
};

// Names the thread to create and the wave it starts in; the reply goes to replyInput.
class ThreadCreateRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(ThreadCreateRequest);
  ThreadCreateRequest(const ValueTag& tag, const MemLink& link, Wave startingWave, ThreadID threadID,
                      Instruction::InputType replyInput);
  ~ThreadCreateRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<ThreadCreateRequest> __tracker;

 public:
  Wave startingWave;
  ThreadID threadID;
};

class ThreadDestroyRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(ThreadDestroyRequest);
  // Keeps the low 32 bits of thread, as a signed number.
  ThreadDestroyRequest(const ValueTag& tag, const MemLink& link, uint64_t thread);
  ~ThreadDestroyRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<ThreadDestroyRequest> __tracker;

 public:
  ThreadID thread;
};

// Its only operand is the address, which the constructor passes on to the base; it has no field of
// its own.
class TestAndSetRequest : public TrellisMemoryRequest {
 public:
  REFCOUNT_TYPES(TestAndSetRequest);
  TestAndSetRequest(const ValueTag& tag, const MemLink& link, uint64_t address, Instruction::InputType replyInput);
  ~TestAndSetRequest() override;
  const char* ToString(std::string& s) const override;
  using TrellisMemoryRequest::ToString;

 private:
  AllocationTracker<TestAndSetRequest> __tracker;
};
