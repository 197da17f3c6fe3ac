#include "Trellis/Dataflow/TrellisMessage.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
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

TrellisMessage::~TrellisMessage() {
  if (!metaData.latencyCounted) {
    std::string text;
    ToString(text);
    SIM_WARN("Latency for %s not counted.\n", text.c_str());
  }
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
