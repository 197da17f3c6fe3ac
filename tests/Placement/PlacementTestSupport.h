#pragma once
// A small osprey-like simulator for the placement tests: the base simulator
// with one or more applications of bare instructions, a real substrate of a
// chosen geometry filled with real processing elements (and the uncached
// one), real osprey instruction instances created on the uncached element,
// and the placement options as plain fields.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/VisTool.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Detailed/OspreyInstructionState.h"
#include "Trellis/Detailed/OspreyPESimulator.h"
#include "Trellis/Detailed/OspreyProcessingElement.h"
#include "Trellis/Detailed/OspreySubstrate.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/OptionSet.h"
#include "tests/Support/Capture.h"
#include "tests/Support/Options.h"

namespace placementtest {

using testsupport::HeldOptions;

// A pin of an instruction record: row and column.
struct Pin {
  int32_t row;
  int32_t column;
};

class TestSim : private HeldOptions,
                public SimpleSimulator,
                public PlacementSimulator,
                public OspreyPESimulator {
 public:
  // The command-line options given as (key, value) pairs, e.g.
  // {"-sim/placement/doSnake", "0"}.
  explicit TestSim(const PlacementGeometry& g = PlacementGeometry(),
                   const std::vector<std::pair<std::string, std::string>>& options = {});
  ~TestSim() override;

  // A new application (the next id) of n bare instructions; pins by id.
  Application* AddTestApplication(uint32_t n, const std::vector<std::pair<int, Pin>>& pins = {});
  // Builds the substrate and its elements (after the strategy, as the
  // machine builder does) and hands it to nothing: the caller initialises.
  OspreySubstrate* BuildSubstrate();

  void SetCycle(Cycle c) { CurrentCycle = c; }
  OspreyProcessingElement* Element(uint32_t column, uint32_t row) const;
  OspreyInstructionState* Instance(Application* app, int id, uint32_t instanceNumber);

  // ---- SimpleSimulator ----
  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;

  // ---- PlacementSimulator ----
  SimpleSimulator* PlacementBase() override { return this; }
  PlacementGeometry PlacementGrid() const override { return geometry; }
  uint32_t VirtualInstructions() const override { return virtualInstructions; }
  uint32_t VirtualInstructionSlices() const override { return virtualInstructionSlices; }
  std::string LayoutOutputFileName() const override { return layoutOutputFile; }
  VisTool* PlacementVis() override { return vis; }

  // ---- OspreyPESimulator ----
  bool MagicDataRouting() const override { return false; }
  bool MagicMemoryRouting() const override { return false; }
  void RecordTrellisOutcome(TrellisOutcome) override {}
  void RecordOpenStoreBuffer() override {}
  void RecordMessageDelivery(const TrellisMessageConstRef&, Component*) override {}
  void ResetMessageForSend(const TrellisMessageConstRef&) override {}
  void MagicMemoryReceive(const TrellisMessageConstRef&, const Location&) override {}
  OspreyProcessingElement* UncachedElement() override;
  Component* ClusterOf(OspreyProcessingElement*) override { return nullptr; }
  void RecordExecutionConflict(OspreyProcessingElement*) override {}
  void CountDomainInstructionExecuted(OspreyProcessingElement*) override {}

  PlacementGeometry geometry;
  uint32_t virtualInstructions = 8;
  uint32_t virtualInstructionSlices = 1;
  std::string layoutOutputFile;
  VisTool* vis = nullptr;  // none unless a test makes one
  OspreyProcessingElement::Options* peOptions = nullptr;
  OspreySubstrate* ospreySubstrate = nullptr;
  std::vector<EncodedInstruction*> records;
};

// A resident with hand-set placement state: an instance of a fresh
// instruction, placed at `placed` and last fired at `fired`.
OspreyInstructionState* Resident(TestSim& sim, Cycle placed, uint64_t fired);

// A temporary file name (the file is made, then removed, so it is absent).
inline std::string TempPath() { return testsupport::TempName("placement"); }
using testsupport::ReadFile;
using testsupport::WriteFile;

}  // namespace placementtest
