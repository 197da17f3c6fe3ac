#pragma once
// What osprey's memory system (store buffers, memory interfaces, coherence
// protocols) asks of its simulator (OspreyMemorySimulator), on the base
// simulator double: the options as plain fields, what the parts report
// recorded, and messages made as the detailed machine makes them (stamped
// with their send cycle, latency not yet counted). The store buffer of an
// element is the rig's to find.
#include <cstdint>
#include <utility>
#include <vector>

#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Util/OptionSet.h"
#include "tests/Support/DriverDouble.h"

namespace testsupport {

class OspreyMemoryDouble : public DriverDouble, public OspreyMemorySimulator {
 public:
  explicit OspreyMemoryDouble(OptionSet options);
  ~OspreyMemoryDouble() override;

  SimpleSimulator* MemoryBaseSimulator() override { return this; }
  // Recorded (resets).
  void ResetMessageForSend(const TrellisMessageConstRef& m) override { resets.push_back(m); }
  // Counted; a message whose latency was counted before counts also as a
  // second delivery.
  void RecordMessageDelivery(const TrellisMessageConstRef& m, Component* receiver) override;
  bool MagicMemoryRouting() const override { return magicMemoryRouting; }
  void MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& m) override {
    magicDelivered.emplace_back(element, m);
  }
  uint32_t BoundStoreBuffers() const override { return boundStoreBuffers; }
  uint64_t& OpenStoreBuffers() override { return openStoreBuffers; }
  // None.
  OspreyStoreBuffer* StoreBufferOfElement(const Location&) override { return nullptr; }

  // Stamped with the current cycle, latency not counted; counted (made).
  TrellisMessageRef NewMessage(TrellisValue::ConstRef value, const OutputAddress& src, const InputAddress& dst,
                               InstructionState* srcInstruction) override;

  bool magicMemoryRouting = false;
  uint32_t boundStoreBuffers = 0;
  uint64_t openStoreBuffers = 0;

  unsigned made = 0;
  std::vector<TrellisMessageConstRef> resets;
  unsigned deliveriesRecorded = 0;
  unsigned doubleDeliveries = 0;
  std::vector<std::pair<AbstractProcessingElement*, TrellisMessageConstRef>> magicDelivered;
};

}  // namespace testsupport
