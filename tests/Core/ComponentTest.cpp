#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/Component.h"
#include "Core/Domain.h"
#include "Core/MessageBuffer.h"
#include "CoreTestSupport.h"

using namespace coretest;

namespace {

TEST(Component, FullNamesFollowTheTree) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  bool x = false;
  sim.AddOption(&x, "x", "an option", true);
  EXPECT_EQ(sim.FullName(), "sim");
  EXPECT_EQ(a.FullName(), "sim/a");
  EXPECT_EQ(b.FullName(), "sim/a/b");
  EXPECT_EQ(sim.Children().back()->FullName(), "sim/x");
  EXPECT_TRUE(x);
  EXPECT_EQ(sim.HierarchyDepth(), 0u);
  EXPECT_EQ(b.HierarchyDepth(), 2u);
  EXPECT_EQ(b.Parent(), &a);
  EXPECT_EQ(b.GetDomain(), &sim);
  EXPECT_EQ(a.GetDomain(), &sim);
  EXPECT_LT(a.Sequence(), b.Sequence());
}

TEST(Component, UpdateNamesRebuildsNamesAndStatisticPrefixes) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Counter n = 0;
  a.AddStat(&n, "n", "a counter");
  EXPECT_EQ(a.Stats()[0]->FullName(), "n");
  sim.UpdateNames();
  EXPECT_EQ(a.Stats()[0]->FullName(), "sim/a/n");
}

// A component whose full name is set by hand after its children joined.
class Renamed : public Component {
 public:
  Renamed(Component* parent, const std::string& name) : Component(parent, name) {}
  using Component::SetFullName;
};

TEST(Component, ADeepFullNameAskedFirstFollowsEveryAncestor) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&a, "bb");
  Component c(&b, "c");
  EXPECT_EQ(c.FullName(), "sim/a/bb/c");
  EXPECT_EQ(b.FullName(), "sim/a/bb");
  EXPECT_EQ(a.FullName(), "sim/a");
}

TEST(Component, UpdateNamesRepairsNamesBelowAFullNameSetByHand) {
  Domain sim(Options(), "sim");
  Renamed a(&sim, "a");
  Component b(&a, "b");
  Component c(&b, "c");
  Counter n = 0;
  c.AddStat(&n, "n", "a counter");
  sim.UpdateNames();
  EXPECT_EQ(c.Stats()[0]->FullName(), "sim/a/b/c/n");
  a.SetFullName("elsewhere");
  EXPECT_EQ(c.FullName(), "sim/a/b/c");
  sim.UpdateNames();
  EXPECT_EQ(a.FullName(), "sim/a");
  EXPECT_EQ(c.FullName(), "sim/a/b/c");
  EXPECT_EQ(c.Stats()[0]->FullName(), "sim/a/b/c/n");
  // A name set by hand before the children joined is what they build on;
  // UpdateNames puts the whole branch back under the tree's names.
  Renamed d(&sim, "d");
  d.SetFullName("x");
  Component e(&d, "e");
  EXPECT_EQ(e.FullName(), "x/e");
  e.AddStat(&n, "m", "another counter");
  sim.UpdateNames();
  EXPECT_EQ(d.FullName(), "sim/d");
  EXPECT_EQ(e.FullName(), "sim/d/e");
  EXPECT_EQ(e.Stats()[0]->FullName(), "sim/d/e/m");
}

// Finalize names every statistic (added before it, after any earlier
// UpdateNames) as UpdateNames does, whether or not a full name was set by
// hand, and schedules the clocked components for the next cycle.
TEST(Component, FinalizeNamesTheStatisticsAndSchedules) {
  for (const bool byHand : {false, true}) {
    SCOPED_TRACE(byHand ? "a full name set by hand" : "names right");
    Domain sim(Options(), "sim");
    sim.Initialize();
    Renamed a(&sim, "a");
    Toy b(&a, "b");
    Component c(&b, "c");
    Counter n = 0, m = 0, k = 0;
    c.AddStat(&n, "n", "a counter");
    sim.UpdateNames();
    b.AddStat(&m, "m", "added after the names were made");
    a.AddStat(&k, "k", "");
    if (byHand) a.SetFullName("elsewhere");
    sim.Finalize();
    EXPECT_EQ(a.FullName(), "sim/a");
    EXPECT_EQ(sim.Stats()[0]->FullName(), "sim/Cycles");
    EXPECT_EQ(a.Stats()[0]->FullName(), "sim/a/k");
    EXPECT_EQ(b.Stats()[0]->FullName(), "sim/a/b/m");
    EXPECT_EQ(c.Stats()[0]->FullName(), "sim/a/b/c/n");
    EXPECT_EQ(b.MostRecentlyScheduledCycle(), 2u);
    EXPECT_EQ(sim.ScheduledComponentCount(), 1u);
  }
}

