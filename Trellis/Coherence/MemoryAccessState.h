#pragma once
// One access of a store buffer: the memory request it performed (or, for a
// prefetch, the request that has just arrived), the reply messages made for
// it and held until the coherence protocol lets them go, and whether it is a
// prefetch. The store buffer queues it and hands it to its coherence state,
// which gives the same object back through TransactionReady.
#include <ostream>
#include <vector>

#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class MemoryAccessState : public virtual RefCount::RefCounter,
                          public BetterPrintable,
                          public virtual FreeListAllocatedBase<0> {
 public:
  REFCOUNT_TYPES(MemoryAccessState);
  typedef std::vector<TrellisMessageConstRef> MessageList;

  MemoryAccessState(RefCount::Reference<const TrellisMemoryRequest> request, const MessageList& responses,
                    bool isPrefetch);
  ~MemoryAccessState() override;

  // "MemoryAccessState <request> -> [ <reply> <reply> ]prefetch=<true|false>",
  // each reply shown by the identity of its message.
  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

 private:
  AllocationTracker<MemoryAccessState> __tracker;

 public:
  RefCount::Reference<const TrellisMemoryRequest> request;
  MessageList responses;
  bool isPrefetch;
};
