#pragma once
// The base of every instruction placement strategy of osprey. A strategy
// decides on which processing element each instruction instance lives: the
// simulator builds one per run by name, lets it lay out every application
// before the run (DoInitialPlacement), and during the run the interconnect
// asks it, through the list form of RequireInstruction, to make resident
// every instance that a new message needs and that still sits on the
// uncached processing element.
//
// Placement is synchronous. The list form calls the single form, and the
// base's single form wraps the instance into a PlacementRequest answered
// through a client local to the call (RequestPlacement). The base's
// RequestPlacement in turn calls the single form, so a strategy overrides
// the single form, or RequestPlacement, or the list form (and then never
// calls the other two).
//
// The base also owns the layout objects of the run (layout, profile,
// worst-case layout, cost model, annealer: built for every strategy), the
// homes of instances declared from the layout, the writing of the layout at
// the end of the run.
//
// A strategy is built by name only through the table of
// Trellis/Placement/PlacementStrategyTable.cpp: a new strategy is one row
// there (its name and its maker), and nothing registers itself at file scope.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/Component.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisValue.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Placement/PlacementSimulator.h"
#include "Util/Location.h"
#include "Util/Types.h"

class Layout;
class LayoutAnnealer;
class LayoutCostModel;
class OspreyInstructionState;
class OspreyPlacementStrategyClient;
class OspreyProcessingElement;
class OspreySubstrate;
class Profile;

class OspreyPlacementStrategy : public Component {
 public:
  // The answer of every placement request. The interconnect treats the two
  // load results alike. PLACEMENT_DEFERRED leaves the instance on the
  // uncached element for now, with nothing to load or evict: every element
  // it may go to is full of instances placed in this cycle, which are
  // removable from the next; the message that needed it bounces off the
  // uncached element and asks again.
  enum RequestResult {
    ALREADY_PRESENT = 0,
    CAPACITY_LOAD_REQUIRED = 1,
    COMPULSORY_LOAD_REQUIRED = 2,
    PLACEMENT_DEFERRED = 3
  };

  typedef std::vector<Location> LocationList;
  typedef std::vector<OspreyInstructionState*> InstanceList;

  // "Place this instance": value class 54, tag <0:0:0>.
  class PlacementRequest : public TrellisValue {
   public:
    REFCOUNT_TYPES(PlacementRequest);
    PlacementRequest(OspreyPlacementStrategyClient* client, OspreyInstructionState* instToPlace);
    ~PlacementRequest() override;
    // "PlacementRequest: client=%p instToPlace=%s"
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    OspreyPlacementStrategyClient* client;
    OspreyInstructionState* instToPlace;
  };

  // The answer to a request: value class 55, tag <0:0:0>.
  class PlacementResponse : public TrellisValue {
   public:
    REFCOUNT_TYPES(PlacementResponse);
    PlacementResponse(PlacementRequest::ConstRef request, OspreyInstructionState* toRemove,
                      OspreyProcessingElement* pe, RequestResult result);
    ~PlacementResponse() override;
    // "PlacementResponse: Request=[%s] toRemove=%s pe=%s"
    const char* ToString(std::string& s) const override;
    using Printable::ToString;

    PlacementRequest::ConstRef request;
    OspreyInstructionState* toRemove;  // must leave pe first, or null
    OspreyProcessingElement* pe;       // where the instance goes
    RequestResult result;
  };

  // A child of the simulator (PlacementBase()), or of the parent given.
  OspreyPlacementStrategy(PlacementSimulator* simulator, const std::string& name);
  OspreyPlacementStrategy(Component* parent, PlacementSimulator* simulator, const std::string& name);
  ~OspreyPlacementStrategy() override;

