// Routing: the fourteen routes with their hops and booking offsets, the
// thirteen route classes with their counters and flags, the whole-or-nothing
// booking, the destination element's answers, the text of a routing report
// and the assertions of the combinations that no route exists for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ClusterRig.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Isa/InstructionFormat.h"

using namespace clustertest;

namespace {

// The route counters by name, and the eight flag counters as the names of
// those that are set.
struct CounterSnapshot {
  // Reads every counter as it stands at construction, so a snapshot before and one after a step
  // let Changes report only what that step counted; the order of both lists must match kRouteNames
  // and kFlagNames.
  explicit CounterSnapshot(const OspreyClusterOptions& o)
      : routes{o.storeBufferToNetworkCount,
               o.instructionToNetworkCount,
               o.l2CacheToNetworkCount,
               o.networkToInstructionCount,
               o.storeBufferToInstructionCount,
               o.instructionToInstructionSamePECount,
               o.instructionToInstructionIntraDomainCount,
               o.instructionToInstructionInterDomainCount,
               o.networkToStoreBufferCount,
               o.instructionToStoreBufferCount,
               o.l2CacheToStoreBufferCount,
               o.networkToL2CacheCount,
               o.storeBufferToL2CacheCount,
               o.instructionToNonLocalStoreBufferCount},
        flags{o.messagesToNetwork,       o.messagesToInstruction,   o.messagesToStoreBuffer, o.messagesToL2Cache,
              o.messagesFromNetwork,     o.messagesFromStoreBuffer, o.messagesFromInstruction,
              o.messagesFromL2Cache},
        peAccepts(o.peAccepts),
        peRejects(o.peRejects) {}
  // Fourteen route counters; entry i is named by kRouteNames[i].
  std::vector<Counter> routes;
  // Eight flag counters; entry i is named by kFlagNames[i].
  std::vector<Counter> flags;
  // The destination element's answers are kept out of the two lists, so Changes never shows them;
  // tests compare them directly.
  Counter peAccepts;
  Counter peRejects;
};

// Must follow the order of the routes initializer above; moving one name without its counter would
// misname every change after it.
const char* const kRouteNames[] = {"storeBufferToNetwork",
                                   "instructionToNetwork",
                                   "l2CacheToNetwork",
                                   "networkToInstruction",
                                   "storeBufferToInstruction",
                                   "instructionToInstructionSamePE",
                                   "instructionToInstructionIntraDomain",
                                   "instructionToInstructionInterDomain",
                                   "networkToStoreBuffer",
                                   "instructionToStoreBuffer",
                                   "l2CacheToStoreBuffer",
                                   "networkToL2Cache",
                                   "storeBufferToL2Cache",
                                   "instructionToNonLocalStoreBuffer"};
// Must follow the order of the flags initializer in CounterSnapshot.
const char* const kFlagNames[] = {"toNetwork",   "toInstruction",    "toStoreBuffer",    "toL2Cache",
                                  "fromNetwork", "fromStoreBuffer", "fromInstruction", "fromL2Cache"};

// What changed between two snapshots, as names (a counter that grew by n
// appears n times).
std::string Changes(const CounterSnapshot& a, const CounterSnapshot& b) {
  // The result is the route names, then " |", then the flag names. For example,
  // storeBufferToL2Cache rising once with toL2Cache and fromStoreBuffer gives
  // "storeBufferToL2Cache | toL2Cache fromStoreBuffer". With no flag changes it is
  // "storeBufferToL2Cache |".
  std::string s;
  // Puts a space before every name except the first, which is why the flag names follow the bar
  // with a space.
  auto add = [&s](const std::string& n) { s += (s.empty() ? "" : " ") + n; };
  // One name is added for each step from the old value up to the new one, so a counter that did
  // not grow adds nothing.
  for (std::size_t i = 0; i < a.routes.size(); ++i)
    for (Counter k = a.routes[i]; k < b.routes[i]; ++k) add(kRouteNames[i]);
  // The bar is always appended, even when no route counter moved, so a text with only flags begins
  // " | ".
  s += " |";
  for (std::size_t i = 0; i < a.flags.size(); ++i)
    for (Counter k = a.flags[i]; k < b.flags[i]; ++k) add(kFlagNames[i]);
  return s;
}

// The components a route starts or ends at, by role.
enum Who { PE, STORE_BUFFER, MEMORY_INTERFACE, STATE, CONTROLLER };

// The column is used only for elements; the other roles each name a single rig component whatever
// column is given, and a store buffer is always buffer 0.
TrellisNetworkedComponent* Pick(Rig& rig, Who w, uint32_t pe) {
  switch (w) {
    case PE:
      return rig.elements[pe];
    case STORE_BUFFER:
      return rig.storeBuffers[0];
    case MEMORY_INTERFACE:
      return rig.memoryInterface;
    case STATE:
      return rig.coherenceState;
    case CONTROLLER:
      return rig.controller;
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

// One row of the route table: where the message starts and ends, the exact Bookings text expected,
// and the exact Changes text expected.
struct RouteCase {
  const char* name;
  Who src;
  uint32_t srcAt;  // processing-element column the source is stamped at
  Who dst;
  uint32_t dstAt;
  // Each entry is a hop name, then @ and the offset it is booked at, in the order the route books
  // them.
  const char* bookings;
  // Route class names, " |", then flag names, as Changes prints them.
  const char* counted;
};

// Cluster 0 routes every case. Its store buffer stands at column 2
// (domain 1); column 4 and up lie in cluster 1.
const RouteCase kRoutes[] = {
    {"instruction leaving the cluster", PE, 0, PE, 4,
     "d0.PEBus@0 d0.outFromInternalPEsInput@0 c0.DomainInput0@1",
     "instructionToNetwork instructionToNonLocalStoreBuffer | toNetwork toInstruction fromInstruction"},
    {"store-buffer side leaving", STORE_BUFFER, 2, PE, 5, "c0.StoreBufferInput@1",
     "storeBufferToNetwork | toNetwork toInstruction fromStoreBuffer"},
    {"L2 side leaving", CONTROLLER, 1, STATE, 6, "c0.L2Input@1",
     "l2CacheToNetwork | toNetwork toStoreBuffer fromL2Cache"},
    {"outside instruction to instruction", PE, 4, PE, 1,
     "d0.networkBus@0 d0.inFromNetworkSwitchInput@0 d2.PEBus@0 d2.outFromInternalPEsInput@0 pe1.input0@1",
     "networkToInstruction | toInstruction fromNetwork fromInstruction"},
    {"outside store-buffer side to instruction", STATE, 6, PE, 1,
     "d0.memoryBus@0 d0.inFromNetworkSwitchInput@0 pe1.input0@1",
     "networkToInstruction | toInstruction fromNetwork fromStoreBuffer"},
    {"store buffer to instruction, other domain", STORE_BUFFER, 2, PE, 0,
     "d0.memoryBus@0 d0.inFromStoreBufferInput@0 pe0.input0@1",
     "storeBufferToInstruction | toInstruction fromStoreBuffer"},
    {"store buffer to instruction, same domain", STORE_BUFFER, 2, PE, 3,
     "pe3.input0@1", "storeBufferToInstruction | toInstruction fromStoreBuffer"},
    {"instruction to instruction, other domain", PE, 0, PE, 2,
     "d0.PEBus@1 d0.outFromInternalPEsInput@2 d1.inFromOtherDomainsInput@4 d1.networkBus@5 pe2.input0@7",
     "instructionToInstructionInterDomain | toInstruction fromInstruction"},
    {"instruction to instruction, same domain, other PE", PE, 0, PE, 1,
     "d0.PEBus@1 d0.outFromInternalPEsInput@2 pe1.input0@4",
     "instructionToInstructionIntraDomain | toInstruction fromInstruction"},
    {"instruction to instruction, same PE", PE, 3, PE, 3, "pe3.input0@0",
     "instructionToInstructionSamePE | toInstruction fromInstruction"},
    {"outside to store-buffer side", PE, 5, MEMORY_INTERFACE, 2,
     "c0.remoteInput@1", "networkToStoreBuffer | toStoreBuffer fromNetwork fromInstruction"},
    {"L2 side to store-buffer side", CONTROLLER, 1, STATE, 2, "c0.localInput@1",
     "l2CacheToStoreBuffer | toStoreBuffer fromL2Cache"},
    {"instruction to store-buffer side", PE, 1, MEMORY_INTERFACE, 2,
     "d0.PEBus@0 d0.outFromInternalPEsInput@0 c0.localInput@1",
     "instructionToStoreBuffer | toStoreBuffer fromInstruction"},
    {"store-buffer side to L2", STORE_BUFFER, 2, CONTROLLER, 0,
     "controller.inputPort@1", "storeBufferToL2Cache | toL2Cache fromStoreBuffer"},
    {"outside to L2", STATE, 6, CONTROLLER, 0, "controller.inputPort@1",
     "networkToL2Cache | toL2Cache fromNetwork fromStoreBuffer"},
};

// A new rig for each case, so no booking or counter from an earlier case is seen by the next.
TEST(ClusterRouting, EachRouteBooksItsHopsAtItsOffsetsAndCountsItsClass) {
  for (const RouteCase& c : kRoutes) {
    SCOPED_TRACE(c.name);
    Rig& rig = *new Rig();  // components live for the run
    // Each end is stamped at Location(column, 0), taken from the case.
    TrellisMessageConstRef m = rig.Message(Pick(rig, c.src, c.srcAt), Location(c.srcAt, 0),
                                           Pick(rig, c.dst, c.dstAt), Location(c.dstAt, 0));
    // Taken before Send, so the diff holds this one message's counts only.
    CounterSnapshot before(*rig.clusterOptions);
    MessageBuffer* b = rig.sender->Send(rig.clusters[0], m);
    // The whole string is compared, so a missing, extra or moved hop or offset fails.
    EXPECT_EQ(rig.Bookings(), c.bookings);
    EXPECT_EQ(Changes(before, CounterSnapshot(*rig.clusterOptions)), c.counted);
    // Accepted and kept by the cluster, except with delay 0: then it went on
    // to the element's input, which has not answered yet.
    const bool delayZero = c.src == PE && c.dst == PE && c.srcAt == c.dstAt;
    // With a nonzero delay the cluster accepts and keeps the message. With delay 0 it was handed
    // straight to the element's input, so the buffer is not yet marked sent and the cluster keeps
    // nothing.
    EXPECT_EQ(b->MessageWasSent(), !delayZero);
    EXPECT_EQ(rig.clusters[0]->KeptMessages(), delayZero ? 0u : 1u);
  }
}

// Element 0 to element 2 crosses from domain 0 into domain 1 inside cluster 0.
TEST(ClusterRouting, RoutingInformationNamesEveryHopAndPrintsSixteenLines) {
  Rig rig;
  // Gives the components the path names that the expected text below is written in.
  rig.root.UpdateNames();
  // The last argument picks the destination input: 1 here, hence input1 in the expectations.
  TrellisMessageConstRef m = rig.Message(rig.elements[0], Location(0, 0), rig.elements[2], Location(2, 0), 1);
  // Gathers the routing facts for the message without sending it.
  OspreyCluster::RoutingInfo info = rig.clusters[0]->CollectRoutingInformation(m);
  EXPECT_EQ(info.srcPE, rig.elements[0]);
  EXPECT_EQ(info.dstPE, rig.elements[2]);
  EXPECT_EQ(info.srcDomain, rig.domains[0]);
  EXPECT_EQ(info.dstDomain, rig.domains[1]);
  EXPECT_EQ(info.dst, &rig.elements[2]->input1);
  std::ostringstream os;
  info.Print(os);
  std::string text;
  m->ToString(text);
  // The message text, " to " and the destination, then fifteen tab-indented fields: four hop
  // fields, four endpoints, dst and six flags. The two L2 flags are not printed.
  EXPECT_EQ(os.str(), text + " to sim/cluster00-00/domain01-00/element02-00/input1\n"
                             "\tsrcDomainBus: sim/cluster00-00/domain00-00/PEBus1\n"
                             "\tsrcDomainPort: sim/cluster00-00/domain00-00/outFromInternalPEsInput\n"
                             "\tdstDomainBus: sim/cluster00-00/domain01-00/networkBus\n"
                             "\tdstDomainPort: sim/cluster00-00/domain01-00/inFromOtherDomainsInput\n"
                             "\tsrcDomain: sim/cluster00-00/domain00-00\n"
                             "\tdstDomain: sim/cluster00-00/domain01-00\n"
                             "\tsrcPE: sim/cluster00-00/domain00-00/element00-00\n"
                             "\tdstPE: sim/cluster00-00/domain01-00/element02-00\n"
                             "\tdst: sim/cluster00-00/domain01-00/element02-00/input1\n"
                             "\tisGoingOutsideCluster: 0\n"
                             "\tisGoingToInstruction: 1\n"
                             "\tisGoingToStoreBuffer: 0\n"
                             "\tisFromOutsideCluster: 0\n"
                             "\tisFromStoreBuffer: 0\n"
                             "\tisFromInstruction: 1\n");
  std::ostringstream empty;
  // A default RoutingInfo prints NULL for each pointer and keeps the same sixteen-line layout.
  OspreyCluster::RoutingInfo().Print(empty);
  const std::string emptyText = empty.str();
  // Thirty-two characters run exactly through the first NULL pointer field.
  EXPECT_EQ(emptyText.substr(0, 32), "NULL to NULL\n\tsrcDomainBus: NULL");
  EXPECT_EQ(std::count(emptyText.begin(), emptyText.end(), '\n'), 16);
}

// Where the refusal comes from, and what it changes.
struct RefusalCase {
  const char* name;
  const char* fullHop;  // filled before the message comes
  bool peRejects;       // the destination element's input refused
};

// Fills one hop of the inter-domain route before sending, checks that nothing at all gets booked,
// and checks what is still counted.
TEST(ClusterRouting, ARefusedRouteBooksNothingAndRejectsToTheSender) {
  const RefusalCase cases[] = {
      {"first hop (the source element's bus)", "bus", false},
      {"middle hop (the destination domain's port)", "port", false},
      {"destination element's input", "input", true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig& rig = *new Rig();
    rig.root.UpdateNames();
    // Element 0 to element 2 (other domain): bus@1, port@2, port@4, bus@5, input@7.
    InputPort* full = std::string(c.fullHop) == "bus"    ? rig.domains[0]->GetBusForOutgoingMessage(rig.elements[0])
                      : std::string(c.fullHop) == "port" ? static_cast<InputPort*>(rig.domains[1]->inFromOtherDomainsInput)
                                                          : static_cast<InputPort*>(&rig.elements[2]->input0);
    // The offset must be the one that hop is booked at on this route (bus 1, port 4, input 7);
    // filling another offset would leave the route free.
    const uint32_t at = std::string(c.fullHop) == "bus" ? 1 : std::string(c.fullHop) == "port" ? 4 : 7;
    while (full->CanScheduleFutureArrival(at)) full->ScheduleFutureArrival(at);
    // Read after the filling, so the filler arrivals are part of the baseline, and a route that
    // books nothing leaves the text unchanged.
    const std::string bookedBefore = rig.Bookings();
    CounterSnapshot before(*rig.clusterOptions);
    TrellisMessageConstRef m = rig.Message(rig.elements[0], Location(0, 0), rig.elements[2], Location(2, 0));
    MessageBuffer* b = rig.sender->Send(rig.clusters[0], m);
    EXPECT_FALSE(b->MessageWasSent());
    EXPECT_EQ(rig.Bookings(), bookedBefore);
    CounterSnapshot after(*rig.clusterOptions);
    // The route class and flags are counted even though the route is refused.
    EXPECT_EQ(Changes(before, after), "instructionToInstructionInterDomain | toInstruction fromInstruction");
    // peRejects rises only when the refusal comes from the destination element's input itself, not
    // from a bus or port on the way.
    EXPECT_EQ(after.peRejects, before.peRejects + (c.peRejects ? 1 : 0));
    EXPECT_EQ(after.peAccepts, before.peAccepts);
    // The message's flight data records the rejection at the current cycle, under the cluster's
    // name.
    EXPECT_EQ(m->FlightDataText(), "[" + std::to_string(rig.Now()) + "] REJECTED by sim/cluster00-00\n");
    EXPECT_EQ(rig.clusters[0]->KeptMessages(), 0u);
  }
}

// The bus is chosen by the source element alone, not by which buses earlier messages used.
TEST(ClusterRouting, EachSourceElementBooksItsOwnBusWhateverWasRoutedBefore) {
  OptionSet set;
  // Two PE buses per domain, so each element of a domain can have its own bus.
  set.AddOption("-sim/domain/peBusCount", "2");
  Rig rig(set);
  // Without two buses the per-bus expectations below would not mean anything.
  ASSERT_EQ(rig.domains[0]->GetPEBusCount(), 2u);
  // Elements 0 and 1 of domain 0 sit on its buses 0 and 1, element 2 on bus 0
  // of domain 1. Each message goes to element 3 (domain 1), one per cycle,
  // and books its source's bus at offset 1.
  struct Sent {
    uint32_t element, domain, bus;
  };
  // Repeats and alternations of sources. The domain field also serves as the destination input,
  // for example element 2 (domain 1) to element 3 uses input 1.
  const Sent sent[] = {{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {0, 0, 0}, {2, 1, 0}, {1, 0, 1}, {2, 1, 0}};
  for (const Sent& s : sent) {
    SCOPED_TRACE("from element " + std::to_string(s.element));
    // Every PE bus's uses at offset 1, domain by domain and bus by bus, read again before each
    // message; k below walks the same order.
    std::vector<uint32_t> before;
    for (OspreyDomain* d : rig.domains)
      for (uint32_t i = 0; i < d->GetPEBusCount(); ++i) before.push_back(d->GetPEBus(i)->channels.UsesAt(1));
    // Input 0 from the other domain, input 1 from the same, so that no two
    // arrivals meet at one input.
    MessageBuffer* b = rig.sender->Send(rig.clusters[0], rig.Message(rig.elements[s.element], Location(s.element, 0),
                                                                     rig.elements[3], Location(3, 0), s.domain));
    EXPECT_TRUE(b->MessageWasSent());
    std::size_t k = 0;
    for (std::size_t d = 0; d < rig.domains.size(); ++d)
      for (uint32_t i = 0; i < rig.domains[d]->GetPEBusCount(); ++i, ++k)
        EXPECT_EQ(rig.domains[d]->GetPEBus(i)->channels.UsesAt(1), before[k] + (d == s.domain && i == s.bus ? 1 : 0))
            << "domain " << d << " bus " << i;
    // Moves to the next cycle so each message books a cycle of its own.
    rig.Step();
  }
}

// peAccepts counts only routes that end at an element's input inside the cluster.
TEST(ClusterRouting, OnlyTheDestinationInputOfARouteInsideTheClusterCountsItsAnswer) {
  Rig rig;
  const OspreyClusterOptions& o = *rig.clusterOptions;
  // Inside the cluster, to an instruction: counted.
  rig.sender->Send(rig.clusters[0], rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0)));
  // Element 0 to element 1 in the same cluster is counted.
  EXPECT_EQ(o.peAccepts, 1u);
  // Store buffer to element 3 is also counted: the count depends on the destination, not the
  // source.
  rig.sender->Send(rig.clusters[0], rig.Message(rig.storeBuffers[0], rig.StoreBufferAt(0), rig.elements[3], Location(3, 0)));
  EXPECT_EQ(o.peAccepts, 2u);
  // Leaving the cluster for an instruction, or to the store-buffer side: not counted.
  rig.sender->Send(rig.clusters[0], rig.Message(rig.elements[0], Location(0, 0), rig.elements[4], Location(4, 0)));
  // The store-buffer side is not an element input, so there is no answer to count.
  rig.sender->Send(rig.clusters[0], rig.Message(rig.elements[0], Location(0, 0), rig.memoryInterface, rig.StoreBufferAt(0)));
  EXPECT_EQ(o.peAccepts, 2u);
  EXPECT_EQ(o.peRejects, 0u);
  // The switch's domain input refuses: still not counted.
  ProbePort* out = rig.switchDomainInputs[0][Location(0, 0)];
  while (out->CanScheduleFutureArrival(1)) out->ScheduleFutureArrival(1);
  MessageBuffer* b = rig.sender->Send(rig.clusters[0], rig.Message(rig.elements[0], Location(0, 0), rig.elements[4], Location(4, 0)));
  // The route is refused, yet neither answer counter moves, because the switch input is not an
  // element's input.
  EXPECT_FALSE(b->MessageWasSent());
  EXPECT_EQ(o.peRejects, 0u);
  EXPECT_EQ(o.peAccepts, 2u);
}

// ---- Combinations no route exists for -------------------------------------------

class ClusterRoutingDeath : public ::testing::Test {
 protected:
  // Each death test re-runs the test binary in the child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// No route exists from the L2 side to an instruction, so gathering the routing facts asserts.
TEST_F(ClusterRoutingDeath, AnL2SourceToAnInstructionAsserts) {
  Rig rig;
  TrellisMessageConstRef m = rig.Message(rig.controller, Location(1, 0), rig.elements[0], Location(0, 0));
  // The expected text names the function and the assertion, which requires an outside source or an
  // instruction source when the route goes to an instruction.
  EXPECT_DEATH(rig.sender->Send(rig.clusters[0], m),
               "CollectRoutingInformation.*Assertion `info.isFromOutsideCluster \\|\\| info.isFromInstruction");
}

TEST_F(ClusterRoutingDeath, AStoreBufferSourceToTheStoreBufferSideReportsTroubleThenAsserts) {
  Rig rig;
  rig.root.UpdateNames();
  // Both ends sit at the store buffer's location; no route goes from the store buffer to the
  // store-buffer side.
  TrellisMessageConstRef m = rig.Message(rig.storeBuffers[0], rig.StoreBufferAt(0), rig.memoryInterface, rig.StoreBufferAt(0));
  std::string text;
  m->ToString(text);
  // The report goes to the simulator's output stream: send it to the error
  // stream that the death test reads.
  EXPECT_DEATH(
      {
        dup2(2, 1);
        rig.sender->Send(rig.clusters[0], m);
      },
      "Trouble routing .*\n.* to NULL\n\tsrcDomainBus: NULL\n(.|\n)*\tsrcDomain: sim/cluster00-00/domain01-00\n"
      "(.|\n)*\tisGoingToStoreBuffer: 1\n\tisFromOutsideCluster: 0\n\tisFromStoreBuffer: 1\n"
      "\tisFromInstruction: 0\n\n(.|\n)*Assert");
}

// Each flag set here matches no delay class, so GetDelay must assert instead of returning a delay.
TEST_F(ClusterRoutingDeath, GetDelayAssertsForEveryCombinationWithoutAClass) {
  Rig rig;
  struct Combination {
    const char* name;
    bool out, toInstr, toSb, toL2, fromOut, fromSb, fromInstr, fromL2;
  };
  // The rows are, in order: a leaving message with no source side, an L2 source to an instruction,
  // a store-buffer source to the store-buffer side, an instruction to the L2 side, and a source
  // with no destination side.
  const Combination none[] = {
      {"leaving from no side", true, false, false, false, false, false, false, false},
      {"L2 source to an instruction", false, true, false, false, false, false, false, true},
      {"store-buffer source to the store-buffer side", false, false, true, false, false, true, false, false},
      {"instruction to the L2 side", false, false, false, true, false, false, true, false},
      {"no destination side", false, false, false, false, false, true, false, false},
  };
  for (const Combination& c : none) {
    SCOPED_TRACE(c.name);
    OspreyCluster::RoutingInfo info;
    info.isGoingOutsideCluster = c.out;
    info.isGoingToInstruction = c.toInstr;
    info.isGoingToStoreBuffer = c.toSb;
    info.isGoingToL2Cache = c.toL2;
    info.isFromOutsideCluster = c.fromOut;
    info.isFromStoreBuffer = c.fromSb;
    info.isFromInstruction = c.fromInstr;
    info.isFromL2Cache = c.fromL2;
    // Each death test runs in a child process, so the rig is unchanged for the next row.
    EXPECT_DEATH(rig.clusters[0]->GetDelay(info), "GetDelay.*Assertion");
  }
}

// The cluster takes messages only through its buffered path and has no receive phase of its own.
TEST_F(ClusterRoutingDeath, APlainMessageAndTheReceivePhaseAssert) {
  Rig rig;
  TrellisMessageConstRef m = rig.Message(rig.elements[0], Location(0, 0), rig.elements[1], Location(1, 0));
  // A message sent directly, not through a buffer, trips the isBuffered assertion.
  EXPECT_DEATH(rig.clusters[0]->ReceiveMessage(m), "isBuffered");
  ClockedComponent::MessageVector none;
  // DoReceive asserts even when handed an empty vector.
  EXPECT_DEATH(rig.clusters[0]->DoReceive(&none), "DoReceive.*Assertion");
}

// Rows set flags that more than one class could claim, to fix which class wins.
TEST(ClusterRouting, GetDelayPicksTheFirstMatchingClass) {
  Rig rig;
  OspreyClusterOptions& o = *rig.clusterOptions;
  // Distinct delays, so that the answer names the class.
  uint32_t* delays[] = {&o.networkToStoreBuffer, &o.storeBufferToNetwork, &o.instructionToNetwork,
                        &o.networkToInstruction, &o.instructionToInstructionSamePE,
                        &o.instructionToInstructionIntraDomain, &o.instructionToInstructionInterDomain,
                        &o.storeBufferToInstruction, &o.instructionToStoreBuffer, &o.l2CacheToNetwork,
                        &o.networkToL2Cache, &o.l2CacheToStoreBuffer, &o.storeBufferToL2Cache};
  // The delays are 100 to 112 in the order of this array, so the answer names the class; for
  // example 103 is networkToInstruction, index 3.
  for (uint32_t i = 0; i < 13; ++i) *delays[i] = 100 + i;
  OspreyDomain* d0 = rig.domains[0];
  OspreyDomain* d1 = rig.domains[1];
  OspreyProcessingElement* p0 = rig.elements[0];
  OspreyProcessingElement* p1 = rig.elements[1];
  struct Case {
    const char* name;
    bool out, toInstr, toSb, toL2, fromOut, fromSb, fromInstr, fromL2;
    OspreyProcessingElement *srcPE, *dstPE;
    OspreyDomain *srcDomain, *dstDomain;
    uint32_t delay;
    const char* counted;
  };
  // The ties decided here: "leaving, store-buffer side" also has toInstr set but gets 101;
  // "whatever the source" has fromInstr but gets 103; "to L2 from outside" has fromSb but gets
  // 110, not 112.
  const Case cases[] = {
      // Leaving the cluster: by the source alone, store buffer before instruction before L2.
      {"leaving, store-buffer side", true, true, false, false, false, true, false, false, nullptr, p0, d0, d0, 101,
       "storeBufferToNetwork"},
      {"leaving, instruction", true, false, true, false, false, false, true, false, p0, nullptr, d0, nullptr, 102,
       "instructionToNetwork instructionToNonLocalStoreBuffer"},
      {"leaving, L2 side", true, false, false, true, false, false, false, true, nullptr, nullptr, d0, nullptr, 109,
       "l2CacheToNetwork"},
      {"to an instruction from outside, whatever the source", false, true, false, false, true, false, true, false, p0,
       p0, d0, d0, 103, "networkToInstruction"},
      {"to an instruction from outside, no source side", false, true, false, false, true, false, false, false,
       nullptr, p0, d1, d0, 103, "networkToInstruction"},
      {"store buffer to an instruction", false, true, false, false, false, true, false, false, nullptr, p0, d1, d0,
       107, "storeBufferToInstruction"},
      {"same element", false, true, false, false, false, false, true, false, p0, p0, d0, d0, 104,
       "instructionToInstructionSamePE"},
      {"same domain", false, true, false, false, false, false, true, false, p0, p1, d0, d0, 105,
       "instructionToInstructionIntraDomain"},
      {"other domain", false, true, false, false, false, false, true, false, p0, p1, d0, d1, 106,
       "instructionToInstructionInterDomain"},
      {"to the store-buffer side from outside", false, false, true, false, true, false, true, false, p0, nullptr, d1,
       nullptr, 100, "networkToStoreBuffer"},
      {"instruction to the store-buffer side", false, false, true, false, false, false, true, false, p0, nullptr, d0,
       nullptr, 108, "instructionToStoreBuffer"},
      {"L2 to the store-buffer side", false, false, true, false, false, false, false, true, nullptr, nullptr, d0,
       nullptr, 111, "l2CacheToStoreBuffer"},
      {"to L2 from outside", false, false, false, true, true, true, false, false, nullptr, nullptr, d1, nullptr, 110,
       "networkToL2Cache"},
      {"store buffer to L2", false, false, false, true, false, true, false, false, nullptr, nullptr, d1, nullptr, 112,
       "storeBufferToL2Cache"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OspreyCluster::RoutingInfo info;
    info.isGoingOutsideCluster = c.out;
    info.isGoingToInstruction = c.toInstr;
    info.isGoingToStoreBuffer = c.toSb;
    info.isGoingToL2Cache = c.toL2;
    info.isFromOutsideCluster = c.fromOut;
    info.isFromStoreBuffer = c.fromSb;
    info.isFromInstruction = c.fromInstr;
    info.isFromL2Cache = c.fromL2;
    // With the flags alike, the element and domain pointers pick between same PE, same domain and
    // other domain.
    info.srcPE = c.srcPE;
    info.dstPE = c.dstPE;
    info.srcDomain = c.srcDomain;
    info.dstDomain = c.dstDomain;
    CounterSnapshot before(o);
    EXPECT_EQ(rig.clusters[0]->GetDelay(info), c.delay);
    // GetDelay raises route counters only, never flag counters, so each expected text ends in a
    // bare " |"; the leaving instruction also raises instructionToNonLocalStoreBuffer.
    EXPECT_EQ(Changes(before, CounterSnapshot(o)), std::string(c.counted) + " |");
  }
}

// A static instruction that never fires, for instances to stand on.
class StubInstruction : public Instruction {
 public:
  explicit StubInstruction(const _ENCODED_INSTRUCTION* e) : Instruction(3, 0, 1, 0, e) {}
  // The fire methods do nothing, so instances built on this instruction never produce output.
  void Fire0(const InputSet&, OutputSet&) override {}
  void Fire1(const InputSet&, OutputSet&) override {}
  void Fire2(const InputSet&, OutputSet&) override {}
};

// The route for an instance follows the element the instance is attached to at the time of
// sending.
TEST(ClusterRouting, AnInstanceIsRoutedByItsCurrentElement) {
  // The instruction outlives the rig, whose instances refer to it.
  _ENCODED_INSTRUCTION record{};
  StubInstruction inst(&record);
  Rig rig;
  // Two instances of the one stub instruction, both parented to the rig's root.
  InstructionState* producer = MakeChild<InstructionState>(&rig.root, &inst, 0, nullptr);
  InstructionState* consumer = MakeChild<InstructionState>(&rig.root, &inst, 1, nullptr);
  producer->AttachToProcessingElement(rig.elements[0]);
  consumer->AttachToProcessingElement(rig.elements[2]);
  // The domain comes from the element the instance is attached to: element 2 is in domain 1.
  EXPECT_EQ(rig.clusters[0]->WhichDomain(consumer), rig.domains[1]);
  // The last argument picks the destination input, which is why info.dst is input2.
  TrellisMessageConstRef m = rig.Message(producer, Location(0, 0), consumer, Location(2, 0), 2);
  OspreyCluster::RoutingInfo info = rig.clusters[0]->CollectRoutingInformation(m);
  EXPECT_EQ(info.srcPE, rig.elements[0]);
  EXPECT_EQ(info.dstPE, rig.elements[2]);
  EXPECT_EQ(info.dst, &rig.elements[2]->input2);
  rig.sender->Send(rig.clusters[0], m);
  // The same hops and offsets as the element 0 to element 2 row of the route table, ending at
  // input2.
  EXPECT_EQ(rig.Bookings(),
            "d0.PEBus@1 d0.outFromInternalPEsInput@2 d1.inFromOtherDomainsInput@4 d1.networkBus@5 pe2.input2@7");
  // Moved onto the producer's element: the same message class changes.
  consumer->AttachToProcessingElement(rig.elements[0]);
  CounterSnapshot before(*rig.clusterOptions);
  // The same two instances now share element 0, so the class becomes same-PE.
  rig.sender->Send(rig.clusters[0], rig.Message(producer, Location(0, 0), consumer, Location(0, 0), 1));
  EXPECT_EQ(Changes(before, CounterSnapshot(*rig.clusterOptions)),
            "instructionToInstructionSamePE | toInstruction fromInstruction");
}

// A route taken before is taken again the same way: every attempt books and
// counts as the first did, and a port wired again afterwards is the one the
// next message along that route books.
TEST(ClusterRouting, ARouteTakenAgainBooksAndCountsEachTimeAndFollowsNewWiring) {
  Rig rig;
  // Builds a new message on each call, from the store buffer to the L2 controller.
  auto send = [&rig]() {
    return rig.sender->Send(rig.clusters[0], rig.Message(rig.storeBuffers[0], rig.StoreBufferAt(0), rig.controller,
                                                         Location(0, 0)));
  };
  CounterSnapshot before(*rig.clusterOptions);
  EXPECT_TRUE(send()->MessageWasSent());
  EXPECT_TRUE(send()->MessageWasSent());
  EXPECT_EQ(Changes(before, CounterSnapshot(*rig.clusterOptions)),
            "storeBufferToL2Cache storeBufferToL2Cache | toL2Cache toL2Cache fromStoreBuffer fromStoreBuffer");
  // Both sends booked offset 1 of the controller's input.
  EXPECT_EQ(rig.controllerInput->UsesAt(1), 2u);

  ProbePort* other = MakeChild<ProbePort>(&rig.root, "otherInput");
  // The cluster asks this getter for the port on each route, so the next message books the new
  // port and the old one gets nothing more.
  rig.clusters[0]->SetL2CachePort([other] { return static_cast<InputPort*>(other); });
  EXPECT_TRUE(send()->MessageWasSent());
  EXPECT_EQ(rig.controllerInput->UsesAt(1), 2u);
  EXPECT_EQ(other->UsesAt(1), 1u);

  // Element 0 leaving the cluster, before and after the switch is wired again.
  auto leave = [&rig]() {
    return rig.sender->Send(rig.clusters[0],
                            rig.Message(rig.elements[0], Location(0, 0), rig.elements[4], Location(4, 0)));
  };
  // Domain input for column 0 before the rewiring.
  ProbePort* switchInput = rig.switchDomainInputs[0][Location(0, 0)];
  EXPECT_TRUE(leave()->MessageWasSent());
  EXPECT_EQ(switchInput->UsesAt(1), 1u);
  rig.Step();  // the source's bus takes one message a cycle
  ProbePort* otherSwitchInput = MakeChild<ProbePort>(&rig.root, "otherDomainInput");
  // Only the per-location getter serves this leaving route; the other two answer nullptr.
  rig.clusters[0]->SetSwitchPorts([] { return static_cast<InputPort*>(nullptr); },
                                  [] { return static_cast<InputPort*>(nullptr); },
                                  [otherSwitchInput](const Location&) { return static_cast<InputPort*>(otherSwitchInput); });
  EXPECT_TRUE(leave()->MessageWasSent());
  // After the Step, offset 1 is a later cycle, so the earlier booking no longer shows there, and
  // the new message went to the new port.
  EXPECT_EQ(switchInput->UsesAt(1), 0u);
  EXPECT_EQ(otherSwitchInput->UsesAt(1), 1u);
}

// A booking reads the cluster's cycle once for the rings it books in; a ring
// that follows the cycle of another domain is booked in that domain's cycle.
TEST(ClusterRouting, ARingThatFollowsAnotherDomainIsBookedInThatDomainsCycle) {
  // A domain with its own cycle count, separate from the rig's.
  Domain elsewhere(OptionSet(), "elsewhere");
  elsewhere.Initialize();
  Rig rig;
  elsewhere.CurrentCycle = 40;
  // The port is a child of the other domain, so its offsets count from that domain's CurrentCycle.
  ProbePort* far = MakeChild<ProbePort>(&elsewhere, "inputPort", 1);
  far->lendsSlots = true;
  // The store buffer's route to L2 now ends at that port.
  rig.clusters[0]->SetL2CachePort([far] { return static_cast<InputPort*>(far); });
  auto send = [&rig]() {
    return rig.sender->Send(rig.clusters[0], rig.Message(rig.storeBuffers[0], rig.StoreBufferAt(0), rig.controller,
                                                         Location(0, 0)));
  };
  // Booked at 40 + 1 = 41 in the other domain's cycle.
  EXPECT_TRUE(send()->MessageWasSent());
  EXPECT_EQ(far->UsesAt(1), 1u);
  EXPECT_FALSE(send()->MessageWasSent());  // one arrival a cycle
  // Only the other domain's cycle moves. The cycle-41 booking now reads at offset 0, and the new
  // message takes 42, at offset 1.
  elsewhere.CurrentCycle = 41;
  EXPECT_TRUE(send()->MessageWasSent());
  EXPECT_EQ(far->UsesAt(0), 1u);
  EXPECT_EQ(far->UsesAt(1), 1u);
}

}  // namespace
