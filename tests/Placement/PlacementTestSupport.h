#pragma once
// A small osprey-like simulator for the placement tests: the base simulator
// (the test-support library's placement double) with one or more
// applications of bare instructions, a real substrate of a chosen geometry
// filled with real processing elements (and the uncached one), real osprey
// instruction instances created on the uncached element, and the placement
// options as plain fields.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/VisTool.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/OptionSet.h"
#include "tests/Support/Capture.h"
#include "tests/Support/Options.h"
#include "tests/Support/PlacementDouble.h"

namespace placementtest {

using testsupport::HeldOptions;

// The location (column, row), and its text "(column,row)".
inline Location L(uint32_t column, uint32_t row) { return Location(column, row); }
inline std::string Text(const Location& l) {
  return "(" + std::to_string(l.column) + "," + std::to_string(l.row) + ")";
}

// A pin of an instruction record: row and column.
struct Pin {
  int32_t row;
  int32_t column;
};

// The test-support library's placement double (its fields geometry,
// virtualInstructions, virtualInstructionSlices, layoutOutputFile, vis) with
// the substrate above.
class TestSim : public testsupport::PlacementDouble {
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

  // ---- OspreyPESimulator: the substrate's uncached element ----
  OspreyProcessingElement* UncachedElement() override;

  OspreyProcessingElement::Options* peOptions = nullptr;
  OspreySubstrate* ospreySubstrate = nullptr;
  std::vector<EncodedInstruction*> records;
  // The instructions of residents made without an application.
  std::vector<Instruction*> loose;
};

// A strategy of type T made on sim (its child) and initialised on a freshly
// built substrate.
template <typename T>
T* Build(TestSim& sim) {
  T* s = MakeChild<T>(&sim);
  s->Initialize(sim.BuildSubstrate());
  return s;
}

// A resident with hand-set placement state: an instance of a fresh
// instruction, placed at `placed` and last fired at `fired`.
OspreyInstructionState* Resident(TestSim& sim, Cycle placed, uint64_t fired);

// A temporary file name (the file is made, then removed, so it is absent).
inline std::string TempPath() { return testsupport::TempName("placement"); }
using testsupport::ReadFile;
using testsupport::WriteFile;

}  // namespace placementtest
