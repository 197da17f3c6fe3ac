// The definitions of VisToolEvent.h. The events of the visualisation trace.
#include "Core/VisToolEvent.h"

#include <cstdio>
#include <cstring>

#include "Util/Assert.h"

namespace {
std::string LocationText(const Location& l) { return l.ToString(); }

// A location takes 8 payload bytes: column, then row, each a big-endian 32-bit word.
void PutLocation(unsigned char* p, const Location& l) {
  BigEndian::PutU32(p, l.column);
  BigEndian::PutU32(p + 4, l.row);
}

// Reads the two words in the order PutLocation writes them.
Location GetLocation(const unsigned char* p) { return Location(BigEndian::GetU32(p), BigEndian::GetU32(p + 4)); }

// The payload length as the record's header states it.
uint32_t Length(const BinaryEvent& e) { return e.dataLength; }
}  // namespace

// ---- VisToolEvent ----

VisToolEvent::VisToolEvent(Cycle aCycle, uint32_t aThread) : cyc(aCycle), thread(aThread) { JoinClass(VIS_TOOL_EVENT); }

VisToolEvent::~VisToolEvent() {}

// The base event has no text: s is emptied and its buffer returned, so the pointer stays valid
// until s next changes.
const char* VisToolEvent::ToString(std::string& s) const {
  s.clear();
  return s.c_str();
}

void VisToolEvent::ToBinaryEvent(BinaryEvent& e) const {
  // Only the header fields are set here; each subclass allocates and fills its payload before
  // calling this.
  e.type = Class();
  e.cyc = cyc;
  e.tid = thread;
}

bool VisToolEvent::FromBinaryEvent(const BinaryEvent& e) {
  // A record is accepted only into an object of its own class; cycle and thread are taken after
  // that check.
  if (static_cast<uint32_t>(e.type) != Class()) return false;
  cyc = e.cyc;
  thread = e.tid;
  return true;
}

// Builds a zero-valued event of the record's class for ReadEvent to fill; the other class ids,
// such as LOCATION_EVENT, and unknown types give a null reference, so ReadEvent skips those
// records as errors.
VisToolEvent::Ref VisToolEvent::NewBlankEvent(uint32_t type) {
  const Location zero;
  switch (type) {
    case NETWORK_SWITCH_ACTIVITY_EVENT: return Ref(new NetworkSwitchActivityEvent(0, 0, 0));
    case DOMAIN_ACTIVITY_EVENT: return Ref(new DomainActivityEvent(0, 0, 0));
    case PE_ACTIVITY_EVENT: return Ref(new PEActivityEvent(0, 0, 0));
    case NETWORK_SWITCH_TRANSMISSION: return Ref(new NetworkSwitchTransmission(0, 0, zero));
    case INSTRUCTION_COUNT_EVENT: return Ref(new InstructionCountEvent(0, 0));
    case PE_FIRE: return Ref(new PEFire(0, 0, zero));
    case MESSAGE_SEND: return Ref(new MessageSend(0, 0, zero, zero));
    case IPC_EVENT: return Ref(new IPCEvent(0, 0, 0));
    case CYCLE_EVENT: return Ref(new CycleEvent(0));
    case L2_HIT_RATE_EVENT: return Ref(new L2HitRateEvent(0, 0, 0));
    case L1_HIT_RATE_EVENT: return Ref(new L1HitRateEvent(0, 0, 0));
    case TRELLIS_GEOMETRY_EVENT: return Ref(new TrellisGeometryEvent(zero, zero, zero));
    default: return Ref();
  }
}

// The lengths are the payloads each ToBinaryEvent allocates: a grid's 8-byte header plus one byte
// per cell, a location 8, an integer 8, a float 4, two locations 16, three locations 24. Example:
// a 3 by 2 grid has length 14.
bool VisToolEvent::PayloadLengthFits(uint32_t type, uint32_t length) {
  switch (type) {
    case NETWORK_SWITCH_ACTIVITY_EVENT:
    case DOMAIN_ACTIVITY_EVENT:
    // Grid lengths are only bounded here; whether rows times columns matches the length is checked
    // in ByteArrayEvent::FromBinaryEvent.
    case PE_ACTIVITY_EVENT: return length >= 8 && length <= BinaryEvent::MAX_DATA_LENGTH;
    case NETWORK_SWITCH_TRANSMISSION:
    case INSTRUCTION_COUNT_EVENT:
    case PE_FIRE:
    case CYCLE_EVENT: return length == 8;
    case IPC_EVENT:
    case L2_HIT_RATE_EVENT:
    case L1_HIT_RATE_EVENT: return length == 4;
    case MESSAGE_SEND: return length == 16;
    case TRELLIS_GEOMETRY_EVENT: return length == 24;
    default: return false;
  }
}

