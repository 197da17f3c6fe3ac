#pragma once
// The base of all memory requests: a value that a memory instruction emits
// when it fires and that travels to the memory interface of its application.
// It carries the memory link of the instruction that made it, the address,
// the requesting instance and the input on which that instance takes the
// reply. The request kinds (loads, stores and their halves, no-ops, wave
// advance, atomics, thread creation and destruction) derive from it; each
// constructor builds this part first and joins its own class id last.
#include <cstdint>
#include <utility>

#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/MemLink.h"
#include "Trellis/Dataflow/TrellisValue.h"

class AbstractStoreBuffer;
class InstructionState;

class TrellisMemoryRequest : public TrellisValue {
 public:
  REFCOUNT_TYPES(TrellisMemoryRequest);

  // Identifies a request in the memory interface's maps. Ordered by tag
  // (larger wave first), then by link (larger cur first): two keys with the
  // same wave and the same cur are the same key.
  typedef std::pair<ValueTag, MemLink> RequestKey;

  TrellisMemoryRequest(const ValueTag& tag, const MemLink& link, uint64_t address,
                       Instruction::InputType replyInput, InstructionState* state);
  ~TrellisMemoryRequest() override;

  RequestKey Key() const { return RequestKey(tag, link); }

 private:
  AllocationTracker<TrellisMemoryRequest> __tracker;

 public:
  MemLink link;
  uint64_t address;
  // Set by the wave ordering once it has released the request.
  mutable bool isOrderSet;
  // The requesting instance (set by the processing element when it sends
  // the request) and the input on which it takes the reply.
  mutable InstructionState* state;
  Instruction::InputType replyInput;
  // The store buffer the memory interface bound the request to.
  mutable AbstractStoreBuffer* storeBuffer;
};

// How the memory path takes a value of class id classId: the one list of
// the request kinds (Trellis/Memory/MemoryRequests.h); any other class id
// is no request. Each column is read where its comment says.
struct MemoryRequestKind {
  // One of the fourteen kinds (the processing element, when it sends one).
  bool isRequest;
  // A decoupled store's data or address half (the processing element).
  bool isStoreHalf;
  // Waits its turn in the thread's wave order as it comes; the halves are
  // joined first (ThreadMemoryInterface::Handle).
  bool isOrdered;
  // Names bytes of memory at its address, which the functional access reads
  // or writes; only such a request may be the subject of a coherence
  // transaction (MemoryTransaction). Swap and compare-and-swap have a line
  // but never start a transaction.
  bool hasLine;
  // The store buffer hands it to the coherence protocol (StartRequest),
  // which delays it until its line is there; any other request is done as
  // soon as it is ready (OspreyStoreBuffer's ready list).
  bool startsTransaction;
  // With frontier ordering, may leave ahead of the wave order's walker once
  // the frontier has passed it (ThreadMemoryInterface::RequestCanFire).
  bool leavesByFrontier;
};
constexpr MemoryRequestKind KindOfMemoryRequest(unsigned classId) {
  switch (classId) {
    //                                         request half   ordered line   protocol frontier
    case Trellis::LoadRequest:               return {true, false, true,  true,  true,  true};
    case Trellis::StoreFullRequest:          return {true, false, true,  true,  true,  false};
    case Trellis::SwapRequest:               return {true, false, true,  true,  false, false};
    case Trellis::CompareAndSwapRequest:     return {true, false, true,  true,  false, false};
    case Trellis::TestAndSetRequest:         return {true, false, true,  true,  true,  false};
    case Trellis::NoopRequest:               return {true, false, true,  false, false, true};
    case Trellis::NoopPingRequest:           return {true, false, true,  false, false, false};
    case Trellis::WaveAdvanceRequest:        return {true, false, true,  false, false, false};
    case Trellis::ThreadDestroyRequest:      return {true, false, true,  false, false, true};
    case Trellis::StoreDataRequest:          return {true, true,  false, false, false, true};
    case Trellis::StoreAddressRequest:       return {true, true,  false, false, false, false};
    case Trellis::ThreadCreateRequest:       return {true, false, false, false, false, true};
    case Trellis::UnorderedLoadRequest:      return {true, false, false, true,  true,  true};
    case Trellis::UnorderedStoreFullRequest: return {true, false, false, true,  true,  true};
    default:                                 return {false, false, false, false, false, false};
  }
}
