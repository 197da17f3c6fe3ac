/*
 * These tests check how the interconnect `rig.orb` prepares messages: it stamps each end's
 * element, domain and cluster, asks the placement strategy about ends on the uncached element, and
 * applies its answers. They also cover tracing, the preparation count, death on broken answers or
 * locations, and magic-message buffering. The rig queues scripted answers in `answers` and records
 * strategy questions in `calls`, preparations in `counted` and traced pairs in `traced`. Each test
 * builds a fresh `Rig`, calls `Start`, runs through some cycles and then acts, so the stamped send
 * cycle is always the cycle after the last one run.
 */
#include <gtest/gtest.h>

#include "InterconnectRig.h"

using namespace ictest;

namespace {

// Shortens the strategy's answer names in the scripted `Answer` lists below.
typedef OspreyPlacementStrategy OPS;

// Checks both coordinates separately and tags each failure with `what`, so a failing stamp in a
// looped case says which of the six it was.
void ExpectLoc(const Location& l, uint32_t column, uint32_t row, const char* what) {
  EXPECT_EQ(l.column, column) << what;
  EXPECT_EQ(l.row, row) << what;
}

// The six stamps of a message between elements s and d of the rig's grid:
// domains of 4 x 2 elements, clusters of 8 x 4.
void ExpectStamps(const MessageData& md, const Location& s, const Location& d) {
  // Integer division truncates, so element (47, 15) gives domain (47 / 4, 15 / 2) = (11, 7) and
  // cluster (47 / 8, 15 / 4) = (5, 3).
  ExpectLoc(md.srcFixedLoc, s.column, s.row, "src");
  ExpectLoc(md.srcFixedDomainLoc, s.column / 4, s.row / 2, "src domain");
  ExpectLoc(md.srcFixedClusterLoc, s.column / 8, s.row / 4, "src cluster");
  ExpectLoc(md.dstFixedLoc, d.column, d.row, "dst");
  ExpectLoc(md.dstFixedDomainLoc, d.column / 4, d.row / 2, "dst domain");
  ExpectLoc(md.dstFixedClusterLoc, d.column / 8, d.row / 4, "dst cluster");
}

// A data message between two instances placed on elements a and b,
// prepared once.
struct Prepared {
  // Both ends are already placed, so preparing `m` asks the strategy nothing; the tests that
  // follow move an end and prepare `m` again.
  OspreyInstructionState* src;
  OspreyInstructionState* dst;
  TrellisMessageRef m;
};
// Places both instances before the message is built, so the single preparation finds both ends
// resident.
Prepared PrepareBetween(Rig& rig, const Location& a, const Location& b) {
  // `m` starts empty because `DataMessage` needs the two instances that this same initialiser
  // creates.
  Prepared p{rig.PlacedInstance(a.column, a.row), rig.PlacedInstance(b.column, b.row), TrellisMessageRef()};
  p.m = rig.DataMessage(p.src, p.dst);
  rig.orb->PrepareMessageForDelivery(p.m);
  return p;
}

// ---- Preparation ----

TEST(InterconnectPrepare, ResidentEndsAreStampedWithoutAskingTheStrategy) {
  Rig rig;
  rig.Start();
  // After running through cycle 4 the preparation happens in cycle 5, which the `sendCycle` check
  // below expects.
  rig.RunThrough(4);
  // Element (13, 5) lies in domain (3, 2) and cluster (1, 1); element
  // (40, 15) in domain (10, 7) and cluster (5, 3).
  TrellisMessageRef m = PrepareBetween(rig, Location(13, 5), Location(40, 15)).m;
  // No question is expected, because both ends are already on grid elements.
  EXPECT_TRUE(rig.orb->calls.empty());
  // One preparation counts once, whatever it had to place.
  EXPECT_EQ(rig.orb->counted, 1);
  ExpectStamps(m->metaData, Location(13, 5), Location(40, 15));
  EXPECT_EQ(m->metaData.sendCycle, 5u);
}

// The table of the preparation's edge cases: which ends sit on the uncached
// element, what the strategy answers, and what the message and the
// instances look like afterwards.
TEST(InterconnectPrepare, EdgeCasesOfPlacementAndStamps) {
  struct Case {
    const char* name;
    bool srcUncached, dstUncached;
    bool hasSource;
    bool prefetch;
  } cases[] = {
      {"destination on the uncached element", false, true, true, false},
      {"source on the uncached element", true, false, true, false},
      {"both on the uncached element", true, true, true, false},
      {"no source component", false, true, false, false},
      {"marked for prefetch", false, true, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig;
    rig.Start();
    rig.RunThrough(2);
    // `Instance()` yields an instance on the uncached element; `PlacedInstance` puts one straight
    // on a grid element.
    OspreyInstructionState* src = k.srcUncached ? rig.Instance() : rig.PlacedInstance(2, 1);
    OspreyInstructionState* dst = k.dstUncached ? rig.Instance() : rig.PlacedInstance(20, 9);
    dst->markedForPrefetch = k.prefetch;
    // Answers are consumed in the order they were pushed, so a source answer must be queued before
    // a destination answer.
    if (k.srcUncached) rig.orb->answers.push_back(Answer{OPS::COMPULSORY_LOAD_REQUIRED, {Location(7, 3)}, {}, {}});
    if (k.dstUncached) rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {Location(33, 12)}, {}, {}});
    // An uncached end is expected where its answer put it, and a resident end where it already
    // was.
    OspreyProcessingElement* srcPe = rig.Element(k.srcUncached ? 7 : 2, k.srcUncached ? 3 : 1);
    OspreyProcessingElement* dstPe = rig.Element(k.dstUncached ? 33 : 20, k.dstUncached ? 12 : 9);
    TrellisMessageRef m =
        k.hasSource ? rig.DataMessage(src, dst) : rig.Message(nullptr, dst, nullptr);
    rig.orb->PrepareMessageForDelivery(m);

    // The source first, then the destination, each by its own call.
    std::vector<OspreyInstructionState*> asked;
    for (const Call& c : rig.orb->calls) asked.push_back(c.inst);
    std::vector<OspreyInstructionState*> expected;
    // A message with no source never asks about a source, even in a case where one would be
    // uncached.
    if (k.srcUncached && k.hasSource) expected.push_back(src);
    if (k.dstUncached) expected.push_back(dst);
    EXPECT_EQ(asked, expected);
    if (k.hasSource) {
      EXPECT_EQ(src->currentProcessingElement, srcPe);
      EXPECT_TRUE(srcPe->InstructionPresent(src));
      ExpectLoc(m->metaData.srcFixedLoc, srcPe->location.column, srcPe->location.row, "src");
    } else {
      // A message without a source component keeps all three source stamps at (0, 0).
      ExpectLoc(m->metaData.srcFixedLoc, 0, 0, "src");
      ExpectLoc(m->metaData.srcFixedClusterLoc, 0, 0, "src cluster");
      ExpectLoc(m->metaData.srcFixedDomainLoc, 0, 0, "src domain");
    }
    EXPECT_EQ(dst->currentProcessingElement, dstPe);
    EXPECT_TRUE(dstPe->InstructionPresent(dst));
    EXPECT_TRUE(dst->IsPlaced());
    ExpectLoc(m->metaData.dstFixedLoc, dstPe->location.column, dstPe->location.row, "dst");
    ExpectLoc(m->metaData.dstFixedClusterLoc, dstPe->location.column / 8, dstPe->location.row / 4, "dst cluster");
    ExpectLoc(m->metaData.dstFixedDomainLoc, dstPe->location.column / 4, dstPe->location.row / 2, "dst domain");
    if (k.dstUncached) {
      // The placement is recorded in cycle 3, the cycle after `RunThrough(2)`.
      EXPECT_EQ(dst->LastPlacement(), 3u);
      // Placement turns the prefetch mark into the prefetched state and clears the mark, so
      // `IsPrefetched` matches the case's `prefetch` flag.
      EXPECT_EQ(dst->IsPrefetched(), k.prefetch);
      EXPECT_FALSE(dst->MarkedForPrefetch());
    }
    // The send cycle is stamped in every case, whichever ends had to be placed.
    EXPECT_EQ(m->metaData.sendCycle, 3u);
    EXPECT_EQ(rig.orb->counted, 1);
  }
}

