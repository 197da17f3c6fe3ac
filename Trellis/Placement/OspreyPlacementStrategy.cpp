// The definitions of OspreyPlacementStrategy.h. The base of every
// instruction placement strategy of osprey.
#include "Trellis/Placement/OspreyPlacementStrategy.h"

#include <cstdio>

#include "Core/Domain.h"
#include "Core/OptionLimits.h"
#include "Core/VisTool.h"
#include "Core/VisToolEvent.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Placement/LayoutAnnealer.h"
#include "Trellis/Placement/LayoutCostModel.h"
#include "Trellis/Placement/WorstCaseLayout.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// ---- Requests and responses ----------------------------------------------------------

OspreyPlacementStrategy::PlacementRequest::PlacementRequest(OspreyPlacementStrategyClient* c,
                                                            OspreyInstructionState* i)
    : TrellisValue(ValueTag(0, 0, 0)), client(c), instToPlace(i) {
  JoinClass(Trellis::PlacementRequestValue);
}

OspreyPlacementStrategy::PlacementRequest::~PlacementRequest() {}

const char* OspreyPlacementStrategy::PlacementRequest::ToString(std::string& s) const {
  char buf[64];
  // snprintf keeps buf terminated within its 64 bytes.
  std::snprintf(buf, sizeof buf, "%p", static_cast<const void*>(client));
  s = "PlacementRequest: client=";
  s += buf;
  s += " instToPlace=";
  s += instToPlace != nullptr ? instToPlace->Name() : std::string("<null>");
  // The returned pointer is s's buffer, valid until the caller changes or destroys s.
  return s.c_str();
}

OspreyPlacementStrategy::PlacementResponse::PlacementResponse(PlacementRequest::ConstRef r,
                                                              OspreyInstructionState* remove,
                                                              OspreyProcessingElement* p, RequestResult res)
    : TrellisValue(ValueTag(0, 0, 0)), request(r), toRemove(remove), pe(p), result(res) {
  JoinClass(Trellis::PlacementResponseValue);
}

OspreyPlacementStrategy::PlacementResponse::~PlacementResponse() {}

const char* OspreyPlacementStrategy::PlacementResponse::ToString(std::string& s) const {
  std::string r;
  // A response without a valid request prints as Request=[].
  if (request.isValid()) request->ToString(r);
  s = "PlacementResponse: Request=[";
  s += r;
  s += "] toRemove=";
  s += toRemove != nullptr ? toRemove->Name() : std::string("<null>");
  s += " pe=";
  s += pe != nullptr ? pe->Name() : std::string("<null>");
  return s.c_str();
}

void OspreyPlacementStrategyDummyClient::RequestPlacement_RETURN(
    OspreyPlacementStrategy::PlacementResponse::ConstRef state) {
  // Each answer replaces the previous one; only the latest is kept.
  response = state;
}

bool OspreyPlacementStrategyDummyClient::PlacementStrategySendMessage(TrellisValue::ConstRef, const InputAddress&) {
  // The negated literal is always false, so this assertion always fails, with the text as its
  // message.
  TRELLIS_ASSERT(!"PlacementStrategySendMessage is not part of a synchronous placement");
  return false;
}

// ---- The strategy ------------------------------------------------------------------------

OspreyPlacementStrategy::OspreyPlacementStrategy(PlacementSimulator* s, const std::string& name)
    : Component(s->PlacementBase(), name), simulator(s) {
  // Both constructors share Initialize, so substrate stays null until Initialize(aSubstrate) is
  // called, and GetPE asserts before that.
  Initialize();
}

OspreyPlacementStrategy::OspreyPlacementStrategy(Component* parent, PlacementSimulator* s, const std::string& name)
    : Component(parent, name), simulator(s) {
  Initialize();
}

// The cost model, a child, goes after the rest.
OspreyPlacementStrategy::~OspreyPlacementStrategy() {
  // The annealer and the worst-case layout, both built from layout and profile, are deleted before
  // those two.
  delete annealer;
  delete worstCaseLayout;
  delete profile;
  delete layout;
}

