#pragma once
// One token in flight: a value on its way from an output of one networked
// component to an input of another, with a timing record that the network
// of the detailed machine fills in on the way.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "Core/Message.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Util/Location.h"
#include "Util/Types.h"

class TrellisNetworkedComponent;
class InstructionState;

// Where a message leaves.
class OutputAddress : public Printable {
 public:
  OutputAddress(TrellisNetworkedComponent* src, unsigned outputNumber)
      : src(src), archSrc(nullptr), outputNumber(outputNumber) {}
  OutputAddress(TrellisNetworkedComponent* src, TrellisNetworkedComponent* archSrc, unsigned outputNumber)
      : src(src), archSrc(archSrc), outputNumber(outputNumber) {}

  // "<component>:<output>", or "(null)@(null)" without a component.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  TrellisNetworkedComponent* src;
  TrellisNetworkedComponent* archSrc;
  uint32_t outputNumber;
};

// Where a message goes.
class InputAddress : public Printable {
 public:
  InputAddress(TrellisNetworkedComponent* dst, unsigned inputNumber)
      : dst(dst), archDst(nullptr), inputNumber(inputNumber) {}
  InputAddress(TrellisNetworkedComponent* dst, TrellisNetworkedComponent* archDst, unsigned inputNumber)
      : dst(dst), archDst(archDst), inputNumber(inputNumber) {}

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  TrellisNetworkedComponent* dst;
  TrellisNetworkedComponent* archDst;
  uint32_t inputNumber;
};

// The timing record of a message.
struct MessageData {
  MessageData() : sendCycle(0), receiveCycle(0), latencyCounted(false) {}
  // As built.
  void Clear() {
    sendCycle = 0;
    receiveCycle = 0;
    latencyCounted = false;
    Zero(srcFixedLoc);
    Zero(srcFixedClusterLoc);
    Zero(srcFixedDomainLoc);
    Zero(dstFixedLoc);
    Zero(dstFixedClusterLoc);
    Zero(dstFixedDomainLoc);
  }

  Cycle sendCycle;
  Cycle receiveCycle;
  bool latencyCounted;
  Location srcFixedLoc;
  Location srcFixedClusterLoc;
  Location srcFixedDomainLoc;
  Location dstFixedLoc;
  Location dstFixedClusterLoc;
  Location dstFixedDomainLoc;

 private:
  static void Zero(Location& l) {
    l.row = 0;
    l.column = 0;
  }
};

// Messages made by Make are kept when their last handle goes and built again
// in place by a later Make: the warmed-up loop neither allocates nor
// destroys one. A kept message counts as destroyed (both AllocationTrackers,
// the pool's figures), holds no value and has had its uncounted-latency
// warning; a rebuilt one takes a fresh id, as a new one would.
class TrellisMessage : public Message {
 public:
  REFCOUNT_TYPES(TrellisMessage);

  TrellisMessage(TrellisValue::ConstRef value, const OutputAddress& src, const InputAddress& dst);
  ~TrellisMessage() override;

  // A message of exactly this class, a kept one rebuilt when there is one.
  static Ref Make(TrellisValue::ConstRef value, const OutputAddress& src, const InputAddress& dst);
  // Messages kept for reuse now.
  static std::size_t KeptMessages();

  // A new message with the same value (shared), addresses and timing
  // record, its own id, empty flight data and no source instance.
  RefCount::Reference<Message> Clone() const;

  // "[id] <value>: <src> -> <dst>".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<TrellisMessage> __tracker;

  // The warning of a message whose latency was never counted (not of one let
  // go as its machine is taken apart).
  void WarnIfUncounted() const {
    if (!metaData.latencyCounted) WarnUncounted();
  }
  void WarnUncounted() const;
  // The last handle of a message made by Make has gone.
  static void Retire(const Message* m);
  // The pool's surrender function: ends one kept message for its block.
  static void* Surrender();

 public:
  InstructionState* srcInstruction;
  mutable MessageData metaData;
  TrellisValue::ConstRef value;
  InputAddress dst;
  OutputAddress src;
};

typedef RefCount::Reference<TrellisMessage> TrellisMessageRef;
typedef RefCount::Reference<const TrellisMessage> TrellisMessageConstRef;
