// The steps of the detailed simulator that build, wire and consult the
// machine's parts: the shared option components, the coherence protocol,
// the placement strategy, the grid, the store buffers and memory interfaces,
// and the services the parts ask of the simulator.
#include <cstdio>
#include <string>
#include <vector>

#include "Trellis/Coherence/AbstractCoherence.h"
#include "Trellis/Coherence/OspreyMemoryInterface.h"
#include "Trellis/Coherence/OspreyStoreBuffer.h"
#include "Trellis/Coherence/TrivialCoherence.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Memory/ThreadMemoryInterface.h"
#include "Trellis/Detailed/OspreyCluster.h"
#include "Trellis/Detailed/OspreyClusterOptions.h"
#include "Trellis/Detailed/OspreyDomain.h"
#include "Trellis/Detailed/OspreyDomainMonitor.h"
#include "Trellis/Detailed/OspreyFineStats.h"
#include "Trellis/Detailed/OspreyInstructionState.h"
#include "Trellis/Osprey/OspreyInterconnect.h"
#include "Trellis/Detailed/OspreyNetworkDirection.h"
#include "Trellis/Detailed/OspreyNetworkSwitch.h"
#include "Trellis/Detailed/OspreyProcessingElement.h"
#include "Trellis/Osprey/OspreySimulator.h"
#include "Trellis/Detailed/OspreySubstrate.h"
#include "Trellis/Network/OspreyNetworkSwitchOptions.h"
#include "Trellis/Placement/OspreyPlacementStrategy.h"
#include "Trellis/Placement/TrivialPlacementStrategy.h"
#include "Util/Assert.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

#include "Trellis/Detailed/UncachedOspreyCluster.h"
#include "Trellis/Detailed/UncachedOspreyDomain.h"
#include "Trellis/Detailed/UncachedProcessingElement.h"
// The simple protocol (modes "simple" and "aggressive"): wired below, on
// once its store-buffer state and controller are in the tree.
#include "Trellis/Coherence/SimpleCoherence.h"
#include "Trellis/SharingCoherence/SharingController.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCController.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DCStats.h"
#include "Trellis/DirectoryCoherence/DCStoreBufferState.h"
#include "Trellis/Placement/ComboPlacement.h"
#include "Trellis/Placement/FilePlacement.h"
#include "Trellis/Placement/HandPlacement.h"
#include "Trellis/Placement/NewDfsPlacement.h"
#include "Trellis/Placement/NewStripePlacement.h"
#include "Trellis/Placement/RandomPlacement.h"
#include "Trellis/Placement/SimplePlacement.h"
#include "Trellis/Placement/ExpPlacement4.h"
#include "Trellis/Placement/ExpPlacement5.h"
#include "Trellis/Placement/ExpPlacement6.h"
#include "Trellis/Placement/LayoutAnnealer.h"
#include "Trellis/Profile/Profile.h"

namespace {
// "%s%02d-%02d": a name from a prefix and a position, column first; two
// digits at least, all digits of a larger number.
// Built by hand: thousands of names, and a formatted print costs more than
// the component it names.
void AppendTwoDigitsAtLeast(std::string& s, uint32_t n) {
  char digits[10];
  int k = 0;
  do {
    digits[k++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  if (k < 2) digits[k++] = '0';
  while (k > 0) s.push_back(digits[--k]);
}

std::string GridName(const char* prefix, uint32_t column, uint32_t row) {
  std::string name(prefix);
  name.reserve(name.size() + 8);
  AppendTwoDigitsAtLeast(name, column);
  name.push_back('-');
  AppendTwoDigitsAtLeast(name, row);
  return name;
}

[[noreturn]] void NotBuilt(const char* what, const std::string& name) {
  SIM_CRASH("%s \"%s\" is not built yet", what, name.c_str());
}
}  // namespace

// ---- The parts' children of the simulator -----------------------------------------------------

void OspreySimulator::CreateFineStats() { fineStats = new OspreyFineStats(this); }

void OspreySimulator::CollectFineStats() { fineStats->Collect(); }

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
    case SHARING:
      // Statistics before options, as every mode creates them.
      coherenceStats = new SharingCoherence::Stats(this);
      coherenceOptions = new SharingCoherence::Options(this, true);
      break;
    case NONE:
      coherenceStats = nullptr;
      coherenceOptions = nullptr;
      break;
    case DIRECTORY:
      // The statistics first, then the options, which choose the protocol.
      coherenceStats = new DirectoryCoherence::DCStats(this);
      coherenceOptions = new DirectoryCoherence::DCOptions(this);
      break;
    case AGGRESSIVE:
    case SIMPLE:
      coherenceStats = new SimpleCoherence::Stats(this);
      coherenceOptions = new SimpleCoherence::Options(this, coherenceMode == AGGRESSIVE);
      break;
    default:
      NotBuilt("Coherence mode", coherenceType);
  }
}

