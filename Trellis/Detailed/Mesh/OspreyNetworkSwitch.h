#pragma once
// The router of one cluster on the mesh of clusters. Messages come in from
// the cluster (its domains, its store buffer, the L2 side) and from the four
// neighbouring switches; each one leaves either one hop further toward its
// destination cluster (minimal routing, the order of the two productive
// directions chosen by the parity of the position plus the cycle) or, at its
// destination cluster, through a local port chosen by the class of its
// destination component. The ports are built by the switch configuration
// that the shared "switch" options choose by name.
#include <array>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Core/InputPort.h"
#include "Core/OutputPort.h"
#include "Core/Switch/GenericSwitch.h"
#include "Trellis/Detailed/Mesh/OspreyNetworkDirection.h"
#include "Util/Location.h"
#include "Util/Types.h"

class OspreyDomain;
class OspreyNetworkSwitchOptions;
class SwitchConfiguration;

class OspreyNetworkSwitch : public GenericSwitch {
 public:
  typedef std::pair<OspreyNetworkDirection, OspreyNetworkDirection> DirectionPair;

  // parent: the cluster; name: "switch%02d-%02d" (column, row).
  OspreyNetworkSwitch(Component* parent, const OspreyNetworkSwitchOptions* options, const std::string& name);
  ~OspreyNetworkSwitch() override;

  // A new schedule priority from the shared generator in every cycle the
  // switch runs.
  bool DoStartCycle() override;
  bool CanRoute(const MessageConstRef& m, InputPort* in, OutputPort* out) override;
  std::pair<OutputPort*, Component*> GetOutputPortAndTarget(InputPort* in, const MessageConstRef& m) override;
  // Counts the departure machine-wide, then the base's bookkeeping.
  void RecordMessageDeparture(const MessageConstRef& m, Component* from) override;

  // The two productive directions for the message, in the order of this
  // cycle's parity; Local in a slot that has no move.
  DirectionPair WhichDirection(const MessageConstRef& m) const;
  // The same rule for a switch at here, a destination cluster dst and cycle t.
  static DirectionPair WhichDirection(const Location& here, const Location& dst, Cycle t);

  // ---- wiring by the machine builder ----
  void ClusterLocation(const Location& l) { clusterLocation = l; }
  const Location& ClusterLocation() const { return clusterLocation; }
  void SetL2DataCache(Component* c) { l2DataCache = c; }
  void SetStoreBuffer(Component* c) { storeBuffer = c; }
  void SetL1DataCache(Component* c) { l1DataCache = c; }
  void SetSwitch(OspreyNetworkDirection d, Component* c) { switches.at(CheckDirection(d)) = c; }
  // Hands the domain's location and cluster to the switch configuration,
  // which builds the domain's two ports.
  void AddDomain(OspreyDomain* domain);
  void AddDomain(const Location& domainLocation, Component* cluster);

  // Room for count domains, so that adding them grows no table.
  void ReserveDomains(uint32_t count);

  // ---- wiring by the switch configuration ----
  void SetDomain(const Location& l, Component* c) { DomainEntry(l).receiver = c; }
  void SetSwitchInput(OspreyNetworkDirection d, ClockedInputPort* p) {
    CheckDirection(d);
    RegisterClockedInputPort(p);
    directionInputs[d] = p;
  }
  void SetDomainInput(const Location& l, ClockedInputPort* p) {
    RegisterClockedInputPort(p);
    DomainEntry(l).input = p;
  }
  void SetL2DataCacheInput(ClockedInputPort* p) {
    RegisterClockedInputPort(p);
    l2DataCacheInput = p;
  }
  void SetL1DataCacheInput(ClockedInputPort* p) {
    RegisterClockedInputPort(p);
    l1DataCacheInput = p;
  }
  void SetStoreBufferInput(ClockedInputPort* p) {
    RegisterClockedInputPort(p);
    storeBufferInput = p;
  }
  void SetSwitchOutput(OspreyNetworkDirection d, OutputPort* p) { directionOutputs.at(CheckDirection(d)) = p; }
  void SetDomainOutput(const Location& l, OutputPort* p) { DomainEntry(l).output = p; }
  void SetL2DataCacheOutput(OutputPort* p) { l2DataCacheOutput = p; }
  void SetL1DataCacheOutput(OutputPort* p) { l1DataCacheOutput = p; }
  void SetStoreBufferOutput(OutputPort* p) { storeBufferOutput = p; }

