// The definitions of TrellisValue.h. Tokens.
#include "Trellis/Dataflow/TrellisValue.h"

#include <cinttypes>
#include <cstdio>

#include "Util/SimOutput.h"

// Every TrellisValue constructor, the copy constructor included, adds one and the destructor takes
// one away, so this counts live values of every class.
uint64_t TrellisValue::allocated = 0;
// Each constructor takes the current value and then advances it, so a copy or clone always gets an
// id different from its source.
TrellisValue::ValueID TrellisValue::_nextValueID = 0;
uint64_t TrellisDataValue::liveValues = 0;

TrellisValue::TrellisValue(const ValueTag& t) : _id(_nextValueID++), tag(t) { ++allocated; }

// The bases are default-constructed rather than copied, so the copy starts with its own reference
// count and an empty class id. The derived constructors then call JoinClass.
TrellisValue::TrellisValue(const TrellisValue& other)
    : FreeListAllocatedBase<0>(), Printable(), RefCount::RefCounter(), ClassInfo(), _id(_nextValueID++),
      tag(other.tag) {
  ++allocated;
}

TrellisValue::~TrellisValue() { --allocated; }

TrellisValue::Ref TrellisValue::Clone() const { SIM_CRASH("Clone not implemented NOT IMPLEMENTED"); }

// liveValues counts only data tokens. The shared count in the base counts every kind of value.
TrellisDataValue::TrellisDataValue(uint64_t v, ValueTag t) : TrellisValue(t), value(v) {
  ++liveValues;
  JoinClass(Trellis::Value);
}

// Only the tag is taken from source, which may be any kind of value, including an indirect one.
TrellisDataValue::TrellisDataValue(TrellisValue::ConstRef source, uint64_t v) : TrellisValue(source->tag), value(v) {
  ++liveValues;
  JoinClass(Trellis::Value);
}

TrellisDataValue::TrellisDataValue(TrellisDataValue::ConstRef source)
    : TrellisValue(source->tag), value(source->value) {
  ++liveValues;
  JoinClass(Trellis::Value);
}

TrellisDataValue::TrellisDataValue(const TrellisDataValue& other)
    : TrellisValue(other.tag), value(other.value) {
  ++liveValues;
  JoinClass(Trellis::Value);
}

TrellisDataValue::~TrellisDataValue() { --liveValues; }

const char* TrellisDataValue::ToString(std::string& s) const {
  std::string t;
  tag.ToString(t);
  char buf[96];
  // The same 64 bits are printed twice, for example all ones as ":-1 0xffffffffffffffff". That is
  // about 40 characters, well within buf.
  snprintf(buf, sizeof buf, ":%" PRId64 " 0x%" PRIx64, static_cast<int64_t>(value), value);
  s.assign("Data ");
  s += t;
  s += buf;
  return s.c_str();
}

// The copy constructor gives the clone the same tag and datum but a fresh id.
TrellisValue::Ref TrellisDataValue::Clone() const { return TrellisValue::Ref(new TrellisDataValue(*this)); }

// Only the field chosen by type gets destination, which is narrowed to 32 bits for an id. The
// other field is 0.
TrellisIndirectValue::TrellisIndirectValue(TrellisValue::ConstRef v, uint64_t destination, uint64_t imm,
                                           AddressType type, bool functionPC)
    : TrellisValue(v->tag),
      dstID(type == UseID ? static_cast<InstructionID>(static_cast<uint32_t>(destination)) : 0),
      dstPC(type == UsePC ? destination : 0),
      isFunctionPC(functionPC),
      addressType(type),
      value(v),
      immediate(imm) {
  JoinClass(Trellis::IndirectValue);
}

TrellisIndirectValue::~TrellisIndirectValue() {}

const char* TrellisIndirectValue::ToString(std::string& s) const {
  std::string carried;
  // A null carried value prints as nothing between "Indirect " and the address.
  if (value.isValid()) value->ToString(carried);
  char buf[128];
  if (addressType == UseID)
    snprintf(buf, sizeof buf, " to ID %ld + %" PRId64, static_cast<long>(dstID), static_cast<int64_t>(immediate));
  else
    snprintf(buf, sizeof buf, " to PC 0x%" PRIx64 " + %" PRId64, dstPC, static_cast<int64_t>(immediate));
  s.assign("Indirect ");
  s += carried;
  s += buf;
  return s.c_str();
}
