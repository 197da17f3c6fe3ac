// The definitions of StateMachine.h. A small table-driven state machine.
#include "Core/StateMachine.h"

#include "Util/Assert.h"
#include "Util/SimOutput.h"

// Built ahead of the ordinary static objects of every file, so that tables
// declared during static initialisation can already use them.
__attribute__((init_priority(200))) const StateMachine::Action::ConstRef StateMachine::NO_ACTION =
    StateMachine::NewAction([](StateMachine& m) -> StateMachine& { return m; }, "NO_ACTION");
// This guard always holds; the composition operators below recognise both it and NO_ACTION by
// pointer identity, not by behaviour.
__attribute__((init_priority(200))) const StateMachine::StateConstraint::ConstRef StateMachine::NO_CONSTRAINTS =
    StateMachine::NewStateConstraint([](StateMachine&) { return 1; }, "NO_CONSTRAINTS");

// ---- Event ----

std::string StateMachine::Event::Name() const {
  // A default-built Event has id -1 and no machine, so it prints as invalid rather than indexing
  // eventNames.
  if (!IsValid() || machine == nullptr) return "INVALID EVENT";
  return machine->EventName(*this);
}

std::ostream& operator<<(std::ostream& os, const StateMachine::Event& e) { return os << e.Name(); }

// ---- State ----

StateMachine::State::State(StateMachine* aMachine, const std::string& aName)
    : machine(aMachine), name(aName), transitions(), lastEvent(), lastEntry() {}

StateMachine::State::~State() {}

void StateMachine::State::AddTransition(const StateConstraint::ConstRef& constraint, const Event& event,
                                        const State::Ref& nextState, const Action::ConstRef& action) {
  TRELLIS_ASSERT(event.IsValid());
  const std::size_t id = static_cast<std::size_t>(event.Id());
  // Rows are indexed by event id and grow on demand, with the new rows empty; within a row,
  // entries keep the order they were added in.
  if (id >= transitions.size()) transitions.resize(id + 1);
  transitions[id].push_back(TransitionEntry(constraint, nextState, action));
}

bool StateMachine::State::CanHandle(const Event& event) const {
  TRELLIS_ASSERT(event.IsValid());
  // The cached match is reused whenever the same event comes again and its guard still holds,
  // ahead of any earlier entry in the row. A default cache is never tested, because its invalid
  // event cannot equal the asserted-valid argument.
  if (event == lastEvent && lastEntry.constraint->Test(*machine)) return true;
  const std::size_t id = static_cast<std::size_t>(event.Id());
  if (id >= transitions.size()) return false;
  for (const TransitionEntry& t : transitions[id]) {
    if (t.constraint->Test(*machine)) {
      // Otherwise the first entry whose guard holds wins and becomes the cache that Handle reads.
      lastEvent = event;
      lastEntry = t;
      return true;
    }
  }
  return false;
}

StateMachine::State::Ref StateMachine::State::Handle(const Event& e) {
  if (!CanHandle(e))
    SIM_CRASH("No transition from state %s on event %s with prevailing conditions for machine@ %p", name.c_str(),
              e.Name().c_str(), static_cast<void*>(machine));
  // A copy: the action may run the machine again and replace the cache.
  TransitionEntry chosen = lastEntry;
  chosen.action->Act(*machine);
  return chosen.nextState;
}

void StateMachine::State::ClearTransitions() {
  transitions.clear();
  lastEvent = Event();
  lastEntry = TransitionEntry();
}

// ---- StateMachine ----

StateMachine::StateMachine() : states(), events(), eventNames(), currState() {}

StateMachine::~StateMachine() {
  currState = State::Ref();
  // Transitions hold their target states, so states linked in a cycle would
  // keep each other alive; the machine's states are dropped together.
  for (auto& s : states) s.second->ClearTransitions();
}

void StateMachine::AddState(const State::Ref& s) {
  // States are keyed by name, so a second state with the same name ends the run instead of
  // replacing the first.
  if (states.count(s->Name()) != 0) SIM_CRASH("Duplicate state by name %s", s->Name().c_str());
  states[s->Name()] = s;
}

StateMachine::State::Ref StateMachine::GetState(const std::string& name) const {
  StateMap::const_iterator it = states.find(name);
  if (it == states.end()) SIM_CRASH("No such state as %s", name.c_str());
  return it->second;
}

StateMachine::Event StateMachine::AddEvent(const std::string& name) {
  // Indexing the map inserts an invalid Event for an unknown name, so a valid one here means the
  // name was added before.
  Event& stored = events[name];
  if (stored.IsValid()) SIM_CRASH("Event named %s already exists in machine\n", name.c_str());
  // Ids are dense from 0 because each equals the count of names so far, which is what lets
  // EventName index eventNames by id.
  const EventID id = static_cast<EventID>(eventNames.size());
  eventNames.push_back(name);
  stored = Event(this, id);
  return stored;
}

// An unknown name is inserted and returned as an invalid Event, with no crash here; handling it
// trips the assertion in CanHandle.
StateMachine::Event StateMachine::GetEvent(const std::string& name) { return events[name]; }

void StateMachine::AddTransition(const State::Ref& from, const StateConstraint::ConstRef& constraint,
                                 const Event& event, const State::Ref& to, const Action::ConstRef& action) {
  from->AddTransition(constraint, event, to, action);
}

void StateMachine::Handle(const Event& e) {
  TRELLIS_ASSERT(currState.isValid());
  SIM_DEBUG_STREAM(StateMachine, *this << "@" << static_cast<const void*>(this) << " in state " << *currState
                                       << " handling " << e.Name() << "\n");
  State::Ref next = currState->Handle(e);
  // The current state changes only after the action has run, so actions still see the old state.
  currState = next;
}

void StateMachine::Print(std::ostream& os) const { os << "StateMachine@" << static_cast<const void*>(this); }

// ---- Composition ----

namespace {
typedef StateMachine::Action::ConstRef ActionRef;
typedef StateMachine::StateConstraint::ConstRef ConstraintRef;
}  // namespace

ActionRef operator+(const ActionRef& a, const ActionRef& b) {
  // If either operand is NO_ACTION, the other operand itself is returned rather than a wrapper;
  // otherwise the composed name reads "a + b" from the two names.
  if (a.get() == StateMachine::NO_ACTION.get()) return b;
  if (b.get() == StateMachine::NO_ACTION.get()) return a;
  return StateMachine::NewAction(
      [a, b](StateMachine& m) {
        // The lambda holds copies of both references, which keep the two actions alive as long as
        // the composite.
        a->Act(m);
        b->Act(m);
      },
      a->Name() + " + " + b->Name());
}

ConstraintRef operator+(const ConstraintRef& a, const ConstraintRef& b) {
  if (a.get() == StateMachine::NO_CONSTRAINTS.get()) return b;
  if (b.get() == StateMachine::NO_CONSTRAINTS.get()) return a;
  // The && short-circuits, so b is not tested when a fails.
  return StateMachine::NewStateConstraint([a, b](StateMachine& m) { return a->Test(m) && b->Test(m); },
                                          a->Name() + " + " + b->Name());
}

ConstraintRef operator!(const ConstraintRef& c) {
  // Negation always wraps, so !NO_CONSTRAINTS is a new guard that never holds.
  return StateMachine::NewStateConstraint([c](StateMachine& m) { return !c->Test(m); }, "!" + c->Name());
}