// ---- LocationEvent ----

LocationEvent::LocationEvent(Cycle aCycle, uint32_t aThread, const Location& aLocation)
    : VisToolEvent(aCycle, aThread), l(aLocation) {
  JoinClass(LOCATION_EVENT);
}

const char* LocationEvent::ToString(std::string& s) const {
  s = " LocationEvent " + LocationText(l);
  return s.c_str();
}

void LocationEvent::ToBinaryEvent(BinaryEvent& e) const {
  PutLocation(e.AllocateData(8), l);
  VisToolEvent::ToBinaryEvent(e);
}

bool LocationEvent::FromBinaryEvent(const BinaryEvent& e) {
  // A payload of any other size is refused before the location is read.
  if (Length(e) != 8) return false;
  l = GetLocation(e.data);
  return VisToolEvent::FromBinaryEvent(e);
}

// ---- IntegerEvent ----

IntegerEvent::IntegerEvent(int64_t aValue, Cycle aCycle, uint32_t aThread)
    : VisToolEvent(aCycle, aThread), value(aValue) {
  JoinClass(INTEGER_EVENT);
}

const char* IntegerEvent::ToString(std::string& s) const {
  char buf[64];
  // The value prints as its unsigned 64-bit pattern, so -1 shows as 0xffffffffffffffff.
  snprintf(buf, sizeof buf, "IntegerEvent 0x%llx", static_cast<unsigned long long>(value));
  s = buf;
  return s.c_str();
}

void IntegerEvent::ToBinaryEvent(BinaryEvent& e) const {
  // The signed value travels as its two's-complement bits, and the cast back in FromBinaryEvent
  // restores negative values.
  BigEndian::PutU64(e.AllocateData(8), static_cast<uint64_t>(value));
  VisToolEvent::ToBinaryEvent(e);
}

bool IntegerEvent::FromBinaryEvent(const BinaryEvent& e) {
  if (Length(e) != 8) return false;
  value = static_cast<int64_t>(BigEndian::GetU64(e.data));
  return VisToolEvent::FromBinaryEvent(e);
}

// ---- FloatEvent ----

FloatEvent::FloatEvent(float aValue, Cycle aCycle, uint32_t aThread) : VisToolEvent(aCycle, aThread), value(aValue) {
  JoinClass(FLOAT_EVENT);
}

const char* FloatEvent::ToString(std::string& s) const {
  char buf[128];
  // Six decimal places, so 0.5 prints as FloatEvent 0.500000.
  snprintf(buf, sizeof buf, "FloatEvent %f", static_cast<double>(value));
  s = buf;
  return s.c_str();
}

void FloatEvent::ToBinaryEvent(BinaryEvent& e) const {
  // Through the bit pattern, never through a numeric conversion.
  uint32_t bits;
  static_assert(sizeof bits == sizeof value, "single precision is 32 bits");
  // Copying the bits keeps NaN payloads, signed zeros and infinities exactly as they were; the
  // reader copies them back the same way.
  std::memcpy(&bits, &value, sizeof bits);
  BigEndian::PutU32(e.AllocateData(4), bits);
  VisToolEvent::ToBinaryEvent(e);
}

bool FloatEvent::FromBinaryEvent(const BinaryEvent& e) {
  if (Length(e) != 4) return false;
  uint32_t bits = BigEndian::GetU32(e.data);
  std::memcpy(&value, &bits, sizeof value);
  return VisToolEvent::FromBinaryEvent(e);
}

// ---- ByteArrayEvent ----

ByteArrayEvent::ByteArrayEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle, uint32_t aThread)
    : VisToolEvent(aCycle, aThread), rows(aRows), columns(aColumns),
      values(static_cast<std::size_t>(aRows) * aColumns, 0) {
  JoinClass(BYTE_ARRAY_EVENT);
}