// A destination that the strategy leaves on the uncached element for this
// cycle: nothing is placed, and the message ends at its source's element,
// whose cluster hands it to the uncached element to bounce.
TEST(InterconnectPrepare, ADeferredDestinationStaysUncachedAndBothEndsAreStampedAtTheSource) {
  Rig rig;
  rig.Start();
  rig.RunThrough(2);
  OspreyInstructionState* src = rig.PlacedInstance(13, 5);
  OspreyInstructionState* dst = rig.Instance();
  rig.orb->answers.push_back(Answer{OPS::PLACEMENT_DEFERRED, {}, {}, {}});
  TrellisMessageRef m = rig.DataMessage(src, dst);
  rig.orb->PrepareMessageForDelivery(m);
  ASSERT_EQ(rig.orb->calls.size(), 1u);
  EXPECT_EQ(rig.orb->calls[0].inst, dst);
  // A deferred answer places nothing, so the destination stays on the rig's uncached element and
  // is not reported as placed.
  EXPECT_EQ(dst->currentProcessingElement, rig.root.uncached);
  EXPECT_FALSE(dst->IsPlaced());
  // Both ends carry the source's stamps: element (13, 5), domain (3, 2), cluster (1, 1).
  ExpectStamps(m->metaData, Location(13, 5), Location(13, 5));
  EXPECT_EQ(m->metaData.sendCycle, 3u);
  EXPECT_EQ(rig.orb->counted, 1);
}

