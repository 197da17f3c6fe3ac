/*
 * Tests a table-driven state machine: named states, events with dense ids, and transitions keyed
 * on state and event, each with a guard and an action. Entry is a machine subclass whose actions
 * and guards receive it as Entry, so lambdas can read its flags and append to its log. The rig
 * adds states S and T and events E and F, and starts in S. The tests check how Handle picks a
 * transition, including a cached choice, how it dies when none fits, how actions and guards
 * compose with + and !, and that destroying a machine releases transitions and their actions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/StateMachine.h"

namespace {

typedef StateMachine::Action::ConstRef ActionRef;
typedef StateMachine::StateConstraint::ConstRef GuardRef;

// A machine whose actions and guards read and write its own fields.
class Entry : public StateMachine {
 public:
  bool g1 = false;
  bool g2 = false;
  std::vector<std::string> log;

  // Wraps NewActionFor so the callback receives the machine as Entry and can touch its fields.
  template <typename F>
  static ActionRef NewAction(F fn, const std::string& name) {
    return StateMachine::NewActionFor<Entry>(fn, name);
  }
  template <typename F>
  static GuardRef NewStateConstraint(F fn, const std::string& name) {
    return StateMachine::NewStateConstraintFor<Entry>(fn, name);
  }
};

// Builds an action named by its text that appends that text to the log; the name also makes
// composed names readable.
ActionRef Logs(const std::string& text) {
  return Entry::NewAction([text](Entry& e) { e.log.push_back(text); }, text);
}

class StateMachineRig : public ::testing::Test {
 protected:
  // Events must exist before transitions use them; the start state is set from a lookup by name.
  StateMachineRig() {
    m.AddState(StateMachine::State::Ref(new StateMachine::State(&m, "S")));
    m.AddState(StateMachine::State::Ref(new StateMachine::State(&m, "T")));
    e = m.AddEvent("E");
    f = m.AddEvent("F");
    m.SetState(m.GetState("S"));
  }
  Entry m;
  StateMachine::Event e, f;
};

TEST(StateMachineEvents, IdsAreDenseInTheOrderAdded) {
  StateMachine m;
  StateMachine::Event a = m.AddEvent("A");
  StateMachine::Event b = m.AddEvent("B");
  EXPECT_EQ(a.Id(), 0);
  EXPECT_EQ(b.Id(), 1);
  EXPECT_EQ(a.Name(), "A");
  EXPECT_EQ(m.EventName(b), "B");
  EXPECT_TRUE(m.GetEvent("A") == a);
  EXPECT_FALSE(a == b);
  // Adding an event name a second time aborts.
  EXPECT_DEATH(m.AddEvent("A"), "Event named A already exists in machine");
}

TEST(StateMachineEvents, AnUnknownNameGivesAnInvalidEventThatCanBeAddedLater) {
  StateMachine m;
  m.AddEvent("A");
  StateMachine::Event x = m.GetEvent("X");
  EXPECT_FALSE(x.IsValid());
  EXPECT_EQ(x.Name(), "INVALID EVENT");
  std::ostringstream os;
  os << x;
  EXPECT_EQ(os.str(), "INVALID EVENT");
  StateMachine::Event added = m.AddEvent("X");
  // The failed lookup took no id, so X gets 1, right after A.
  EXPECT_EQ(added.Id(), 1);
  EXPECT_FALSE(StateMachine::Event().IsValid());
}

TEST_F(StateMachineRig, StatesAreUniqueByName) {
  EXPECT_DEATH(m.AddState(StateMachine::State::Ref(new StateMachine::State(&m, "S"))), "Duplicate state by name S");
  EXPECT_DEATH(m.GetState("U"), "No such state as U");
  EXPECT_EQ(m.GetState("T")->Name(), "T");
}

// First Handle: only G2 holds, so the second entry is taken and cached. Second: both hold, and the
// cached entry is kept. Third: G2 fails, so the scan takes the first entry, which becomes the
// cached one. Fourth: both hold, and the first entry stays.
TEST_F(StateMachineRig, TheCachedTransitionIsPreferredWhileItsGuardHolds) {
  GuardRef g1 = Entry::NewStateConstraint([](Entry& x) { return x.g1; }, "G1");
  GuardRef g2 = Entry::NewStateConstraint([](Entry& x) { return x.g2; }, "G2");
  StateMachine::State::Ref s = m.GetState("S");
  m.AddTransition(s, g1, e, s, Logs("first"));
  m.AddTransition(s, g2, e, s, Logs("second"));
  m.g2 = true;
  m.Handle(e);
  m.g1 = true;  // both hold now: the cached second stays chosen
  m.Handle(e);
  m.g2 = false;
  m.Handle(e);
  m.g2 = true;  // the first is the cached one now
  m.Handle(e);
  EXPECT_EQ(m.log, (std::vector<std::string>{"second", "second", "first", "first"}));
}

TEST_F(StateMachineRig, WithoutACachedMatchTheFirstEnabledEntryIsTaken) {
  StateMachine::State::Ref s = m.GetState("S");
  m.AddTransition(s, StateMachine::NO_CONSTRAINTS, e, s, Logs("first"));
  m.AddTransition(s, StateMachine::NO_CONSTRAINTS, e, s, Logs("second"));
  m.AddTransition(s, StateMachine::NO_CONSTRAINTS, f, s, Logs("other"));
  m.Handle(e);
  m.Handle(f);
  // Handling F between the two E's does not make E pick its second entry.
  m.Handle(e);
  EXPECT_EQ(m.log, (std::vector<std::string>{"first", "other", "first"}));
}

TEST_F(StateMachineRig, AMissingTransitionStopsTheRunNamingStateAndEvent) {
  StateMachine::State::Ref s = m.GetState("S");
  // No row at all for F (its id lies beyond the table), and a row for E
  // whose only guard is false.
  m.AddTransition(s, !StateMachine::NO_CONSTRAINTS, e, s, StateMachine::NO_ACTION);
  EXPECT_DEATH(m.Handle(f), "No transition from state S on event F with prevailing conditions for machine@ 0x");
  EXPECT_DEATH(m.Handle(e), "No transition from state S on event E with prevailing conditions for machine@ 0x");
  // An unknown name gives an invalid event, which Handle and AddTransition reject by assertion.
  EXPECT_DEATH(m.Handle(m.GetEvent("nothing")), "event.IsValid\\(\\)");
  EXPECT_DEATH(m.AddTransition(s, StateMachine::NO_CONSTRAINTS, StateMachine::Event(), s, StateMachine::NO_ACTION),
               "event.IsValid\\(\\)");
}

TEST_F(StateMachineRig, TheActionRunsWhileTheMachineIsInTheLeavingState) {
  StateMachine::State::Ref s = m.GetState("S"), t = m.GetState("T");
  std::vector<std::string> during;
  // Records the current state from inside the action; seeing S shows the action runs before the
  // state changes.
  ActionRef look = Entry::NewAction([&during](Entry& x) { during.push_back(x.CurrentState()->Name()); }, "look");
  m.AddTransition(s, StateMachine::NO_CONSTRAINTS, e, t, look);
  m.AddTransition(t, StateMachine::NO_CONSTRAINTS, e, t, look);
  m.Handle(e);
  EXPECT_EQ(m.CurrentState()->Name(), "T");
  m.Handle(e);  // to itself: runs the action, stays
  EXPECT_EQ(m.CurrentState(), t);
  EXPECT_EQ(during, (std::vector<std::string>{"S", "T"}));
}

TEST_F(StateMachineRig, PrintsItsAddressAndItsStatesTheirNames) {
  const std::string text = m.ToString();
  // rfind at position 0 checks only the prefix, since the address varies from run to run.
  EXPECT_EQ(text.rfind("StateMachine@0x", 0), 0u) << text;
  EXPECT_EQ(m.GetState("S")->ToString(), "S");
}

TEST(StateMachineActions, NoActionComposesToTheOtherOperandItself) {
  ActionRef x = StateMachine::NewAction([](StateMachine&) {}, "X");
  const int before = x->RefCountValue();
  ActionRef left = StateMachine::NO_ACTION + x;
  ActionRef right = x + StateMachine::NO_ACTION;
  EXPECT_EQ(left.get(), x.get());
  EXPECT_EQ(right.get(), x.get());
  // Each composition handed back x itself and took a count of its own.
  EXPECT_EQ(x->RefCountValue(), before + 2);
  EXPECT_EQ((StateMachine::NO_ACTION + StateMachine::NO_ACTION).get(), StateMachine::NO_ACTION.get());
  EXPECT_EQ(StateMachine::NO_ACTION->Name(), "NO_ACTION");
}

// NO_ACTION is recognized by identity, not by name, so an action merely named that is joined like
// any other.
TEST(StateMachineActions, AnActionMerelyNamedNoActionComposesLikeAnyOther) {
  ActionRef impostor = StateMachine::NewAction([](StateMachine&) {}, "NO_ACTION");
  ActionRef x = StateMachine::NewAction([](StateMachine&) {}, "X");
  ActionRef both = impostor + x;
  EXPECT_NE(both.get(), x.get());
  EXPECT_EQ(both->Name(), "NO_ACTION + X");
}

TEST(StateMachineActions, SequencesRunLeftToRightOnTheSameMachine) {
  Entry m;
  ActionRef abc = (Logs("A") + Logs("B")) + Logs("C");
  // The nested sum prints flat, without parentheses.
  EXPECT_EQ(abc->Name(), "A + B + C");
  EXPECT_EQ(abc->ToString(), "A + B + C");
  abc->Act(m);
  EXPECT_EQ(m.log, (std::vector<std::string>{"A", "B", "C"}));
  // NO_ACTION leaves the log unchanged.
  StateMachine::NO_ACTION->Act(m);
  EXPECT_EQ(m.log.size(), 3u);
}

// These guards return int, and nonzero counts as true. NO on the left is false, so R is never
// called; R + R calls R twice. NO_CONSTRAINTS is dropped from a conjunction, while ! always builds
// a new guard.
TEST(StateMachineConstraints, ConjunctionShortCircuitsAndNegationIsAlwaysNew) {
  Entry m;
  int rightCalls = 0;
  GuardRef no = StateMachine::NewStateConstraint([](StateMachine&) { return 0; }, "NO");
  GuardRef counted = StateMachine::NewStateConstraint([&rightCalls](StateMachine&) { return ++rightCalls; }, "R");
  GuardRef both = no + counted;
  EXPECT_EQ(both->Name(), "NO + R");
  EXPECT_FALSE(both->Test(m));
  EXPECT_EQ(rightCalls, 0);
  EXPECT_TRUE((counted + counted)->Test(m));
  EXPECT_EQ(rightCalls, 2);
  EXPECT_EQ((StateMachine::NO_CONSTRAINTS + counted).get(), counted.get());
  EXPECT_EQ((counted + StateMachine::NO_CONSTRAINTS).get(), counted.get());
  GuardRef never = !StateMachine::NO_CONSTRAINTS;
  EXPECT_NE(never.get(), StateMachine::NO_CONSTRAINTS.get());
  EXPECT_EQ(never->Name(), "!NO_CONSTRAINTS");
  EXPECT_FALSE(never->Test(m));
  EXPECT_TRUE(StateMachine::NO_CONSTRAINTS->Test(m));
  EXPECT_TRUE((!no)->Test(m));
  // Negation prefixes the name without adding parentheses.
  EXPECT_EQ((!both)->ToString(), "!NO + R");
}

// States A and B reach each other through transitions; leaving the scope must still release them
// and the transitions' hold on x.
TEST(StateMachineLifetime, DestroyingAMachineFreesStatesLinkedInACycle) {
  ActionRef x = StateMachine::NewAction([](StateMachine&) {}, "X");
  {
    StateMachine m;
    StateMachine::State::Ref a(new StateMachine::State(&m, "A"));
    StateMachine::State::Ref b(new StateMachine::State(&m, "B"));
    m.AddState(a);
    m.AddState(b);
    StateMachine::Event e = m.AddEvent("E");
    m.AddTransition(a, StateMachine::NO_CONSTRAINTS, e, b, x);
    m.AddTransition(b, StateMachine::NO_CONSTRAINTS, e, a, x);
    m.SetState(a);
    m.Handle(e);
    EXPECT_GT(x->RefCountValue(), 1);
  }
  EXPECT_EQ(x->RefCountValue(), 1);  // every transition that held it is gone
}

}  // namespace