std::string ByteArrayEvent::GridText() const {
  // Each row starts with a tab and ends with a newline; each cell is written as 0x, two hex digits
  // and a space, e.g. 0x0a, and those five characters plus the terminator fit in cell.
  std::string s;
  char cell[8];
  for (uint32_t r = 0; r < rows; ++r) {
    s += "\t";
    for (uint32_t c = 0; c < columns; ++c) {
      snprintf(cell, sizeof cell, "0x%02x ", static_cast<unsigned>(At(c, r)));
      s += cell;
    }
    s += "\n";
  }
  return s;
}

const char* ByteArrayEvent::ToString(std::string& s) const {
  s = GridText();
  return s.c_str();
}

void ByteArrayEvent::ToBinaryEvent(BinaryEvent& e) const {
  // Rows and columns are multiplied in 64 bits so the product of two 32-bit counts cannot wrap.
  const uint64_t cells = static_cast<uint64_t>(rows) * columns;
  // A grid the reader would refuse is never written.
  TRELLIS_ASSERT(cells <= BinaryEvent::MAX_GRID_CELLS);
  // The payload is the two 32-bit counts, rows first, then the cells as raw bytes.
  unsigned char* p = e.AllocateData(static_cast<uint32_t>(8 + cells));
  BigEndian::PutU32(p, rows);
  BigEndian::PutU32(p + 4, columns);
  // An empty grid copies nothing, so values.data() is not used when values is empty.
  if (cells != 0) std::memcpy(p + 8, values.data(), static_cast<std::size_t>(cells));
  VisToolEvent::ToBinaryEvent(e);
}

bool ByteArrayEvent::FromBinaryEvent(const BinaryEvent& e) {
  const uint32_t n = Length(e);
  // Fewer than 8 bytes cannot hold the two counts.
  if (n < 8) return false;
  const uint32_t r = BigEndian::GetU32(e.data);
  const uint32_t c = BigEndian::GetU32(e.data + 4);
  const uint64_t cells = static_cast<uint64_t>(r) * c;
  // The cells must fill the rest of the payload exactly: with length 14, 3 rows and 2 columns give
  // 6 = 14 - 8 and are accepted, while 3 by 3 is refused.
  if (cells != static_cast<uint64_t>(n) - 8) return false;
  rows = r;
  columns = c;
  // Copies the grid bytes in the order they were written.
  values.assign(e.data + 8, e.data + 8 + cells);
  return VisToolEvent::FromBinaryEvent(e);
}

// ---- the activity grids ----

NetworkSwitchActivityEvent::NetworkSwitchActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle)
    : ByteArrayEvent(aColumns, aRows, aCycle, 0) {
  // The activity grids always carry thread 0.
  JoinClass(NETWORK_SWITCH_ACTIVITY_EVENT);
}

const char* NetworkSwitchActivityEvent::ToString(std::string& s) const {
  s = "NeworkSwitchActivityEvent \n" + GridText();
  return s.c_str();
}

DomainActivityEvent::DomainActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle)
    : ByteArrayEvent(aColumns, aRows, aCycle, 0) {
  JoinClass(DOMAIN_ACTIVITY_EVENT);
}

const char* DomainActivityEvent::ToString(std::string& s) const {
  s = "DomainActivityEvent \n" + GridText();
  return s.c_str();
}

PEActivityEvent::PEActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle)
    : ByteArrayEvent(aColumns, aRows, aCycle, 0) {
  JoinClass(PE_ACTIVITY_EVENT);
}

const char* PEActivityEvent::ToString(std::string& s) const {
  s = "PEActivityEvent \n" + GridText();
  return s.c_str();
}

// ---- the location events ----

NetworkSwitchTransmission::NetworkSwitchTransmission(Cycle aCycle, uint32_t aThread, const Location& aLocation)
    : LocationEvent(aCycle, aThread, aLocation) {
  // The location is the whole payload; this class only changes the class id and the text.
  JoinClass(NETWORK_SWITCH_TRANSMISSION);
}

const char* NetworkSwitchTransmission::ToString(std::string& s) const {
  s = "NetworkSwitchTransmission " + LocationText(l);
  return s.c_str();
}