TEST(InterconnectPrepare, AnEvictionLeavesItsElementBeforeTheNewInstanceArrivesAndIsAskedForAgainLater) {
  Rig rig;
  rig.Start();
  rig.RunThrough(2);
  // Two instances share element (5, 5), so the test can check the order of what remains after
  // `old` is evicted.
  OspreyInstructionState* old = rig.PlacedInstance(5, 5);
  OspreyInstructionState* other = rig.PlacedInstance(5, 5);
  OspreyInstructionState* src = rig.PlacedInstance(1, 1);
  OspreyInstructionState* dst = rig.Instance();
  OspreyProcessingElement* pe = rig.Element(5, 5);
  // The fourth list names the instances to evict, here `old`, from the element that receives
  // `dst`.
  rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {Location(5, 5)}, {}, {old}});
  rig.orb->PrepareMessageForDelivery(rig.DataMessage(src, dst));
  ASSERT_EQ(rig.orb->calls.size(), 1u);
  EXPECT_EQ(old->currentProcessingElement, rig.root.uncached);
  EXPECT_FALSE(pe->InstructionPresent(old));
  // The element keeps `other` first and then `dst`, because `old` has left before `dst` is
  // appended.
  ASSERT_EQ(pe->instructions.size(), 2u);
  EXPECT_EQ(pe->instructions[0], other);
  EXPECT_EQ(pe->instructions[1], dst);

  // A later message to the evicted instance asks the strategy again.
  rig.Element(6, 5);
  // Element (6, 5) exists before it is named: a death test below shows that an answer naming a
  // location with no element ends the run.
  rig.orb->answers.push_back(Answer{OPS::COMPULSORY_LOAD_REQUIRED, {Location(6, 5)}, {}, {}});
  TrellisMessageRef again = rig.DataMessage(src, old);
  rig.orb->PrepareMessageForDelivery(again);
  // The evicted instance is back on the uncached element, so the next message to it asks the
  // strategy a second time.
  ASSERT_EQ(rig.orb->calls.size(), 2u);
  EXPECT_EQ(rig.orb->calls[1].inst, old);
  EXPECT_EQ(old->currentProcessingElement, rig.Element(6, 5));
  ExpectLoc(again->metaData.dstFixedLoc, 6, 5, "dst");
}

TEST(InterconnectPrepare, AnAnswerCanPlaceSeveralInstancesAndEvictsAllOfThemFirst) {
  Rig rig;
  rig.Start();
  OspreyInstructionState* e1 = rig.PlacedInstance(9, 0);
  OspreyInstructionState* e2 = rig.PlacedInstance(10, 0);
  OspreyInstructionState* dst = rig.Instance();
  // `extra` is not an end of the message and is placed only because the answer lists it.
  OspreyInstructionState* extra = rig.Instance();
  // extra goes where e1 was, dst where e2 was: possible only because both
  // evictions come first.
  rig.orb->answers.push_back(
      Answer{OPS::CAPACITY_LOAD_REQUIRED, {Location(10, 0), Location(9, 0)}, {dst, extra}, {e1, e2}});
  rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, dst, nullptr));
  // The answer pairs its instances with its locations by index: `dst` goes to (10, 0) and `extra`
  // to (9, 0).
  EXPECT_EQ(dst->currentProcessingElement, rig.Element(10, 0));
  EXPECT_EQ(extra->currentProcessingElement, rig.Element(9, 0));
  EXPECT_EQ(e1->currentProcessingElement, rig.root.uncached);
  EXPECT_EQ(e2->currentProcessingElement, rig.root.uncached);
  EXPECT_TRUE(extra->IsPlaced());
}

