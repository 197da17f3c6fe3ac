#pragma once
// What osprey's processing element asks of its simulator
// (OspreyPESimulator), answered from plain fields and recorded, for a
// simulator double to derive from beside its simulator base. The machine's
// own facts (the uncached element, the cluster of an element) are the
// rig's to answer.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Detailed/Element/OspreyPESimulator.h"
#include "Util/Location.h"

class Component;
class DataflowSimulator;
class Instruction;
class InstructionState;

namespace testsupport {

class OspreyPERecorder : public OspreyPESimulator {
 public:
  ~OspreyPERecorder() override;

  bool MagicDataRouting() const override { return magicData; }
  bool MagicMemoryRouting() const override { return magicMemory; }
  void RecordTrellisOutcome(TrellisOutcome outcome) override;
  void RecordOpenStoreBuffer() override { ++openStoreBuffers; }
  void RecordMessageDelivery(const TrellisMessageConstRef& m, Component* receiver) override;
  void ResetMessageForSend(const TrellisMessageConstRef& m) override { resets.push_back(m); }
  void MagicMemoryReceive(const TrellisMessageConstRef& m, const Location& from) override {
    magicMemoryMessages.emplace_back(m, from);
  }
  void RecordExecutionConflict(OspreyProcessingElement* pe) override { ++conflicts[pe]; }
  void CountDomainInstructionExecuted(OspreyProcessingElement* pe) override { ++domainExecuted[pe]; }

  // The options.
  bool magicData = false;
  bool magicMemory = false;

  // What was reported, in order.
  uint64_t trellisHits = 0, trellisMisses = 0, compulsoryTrellisMisses = 0, capacityTrellisMisses = 0;
  uint64_t openStoreBuffers = 0;
  // Every delivery with its receiver, and the delivered messages alone.
  std::vector<std::pair<TrellisMessageConstRef, Component*>> deliveries;
  std::vector<TrellisMessageConstRef> delivered;
  std::vector<TrellisMessageConstRef> resets;
  std::vector<std::pair<TrellisMessageConstRef, Location>> magicMemoryMessages;
  std::map<OspreyProcessingElement*, int> conflicts;
  std::map<OspreyProcessingElement*, int> domainExecuted;

 protected:
  // A detailed instance of inst under that instance number, made as osprey
  // makes it: added to the uncached element when there is one.
  InstructionState* NewHeldInstance(Component* parent, DataflowSimulator* simulator, Instruction* inst,
                                    long instanceNumber);
};

}  // namespace testsupport
