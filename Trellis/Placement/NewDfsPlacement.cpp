// The definitions of NewDfsPlacement.h. "dfs".
#include "Trellis/Placement/NewDfsPlacement.h"

#include <algorithm>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Detailed/Element/OspreyInstructionState.h"
#include "Trellis/Detailed/Element/OspreyProcessingElement.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"
#include "Trellis/Placement/Layout.h"
#include "Trellis/Profile/Profile.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace {
// Instances whose lastExecuted is at or above this bound are never chosen by the
// least-recently-used comparison.
const int32_t kLruBound = 100000000;
}  // namespace

// The substrate pointer is set by Initialize(OspreySubstrate*), so this lookup must not run before
// that call.
AbstractProcessingElement* PlacementStripeGrid::ElementAt(const Location& location) const {
  TRELLIS_ASSERT(substrate != nullptr);
  return substrate->Get(location);
}

// Both constructors use the same defaults and then call Initialize(), which may replace them with
// option values.
NewDfsPlacement::NewDfsPlacement(PlacementSimulator* s)
    : OspreyPlacementStrategy(s, "placement"), current(nullptr), chainsPerPe(1), doSnake(true), count(0),
      chainLength(4), dfg(nullptr) {
  Initialize();
}

NewDfsPlacement::NewDfsPlacement(Component* parent, PlacementSimulator* s)
    : OspreyPlacementStrategy(parent, s, "placement"), current(nullptr), chainsPerPe(1), doSnake(true), count(0),
      chainLength(4), dfg(nullptr) {
  Initialize();
}

NewDfsPlacement::~NewDfsPlacement() { delete dfg; }

// chainLength is clamped after its option is registered, so the division below never divides by
// zero. chainsPerPe is then the number of whole chains that fit in one PE, at least 1: 8 virtual
// instructions with chainLength 4 give 2, and chainLength 16 gives 0, raised to 1.
void NewDfsPlacement::Initialize() {
  AddOption(&doSnake, "doSnake", true);
  AddOption(&stripeStyle, "stripeStyle", std::string("exp4"));
  AddOption(&chainLength, "chainLength", 4);
  if (chainLength < 1) chainLength = 1;
  chainsPerPe = static_cast<int32_t>(VirtualInstructions() / static_cast<uint32_t>(chainLength));
  if (chainsPerPe < 1) chainsPerPe = 1;
  TRELLIS_ASSERT(chainsPerPe >= 1);
  dfg = new Profile();
  grid.geometry = Geometry();
}

// Records the substrate for the grid only after the base strategy has initialized with it.
void NewDfsPlacement::Initialize(OspreySubstrate* aSubstrate) {
  OspreyPlacementStrategy::Initialize(aSubstrate);
  grid.substrate = aSubstrate;
}

// Each cursor gets chainsPerPe as its degree, plus the grid, the snake flag and the stripe style.
StripableLocation NewDfsPlacement::NewCursor() const {
  return StripableLocation(static_cast<uint32_t>(chainsPerPe), &grid, doSnake, stripeStyle);
}

void NewDfsPlacement::DoInitialPlacement(SimpleSimulator::Application* application) { Dfs(application); }

// Builds a fresh profile for the application and visits every node not yet reached, in instrNodes
// order. current is cleared afterwards, so DfsVisit is only valid inside a call to Dfs.
void NewDfsPlacement::Dfs(SimpleSimulator::Application* application) {
  RequireWalkableGrid(StrategyName());
  delete dfg;
  dfg = new Profile();
  dfg->Initialize(application, 0);
  ResetDfs(application);
  for (const auto& entry : dfg->instrNodes)
    if (!marked[static_cast<size_t>(entry.first)]) DfsVisit(entry.first);
  current = nullptr;
}

