// The definitions of DCEntryCreator.h. The declaration of a directory
// protocol, and the factory of its entries.
#include "Trellis/DirectoryCoherence/DCEntryCreator.h"

#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace DirectoryCoherence {

// A null _entry means no description is in progress. Creation and Describe assert this, and the
// declaring and lookup operations need it to be non-null.
DCEntryCreator::DCEntryCreator() : _entry(nullptr), _nextNetId(0) {}

DCEntryCreator::~DCEntryCreator() {}

DCDirEntry* DCEntryCreator::NewDCDirEntry(DCController* /*controller*/, TrellisAddress /*address*/) {
  // A creator overrides only the factory operation of its own side.
  SIM_CRASH("This DCEntryCreator cannot create instances of DCDirEntry");
}

DCCacheEntry* DCEntryCreator::NewDCCacheEntry(DCStoreBufferState* /*agent*/,
                                              const RefCount::Reference<CacheBlock>& /*block*/) {
  SIM_CRASH("This DCEntryCreator cannot create instances of DCCacheEntry");
}

DCDirEntry* DCEntryCreator::CreateDCDirEntry(DCController* controller, TrellisAddress address) {
  // The assertion rejects starting a creation from inside another entry's declaration operations.
  TRELLIS_ASSERT(_entry == __null);
  DCDirEntry* entry = NewDCDirEntry(controller, address);
  Describe(entry);
  return entry;
}

DCCacheEntry* DCEntryCreator::CreateDCCacheEntry(DCStoreBufferState* agent,
                                                 const RefCount::Reference<CacheBlock>& block) {
  TRELLIS_ASSERT(_entry == __null);
  DCCacheEntry* entry = NewDCCacheEntry(agent, block);
  Describe(entry);
  return entry;
}

void DCEntryCreator::Describe(DCEntry* entry) {
  TRELLIS_ASSERT(_entry == __null);
  TRELLIS_ASSERT(entry != nullptr);
  // _entry is set only for the length of the description. Once it is reset to null, declarations
  // and entry-based lookups assert.
  _entry = entry;
  DescribeStateMachine();
  _entry = nullptr;
}

void DCEntryCreator::DescribeStateMachine() {
  // Clearing the maps and the network counter on every entry gives each entry its own actions and
  // constraints. It also lets the same names be registered again. Because numbering restarts at 0,
  // the same declaration order gives the same network ids on every entry.
  _actionNameMap.clear();
  _constraintNameMap.clear();
  _networkNameMap.clear();
  _nextNetId = 0;
  DeclareNetworks();
  DeclareStates();
  DeclareEvents();
  DeclareActions();
  DeclareConstraints();
  DeclareTransitions();
  // The count of declared networks sizes the queues. For example, three DeclareNetwork calls leave
  // _nextNetId at 3, so the entry gets queues 0, 1 and 2.
  _entry->SetState(InitialState());
  _entry->SetNumNetworks(_nextNetId);
}

DCEntryCreator::NetworkId DCEntryCreator::DeclareNetwork(const std::string& name) {
  // emplace never overwrites an existing name. For example, "Request" then "Response" get 0 and 1,
  // and a second "Request" ends the run reporting id 0.
  auto inserted = _networkNameMap.emplace(name, _nextNetId);
  if (!inserted.second)
    SIM_CRASH("Network %s already declared with id %d", name.c_str(), inserted.first->second);
  return _nextNetId++;
}

DCEntryCreator::StateRef DCEntryCreator::DeclareState(const std::string& name, const std::string& /*description*/) {
  TRELLIS_ASSERT(_entry != nullptr);
  // The state is built for, and added to, the entry under description; the description text is not
  // kept.
  StateRef state(new StateMachine::State(_entry, name));
  _entry->AddState(state);
  return state;
}

StateMachine::Event DCEntryCreator::DeclareEvent(const std::string& name, const std::string& /*description*/) {
  TRELLIS_ASSERT(_entry != nullptr);
  return _entry->AddEvent(name);
}

