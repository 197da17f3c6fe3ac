#pragma once
// The events of the visualisation trace. Each converts itself to and from the
// record form (BinaryEvent); its class id is the record's type. Events come
// from the common free-list pool and travel through counted references.
//
//   id  class                        payload (big-endian)
//    1  LocationEvent                column, row (u32 each)
//    2  IntegerEvent                 value (s64)
//    3  FloatEvent                   IEEE single-precision bits (32)
//    4  ByteArrayEvent               rows, columns (u32), cells row by row
//    5  NetworkSwitchActivityEvent   as 4
//    6  DomainActivityEvent          as 4
//    7  PEActivityEvent              as 4
//    8  NetworkSwitchTransmission    as 1
//    9  InstructionCountEvent        as 2
//   10  PEFire                       as 1
//   11  MessageSend                  from column, from row, to column, to row
//   12  IPCEvent                     as 3
//   13  CycleEvent                   as 2
//   14  L2HitRateEvent               as 3
//   15  L1HitRateEvent               as 3
//   16  TrellisGeometryEvent         grid, cluster, domain: column, row each
#include <cstdint>
#include <string>
#include <vector>

#include "Core/BinaryEvent.h"
#include "Util/ClassInfo.h"
#include "Util/FreeListAllocated.h"
#include "Util/Location.h"
#include "Util/Printable.h"
#include "Util/Reference.h"
#include "Util/Types.h"

class VisToolEvent : public Printable,
                     public ClassInfo,
                     public virtual FreeListAllocatedBase<0>,
                     public virtual RefCount::RefCounter {
 public:
  REFCOUNT_TYPES(VisToolEvent);

  enum EventClass {
    VIS_TOOL_EVENT = 0,
    LOCATION_EVENT = 1,
    INTEGER_EVENT = 2,
    FLOAT_EVENT = 3,
    BYTE_ARRAY_EVENT = 4,
    NETWORK_SWITCH_ACTIVITY_EVENT = 5,
    DOMAIN_ACTIVITY_EVENT = 6,
    PE_ACTIVITY_EVENT = 7,
    NETWORK_SWITCH_TRANSMISSION = 8,
    INSTRUCTION_COUNT_EVENT = 9,
    PE_FIRE = 10,
    MESSAGE_SEND = 11,
    IPC_EVENT = 12,
    CYCLE_EVENT = 13,
    L2_HIT_RATE_EVENT = 14,
    L1_HIT_RATE_EVENT = 15,
    TRELLIS_GEOMETRY_EVENT = 16
  };

  VisToolEvent(Cycle aCycle, uint32_t aThread);
  ~VisToolEvent() override;

  // The base contributes no text.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  // Builds the payload and the header fields of the record.
  virtual void ToBinaryEvent(BinaryEvent& e) const;
  // Takes the fields from a record of this class; false (and nothing
  // trusted) when the record's type or payload length does not fit.
  virtual bool FromBinaryEvent(const BinaryEvent& e);

  // A blank event of the class a record type names (ids 5 to 16 only); null
  // for any other type.
  static Ref NewBlankEvent(uint32_t type);
  // Whether a payload of that length can belong to a record of that type
  // (exact for the fixed shapes; for the grids, the 8-byte size and at most
  // the largest grid).
  static bool PayloadLengthFits(uint32_t type, uint32_t length);

  Cycle cyc;
  uint32_t thread;
};

class LocationEvent : public VisToolEvent {
 public:
  LocationEvent(Cycle aCycle, uint32_t aThread, const Location& aLocation);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  Location l;
};

class IntegerEvent : public VisToolEvent {
 public:
  IntegerEvent(int64_t aValue, Cycle aCycle, uint32_t aThread);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  int64_t value;
};

class FloatEvent : public VisToolEvent {
 public:
  FloatEvent(float aValue, Cycle aCycle, uint32_t aThread);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  float value;
};

class ByteArrayEvent : public VisToolEvent {
 public:
  // Columns before rows (the payload carries rows first).
  ByteArrayEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle, uint32_t aThread);
  // The grid: for each row, a tab, "0x%02x " per cell, a newline.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  uint8_t& At(uint32_t column, uint32_t row) { return values[static_cast<std::size_t>(row) * columns + column]; }
  uint8_t At(uint32_t column, uint32_t row) const { return values[static_cast<std::size_t>(row) * columns + column]; }

  uint32_t rows;
  uint32_t columns;
  std::vector<uint8_t> values;

 protected:
  std::string GridText() const;
};

class NetworkSwitchActivityEvent : public ByteArrayEvent {
 public:
  NetworkSwitchActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
};

class DomainActivityEvent : public ByteArrayEvent {
 public:
  DomainActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
};

class PEActivityEvent : public ByteArrayEvent {
 public:
  PEActivityEvent(uint32_t aColumns, uint32_t aRows, Cycle aCycle);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
};

class NetworkSwitchTransmission : public LocationEvent {
 public:
  NetworkSwitchTransmission(Cycle aCycle, uint32_t aThread, const Location& aLocation);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
};

class InstructionCountEvent : public IntegerEvent {
 public:
  InstructionCountEvent(uint32_t count, Cycle aCycle);
};

class PEFire : public LocationEvent {
 public:
  PEFire(Cycle aCycle, uint32_t aThread, const Location& aLocation);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
};

class MessageSend : public VisToolEvent {
 public:
  MessageSend(Cycle aCycle, uint32_t aThread, const Location& aFrom, const Location& aTo);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  Location from;
  Location to;
};

class IPCEvent : public FloatEvent {
 public:
  IPCEvent(float aValue, Cycle aCycle, uint32_t aThread);
};

class CycleEvent : public IntegerEvent {
 public:
  explicit CycleEvent(Cycle aCycle);
};

class L2HitRateEvent : public FloatEvent {
 public:
  L2HitRateEvent(float aValue, Cycle aCycle, uint32_t aThread);
};

class L1HitRateEvent : public FloatEvent {
 public:
  L1HitRateEvent(float aValue, Cycle aCycle, uint32_t aThread);
};

class TrellisGeometryEvent : public VisToolEvent {
 public:
  TrellisGeometryEvent(const Location& aGridSize, const Location& aClusterSize, const Location& aDomainSize);
  const char* ToString(std::string& s) const override;
  using Printable::ToString;
  void ToBinaryEvent(BinaryEvent& e) const override;
  bool FromBinaryEvent(const BinaryEvent& e) override;

  Location gridSize;
  Location clusterSize;
  Location domainSize;
};