  // Takes the substrate (its grid is still empty at this point).
  virtual void Initialize(OspreySubstrate* aSubstrate);
  // Lays out one application before the run; the base does nothing.
  virtual void DoInitialPlacement(SimpleSimulator::Application* application);
  // The single form: newLocation and oldInstruction are out parameters (the
  // PE to load the instance on, and the instance that must leave it first,
  // or null).
  virtual RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                           Location& newLocation, OspreyInstructionState*& oldInstruction);
  // The list form, the one the interconnect calls. The three lists are
  // emptied first; newInstructions[i] goes to newLocations[i], after every
  // instance of oldInstructions has left its PE. A load result comes with at
  // least one new instance; the other two with none.
  virtual RequestResult RequireInstruction(OspreyInstructionState* inst, const TrellisMessageConstRef& m,
                                           LocationList& newLocations, InstanceList& newInstructions,
                                           InstanceList& oldInstructions);
  // Answers the request's client exactly once before it returns.
  virtual void RequestPlacement(PlacementRequest::ConstRef req);
  // Called by the simulator every `period` cycles; the base does nothing.
  virtual void Periodic();
  // One PEFire event on the visualisation trace.
  virtual void PrintTrace(Cycle cyc, int32_t tid, const Location& newLocation);

  // Records, for every instance of every instruction that the layout
  // assigns, its home (creating the instances).
  void DeclareInstructionLayout(SimpleSimulator::Application* application);
  // Writes the layout to "dynamicPlacement/outputFile" when that is set.
  void Finalize();

  // Grid and capacity, read afresh from the simulator.
  PlacementGeometry Geometry() const { return simulator->PlacementGrid(); }
  uint32_t VirtualInstructions() const { return simulator->VirtualInstructions(); }
  Cycle CurrentCycle() const;

  PlacementSimulator* simulator;
  OspreySubstrate* substrate;
  Cycle period;
  Layout* layout;
  Layout* worstCaseLayout;
  Profile* profile;
  LayoutCostModel* costModel;
  LayoutAnnealer* annealer;
  // Home PE location of each instance (looked up only, never walked).
  std::map<OspreyInstructionState*, Location> homes;

 protected:
  // The PE at a location of the grid (the substrate's Get).
  OspreyProcessingElement* GetPE(const Location& l) const;
  // Ends the run with a clear message when the grid or the capacity would
  // make a walk of the grid endless (no element, or no slot).
  void RequireWalkableGrid(const char* strategyName) const;
  // For the strategies that keep a table with one entry per instruction
  // copy (-sim/replicateInst): 0 copies end the run at start-up.
  void RequireInstructionCopies(const char* strategyName) const;
  // At most this many entries are made at set-up for the copies of the
  // instructions: 4194304 (2^22), some 200 MB and two seconds of set-up.
  // The default 64 copies of an application of 65536 instructions stay
  // below it; -sim/replicateInst 4294967295 would take all memory.
  static constexpr uint64_t kMaxSetUpEntries = uint64_t(1) << 22;
  // For a strategy that makes `perCopy` entries for each copy at set-up
  // (`maker` names it, `what` says what the entries are): more than
  // kMaxSetUpEntries in all end the run at start-up, naming -sim/replicateInst.
  void RequireCopiesMadeAtSetUp(const std::string& maker, uint64_t perCopy, const char* what) const;

 private:
  void Initialize();
};

// Receives the answers of placement requests.
class OspreyPlacementStrategyClient {
 public:
  virtual ~OspreyPlacementStrategyClient() {}
  virtual void RequestPlacement_RETURN(OspreyPlacementStrategy::PlacementResponse::ConstRef state) = 0;
  virtual bool PlacementStrategySendMessage(TrellisValue::ConstRef v, const InputAddress& dst) = 0;
};

// The client of one synchronous request: keeps the latest answer.
class OspreyPlacementStrategyDummyClient : public OspreyPlacementStrategyClient {
 public:
  OspreyPlacementStrategyDummyClient() {}
  void RequestPlacement_RETURN(OspreyPlacementStrategy::PlacementResponse::ConstRef state) override;
  // Not part of the synchronous protocol: an assertion.
  bool PlacementStrategySendMessage(TrellisValue::ConstRef v, const InputAddress& dst) override;

  OspreyPlacementStrategy::PlacementResponse::ConstRef response;
};