void OspreySimulator::CreateSharedOptions() {
  processingElementOptions = new OspreyProcessingElement::Options(this);
  domainOptions = new OspreyDomain::OspreyDomainOptions(this);
  clusterOptions = new OspreyClusterOptions(this, "cluster");
  switchOptions = new OspreyNetworkSwitchOptions(this);
  storeBufferOptions = new OspreyStoreBuffer::Options(this, "storeBuffer");
}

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
      simpleController->SetGrid(this);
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
      directoryController->DCComponent::SetSimulator(this, this);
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
        case SHARING:
          state = new SharingCoherence::StoreBufferState(
              storeBuffer, sharingController, static_cast<SharingCoherence::Options*>(coherenceOptions),
              static_cast<SharingCoherence::Stats*>(coherenceStats), GridName("cache", c, r));
          break;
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
  grid->uncachedDomain = domain;
  UncachedProcessingElement* pe = new UncachedProcessingElement(
      domain, processingElementOptions, "UncachedProcessingElement");
  grid->uncachedProcessingElement = pe;
  pe->AttachSimulator(this, this);
  pe->Domain(domain);
  pe->orb = orb;
}

// ---- Placement -------------------------------------------------------------------------------------------

void OspreySimulator::SetupPlacementStrategy() {
  const std::string& name = dynamicPlacementStrategy;
  OspreyPlacementStrategy* strategy = nullptr;
  if (name == "trivial") {
    strategy = new TrivialPlacementStrategy(this, this);
  } else if (name == "stripe") {
    strategy = new NewStripePlacement(this, this);
  } else if (name == "randomPacking") {
    strategy = new RandomPackingPlacement(this, this);
  } else if (name == "randomSpreading") {
    strategy = new RandomSpreadingPlacement(this, this);
  } else if (name == "dfs") {
    strategy = new NewDfsPlacement(this, this);
  } else if (name == "combo") {
    strategy = new ComboPlacement(this, this);
  } else if (name == "file") {
    strategy = new FilePlacement(this, this, layoutInputFileName);
  } else if (name == "simple") {
    strategy = new SimplePlacement(this, this);
  } else if (name == "exp4" || name == "exp5" || name == "exp6") {
    if (name == "exp4")
      strategy = new ExpPlacement4(this, this);
    else if (name == "exp5")
      strategy = new ExpPlacement5(this, this);
    else
      strategy = new ExpPlacement6(this, this);
  } else {
    // The hand placement is reached through the factory only; naming it here
    // keeps its registration in the program.
    if (name == "byhand" && !HandPlacementRegistered()) NotBuilt("Placement strategy", name);
    strategy = CreatePlacementStrategyByName(name, this, this);
  }
  if (strategy == nullptr) SIM_CRASH("Illegal placment strategy: %s\n", name.c_str());
  TRELLIS_ASSERT(strategy != nullptr);
  placementStrategy = strategy;
  placementStrategy->Initialize(GetSubstrate());
}

void OspreySimulator::RunPlacementPeriod() {
  const Cycle period = placementStrategy->period;
  if (period != 0 && CurrentCycle % period == 0) placementStrategy->Periodic();
}

void OspreySimulator::SetupApplications() {
  placementStrategy->profile->ReportSkippedLines();
  for (Application* application : applications) {
    placementStrategy->DoInitialPlacement(application);
    if (useAnnealer) {
      TRELLIS_ASSERT(placementStrategy->annealer != nullptr);
      placementStrategy->annealer->Anneal();
    }
  }
}

PlacementGeometry OspreySimulator::PlacementGrid() const {
  PlacementGeometry g;
  g.columns = substrateColumns;
  g.rows = substrateRows;
  g.clusterColumns = clusterColumns;
  g.clusterRows = clusterRows;
  g.domainColumns = domainColumns;
  g.domainRows = domainRows;
  return g;
}

uint32_t OspreySimulator::VirtualInstructions() const {
  return processingElementOptions->virtualInstructions;
}

uint32_t OspreySimulator::VirtualInstructionSlices() const {
  return processingElementOptions->virtualInstructionSlices;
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

// ---- Services of the simulator to the parts -------------------------------------------------------------

void OspreySimulator::PrepareForDelivery(const TrellisMessageConstRef& m) {
  GetInterconnect()->PrepareMessageForDelivery(m);
}

void OspreySimulator::InjectMessage(TrellisMessageConstRef m) { GetInterconnect()->SendMagicalMessage(m, magicDataRouting); }

void OspreySimulator::MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& message) {
  OspreyProcessingElement* pe = dynamic_cast<OspreyProcessingElement*>(element);
  TRELLIS_ASSERT(pe != nullptr);
  pe->MagicReceive(message);
}

void OspreySimulator::MagicMemoryReceive(const TrellisMessageConstRef& message, const Location& from) {
  OspreyMemoryInterface* memoryInterface = dynamic_cast<OspreyMemoryInterface*>(message->dst.dst);
  TRELLIS_ASSERT(memoryInterface != nullptr);
  OspreyStoreBuffer* storeBuffer = memoryInterface->GetStoreBuffer(message->value, message->value->tag, from);
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->MagicReceive(message);
}

