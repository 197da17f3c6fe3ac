// The definitions of MemoryRequests.h. The fourteen kinds of memory request
// that memory operations send to their application's memory system.
#include "Trellis/Memory/MemoryRequests.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Shared by both unordered kinds, whose constructors take no link from the caller.
const MemLink kUnorderedLink(0, 0, 0, 0);

// Replaces s with the printf-style text and returns its characters.
const char* Format(std::string& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The text is formatted first into a 256-byte stack buffer. vsnprintf returns the full length the
// text needs, so any length below 256 fits, and the buffer is copied as is. Otherwise the string
// is sized to that length and formatted again straight into its own characters; the size + 1
// leaves room for the terminating null that std::string keeps. For example, a 300-character text
// returns 300, and the second call writes 300 characters and a null.
const char* Format(std::string& s, const char* format, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n >= 0 && static_cast<size_t>(n) < sizeof buf) {
    s.assign(buf, static_cast<size_t>(n));
  } else {
    s.assign(static_cast<size_t>(n), '\0');
    // The first vsnprintf used up the argument list, so it must be started again before the second
    // call.
    va_start(ap, format);
    std::vsnprintf(s.data(), s.size() + 1, format, ap);
    va_end(ap);
  }
  return s.c_str();
}

struct Texts {
  // The tag and link texts are held in owned strings for as long as the Texts object lives, so
  // their c_str pointers stay valid while Format reads them.
  explicit Texts(const TrellisMemoryRequest& r) {
    r.tag.ToString(tag);
    r.link.ToString(link);
  }
  std::string tag;
  std::string link;
};

// The 64-bit fields are cast to this type so that they match %llx on every platform.
typedef unsigned long long ull;


}  // namespace

// ---- Loads -------------------------------------------------------------------

LoadRequest::LoadRequest(const ValueTag& tag, const MemLink& link, bool isFloatingPoint, uint64_t address,
                         uint64_t bits, Instruction::InputType replyInput, InstructionState* state)
    : TrellisMemoryRequest(tag, link, address, replyInput, state),
      bits(static_cast<uint16_t>(bits)),
      isFloatingPoint(isFloatingPoint) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  // The unordered load's constructor adds its own class after this one, so an unordered load also
  // counts as a LoadRequest.
  JoinClass(Trellis::LoadRequest);
}

LoadRequest::~LoadRequest() {}

const char* LoadRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Load Request %s%s %dbits @ 0x%llx", t.tag.c_str(), t.link.c_str(), int(bits), ull(address));
}

TrellisValue::Ref LoadRequest::Clone() const {
  // The copy keeps the same instruction state pointer, and the same reply input and link as the
  // original.
  return TrellisValue::Ref(new LoadRequest(tag, link, isFloatingPoint, address, bits, replyInput, state));
}

UnorderedLoadRequest::UnorderedLoadRequest(const ValueTag& tag, bool isFloatingPoint, uint64_t address,
                                           uint64_t bits, Instruction::InputType replyInput,
                                           InstructionState* state)
    : LoadRequest(tag, kUnorderedLink, isFloatingPoint, address, bits, replyInput, state) {
  JoinClass(Trellis::UnorderedLoadRequest);
}

UnorderedLoadRequest::~UnorderedLoadRequest() {}

const char* UnorderedLoadRequest::ToString(std::string& s) const {
  Texts t(*this);
  // The link is left out, since every unordered load carries the same shared link.
  return Format(s, "Unorderd Load Request %s %dbits @ 0x%llx", t.tag.c_str(), int(bits), ull(address));
}

// ---- Stores ------------------------------------------------------------------

StoreDataRequest::StoreDataRequest(const ValueTag& tag, const MemLink& link, uint64_t data)
    : TrellisMemoryRequest(tag, link, 0, Instruction::inInvalid, nullptr), data(data) {
  // The data half carries no address, no reply input and no instruction state; only its tag, link
  // and data have meaning.
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::StoreDataRequest);
}

StoreDataRequest::~StoreDataRequest() {}

