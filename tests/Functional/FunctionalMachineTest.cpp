// glider's machine: its shape, delivery and attachment, memory timing, the
// interconnect's trace and the memory interface's debug switch.
#include <gtest/gtest.h>

#include <typeinfo>

#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Trellis/Functional/FunctionalInterconnect.h"
#include "Trellis/Functional/FunctionalMemoryInterface.h"
#include "Trellis/Functional/FunctionalProcessingElement.h"
#include "Trellis/Functional/FunctionalStoreBuffer.h"
#include "Trellis/Functional/FunctionalSubstrate.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "Trellis/Profile/Profile.h"
#include "tests/Functional/GliderTestSupport.h"

using namespace glidertest;

namespace {

// Scans the recorded sink values in firing order and returns the first one with the given id. If
// none matches, it adds a non-fatal failure and returns a static record with id -1. Callers can
// still read its fields, so the test goes on and reports its later mismatches too.
const Sunk& SunkBy(InstructionID id) {
  for (const Sunk& s : SunkValues())
    if (s.id == id) return s;
  ADD_FAILURE() << "nothing reached sink " << id;
  static Sunk none{-1, 0, 0};
  return none;
}

}  // namespace

// Two applications are loaded, and each gets a column of its own, in the order they were loaded.
// Each static instruction gets a row, so an element's location is (application, instruction).
// Every element can be found again through Get at that location. Every element shares the
// simulator's orb and holds no instruction instance before the run starts.
TEST(FunctionalMachine, OneElementPerStaticInstructionAtAsidAndId) {
  FunctionalSimulator* sim = NewSimulator();
  LoadNative(sim, "add", {"2", "3"});
  LoadNative(sim, "one", {"7"});
  sim->SetUpSimulation();

  FunctionalSubstrate* grid = sim->GetSubstrate();
  ASSERT_EQ(grid->processingElements.size(), 2u);
  // Column 0 has exactly as many elements as the first application has static instructions; the
  // "one" fixture is expected to give three.
  ASSERT_EQ(grid->processingElements[0].size(), sim->applications[0]->instructions->instructions.size());
  ASSERT_EQ(grid->processingElements[1].size(), 3u);
  for (unsigned j = 0; j < 2; j++)
    for (unsigned i = 0; i < grid->processingElements[j].size(); i++) {
      FunctionalProcessingElement* pe = grid->processingElements[j][i];
      ASSERT_NE(pe, nullptr);
      EXPECT_EQ(pe->location.column, j);
      EXPECT_EQ(pe->location.row, i);
      EXPECT_EQ(grid->Get(Location(j, i)), pe);
      EXPECT_EQ(pe->orb, sim->orb);
      EXPECT_EQ(pe->Simulator(), static_cast<DataflowSimulator*>(sim));
      // Every element reports the same full name, so only its location tells it apart from the
      // others.
      EXPECT_EQ(pe->FullName(), "sim/FunctionalProcessingElement");
      EXPECT_TRUE(pe->instructions.empty());
    }
  EXPECT_EQ(sim->orb->FullName(), "sim/orb");
  EXPECT_EQ(grid->FullName(), "sim/NO NAME");

  // Each application has its own store buffer and memory interface, wired
  // both ways.
  for (SimpleSimulator::Application* app : sim->applications) {
    // dynamic_cast gives null when the application's store buffer or memory interface is of
    // another kind, so the two ASSERT_NEs check that the functional kinds were built.
    FunctionalStoreBuffer* sb = dynamic_cast<FunctionalStoreBuffer*>(app->storeBuffer);
    FunctionalMemoryInterface* mi = dynamic_cast<FunctionalMemoryInterface*>(app->memoryInterface);
    ASSERT_NE(sb, nullptr);
    ASSERT_NE(mi, nullptr);
    EXPECT_EQ(sb->FullName(), "sim/storeBuffer");
    EXPECT_EQ(mi->FullName(), "sim/storeBuffer/MemoryInterface");
    EXPECT_EQ(sb->interface, mi);
    EXPECT_EQ(mi->storeBuffer, sb);
    // The interface's storeBuffer is also compared through the base-class types, so both the
    // derived and the inherited view must name the same buffer object.
    EXPECT_EQ(static_cast<MemoryInterface*>(mi)->storeBuffer, static_cast<AbstractStoreBuffer*>(sb));
    EXPECT_EQ(sb->orb, sim->orb);
    // The store buffer sits in the column numbered by its application's id.
    EXPECT_EQ(sb->location.column, static_cast<unsigned>(app->applicationID));
    EXPECT_TRUE(sb->IsA(1) && sb->IsA(9));
  }
  // The buffers are per application, not shared between the two.
  EXPECT_NE(sim->applications[0]->storeBuffer, sim->applications[1]->storeBuffer);
}