TEST(InterconnectPrepare, AMemoryRequestAsksNoPlacementAndIsStampedWithItsInterface) {
  Rig rig;
  rig.Start();
  // A memory interface that answers with its store buffer's location.
  Endpoint* mi = MakeChild<Endpoint>(&rig.root, "memory", Trellis::MemoryInterfaceComponent, Location(12, 6));
  // Tracing is switched on below, so the empty trace shows that memory traffic is excluded, not
  // merely unrecorded.
  OspreyInstructionState* src = rig.PlacedInstance(3, 3);
  rig.orb->tracing = true;
  TrellisMessageRef m = rig.Message(src, mi, src);
  rig.orb->PrepareMessageForDelivery(m);
  EXPECT_TRUE(rig.orb->calls.empty());
  ExpectLoc(m->metaData.dstFixedLoc, 12, 6, "dst");
  // Interface location (12, 6) gives cluster (12 / 8, 6 / 4) = (1, 1) and domain (12 / 4, 6 / 2) =
  // (3, 3).
  ExpectLoc(m->metaData.dstFixedClusterLoc, 1, 1, "dst cluster");
  ExpectLoc(m->metaData.dstFixedDomainLoc, 3, 3, "dst domain");
  // Memory traffic is not traced.
  EXPECT_TRUE(rig.orb->traced.empty());
}

TEST(InterconnectPrepare, OnlyInstructionSidePairsAreTracedAndOnlyWhileTracingIsOn) {
  Rig rig;
  rig.Start();
  OspreyInstructionState* a = rig.PlacedInstance(1, 2);
  OspreyInstructionState* b = rig.PlacedInstance(30, 10);
  OspreyProcessingElement* pe = rig.Element(4, 4);
  // Tracing is off here, so even an instance pair leaves no record.
  rig.orb->PrepareMessageForDelivery(rig.DataMessage(a, b));
  EXPECT_TRUE(rig.orb->traced.empty());
  rig.orb->tracing = true;
  rig.orb->PrepareMessageForDelivery(rig.DataMessage(a, b));
  // When an element is the source, the element's own location is recorded as the pair's `from`.
  rig.orb->PrepareMessageForDelivery(rig.Message(pe, b, nullptr));  // element to instance
  // A message with no source is not traced.
  rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, b, nullptr));  // no source
  // Two pairs are recorded: the instance pair from (1, 2) to (30, 10), and the element pair from
  // (4, 4).
  ASSERT_EQ(rig.orb->traced.size(), 2u);
  ExpectLoc(rig.orb->traced[0].first, 1, 2, "from");
  ExpectLoc(rig.orb->traced[0].second, 30, 10, "to");
  ExpectLoc(rig.orb->traced[1].first, 4, 4, "from");
}

TEST(InterconnectPrepare, AResendIsPreparedAndCountedAgain) {
  Rig rig;
  rig.Start();
  rig.RunThrough(3);
  OspreyInstructionState* a = rig.PlacedInstance(1, 2);
  OspreyInstructionState* b = rig.PlacedInstance(3, 2);
  TrellisMessageRef m = rig.DataMessage(a, b);
  rig.orb->PrepareMessageForDelivery(m);
  EXPECT_EQ(m->metaData.sendCycle, 4u);
  rig.RunThrough(8);
  // The destination moved in between: the new stamps follow it.
  rig.Element(3, 2)->RemoveInstruction(b);
  // Element (47, 15) is created before the answer names it; `b` has already left (3, 2), so the
  // resend asks the strategy about it.
  rig.Element(47, 15);
  rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {Location(47, 15)}, {}, {}});
  rig.orb->PrepareMessageForDelivery(m);
  // A resend is a new preparation and counts again.
  EXPECT_EQ(rig.orb->counted, 2);
  EXPECT_EQ(m->metaData.sendCycle, 9u);
  ExpectLoc(m->metaData.dstFixedLoc, 47, 15, "dst");
  // The new cluster stamp is (47 / 8, 15 / 4) = (5, 3).
  ExpectLoc(m->metaData.dstFixedClusterLoc, 5, 3, "dst cluster");
}

