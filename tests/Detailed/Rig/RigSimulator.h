#pragma once
// The root of a rig's component tree: a plain domain that answers what the
// dataflow core and osprey's processing element ask of a simulator, and
// records the messages handed to it.
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Detailed/OspreyPESimulator.h"
#include "Util/OptionSet.h"

class OspreySubstrate;

namespace ospreyrig {

typedef std::vector<std::pair<std::string, std::string>> OptionList;

// An option set from (key, value) pairs, keys with their hyphen
// ("-sim/domain/peBusCount").
OptionSet MakeOptions(const OptionList& options);

class RigSimulator : public Domain, public DataflowSimulator, public OspreyPESimulator {
 public:
  explicit RigSimulator(const OptionList& options = {}, const std::string& name = "sim");
  ~RigSimulator() override;

  // ---- DataflowSimulator: no applications ----
  std::size_t ApplicationCount() const override { return 0; }
  InstructionList* ApplicationInstructions(long) override { return nullptr; }
  TrellisNetworkedComponent* ApplicationMemoryInterface(long) override { return nullptr; }
  unsigned ReplicateInst() const override { return 64; }
  bool StrictInstructionAccounting() const override { return true; }
  bool SplashCompatibility() const override { return false; }
  bool DecoupleStores() const override { return false; }
  // A detailed instance, added to the uncached element (as osprey does).
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
  void RecordInstructionExecution(const InstructionState*, long) override {}
  void CatchFluxionOutput(const InstructionState*, TrellisDataValue::ConstRef) override {}
  void ReceiveStubValue(Instruction*, TrellisValue::Ref) override {}

  // ---- OspreyPESimulator ----
  bool MagicDataRouting() const override { return magicDataRouting; }
  bool MagicMemoryRouting() const override { return false; }
  void RecordTrellisOutcome(TrellisOutcome) override {}
  void RecordOpenStoreBuffer() override {}
  void RecordMessageDelivery(const TrellisMessageConstRef& m, Component*) override { delivered.push_back(m); }
  void ResetMessageForSend(const TrellisMessageConstRef& m) override { resetForSend.push_back(m); }
  void MagicMemoryReceive(const TrellisMessageConstRef& m, const Location&) override { magicMemory.push_back(m); }
  OspreyProcessingElement* UncachedElement() override;
  Component* ClusterOf(OspreyProcessingElement* element) override;
  void RecordExecutionConflict(OspreyProcessingElement* element) override;
  void CountDomainInstructionExecuted(OspreyProcessingElement* element) override;

  // What the simulator's InjectMessage would have re-injected (the rig points
  // the uncached element here).
  void InjectMessage(const TrellisMessageConstRef& m) { injected.push_back(m); }

  OspreySubstrate* substrate;
  bool magicDataRouting;
  std::vector<TrellisMessageConstRef> injected;
  std::vector<TrellisMessageConstRef> delivered;
  std::vector<TrellisMessageConstRef> resetForSend;
  std::vector<TrellisMessageConstRef> magicMemory;
};

}  // namespace ospreyrig