// Runs "add" with inputs 2 and 3. Sinks 3 and 4 both receive s = 2 + 3 = 5. The instruction d
// receives a = 2 on both its ports and sends 4 to sink 6. Sinks 3 and 4 hang off the same output
// of s, so they must fire in the same cycle.
TEST(FunctionalMachine, RunsANativeEntryAndAttachesEveryInstanceOnceToItsElement) {
  FunctionalSimulator* sim = NewSimulator();
  LoadNative(sim, "add", {"2", "3"});
  RunSimulator(sim);

  // ids: a0 b1 s2 sink3 sink4 d5 sink6 isret7
  EXPECT_EQ(SunkBy(3).value, 5u);
  EXPECT_EQ(SunkBy(4).value, 5u);
  EXPECT_EQ(SunkBy(6).value, 4u);
  EXPECT_EQ(SunkBy(3).cycle, SunkBy(4).cycle);
  // Zero latency: each stage fires in the cycle after its producer.
  EXPECT_EQ(SunkBy(6).cycle, SunkBy(3).cycle);

  // After the run, each element of application 0 holds at most one instance. The instance on row i
  // is always of the static instruction with id i, and that instance points back at the element
  // that holds it.
  FunctionalSubstrate* grid = sim->GetSubstrate();
  for (unsigned i = 0; i < grid->processingElements[0].size(); i++) {
    FunctionalProcessingElement* pe = grid->processingElements[0][i];
    ASSERT_LE(pe->instructions.size(), 1u) << "element " << i;
    for (InstructionState* s : pe->instructions) {
      EXPECT_EQ(s->currentProcessingElement, pe);
      EXPECT_EQ(s->inst->id, static_cast<InstructionID>(i));
    }
  }
  // d (id 5) got two tokens from a on both ports, and still one instance.
  EXPECT_EQ(grid->processingElements[0][5]->instructions.size(), 1u);
  // Two injected values, a->s, b->s, a->d twice, s->sinks twice, d->sink.
  EXPECT_EQ(sim->messagesSentCount, 9u);
}

// Runs "mem" with address 4096 and value 77. The store writes 77 and its answer reaches k1. The
// later load reads the same word back, and TestLoad's Fire2 adds 1000 to it, so k2 gets 1077.
TEST(FunctionalMachine, MemoryReplyIsMatchedOneCycleAfterTheRequestFires) {
  FunctionalSimulator* sim = NewSimulator();
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  // ids: a0 v1 k0=2 st3 k1=4 z5 ad6 ld7 k2=8
  const Sunk& k0 = SunkBy(2);
  const Sunk& k1 = SunkBy(4);
  const Sunk& k2 = SunkBy(8);
  EXPECT_EQ(k0.value, 77u);
  EXPECT_EQ(k1.value, 77u);
  EXPECT_EQ(k2.value, 1077u);  // through the load's Fire2
  // st fires with k0; its answer reaches k1 in the next cycle.
  EXPECT_EQ(k1.cycle, k0.cycle + 1);
  // st answers, z, ad, ld fire in turn; the load's reply is matched the cycle after.
  EXPECT_EQ(k2.cycle, k1.cycle + 3);
  // The stored word is in the application's memory, not only on the reply path.
  EXPECT_EQ(sim->applications[0]->memory->ReadMemory64(4096), 77u);
}

