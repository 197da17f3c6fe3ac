/*
 * Provides the simulator used by the placement tests. AddTestApplication gives each application
 * bare instructions over heap records. BuildSubstrate fills a substrate of the configured geometry
 * with named processing elements plus one uncached element placed off the grid. Instance looks up
 * instruction instances, and Resident makes free-standing instances with a chosen placement cycle
 * and last firing. TestSim owns the records and the loose instructions and deletes them in its
 * destructor, while each application's instruction list deletes its own instructions.
 * BuildSubstrate must run before Element is used, and UncachedElement returns null until it has.
 */
#include "tests/Placement/PlacementTestSupport.h"

#include <cstdio>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "tests/Support/TestOpcodes.h"

namespace placementtest {

namespace {
// An instruction that is never fired here.
using testsupport::BareInstruction;

EncodedInstruction* NewRecord(int id) {
  EncodedInstruction* r = new EncodedInstruction{};
  r->id = id;
  // Every ordering and store-sequence link field starts at zero.
  r->link.epochOrderPrev = r->link.epochOrder = r->link.epochOrderNext = 0;
  r->link.orbitSize = 0;
  r->link.lastStoreSequenceNumber = 0;
  return r;
}
}  // namespace

TestSim::TestSim(const PlacementGeometry& g, const std::vector<std::pair<std::string, std::string>>& options)
    : PlacementDouble(testsupport::EntryOptions(options, "placement tests", ""), g) {
  CurrentCycle = 1;
  // The element options are created here because BuildSubstrate hands this same object to every
  // element it makes.
  peOptions = MakeChild<OspreyProcessingElement::Options>(this);
}

// The instructions copy their records; the applications' lists delete their
// own instructions.
TestSim::~TestSim() {
  for (EncodedInstruction* r : records) delete r;
  for (Instruction* i : loose) delete i;
}

SimpleSimulator::Application* TestSim::AddTestApplication(uint32_t n, const std::vector<std::pair<int, Pin>>& pins) {
  // The application id is its index in applications, so successive calls get ids 0, 1, and so on.
  Application* app = new Application(static_cast<long>(applications.size()));
  app->simulator = this;
  app->instructions = MakeChild<InstructionList>(this, this);
  for (uint32_t i = 0; i < n; ++i) {
    EncodedInstruction* r = NewRecord(static_cast<int>(i));
    for (const auto& p : pins) {
      // A pin applies only to the record with the same id. If several pins name one id, the last
      // one wins.
      if (p.first != static_cast<int>(i)) continue;
      r->isPinned = 1;
      r->pinRow = p.second.row;
      r->pinColumn = p.second.column;
    }
    records.push_back(r);
    app->instructions->instructions.push_back(new BareInstruction(r));
  }
  applications.push_back(app);
  return app;
}

OspreySubstrate* TestSim::BuildSubstrate() {
  ospreySubstrate = MakeChild<OspreySubstrate>(this, geometry.columns, geometry.rows, geometry.clusterColumns,
                                        geometry.clusterRows, geometry.domainColumns, geometry.domainRows);
  substrate = ospreySubstrate;
  for (uint32_t c = 0; c < geometry.TotalColumns(); ++c) {
    for (uint32_t r = 0; r < geometry.TotalRows(); ++r) {
      char name[32];
      // The name is built from column and row, so (1,0) is "element01-00", the name the
      // response-text test expects.
      std::snprintf(name, sizeof name, "element%02u-%02u", c, r);
      OspreyProcessingElement* pe = MakeChild<OspreyProcessingElement>(this, peOptions, name);
      pe->SetLocation(Location(c, r));
      pe->Simulator(this);
      ospreySubstrate->Set(Location(c, r), pe);
    }
  }
  UncachedProcessingElement* u = MakeChild<UncachedProcessingElement>(this, peOptions, "UncachedProcessingElement");
  // The uncached element sits at the maximum column and row, outside every grid position, and is
  // not stored with Set.
  u->SetLocation(Location(Location::MAX_COLUMN, Location::MAX_ROW));
  u->Simulator(this);
  ospreySubstrate->uncachedProcessingElement = u;
  return ospreySubstrate;
}

OspreyProcessingElement* TestSim::UncachedElement() {
  return ospreySubstrate != nullptr ? ospreySubstrate->uncachedProcessingElement : nullptr;
}

OspreyProcessingElement* TestSim::Element(uint32_t column, uint32_t row) const {
  return ospreySubstrate->GetProcessingElement(Location(column, row));
}

OspreyInstructionState* TestSim::Instance(Application* app, int id, uint32_t instanceNumber) {
  // id is the instruction's position in the application's list, and instanceNumber selects the
  // replica.
  return static_cast<OspreyInstructionState*>(GetOrAllocateInstructionInstance(
      app->instructions->instructions[static_cast<size_t>(id)], app->applicationID, instanceNumber));
}

OspreyInstructionState* Resident(TestSim& sim, Cycle placed, uint64_t fired) {
  // Every resident has record id 0 but its own record and instruction, so residents are distinct
  // instances. Their records and instructions are queued for TestSim's destructor.
  EncodedInstruction* r = NewRecord(0);
  sim.records.push_back(r);
  sim.loose.push_back(new BareInstruction(r));
  // The state is a child of the simulator, instance number 0 of its loose instruction.
  OspreyInstructionState* s = MakeChild<OspreyInstructionState>(&sim, sim.loose.back(), 0, &sim);
  s->lastPlacement = placed;
  s->lastExecuted = fired;
  return s;
}

}  // namespace placementtest
