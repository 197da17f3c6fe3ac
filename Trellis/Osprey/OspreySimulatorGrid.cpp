// The steps of the detailed simulator that build the grid: the
// interconnect, the substrate with its clusters, store buffers, switches,
// domains and elements, the coherence state of every store buffer, and the
// uncached element.
#include <cstring>
#include <string>
#include <vector>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreyDomainMonitor.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"
#include "Trellis/Detailed/Cluster/UncachedOspreyCluster.h"
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/SharingCoherence/SharingController.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"

namespace {
// "%s%02d-%02d": a name from a prefix and a position, column first; two
// digits at least, all digits of a larger number.
// Built by hand in one buffer and made a string once: thousands of names,
// and a formatted print costs more than the component it names.
char* AppendTwoDigitsAtLeast(char* out, uint32_t n) {
  if (n < 100) {
    *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
  }
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0) *out++ = digits[--k];
  return out;
}

template <std::size_t N>
std::string GridName(const char (&prefix)[N], uint32_t column, uint32_t row) {
  // The prefix, two numbers of up to ten digits and the dash.
  char buffer[N - 1 + 21];
  std::memcpy(buffer, prefix, N - 1);
  char* end = AppendTwoDigitsAtLeast(buffer + (N - 1), column);
  *end++ = '-';
  end = AppendTwoDigitsAtLeast(end, row);
  return std::string(buffer, end);
}
}  // namespace

// ---- Machine construction ---------------------------------------------------------------------------

OspreySubstrate* OspreySimulator::GetSubstrate() const { return static_cast<OspreySubstrate*>(substrate); }

OspreyInterconnect* OspreySimulator::GetInterconnect() const { return static_cast<OspreyInterconnect*>(orb); }

Location OspreySimulator::ClusterToElement(const Location& cluster) const {
  TRELLIS_ASSERT(substrateMesh != nullptr);
  return substrateMesh->ClusterToElement(cluster);
}

Location OspreySimulator::ElementToCluster(const Location& element) const {
  TRELLIS_ASSERT(substrateMesh != nullptr);
  return substrateMesh->ElementToCluster(element);
}

InputPort* OspreySimulator::L2Input(const Location& cluster) const {
  TRELLIS_ASSERT(substrateMesh != nullptr);
  return substrateMesh->L2Input(cluster);
}

void OspreySimulator::OpenOutputFiles() {
  // The geometry is the first record of every trace.
  vis.InitializeForWrite();
  vis.WriteEvent(VisToolEvent::ConstRef(new TrellisGeometryEvent(Location(substrateColumns, substrateRows),
                                                                 Location(clusterColumns, clusterRows),
                                                                 Location(domainColumns, domainRows))));
}

void OspreySimulator::BuildComponents() {
  OspreyInterconnect* interconnect = new OspreyInterconnect(this, "orb");
  orb = interconnect;
  interconnect->simulator = this;

  OspreySubstrate* grid = new OspreySubstrate(this, substrateColumns, substrateRows, clusterColumns, clusterRows,
                                              domainColumns, domainRows);
  substrate = grid;
  substrateMesh.reset(new SubstrateMesh(grid));

  SetupPlacementStrategy();
  BuildSubstrate();

  interconnect->SetSubstrate(grid);
  grid->SetInterconnect(interconnect);
  UpdateNames();
}

