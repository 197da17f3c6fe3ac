#pragma once
// One token in flight: a value on its way from an output of one networked
// component to an input of another, with a timing record that the network
// of the detailed machine fills in on the way.
#include <cstdint>
#include <list>
#include <string>

#include "Core/Message.h"
#include "Trellis/Dataflow/Location.h"
#include "Trellis/Dataflow/TrellisValue.h"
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
  OutputAddress(const OutputAddress& o) : Printable(), src(o.src), archSrc(o.archSrc), outputNumber(o.outputNumber) {}
  ~OutputAddress() override {}

  // "<component>:<output>", or "(null)@(null)" without a component.
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  TrellisNetworkedComponent* const src;
  TrellisNetworkedComponent* const archSrc;
  uint32_t outputNumber;
};

// Where a message goes.
class InputAddress : public Printable {
 public:
  InputAddress(TrellisNetworkedComponent* dst, unsigned inputNumber)
      : dst(dst), archDst(nullptr), inputNumber(inputNumber) {}
  InputAddress(TrellisNetworkedComponent* dst, TrellisNetworkedComponent* archDst, unsigned inputNumber)
      : dst(dst), archDst(archDst), inputNumber(inputNumber) {}
  InputAddress(const InputAddress& o) : Printable(), dst(o.dst), archDst(o.archDst), inputNumber(o.inputNumber) {}
  ~InputAddress() override {}

  const char* ToString(std::string& s) const override;
  using Printable::ToString;

  TrellisNetworkedComponent* const dst;
  TrellisNetworkedComponent* const archDst;
  const uint32_t inputNumber;
};

// The timing record of a message.
struct MessageData {
  MessageData() : sendCycle(0), receiveCycle(0), latencyCounted(false) {}

  Cycle sendCycle;
  Cycle receiveCycle;
  bool latencyCounted;
  Location srcFixedLoc;
  Location srcFixedClusterLoc;
  Location srcFixedDomainLoc;
  Location dstFixedLoc;
  Location dstFixedClusterLoc;
  Location dstFixedDomainLoc;
};

class TrellisMessage : public Message {
 public:
  REFCOUNT_TYPES(TrellisMessage);

  TrellisMessage(TrellisValue::ConstRef value, const OutputAddress& src, const InputAddress& dst);
  ~TrellisMessage() override;

  // A new message with the same value (shared), addresses and timing
  // record, its own id, empty flight data and no source instance.
  RefCount::Reference<Message> Clone() const;

  // "[id] <value>: <src> -> <dst>".
  const char* ToString(std::string& s) const override;
  using Printable::ToString;

 private:
  AllocationTracker<TrellisMessage> __tracker;

 public:
  InstructionState* srcInstruction;
  mutable MessageData metaData;
  TrellisValue::ConstRef value;
  const InputAddress dst;
  const OutputAddress src;
};

typedef RefCount::Reference<TrellisMessage> TrellisMessageRef;
typedef RefCount::Reference<const TrellisMessage> TrellisMessageConstRef;