// With sim/slowStoreBuffer, the store's answer arrives 2 cycles after k0 instead of 1. The load's
// reply arrives 4 cycles after k1 instead of 3. Each of the two memory replies costs one extra
// cycle, while the values and the firing steps between them stay the same.
TEST(FunctionalMachine, SlowStoreBufferDelaysOnlyTheMemoryRepliesByOneCycle) {
  FunctionalSimulator* sim = NewSimulator({{"sim/slowStoreBuffer", "true"}});
  EXPECT_TRUE(sim->slowStoreBuffer);
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  const Sunk& k0 = SunkBy(2);
  const Sunk& k1 = SunkBy(4);
  const Sunk& k2 = SunkBy(8);
  EXPECT_EQ(k1.value, 77u);
  EXPECT_EQ(k2.value, 1077u);
  EXPECT_EQ(k1.cycle, k0.cycle + 2);
  EXPECT_EQ(k2.cycle, k1.cycle + 4);
  FunctionalStoreBuffer* sb = static_cast<FunctionalStoreBuffer*>(sim->applications[0]->storeBuffer);
  // After the run the slow buffer holds no undelivered message.
  EXPECT_TRUE(sb->messages.empty());
}

// Under output/debugFunctionalInterconnect, each delivered message writes exactly one "Sent ["
// line, so the count matches messagesSentCount.
TEST(FunctionalMachine, SentLinePerDeliveredMessageUnderItsSwitch) {
  CapturedTrace trace;
  FunctionalSimulator* sim = NewSimulator({{"output/debugFunctionalInterconnect", "true"}});
  LoadNative(sim, "add", {"2", "3"});
  RunSimulator(sim);
  const std::string text = trace.Text();
  EXPECT_EQ(Count(text, "Sent ["), static_cast<int>(sim->messagesSentCount)) << text;
  // Counts "Sent " at the start of a line: after a line feed, plus one if the trace itself begins
  // with it. This must equal the "Sent [" count, so every such line begins with the word and
  // carries the bracket.
  EXPECT_EQ(Count(text, "\nSent ") + (text.rfind("Sent ", 0) == 0 ? 1 : 0), Count(text, "Sent ["));
}

// output/supressDebugAll overrides the interconnect's own switch, so no "Sent " text appears at
// all.
TEST(FunctionalMachine, SupressDebugAllSilencesTheSentLines) {
  CapturedTrace trace;
  FunctionalSimulator* sim = NewSimulator(
      {{"output/debugFunctionalInterconnect", "true"}, {"output/supressDebugAll", "true"}});
  LoadNative(sim, "add", {"2", "3"});
  RunSimulator(sim);
  EXPECT_EQ(Count(trace.Text(), "Sent "), 0);
}

// output/forceDebugAll alone turns the lines on, even with supressDebugAll set and without the
// interconnect switch.
TEST(FunctionalMachine, ForceDebugAllPrintsTheSentLinesDespiteSupress) {
  CapturedTrace trace;
  FunctionalSimulator* sim =
      NewSimulator({{"output/forceDebugAll", "true"}, {"output/supressDebugAll", "true"}});
  LoadNative(sim, "add", {"2", "3"});
  RunSimulator(sim);
  EXPECT_EQ(Count(trace.Text(), "Sent ["), static_cast<int>(sim->messagesSentCount));
}

// The memory interface's own switch prints nothing. The inner block ends its capture before the
// second simulator is built. That second run shows the interface's lines following
// output/debugFunctionalSimulator instead.
TEST(FunctionalMachine, MemoryInterfaceDebugLineFollowsTheSimulatorsSwitch) {
  {
    CapturedTrace trace;
    FunctionalSimulator* sim = NewSimulator({{"output/debugFunctionalMemoryInterface", "true"}});
    LoadNative(sim, "mem", {"4096", "77"});
    RunSimulator(sim);
    EXPECT_EQ(Count(trace.Text(), "FunctionalMemoryInterface.cpp:"), 0);
  }
  SunkValues().clear();
  CapturedTrace trace;
  FunctionalSimulator* sim = NewSimulator({{"output/debugFunctionalSimulator", "true"}});
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  // One line per handled request: the store and the load.
  EXPECT_EQ(Count(trace.Text(), "[Trellis/Functional/FunctionalMemoryInterface.cpp:"), 2) << trace.Text();
}