TEST(ComponentDeath, ADomainCannotBeAChild) {
  Domain sim(Options(), "sim");
  Domain other(Options(), "other");
  EXPECT_DEATH(sim.AddChild(&other), "dynamic_cast<Domain\\*>\\(c\\)");
}

TEST(ComponentDeath, AParentlessComponentThatIsNotADomainCannotAddChildren) {
  Domain sim(Options(), "sim");
  Component orphan("orphan");
  Component c(&sim, "c");
  EXPECT_DEATH(orphan.AddChild(&c), "dynamic_cast<Domain\\*>\\(this\\)");
}

TEST(ComponentDeath, UndefinedReceiveMessageCrashes) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&sim, "b");
  EXPECT_DEATH(a.SendMessage(&b, MessageConstRef(new Message())), "Undefined ReceiveMessage\\(\\) in sim/b");
}

TEST(Component, PlainSendDeliversAtOnceWithEndpoints) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Sink b(&sim, "b");
  MessageConstRef m(new Message());
  a.SendMessage(&b, m);
  ASSERT_EQ(b.got.size(), 1u);
  EXPECT_EQ(b.got[0], m);
  EXPECT_EQ(m->Src(), &a);
  EXPECT_EQ(m->Dst(), &b);
}

// The hand-shake operations on plain and buffered messages.
class HandShake : public ::testing::Test {
 protected:
  HandShake() : sim(Options(), "sim"), rx(&sim, "rx"), plain(new Message()) {
    sim.Initialize();
    buffer.Write(plain);
    wrapped = MessageConstRef(new BufferedMessage(plain, &buffer));
  }
  Domain sim;
  Component rx;
  MessageBuffer buffer;
  MessageConstRef plain;
  MessageConstRef wrapped;
};

TEST_F(HandShake, SafeFormsPassPlainMessagesThrough) {
  EXPECT_EQ(rx.UnwrapMessageSafely(plain), plain);
  EXPECT_EQ(rx.UnwrapAndAcceptMessageSafely(plain), plain);
  rx.AcceptMessageSafely(plain);
  rx.RejectMessageSafely(plain);
  EXPECT_EQ(plain->FlightDataText(), "");
  EXPECT_FALSE(buffer.MessageWasSent());
}

TEST_F(HandShake, UnwrapLeavesTheBufferAlone) {
  EXPECT_EQ(rx.UnwrapMessage(wrapped), plain);
  EXPECT_EQ(rx.UnwrapMessageSafely(wrapped), plain);
  EXPECT_FALSE(buffer.MessageWasSent());
}

TEST_F(HandShake, AcceptSetsAndRejectClearsTheFlagWithARejectionLine) {
  EXPECT_EQ(rx.UnwrapAndAcceptMessage(wrapped), plain);
  EXPECT_TRUE(buffer.MessageWasSent());
  sim.CurrentCycle = 42;
  rx.RejectMessage(wrapped);
  EXPECT_FALSE(buffer.MessageWasSent());
  rx.AcceptMessageSafely(wrapped);
  EXPECT_TRUE(buffer.MessageWasSent());
  rx.RejectMessageSafely(wrapped);
  EXPECT_FALSE(buffer.MessageWasSent());
  // The line goes to the inner message, whether or not it is of interest.
  EXPECT_EQ(plain->FlightDataText(), "[42] REJECTED by sim/rx\n[42] REJECTED by sim/rx\n");
  EXPECT_EQ(wrapped->FlightDataText(), "");
}

TEST_F(HandShake, RecordersWriteNothingForMessagesNotOfInterest) {
  rx.RecordCreationAsFlightData(plain);
  rx.RecordArrivalAsFlightData(plain);
  rx.RecordDepartureAsFlightData(plain);
  rx.RecordRecievedAsFlightData(plain);
  EXPECT_EQ(plain->FlightDataText(), "");
}

TEST(ComponentDeath, AssertingFormsStopOnPlainMessages) {
  Domain sim(Options(), "sim");
  Component rx(&sim, "rx");
  MessageConstRef m(new Message());
  EXPECT_DEATH(rx.UnwrapMessage(m), "m->isBuffered\\(\\)");
  EXPECT_DEATH(rx.UnwrapAndAcceptMessage(m), "m->isBuffered\\(\\)");
  EXPECT_DEATH(rx.AcceptMessage(m), "m->isBuffered\\(\\)");
  EXPECT_DEATH(rx.RejectMessage(m), "m->isBuffered\\(\\)");
}