void OspreySimulator::BuildSubstrate() {
  OspreySubstrate* grid = GetSubstrate();
  OspreyInterconnect* interconnect = GetInterconnect();
  OspreyProcessingElement::Options* peOptions = processingElementOptions;
  OspreyStoreBuffer::Options* sbOptions = storeBufferOptions;

  // 1. The coherence controller.
  TrivialCoherence::Controller* trivialController = nullptr;
  SharingCoherence::Controller* sharingController = nullptr;
  SimpleCoherence::Controller* simpleController = nullptr;
  DirectoryCoherence::DCCoherenceMonitor* directoryMonitor = nullptr;
  DirectoryCoherence::DCController* directoryController = nullptr;
  std::vector<std::vector<SimpleCoherence::StoreBufferState*>> simpleStates(
      substrateColumns, std::vector<SimpleCoherence::StoreBufferState*>(substrateRows, nullptr));
  switch (coherenceMode) {
    case TRIVIAL:
      trivialController = new TrivialCoherence::Controller(this, "TrivialCoherence::Controller");
      coherenceController = trivialController;
      break;
    case SHARING:
      sharingController = new SharingCoherence::Controller(this, "SharingCoherenceController");
      sharingController->SetMesh(this);
      coherenceController = sharingController;
      break;
    case SIMPLE:
    case AGGRESSIVE:
      simpleController = new SimpleCoherence::Controller(this, "SimpleCoherenceController");
      simpleController->SetMesh(this);
      coherenceController = simpleController;
      break;
    case NONE:
      coherenceController = nullptr;
      break;
    case DIRECTORY:
      // The monitor checks nothing unless a protocol's checks are added.
      directoryMonitor = new DirectoryCoherence::DCCoherenceMonitor(this, "CoherenceMonitor");
      directoryController = new DirectoryCoherence::DCController(
          this, static_cast<DirectoryCoherence::DCOptions*>(coherenceOptions), directoryMonitor, "DirController");
      directoryController->DCComponent::SetSimulator(this);
      directoryController->SetMesh(this);
      directoryMonitor->SetController(directoryController);
      coherenceController = directoryController;
      break;
    case ILLEGAL:
      SIM_CRASH("Illegal coherence type: %s.", coherenceType.c_str());
    default:
      NotBuilt("Coherence mode", coherenceType);
  }
  grid->coherenceController = coherenceController;

  // 2. Its links.
  if (coherenceController != nullptr) {
    coherenceController->SetSimulator(this);
    coherenceController->SetOptions(coherenceOptions);
    coherenceController->SetStats(coherenceStats);
    coherenceController->orb = interconnect;
    coherenceController->Initialize();
  }

  // 3. Clusters with their store buffers, coherence states and switches.
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      const Location at(c, r);
      OspreyCluster* cluster = new OspreyCluster(this, clusterOptions, GridName("cluster", c, r));
      grid->SetCluster(at, cluster);
      cluster->SetSubstrate(grid);
      if (coherenceController != nullptr) cluster->SetL2Cache(coherenceController);
      cluster->SetLocation(at);
      cluster->ReserveDomains(clusterColumns * clusterRows);

      OspreyStoreBuffer* storeBuffer = new OspreyStoreBuffer(cluster, sbOptions, GridName("storeBuffer", c, r));
      storeBuffer->SetSimulator(this);
      cluster->SetStoreBuffer(storeBuffer);
      storeBuffer->orb = interconnect;
      storeBuffer->location = grid->StoreBufferLocationToProcessingElementLocation(at);

      AbstractCoherence::StoreBufferState* state = nullptr;
      switch (coherenceMode) {
        case TRIVIAL:
          state = new TrivialCoherence::StoreBufferState(storeBuffer, trivialController, GridName("cache", c, r));
          break;
        case SHARING: {
          SharingCoherence::StoreBufferState* sharingState = new SharingCoherence::StoreBufferState(
              storeBuffer, sharingController, static_cast<SharingCoherence::Options*>(coherenceOptions),
              static_cast<SharingCoherence::Stats*>(coherenceStats), GridName("cache", c, r));
          sharingState->SetSimulator(this);
          state = sharingState;
          break;
        }
        case SIMPLE:
        case AGGRESSIVE:
          simpleStates[c][r] = new SimpleCoherence::StoreBufferState(storeBuffer, simpleController, GridName("cache", c, r));
          state = simpleStates[c][r];
          break;
        case DIRECTORY: {
          DirectoryCoherence::DCStoreBufferState* agent =
              new DirectoryCoherence::DCStoreBufferState(storeBuffer, *directoryController, GridName("cache", c, r));
          directoryMonitor->AddSBState(agent);
          state = agent;
          break;
        }
        case NONE:
          break;
        case ILLEGAL:
          SIM_CRASH("Illegal coherence type: %s.", coherenceType.c_str());
        default:
          NotBuilt("Coherence mode", coherenceType);
      }
      storeBuffer->coherence = state;
      if (state != nullptr) {
        state->storeBuffer = storeBuffer;
        state->orb = interconnect;
        if (coherenceMode != SHARING) {
          state->SetOptions(coherenceOptions);
          state->SetStats(coherenceStats);
        }
        state->Initialize();
      }
      grid->SetStoreBuffer(at, storeBuffer);

      OspreyNetworkSwitch* networkSwitch =
          new OspreyNetworkSwitch(cluster, switchOptions, GridName("switch", c, r));
      networkSwitch->ClusterLocation(at);
      networkSwitch->ReserveDomains(clusterColumns * clusterRows);
      grid->SetNetworkSwitch(at, networkSwitch);
      networkSwitch->SetL2DataCache(coherenceController);
      networkSwitch->SetStoreBuffer(storeBuffer->remoteInput);
      networkSwitch->SetL1DataCache(storeBuffer->remoteInput);
      cluster->SetNetworkSwitch(networkSwitch);
    }
  }

  // The simple protocol's neighbours, none at the border.
  if (simpleController != nullptr) {
    for (uint32_t c = 0; c < substrateColumns; c++) {
      for (uint32_t r = 0; r < substrateRows; r++) {
        SimpleCoherence::StoreBufferState* s = simpleStates[c][r];
        s->north = r > 0 ? simpleStates[c][r - 1] : nullptr;
        s->south = r + 1 < substrateRows ? simpleStates[c][r + 1] : nullptr;
        s->east = c + 1 < substrateColumns ? simpleStates[c + 1][r] : nullptr;
        s->west = c > 0 ? simpleStates[c - 1][r] : nullptr;
      }
    }
  }

  // 4. The mesh, without wrap-around.
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      OspreyNetworkSwitch* s = grid->GetNetworkSwitch(Location(c, r));
      if (c > 0) s->SetSwitch(West, grid->GetNetworkSwitch(Location(c - 1, r))->GetSwitchInput(East));
      if (r > 0) s->SetSwitch(North, grid->GetNetworkSwitch(Location(c, r - 1))->GetSwitchInput(South));
      if (c + 1 < substrateColumns)
        s->SetSwitch(East, grid->GetNetworkSwitch(Location(c + 1, r))->GetSwitchInput(West));
      if (r + 1 < substrateRows)
        s->SetSwitch(South, grid->GetNetworkSwitch(Location(c, r + 1))->GetSwitchInput(North));
    }
  }

  // 5. Domains.
  for (uint32_t d = 0; d < grid->DomainGridColumns(); d++) {
    for (uint32_t e = 0; e < grid->DomainGridRows(); e++) {
      const Location at(d, e);
      OspreyCluster* cluster = grid->GetCluster(grid->DomainLocationToClusterLocation(at));
      OspreyDomain* domain = new OspreyDomain(cluster, domainOptions, GridName("domain", d, e));
      domain->SetCluster(cluster);
      domain->ReserveProcessingElements(domainColumns * domainRows);
      cluster->AddDomain(domain);
      domain->SetLocation(at);
      domain->simulator = this;
      OspreyNetworkSwitch* networkSwitch = cluster->GetNetworkSwitch();
      networkSwitch->AddDomain(domain);
      domain->toNetworkSwitchTrafficDst = networkSwitch->GetDomainInput(at);
      domain->toStoreBufferTrafficDst = cluster->GetStoreBuffer()->localInput;
      grid->SetDomain(at, domain);
    }
  }

  // 6. Processing elements.
  for (uint32_t x = 0; x < grid->totalColumns; x++) {
    for (uint32_t y = 0; y < grid->totalRows; y++) {
      const Location at(x, y);
      OspreyDomain* domain = grid->GetDomain(grid->ProcessingElementLocationToDomainLocation(at));
      OspreyProcessingElement* pe = new OspreyProcessingElement(domain, peOptions, GridName("element", x, y));
      pe->Domain(domain);
      pe->AttachSimulator(this, this);
      pe->SetLocation(at);
      pe->domainLocation = domain->GetLocation();
      pe->networkSwitch = grid->GetNetworkSwitch(grid->ProcessingElementLocationToStoreBufferLocation(at));
      domain->AddProcessingElement(pe);
      grid->Set(at, pe);
    }
  }

  // 7. The domain monitor.
  OspreyDomainMonitor* monitor = new OspreyDomainMonitor(this, "DomainMonitor");
  monitor->SetSubstrate(grid);
  grid->ospreyDomainMonitor = monitor;

  // 8. The holders of instances not yet placed.
  BuildUncached();
}

void OspreySimulator::BuildUncached() {
  OspreySubstrate* grid = GetSubstrate();
  UncachedOspreyCluster* cluster = new UncachedOspreyCluster(this, clusterOptions, "UncachedCluster");
  grid->uncachedCluster = cluster;
  UncachedOspreyDomain* domain = new UncachedOspreyDomain(cluster, domainOptions);
  domain->SetCluster(cluster);
  grid->uncachedDomain = domain;
  UncachedProcessingElement* pe = new UncachedProcessingElement(
      domain, processingElementOptions, "UncachedProcessingElement");
  grid->uncachedProcessingElement = pe;
  pe->AttachSimulator(this, this);
  pe->Domain(domain);
  pe->orb = orb;
}
