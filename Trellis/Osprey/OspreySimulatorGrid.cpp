// The steps of the detailed simulator that build the grid: the
// interconnect, the substrate with its clusters, store buffers, switches,
// domains and elements, the coherence state of every store buffer, and the
// uncached element.
#include <cstring>
#include <string>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Detailed/Cluster/OspreyCluster.h"
#include "Trellis/Detailed/Cluster/UncachedOspreyCluster.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/Structure/OspreyDomain.h"
#include "Trellis/Detailed/Structure/OspreyDomainMonitor.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedOspreyDomain.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Util/Assert.h"
#include "Util/Regression.h"

namespace {
// "%s%02d-%02d": a name from a prefix and a position, column first; two
// digits at least, all digits of a larger number.
// Built by hand in one buffer and made a string once: thousands of names,
// and a formatted print costs more than the component it names.
char* AppendTwoDigitsAtLeast(char* out, uint32_t n) {
  // Below 100 the tens digit is written even when it is zero: 7 gives "07" and 42 gives "42".
  if (n < 100) {
    *out++ = static_cast<char>('0' + n / 10);
    *out++ = static_cast<char>('0' + n % 10);
    return out;
  }
  // Ten places hold any uint32_t, because its largest value, 4294967295, has ten digits.
  char digits[10];
  int k = 0;
  // Digits come out least significant first, so 123 is stored as '3','2','1' and the loop below
  // writes them back as "123".
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0) *out++ = digits[--k];
  // Returns the position just past the last digit, so the caller can keep appending from there.
  return out;
}

// N counts the literal's terminating null, so N - 1 is the length of the prefix; only character
// arrays bind to this parameter.
template <std::size_t N>
std::string GridName(const char (&prefix)[N], uint32_t column, uint32_t row) {
  // The prefix, two numbers of up to ten digits and the dash.
  char buffer[N - 1 + 21];
  // The prefix is copied without its null; the result is built from the pointer range, so no
  // terminator is needed.
  std::memcpy(buffer, prefix, N - 1);
  char* end = AppendTwoDigitsAtLeast(buffer + (N - 1), column);
  *end++ = '-';
  end = AppendTwoDigitsAtLeast(end, row);
  // For example, GridName("switch", 3, 12) gives "switch03-12", and column 150 with row 4 gives
  // "switch150-04".
  return std::string(buffer, end);
}
}  // namespace

// ---- Machine construction ---------------------------------------------------------------------------

OspreySubstrate* OspreySimulator::GetSubstrate() const { return static_cast<OspreySubstrate*>(substrate); }

// orb is held as a base pointer; the cast relies on BuildComponents having stored an
// OspreyInterconnect there.
OspreyInterconnect* OspreySimulator::GetInterconnect() const { return static_cast<OspreyInterconnect*>(orb); }

// This and the two methods below forward to the mesh made in BuildComponents; called before that,
// they fail the assertion.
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
  // The event carries three sizes: substrate columns and rows, cluster columns and rows, and
  // domain columns and rows.
  vis.WriteEvent(VisToolEvent::ConstRef(new TrellisGeometryEvent(Location(substrateColumns, substrateRows),
                                                                 Location(clusterColumns, clusterRows),
                                                                 Location(domainColumns, domainRows))));
}

// Order matters: the interconnect is made first, then the substrate, then the mesh; the placement
// strategy is initialised with the substrate before BuildSubstrate fills it in, and names are
// updated last, once every child exists.
void OspreySimulator::BuildComponents() {
  OspreyInterconnect* interconnect = MakeChild<OspreyInterconnect>(this, "orb");
  // orb must be set before BuildSubstrate, which hands it to the controller, the store buffers and
  // their coherence states.
  orb = interconnect;
  interconnect->simulator = this;

  OspreySubstrate* grid = MakeChild<OspreySubstrate>(this, substrateColumns, substrateRows, clusterColumns, clusterRows,
                                              domainColumns, domainRows);
  substrate = grid;
  // Runs after the substrate object exists but before the mesh or any cluster, domain or element
  // is made.
  RequireMachineFitsHost();
  substrateMesh.reset(new SubstrateMesh(grid));

  SetupPlacementStrategy();
  BuildSubstrate();

  // The substrate and the interconnect are linked to each other only once the whole grid is
  // filled.
  interconnect->SetSubstrate(grid);
  grid->SetInterconnect(interconnect);
  UpdateNames();
}

