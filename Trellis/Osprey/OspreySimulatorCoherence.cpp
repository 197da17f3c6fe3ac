// The steps of the detailed simulator that choose the coherence protocol:
// the table of coherence modes (each mode's statistics and options, its
// controller and its store buffers' states), and the store buffers and
// memory interfaces of each application.
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/SharingCoherence/SharingController.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- The coherence modes ------------------------------------------------------------------------------------

namespace {
// The simple and aggressive modes share a protocol.
template <bool aggressive>
void SimpleModeStatsAndOptions(OspreySimulator& sim) {
  // Every mode makes its statistics before its options. The template flag only reaches the
  // options' constructor, so the simple and aggressive modes share one statistics type and one
  // controller.
  sim.coherenceStats = MakeChild<SimpleCoherence::Stats>(&sim);
  SimpleCoherence::Options* options = MakeChild<SimpleCoherence::Options>(&sim, aggressive);
  // Caches the machine cannot build end the run here, naming the option.
  options->RequireBuildableCaches();
  sim.coherenceOptions = options;
}

// The simulator passes itself as the mesh, since it implements CoherenceMesh: the grid's size
// comes from the options and the rest from the substrate once it is built.
AbstractCoherence::Controller* SimpleModeController(OspreySimulator& sim) {
  SimpleCoherence::Controller* controller = MakeChild<SimpleCoherence::Controller>(&sim, "SimpleCoherenceController");
  controller->SetMesh(&sim);
  return controller;
}

AbstractCoherence::StoreBufferState* SimpleModeState(OspreySimulator& sim, OspreyStoreBuffer* storeBuffer,
                                                     const std::string& name) {
  // The state is a child of its store buffer, not of the simulator. The cast holds because
  // makeController runs before any store buffer exists, so coherenceController is the controller
  // that SimpleModeController made.
  return MakeChild<SimpleCoherence::StoreBufferState>(
      storeBuffer, static_cast<SimpleCoherence::Controller*>(sim.coherenceController), name);
}

// The simple protocol's neighbours, none at the border.
void SimpleModeLinks(OspreySimulator& sim) {
  // linkStates runs only after every store buffer and its state exist, so at() finds a built
  // SimpleCoherence state behind each store buffer's coherence field at every grid location.
  OspreySubstrate* grid = sim.GetSubstrate();
  const uint32_t columns = sim.substrateColumns, rows = sim.substrateRows;
  auto at = [grid](uint32_t c, uint32_t r) {
    return static_cast<SimpleCoherence::StoreBufferState*>(grid->GetStoreBuffer(Location(c, r))->coherence);
  };
  for (uint32_t c = 0; c < columns; c++) {
    for (uint32_t r = 0; r < rows; r++) {
      SimpleCoherence::StoreBufferState* s = at(c, r);
      // Row 0 is the north edge and column 0 the west edge. For example, on a grid of 4 columns
      // and 3 rows, the state at (3, 2) gets north (3, 1) and west (2, 2), with no south or east
      // neighbour.
      s->north = r > 0 ? at(c, r - 1) : nullptr;
      s->south = r + 1 < rows ? at(c, r + 1) : nullptr;
      s->east = c + 1 < columns ? at(c + 1, r) : nullptr;
      s->west = c > 0 ? at(c - 1, r) : nullptr;
    }
  }
}

// Each mode makes its statistics first, then its options, as children of
// the simulator; a null entry builds nothing.
const OspreySimulator::CoherenceModeRow kCoherenceModes[] = {
    {"directory",
     [](OspreySimulator& sim) {
       // The options choose the protocol; the L2 banks follow the mesh.
       sim.coherenceStats = MakeChild<DirectoryCoherence::DCStats>(&sim);
       DirectoryCoherence::DCOptions* options = MakeChild<DirectoryCoherence::DCOptions>(&sim);
       options->SetMesh(sim);
       sim.coherenceOptions = options;
     },
     [](OspreySimulator& sim) -> AbstractCoherence::Controller* {
       // The monitor checks nothing unless a protocol's checks are added.
       DirectoryCoherence::DCCoherenceMonitor* monitor = MakeChild<DirectoryCoherence::DCCoherenceMonitor>(&sim, "CoherenceMonitor");
       // The monitor is built first because the controller's constructor takes it. The link back
       // from the monitor to the controller is set once the controller exists, closing the loop
       // between them.
       DirectoryCoherence::DCController* controller = MakeChild<DirectoryCoherence::DCController>(
           &sim, static_cast<DirectoryCoherence::DCOptions*>(sim.coherenceOptions), monitor, "DirController");
       // The qualified call runs DCComponent's own SetSimulator, with no virtual dispatch,
       // whichever other bases the controller has.
       controller->DCComponent::SetSimulator(&sim);
       controller->SetMesh(&sim);
       monitor->SetController(controller);
       return controller;
     },
     [](OspreySimulator& sim, OspreyStoreBuffer* storeBuffer, const std::string& name)
         -> AbstractCoherence::StoreBufferState* {
       // This is the controller the row's second entry made, since makeController runs before any
       // store buffer's state.
       DirectoryCoherence::DCController* controller =
           static_cast<DirectoryCoherence::DCController*>(sim.coherenceController);
       DirectoryCoherence::DCStoreBufferState* agent =
           MakeChild<DirectoryCoherence::DCStoreBufferState>(storeBuffer, *controller, name);
       // Each directory state is registered with the monitor as it is made, so the monitor holds
       // the state of every store buffer in the grid.
       controller->GetMonitor()->AddSBState(agent);
       return agent;
     },
     nullptr},
    {"trivial",
     [](OspreySimulator& sim) {
       // Unlike the simple and sharing modes, the trivial options are not checked for buildable
       // caches.
       sim.coherenceStats = MakeChild<TrivialCoherence::Stats>(&sim);
       sim.coherenceOptions = MakeChild<TrivialCoherence::Options>(&sim);
     },
     [](OspreySimulator& sim) -> AbstractCoherence::Controller* {
       // Unlike the other modes' controllers, this one is given no mesh here.
       return MakeChild<TrivialCoherence::Controller>(&sim, "TrivialCoherence::Controller");
     },
     [](OspreySimulator& sim, OspreyStoreBuffer* storeBuffer, const std::string& name)
         -> AbstractCoherence::StoreBufferState* {
       return MakeChild<TrivialCoherence::StoreBufferState>(
           storeBuffer, static_cast<TrivialCoherence::Controller*>(sim.coherenceController), name);
     },
     nullptr},
    {"aggressive", &SimpleModeStatsAndOptions<true>, &SimpleModeController, &SimpleModeState, &SimpleModeLinks},
    {"sharing",
     [](OspreySimulator& sim) {
       sim.coherenceStats = MakeChild<SharingCoherence::Stats>(&sim);
       SharingCoherence::Options* options = MakeChild<SharingCoherence::Options>(&sim, true);
       options->RequireBuildableCaches();
       sim.coherenceOptions = options;
     },
     [](OspreySimulator& sim) -> AbstractCoherence::Controller* {
       SharingCoherence::Controller* controller = MakeChild<SharingCoherence::Controller>(&sim, "SharingCoherenceController");
       controller->SetMesh(&sim);
       return controller;
     },
     [](OspreySimulator& sim, OspreyStoreBuffer* storeBuffer, const std::string& name)
         -> AbstractCoherence::StoreBufferState* {
       // Only the sharing state takes the options and statistics at construction, cast back from
       // the abstract members its own row set at Initialize. The simulator is given to it
       // afterwards.
       SharingCoherence::StoreBufferState* state = MakeChild<SharingCoherence::StoreBufferState>(
           storeBuffer, sim.coherenceController, static_cast<SharingCoherence::Options*>(sim.coherenceOptions),
           static_cast<SharingCoherence::Stats*>(sim.coherenceStats), name);
       state->SetSimulator(&sim);
       return state;
     },
     nullptr},
    {"simple", &SimpleModeStatsAndOptions<false>, &SimpleModeController, &SimpleModeState, &SimpleModeLinks},
    // No protocol: no statistics, options, controller or states.
    {"none", nullptr, nullptr, nullptr, nullptr},
};
}  // namespace