// With debugSimpleStoreBuffer, the trace names each unordered firing once. PROCESSED comes after
// the load's firing line, and a GENERATED line comes after PROCESSED. Two GENERATED lines appear
// in all.
TEST(FunctionalMachine, StoreBufferTracesItsRequests) {
  CapturedTrace trace;
  FunctionalSimulator* sim = NewSimulator({{"output/debugSimpleStoreBuffer", "true"}});
  LoadNative(sim, "mem", {"4096", "77"});
  RunSimulator(sim);
  const std::string text = trace.Text();
  EXPECT_EQ(Count(text, "unordered Store firing Unordered Store Full"), 1) << text;
  EXPECT_EQ(Count(text, "unordered Load firing Unorderd Load Request"), 1) << text;
  const std::size_t load = text.find("unordered Load firing");
  const std::size_t processed = text.find("PROCESSED ");
  // The GENERATED search starts at PROCESSED's position, so it finds one that follows it. When
  // PROCESSED is missing, the search starts at 0, and the ASSERT below stops the test anyway.
  const std::size_t generated = text.find("GENERATED ", processed == std::string::npos ? 0 : processed);
  ASSERT_NE(processed, std::string::npos);
  ASSERT_NE(generated, std::string::npos);
  EXPECT_LT(load, processed);
  EXPECT_LT(processed, generated);
  EXPECT_EQ(Count(text, "GENERATED "), 2);
}

// Sends two ordered loads straight into the memory interface, so no program instruction fires
// them. The one with link (1,2,3,0) comes first and is held, with nothing sent. The one with link
// (0,1,2,0) then releases both, and they are performed in that order.
TEST(FunctionalMachine, RequestsHeldByWaveOrderAreAnsweredInReleaseOrderWhenReleased) {
  CapturedTrace trace;
  FunctionalSimulator* sim = NewSimulator({{"output/debugSimpleStoreBuffer", "true"}});
  LoadNative(sim, "mem", {"4096", "77"});
  sim->SetUpSimulation();
  SimpleSimulator::Application* app = sim->applications[0];
  // Two different words go into memory, so the trace shows which address each answer read.
  app->memory->WriteMemory64(0x2000, 11);
  app->memory->WriteMemory64(0x2008, 22);
  // An instance of static instruction 3 stands as the requester; the answers go to that
  // instruction's consumers.
  InstructionState* requester = sim->GetOrAllocateInstructionInstance(app->instructions->instructions.at(3), 0, 0);
  // Builds a 64-bit load with tag (0,0,0) and the given link, addressed to port 0 of the memory
  // interface. It has no sending element, and the requester's instance is attached to it.
  auto request = [&](uint64_t address, MemLink link) {
    LoadRequest* r = new LoadRequest(ValueTag(0, 0, 0), link, false, address, 64, Instruction::inB, nullptr);
    r->state = requester;
    TrellisMessageConstRef m = sim->NewMessage(TrellisValue::ConstRef(r), OutputAddress(nullptr, 0),
                                               InputAddress(app->memoryInterface, 0), nullptr);
    return MessageConstRef(m);
  };
  // Taken before the two requests, so only the messages they cause are counted.
  const uint64_t before = sim->messagesSentCount;
  // The second load of the wave arrives first and waits.
  app->memoryInterface->ReceiveMessage(request(0x2008, MemLink(1, 2, 3, 0)));
  EXPECT_EQ(sim->messagesSentCount, before);
  EXPECT_EQ(Count(trace.Text(), "Load firing"), 0);
  // The first one releases both, each performed and answered in turn.
  app->memoryInterface->ReceiveMessage(request(0x2000, MemLink(0, 1, 2, 0)));
  // Each answer goes to k1 and to both ports of z.
  EXPECT_EQ(sim->messagesSentCount, before + 6);
  const std::string text = trace.Text();
  const std::size_t first = text.find("@ 0x2000 -> Data");
  const std::size_t second = text.find("@ 0x2008 -> Data");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(text.find("GENERATED "), second);
}