PEFire::PEFire(Cycle aCycle, uint32_t aThread, const Location& aLocation) : LocationEvent(aCycle, aThread, aLocation) {
  JoinClass(PE_FIRE);
}

const char* PEFire::ToString(std::string& s) const {
  s = " PEFire " + LocationText(l);
  return s.c_str();
}

// ---- the integer events ----

InstructionCountEvent::InstructionCountEvent(uint32_t count, Cycle aCycle) : IntegerEvent(count, aCycle, 0) {
  // The 32-bit count widens into the 64-bit value.
  JoinClass(INSTRUCTION_COUNT_EVENT);
}

// The cycle is stored both as the header cycle and as the payload value.
CycleEvent::CycleEvent(Cycle aCycle) : IntegerEvent(static_cast<int64_t>(aCycle), aCycle, 0) {
  JoinClass(CYCLE_EVENT);
}

// ---- the float events ----

IPCEvent::IPCEvent(float aValue, Cycle aCycle, uint32_t aThread) : FloatEvent(aValue, aCycle, aThread) {
  // Float events share FloatEvent's 4-byte payload; only the class id differs.
  JoinClass(IPC_EVENT);
}

L2HitRateEvent::L2HitRateEvent(float aValue, Cycle aCycle, uint32_t aThread) : FloatEvent(aValue, aCycle, aThread) {
  JoinClass(L2_HIT_RATE_EVENT);
}

L1HitRateEvent::L1HitRateEvent(float aValue, Cycle aCycle, uint32_t aThread) : FloatEvent(aValue, aCycle, aThread) {
  JoinClass(L1_HIT_RATE_EVENT);
}

// ---- MessageSend ----

MessageSend::MessageSend(Cycle aCycle, uint32_t aThread, const Location& aFrom, const Location& aTo)
    : VisToolEvent(aCycle, aThread), from(aFrom), to(aTo) {
  JoinClass(MESSAGE_SEND);
}

const char* MessageSend::ToString(std::string& s) const {
  s = " MessageSend " + LocationText(from) + " -> " + LocationText(to) + "\n";
  return s.c_str();
}

void MessageSend::ToBinaryEvent(BinaryEvent& e) const {
  // 16 bytes: the from location at offset 0, the to location at offset 8.
  unsigned char* p = e.AllocateData(16);
  PutLocation(p, from);
  PutLocation(p + 8, to);
  VisToolEvent::ToBinaryEvent(e);
}

bool MessageSend::FromBinaryEvent(const BinaryEvent& e) {
  // Only an exact 16-byte payload is read.
  if (Length(e) != 16) return false;
  from = GetLocation(e.data);
  to = GetLocation(e.data + 8);
  return VisToolEvent::FromBinaryEvent(e);
}

// ---- TrellisGeometryEvent ----

TrellisGeometryEvent::TrellisGeometryEvent(const Location& aGridSize, const Location& aClusterSize,
                                           const Location& aDomainSize)
    : VisToolEvent(0, 0), gridSize(aGridSize), clusterSize(aClusterSize), domainSize(aDomainSize) {
  // The geometry has no cycle or thread: both are 0.
  JoinClass(TRELLIS_GEOMETRY_EVENT);
}

const char* TrellisGeometryEvent::ToString(std::string& s) const {
  s = " TrellisGeometryEvent gridSize=" + LocationText(gridSize) + "; clusterSize=" + LocationText(clusterSize) +
      "; domainSize=" + LocationText(domainSize) + "\n";
  return s.c_str();
}

void TrellisGeometryEvent::ToBinaryEvent(BinaryEvent& e) const {
  // 24 bytes: grid size at 0, cluster size at 8, domain size at 16, each as a location.
  unsigned char* p = e.AllocateData(24);
  PutLocation(p, gridSize);
  PutLocation(p + 8, clusterSize);
  PutLocation(p + 16, domainSize);
  VisToolEvent::ToBinaryEvent(e);
}

bool TrellisGeometryEvent::FromBinaryEvent(const BinaryEvent& e) {
  // Only an exact 24-byte payload is read.
  if (Length(e) != 24) return false;
  gridSize = GetLocation(e.data);
  clusterSize = GetLocation(e.data + 8);
  domainSize = GetLocation(e.data + 16);
  return VisToolEvent::FromBinaryEvent(e);
}