// A message prepared again follows whichever end moved in between, in each
// of its three locations, and keeps the stamps of an end that stayed.
TEST(InterconnectPrepare, AMessagePreparedAgainFollowsEachEndThatMoved) {
  // Each case either leaves an end in place or moves it to the given location.
  struct Case {
    const char* name;
    bool moveSrc;
    Location srcTo;
    bool moveDst;
    Location dstTo;
  } cases[] = {
      {"nothing moved", false, Location(), false, Location()},
      {"destination to another row of its column", false, Location(), true, Location(40, 2)},
      {"destination to another column of its row", false, Location(), true, Location(2, 15)},
      {"destination inside its domain", false, Location(), true, Location(41, 14)},
      {"destination to another domain of its cluster", false, Location(), true, Location(44, 13)},
      {"source to element (0, 0)", true, Location(0, 0), false, Location()},
      {"both ends", true, Location(47, 0), true, Location(9, 9)},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Rig rig;
    rig.Start();
    rig.RunThrough(2);
    // The first preparation happens in cycle 3; the second one below happens in cycle 7.
    const Prepared p = PrepareBetween(rig, Location(13, 5), Location(40, 15));
    rig.RunThrough(6);
    // A moved end leaves its element; the strategy places it at its new one.
    auto move = [&rig](OspreyInstructionState* inst, const Location& to) {
      static_cast<OspreyProcessingElement*>(inst->currentProcessingElement)->RemoveInstruction(inst);
      rig.Element(to.column, to.row);
      rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {to}, {}, {}});
    };
    if (k.moveSrc) move(p.src, k.srcTo);
    if (k.moveDst) move(p.dst, k.dstTo);
    const TrellisMessageRef& m = p.m;
    rig.orb->PrepareMessageForDelivery(m);
    // An empty answer queue shows that each moved end was asked about exactly once and that an end
    // which stayed was not asked.
    EXPECT_TRUE(rig.orb->answers.empty());
    const Location s = k.moveSrc ? k.srcTo : Location(13, 5);
    const Location d = k.moveDst ? k.dstTo : Location(40, 15);
    ExpectStamps(m->metaData, s, d);
    // The send cycle follows the second preparation, so it is 7, the cycle after `RunThrough(6)`.
    EXPECT_EQ(m->metaData.sendCycle, 7u);
    EXPECT_EQ(rig.orb->counted, 2);
  }
}

// ---- Failures ----

using InterconnectDeathTest = ::testing::Test;

// Each block ends the run, and the regex matches the message of the check that fails.
TEST(InterconnectDeathTest, BrokenAnswersAndEndsOutsideTheGridEndTheRun) {
  // The threadsafe style re-executes the test binary for every death test, so each block builds
  // its own `Rig`.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A stamp of 10000 or more.
  EXPECT_DEATH(
      {
        Rig rig;
        Endpoint* far = MakeChild<Endpoint>(&rig.root, "far", Trellis::MemoryInterfaceComponent, Location(10000, 0));
        rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, far, nullptr));
      },
      "dstFixedLoc.column < 10000");
  // An answer that places nothing.
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* d = rig.Instance();
        rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {}, {}, {}});
        OspreyInterconnect::LocationVector l;
        OspreyInterconnect::InstanceVector n;
        OspreyInterconnect::InstanceVector o;
        (void)d;
        rig.orb->DoPlacements(l, n, o);
      },
      "newInstructions.empty");
  // Lists of unequal length.
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* d = rig.Instance();
        rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {}, {}, {}});
        rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, d, nullptr));
      },
      "newInstructions.size\\(\\) == newLocations.size\\(\\)");
  // A location without a grid element.
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* d = rig.Instance();
        rig.orb->answers.push_back(Answer{OPS::CAPACITY_LOAD_REQUIRED, {Location(0, 1)}, {}, {}});
        rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, d, nullptr));
      },
      "pe");
  // An instance left on the uncached element (an ALREADY_PRESENT answer for it).
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* d = rig.Instance();
        rig.orb->answers.push_back(Answer{OPS::ALREADY_PRESENT, {Location(0, 1)}, {}, {}});
        rig.orb->PrepareMessageForDelivery(rig.Message(nullptr, d, nullptr));
      },
      "dstFixedLoc.column < 10000");
  // An instance on no element, at either end.
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* d = rig.PlacedInstance(3, 3);
        d->DetachFromProcessingElement();
        rig.orb->PrepareMessageForDelivery(rig.Message(rig.Element(1, 1), d, nullptr));
      },
      "Location asked of instance .*, which is on no processing element");
  // Same check as the block before, this time for a detached source, so both ends are checked for
  // having an element.
  EXPECT_DEATH(
      {
        Rig rig;
        OspreyInstructionState* s = rig.PlacedInstance(3, 3);
        s->DetachFromProcessingElement();
        rig.orb->PrepareMessageForDelivery(rig.DataMessage(s, rig.PlacedInstance(1, 1)));
      },
      "Location asked of instance .*, which is on no processing element");
  // A true doSend.
  EXPECT_DEATH(
      {
        Rig rig;
        rig.orb->LoadInstructionsAndSend(rig.Message(nullptr, rig.PlacedInstance(0, 0), nullptr), true);
      },
      "doSend");
}

