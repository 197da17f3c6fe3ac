#pragma once
// A small table-driven state machine: named states, named events and guarded
// transitions. A transition leaves one state on one event when its guard (a
// StateConstraint) holds, runs its Action on the machine and enters its next
// state. Actions and guards are made from any callable (NewAction,
// NewStateConstraint) and composed with + (sequence of actions, conjunction
// of guards) and ! (negation of a guard).
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Util/Printable.h"
#include "Util/Reference.h"

class StateMachine : public BetterPrintable {
 public:
  typedef int32_t EventID;

  class Action : public RefCount::RefCounter, public BetterPrintable {
   public:
    REFCOUNT_TYPES(Action);
    explicit Action(const std::string& name) : _name(name) {}
    Action(const Action&) = delete;
    Action& operator=(const Action&) = delete;
    ~Action() override {}
    virtual void Act(StateMachine& m) const = 0;
    void Print(std::ostream& os) const override { os << _name; }
    using BetterPrintable::Print;
    const std::string& Name() const { return _name; }

   private:
    const std::string _name;
  };

  class StateConstraint : public RefCount::RefCounter, public BetterPrintable {
   public:
    REFCOUNT_TYPES(StateConstraint);
    explicit StateConstraint(const std::string& name) : _name(name) {}
    StateConstraint(const StateConstraint&) = delete;
    StateConstraint& operator=(const StateConstraint&) = delete;
    ~StateConstraint() override {}
    virtual bool Test(StateMachine& m) const = 0;
    void Print(std::ostream& os) const override { os << _name; }
    using BetterPrintable::Print;
    const std::string& Name() const { return _name; }

   private:
    const std::string _name;
  };

  // An action made from a callable of Machine& (the machine class the
  // callable expects: StateMachine or a class derived from it).
  template <typename Functor, typename Machine>
  class ActionImpl : public Action {
   public:
    ActionImpl(Functor fn, const std::string& name) : Action(name), _fn(std::move(fn)) {}
    ~ActionImpl() override {}
    void Act(StateMachine& m) const override { (void)std::invoke(_fn, static_cast<Machine&>(m)); }

   private:
    mutable Functor _fn;
  };

  template <typename Functor, typename Machine>
  class StateConstraintImpl : public StateConstraint {
   public:
    StateConstraintImpl(Functor fn, const std::string& name) : StateConstraint(name), _fn(std::move(fn)) {}
    ~StateConstraintImpl() override {}
    bool Test(StateMachine& m) const override { return static_cast<bool>(std::invoke(_fn, static_cast<Machine&>(m))); }

   private:
    mutable Functor _fn;
  };

  class Event {
   public:
    Event() : machine(nullptr), eid(-1) {}
    Event(const StateMachine* m, EventID id) : machine(m), eid(id) {}
    EventID Id() const { return eid; }
    bool IsValid() const { return eid >= 0; }
    bool operator==(const Event& o) const { return eid == o.eid && machine == o.machine; }
    bool operator!=(const Event& o) const { return !(*this == o); }
    // The event's name in its machine, or "INVALID EVENT".
    std::string Name() const;
    const StateMachine* Machine() const { return machine; }

   private:
    const StateMachine* machine;
    EventID eid;
  };

  class State : public RefCount::RefCounter, public BetterPrintable {
   public:
    REFCOUNT_TYPES(State);

    struct TransitionEntry {
      TransitionEntry() {}
      TransitionEntry(const StateConstraint::ConstRef& c, const State::Ref& n, const Action::ConstRef& a)
          : constraint(c), nextState(n), action(a) {}
      StateConstraint::ConstRef constraint;
      State::Ref nextState;
      Action::ConstRef action;
    };
    typedef std::list<TransitionEntry> TransitionRow;
    typedef std::vector<TransitionRow> TransitionTable;

    State(StateMachine* machine, const std::string& name);
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() override;

    const std::string& Name() const { return name; }
    StateMachine* Machine() const { return machine; }

