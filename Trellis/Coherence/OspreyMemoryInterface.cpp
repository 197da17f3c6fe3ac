// The definitions of OspreyMemoryInterface.h. The memory interface of one
// application of osprey's machine.
#include "Trellis/Coherence/OspreyMemoryInterface.h"

#include <limits>

#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Util/Assert.h"

namespace {
// Requests of these two kinds skip the wave binding and the allowedWave check.
bool IsUnordered(const TrellisValue& v) {
  return v.IsA(Trellis::UnorderedLoadRequest) || v.IsA(Trellis::UnorderedStoreFullRequest);
}

// The largest wave number an int32_t can hold, used to clamp maxOpenWaves and the allowance.
constexpr int32_t kLargestWave = std::numeric_limits<int32_t>::max();
}  // namespace

OspreyMemoryInterface::OspreyMemoryInterface(OspreyMemorySimulator* sim, SimpleSimulator::Application* app,
                                             const std::string& name)
    : MemoryInterface(sim->MemoryBaseSimulator(), sim->MemoryBaseSimulator(), name),
      application(app),
      ospreySimulator(sim) {
  OpenThread(0);
}

OspreyMemoryInterface::~OspreyMemoryInterface() {}

int32_t OspreyMemoryInterface::MaxAllowedWave() const {
  const uint64_t maxOpen = Simulator()->MaxOpenWaves();
  // For example, maxOpenWaves 5 gives 5, and 2^32 gives 2147483647.
  return maxOpen > static_cast<uint64_t>(kLargestWave) ? kLargestWave : static_cast<int32_t>(maxOpen);
}

void OspreyMemoryInterface::OpenThread(ThreadID thread) { allowedWave[thread] = MaxAllowedWave(); }

OspreyStoreBuffer* OspreyMemoryInterface::StoreBufferAt(const Location& location) {
  OspreyStoreBuffer* sb = ospreySimulator->StoreBufferOfElement(location);
  TRELLIS_ASSERT(sb != nullptr);
  return sb;
}

OspreyStoreBuffer* OspreyMemoryInterface::GetStoreBuffer(const RefCount::Reference<const TrellisValue>& value,
                                                         const ValueTag& tag, const Location& location) {
  // An unordered request goes to the store buffer of its location's cluster, without reading or
  // making a binding.
  if (IsUnordered(*value)) return StoreBufferAt(location);
  const WaveKey key(tag.thread, tag.wave);
  // Once a wave is bound, its later requests go to the same store buffer wherever they come from:
  // a wave first routed from cluster A stays with A's buffer even for a request from cluster B.
  if (OspreyStoreBuffer* bound = BoundStoreBuffer(key)) return bound;
  OspreyStoreBuffer* sb = StoreBufferAt(location);
  // Only the map is updated here; the next BoundStoreBuffer call finds the new binding there and
  // caches it.
  locationMap.emplace(key, sb);
  return sb;
}

void OspreyMemoryInterface::SetStoreBufferForWave(long thread, long wave, OspreyStoreBuffer* storeBuffer) {
  const WaveKey key(static_cast<int32_t>(thread), static_cast<int32_t>(wave));
  // A wave may be bound only once, since emplace would silently keep an earlier binding.
  TRELLIS_ASSERT(locationMap.find(key) == locationMap.end());
  locationMap.emplace(key, storeBuffer);
}

Location OspreyMemoryInterface::GetLocation(const TrellisMessageConstRef& message) {
  TRELLIS_ASSERT(message->src.src != nullptr);
  // The sender reports where the message comes from, and that location decides the binding when
  // the wave is not bound yet.
  const Location from = message->src.src->GetLocation(message);
  OspreyStoreBuffer* sb = GetStoreBuffer(message->value, message->value->tag, from);
  // Routing goes to the chosen store buffer's location, which can differ from the sender's once
  // the wave is bound elsewhere.
  return sb->GetLocation(message);
}

OspreyStoreBuffer* OspreyMemoryInterface::GetDstStoreBuffer(MessageConstRef message) {
  TRELLIS_ASSERT(message->isBuffered());
  TrellisMessageConstRef inner = UnwrapMessage(message).downcast_or_abort<TrellisMessage>();
  const ValueTag& tag = inner->value->tag;
  // A bound wave wins; only unordered requests and thread creations may reach this point unbound.
  if (OspreyStoreBuffer* bound = BoundStoreBuffer(WaveKey(tag.thread, tag.wave))) return bound;
  return UnboundStoreBuffer(inner);
}

OspreyStoreBuffer* OspreyMemoryInterface::UnboundStoreBuffer(const TrellisMessageConstRef& message) {
  // A thread creation stands outside its wave's order, so nothing keeps its
  // wave bound until it is handled: once the wave has finished it goes where
  // an unordered request would.
  const TrellisValue& value = *message->value;
  TRELLIS_ASSERT(IsUnordered(value) || value.IsA(Trellis::ThreadCreateRequest));
  TRELLIS_ASSERT(message->src.src != nullptr);
  return StoreBufferAt(message->src.src->GetLocation(message));
}

void OspreyMemoryInterface::ReceiveMessage(MessageConstRef message) {
  TRELLIS_ASSERT(message->isBuffered());
  TrellisMessageConstRef inner = UnwrapMessage(message).downcast_or_abort<TrellisMessage>();
  const unsigned kind = inner->value->Class();
  // Ordered requests beyond the allowance are refused. With thread 2's allowedWave at 4, a wave-5
  // request is rejected until FinishWave raises the allowance to 5.
  if (kind != Trellis::ThreadCreateRequest && kind != Trellis::UnorderedLoadRequest &&
      kind != Trellis::UnorderedStoreFullRequest) {
    const int32_t allowed = allowedWave[inner->value->tag.thread];
    if (inner->value->tag.wave > allowed) {
      RejectMessage(message);
      return;
    }
  }
  GetDstStoreBuffer(message)->ReceiveMessage(message);
}

void OspreyMemoryInterface::Handle(RefCount::Reference<const TrellisMessage> message) {
  TRELLIS_ASSERT(message->value->IsA(Trellis::MemoryRequest));
  RequestRef request = message->value.static_downcast<const TrellisMemoryRequest>();
  // The performing store buffer is recorded before the base orders the request, because the loop
  // below reads it back from each released request.
  if (OspreyStoreBuffer* bound = BoundStoreBuffer(WaveKey(request->tag.thread, request->tag.wave)))
    request->storeBuffer = bound;
  else
    request->storeBuffer = UnboundStoreBuffer(message);
  MemoryInterface::Handle(message);
  // One call may release several requests, including earlier ones that were waiting on this one;
  // each goes to the store buffer recorded on it when it was handled.
  for (RequestRef r = ConsumeReadyOperation(); r.isValid(); r = ConsumeReadyOperation()) {
    TRELLIS_ASSERT(r->storeBuffer != nullptr);
    static_cast<OspreyStoreBuffer*>(r->storeBuffer)->NotifyReadyRequest(r);
  }
}

void OspreyMemoryInterface::FinishWave(ThreadID thread, Wave wave) {
  int32_t& allowed = allowedWave[thread];
  // The allowance grows by one per finished wave and stops at the int32 limit instead of wrapping.
  if (allowed < kLargestWave) allowed++;
  const WaveKey key(thread, wave);
  auto bound = locationMap.find(key);
  TRELLIS_ASSERT(bound != locationMap.end());
  // The cache is cleared when it names the finished wave; otherwise BoundStoreBuffer would keep
  // returning a binding that is no longer in the map.
  if (key == boundKey) boundBuffer = nullptr;
  locationMap.erase(bound);
}