void OspreyPlacementStrategy::Initialize() {
  substrate = nullptr;
  // Periodic is due every 10000000 cycles unless a strategy changes period.
  period = 10000000;
  // The order follows the dependencies: the worst-case layout needs the profile, the cost model
  // needs layout, worst-case layout and profile, and the annealer needs the cost model.
  layout = new Layout(simulator);
  // The profile is read from the simulator's profile input file name.
  profile = new Profile(std::string(simulator->PlacementBase()->profileInputFileName));
  worstCaseLayout = new WorstCaseLayout(simulator, profile);
  costModel = MakeChild<LayoutCostModel>(this, simulator, layout, worstCaseLayout, profile, "layoutCostModel");
  annealer = new LayoutAnnealer(simulator, layout, costModel, profile);
}

void OspreyPlacementStrategy::Initialize(OspreySubstrate* aSubstrate) { substrate = aSubstrate; }

void OspreyPlacementStrategy::DoInitialPlacement(SimpleSimulator::Application*) {}

Cycle OspreyPlacementStrategy::CurrentCycle() const { return GetDomain()->CurrentCycle; }

OspreyProcessingElement* OspreyPlacementStrategy::GetPE(const Location& l) const {
  TRELLIS_ASSERT(substrate != nullptr);
  // The cast is unchecked: every element the substrate holds must be an OspreyProcessingElement.
  return static_cast<OspreyProcessingElement*>(substrate->Get(l));
}

void OspreyPlacementStrategy::RequireWalkableGrid(const char* strategyName) const {
  const PlacementGeometry g = Geometry();
  // IsValid is false when any of the six dimensions is 0; with domainRows 0, TotalRows is 0 and no
  // location lies in the grid.
  if (!g.IsValid())
    SIM_CRASH("placement \"%s\": the grid has no processing element (-sim/cols %u, -sim/rows %u, "
              "-sim/clusterColumns %u, -sim/clusterRows %u, -sim/domainColumns %u, -sim/domainRows %u)",
              strategyName, g.columns, g.rows, g.clusterColumns, g.clusterRows, g.domainColumns, g.domainRows);
  if (VirtualInstructions() == 0)
    SIM_CRASH("placement \"%s\" needs at least one instruction slot per processing element "
              "(-sim/PE/virtualInstructions is 0)",
              strategyName);
}

void OspreyPlacementStrategy::RequireInstructionCopies(const char* strategyName) const {
  SimpleSimulator* base = simulator->PlacementBase();
  // A replicateInst of 0 ends the run, naming the option and this strategy.
  OptionLimits::RequireAtLeast(base, "replicateInst", base->replicateInsts, 1,
                               std::string("placement \"") + strategyName +
                                   "\" keeps one entry per copy of an instruction and needs at least one copy");
}

void OspreyPlacementStrategy::RequireCopiesMadeAtSetUp(const std::string& maker, uint64_t perCopy,
                                                       const char* what) const {
  SimpleSimulator* base = simulator->PlacementBase();
  const uint64_t copies = base->replicateInsts;
  // Dividing the limit avoids overflowing copies * perCopy: with perCopy 65536 the limit allows
  // 4194304 / 65536 = 64 copies, so 64 passes and 65 is refused; perCopy 0 never refuses.
  if (perCopy == 0 || copies <= kMaxSetUpEntries / perCopy) return;
  OptionLimits::Refuse(OptionLimits::Key(base, "replicateInst"), copies,
                       maker + " makes " + std::to_string(perCopy) + " " + what + " per copy at set-up, at most " +
                           std::to_string(kMaxSetUpEntries) + " in all");
}

void OspreyPlacementStrategy::RequestPlacement(PlacementRequest::ConstRef req) {
  Location newLocation;
  OspreyInstructionState* oldInstruction = nullptr;
  // An empty message is passed; the single form is called virtually, so a strategy's override of
  // it answers here.
  const RequestResult result = RequireInstruction(req->instToPlace, TrellisMessageConstRef(), newLocation,
                                                  oldInstruction);
  OspreyProcessingElement* pe = GetPE(newLocation);
  PlacementResponse::ConstRef response(new PlacementResponse(req, oldInstruction, pe, result));
  req->client->RequestPlacement_RETURN(response);
}

