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
