#pragma once
// The simulator double of the rigs that need no base simulator: the root
// domain of a rig's component tree, which answers what the dataflow core
// (DataflowSimulator) and the wave-ordered memory (MemorySimulator) ask of a
// simulator from plain fields, and records what they report.
//
// A rig loads its applications through NewApplication (an instruction list
// of this simulator, then the memory interface of the rig's choice) and
// calls Initialize and Finalize as its machine needs.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Dataflow/DataflowSimulator.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Util/OptionSet.h"
#include "tests/Support/ProgramBuilder.h"

namespace testsupport {

class RecordingSimulator : public Domain, public DataflowSimulator, public MemorySimulator {
 public:
  // One loaded application.
  struct Application {
    InstructionList* list = nullptr;
    TrellisNetworkedComponent* memory = nullptr;
    // The elements a rig built for it, one per static instruction (if any).
    std::vector<TestProcessingElement*> elements;
    // Firings charged to it.
    long executions = 0;
  };
  // One firing, as RecordInstructionExecution reports it.
  struct Execution {
    InstructionID id;
    ThreadID thread;
    long application;
    Cycle cycle;
  };

  explicit RecordingSimulator(const OptionSet& options = OptionSet(), const std::string& name = "sim");
  ~RecordingSimulator() override;

  // A new application (the next id) with an empty instruction list of this
  // simulator; the rig sets its memory interface, then loads the program
  // with LoadProgram.
  Application& NewApplication();
  // Loads program into the list of the application with that id.
  void LoadProgram(long application, _ENCODED_PROGRAM* program);

  // ---- DataflowSimulator ----
  std::size_t ApplicationCount() const override { return apps.size(); }
  InstructionList* ApplicationInstructions(long app) override { return apps[app].list; }
  TrellisNetworkedComponent* ApplicationMemoryInterface(long app) override { return apps[app].memory; }
  unsigned ReplicateInst() const override { return replicateInst; }
  bool StrictInstructionAccounting() const override { return strictInstructionAccounting; }
  bool SplashCompatibility() const override { return splashCompatibility; }
  bool DecoupleStores() const override { return decoupleStores; }
  // A plain instance of the dataflow core.
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
  void RecordInstructionExecution(const InstructionState* inst, long application) override;
  void CatchFluxionOutput(const InstructionState* source, TrellisDataValue::ConstRef value) override;
  void ReceiveStubValue(Instruction* inst, TrellisValue::Ref value) override;

  // ---- MemorySimulator ----
  uint64_t MaxOpenWaves() const override { return maxOpenWaves; }
  uint32_t WaveOrderedScanDepth() const override { return scanDepth; }
  bool UseFrontierMemoryOrdering() const override { return useFrontiers; }
  uint32_t MaxMemoryOrderingQueues() const override { return maxQueues; }
  bool IgnoreWaveOrdering() const override { return ignoreOrdering; }
  void RecordWaveLength(uint64_t v) override { waveLengths.push_back(v); }
  void RecordAddressQueueLength(uint64_t v) override { queueLengths.push_back(v); }

  std::vector<Application> apps;

  // The options (the base simulator's defaults, but the replication).
  unsigned replicateInst = 64;
  bool strictInstructionAccounting = true;
  bool splashCompatibility = false;
  bool decoupleStores = true;
  uint64_t maxOpenWaves = 10000;
  uint32_t scanDepth = 10000000;
  bool useFrontiers = true;
  uint32_t maxQueues = 10000000;
  bool ignoreOrdering = false;

  // What was reported, in order.
  std::vector<Execution> executions;
  std::vector<std::pair<const InstructionState*, TrellisDataValue::ConstRef>> caught;
  std::vector<std::pair<Instruction*, TrellisValue::Ref>> stubValues;
  std::vector<uint64_t> waveLengths;
  std::vector<uint64_t> queueLengths;
};

}  // namespace testsupport
