// The declaration of a protocol: the machine declared anew on every entry,
// numbers equal across entries, the adapters, and the crash texts.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Core/Cache/CacheBlock.h"
#include "Core/Cache/CacheTransaction.h"
#include "DCTestSupport.h"

using namespace dctest;

namespace {

// Finds the rows of one state for one event; a state's transition table is indexed by event id,
// and at() stops the test on an id past its end. GetEvent is called through a non-const pointer,
// hence the cast.
const StateMachine::State::TransitionRow& Row(const ToyEntry* e, const std::string& state, const std::string& event) {
  const StateMachine::State::Ref s = e->GetState(state);
  const StateMachine::Event ev = const_cast<ToyEntry*>(e)->GetEvent(event);
  return s->Transitions().at(static_cast<std::size_t>(ev.Id()));
}

// Networks are numbered in the order the creator declares them, request first, then response. A
// new entry's queues are empty, so neither network is ready.
TEST(DCEntryCreator, NetworksAreNumberedInDeclarationOrderAndEveryEntryGetsItsQueues) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  EXPECT_EQ(e->requestNet, 0);
  EXPECT_EQ(e->responseNet, 1);
  EXPECT_EQ(e->NumNetworks(), 2);
  EXPECT_FALSE(e->IsReady(0));
  EXPECT_FALSE(e->IsReady(1));
  EXPECT_EQ(rig.creator.NumNetworks(), 2);
  EXPECT_EQ(e->CurrentState()->Name(), "Idle");
  // Once the entry is built the creator holds no entry under description; the "nested creation"
  // fault below shows that starting a second one meanwhile ends the run.
  EXPECT_EQ(rig.creator.EntryUnderDescription(), nullptr);
}

// Each entry declares its own states, events, actions and constraints. Because the declaration
// runs in the same order every time, ids still agree between two entries.
TEST(DCEntryCreator, EntriesGetTheirOwnMachineWithEqualNumbers) {
  ToyRig rig;
  ToyEntry* x = rig.a.EntryFor(0x40);
  ToyEntry* y = rig.b.EntryFor(0x80);
  EXPECT_EQ(x->requestNet, y->requestNet);
  EXPECT_EQ(x->responseNet, y->responseNet);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(x->events[k].Id(), y->events[k].Id()) << k;
    EXPECT_EQ(x->events[k].Id(), k);
    // Same id, yet distinct event objects, since each belongs to its entry's own machine.
    EXPECT_NE(x->events[k], y->events[k]);  // events of two machines differ
  }
  EXPECT_NE(x->GetState("Idle").get(), y->GetState("Idle").get());
  const auto& rx = Row(x, "Idle", "Get");
  const auto& ry = Row(y, "Idle", "Get");
  // Idle on Get has two rows: one guarded by nonNegative that leads to Busy, the other guarded by
  // its negation.
  ASSERT_EQ(rx.size(), 2u);
  ASSERT_EQ(ry.size(), 2u);
  EXPECT_NE(rx.front().action.get(), ry.front().action.get());
  EXPECT_NE(rx.front().constraint.get(), ry.front().constraint.get());
  EXPECT_EQ(rx.front().nextState.get(), x->GetState("Busy").get());
  EXPECT_EQ(ry.front().nextState.get(), y->GetState("Busy").get());
  // A summed action is named by its parts joined with " + ", in the order they were summed.
  EXPECT_EQ(rx.front().action->Name(), "a_answer + rq_recordRequest + pq_popRequest");
  EXPECT_EQ(rx.back().constraint->Name(), "!nonNegative");
  // NO_ACTION registered by name stays the one shared object, and is
  // dropped from a sum.
  EXPECT_EQ(rig.creator.Actions().at("n_nothing"), StateMachine::NO_ACTION);
  EXPECT_EQ(rx.back().action->Name(), "pq_popRequest");
}

// Hold is declared for every state at once: each state's row returns to that same state, and all
// the rows share one action object.
TEST(DCEntryCreator, TheFourArgumentFormLeadsEveryStateBackToItselfWithOneAction) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  const auto& idle = Row(e, "Idle", "Hold");
  const auto& busy = Row(e, "Busy", "Hold");
  ASSERT_EQ(idle.size(), 1u);
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(idle.front().nextState.get(), e->GetState("Idle").get());
  EXPECT_EQ(busy.front().nextState.get(), e->GetState("Busy").get());
  EXPECT_EQ(idle.front().action.get(), busy.front().action.get());
}