// With sim/profile on, sends thirteen requests of every kind through the orb, all from element 3.
// Eight of them carry an address, at 0x100 to 0x138 in steps of 8. Each of those eight gives one
// cache line node and one access arc of weight 1, charged to instruction 3, even when wave order
// holds the request. The five requests without an address add nothing to the profile.
TEST(FunctionalMachine, ProfilingCountsOnlyTheRequestsThatTouchAnAddress) {
  FunctionalSimulator* sim = NewSimulator({{"sim/profile", "true"}});
  LoadNative(sim, "mem", {"4096", "77"});
  sim->SetUpSimulation();
  SimpleSimulator::Application* app = sim->applications[0];
  Instruction* st = app->instructions->instructions.at(3);
  InstructionState* requester = sim->GetOrAllocateInstructionInstance(st, 0, 0);
  FunctionalProcessingElement* pe = sim->GetSubstrate()->processingElements[0][3];
  // The instance must sit on element 3, because the messages below name that element as their
  // source.
  pe->AddInstruction(requester);
  Profile* profile = dynamic_cast<Profile*>(sim->profile);
  ASSERT_NE(profile, nullptr);

  // The ordered requests wait in the wave order (cur 5 and on); only the two
  // unordered ones are performed and answered.
  const ValueTag tag(0, 0, 0);
  const MemLink held(4, 5, 6, 0);
  struct Case {
    TrellisMemoryRequest* request;
    bool profiled;
  } cases[] = {
      {new LoadRequest(tag, held, false, 0x100, 64, Instruction::inB, nullptr), true},
      {new UnorderedLoadRequest(tag, false, 0x108, 64, Instruction::inB, nullptr), true},
      {new StoreAddressRequest(tag, held, true, 64, 0x110), true},
      {new StoreFullRequest(tag, held, true, 64, 0x118, 1, Instruction::inInvalid), true},
      {new UnorderedStoreFullRequest(tag, true, 64, 0x120, 1, Instruction::inA), true},
      {new TestAndSetRequest(tag, held, 0x128, Instruction::inA), true},
      {new SwapRequest(tag, held, 0x130, 1, Instruction::inA), true},
      {new CompareAndSwapRequest(tag, held, 0x138, 1, 2, Instruction::inA), true},
      {new StoreDataRequest(tag, MemLink(6, 7, 8, 0), 5), false},
      {new NoopRequest(tag, MemLink(7, 8, 9, 0)), false},
      {new NoopPingRequest(tag, MemLink(8, 9, 10, 0), 3, Instruction::inA), false},
      {new WaveAdvanceRequest(tag, MemLink(9, 10, 11, 0)), false},
      {new ThreadDestroyRequest(tag, MemLink(10, 11, 12, 0), 0), false},
  };
  for (const Case& c : cases) {
    c.request->state = requester;
    TrellisMessageConstRef m = sim->NewMessage(TrellisValue::ConstRef(c.request), OutputAddress(pe, 0),
                                               InputAddress(app->memoryInterface, 0), nullptr);
    // Each request passes through the orb, so each one counts as a sent message: the 13 in the
    // total below.
    sim->orb->ReceiveMessage(m);
  }
  // Eight addresses, one access each, all charged to the requester.
  EXPECT_EQ(profile->NumberCacheLineNodes(), 8);
  EXPECT_EQ(profile->memoryAccessArcs.size(), 8u);
  for (MemoryAccessArc* arc : profile->memoryAccessArcs) {
    EXPECT_EQ(arc->instr->id, 3);
    EXPECT_EQ(arc->GetWeight(), 1);
  }
  // 0x110 comes from the held StoreAddressRequest, so a request waiting on wave order is still
  // profiled.
  EXPECT_NE(profile->FindCacheLineNode(0x110), nullptr);
  // The thirteen requests and the two answers, each to k1 and both ports of z;
  // answers come from the store buffer and are not profiled.
  EXPECT_EQ(sim->messagesSentCount, 13u + 2 * 3);
  // The arc from st to k1 (3 to 4) stays at weight 0, because the answers are not counted as data
  // tokens.
  EXPECT_EQ(profile->FindOpndArc(3, 4)->GetWeight(), 0);
}

// A plain Message has no token payload. The orb's cast of it throws std::bad_cast, which nothing
// in the simulator catches.
TEST(FunctionalMachine, AMessageThatIsNoTokenMessageEndsTheRun) {
  FunctionalSimulator* sim = NewSimulator();
  LoadNative(sim, "add", {"2", "3"});
  sim->SetUpSimulation();
  // Nothing catches the bad cast in the program, so it ends the run there.
  EXPECT_THROW(sim->orb->ReceiveMessage(MessageConstRef(new Message())), std::bad_cast);
}