TEST(Component, RecordersWriteOneLineEachForAMessageOfInterest) {
  const uint64_t n = Message::NextId();
  Domain sim(Options({{"-sim/messagesOfInterest", std::to_string(n)}}), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  MessageConstRef m(new Message());
  ASSERT_EQ(m->Id(), n);
  sim.CurrentCycle = 1042;
  b.RecordCreationAsFlightData(m);
  a.RecordArrivalAsFlightData(m);
  a.RecordDepartureAsFlightData(m);
  b.RecordRecievedAsFlightData(m);
  EXPECT_EQ(m->FlightDataText(),
            "[1042] Created @sim/a/b\n[1042] Arrived @sim/a\n[1042] Departed @sim/a\n[1042] Received @sim/a/b\n");
}

// Rejection lines are kept apart from the text until the log is read; every
// line, of either kind, must still come in the order it was recorded, and
// read the same however often the log is read.
TEST(Component, RejectionLinesKeepTheirPlaceAmongTheOtherLines) {
  const uint64_t n = Message::NextId();
  Domain sim(Options({{"-sim/messagesOfInterest", std::to_string(n)}}), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  MessageConstRef m(new Message());
  ASSERT_EQ(m->Id(), n);
  MessageBuffer buffer;
  buffer.Write(m);
  MessageConstRef wrapped(new BufferedMessage(m, &buffer));
  sim.CurrentCycle = 7;
  b.RecordCreationAsFlightData(m);
  a.RejectMessage(wrapped);
  sim.CurrentCycle = 18446744073709551615ull;
  b.RejectMessage(wrapped);
  EXPECT_EQ(m->FlightDataText(),
            "[7] Created @sim/a/b\n[7] REJECTED by sim/a\n[18446744073709551615] REJECTED by sim/a/b\n");
  sim.CurrentCycle = 9;
  a.RecordArrivalAsFlightData(m);
  m->FlightData() << "note\n";
  a.RejectMessage(wrapped);
  const std::string all =
      "[7] Created @sim/a/b\n[7] REJECTED by sim/a\n[18446744073709551615] REJECTED by sim/a/b\n"
      "[9] Arrived @sim/a\nnote\n[9] REJECTED by sim/a\n";
  EXPECT_EQ(m->FlightDataText(), all);
  EXPECT_EQ(m->FlightDataText(), all);
  b.RecordRecievedAsFlightData(m);
  EXPECT_EQ(m->FlightDataText(), all + "[9] Received @sim/a/b\n");
}

TEST(Component, DotGraphNestsComponentsWithChildren) {
  Domain sim(Options(), "sim");
  Component a(&sim, "a");
  Component b(&a, "b");
  std::string text = CaptureFile([&](FILE* f) { a.PrintAsDotGraph(f); });
  EXPECT_EQ(text,
            "digraph \"cluster_sim/a\" {\n label=\"sim/a\";\n"
            "subgraph \"cluster_sim/a\" {\n label=\"a\";\n"
            "\"sim/a/b\" [shape=box,label=\"b\"];\n"
            "}\n"
            "}\n");
}

// ---- Who deletes a component ----

// Notes its own destruction by name.
class Noted : public Component {
 public:
  Noted(Component* parent, const std::string& name, std::vector<std::string>* aGone)
      : Component(parent, name), gone(aGone) {}
  ~Noted() override { gone->push_back(Name()); }

 private:
  std::vector<std::string>* gone;
};

// A component with a member component that is its own child.
class WithMember : public Noted {
 public:
  WithMember(Component* parent, const std::string& name, std::vector<std::string>* gone)
      : Noted(parent, name, gone), member(this, name + ".member", gone) {}
  Noted member;
};

std::vector<std::string> ChildNames(const Component& c) {
  std::vector<std::string> names;
  for (const Component* child : c.Children()) names.push_back(child->Name());
  return names;
}

TEST(ComponentOwnership, TheDomainDeletesWhatWasMadeByMakeChildLatestFirst) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    Noted* a = MakeChild<Noted>(&sim, "a", &gone);
    MakeChild<Noted>(a, "a1", &gone);
    MakeChild<Noted>(a, "a2", &gone);
    MakeChild<WithMember>(&sim, "b", &gone);
    Noted local(&sim, "local", &gone);
    bool x = false;
    a->AddOption(&x, "x", "an option made by MakeChild", true);
    EXPECT_EQ(ChildNames(*a), (std::vector<std::string>{"a1", "a2", "x"}));
    EXPECT_TRUE(gone.empty());
  }
  // The local goes first (it was declared after the domain), then the
  // domain's tree, latest first, each component before its children; a
  // member goes with its holder, never by its parent.
  EXPECT_EQ(gone, (std::vector<std::string>{"local", "b.member", "b", "a", "a2", "a1"}));
}

