// The definitions of TrellisMessage.h. One token in flight.
#include "Trellis/Dataflow/TrellisMessage.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
const char* AddressText(std::string& s, const TrellisNetworkedComponent* c, unsigned number) {
  if (c == nullptr) {
    s.assign("(null)@(null)");
    return s.c_str();
  }
  std::string name;
  c->ToString(name);
  char buf[32];
  snprintf(buf, sizeof buf, ":%u", number);
  s = name;
  s += buf;
  return s.c_str();
}
}  // namespace

const char* OutputAddress::ToString(std::string& s) const { return AddressText(s, src, outputNumber); }

const char* InputAddress::ToString(std::string& s) const { return AddressText(s, dst, inputNumber); }

TrellisMessage::TrellisMessage(TrellisValue::ConstRef v, const OutputAddress& s, const InputAddress& d)
    : srcInstruction(nullptr), value(std::move(v)), dst(d), src(s) {}

TrellisMessage::~TrellisMessage() { WarnIfUncounted(); }

void TrellisMessage::WarnUncounted() const {
  if (Domain::TakingApart()) return;
  std::string text;
  ToString(text);
  SIM_WARN("Latency for %s not counted.\n", text.c_str());
}

namespace {
// The messages kept for reuse, the last kept on top; beyond kKeptMessages
// they are deleted. Plain static storage: nothing to build before the first
// message, nothing destroyed at exit while handles may still let go.
constexpr std::size_t kKeptMessages = 4096;
TrellisMessage* keptMessages[kKeptMessages];
std::size_t keptCount = 0;
}  // namespace

std::size_t TrellisMessage::KeptMessages() { return keptCount; }

TrellisMessage::Ref TrellisMessage::Make(TrellisValue::ConstRef v, const OutputAddress& s, const InputAddress& d) {
  if (keptCount == 0) {
    TrellisMessage* m = new TrellisMessage(std::move(v), s, d);
    keeper = &Retire;
    m->MarkReusable();
    return Ref(m);
  }
  TrellisMessage* m = keptMessages[--keptCount];
  // What building a new message counts.
  GetPool().Retake(sizeof(TrellisMessage));
  ++AllocationTracker<Message>::allocatedInstances;
  ++AllocationTracker<Message>::liveInstances;
  ++AllocationTracker<TrellisMessage>::allocatedInstances;
  ++AllocationTracker<TrellisMessage>::liveInstances;
  m->Renew();
  m->srcInstruction = nullptr;
  m->metaData.Clear();
  m->value = std::move(v);
  m->dst = d;
  m->src = s;
  return Ref(m);
}

void TrellisMessage::Retire(const Message* cm) {
  TrellisMessage* m = const_cast<TrellisMessage*>(static_cast<const TrellisMessage*>(cm));
  if (keptCount == kKeptMessages) {
    delete m;
    return;
  }
  // What the destructor does, keeping the object. The value goes last, once
  // the message is in the stock: its end may retire other messages.
  m->WarnIfUncounted();
  const TrellisValue::ConstRef value = std::move(m->value);
  --AllocationTracker<TrellisMessage>::liveInstances;
  m->DropFlightData();
  --AllocationTracker<Message>::liveInstances;
  GetPool().Keep(sizeof(TrellisMessage), &Surrender);
  keptMessages[keptCount++] = m;
}

void* TrellisMessage::Surrender() {
  TRELLIS_ASSERT(keptCount != 0);
  TrellisMessage* m = keptMessages[--keptCount];
  // The destructor counts the message's end again, and would warn again: both
  // were done when it was kept.
  ++AllocationTracker<TrellisMessage>::liveInstances;
  ++AllocationTracker<Message>::liveInstances;
  m->metaData.latencyCounted = true;
  m->~TrellisMessage();
  return m;
}

RefCount::Reference<Message> TrellisMessage::Clone() const {
  TrellisMessage* m = new TrellisMessage(value, src, dst);
  m->metaData = metaData;
  return RefCount::Reference<Message>(m);
}

const char* TrellisMessage::ToString(std::string& s) const {
  std::string v, a, b;
  if (value.isValid()) value->ToString(v);
  src.ToString(a);
  dst.ToString(b);
  char buf[32];
  snprintf(buf, sizeof buf, "[%" PRIu64 "] ", Id());
  s.assign(buf);
  s += v;
  s += ": ";
  s += a;
  s += " -> ";
  s += b;
  return s.c_str();
}
