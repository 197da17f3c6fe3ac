/*
 * Builds a whole substrate of real clusters, domains and processing elements around doubles for
 * the controller, store buffers and switches, then finalizes and steps it on demand. The
 * constructor works in stages: option components, controller, clusters, domains, elements, monitor
 * and uncached holders. Each stage looks up things made by an earlier one through the substrate.
 * Ports are handed to clusters as lambdas that resolve only when they are called. Cycle finalizes
 * on its first call, so tests can change the wiring until then.
 */
#include "MachineRig.h"

#include <cstdio>

namespace ospreyrig {

// Names are zero-padded to two digits, so ("cluster", 3, 12) gives "cluster03-12". Values of 100
// or more print more digits, and the 64-byte buffer truncates long results.
std::string GridName(const char* stem, uint32_t column, uint32_t row) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%02u-%02u", stem, column, row);
  return buf;
}

MachineRig::MachineRig(const Geometry& g, const OptionList& options)
    : geometry(g), sim(options), peOptions(nullptr), domainOptions(nullptr), clusterOptions(nullptr),
      substrate(nullptr), controller(nullptr), monitor(nullptr), uncachedCluster(nullptr), uncachedDomain(nullptr),
      uncachedElement(nullptr), finalized(false) {
  // The shared option components, in the simulator's order.
  peOptions = MakeChild<OspreyProcessingElement::Options>(&sim);
  domainOptions = MakeChild<OspreyDomain::OspreyDomainOptions>(&sim);
  clusterOptions = MakeChild<OspreyClusterOptions>(&sim, "cluster");

  substrate = MakeChild<OspreySubstrate>(&sim, g.substrateColumns, g.substrateRows, g.clusterColumns, g.clusterRows,
                                  g.domainColumns, g.domainRows);
  sim.substrate = substrate;

  // 1. The controller.
  controller = MakeChild<ControllerDouble>(&sim, "Controller");

  // 2. Clusters with their store buffers and switches.
  storeBuffers.assign(g.substrateColumns, std::vector<StoreBufferDouble*>(g.substrateRows, nullptr));
  switches.assign(g.substrateColumns, std::vector<SwitchDouble*>(g.substrateRows, nullptr));
  for (uint32_t c = 0; c < g.substrateColumns; ++c) {
    for (uint32_t r = 0; r < g.substrateRows; ++r) {
      const Location at(c, r);
      OspreyCluster* cluster = MakeChild<OspreyCluster>(&sim, clusterOptions, GridName("cluster", c, r));
      substrate->SetCluster(at, cluster);
      cluster->SetSubstrate(substrate);
      ControllerDouble* l2 = controller;
      // Every cluster gets the single controller's input as its L2 port.
      cluster->SetL2CachePort([l2]() -> InputPort* { return l2->inputPort; });
      cluster->SetLocation(at);
      StoreBufferDouble* sb = MakeChild<StoreBufferDouble>(cluster, GridName("storeBuffer", c, r));
      sb->location = substrate->StoreBufferLocationToProcessingElementLocation(at);
      cluster->SetStoreBufferPorts([sb]() -> InputPort* { return sb->localInput; },
                                   [sb]() -> InputPort* { return sb->remoteInput; });
      storeBuffers[c][r] = sb;
      SwitchDouble* sw = MakeChild<SwitchDouble>(cluster, GridName("switch", c, r));
      // The domain-input lambda is looked up at call time, so it returns the ports that stage 3
      // adds, or null for a location that has none.
      cluster->SetSwitchPorts([sw]() -> InputPort* { return sw->GetStoreBufferInput(); },
                              [sw]() -> InputPort* { return sw->GetL2DataCacheInput(); },
                              [sw](const Location& l) -> InputPort* { return sw->GetDomainInput(l); });
      switches[c][r] = sw;
    }
  }

  // 3. Domains.
  for (uint32_t d = 0; d < substrate->DomainGridColumns(); ++d) {
    for (uint32_t e = 0; e < substrate->DomainGridRows(); ++e) {
      const Location at(d, e);
      // A domain's switch and store buffer are those of the cluster that owns its location.
      const Location clusterAt = substrate->DomainLocationToClusterLocation(at);
      OspreyCluster* cluster = substrate->GetCluster(clusterAt);
      OspreyDomain* domain = MakeChild<OspreyDomain>(cluster, domainOptions, GridName("domain", d, e));
      domain->SetCluster(cluster);
      cluster->AddDomain(domain);
      domain->SetLocation(at);
      SwitchDouble* sw = switches[clusterAt.column][clusterAt.row];
      // Calling AddDomainInput creates this domain's input on its cluster's switch double.
      domain->toNetworkSwitchTrafficDst = sw->AddDomainInput(at);
      domain->toStoreBufferTrafficDst = storeBuffers[clusterAt.column][clusterAt.row]->localInput;
      substrate->SetDomain(at, domain);
    }
  }

  // 4. Processing elements.
  for (uint32_t x = 0; x < substrate->totalColumns; ++x) {
    for (uint32_t y = 0; y < substrate->totalRows; ++y) {
      const Location at(x, y);
      // Each element finds its domain through the substrate, so the domains must already exist.
      OspreyDomain* domain = substrate->GetDomain(substrate->ProcessingElementLocationToDomainLocation(at));
      OspreyProcessingElement* pe = MakeChild<OspreyProcessingElement>(domain, peOptions, GridName("element", x, y));
      pe->Domain(domain);
      pe->Simulator(&sim);
      pe->SetLocation(at);
      pe->domainLocation = domain->GetLocation();
      domain->AddProcessingElement(pe);
      substrate->Set(at, pe);
    }
  }

  // 5. The monitor.
  monitor = MakeChild<OspreyDomainMonitor>(&sim, "DomainMonitor");
  monitor->SetSubstrate(substrate);
  substrate->ospreyDomainMonitor = monitor;

  // 6. The uncached holders.
  uncachedCluster = MakeChild<UncachedOspreyCluster>(&sim, clusterOptions, "UncachedCluster");
  substrate->uncachedCluster = uncachedCluster;
  uncachedDomain = MakeChild<UncachedOspreyDomain>(uncachedCluster, domainOptions);
  uncachedDomain->SetCluster(uncachedCluster);
  substrate->uncachedDomain = uncachedDomain;
  uncachedElement = MakeChild<UncachedProcessingElement>(uncachedDomain, peOptions, "UncachedProcessingElement");
  substrate->uncachedProcessingElement = uncachedElement;
  uncachedElement->Simulator(&sim);
  uncachedElement->Domain(uncachedDomain);
  RigSimulator* s = &sim;
  // Messages from the uncached element go straight into the simulator through InjectMessage.
  uncachedElement->SetInjector([s](const TrellisMessageConstRef& m) { s->InjectMessage(m); });
}

MachineRig::~MachineRig() {}

OspreyProcessingElement* MachineRig::Element(uint32_t column, uint32_t row) const {
  return substrate->GetProcessingElement(Location(column, row));
}

OspreyDomain* MachineRig::DomainAt(uint32_t column, uint32_t row) const {
  return substrate->GetDomain(Location(column, row));
}

OspreyCluster* MachineRig::ClusterAt(uint32_t column, uint32_t row) const {
  return substrate->GetCluster(Location(column, row));
}

void MachineRig::Finalize() {
  // The flag makes repeated calls return early, so Finalize runs once.
  if (finalized) return;
  sim.UpdateNames();
  sim.Finalize();
  finalized = true;
}

void MachineRig::Cycle() {
  // Finalize is applied lazily here, on the first cycle.
  Finalize();
  sim.DoCycle();
}

}  // namespace ospreyrig