// Replaces any earlier order for the same application, records the fresh cursor as the start of
// chain 0, and resets the count of the chain being filled.
void NewDfsPlacement::ResetDfs(SimpleSimulator::Application* application) {
  const int32_t n = dfg->NumberInstrNodes();
  marked.assign(static_cast<size_t>(n), false);
  ChainOrder& order = orders[application->applicationID];
  order = ChainOrder();
  order.application = application;
  current = &order;
  curr = NewCursor();
  order.chainLocations.push_back(curr);
  count = 0;
  // One layout for every application: it grows to the largest one.
  layout->Reset(std::max(n, layout->SizeOfVectors()));
}

// Places the node on the cursor's PE and records its position both ways. After every chainLength
// nodes, it advances the cursor and records where the next chain starts. With chainLength 4,
// positions 0 to 3 form chain 0 and position 4 opens chain 1. It then recurses into unmarked
// consumers, so the recursion can go as deep as the number of nodes.
void NewDfsPlacement::DfsVisit(int32_t id) {
  TRELLIS_ASSERT(current != nullptr);
  TRELLIS_ASSERT(id >= 0 && static_cast<size_t>(id) < marked.size());
  marked[static_cast<size_t>(id)] = true;
  layout->Assign(id, curr.GetPELocation());
  current->position2id.push_back(id);
  current->id2position[id] = static_cast<int32_t>(current->position2id.size()) - 1;
  if (++count == chainLength) {
    curr.Advance(true, true, true, true);
    current->chainLocations.push_back(curr);
    count = 0;
  }
  InstrNode* node = dfg->FindInstrNode(id);
  TRELLIS_ASSERT(node != nullptr);
  for (size_t i = 0; i < node->opndSuccs.size(); ++i) {
    const int32_t consumer = node->opndSuccs[i]->dst->id;
    if (!marked[static_cast<size_t>(consumer)]) DfsVisit(consumer);
  }
}

const NewDfsPlacement::ChainOrder& NewDfsPlacement::Order(long applicationId) const {
  auto it = orders.find(applicationId);
  TRELLIS_ASSERT(it != orders.end());
  return it->second;
}

// Searches every laid-out application linearly and matches by instruction pointer at the id's
// index; an instruction found in none of them stops the simulation.
const NewDfsPlacement::ChainOrder& NewDfsPlacement::OrderOf(const OspreyInstructionState* inst) const {
  // An instruction object belongs to exactly one application's list.
  const InstructionID id = inst->inst->id;
  for (const auto& entry : orders) {
    const std::vector<Instruction*>& code = entry.second.application->instructions->instructions;
    if (id >= 0 && static_cast<size_t>(id) < code.size() && code[static_cast<size_t>(id)] == inst->inst)
      return entry.second;
  }
  SIM_CRASH("placement \"%s\": instruction %d of %s belongs to no application that was laid out", StrategyName(),
            int(id), inst->Name().c_str());
}

int32_t NewDfsPlacement::Id2Position(const ChainOrder& order, int32_t id) const {
  auto it = order.id2position.find(id);
  TRELLIS_ASSERT(it != order.id2position.end());
  return it->second;
}

// Integer division maps a DFS position to its chain, matching the chain starts recorded by
// DfsVisit.
int32_t NewDfsPlacement::ChainIndex(const ChainOrder& order, int32_t id) const {
  return Id2Position(order, id) / chainLength;
}

StripableLocation NewDfsPlacement::ChainLocation(const ChainOrder& order, int32_t k) const {
  TRELLIS_ASSERT(k >= 0 && static_cast<size_t>(k) < order.chainLocations.size());
  return order.chainLocations[static_cast<size_t>(k)];
}