// Deliver, TryToSendToNetwork and DoReceive are not services of this interconnect: calling any of
// them ends the run.
TEST(InterconnectDeathTest, TheServicesItDoesNotOfferEndTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Rig rig;
        rig.orb->Deliver(rig.Message(nullptr, rig.PlacedInstance(0, 0), nullptr));
      },
      "Deliver");
  EXPECT_DEATH(
      {
        Rig rig;
        rig.orb->TryToSendToNetwork(rig.Message(nullptr, rig.PlacedInstance(0, 0), nullptr));
      },
      "TryToSendToNetwork");
  // Receiving ends the run even with an empty message vector.
  EXPECT_DEATH(
      {
        Rig rig;
        ClockedComponent::MessageVector none;
        rig.orb->DoReceive(&none);
      },
      "Assertion");
}

// ---- Injected messages ----

TEST(InterconnectMagic, MagicRoutingHandsAResidentInstanceItsMessageAtOnce) {
  Rig rig;
  rig.Start();
  OspreyInstructionState* dst = rig.PlacedInstance(8, 8);
  TrellisMessageRef m = rig.Message(nullptr, dst, nullptr);
  // The second argument turns on magic routing, so a resident instance gets the message in the
  // same call, without a buffer.
  rig.orb->SendMagicalMessage(m, true);
  ASSERT_EQ(rig.root.delivered.size(), 1u);
  EXPECT_EQ(rig.root.delivered[0], TrellisMessageConstRef(m));
  ASSERT_EQ(rig.Element(8, 8)->receivedMessages.size(), 1u);
  EXPECT_TRUE(rig.orb->MagicBuffers().empty());
  // A magic send prepares the message, so it counts once.
  EXPECT_EQ(rig.orb->counted, 1);
}

TEST(InterconnectMagic, MagicRoutingPlacesAnUncachedDestinationFirst) {
  Rig rig;
  rig.Start();
  OspreyInstructionState* dst = rig.Instance();
  rig.Element(16, 4);
  // The uncached destination is placed at (16, 4) before delivery, so the uncached element never
  // bounces it.
  rig.orb->answers.push_back(Answer{OPS::COMPULSORY_LOAD_REQUIRED, {Location(16, 4)}, {}, {}});
  rig.orb->SendMagicalMessage(rig.Message(nullptr, dst, nullptr), true);
  EXPECT_EQ(rig.Element(16, 4)->receivedMessages.size(), 1u);
  EXPECT_EQ(rig.root.uncached->bounces, 0u);
}

// Under magic routing a destination left on the uncached element is not
// handed to that element (it would bounce straight back within the cycle):
// the message waits in the magic buffer, bounces when it is offered in the
// next cycle, and is placed and delivered then.
TEST(InterconnectMagic, MagicRoutingBuffersADeferredDestinationUntilItsBounceInTheNextCycle) {
  Rig rig;
  // The uncached element sends every bounced message back through a magic send, which asks the
  // strategy again.
  rig.root.uncached->SetInjector([&rig](const TrellisMessageConstRef& m) { rig.orb->SendMagicalMessage(m, true); });
  rig.Start();
  rig.RunThrough(2);
  OspreyInstructionState* dst = rig.Instance();
  rig.Element(16, 4);
  // The first answer defers the placement in cycle 3; the second one places the destination when
  // its bounce asks again in cycle 4.
  rig.orb->answers.push_back(Answer{OPS::PLACEMENT_DEFERRED, {}, {}, {}});
  rig.orb->answers.push_back(Answer{OPS::COMPULSORY_LOAD_REQUIRED, {Location(16, 4)}, {}, {}});
  rig.orb->SendMagicalMessage(rig.Message(nullptr, dst, nullptr), true);  // in cycle 3
  // So far only the deferring answer has been used; the message waits in one magic buffer.
  EXPECT_EQ(rig.orb->calls.size(), 1u);
  EXPECT_EQ(rig.root.uncached->bounces, 0u);
  EXPECT_EQ(rig.orb->MagicBuffers().size(), 1u);
  rig.RunThrough(4);
  ASSERT_EQ(rig.orb->calls.size(), 2u);
  // The second question comes in cycle 4, the cycle after the injection.
  EXPECT_EQ(rig.orb->calls[1].cycle, 4u);
  EXPECT_EQ(rig.root.uncached->bounces, 1u);
  EXPECT_EQ(dst->currentProcessingElement, rig.Element(16, 4));
  EXPECT_EQ(rig.Element(16, 4)->receivedMessages.size(), 1u);
}