  // ---- look-ups ----
  ClockedInputPort* GetSwitchInput(OspreyNetworkDirection d) const { return directionInputs.at(CheckDirection(d)); }
  // A location that is not one of this cluster's domains gets null.
  ClockedInputPort* GetDomainInput(const Location& l) const {
    const DomainPorts* e = FindDomain(l);
    return e == nullptr ? nullptr : e->input;
  }
  ClockedInputPort* GetStoreBufferInput() const { return storeBufferInput; }
  ClockedInputPort* GetL2DataCacheInput() const { return l2DataCacheInput; }
  ClockedInputPort* GetL1DataCacheInput() const { return l1DataCacheInput; }
  OutputPort* GetSwitchOutput(OspreyNetworkDirection d) const { return directionOutputs.at(CheckDirection(d)); }
  OutputPort* GetDomainOutput(const Location& l) const {
    const DomainPorts* e = FindDomain(l);
    return e == nullptr ? nullptr : e->output;
  }
  OutputPort* GetStoreBufferOutput() const { return storeBufferOutput; }
  OutputPort* GetL2DataCacheOutput() const { return l2DataCacheOutput; }
  OutputPort* GetL1DataCacheOutput() const { return l1DataCacheOutput; }
  Component* GetSwitch(OspreyNetworkDirection d) const { return switches.at(CheckDirection(d)); }
  // The receiver for a domain of this cluster (its cluster), or null.
  Component* GetDomainReceiver(const Location& l) const {
    const DomainPorts* e = FindDomain(l);
    return e == nullptr ? nullptr : e->receiver;
  }
  Component* GetStoreBuffer() const { return storeBuffer; }
  Component* GetL1DataCache() const { return l1DataCache; }
  Component* GetL2DataCache() const { return l2DataCache; }

  const OspreyNetworkSwitchOptions* Options() const { return options; }
  SwitchConfiguration* GetSwitchConfiguration() const { return switchConfiguration; }
  const std::vector<ClockedInputPort*>& RegisteredInputs() const { return clockedInputPorts; }

  // A direction of 4 or more ends the run with the standard out-of-range
  // error ("vector [] access out of range"); nothing catches it.
  static std::size_t CheckDirection(OspreyNetworkDirection d) {
    if (static_cast<uint32_t>(d) >= DIRECTION_COUNT) throw std::out_of_range("vector [] access out of range");
    return static_cast<std::size_t>(d);
  }

  // The ports and the receiver of one domain of the cluster, kept in the
  // order of addition. A cluster may have a quarter of a million domains,
  // and every message for one of them is looked up here: the entries are
  // found through a table of slots over the rectangle of the domain grid
  // that they span (a cluster's domains fill its own rectangle, one slot
  // each), so that a look-up costs two compares and two loads whatever the
  // count.
  struct DomainPorts {
    Location location;
    ClockedInputPort* input = nullptr;
    OutputPort* output = nullptr;
    Component* receiver = nullptr;
  };
  const DomainPorts* FindDomain(const Location& l) const {
    const uint32_t dc = l.column - domainOrigin.column;
    const uint32_t dr = l.row - domainOrigin.row;
    if (dc >= domainSpan.column || dr >= domainSpan.row) return nullptr;
    const uint32_t slot = domainSlots[std::size_t(dc) * domainSpan.row + dr];
    return slot == 0 ? nullptr : &domainPorts[slot - 1];
  }
  // The entry of l, added empty if there is none.
  DomainPorts& DomainEntry(const Location& l);

  std::array<Component*, DIRECTION_COUNT> switches;
  std::vector<DomainPorts> domainPorts;
  Component* storeBuffer;
  Component* l2DataCache;
  Component* l1DataCache;
  std::array<ClockedInputPort*, DIRECTION_COUNT> directionInputs;
  ClockedInputPort* l2DataCacheInput;
  ClockedInputPort* l1DataCacheInput;
  ClockedInputPort* storeBufferInput;
  std::array<OutputPort*, DIRECTION_COUNT> directionOutputs;
  OutputPort* l2DataCacheOutput;
  OutputPort* l1DataCacheOutput;
  OutputPort* storeBufferOutput;
  const OspreyNetworkSwitchOptions* options;
  SwitchConfiguration* switchConfiguration;
  Location clusterLocation;
  // The rectangle that the slots cover (its first column and row, and how
  // many of each); a slot holds its entry's position in domainPorts plus
  // one, 0 where the rectangle has no domain of this cluster.
  Location domainOrigin;
  Location domainSpan;
  std::vector<uint32_t> domainSlots;
};
