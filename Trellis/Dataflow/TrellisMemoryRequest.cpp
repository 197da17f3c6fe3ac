// The definitions of TrellisMemoryRequest.h. The base of all memory
// requests.
#include "Trellis/Dataflow/TrellisMemoryRequest.h"

TrellisMemoryRequest::TrellisMemoryRequest(const ValueTag& t, const MemLink& l, uint64_t a,
                                           Instruction::InputType reply, InstructionState* s)
    : TrellisValue(t), link(l), address(a), isOrderSet(false), state(s), replyInput(reply), storeBuffer(nullptr) {
  JoinClass(Trellis::MemoryRequest);
}

TrellisMemoryRequest::~TrellisMemoryRequest() {}