void OspreySimulator::BuildSubstrate() {
  OspreySubstrate* grid = GetSubstrate();
  OspreyInterconnect* interconnect = GetInterconnect();
  OspreyProcessingElement::Options* peOptions = processingElementOptions;
  OspreyStoreBuffer::Options* sbOptions = storeBufferOptions;

  // 1. The coherence controller, and 2. its links.
  coherenceController = coherenceMode->makeController != nullptr ? coherenceMode->makeController(*this) : nullptr;
  // The mode may give no controller; the substrate and the switches then receive null, and every
  // later call on the controller in this simulator checks for null first.
  grid->coherenceController = coherenceController;
  // The simulator, options, stats and orb are all set before Initialize runs.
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
      // A large machine takes a while to build: a recorded signal ends the
      // set-up between two parts.
      Regression::EndIfSignalled();
      const Location at(c, r);
      // Clusters are children of the simulator, while each store buffer and switch is a child of
      // its own cluster.
      OspreyCluster* cluster = MakeChild<OspreyCluster>(this, clusterOptions, GridName("cluster", c, r));
      grid->SetCluster(at, cluster);
      cluster->SetSubstrate(grid);
      if (coherenceController != nullptr) cluster->SetL2Cache(coherenceController);
      cluster->SetLocation(at);
      // Room for the clusterColumns * clusterRows domains that step 5 adds to this cluster.
      cluster->ReserveDomains(clusterColumns * clusterRows);

      OspreyStoreBuffer* storeBuffer = MakeChild<OspreyStoreBuffer>(cluster, sbOptions, GridName("storeBuffer", c, r));
      storeBuffer->SetSimulator(this);
      cluster->SetStoreBuffer(storeBuffer);
      storeBuffer->orb = interconnect;
      // The store buffer's location is given in element coordinates, converted from the cluster
      // position by the substrate.
      storeBuffer->location = grid->StoreBufferLocationToProcessingElementLocation(at);

      // Like the controller, a per-buffer state is optional; when it exists it is named "cache"
      // plus the position, for example "cache02-05".
      AbstractCoherence::StoreBufferState* state =
          coherenceMode->makeState != nullptr ? coherenceMode->makeState(*this, storeBuffer, GridName("cache", c, r))
                                              : nullptr;
      // Set even when null, so later checks such as the completion check can tell that this buffer
      // has no state.
      storeBuffer->coherence = state;
      if (state != nullptr) {
        state->storeBuffer = storeBuffer;
        state->orb = interconnect;
        state->SetOptions(coherenceOptions);
        state->SetStats(coherenceStats);
        state->Initialize();
      }
      grid->SetStoreBuffer(at, storeBuffer);

      OspreyNetworkSwitch* networkSwitch =
          MakeChild<OspreyNetworkSwitch>(cluster, switchOptions, GridName("switch", c, r));
      networkSwitch->ClusterLocation(at);
      networkSwitch->ReserveDomains(clusterColumns * clusterRows);
      grid->SetNetworkSwitch(at, networkSwitch);
      // The switch is given the controller even when there is none, in which case it receives
      // null.
      networkSwitch->SetL2DataCache(coherenceController);
      // Both the store-buffer port and the L1 port of the switch lead to the buffer's remote
      // input; the domains use its local input instead.
      networkSwitch->SetStoreBuffer(storeBuffer->remoteInput);
      networkSwitch->SetL1DataCache(storeBuffer->remoteInput);
      cluster->SetNetworkSwitch(networkSwitch);
    }
  }

  // The links between the states.
  if (coherenceMode->linkStates != nullptr) coherenceMode->linkStates(*this);

  // 4. The mesh, without wrap-around.
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      // Each switch's output is wired to the neighbour's input on the facing side, and edges are
      // left unwired; on a 4 by 4 grid, (0,0) gets only East and South, and (3,3) only West and
      // North.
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
      Regression::EndIfSignalled();
      const Location at(d, e);
      // Each domain's cluster is found by converting the domain position to a cluster position, so
      // the clusters from step 3 must already exist.
      OspreyCluster* cluster = grid->GetCluster(grid->DomainLocationToClusterLocation(at));
      OspreyDomain* domain = MakeChild<OspreyDomain>(cluster, domainOptions, GridName("domain", d, e));
      domain->SetCluster(cluster);
      // Room for the domainColumns * domainRows elements that step 6 adds.
      domain->ReserveProcessingElements(domainColumns * domainRows);
      cluster->AddDomain(domain);
      domain->SetLocation(at);
      domain->simulator = this;
      OspreyNetworkSwitch* networkSwitch = cluster->GetNetworkSwitch();
      networkSwitch->AddDomain(domain);
      // Traffic from the domain to the network goes into the switch input for this domain, looked
      // up only after AddDomain has registered the domain with the switch.
      domain->toNetworkSwitchTrafficDst = networkSwitch->GetDomainInput(at);
      domain->toStoreBufferTrafficDst = cluster->GetStoreBuffer()->localInput;
      grid->SetDomain(at, domain);
    }
  }

  // 6. Processing elements.
  for (uint32_t x = 0; x < grid->totalColumns; x++) {
    for (uint32_t y = 0; y < grid->totalRows; y++) {
      Regression::EndIfSignalled();
      const Location at(x, y);
      // Elements are placed by converting their position to a domain position, and they are made
      // children of that domain.
      OspreyDomain* domain = grid->GetDomain(grid->ProcessingElementLocationToDomainLocation(at));
      OspreyProcessingElement* pe = MakeChild<OspreyProcessingElement>(domain, peOptions, GridName("element", x, y));
      pe->Domain(domain);
      pe->AttachSimulator(this, this);
      pe->SetLocation(at);
      pe->domainLocation = domain->GetLocation();
      // The element's switch is found through its store-buffer position, so every element of a
      // cluster shares that cluster's switch.
      pe->networkSwitch = grid->GetNetworkSwitch(grid->ProcessingElementLocationToStoreBufferLocation(at));
      domain->AddProcessingElement(pe);
      grid->Set(at, pe);
    }
  }

  // 7. The domain monitor.
  OspreyDomainMonitor* monitor = MakeChild<OspreyDomainMonitor>(this, "DomainMonitor");
  monitor->SetSubstrate(grid);
  grid->ospreyDomainMonitor = monitor;

  // 8. The holders of instances not yet placed.
  BuildUncached();
}

// These parts stand outside the grid: they are never registered with the mesh, the switches or the
// store buffers, and the element is given only orb.
void OspreySimulator::BuildUncached() {
  OspreySubstrate* grid = GetSubstrate();
  UncachedOspreyCluster* cluster = MakeChild<UncachedOspreyCluster>(this, clusterOptions, "UncachedCluster");
  grid->uncachedCluster = cluster;
  // No name is passed to the uncached domain, unlike the other parts.
  UncachedOspreyDomain* domain = MakeChild<UncachedOspreyDomain>(cluster, domainOptions);
  domain->SetCluster(cluster);
  grid->uncachedDomain = domain;
  UncachedProcessingElement* pe = MakeChild<UncachedProcessingElement>(
      domain, processingElementOptions, "UncachedProcessingElement");
  grid->uncachedProcessingElement = pe;
  pe->AttachSimulator(this, this);
  pe->Domain(domain);
  pe->orb = orb;
}