const char* StoreDataRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Store Data   %s%s  0x%llx", t.tag.c_str(), t.link.c_str(), ull(data));
}

// The address half gets no reply input and no instruction state from this constructor.
StoreAddressRequest::StoreAddressRequest(const ValueTag& tag, const MemLink& link, bool aligned, uint16_t bits,
                                         uint64_t address)
    : TrellisMemoryRequest(tag, link, address, Instruction::inInvalid, nullptr), aligned(aligned), bits(bits) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::StoreAddressRequest);
}

StoreAddressRequest::~StoreAddressRequest() {}

const char* StoreAddressRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Store Addr   %s%s  %d bits @ 0x%llx", t.tag.c_str(), t.link.c_str(), int(bits), ull(address));
}

TrellisValue::Ref StoreAddressRequest::Clone() const {
  // Like every StoreAddressRequest built by the constructor, the copy has no instruction state.
  return TrellisValue::Ref(new StoreAddressRequest(tag, link, aligned, bits, address));
}

StoreFullRequest::StoreFullRequest(const ValueTag& tag, const MemLink& link, bool aligned, uint16_t bits,
                                   uint64_t address, uint64_t data, Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, address, replyInput, nullptr), aligned(aligned), bits(bits), data(data) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::StoreFullRequest);
}

// Joins a store's two halves into one full store. The tag, link, address, width, alignment and
// instruction state come from the address half; only the value comes from the data half. The
// joined store gets no reply input.
StoreFullRequest::StoreFullRequest(RefCount::Reference<const StoreAddressRequest> addressHalf,
                                   RefCount::Reference<const StoreDataRequest> dataHalf)
    : TrellisMemoryRequest(addressHalf->tag, addressHalf->link, addressHalf->address, Instruction::inInvalid,
                           addressHalf->state),
      aligned(addressHalf->aligned),
      bits(addressHalf->bits),
      data(dataHalf->data) {
  // The store buffer already chosen for the address half carries over, so the joined store goes
  // where its address half was sent.
  storeBuffer = addressHalf->storeBuffer;
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::StoreFullRequest);
}

StoreFullRequest::~StoreFullRequest() {}

const char* StoreFullRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Store Full   %s%s  0x%llx to %d bits @ 0x%llx", t.tag.c_str(), t.link.c_str(), ull(data),
                int(bits), ull(address));
}

TrellisValue::Ref StoreFullRequest::Clone() const {
  // The copy loses the reply input, which becomes inInvalid, and the instruction state.
  return TrellisValue::Ref(new StoreFullRequest(tag, link, aligned, bits, address, data, Instruction::inInvalid));
}

UnorderedStoreFullRequest::UnorderedStoreFullRequest(const ValueTag& tag, bool aligned, uint16_t bits,
                                                     uint64_t address, uint64_t data,
                                                     Instruction::InputType replyInput)
    : StoreFullRequest(tag, kUnorderedLink, aligned, bits, address, data, replyInput) {
  JoinClass(Trellis::UnorderedStoreFullRequest);
}

UnorderedStoreFullRequest::~UnorderedStoreFullRequest() {}

const char* UnorderedStoreFullRequest::ToString(std::string& s) const {
  Texts t(*this);
  // The link is left out, since every unordered store carries the same shared link.
  return Format(s, "Unordered Store Full   %s  0x%llx to %d bits @ 0x%llx", t.tag.c_str(), ull(data), int(bits),
                ull(address));
}

// ---- No-ops and wave advance ---------------------------------------------------

NoopRequest::NoopRequest(const ValueTag& tag, const MemLink& link)
    : TrellisMemoryRequest(tag, link, 0, Instruction::inInvalid, nullptr) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::NoopRequest);
}

NoopRequest::~NoopRequest() {}

const char* NoopRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Noop         %s%s", t.tag.c_str(), t.link.c_str());
}

