#pragma once
// The declaration of a directory protocol, and the factory of its entries.
//
// A protocol writes one subclass of DCEntryCreator per side: it overrides
// the factory operation of its side (NewDCDirEntry or NewDCCacheEntry) and
// the seven declaration operations, which name the entry's networks, states
// and events, register named actions and constraints built from plain
// functions, and state the transitions by name. CreateDCDirEntry and
// CreateDCCacheEntry build a new entry through the factory operation and then
// run the whole declaration on it, in this order: DeclareNetworks,
// DeclareStates, DeclareEvents, DeclareActions, DeclareConstraints,
// DeclareTransitions; then the initial state and one empty queue per network.
//
// There is no shared machine: every entry gets its own states, events,
// actions, constraints and transitions. Only objects registered by reference
// (StateMachine::NO_ACTION, say) are shared. Network and event numbers depend
// only on the order of the declarations, so they are equal on every entry of
// a protocol.
//
// Example, inside a creator's declaration operations:
//   DeclareNetwork("Request");                          // network 0
//   DeclareState("Idle", "nothing pending");
//   DeclareEvent("Get", "a request arrived");
//   DeclareAction("p", "p_pop", "drop the request", PopFn(Network("Request")));
//   DeclareAction("s", "s_answer", "answer it",
//                 PeekAndSendFn<Req, Ack>(&AnswerFn, Network("Request"), Network("Response")));
//   DeclareConstraint("busy", "a request waits", &IsBusy);
//   DeclareTransition(State("Idle") | State("Busy"), Event("Get"), State("Busy"),
//                     Action("s_answer") + Action("p_pop"), !Constraint("busy"));
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "Core/StateMachine.h"
#include "Trellis/DirectoryCoherence/DCCoherenceValue.h"
#include "Trellis/DirectoryCoherence/DCEntry.h"
#include "Util/ArgCollection.h"
#include "Util/Reference.h"

class CacheBlock;

namespace DirectoryCoherence {

class DCController;
class DCStoreBufferState;

class DCEntryCreator {
 public:
  typedef DirectoryCoherence::NetworkId NetworkId;
  typedef StateMachine::State::Ref StateRef;
  typedef StateMachine::Action::ConstRef ActionRef;
  typedef StateMachine::StateConstraint::ConstRef ConstraintRef;
  // Every entry's description builds a few thousand of these, mostly of one
  // or two items: held in a vector, not a deque's map and block.
  typedef ArgCollection<StateRef, std::vector<StateRef>> StateSet;
  typedef ArgCollection<StateMachine::Event, std::vector<StateMachine::Event>> EventSet;
  typedef std::map<std::string, ActionRef> ActionNameMap;
  typedef std::map<std::string, ConstraintRef> ConstraintNameMap;
  typedef std::map<std::string, NetworkId> NetworkNameMap;

  // An action that makes a default-built Out, lets fn fill it and sends it
  // on _outNetwork (latency 0) when fn answers true.
  template <typename Out>
  struct _Send_T {
    std::function<bool(DCEntry&, Out&)> _fn;
    NetworkId _outNetwork;
    void operator()(DCEntry& entry) const {
      Out out;
      if (_fn(entry, out)) entry.SendMessage<Out>(_outNetwork, out, 0);
    }
  };
  // The same, with a copy of the In at the head of _inNetwork (left in the
  // queue) given to fn.
  template <typename In, typename Out>
  struct _PeekAndSend_T {
    std::function<bool(DCEntry&, Out&, const In&)> _fn;
    NetworkId _inNetwork;
    NetworkId _outNetwork;
    void operator()(DCEntry& entry) const {
      In in(entry.Peek<In>(_inNetwork));
      Out out;
      if (_fn(entry, out, in)) entry.SendMessage<Out>(_outNetwork, out, 0);
    }
  };

  DCEntryCreator();
  DCEntryCreator(const DCEntryCreator&) = delete;
  DCEntryCreator& operator=(const DCEntryCreator&) = delete;
  virtual ~DCEntryCreator();

  // ---- The factory operations of a protocol's creator -----------------------
  // The defaults end the run: a creator makes entries of its own side only.
  virtual DCDirEntry* NewDCDirEntry(DCController* controller, TrellisAddress address);
  virtual DCCacheEntry* NewDCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block);

  // ---- The declaration, run on every new entry ------------------------------
  virtual void DeclareNetworks() = 0;
  virtual void DeclareStates() = 0;
  virtual void DeclareEvents() = 0;
  virtual void DeclareActions() = 0;
  virtual void DeclareConstraints() = 0;
  virtual void DeclareTransitions() = 0;
  // The state a new entry starts in (State(name) of a declared state).
  virtual StateRef InitialState() = 0;

  // ---- Making entries (the caller owns the result) ---------------------------
  DCDirEntry* CreateDCDirEntry(DCController* controller, TrellisAddress address);
  DCCacheEntry* CreateDCCacheEntry(DCStoreBufferState* agent, const RefCount::Reference<CacheBlock>& block);
  // Declares the machine on an entry already built (what the two above do
  // after the factory operation); the entry must be of this creator's side.
  void Describe(DCEntry* entry);

