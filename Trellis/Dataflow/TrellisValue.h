#pragma once
// Tokens: everything that travels between components of the dataflow
// machine is a TrellisValue. A data token carries a 64-bit datum; an
// indirect token carries another token to an instruction chosen at run time.
// Values are pool-allocated and shared through counted references; the class
// id in their ClassInfo tells their kind (see DataflowTypes.h).
#include <cstdint>
#include <string>

#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Dataflow/ValueTag.h"
#include "Util/ClassInfo.h"
#include "Util/FreeListAllocated.h"
#include "Util/Printable.h"
#include "Util/Reference.h"

class TrellisValue : public FreeListAllocatedBase<0>,
                     public Printable,
                     public RefCount::RefCounter,
                     public ClassInfo {
 public:
  typedef uint64_t ValueID;
  REFCOUNT_TYPES(TrellisValue);

  explicit TrellisValue(const ValueTag& tag);
  // A fresh id and a copy of the other's tag; the class id is not copied.
  TrellisValue(const TrellisValue& other);
  TrellisValue& operator=(const TrellisValue&) = delete;
  ~TrellisValue() override;

  using Printable::ToString;

  ValueID GetID() const { return _id; }

  // A new value equal to this one. The base ends the run.
  virtual Ref Clone() const;

  // Number of values of any class that exist now.
  static uint64_t allocated;
  // The next id to hand out (ids start at 0 and are never reused).
  static ValueID _nextValueID;

 private:
  AllocationTracker<TrellisValue> __tracker;
  const ValueID _id;

 public:
  ValueTag tag;
};

class TrellisDataValue : public TrellisValue {
 public:
  REFCOUNT_TYPES(TrellisDataValue);

  TrellisDataValue(uint64_t value, ValueTag tag);
  // The datum given, the tag of source.
  TrellisDataValue(TrellisValue::ConstRef source, uint64_t value);
  // The datum and tag of source, with a fresh id.
  explicit TrellisDataValue(TrellisDataValue::ConstRef source);
  TrellisDataValue(const TrellisDataValue& other);
  ~TrellisDataValue() override;

  // "Data <tag>:<signed decimal> 0x<hex>".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  TrellisValue::Ref Clone() const override;

  // Number of data tokens that exist now.
  static uint64_t liveValues;

 private:
  AllocationTracker<TrellisDataValue> __tracker;

 public:
  uint64_t value;
};

class TrellisIndirectValue : public TrellisValue {
 public:
  REFCOUNT_TYPES(TrellisIndirectValue);
  enum AddressType { UsePC = 0, UseID = 1 };

  TrellisIndirectValue(TrellisValue::ConstRef value, uint64_t destination, uint64_t immediate,
                       AddressType addressType, bool isFunctionPC);
  ~TrellisIndirectValue() override;

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  const InstructionID dstID;
  const PC dstPC;
  const bool isFunctionPC;
  const AddressType addressType;
  TrellisValue::ConstRef value;
  const uint64_t immediate;
};

// Orders values ascending by asid, then thread, then wave of their tags, so
// that a set under it holds at most one value per tag.
struct MatchCompare {
  bool operator()(const TrellisValue::ConstRef& a, const TrellisValue::ConstRef& b) const {
    const ValueTag& x = a->tag;
    const ValueTag& y = b->tag;
    if (x.asid != y.asid) return x.asid < y.asid;
    if (x.thread != y.thread) return x.thread < y.thread;
    return x.wave < y.wave;
  }
};