// The ping carries one value, which is printed both as hex and as a signed number.
NoopPingRequest::NoopPingRequest(const ValueTag& tag, const MemLink& link, uint64_t value,
                                 Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, 0, replyInput, nullptr), value(value) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::NoopPingRequest);
}

NoopPingRequest::~NoopPingRequest() {}

const char* NoopPingRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "NoopPing         %s%s v=0x%llx %lld ", t.tag.c_str(), t.link.c_str(), ull(value),
                static_cast<long long>(value));
}

WaveAdvanceRequest::WaveAdvanceRequest(const ValueTag& tag, const MemLink& link)
    : TrellisMemoryRequest(tag, link, 0, Instruction::inInvalid, nullptr) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::WaveAdvanceRequest);
}

WaveAdvanceRequest::~WaveAdvanceRequest() {}

const char* WaveAdvanceRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Advance      %s%s", t.tag.c_str(), t.link.c_str());
}

// ---- Atomic operations -------------------------------------------------------

SwapRequest::SwapRequest(const ValueTag& tag, const MemLink& link, uint64_t address, uint64_t value,
                         Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, address, replyInput, nullptr), value(value) {
  // The atomic kinds carry no width; AddressQueue::BytesOf counts each of them as eight bytes.
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::SwapRequest);
}

SwapRequest::~SwapRequest() {}

const char* SwapRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "Swap         %s%s addr=0x%llx value=0x%llx", t.tag.c_str(), t.link.c_str(), ull(address),
                ull(value));
}

CompareAndSwapRequest::CompareAndSwapRequest(const ValueTag& tag, const MemLink& link, uint64_t address,
                                             uint64_t compand, uint64_t value, Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, address, replyInput, nullptr), compand(compand), value(value) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::CompareAndSwapRequest);
}

CompareAndSwapRequest::~CompareAndSwapRequest() {}

const char* CompareAndSwapRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "CompareAndSwap         %s%s addr=0x%llx compand=0x%llx value=0x%llx", t.tag.c_str(),
                t.link.c_str(), ull(address), ull(compand), ull(value));
}

TestAndSetRequest::TestAndSetRequest(const ValueTag& tag, const MemLink& link, uint64_t address,
                                     Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, address, replyInput, nullptr) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::TestAndSetRequest);
}

TestAndSetRequest::~TestAndSetRequest() {}

const char* TestAndSetRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "TestAndSet         %s%s addr=0x%llx ", t.tag.c_str(), t.link.c_str(), ull(address));
}

// ---- Threads -----------------------------------------------------------------

ThreadCreateRequest::ThreadCreateRequest(const ValueTag& tag, const MemLink& link, Wave startingWave,
                                         ThreadID threadID, Instruction::InputType replyInput)
    : TrellisMemoryRequest(tag, link, 0, replyInput, nullptr), startingWave(startingWave), threadID(threadID) {
  // A thread creation has no address; the new thread's number and its starting wave travel in
  // their own fields.
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::ThreadCreateRequest);
}

ThreadCreateRequest::~ThreadCreateRequest() {}

const char* ThreadCreateRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "ThreadCreate      %s%s wave=%ld thread=%ld", t.tag.c_str(), t.link.c_str(), long(startingWave),
                long(threadID));
}

// The thread number is cut to its low 32 bits before it becomes a ThreadID: for example,
// 0x100000005 becomes 5.
ThreadDestroyRequest::ThreadDestroyRequest(const ValueTag& tag, const MemLink& link, uint64_t thread)
    : TrellisMemoryRequest(tag, link, 0, Instruction::inInvalid, nullptr),
      thread(static_cast<ThreadID>(static_cast<uint32_t>(thread))) {
  JoinClass(Trellis::BaseValue);  // a request is a token too
  JoinClass(Trellis::ThreadDestroyRequest);
}

ThreadDestroyRequest::~ThreadDestroyRequest() {}

const char* ThreadDestroyRequest::ToString(std::string& s) const {
  Texts t(*this);
  return Format(s, "ThreadDestroy    %s%s thread %ld", t.tag.c_str(), t.link.c_str(), long(thread));
}