DCEntryCreator::ActionRef DCEntryCreator::DeclareAction(const std::string& /*shortName*/, const std::string& name,
                                                        const std::string& /*description*/, const ActionRef& action) {
  // The action is stored under its long name; shortName and description are not kept.
  auto inserted = _actionNameMap.emplace(name, action);
  if (!inserted.second) SIM_CRASH("An action by the name %s already exists", name.c_str());
  return inserted.first->second;
}

DCEntryCreator::ConstraintRef DCEntryCreator::RegisterConstraint(const std::string& name,
                                                                 const ConstraintRef& constraint) {
  auto inserted = _constraintNameMap.emplace(name, constraint);
  if (!inserted.second) SIM_CRASH("A constraint by the name %s already exists", name.c_str());
  return inserted.first->second;
}

void DCEntryCreator::DeclareTransition_Aux(const StateRef& state, const StateMachine::Event& event,
                                           const StateRef& nextState, const ActionRef& action,
                                           const ConstraintRef& constraint) {
  TRELLIS_ASSERT(_entry != nullptr);
  // StateMachine's AddTransition takes the constraint before the event.
  _entry->AddTransition(state, constraint, event, nextState, action);
}

void DCEntryCreator::DeclareTransition(const StateSet& states, const EventSet& events, const StateRef& nextState,
                                       const ActionRef& action, const ConstraintRef& constraint) {
  // Every pair of the cross product gets a transition, states in the outer loop. For example, two
  // states and three events give six transitions.
  for (const StateRef& s : states)
    for (const StateMachine::Event& e : events) DeclareTransition_Aux(s, e, nextState, action, constraint);
}

void DCEntryCreator::DeclareTransition(const StateSet& states, const EventSet& events, const ActionRef& action,
                                       const ConstraintRef& constraint) {
  // Each state's transitions lead back to that same state.
  for (const StateRef& s : states)
    for (const StateMachine::Event& e : events) DeclareTransition_Aux(s, e, s, action, constraint);
}

// Network reads only the map of the latest description, so it works outside a description too.
DCEntryCreator::NetworkId DCEntryCreator::Network(const std::string& name) const {
  auto it = _networkNameMap.find(name);
  if (it == _networkNameMap.end()) SIM_CRASH("No network declared by the name %s", name.c_str());
  return it->second;
}

StateMachine::Event DCEntryCreator::Event(const std::string& name) const {
  TRELLIS_ASSERT(_entry != nullptr);
  // Events are looked up in the entry's own table, so a description must be in progress.
  StateMachine::Event e = _entry->GetEvent(name);
  if (!e.IsValid()) SIM_CRASH("Invalid event %s", name.c_str());
  return e;
}

DCEntryCreator::StateRef DCEntryCreator::State(const std::string& name) const {
  TRELLIS_ASSERT(_entry != nullptr);
  return _entry->GetState(name);
}

DCEntryCreator::ActionRef DCEntryCreator::Action(const std::string& name) const {
  auto it = _actionNameMap.find(name);
  if (it == _actionNameMap.end()) SIM_CRASH("No action named %s", name.c_str());
  return it->second;
}

DCEntryCreator::ConstraintRef DCEntryCreator::Constraint(const std::string& name) const {
  auto it = _constraintNameMap.find(name);
  if (it == _constraintNameMap.end()) SIM_CRASH("No constraint named %s", name.c_str());
  return it->second;
}

DCEntryCreator::StateSet operator|(const StateMachine::State::Ref& a, const StateMachine::State::Ref& b) {
  // The set starts with a, and the collection's own | appends b, giving the order a, b.
  DCEntryCreator::StateSet set(a);
  set | b;
  return set;
}

DCEntryCreator::EventSet operator|(const StateMachine::Event& a, const StateMachine::Event& b) {
  DCEntryCreator::EventSet set(a);
  set | b;
  return set;
}

}  // namespace DirectoryCoherence
