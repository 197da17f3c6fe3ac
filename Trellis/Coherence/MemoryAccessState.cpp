// The definitions of MemoryAccessState.h. One access of a store buffer.
#include "Trellis/Coherence/MemoryAccessState.h"

#include <string>

MemoryAccessState::MemoryAccessState(RefCount::Reference<const TrellisMemoryRequest> aRequest,
                                     const MessageList& aResponses, bool aIsPrefetch)
    : request(aRequest), responses(aResponses), isPrefetch(aIsPrefetch) {}

MemoryAccessState::~MemoryAccessState() {}

void MemoryAccessState::Print(std::ostream& os) const {
  std::string text;
  os << "MemoryAccessState ";
  // When the request is not valid it is left out, leaving two spaces before "->".
  if (request.isValid()) os << request->ToString(text);
  os << " -> [ ";
  for (std::size_t i = 0; i < responses.size(); ++i) {
    if (i != 0) os << " ";
    // Each reply is shown as the address of its message object, so entries can be matched by
    // identity, but their contents are not printed.
    os << static_cast<const void*>(responses[i].get());
  }
  os << " ]prefetch=" << (isPrefetch ? "true" : "false");
}