TEST(ComponentOwnership, AComponentDeletedFirstLeavesItsParentsLists) {
  std::vector<std::string> gone;
  Domain sim(Options(), "sim");
  Noted* a = MakeChild<Noted>(&sim, "a", &gone);
  Noted* b = MakeChild<Noted>(&sim, "b", &gone);
  MakeChild<Noted>(a, "c", &gone);
  Noted d(a, "d", &gone);
  EXPECT_EQ(sim.SubContainers().size(), 3u);  // the option and a and b
  b->EraseFromParent();
  EXPECT_EQ(ChildNames(sim), (std::vector<std::string>{"messagesOfInterest", "a"}));
  EXPECT_EQ(sim.SubContainers().size(), 2u);
  // Deleting a deletes c, its owned child, and leaves d, a local, parentless.
  a->EraseFromParent();
  EXPECT_EQ(gone, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(d.Parent(), nullptr);
  EXPECT_EQ(ChildNames(sim), (std::vector<std::string>{"messagesOfInterest"}));
}

TEST(ComponentOwnership, AComponentMadeInTheArgumentsOfAnothersMakeChildIsOwnedToo) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    struct Holder : Noted {
      Holder(Component* parent, Component* other, std::vector<std::string>* g) : Noted(parent, "holder", g), held(other) {}
      Component* held;
    };
    MakeChild<Holder>(&sim, MakeChild<Noted>(&sim, "argument", &gone), &gone);
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"holder", "argument"}));
}

TEST(ComponentOwnership, AChildMovedToAnotherParentLeavesTheFirst) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    Noted* first = MakeChild<Noted>(&sim, "first", &gone);
    Noted* second = MakeChild<Noted>(&sim, "second", &gone);
    Noted* moved = MakeChild<Noted>(first, "moved", &gone);
    second->AddChild(moved);
    EXPECT_TRUE(first->Children().empty());
    EXPECT_TRUE(first->SubContainers().empty());
    EXPECT_EQ(ChildNames(*second), (std::vector<std::string>{"moved"}));
    EXPECT_EQ(moved->FullName(), "sim/second/moved");
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"second", "moved", "first"}));
}

// The cases that went wrong while a component found out by its address that
// it was made by new (each now refused by the compiler in its bare form:
// tests/Core/ownership/), in their sound forms.

// Its first base is not Component, and it holds a component member: the
// object is owned once, whole, and the member goes with it.
struct Tagged {
  virtual ~Tagged() = default;
  int tag = 7;
};
class MixedWithMember : public Tagged, public Noted {
 public:
  MixedWithMember(Component* parent, const std::string& name, std::vector<std::string>* gone)
      : Noted(parent, name, gone), member(this, name + ".member", gone) {}
  Noted member;
};

TEST(ComponentOwnership, AClassWhoseFirstBaseIsNotComponentIsOwnedWholeAndItsMemberIsNot) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    MixedWithMember* m = MakeChild<MixedWithMember>(&sim, "mixed", &gone);
    EXPECT_EQ(m->tag, 7);
    EXPECT_EQ(ChildNames(*m), (std::vector<std::string>{"mixed.member"}));
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"mixed.member", "mixed"}));
}

// Held outside the tree (here by a std::optional: a member), it outlives its
// parent, parentless, and goes with its holder.
TEST(ComponentOwnership, AComponentHeldOutsideTheTreeOutlivesItsParent) {
  std::vector<std::string> gone;
  std::optional<Noted> held;
  {
    Domain sim(Options(), "sim");
    held.emplace(&sim, "held", &gone);
    MakeChild<Noted>(&*held, "owned", &gone);
  }
  EXPECT_EQ(held->Parent(), nullptr);
  EXPECT_TRUE(gone.empty());
  held.reset();
  EXPECT_EQ(gone, (std::vector<std::string>{"held", "owned"}));
}

// A helper made under one parent for another object: deleted once, by its
// parent, whichever of the two goes first.
TEST(ComponentOwnership, AHelperIsDeletedByItsParentWhateverItWasMadeFor) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    Noted* maker = MakeChild<Noted>(&sim, "maker", &gone);
    struct User : Noted {
      User(Component* parent, Component* aHelper, std::vector<std::string>* g) : Noted(parent, "user", g), helper(aHelper) {}
      Component* helper;
    };
    User* user = MakeChild<User>(&sim, MakeChild<Noted>(maker, "helper", &gone), &gone);
    EXPECT_EQ(user->helper->Parent(), maker);
  }
  EXPECT_EQ(gone, (std::vector<std::string>{"user", "maker", "helper"}));
}

