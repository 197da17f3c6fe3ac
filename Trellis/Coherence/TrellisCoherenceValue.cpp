// The definitions of TrellisCoherenceValue.h. The coherence messages.
#include "Trellis/Coherence/TrellisCoherenceValue.h"

#include <cstdio>

#include "Trellis/Dataflow/DataflowTypes.h"

namespace {
// The text of a value: its format filled in, replacing what s held.
template <typename... Args>
const char* Format(std::string& s, const char* format, Args... args) {
  // The text goes through a 256-byte buffer, so snprintf keeps at most 255 characters and cuts
  // anything longer.
  char buf[256];
  std::snprintf(buf, sizeof buf, format, args...);
  s.clear();
  s += buf;
  // The pointer is into s's own storage, so it stays valid only until the caller next changes s.
  return s.c_str();
}

// Widening to unsigned long long makes the argument match %llx whatever type uint64_t is defined
// as.
unsigned long long Hex(uint64_t v) { return static_cast<unsigned long long>(v); }
}  // namespace

// ---- TrellisCoherenceValue ------------------------------------------------------------------

TrellisCoherenceValue::TrellisCoherenceValue(const ValueTag& tag, TransactionRef aState)
    : TrellisValue(tag), state(aState), address(0) {
  // Every derived constructor runs this first and then joins its own class as well, so a
  // WriteExclusiveRequest is both a TrellisCoherenceValue and a WriteExclusiveRequest.
  JoinClass(Trellis::TrellisCoherenceValue);
}

TrellisCoherenceValue::TrellisCoherenceValue(RefCount::Reference<const TrellisCoherenceValue> from)
    : TrellisValue(*from), state(from->state), address(from->address) {
  JoinClass(Trellis::TrellisCoherenceValue);
}

TrellisCoherenceValue::~TrellisCoherenceValue() {}

// ---- The concrete values --------------------------------------------------------------------

WriteExclusiveRequest::WriteExclusiveRequest(uint64_t anAddress, const ValueTag& tag, TransactionRef aState)
    : TrellisCoherenceValue(tag, aState), releaseAddress(0) {
  // The base constructor sets the address to 0, so it is overwritten here, after that constructor
  // has run.
  address = anAddress;
  JoinClass(Trellis::WriteExclusiveRequest);
}

WriteExclusiveRequest::~WriteExclusiveRequest() {}

const char* WriteExclusiveRequest::ToString(std::string& s) const {
  return Format(s, "Write Ex Req 0x%llx  releaseAddress=0x%llx", Hex(address), Hex(releaseAddress));
}

WriteExclusiveGrant::WriteExclusiveGrant(RefCount::Reference<const TrellisCoherenceValue> from)
    : TrellisCoherenceValue(from) {
  JoinClass(Trellis::WriteExclusiveGrant);
}

WriteExclusiveGrant::~WriteExclusiveGrant() {}

const char* WriteExclusiveGrant::ToString(std::string& s) const {
  return Format(s, "Write Ex Grant 0x%llx", Hex(address));
}

InvalidateAndForward::InvalidateAndForward(RefCount::Reference<const TrellisCoherenceValue> from,
                                           AbstractCoherence::StoreBufferState* aDst)
    : TrellisCoherenceValue(from), dst(aDst) {
  JoinClass(Trellis::InvalidateAndForward);
}

InvalidateAndForward::~InvalidateAndForward() {}

const char* InvalidateAndForward::ToString(std::string& s) const {
  // The state's text as a networked component: its short name.
  std::string name;
  // The qualified call uses the networked component's text, not any override in the state's class;
  // a null dst leaves name empty, so the text ends in "to ".
  if (dst != nullptr) dst->TrellisNetworkedComponent::ToString(name);
  return Format(s, "Invalidate and forward  0x%llx to %s", Hex(address), name.c_str());
}

GrantAck::GrantAck(RefCount::Reference<const TrellisCoherenceValue> from) : TrellisCoherenceValue(from) {
  JoinClass(Trellis::GrantAck);
}

GrantAck::~GrantAck() {}

const char* GrantAck::ToString(std::string& s) const { return Format(s, "Grant Ack 0x%llx", Hex(address)); }

TrellisDummyValue::TrellisDummyValue(RefCount::Reference<const TrellisCoherenceValue> from)
    : TrellisCoherenceValue(from) {
  JoinClass(Trellis::TrellisDummyValue);
}

TrellisDummyValue::~TrellisDummyValue() {}

const char* TrellisDummyValue::ToString(std::string& s) const {
  // The whole of s is replaced, which gives the same result as Format without the buffer.
  s = "Dummy";
  return s.c_str();
}

TrellisDummyPingValue::TrellisDummyPingValue(const ValueTag& tag, TransactionRef aState)
    : TrellisCoherenceValue(tag, aState) {
  JoinClass(Trellis::TrellisDummyPingValue);
}

TrellisDummyPingValue::~TrellisDummyPingValue() {}

const char* TrellisDummyPingValue::ToString(std::string& s) const {
  s = "Dummy ping";
  return s.c_str();
}
