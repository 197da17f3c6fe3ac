// The definitions of SharingMessages.h. The sharing protocol's messages and
// its memory transaction.
#include "Trellis/SharingCoherence/SharingMessages.h"

#include <cstdio>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Util/Assert.h"

namespace SharingCoherence {

namespace {

// %llx expects unsigned long long, which uint64_t need not be, so every address is cast before it
// is formatted.
unsigned long long Hex(uint64_t v) { return static_cast<unsigned long long>(v); }

// "<name>  0x<address> [<inner>]" into s.
const char* Bracketed(std::string& s, const char* name, uint64_t address, const Printable* inner) {
  // A null inner prints as empty brackets, as in "InvalidateRead  0x1200 []". The inner text is
  // appended after the bounded buffer, so a long nested chain is not cut off; only the name and
  // address must fit in 96 bytes.
  std::string text;
  if (inner != nullptr) inner->ToString(text);
  char buf[96];
  std::snprintf(buf, sizeof buf, "%s  0x%llx [", name, Hex(address));
  s.clear();
  s += buf;
  s += text;
  s += "]";
  // The returned pointer stays valid only until s is next changed or destroyed.
  return s.c_str();
}

// format must take exactly one %llx conversion.
const char* Plain(std::string& s, const char* format, uint64_t address) {
  char buf[96];
  std::snprintf(buf, sizeof buf, format, Hex(address));
  s.clear();
  s += buf;
  return s.c_str();
}

}  // namespace

// ---- MemoryTransaction -----------------------------------------------------------------------------

MemoryTransaction::MemoryTransaction(OspreyStoreBuffer* storeBuffer,
                                     const RefCount::Reference<const MemoryAccessState>& access, const Options& options)
    : AbstractCoherence::MemoryTransaction(storeBuffer, access),
      startCycle(0),
      finishCycle(0),
      mySet(nullptr),
      myLine(nullptr),
      handler(nullptr) {
  // The base's lineAddress is narrowed to its L1 line: with 64-byte lines, 0x1234 becomes 0x1200.
  lineAddress = options.CacheLineAddress(lineAddress);
}

MemoryTransaction::~MemoryTransaction() {}

// ---- Requests ----------------------------------------------------------------------------------------

ReadSharedRequest::ReadSharedRequest(uint64_t anAddress, const ValueTag& tag, TransactionRef aState)
    : TrellisCoherenceValue(tag, aState), releaseAddress(0) {
  // The address comes from the argument, not from the transaction. JoinClass gives the value the
  // class id that receivers dispatch on.
  address = anAddress;
  JoinClass(Trellis::ReadSharedRequest);
}

ReadSharedRequest::~ReadSharedRequest() {}

const char* ReadSharedRequest::ToString(std::string& s) const {
  char buf[96];
  std::snprintf(buf, sizeof buf, "Read Sh Req 0x%llx releaseAddress=0x%llx", Hex(address), Hex(releaseAddress));
  s.clear();
  s += buf;
  return s.c_str();
}

SelfInvalidationRequest::SelfInvalidationRequest(uint64_t anAddress, const ValueTag& tag, TransactionRef aState,
                                                 RefCount::Reference<const TrellisMemoryRequest> request)
    : TrellisCoherenceValue(tag, aState), invalidateFor(request) {
  // The kept request is the miss this eviction makes room for, and its text prints nested inside
  // the brackets.
  address = anAddress;
  JoinClass(Trellis::SelfInvalidationRequest);
}

SelfInvalidationRequest::~SelfInvalidationRequest() {}

const char* SelfInvalidationRequest::ToString(std::string& s) const {
  return Bracketed(s, "SelfInvalidationRequest", address, invalidateFor.get());
}

// ---- Answers that keep what they answer --------------------------------------------------------------

#define SHARING_ANSWER_DEFINITIONS(Name)                                                                              \
  Name::Name(CoherenceValueRef from) : TrellisCoherenceValue(from), invalidateFor(from) { JoinClass(Trellis::Name); } \
  Name::~Name() {}                                                                                                    \
  const char* Name::ToString(std::string& s) const { return Bracketed(s, #Name, address, invalidateFor.get()); }

// Each expansion copies the answered value's fields through the base constructor and keeps the
// value itself. So an InvalidateReadAck built from an InvalidateRead prints the InvalidateRead's
// text, which in turn holds the value it answers.
SHARING_ANSWER_DEFINITIONS(InvalidateRead)
SHARING_ANSWER_DEFINITIONS(InvalidateReadAck)
SHARING_ANSWER_DEFINITIONS(InvalidateWrite)
SHARING_ANSWER_DEFINITIONS(InvalidateWriteAck)
SHARING_ANSWER_DEFINITIONS(CacheLineDemotion)
SHARING_ANSWER_DEFINITIONS(CacheLineDemotionAck)

#undef SHARING_ANSWER_DEFINITIONS

// ---- Grant and acknowledgement of a shared line ------------------------------------------------------

ReadSharedGrant::ReadSharedGrant(CoherenceValueRef from) : TrellisCoherenceValue(from) {
  // A grant keeps no reference to the request it answers, so its printed form holds only the
  // address.
  JoinClass(Trellis::ReadSharedGrant);
}

ReadSharedGrant::~ReadSharedGrant() {}

const char* ReadSharedGrant::ToString(std::string& s) const { return Plain(s, "Read Sh Grant 0x%llx", address); }

SharedGrantAck::SharedGrantAck(CoherenceValueRef from) : TrellisCoherenceValue(from) {
  // Like the grant, the ack takes its tag, address and transaction from the value it answers but
  // keeps no link to it.
  JoinClass(Trellis::SharedGrantAck);
}

SharedGrantAck::~SharedGrantAck() {}

const char* SharedGrantAck::ToString(std::string& s) const { return Plain(s, "Shared Grant Ack 0x%llx", address); }

}  // namespace SharingCoherence