// Advances the cursor until it reaches a PE with space, writing that PE to loc. Past one full pass
// it returns false, so the caller defers, if some PE it passed held instances. Otherwise it
// crashes.
bool NewDfsPlacement::SearchSpace(StripableLocation& cursor, bool advDomain, const OspreyInstructionState* inst,
                                  Location& loc) const {
  const PlacementGeometry& g = grid.geometry;
  // One pass of the cursor over every PE and slot of the grid.
  const uint64_t bound = uint64_t(g.TotalColumns()) * g.TotalRows() * cursor.virtDegree + 1;
  // A PE without space holds at least as many instances placed in this
  // cycle as it has slots (the others are removable), if it has slots.
  bool placedThisCycle = false;
  loc = cursor.GetPELocation();
  for (uint64_t steps = 0; !HasSpace(loc); ++steps) {
    if (!GetPE(loc)->instructions.empty()) placedThisCycle = true;
    if (steps >= bound) {
      if (placedThisCycle) return false;
      SIM_CRASH("placement \"%s\": no processing element has a free slot or a removable instance for %s",
                StrategyName(), inst->Name().c_str());
    }
    cursor.Advance(true, advDomain, true, true);
    loc = cursor.GetPELocation();
  }
  return true;
}

// Clears all three outputs so nothing is loaded or evicted for a deferred request.
OspreyPlacementStrategy::RequestResult NewDfsPlacement::Defer(LocationList& newLocations,
                                                              InstanceList& newInstructions,
                                                              InstanceList& oldInstructions) {
  newLocations.clear();
  newInstructions.clear();
  oldInstructions.clear();
  return PLACEMENT_DEFERRED;
}

// Only instances that still sit on the uncached element need placement. The search starts at the
// chain start of the instruction's chain, shifted by a thread-dependent offset: with C = R = 4 and
// thread 5, the offset is column 15 mod 4 = 3 and row (1 + 3) mod 4 = 0.
OspreyPlacementStrategy::RequestResult NewDfsPlacement::RequireInstruction(
    OspreyInstructionState* inst, const TrellisMessageConstRef& m, LocationList& newLocations,
    InstanceList& newInstructions, InstanceList& oldInstructions) {
  if (inst->currentProcessingElement != substrate->uncachedProcessingElement) return ALREADY_PRESENT;
  const ChainOrder& order = OrderOf(inst);
  const uint32_t t = static_cast<uint32_t>(inst->thread);
  const uint32_t C = grid.geometry.columns;
  const uint32_t R = grid.geometry.rows;
  StripableLocation cursor = ChainLocation(order, ChainIndex(order, inst->inst->id));
  cursor.Skip(Location((3 * t) % C, ((t % R) + 3 * (t / R)) % R), Location(0, 0), Location(0, 0), 0);
  Location loc;
  if (!SearchSpace(cursor, true, inst, loc)) return Defer(newLocations, newInstructions, oldInstructions);
  return PrefetchChain(inst, m, newLocations, newInstructions, oldInstructions, loc, Evictable(loc));
}

