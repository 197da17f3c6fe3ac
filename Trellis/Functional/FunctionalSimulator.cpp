// The definitions of FunctionalSimulator.h. glider's simulator.
#include "Trellis/Functional/FunctionalSimulator.h"

#include "Core/CommandLineOption.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Functional/FunctionalInterconnect.h"
#include "Trellis/Functional/FunctionalMemoryInterface.h"
#include "Trellis/Functional/FunctionalProcessingElement.h"
#include "Trellis/Functional/FunctionalStoreBuffer.h"
#include "Trellis/Functional/FunctionalSubstrate.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"

// slowStoreBuffer defaults to false, so store buffers perform requests within the call that
// delivers them unless the option is set.
FunctionalSimulator::FunctionalSimulator(OptionSet& options, const std::string& name)
    : SimpleSimulator(options, name), slowStoreBuffer(false) {
  AddOption(&slowStoreBuffer, "slowStoreBuffer", false);
  // The profile the base simulator builds when profiling is on.
  profileFactory = &Profile::NewExecutionProfile;
}

FunctionalSimulator::~FunctionalSimulator() {}

// Creates the interconnect and the grid, links each to the other, and then updates the names. The
// grid is still empty here, so SetInterconnect reaches no element; SetupApplications gives each
// element the interconnect itself.
void FunctionalSimulator::BuildComponents() {
  FunctionalInterconnect* interconnect = MakeChild<FunctionalInterconnect>(this, "orb");
  orb = interconnect;
  interconnect->simulator = this;
  FunctionalSubstrate* grid = MakeChild<FunctionalSubstrate>(this);
  substrate = grid;
  interconnect->SetSubstrate(grid);
  grid->SetInterconnect(interconnect);
  UpdateNames();
}

// Builds the application's store buffer at column asid, row 0, with its memory interface as a
// child at the same location. SetInterface also points the interface back at the store buffer, so
// both links exist before the application's pointers are filled in.
void FunctionalSimulator::BuildStoreBuffer(Application* application) {
  TRELLIS_ASSERT(application != nullptr);
  FunctionalStoreBuffer* storeBuffer = MakeChild<FunctionalStoreBuffer>(this, "storeBuffer");
  storeBuffer->SetSimulator(this);
  storeBuffer->location = Location(static_cast<unsigned>(application->applicationID), 0);
  FunctionalMemoryInterface* memoryInterface = MakeChild<FunctionalMemoryInterface>(storeBuffer, application);
  memoryInterface->storeBuffer = storeBuffer;
  memoryInterface->location = storeBuffer->location;
  storeBuffer->SetInterface(memoryInterface);
  application->storeBuffer = storeBuffer;
  application->memoryInterface = memoryInterface;
}

// Needs BuildStoreBuffer to have run for this application, and BuildComponents to have set orb, so
// that the store buffer can send its answers.
void FunctionalSimulator::AddApplication(Application* application) {
  TRELLIS_ASSERT(application != nullptr && application->storeBuffer != nullptr);
  application->storeBuffer->orb = orb;
}

// Creates one element per static instruction. For example, application j with three instructions
// gets elements at (j,0), (j,1) and (j,2), and the grid grows to fit each Set.
void FunctionalSimulator::SetupApplications() {
  FunctionalSubstrate* grid = GetSubstrate();
  TRELLIS_ASSERT(grid != nullptr);
  for (std::size_t j = 0; j < applications.size(); j++) {
    const std::size_t count = applications[j]->instructions->instructions.size();
    for (std::size_t i = 0; i < count; i++) {
      FunctionalProcessingElement* pe = MakeChild<FunctionalProcessingElement>(this, "FunctionalProcessingElement");
      pe->Simulator(this);
      pe->SetLocation(Location(static_cast<unsigned>(j), static_cast<unsigned>(i)));
      grid->Set(pe->location, pe);
      pe->orb = orb;
    }
  }
}

void FunctionalSimulator::ResetStoreBuffers() {
  // Applications whose store buffer was never built are skipped.
  for (Application* application : applications)
    if (application->storeBuffer != nullptr) application->storeBuffer->Reset();
}

// The cast holds because BuildComponents stores a FunctionalSubstrate in substrate and a
// FunctionalInterconnect in orb.
FunctionalSubstrate* FunctionalSimulator::GetSubstrate() const { return static_cast<FunctionalSubstrate*>(substrate); }

FunctionalInterconnect* FunctionalSimulator::GetInterconnect() const {
  return static_cast<FunctionalInterconnect*>(orb);
}