TEST(DCEntryCreator, ABoundMessageIsReadWhenTheConstraintIsTested) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr));
    e->Push(rig.Request(0x40, ToyMessage::Get, -1, nullptr));
    e->Push(rig.Request(0x40, ToyMessage::Get, 2, nullptr));
  });
  std::vector<std::string> states;
  // The state is read after each cycle. The values are pushed in cycle 2. In cycle 3, tag 1 is
  // logged and the entry moves to Busy. In cycle 4, tag -1 fails nonNegative and takes the row
  // back to Idle with no log record. In cycle 5, tag 2 is logged and the entry moves to Busy.
  for (int i = 0; i < 5; ++i) {
    rig.Run(1);
    states.push_back(e->CurrentState()->Name());
  }
  // Cycles 1..5: the negative tag takes the other Get transition.
  EXPECT_EQ(states, (std::vector<std::string>{"Idle", "Idle", "Busy", "Idle", "Busy"}));
  EXPECT_EQ(e->log, (std::vector<ToyRecord>{{3, ToyMessage::Get, 1}, {5, ToyMessage::Get, 2}}));
}

// Skip's send function returns false: no message is made and nothing is sent, but the transition
// still runs, the state goes Busy to Idle and the value is popped.
TEST(DCEntryCreator, ASendFunctionAnsweringFalseSendsNothingAndTheTransitionCompletes) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  rig.a.At(2, [&] {
    e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr));  // Idle -> Busy, answers nobody
    e->Push(rig.Request(0x40, ToyMessage::Skip, 2, &rig.b));
  });
  rig.Run(3);
  EXPECT_EQ(e->CurrentState()->Name(), "Busy");
  // Counts the messages made so far, so that only the Skip's effect is measured.
  const std::size_t madeBefore = rig.maker.made.size();
  rig.Run(1);  // cycle 4: the Skip
  EXPECT_EQ(rig.creator.skipCalls, 1);
  EXPECT_EQ(rig.maker.made.size(), madeBefore);
  EXPECT_TRUE(rig.a.transmitted.empty());
  EXPECT_EQ(e->CurrentState()->Name(), "Idle");
  EXPECT_EQ(e->log.back(), (ToyRecord{4, ToyMessage::Skip, 2}));
  EXPECT_FALSE(e->IsReady(0));
}

TEST(DCEntryCreator, PeekAndSendAnswersAndKeepsTheHead) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  DCCoherenceValueConstRef v = rig.Request(0x40, ToyMessage::Peek, 3, &rig.b);
  rig.a.At(2, [&] { e->Push(v); });
  rig.Run(3);
  // Peek answers b with an Ack that carries the request's tag and aims at network 1, the response
  // network, while the request stays at the head of queue 0.
  ASSERT_EQ(rig.a.transmitted.size(), 1u);
  const TrellisMessageConstRef& m = rig.a.transmitted[0].second;
  EXPECT_EQ(m->dst.dst, &rig.b);
  EXPECT_EQ(m->src.src, &rig.a);
  EXPECT_EQ(ToyOf(m->value).kind, ToyMessage::Ack);
  EXPECT_EQ(ToyOf(m->value).tag, 3);
  EXPECT_EQ(DCCoherenceValueConstRef(dynamic_cast<const DCCoherenceValue*>(m->value.get()))->TargetNetworkId(), 1);
  ASSERT_EQ(e->QueueLength(0), 1u);
  EXPECT_EQ(e->PeekVal(0), v);
  // Peek returns a reference to the same stored message on each call, not a fresh copy.
  EXPECT_EQ(&e->Peek<ToyMessage>(0), &e->Peek<ToyMessage>(0));
}

// A creator that declares the toy machine with one fault, chosen by name.
class FaultyCreator : public ToyCreator {
 public:
  explicit FaultyCreator(std::string f) : fault(std::move(f)) {}
  // Every override lets the base declare the whole toy machine first, so each fault meets a
  // complete declaration.
  void DeclareNetworks() override {
    ToyCreator::DeclareNetworks();
    if (fault == "network twice") DeclareNetwork("Response");
  }
  void DeclareStates() override {
    ToyCreator::DeclareStates();
    if (fault == "state twice") DeclareState("Busy", "again");
    // Asks for a cache entry while the toy entry is still under description.
    if (fault == "nested creation") CreateDCCacheEntry(nullptr, RefCount::Reference<CacheBlock>());
  }
  void DeclareEvents() override {
    ToyCreator::DeclareEvents();
    if (fault == "event twice") DeclareEvent("Ack", "again");
  }
  void DeclareActions() override {
    ToyCreator::DeclareActions();
    if (fault == "action twice") DeclareAction("p", "pq_popRequest", "again", PopFn(0));
  }
  void DeclareConstraints() override {
    ToyCreator::DeclareConstraints();
    if (fault == "constraint twice")
      DeclareConstraint("nonNegative", "again", [](DCEntry&) { return true; });
  }
  // The unknown-name faults are lookups made while transitions are declared, after every real name
  // exists.
  void DeclareTransitions() override {
    ToyCreator::DeclareTransitions();
    if (fault == "unknown network") Network("Snoop");
    if (fault == "unknown event") Event("Nack");
    if (fault == "unknown state") State("Gone");
    if (fault == "unknown action") Action("x_nothing");
    if (fault == "unknown constraint") Constraint("always");
  }
  std::string fault;
};