// More makers pending at once than any table would hold: each made in the
// arguments of the one before, all owned.
template <int N>
Component* NestedInArguments(Component* parent, std::vector<std::string>* gone) {
  struct Holder : Noted {
    Holder(Component* parent, Component* other, std::vector<std::string>* g)
        : Noted(parent, "h" + std::to_string(N), g), held(other) {}
    Component* held;
  };
  if constexpr (N == 0)
    return MakeChild<Noted>(parent, "h0", gone);
  else
    return MakeChild<Holder>(parent, NestedInArguments<N - 1>(parent, gone), gone);
}

TEST(ComponentOwnership, TwentyMakersPendingAtOnceAreAllOwned) {
  std::vector<std::string> gone;
  {
    Domain sim(Options(), "sim");
    NestedInArguments<20>(&sim, &gone);
  }
  std::vector<std::string> expected;
  for (int i = 20; i >= 0; --i) expected.push_back("h" + std::to_string(i));
  EXPECT_EQ(gone, expected);
}

// A constructor that throws inside MakeChild leaves no component behind, and
// its memory goes back (the sanitizer build's leak check sees it).
TEST(ComponentOwnership, AConstructorThatThrowsInMakeChildLeavesNothingBehind) {
  struct Refusing : Component {
    explicit Refusing(Component* parent) : Component(parent, "refusing"), member(this, "member") {
      throw std::runtime_error("refused");
    }
    Component member;
  };
  Domain sim(Options(), "sim");
  EXPECT_THROW(MakeChild<Refusing>(&sim), std::runtime_error);
  EXPECT_EQ(ChildNames(sim), (std::vector<std::string>{"messagesOfInterest"}));
}

// A delete compiles in every component class: each that is not the owning
// parent's own ends the run where it happens, naming the component.
TEST(ComponentDeath, ADeleteOtherThanByTheOwningParentEndsTheRunNamingTheComponent) {
  struct Tidier : Component {
    explicit Tidier(Component* parent) : Component(parent, "tidier") {}
    void Tidy(Component* c) { delete c; }
  };
  struct Owner : Component {
    explicit Owner(Component* parent) : Component(parent, "owner"), port(this, "port") {}
    Component port;
  };
  // Deletes a helper that was made for it but is another's.
  struct Holder : Component {
    explicit Holder(Component* parent) : Component(parent, "holder") {}
    ~Holder() override { delete helper; }
    Component* helper = nullptr;
  };
  const char* const kOwned = "Only its parent deletes a component \\(an early delete is its EraseFromParent\\(\\)\\), deleted: ";
  const char* const kNobodys = "Deleted a component that nobody owns \\(.*\\): ";
  struct Case {
    const char* what;
    std::function<void()> run;
    std::string ends;
  };
  const Case cases[] = {
      {"the domain's helper, deleted by the holder that goes first (made later)",
       [] {
         Domain* sim = new Domain(Options(), "sim");
         Component* helper = MakeChild<Component>(sim, "helper");
         MakeChild<Holder>(sim)->helper = helper;
         delete sim;
       },
       std::string(kOwned) + "sim/helper\n"},
      {"an owned child deleted by a sibling",
       [] {
         Domain sim(Options(), "sim");
         Component* a = MakeChild<Component>(&sim, "a");
         MakeChild<Tidier>(&sim)->Tidy(MakeChild<Component>(a, "child"));
       },
       std::string(kOwned) + "sim/a/child\n"},
      {"a member",
       [] {
         Domain sim(Options(), "sim");
         MakeChild<Tidier>(&sim)->Tidy(&MakeChild<Owner>(&sim)->port);
       },
       std::string(kNobodys) + "sim/owner/port\n"},
      {"one made by ::new, which nobody owns",
       [] {
         Domain sim(Options(), "sim");
         Component* x = ::new Component(&sim, "x");
         MakeChild<Tidier>(&sim)->Tidy(x);
       },
       std::string(kNobodys) + "sim/x\n"},
      {"a member's early delete",
       [] {
         Domain sim(Options(), "sim");
         MakeChild<Owner>(&sim)->port.EraseFromParent();
       },
       std::string(kNobodys) + "sim/owner/port\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_DEATH(c.run(), c.ends);
  }
}

}  // namespace