    void AddTransition(const StateConstraint::ConstRef& constraint, const Event& event, const State::Ref& nextState,
                       const Action::ConstRef& action);
    // Whether a transition for e is enabled now; chooses it (the choice is
    // kept as this state's cached match).
    bool CanHandle(const Event& e) const;
    // Takes the chosen transition: runs its action, returns its next state.
    State::Ref Handle(const Event& e);

    const TransitionTable& Transitions() const { return transitions; }
    // Drops the transitions and the cached match (and with them the
    // references to other states).
    void ClearTransitions();

    void Print(std::ostream& os) const override { os << name; }
    using BetterPrintable::Print;

   private:
    StateMachine* machine;
    const std::string name;
    TransitionTable transitions;
    mutable Event lastEvent;
    mutable TransitionEntry lastEntry;
  };

  typedef std::map<std::string, State::Ref> StateMap;
  typedef std::map<std::string, Event> EventMap;

  static const Action::ConstRef NO_ACTION;
  static const StateConstraint::ConstRef NO_CONSTRAINTS;

  StateMachine();
  StateMachine(const StateMachine&) = delete;
  StateMachine& operator=(const StateMachine&) = delete;
  ~StateMachine() override;

  void AddState(const State::Ref& s);
  State::Ref GetState(const std::string& name) const;
  Event AddEvent(const std::string& name);
  Event GetEvent(const std::string& name);
  void AddTransition(const State::Ref& from, const StateConstraint::ConstRef& constraint, const Event& event,
                     const State::Ref& to, const Action::ConstRef& action);
  void SetState(const State::Ref& s) { currState = s; }
  const State::Ref& CurrentState() const { return currState; }
  const std::string& EventName(const Event& e) const { return eventNames[static_cast<std::size_t>(e.Id())]; }

  // Takes the current state's transition for e and enters its next state.
  void Handle(const Event& e);

  void Print(std::ostream& os) const override;
  using BetterPrintable::Print;

  // Actions and guards over StateMachine itself.
  template <typename Functor>
  static Action::ConstRef NewAction(Functor fn, const std::string& name) {
    return Action::ConstRef(new ActionImpl<Functor, StateMachine>(std::move(fn), name));
  }
  template <typename Functor>
  static StateConstraint::ConstRef NewStateConstraint(Functor fn, const std::string& name) {
    return StateConstraint::ConstRef(new StateConstraintImpl<Functor, StateMachine>(std::move(fn), name));
  }
  // The same for a machine class derived from StateMachine, whose callables
  // take that class; derived machines declare their NewAction and
  // NewStateConstraint with these.
  template <typename Machine, typename Functor>
  static Action::ConstRef NewActionFor(Functor fn, const std::string& name) {
    return Action::ConstRef(new ActionImpl<Functor, Machine>(std::move(fn), name));
  }
  template <typename Machine, typename Functor>
  static StateConstraint::ConstRef NewStateConstraintFor(Functor fn, const std::string& name) {
    return StateConstraint::ConstRef(new StateConstraintImpl<Functor, Machine>(std::move(fn), name));
  }

 private:
  StateMap states;
  EventMap events;
  std::vector<std::string> eventNames;
  State::Ref currState;
};

std::ostream& operator<<(std::ostream& os, const StateMachine::Event& e);

// a then b; NO_ACTION on either side gives the other operand itself.
StateMachine::Action::ConstRef operator+(const StateMachine::Action::ConstRef& a,
                                         const StateMachine::Action::ConstRef& b);
// a and (only then) b; NO_CONSTRAINTS on either side gives the other itself.
StateMachine::StateConstraint::ConstRef operator+(const StateMachine::StateConstraint::ConstRef& a,
                                                  const StateMachine::StateConstraint::ConstRef& b);
// Not c; always a new guard.
StateMachine::StateConstraint::ConstRef operator!(const StateMachine::StateConstraint::ConstRef& c);