void OspreySimulator::ChooseCoherenceMode() {
  // Cleared first, so a name that matches no row leaves it null and the check below ends the run.
  coherenceMode = nullptr;
  // The table's names are distinct, so at most one row matches.
  for (const CoherenceModeRow& row : kCoherenceModes)
    if (coherenceType == row.name) coherenceMode = &row;
  if (coherenceMode == nullptr) SIM_CRASH("Illegal coherence type: %s.", coherenceType.c_str());
  // Mode "none" has a null entry here, so coherenceStats and coherenceOptions are not assigned at
  // all.
  if (coherenceMode->makeStatsAndOptions != nullptr) coherenceMode->makeStatsAndOptions(*this);
}

// ---- Store buffers and memory interfaces ------------------------------------------------------------------

void OspreySimulator::BuildStoreBuffer(Application* application) {
  TRELLIS_ASSERT(application != nullptr);
  // The memory interface is a child of the simulator, not of the application. It is reset and its
  // thread 0 opened before the application receives it and gathers its statistics.
  OspreyMemoryInterface* memoryInterface = MakeChild<OspreyMemoryInterface>(this, application, "MemoryInterface");
  memoryInterface->Reset();
  memoryInterface->OpenThread(0);
  application->memoryInterface = memoryInterface;
  application->AddStatContainer(memoryInterface);
  // With no substrate yet, or one without store buffers, the interface is attached to no store
  // buffer. Otherwise only storeBuffers[0][0] gets it, and the nested emptiness checks guard that
  // indexing.
  OspreySubstrate* grid = GetSubstrate();
  if (grid != nullptr && !grid->storeBuffers.empty() && !grid->storeBuffers[0].empty())
    grid->storeBuffers[0][0]->AddInterface(memoryInterface);
}

void OspreySimulator::ResetStoreBuffers() {
  OspreySubstrate* grid = GetSubstrate();
  // Before the substrate is built there is nothing to reset. After that, every location of the
  // option-given substrateColumns × substrateRows grid is dereferenced, so the substrate must hold
  // a store buffer at each one.
  if (grid == nullptr) return;
  for (uint32_t c = 0; c < substrateColumns; c++)
    for (uint32_t r = 0; r < substrateRows; r++) grid->GetStoreBuffer(Location(c, r))->Reset();
}