TEST(InterconnectMagic, WithoutMagicRoutingTheBufferIsOfferedFromTheNextCycleUntilAccepted) {
  Rig rig;
  rig.Start();
  rig.RunThrough(4);
  Endpoint* first = MakeChild<Endpoint>(&rig.root, "first", Trellis::CoherenceStoreBufferStateComponent, Location(2, 2));
  Endpoint* second = MakeChild<Endpoint>(&rig.root, "second", Trellis::CoherenceStoreBufferStateComponent, Location(3, 3));
  // `first` refuses through cycle 7, so it is offered in 6, 7 and 8 and accepts in 8.
  first->refuseUntil = 7;
  // Injected in cycle 5, in this order.
  TrellisMessageRef a = rig.Message(nullptr, first, nullptr);
  TrellisMessageRef b = rig.Message(nullptr, second, nullptr);
  rig.orb->SendMagicalMessage(a, false);
  rig.orb->SendMagicalMessage(b, false);
  EXPECT_EQ(rig.orb->counted, 2);
  EXPECT_EQ(rig.orb->MagicBuffers().size(), 2u);
  // Buffers are not offered in the cycle in which they are injected.
  EXPECT_EQ(first->offers, 0);  // nothing in the cycle of the injection
  std::vector<std::string> order;
  rig.RunThrough(10);
  EXPECT_EQ(first->offerCycles, (std::vector<Cycle>{6, 7, 8}));
  EXPECT_EQ(first->gotCycles, std::vector<Cycle>{8});
  EXPECT_EQ(second->offerCycles, std::vector<Cycle>{6});
  EXPECT_TRUE(rig.orb->MagicBuffers().empty());
  // Repeated offers of a buffered message do not prepare it again.
  EXPECT_EQ(rig.orb->counted, 2);  // offers are not preparations
}

TEST(InterconnectMagic, BuffersAreOfferedInCreationOrderOncePerCycle) {
  Rig rig;
  rig.Start();
  rig.RunThrough(2);
  std::vector<std::string> seen;
  struct Recorder : public Endpoint {
    Recorder(Component* p, const std::string& n, std::vector<std::string>* s)
        : Endpoint(p, n, Trellis::MemoryInterfaceComponent, Location(0, 0)), log(s) {}
    // Each offer is logged as name@cycle, whether it is then refused or accepted.
    void ReceiveMessage(MessageConstRef m) override {
      log->push_back(Name() + "@" + std::to_string(GetDomain()->CurrentCycle));
      Endpoint::ReceiveMessage(m);
    }
    std::vector<std::string>* log;
  };
  Recorder* x = MakeChild<Recorder>(&rig.root, "x", &seen);
  Recorder* y = MakeChild<Recorder>(&rig.root, "y", &seen);
  // `x` accepts from cycle 5 and `y` from cycle 6; both messages were injected in cycle 3, so
  // offers start in cycle 4.
  x->refuseUntil = 4;
  y->refuseUntil = 5;
  rig.orb->SendMagicalMessage(rig.Message(nullptr, y, nullptr), false);
  rig.orb->SendMagicalMessage(rig.Message(nullptr, x, nullptr), false);
  rig.RunThrough(8);
  // `y` is offered before `x` in each cycle because its message was injected first, and each
  // buffer is offered at most once per cycle.
  EXPECT_EQ(seen, (std::vector<std::string>{"y@4", "x@4", "y@5", "x@5", "y@6"}));
}

