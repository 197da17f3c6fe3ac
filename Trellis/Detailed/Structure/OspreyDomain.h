#pragma once
// A domain: the processing elements of a cluster that share one set of
// buses. It moves no messages: its buses and input ports are booking
// calendars in which the cluster reserves an arrival slot, some cycles ahead,
// on every hop of a message's route. It also keeps the per-cycle counters that
// the domain monitor samples, the executed-instruction count of the
// visualisation log and the list of its processing elements.
//
// Every domain reads its limits from the one shared option component
// "domain" (OspreyDomain::OspreyDomainOptions).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Core/AutoReset.h"
#include "Core/Contendable.h"
#include "Core/InputPort.h"
#include "Core/OutputPort.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Location.h"

class InstructionState;
class OspreyCluster;
class OspreyProcessingElement;
class Domain;

class OspreyDomain : public TrellisNetworkedComponent {
 public:
  // A bus: a booking calendar of width arrivals per cycle. Nothing is ever
  // delivered to it.
  class Bus : public InputPort {
   public:
    Bus(Component* parent, uint32_t width, const std::string& name);
    ~Bus() override;

    // Nothing is delivered to a bus and its phases do nothing: the domain
    // neither schedules nor runs it.
    bool IsClocked() const override { return false; }
    bool DoStartCycle() override { return true; }
    bool DoReceive(MessageVector* pending) override;
    bool DoEndCycle() override { return true; }
    // Whether fewer than width arrivals are booked for cycle current + when.
    bool CanScheduleFutureArrival(unsigned when) const override { return channels.CanTake(when); }
    // Books one arrival for cycle current + when; the cycle must have room.
    void ScheduleFutureArrival(unsigned when) override { channels.Take(when); }
    Contendable* ArrivalSlots() override { return &channels; }

    uint32_t Width() const { return static_cast<uint32_t>(channels.MaxUsePerCycle()); }

    Contendable channels;
  };

  // The shared option component "domain" (a child of the simulator).
  class OspreyDomainOptions : public Component {
   public:
    // Declares the nine options, then the five statistics. A peBusCount of 0
    // ends the run with a message naming the option (status 1).
    explicit OspreyDomainOptions(Component* parent);
    ~OspreyDomainOptions() override;

    uint32_t networkInputsPerCycle;
    uint32_t networkOutputsPerCycle;
    uint32_t memoryInputsPerCycle;
    uint32_t memoryOutputsPerCycle;
    uint32_t intraDomainDelay;  // not read
    uint32_t peBusWidth;
    uint32_t peBusCount;
    uint32_t networkBusWidth;
    uint32_t memoryBusWidth;

    // Counted by nothing; they print 0.
    uint64_t remoteMessages;
    uint64_t localArgumentMessages;
    uint64_t storeBufferMessages;
    uint64_t l1DataCacheMessages;
    uint64_t internalMessages;
  };

  typedef UnclockedInputPort<OspreyDomain> DomainInputPort;

  // The largest per-cycle counts that any domain sharing this record reached
  // in its cycle. The domains raise it as they count, so the domain monitor
  // reads the busiest domain's counts without visiting every domain.
  struct CycleMaxima {
    Counter cycle = 0;
    unsigned sends = 0;
    unsigned conflicts = 0;

    void StartCycle(Counter now) {
      if (cycle != now) {
        cycle = now;
        sends = 0;
        conflicts = 0;
      }
    }
    void NoteSends(Counter now, unsigned n) {
      StartCycle(now);
      if (n > sends) sends = n;
    }
    void NoteConflicts(Counter now, unsigned n) {
      StartCycle(now);
      if (n > conflicts) conflicts = n;
    }
    unsigned SendsIn(Counter now) const { return cycle == now ? sends : 0u; }
    unsigned ConflictsIn(Counter now) const { return cycle == now ? conflicts : 0u; }
  };

  // parent: the cluster that holds the domain (the uncached cluster for the
  // uncached domain), which the builder then gives to SetCluster; or another
  // kind of parent (test rigs), theCluster staying null.
  OspreyDomain(Component* parent, OspreyDomainOptions* opts, const std::string& name);
  ~OspreyDomain() override;

  // ---- Buses and ports, booked by the cluster's routing ---------------------
  // The PE bus of a processing element of this domain: number n mod the bus
  // count, n its first position in processingElements; any other element
  // fails an assertion.
  InputPort* GetBusForOutgoingMessage(const OspreyProcessingElement* pe) const;
  // Whether pe is one of this domain's elements (at its recorded number).
  bool Holds(const OspreyProcessingElement* pe) const;
  InputPort* GetNetworkBus() { return &networkBus; }
  InputPort* GetMemoryBus() { return &memoryBus; }
  uint32_t GetPEBusCount() const { return static_cast<uint32_t>(peBusses.size()); }
  Bus* GetPEBus(uint32_t i) const { return const_cast<Bus*>(&*peBusses.at(i)); }

