// The steps of the detailed simulator that choose the coherence protocol:
// its statistics and options, and the store buffers and memory interfaces
// of each application.
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Util/Assert.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"

bool OspreySimulator::CoherenceModeBuilt(CoherenceMode mode) {
  if (mode == SIMPLE || mode == AGGRESSIVE || mode == DIRECTORY) return true;
  return mode == SHARING || mode == TRIVIAL || mode == NONE;
}

std::string OspreySimulator::BuiltCoherenceModes() {
  return "directory, sharing, simple, aggressive, trivial or none";
}

void OspreySimulator::CreateCoherenceComponents() {
  switch (coherenceMode) {
    case TRIVIAL: {
      TrivialCoherence::Stats* stats = new TrivialCoherence::Stats(this);
      coherenceStats = stats;
      coherenceOptions = new TrivialCoherence::Options(this);
      break;
    }
    case SHARING: {
      // Statistics before options, as every mode creates them; caches the
      // machine cannot build end the run here, naming the option.
      coherenceStats = new SharingCoherence::Stats(this);
      SharingCoherence::Options* options = new SharingCoherence::Options(this, true);
      options->RequireBuildableCaches();
      coherenceOptions = options;
      break;
    }
    case NONE:
      coherenceStats = nullptr;
      coherenceOptions = nullptr;
      break;
    case DIRECTORY: {
      // The statistics first, then the options, which choose the protocol;
      // the L2 banks follow the mesh.
      coherenceStats = new DirectoryCoherence::DCStats(this);
      DirectoryCoherence::DCOptions* options = new DirectoryCoherence::DCOptions(this);
      options->SetMesh(*this);
      coherenceOptions = options;
      break;
    }
    case AGGRESSIVE:
    case SIMPLE: {
      coherenceStats = new SimpleCoherence::Stats(this);
      SimpleCoherence::Options* options = new SimpleCoherence::Options(this, coherenceMode == AGGRESSIVE);
      options->RequireBuildableCaches();
      coherenceOptions = options;
      break;
    }
    default:
      NotBuilt("Coherence mode", coherenceType);
  }
}

// ---- Store buffers and memory interfaces ------------------------------------------------------------------

void OspreySimulator::BuildStoreBuffer(Application* application) {
  TRELLIS_ASSERT(application != nullptr);
  OspreyMemoryInterface* memoryInterface = new OspreyMemoryInterface(this, application, "MemoryInterface");
  memoryInterface->Reset();
  memoryInterface->OpenThread(0);
  application->memoryInterface = memoryInterface;
  application->AddStatContainer(memoryInterface);
  OspreySubstrate* grid = GetSubstrate();
  if (grid != nullptr && !grid->storeBuffers.empty() && !grid->storeBuffers[0].empty())
    grid->storeBuffers[0][0]->AddInterface(memoryInterface);
}

void OspreySimulator::ResetStoreBuffers() {
  OspreySubstrate* grid = GetSubstrate();
  if (grid == nullptr) return;
  for (uint32_t c = 0; c < substrateColumns; c++)
    for (uint32_t r = 0; r < substrateRows; r++) grid->GetStoreBuffer(Location(c, r))->Reset();
}

OspreyStoreBuffer* OspreySimulator::StoreBufferOfElement(const Location& elementLocation) {
  OspreySubstrate* grid = GetSubstrate();
  TRELLIS_ASSERT(grid != nullptr);
  return grid->GetStoreBuffer(grid->ProcessingElementLocationToStoreBufferLocation(elementLocation));
}