  // ---- Declaring (while an entry is under description) ----------------------
  // The next network number, from 0; a name declared twice ends the run.
  NetworkId DeclareNetwork(const std::string& name);
  StateRef DeclareState(const std::string& name, const std::string& description);
  StateMachine::Event DeclareEvent(const std::string& name, const std::string& description);
  // Registers a ready-made action (NO_ACTION, a sum) under name.
  ActionRef DeclareAction(const std::string& shortName, const std::string& name, const std::string& description,
                          const ActionRef& action);
  // Wraps a callable of DCEntry& into an action named name and registers it.
  template <typename F>
    requires std::is_invocable_v<F&, DCEntry&>
  ActionRef DeclareAction(const std::string& shortName, const std::string& name, const std::string& description,
                          F functor) {
    return DeclareAction(shortName, name, description,
                         StateMachine::NewActionFor<DCEntry>(std::move(functor), name));
  }
  // Wraps a predicate of DCEntry& into a constraint named name and registers
  // it.
  template <typename F>
  ConstraintRef DeclareConstraint(const std::string& name, const std::string& /*description*/, F functor) {
    return RegisterConstraint(name, StateMachine::NewStateConstraintFor<DCEntry>(std::move(functor), name));
  }
  // For every state and every event, in collection order, the transition to
  // nextState running action when constraint holds.
  void DeclareTransition(const StateSet& states, const EventSet& events, const StateRef& nextState,
                         const ActionRef& action, const ConstraintRef& constraint);
  // The same, every transition leading back to its own state.
  void DeclareTransition(const StateSet& states, const EventSet& events, const ActionRef& action,
                         const ConstraintRef& constraint);

  // ---- Looking up what was declared (unknown names end the run) --------------
  NetworkId Network(const std::string& name) const;
  StateMachine::Event Event(const std::string& name) const;
  StateRef State(const std::string& name) const;
  ActionRef Action(const std::string& name) const;
  ConstraintRef Constraint(const std::string& name) const;

  // ---- Adapters ---------------------------------------------------------------
  template <typename Out>
  static _Send_T<Out> SendFn(std::function<bool(DCEntry&, Out&)> fn, NetworkId outNetwork) {
    return _Send_T<Out>{std::move(fn), outNetwork};
  }
  template <typename In, typename Out>
  static _PeekAndSend_T<In, Out> PeekAndSendFn(std::function<bool(DCEntry&, Out&, const In&)> fn,
                                               NetworkId inNetwork, NetworkId outNetwork) {
    return _PeekAndSend_T<In, Out>{std::move(fn), inNetwork, outNetwork};
  }
  // f(E, E.Peek<M>(network)): the head message read when the action runs.
  template <typename M, typename F>
  static auto PeekFn(F f, NetworkId network) {
    return [f, network](DCEntry& e) { f(e, e.Peek<M>(network)); };
  }
  // p(E, E.Peek<M>(network)), read anew at every test.
  template <typename M, typename F>
  static auto PeekPredicate(F p, NetworkId network) {
    return [p, network](DCEntry& e) -> bool { return p(static_cast<const DCEntry&>(e), e.Peek<M>(network)); };
  }
  // E.Pop(network) and E.Recycle(network).
  static auto PopFn(NetworkId network) {
    return [network](DCEntry& e) { e.Pop(network); };
  }
  static auto RecycleFn(NetworkId network) {
    return [network](DCEntry& e) { e.Recycle(network); };
  }

  // The maps of the latest description.
  const ActionNameMap& Actions() const { return _actionNameMap; }
  const ConstraintNameMap& Constraints() const { return _constraintNameMap; }
  const NetworkNameMap& Networks() const { return _networkNameMap; }
  // The number of networks of the latest description.
  NetworkId NumNetworks() const { return _nextNetId; }
  DCEntry* EntryUnderDescription() const { return _entry; }

 protected:
  // The entry being declared; null outside a description.
  DCEntry* _entry;

 private:
  void DescribeStateMachine();
  ConstraintRef RegisterConstraint(const std::string& name, const ConstraintRef& constraint);
  void DeclareTransition_Aux(const StateRef& state, const StateMachine::Event& event, const StateRef& nextState,
                             const ActionRef& action, const ConstraintRef& constraint);

  ActionNameMap _actionNameMap;
  ConstraintNameMap _constraintNameMap;
  NetworkNameMap _networkNameMap;
  NetworkId _nextNetId;
};

// a | b: the collection (a, b); further members join with the collection's
// own |.
DCEntryCreator::StateSet operator|(const StateMachine::State::Ref& a, const StateMachine::State::Ref& b);
DCEntryCreator::EventSet operator|(const StateMachine::Event& a, const StateMachine::Event& b);

}  // namespace DirectoryCoherence