// Loads the chain from the requested instruction onward, up to the smallest of chainLength, the
// PE's capacity, and the free plus evictable slots. With chainLength 4, 8 slots, 1 free and 2
// evictable, it loads 3 and evicts 2. The eviction count is fixed from toLoad before the loop,
// whatever the loop skips.
OspreyPlacementStrategy::RequestResult NewDfsPlacement::PrefetchChain(
    OspreyInstructionState* inst, const TrellisMessageConstRef&, LocationList& newLocations,
    InstanceList& newInstructions, InstanceList& oldInstructions, const Location& loc, InstanceList evictable) {
  if (inst->currentProcessingElement != substrate->uncachedProcessingElement) return ALREADY_PRESENT;
  newLocations.clear();
  newInstructions.clear();
  oldInstructions.clear();
  const ChainOrder& order = OrderOf(inst);
  const int32_t unoccupied = UnoccupiedSlots(loc);
  const int32_t toLoad = std::min({chainLength, static_cast<int32_t>(VirtualInstructions()),
                                   unoccupied + static_cast<int32_t>(evictable.size())});
  // The search chose a PE with space: at least one instance goes there.
  TRELLIS_ASSERT(toLoad > 0);
  const int32_t evictions = unoccupied < toLoad ? toLoad - unoccupied : 0;
  TRELLIS_ASSERT(evictions <= static_cast<int32_t>(evictable.size()));
  TRELLIS_ASSERT(evictions + unoccupied >= toLoad);
  OspreyProcessingElement* pe = GetPE(loc);
  SimpleSimulator* base = simulator->PlacementBase();
  const std::vector<Instruction*>& code = order.application->instructions->instructions;
  const int32_t start = Id2Position(order, inst->inst->id);
  const int32_t positions = static_cast<int32_t>(order.position2id.size());
  // Stops at the end of the DFS order. Instances of other ids are fetched for the same application
  // and thread; those already on the PE are skipped.
  for (int32_t i = start; i < start + toLoad && i < positions; ++i) {
    const int32_t id = order.position2id[static_cast<size_t>(i)];
    OspreyInstructionState* instance = inst;
    if (id != inst->inst->id) {
      TRELLIS_ASSERT(id >= 0 && static_cast<size_t>(id) < code.size());
      instance = static_cast<OspreyInstructionState*>(base->GetOrAllocateInstructionInstance(
          code[static_cast<size_t>(id)], order.application->applicationID, inst->thread));
    }
    if (pe->InstructionPresent(instance)) continue;
    layout->Assign(id, loc);
    newInstructions.push_back(instance);
    newLocations.push_back(loc);
    // Only the requested instance is left unmarked for prefetch, and instances already placed
    // elsewhere are also reported as old.
    instance->markedForPrefetch = (i != start);
    if (instance->IsPlaced()) oldInstructions.push_back(instance);
  }
  // Evicts the least recently executed removable residents first.
  InstanceList lru = PrioritizeLRU(evictable);
  for (int32_t e = 0; e < evictions; ++e) oldInstructions.push_back(lru[static_cast<size_t>(e)]);
  // Reports a capacity load if the requested instance was in the grid before, and a compulsory
  // load otherwise.
  return inst->placedInGrid ? CAPACITY_LOAD_REQUIRED : COMPULSORY_LOAD_REQUIRED;
}

// Can be negative when a PE holds more instances than its capacity.
int32_t NewDfsPlacement::UnoccupiedSlots(const Location& loc) const {
  return static_cast<int32_t>(VirtualInstructions()) - static_cast<int32_t>(GetPE(loc)->instructions.size());
}

OspreyPlacementStrategy::InstanceList NewDfsPlacement::Evictable(const Location& loc) const {
  InstanceList result;
  for (InstructionState* s : GetPE(loc)->instructions) {
    OspreyInstructionState* o = static_cast<OspreyInstructionState*>(s);
    if (o->IsRemovable()) result.push_back(o);
  }
  return result;
}

// Room for at least one instance: the free slots and the removable residents
// together. An element that a pin took over its capacity has a negative
// count of free slots, so a removable resident there may leave no room.
bool NewDfsPlacement::HasSpace(const Location& loc) const {
  // With 4 slots and 5 residents, room starts at -1. One removable resident brings it to 0, which
  // is still no space; two bring it to 1, which is space.
  int32_t room = UnoccupiedSlots(loc);
  if (room > 0) return true;
  for (InstructionState* s : GetPE(loc)->instructions)
    if (static_cast<OspreyInstructionState*>(s)->IsRemovable() && ++room > 0) return true;
  return false;
}

// A selection sort by ascending lastExecuted that empties istates. When every remaining entry is
// at or above the bound, pick stays 0 and entries are taken in list order.
OspreyPlacementStrategy::InstanceList NewDfsPlacement::PrioritizeLRU(InstanceList& istates) {
  InstanceList result;
  result.reserve(istates.size());
  while (!istates.empty()) {
    size_t pick = 0;
    bool found = false;
    int32_t best = 0;
    for (size_t i = 0; i < istates.size(); ++i) {
      const int32_t last = static_cast<int32_t>(istates[i]->lastExecuted);
      if (last >= kLruBound) continue;
      if (!found || last < best) {
        found = true;
        best = last;
        pick = i;
      }
    }
    result.push_back(istates[pick]);
    istates.erase(istates.begin() + static_cast<long>(pick));
  }
  return result;
}