void OspreySimulator::RecordTrellisOutcome(TrellisOutcome outcome) {
  switch (outcome) {
    case TrellisHit:
      trellisHits++;
      break;
    case CompulsoryTrellisMiss:
      compulsoryTrellisMisses++;
      trellisMisses++;
      break;
    case CapacityTrellisMiss:
      capacityTrellisMisses++;
      trellisMisses++;
      break;
  }
}

OspreyProcessingElement* OspreySimulator::UncachedElement() {
  return GetSubstrate()->uncachedProcessingElement;
}

Component* OspreySimulator::ClusterOf(OspreyProcessingElement* element) { return element->Domain()->GetCluster(); }

void OspreySimulator::RecordExecutionConflict(OspreyProcessingElement* element) {
  element->Domain()->RecordExecutionConflict();
}

void OspreySimulator::CountDomainInstructionExecuted(OspreyProcessingElement* element) {
  element->Domain()->RecordInstructionExecution(element, nullptr, 1);
}

InstructionState* OspreySimulator::NewInstructionState(Instruction* inst, long instanceNumber) {
  OspreyInstructionState* state = new OspreyInstructionState(this, inst, instanceNumber, this);
  UncachedElement()->AddInstruction(state);
  return state;
}

void OspreySimulator::RecordAlphaModeMemoryAccess(uint64_t address) {
  if (coherenceController != nullptr) coherenceController->DoL2AccessAndCheckMiss(address);
}

void OspreySimulator::CleanUpStrayValues() {
  if (coherenceController != nullptr) coherenceController->Reset();
}

// ---- The end of the run -----------------------------------------------------------------------------------

bool OspreySimulator::CheckForCompletion() {
  bool failed = false;
  OspreySubstrate* grid = GetSubstrate();
  if (coherenceController != nullptr && !coherenceController->IsEmpty()) {
    Regression::Fail("coherence controller not finished.");
    failed = true;
  }
  for (uint32_t c = 0; c < substrateColumns; c++) {
    for (uint32_t r = 0; r < substrateRows; r++) {
      const Location at(c, r);
      const std::string where = at.ToString();
      OspreyNetworkSwitch* networkSwitch = grid->GetNetworkSwitch(at);
      if (networkSwitch->Occupancy() != 0)
        Regression::Fail("switch @%s occupancy is not zero.", where.c_str());
      networkSwitch->DumpResidentMessages();
      OspreyStoreBuffer* storeBuffer = grid->GetStoreBuffer(at);
      if (!storeBuffer->outboundMessages.empty())
        Regression::Fail("store buffer  @%s outbound queue not empty.", where.c_str());
      if (!storeBuffer->readyTransactions.empty())
        Regression::Fail("store buffer  @%s ready transactions queue not empty.", where.c_str());
      if (storeBuffer->coherence != nullptr && !storeBuffer->coherence->IsEmpty())
        Regression::Fail("coherence  @%s not empty.", where.c_str());
    }
  }
  for (uint32_t x = 0; x < grid->totalColumns; x++)
    for (uint32_t y = 0; y < grid->totalRows; y++) grid->GetProcessingElement(Location(x, y))->DumpWaitingOutputs();
  return SimpleSimulator::CheckForCompletion() || failed;
}

void OspreySimulator::Finish() {
  if (placementStrategy != nullptr) placementStrategy->Finalize();
  SimpleSimulator::Finish();
}

// ---- Results for the Alpha code ----------------------------------------------------------------------------

bool OspreySimulator::MemorySettledFor(const TrellisValue& v) const {
  if (v.tag.asid < 0 || static_cast<std::size_t>(v.tag.asid) >= applications.size()) return true;
  const MemoryInterface* memoryInterface = applications[static_cast<std::size_t>(v.tag.asid)]->memoryInterface;
  if (memoryInterface == nullptr) return true;
  auto entry = memoryInterface->threadInterfaces.find(v.tag.thread);
  if (entry == memoryInterface->threadInterfaces.end() || entry->second.isNull()) return true;
  return static_cast<int64_t>(entry->second->lastFinishedWave) + 1 >= static_cast<int64_t>(v.tag.wave);
}

void OspreySimulator::CatchFluxionOutput(const InstructionState* sink, TrellisDataValue::ConstRef v) {
  if (deferredOutputs.empty() && MemorySettledFor(*v)) {
    SimpleSimulator::CatchFluxionOutput(sink, v);
    return;
  }
  deferredOutputs.push_back(DeferredOutput{sink, v});
}

void OspreySimulator::ReleaseDeferredOutputs() {
  // With nothing left to run, nothing can settle: the results go on as they are.
  while (!deferredOutputs.empty() && (MemorySettledFor(*deferredOutputs.front().value) || !WorkToDo())) {
    DeferredOutput d = deferredOutputs.front();
    deferredOutputs.pop_front();
    SimpleSimulator::CatchFluxionOutput(d.sink, d.value);
  }
}