// A fault's name and the regular expression its death message must match.
struct FaultCase {
  const char* fault;
  const char* text;
};

TEST(DCEntryCreator, DeclarationErrorsEndTheRunWithTheirMessages) {
  const FaultCase cases[] = {
      {"network twice", "CRASH\\[.*\\]:  Network Response already declared with id 1"},
      {"state twice", "Duplicate state by name Busy"},
      {"event twice", "Event named Ack already exists in machine"},
      {"action twice", "CRASH\\[.*\\]:  An action by the name pq_popRequest already exists"},
      {"constraint twice", "CRASH\\[.*\\]:  A constraint by the name nonNegative already exists"},
      {"unknown network", "CRASH\\[.*\\]:  No network declared by the name Snoop"},
      {"unknown event", "CRASH\\[.*\\]:  Invalid event Nack"},
      {"unknown state", "No such state as Gone"},
      {"unknown action", "CRASH\\[.*\\]:  No action named x_nothing"},
      {"unknown constraint", "CRASH\\[.*\\]:  No constraint named always"},
      {"nested creation", "_entry == __null"},
  };
  // Each case gets a fresh rig and creator, so one fault cannot affect the next.
  for (const FaultCase& c : cases) {
    ToyRig rig;
    FaultyCreator creator(c.fault);
    EXPECT_DEATH(delete creator.NewToyEntry(&rig.a, 0x40), c.text) << c.fault;
  }
}

// The creator declares the same names again for each of 19 entries, 0x40 to 0x4c0, and its
// registries still hold each name once.
TEST(DCEntryCreator, TheSameNamesDeclaredOncePerEntryAreNoConflict) {
  ToyRig rig;
  FaultyCreator creator("none");
  for (TrellisAddress a = 0x40; a < 0x40 * 20; a += 0x40) delete creator.NewToyEntry(&rig.a, a);
  EXPECT_EQ(creator.Actions().size(), 8u);
  EXPECT_EQ(creator.Constraints().size(), 1u);
  EXPECT_EQ(creator.Networks().size(), 2u);
}

// Both factory methods of the base end the run for the toy creator, which builds its entries
// through NewToyEntry.
TEST(DCEntryCreator, ACreatorMakesEntriesOfItsOwnSideOnly) {
  ToyCreator creator;
  EXPECT_DEATH(creator.CreateDCCacheEntry(nullptr, RefCount::Reference<CacheBlock>()),
               "CRASH\\[.*\\]:  This DCEntryCreator cannot create instances of DCCacheEntry");
  EXPECT_DEATH(creator.CreateDCDirEntry(nullptr, 0x40),
               "CRASH\\[.*\\]:  This DCEntryCreator cannot create instances of DCDirEntry");
}

// A Get is queued while the entry is forced into a state that has no Get row, so handling it must
// crash.
TEST(DCEntryCreator, AnEventWithoutATransitionEndsTheRun) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  e->Push(rig.Request(0x40, ToyMessage::Get, 1, nullptr));
  // Get is declared only from Idle and Busy; a third state has none.
  StateMachine::State::Ref lost(new StateMachine::State(e, "Lost"));
  e->AddState(lost);
  e->SetState(lost);
  EXPECT_DEATH(e->HandleOneEvent(), "No transition from state Lost on event Get");
}

// Sets built with | keep operand order and keep duplicates: Idle appears twice, and events 4 then
// 0 stay in that order instead of id order.
TEST(DCEntryCreator, OrJoinsStatesAndEventsInOrder) {
  ToyRig rig;
  ToyEntry* e = rig.a.EntryFor(0x40);
  StateMachine::State::Ref i = e->GetState("Idle"), b = e->GetState("Busy");
  DCEntryCreator::StateSet s = i | b | i;
  std::vector<StateMachine::State*> got;
  for (const auto& r : s) got.push_back(r.get());
  EXPECT_EQ(got, (std::vector<StateMachine::State*>{i.get(), b.get(), i.get()}));
  DCEntryCreator::EventSet ev = e->events[4] | e->events[0];
  std::vector<int> ids;
  for (const auto& x : ev) ids.push_back(x.Id());
  EXPECT_EQ(ids, (std::vector<int>{4, 0}));
}

}  // namespace