  // ---- Processing elements ---------------------------------------------------
  void AddProcessingElement(OspreyProcessingElement* pe);
  // Room for count elements, so that adding them does not grow the list.
  void ReserveProcessingElements(uint32_t count) { processingElements.reserve(count); }
  OspreyProcessingElement* GetProcessingElement(uint32_t i) const { return processingElements.at(i); }
  uint32_t GetProcessingElementCount() const { return static_cast<uint32_t>(processingElements.size()); }
  // The instruction instances held by the domain's processing elements.
  unsigned GetNumberInstructions() const;

  // ---- Per-cycle counters ------------------------------------------------------
  void RecordExecutionConflict() {
    const unsigned n = ++executionConflictsThisCycle.Value();
    if (cycleMaxima) cycleMaxima->NoteConflicts(GetDomain()->CurrentCycle, n);
  }
  // No caller in the tree.
  void RecordRejectedMessage(const MessageConstRef& /*message*/) { ++rejectedThisCycle.Value(); }
  void RecordRoutedMessage(const MessageConstRef& /*message*/) {
    const unsigned n = ++acceptedThisCycle.Value();
    if (cycleMaxima) cycleMaxima->NoteSends(GetDomain()->CurrentCycle, n);
  }
  // The record the domain raises with its counts (null: none).
  void SetCycleMaxima(std::shared_ptr<CycleMaxima> m) { cycleMaxima = std::move(m); }
  const CycleMaxima* GetCycleMaxima() const { return cycleMaxima.get(); }
  unsigned SentThisCycle() const { return acceptedThisCycle.Value(); }
  unsigned ExecutionConflictsThisCycle() const { return executionConflictsThisCycle.Value(); }

  // ---- Visualisation count -----------------------------------------------------
  // Counts one executed instruction, whatever the arguments.
  void RecordInstructionExecution(OspreyProcessingElement* /*pe*/, InstructionState* /*instance*/,
                                  unsigned /*count*/) {
    ++visInstructionsExecuted;
  }
  uint64_t VisInstructionsExecuted() const { return visInstructionsExecuted; }
  void ResetVisInstructionsExecuted() { visInstructionsExecuted = 0; }

  // ---- Location and cluster -------------------------------------------------------
  void SetLocation(const Location& l) { location = l; }
  // The domain's location on the domain grid.
  Location GetLocation() const override { return location; }
  using TrellisNetworkedComponent::GetLocation;
  OspreyCluster* GetCluster() const { return theCluster; }
  void SetCluster(OspreyCluster* c) { theCluster = c; }

  // ---- Nothing is delivered to a domain or its ports --------------------------------
  void NotFromWithinReceive(InputPort* port, const MessageConstRef& message);
  void FromWithinReceive(InputPort* port, const MessageConstRef& message);
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector* messages) override;
  bool DoEndCycle() override { return true; }

  // ---- Fields, in the order of construction of the children --------------------
  // The PE buses, built in place last of the children (the vector is sized
  // once and never grows, so a bus never moves).
  std::vector<std::optional<Bus>> peBusses;
  Bus networkBus;
  Bus memoryBus;
  AutoReset<unsigned int> inBoundMessages;   // nothing counts or reads it
  AutoReset<unsigned int> outBoundMessages;  // nothing counts or reads it
  // The ports live inside the domain; the pointers below name them.
  DomainInputPort inFromOtherDomainsPort;
  DomainInputPort inFromStoreBufferPort;
  DomainInputPort inFromNetworkSwitchPort;
  DomainInputPort outFromInternalPEsPort;
  NoDelayOutputPort outToNetworkSwitchPort;
  NoDelayOutputPort inToInternalPEsPort;
  NoDelayOutputPort outToOtherDomainsPort;
  NoDelayOutputPort outToStoreBufferPort;
  DomainInputPort* inFromOtherDomainsInput;
  DomainInputPort* inFromStoreBufferInput;
  DomainInputPort* inFromNetworkSwitchInput;
  DomainInputPort* outFromInternalPEsInput;
  OutputPort* outToNetworkSwitchOutput;  // nothing sends through it
  OutputPort* inToInternalPEsOutput;     // nothing sends through it
  OutputPort* outToOtherDomainsOutput;   // nothing sends through it
  OutputPort* outToStoreBufferOutput;    // nothing sends through it
  Component* toStoreBufferTrafficDst;    // set by the builder; not read
  Component* toNetworkSwitchTrafficDst;  // set by the builder; not read
  std::vector<OspreyProcessingElement*> processingElements;
  // The root of the component tree (the detailed simulator in a run); the
  // domain itself never reads it.
  Domain* simulator;
  AutoReset<unsigned int> executionConflictsThisCycle;
  AutoReset<unsigned int> rejectedThisCycle;
  AutoReset<unsigned int> acceptedThisCycle;
  OspreyDomainOptions* options;
  OspreyCluster* theCluster;
  uint64_t visInstructionsExecuted;
  std::shared_ptr<CycleMaxima> cycleMaxima;
  // The domain's own location on the domain grid; it hides the networked
  // component's location, which stays (0, 0) for a domain.
  Location location;
};