// A delivery of the resend pass may inject a message (a value bouncing off
// an instance that a placement evicted): its buffer waits for the next
// cycle instead of being offered again in the same pass.
TEST(InterconnectMagic, AMessageInjectedDuringTheResendPassIsOfferedInTheNextCycle) {
  Rig rig;
  rig.Start();
  rig.RunThrough(2);
  struct Bouncer : public Endpoint {
    Bouncer(Component* p, Rig* r)
        : Endpoint(p, "bouncer", Trellis::CoherenceStoreBufferStateComponent, Location(1, 1)), rig(r) {}
    void ReceiveMessage(MessageConstRef m) override {
      Endpoint::ReceiveMessage(m);
      // The test injects again after the first and second deliveries, giving three deliveries in
      // all.
      if (got.size() < 3) rig->orb->SendMagicalMessage(rig->Message(nullptr, this, nullptr), false);
    }
    Rig* rig;
  };
  Bouncer* bouncer = MakeChild<Bouncer>(&rig.root, &rig);
  rig.orb->SendMagicalMessage(rig.Message(nullptr, bouncer, nullptr), false);  // in cycle 3
  rig.RunThrough(9);
  // A message injected while a delivery is in progress in cycle N is first offered in cycle N + 1,
  // so offers and deliveries run 4, 5, 6.
  EXPECT_EQ(bouncer->offerCycles, (std::vector<Cycle>{4, 5, 6}));
  EXPECT_EQ(bouncer->gotCycles, (std::vector<Cycle>{4, 5, 6}));
  EXPECT_TRUE(rig.orb->MagicBuffers().empty());
}

TEST(InterconnectMagic, ANonInstanceDestinationAlwaysGoesThroughTheBuffer) {
  Rig rig;
  rig.Start();
  Endpoint* sb = MakeChild<Endpoint>(&rig.root, "sb", Trellis::CoherenceStoreBufferStateComponent, Location(1, 1));
  // Magic routing hands only instances their messages at once; a store-buffer endpoint still waits
  // in a buffer.
  rig.orb->SendMagicalMessage(rig.Message(nullptr, sb, nullptr), true);
  EXPECT_EQ(rig.orb->MagicBuffers().size(), 1u);
  EXPECT_TRUE(sb->got.empty());
  rig.RunThrough(2);
  // The buffered message is accepted in cycle 2, the cycle after the send.
  EXPECT_EQ(sb->gotCycles, std::vector<Cycle>{2});
}

// The interconnect's ReceiveMessage delivers a prepared message (a
// coherence controller's answer): no second preparation, offered from the
// next cycle until accepted.
TEST(InterconnectMagic, ReceiveMessageDeliversWithoutPreparingAgain) {
  Rig rig;
  rig.Start();
  rig.RunThrough(5);
  Endpoint* state = MakeChild<Endpoint>(&rig.root, "state", Trellis::CoherenceStoreBufferStateComponent, Location(9, 1));
  state->refuseUntil = 7;
  TrellisMessageRef grant = rig.Message(nullptr, state, nullptr);
  // Stamped in cycle 6, the cycle after `RunThrough(5)`.
  rig.orb->PrepareMessageForDelivery(grant);  // as NewMessage does
  EXPECT_EQ(grant->metaData.sendCycle, 6u);
  rig.RunThrough(6);
  // Receiving buffers the message without preparing it, so `counted` and `sendCycle` stay as they
  // were.
  rig.orb->ReceiveMessage(grant);  // in cycle 7's set-up, before any phase
  EXPECT_EQ(rig.orb->counted, 1);
  EXPECT_EQ(rig.orb->MagicBuffers().size(), 1u);
  rig.RunThrough(12);
  EXPECT_EQ(state->offerCycles, (std::vector<Cycle>{8}));
  ASSERT_EQ(state->got.size(), 1u);
  EXPECT_EQ(state->got[0], MessageConstRef(grant));
  EXPECT_EQ(rig.orb->counted, 1);
  // The stamp from the preparation in cycle 6 survives delivery in cycle 8.
  EXPECT_EQ(grant->metaData.sendCycle, 6u);
  EXPECT_TRUE(rig.orb->MagicBuffers().empty());
}

TEST(InterconnectMagic, ReceiveMessageKeepsOfferingARefusedMessage) {
  Rig rig;
  rig.Start();
  rig.RunThrough(2);
  Endpoint* state = MakeChild<Endpoint>(&rig.root, "state", Trellis::CoherenceStoreBufferStateComponent, Location(9, 1));
  state->refuseUntil = 6;
  TrellisMessageRef grant = rig.Message(nullptr, state, nullptr);
  // Received in cycle 3, so offers start in 4; the endpoint refuses through 6 and accepts in 7.
  rig.orb->ReceiveMessage(grant);
  rig.RunThrough(10);
  EXPECT_EQ(state->offerCycles, (std::vector<Cycle>{4, 5, 6, 7}));
  EXPECT_EQ(state->gotCycles, std::vector<Cycle>{7});
  // The message was never prepared, and receiving it does not prepare it either.
  EXPECT_EQ(rig.orb->counted, 0);
}

}  // namespace