OspreyPlacementStrategy::RequestResult OspreyPlacementStrategy::RequireInstruction(
    OspreyInstructionState* inst, const TrellisMessageConstRef&, Location& newLocation,
    OspreyInstructionState*& oldInstruction) {
  OspreyPlacementStrategyDummyClient client;
  PlacementRequest::ConstRef request(new PlacementRequest(&client, inst));
  RequestPlacement(request);
  // Holds only when RequestPlacement answered through the stack client before returning.
  TRELLIS_ASSERT(client.response.isValid());
  const PlacementResponse& answer = *client.response;
  // answer.pe is dereferenced, so the response must name a PE.
  newLocation = answer.pe->GetLocation();
  oldInstruction = answer.toRemove;
  const RequestResult result = answer.result;
  // Releasing the answer drops this client's reference to it, and through it to the request,
  // before the client leaves scope.
  client.response = PlacementResponse::ConstRef();
  return result;
}

OspreyPlacementStrategy::RequestResult OspreyPlacementStrategy::RequireInstruction(
    OspreyInstructionState* inst, const TrellisMessageConstRef& m, LocationList& newLocations,
    InstanceList& newInstructions, InstanceList& oldInstructions) {
  Location location;
  OspreyInstructionState* old = nullptr;
  const RequestResult result = RequireInstruction(inst, m, location, old);
  // Whatever the caller left in the lists is dropped; newInstructions and newLocations then get
  // one entry each, inst and its PE.
  newInstructions.clear();
  oldInstructions.clear();
  newLocations.clear();
  newInstructions.push_back(inst);
  newLocations.push_back(location);
  // A null victim leaves oldInstructions empty.
  if (old != nullptr) oldInstructions.push_back(old);
  return result;
}

void OspreyPlacementStrategy::Periodic() {}

void OspreyPlacementStrategy::PrintTrace(Cycle cyc, int32_t tid, const Location& newLocation) {
  VisTool* vis = simulator->PlacementVis();
  // Without a trace no event is made.
  if (vis == nullptr) return;
  // A negative tid wraps in the cast, e.g. -1 becomes 4294967295.
  vis->WriteEvent(RefCount::Reference<const VisToolEvent>(new PEFire(cyc, static_cast<uint32_t>(tid), newLocation)));
}

void OspreyPlacementStrategy::DeclareInstructionLayout(SimpleSimulator::Application* application) {
  SimpleSimulator* base = simulator->PlacementBase();
  const PlacementGeometry g = Geometry();
  const std::vector<Instruction*> code = application->instructions->instructions;
  // The copies are counted before any instance is made, so too many end the run first; 65536
  // assigned instructions with 64 copies make 4194304 entries, just at the limit, which passes.
  uint64_t assigned = 0;
  for (Instruction* instruction : code)
    if (instruction != nullptr && layout->IsAssigned(instruction->id)) ++assigned;
  RequireCopiesMadeAtSetUp("the static layout", assigned, "instances");
  for (Instruction* instruction : code) {
    if (instruction == nullptr) continue;
    const int id = instruction->id;
    if (!layout->IsAssigned(id)) continue;
    const Location pe = layout->Pe(id);
    // With the default geometry the grid is 8*2*4 = 64 columns by 8*2*2 = 32 rows, so an
    // instruction laid out at (64,0) ends the run.
    if (!g.Contains(pe))
      SIM_CRASH("placement: the layout puts instruction %d on the processing element (%u,%u), outside the grid "
                "of %u columns and %u rows",
                id, pe.column, pe.row, g.TotalColumns(), g.TotalRows());
    GetPE(pe);
    // The instruction is looked up with its id as index, so each assigned id must be a valid
    // position in this list.
    Instruction* atId = application->instructions->instructions[static_cast<size_t>(id)];
    // Every copy r from 0 to replicateInsts - 1 gets the same home; an entry already in homes for
    // that instance is overwritten.
    for (uint32_t r = 0; r < base->replicateInsts; ++r) {
      OspreyInstructionState* iState =
          dynamic_cast<OspreyInstructionState*>(base->GetOrAllocateInstructionInstance(atId, application->applicationID, r));
      // The cast yields null when the instance is not an OspreyInstructionState, which fails the
      // assertion.
      TRELLIS_ASSERT(iState);
      homes[iState] = pe;
    }
  }
}

void OspreyPlacementStrategy::Finalize() {
  if (layout == nullptr) return;
  const std::string name = simulator->LayoutOutputFileName();
  if (!name.empty()) layout->WriteToFile(name);
}
