// Processing elements: receiving, matching, firing and distributing outputs.
#include <gtest/gtest.h>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Util/Flavour.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

using namespace dftest;

namespace {

// The counters that must come back to their starting values after a run.
struct Counts {
  uint64_t values = TrellisValue::allocated;
  uint64_t data = TrellisDataValue::liveValues;
  uint64_t messages = AllocationTracker<TrellisMessage>::liveInstances;
  uint64_t fireables = AbstractProcessingElement::Fireable::allocated;
  uint64_t requests = AllocationTracker<TrellisMemoryRequest>::liveInstances;
  uint64_t poolInUse = FreeListAllocatedBase<0>::GetPool().inUse;
};

class PETest : public testing::Test {
 protected:
  void SetUp() override { RegisterTestClasses(); }
  void TearDown() override { InstructionFactory::Clear(); }

  // The firings of instruction id.
  std::vector<TestSimulator::Execution> Firings(TestSimulator& sim, InstructionID id) {
    std::vector<TestSimulator::Execution> r;
    for (auto& e : sim.executions)
      if (e.id == id) r.push_back(e);
    return r;
  }
  // Messages the interconnect carried to instances of instruction id.
  std::vector<TrellisMessageConstRef> To(TestSimulator& sim, InstructionID id) {
    std::vector<TrellisMessageConstRef> r;
    for (auto& m : sim.interconnect->delivered) {
      // Skips messages whose destination is not an InstructionState, which is what makes the
      // static_cast on the next line valid; a message can leave the filter only when its instance
      // belongs to instruction id.
      if (!m->dst.dst->IsA(Trellis::InstructionState)) continue;
      if (static_cast<InstructionState*>(m->dst.dst)->inst->id == id) r.push_back(m);
    }
    return r;
  }
};

// a, b -> Add -> sink (a nop without consumers: it fires and sends nothing).
struct AddProgram {
  // Builder shared by the tests; b.Add returns the new instruction's id, and the trace test later
  // expects the add, the third one added, to print as i2.
  ProgramBuilder b;
  int a, c, add, sink;
  AddProgram() {
    a = b.Add(OP_nop, 1, 1);
    c = b.Add(OP_nop, 1, 1);
    add = b.Add(OP_Add, 2, 1);
    sink = b.Add(OP_nop, 1, 1);
    // Output 0 of a feeds input 0 of add and output 0 of c feeds input 1, so the add needs one
    // token on each input with the same tag before it can fire.
    b.Wire(a, 0, add, 0);
    b.Wire(c, 0, add, 1);
    b.Wire(add, 0, sink, 0);
  }
};

TEST_F(PETest, TwoTokensReachingAnAddFireOnceWithTheirTagAndSum) {
  // Read before the scope opens, so everything the simulator allocates has been destroyed at the
  // closing brace by the time the counts are read again.
  Counts before;
  {
    AddProgram p;
    TestSimulator sim;
    sim.Load(p.b.Build());
    sim.Start();
    // Tokens are injected straight into the add's two inputs, bypassing a and c; both carry wave 3
    // and thread 1, so they match each other.
    sim.Inject(p.add, 0, Data(40, 3, 1));
    sim.Inject(p.add, 1, Data(2, 3, 1));
    sim.Run();
    auto out = To(sim, p.sink);
    ASSERT_EQ(out.size(), 1u);
    // 40 + 2.
    EXPECT_EQ(DataOf(out[0]), 42u);
    // The output keeps the inputs' tag unchanged: wave 3, thread 1, asid 0.
    EXPECT_TRUE(out[0]->value->tag.SameAs(ValueTag(3, 1, 0)));
    EXPECT_EQ(out[0]->dst.inputNumber, 0u);
    // src.src is the processing element of the add, while dst.dst on the add's incoming messages
    // is its instance.
    EXPECT_EQ(out[0]->src.src, sim.apps[0].elements[p.add]);
    EXPECT_EQ(out[0]->src.outputNumber, 0u);
    // The instance is found through the destination of a message the interconnect delivered to the
    // add.
    InstructionState* addInstance = static_cast<InstructionState*>(To(sim, p.add)[0]->dst.dst);
    EXPECT_EQ(out[0]->srcInstruction, nullptr);
    EXPECT_TRUE(addInstance->GetLocation(out[0]) == sim.apps[0].elements[p.add]->location);
    EXPECT_EQ(addInstance->currentProcessingElement, sim.apps[0].elements[p.add]);
    // Both matched tokens have been taken out of the instance's input queues after firing.
    EXPECT_TRUE(addInstance->inputQueues[0].empty());
    EXPECT_TRUE(addInstance->inputQueues[1].empty());
    auto fired = Firings(sim, p.add);
    ASSERT_EQ(fired.size(), 1u);
    // The firing is recorded under the tokens' thread, 1.
    EXPECT_EQ(fired[0].thread, 1);
    // The delivered list holds references to messages and their values; clearing it inside the
    // scope lets the counts below return to their starting values.
    sim.interconnect->delivered.clear();
  }
  Counts after;
  EXPECT_EQ(after.values, before.values);
  EXPECT_EQ(after.data, before.data);
  EXPECT_EQ(after.messages, before.messages);
  EXPECT_EQ(after.fireables, before.fireables);
  EXPECT_EQ(after.poolInUse, before.poolInUse);
}

TEST_F(PETest, DuplicateTagAtOneInputIsDroppedAndTheFirstIsUsed) {
  AddProgram p;
  TestSimulator sim;
  sim.Load(p.b.Build());
  sim.Start();
  // Both tokens reach input 0 with the same tag (wave 0); the first is kept, the second dropped.
  sim.Inject(p.add, 0, Data(10, 0));
  sim.Inject(p.add, 0, Data(20, 0));
  sim.Run();
  // Input 1 arrives only after the first run has settled, so only one token at input 0 is left to
  // match: 10 + 1 = 11.
  sim.Inject(p.add, 1, Data(1, 0));
  sim.Run();
  auto out = To(sim, p.sink);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(DataOf(out[0]), 11u);
}

TEST_F(PETest, SeveralCompletionsInOneCycleFireInMessageOrder) {
  AddProgram p;
  TestSimulator sim;
  sim.Load(p.b.Build());
  sim.Start();
  // Input 0 gets waves 4, 1 and 3 with values 400, 100 and 300; with no partners nothing fires
  // yet.
  for (Wave w : {4, 1, 3}) sim.Inject(p.add, 0, Data(100 * w, w));
  sim.Run();
  EXPECT_TRUE(sim.executions.empty());
  // Partners arrive in the order waves 3, 4, 1, each carrying its wave as its value.
  for (Wave w : {3, 4, 1}) sim.Inject(p.add, 1, Data(w, w));
  sim.DoCycle();  // the receive phase
  EXPECT_TRUE(sim.executions.empty());
  // All three matches fire within this second cycle.
  sim.DoCycle();  // matching and firing, all in this cycle
  EXPECT_EQ(Firings(sim, p.add).size(), 3u);
  sim.Run();
  auto out = To(sim, p.sink);
  ASSERT_EQ(out.size(), 3u);
  // Outputs follow the arrival order of the partner messages, not wave order: 300 + 3, 400 + 4,
  // 100 + 1.
  EXPECT_EQ(DataOf(out[0]), 303u);
  EXPECT_EQ(DataOf(out[1]), 404u);
  EXPECT_EQ(DataOf(out[2]), 101u);
}

TEST_F(PETest, OutputTagIsAdvancedOnTheSharedValueForEveryConsumer) {
  ProgramBuilder b;
  int add = b.Add(OP_Add, 2, 1);
  int s1 = b.Add(OP_stq, 2, 0);
  int s2 = b.Add(OP_stq, 2, 0);
  int s3 = b.Add(OP_stq, 2, 0);
  int lone = b.Add(OP_Add, 2, 1);
  b.Wire(add, 0, s1, 1);
  b.Wire(add, 0, s2, 0);
  b.Wire(add, 0, s3, 1);
  // Advance amounts are added to the output tag: wave 5 + 2 = 7 and thread 3 - 1 = 2.
  b.Rec(add).waveAdvanceAmount = 2;
  b.Rec(add).threadAdvanceAmount = -1;
  // With both inputs flagged as zero, the single token injected on input 0 is enough to fire the
  // add, as the three deliveries below show.
  b.Rec(add).inAisZero = b.Rec(add).inBisZero = 1;
  b.Rec(lone).inAisZero = b.Rec(lone).inBisZero = 1;
  b.Rec(lone).waveAdvanceAmount = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  sim.Start();
  // Value 1, wave 5, thread 3.
  sim.Inject(add, 0, Data(1, 5, 3));
  sim.Run();
  std::vector<TrellisMessageConstRef> all;
  for (int s : {s1, s2, s3}) {
    auto m = To(sim, s);
    ASSERT_EQ(m.size(), 1u);
    all.push_back(m[0]);
  }
  // Consumer order, one value object, tag wave 7 and thread 2.
  EXPECT_EQ(all[0]->value.get(), all[1]->value.get());
  // All three messages share one value object, so its tag is advanced once, not once per consumer.
  EXPECT_EQ(all[1]->value.get(), all[2]->value.get());
  EXPECT_TRUE(all[0]->value->tag.SameAs(ValueTag(7, 2, 0)));
  // Messages keep wiring order: s1 was wired on input 1, s2 on input 0.
  EXPECT_EQ(all[0]->dst.inputNumber, 1u);
  EXPECT_EQ(all[1]->dst.inputNumber, 0u);
  // Message ids increase in consumer order as well.
  EXPECT_LT(all[0]->Id(), all[1]->Id());
  EXPECT_LT(all[1]->Id(), all[2]->Id());
  // The consumers' instances are those of the advanced thread.
  EXPECT_EQ(static_cast<InstructionState*>(all[0]->dst.dst)->thread, 2);

  // An output without consumers sends nothing but still advances its value.
  TestSimulator sim2;
  // A fresh simulator drives GenerateOutputMessages directly on lone, whose output has no
  // consumers.
  sim2.Load(b.Build());
  sim2.Start();
  AbstractProcessingElement::MessageList none;
  // Wave 5 plus lone's advance of 1 gives the 6 checked below, though the message list stays
  // empty.
  TrellisValue::Ref v(new TrellisDataValue(1, ValueTag(5, 0, 0)));
  InstructionState* li = sim2.GetOrAllocateInstructionInstance(lone, 0, 0);
  AbstractProcessingElement::GenerateOutputMessages(&sim2, sim2.apps[0].elements[lone], li, v, 0, none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(v->tag.wave, 6);
}

TEST_F(PETest, ZeroWiredInputIsReplacedByAZeroWithTheTokensTag) {
  ProgramBuilder b;
  int src = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1);
  int sink = b.Add(OP_stq, 2, 0);
  b.Wire(src, 0, add, 0);
  b.Wire(src, 0, add, 1);
  b.Wire(add, 0, sink, 0);
  // Input B is flagged as zero, so the 1000 delivered there is replaced by zero and the sum is 5 +
  // 0.
  b.Rec(add).inBisZero = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  sim.Start();
  sim.Inject(add, 0, Data(5, 1));
  sim.Inject(add, 1, Data(1000, 1));
  sim.Run();
  auto out = To(sim, sink);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(DataOf(out[0]), 5u);
}

TEST_F(PETest, StrictAccountingCountsOnlySetZero) {
  for (bool strict : {true, false}) {
    ProgramBuilder b;
    // Both inputs flagged as zero, so either token can fire the instruction without a partner.
    int two = b.Add(OP_mnop, 2, 1);
    b.Rec(two).inAisZero = b.Rec(two).inBisZero = 1;
    TestSimulator sim;
    sim.strictInstructionAccounting = strict;
    sim.Load(b.Build());
    sim.Start();
    sim.Inject(two, 0, Data(1, 0));
    // The two tokens differ in wave, 0 and 1, so they cannot match each other.
    sim.Inject(two, 1, Data(1, 1));
    sim.Run();
    // Non-strict accounting records both firings; strict accounting records one.
    EXPECT_EQ(sim.executions.size(), strict ? 1u : 2u);
  }
}

TEST_F(PETest, FiringIsChargedToTheApplicationOfItsTokens) {
  AddProgram p0, p1;
  TestSimulator sim;
  sim.Load(p0.b.Build());
  // The same program is loaded twice, as applications 0 and 1, so instruction ids coincide across
  // them.
  sim.Load(p1.b.Build());
  sim.Start();
  // Value 1, wave 0, thread 0, asid 1: the asid picks application 1's copy of the add.
  sim.Inject(p1.add, 0, Data(1, 0, 0, 1));
  sim.Inject(p1.add, 1, Data(2, 0, 0, 1));
  sim.Run();
  auto fired = Firings(sim, p1.add);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].application, 1);
  EXPECT_EQ(sim.apps[0].executions, 0);
  // The add and the sink it feeds are both charged to application 1.
  EXPECT_EQ(sim.apps[1].executions, 2);  // the add and its consumer
  auto out = To(sim, p1.sink);
  ASSERT_EQ(out.size(), 1u);
  // The output keeps asid 1 from the input tags.
  EXPECT_EQ(out[0]->value->tag.asid, 1);
}

// ---- Indirect sends -----------------------------------------------------------

// send (is) -> instruction chosen at run time; targets 0..4 are stores.
struct SendProgram {
  ProgramBuilder b;
  int send;
  std::vector<int> targets;
  // regNum chooses how destination is read (1 by id, 0 by pc, as the tests use it); offset is
  // added to the instruction found, and functionPC makes destination a function's pc.
  SendProgram(int32_t regNum, uint64_t destination, int32_t offset, bool functionPC = false) {
    for (int k = 0; k < 5; ++k) {
      targets.push_back(b.Add(OP_stq, 2, 0));
      // Targets take ids 0 to 4 and pcs 0x1000, 0x1004 up to 0x1010, so both lookups can reach
      // them.
      b.Rec(targets.back()).pc = 0x1000 + 4 * k;
    }
    // The send takes id 5, the number the failure messages below report.
    send = b.Add(OP_is, 1, 0);
    b.Rec(send).inAisZero = 0;
    b.Rec(send).regNum = regNum;
    b.Rec(send).immediate = destination;
    b.Rec(send).extraInstructions = offset;
    b.Rec(send).isForFunctionCall = functionPC ? 1 : 0;
    int feeder = b.Add(OP_nop, 1, 1);
    b.Wire(feeder, 0, send, 0);
    // A function whose sources start at target 1; it must end in an isret.
    int start = b.Add(OP_func_start, 1, 1);
    b.Add(OP_isret, 1, 1);
    // Registers f at pc 0x2000 beginning at start.
    b.Function("f", start, 0x2000);
  }
};

TEST_F(PETest, IndirectById) {
  // regNum 1 looks up by id: 1 + 2 selects targets[3].
  SendProgram p(1, 1, 2);  // id 1 + 2
  TestSimulator sim;
  sim.Load(p.b.Build());
  sim.Start();
  // Value 17, wave 4, thread 69.
  TrellisValue::ConstRef v = Data(17, 4, 69);
  sim.Inject(p.send, 0, v);
  sim.Run();
  auto out = To(sim, p.targets[3]);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(DataOf(out[0]), 17u);
  EXPECT_TRUE(out[0]->value->tag.SameAs(ValueTag(4, 69, 0)));
  EXPECT_EQ(out[0]->dst.inputNumber, 0u);
  // The target's instance is the one of thread 5, while the delivered tag still names thread 69.
  EXPECT_EQ(static_cast<InstructionState*>(out[0]->dst.dst)->thread, 5);
  // Indirect messages name the send through archSrc and carry outInvalid as output number, since
  // no wired output produced them.
  EXPECT_EQ(out[0]->src.archSrc, sim.apps[0].elements[p.send]);
  EXPECT_EQ(out[0]->src.outputNumber, static_cast<uint32_t>(Instruction::outInvalid));
}

TEST_F(PETest, IndirectByPcAndByFunctionPc) {
  {
    SendProgram p(0, 0x1004, 1);  // the instruction at pc 0x1004 is target 1; + 1
    TestSimulator sim;
    sim.Load(p.b.Build());
    sim.Start();
    sim.Inject(p.send, 0, Data(5, 0));
    sim.Run();
    EXPECT_EQ(To(sim, p.targets[2]).size(), 1u);
  }
  {
    // 7 - 3 = 4.
    SendProgram p(0, 0x2000, -3, true);  // function f's first source (7), - 3
    TestSimulator sim;
    sim.Load(p.b.Build());
    sim.Start();
    sim.Inject(p.send, 0, Data(5, 0));
    sim.Run();
    EXPECT_EQ(To(sim, p.targets[4]).size(), 1u);
  }
}

TEST_F(PETest, IndirectToProgramOutputReachesTheSimulator) {
  // With this destination and offset the value goes to the simulator's caught list instead of to
  // an instruction.
  SendProgram p(1, static_cast<uint64_t>(int64_t(-255)), 7);
  TestSimulator sim;
  sim.Load(p.b.Build());
  sim.Start();
  const size_t before = sim.interconnect->delivered.size();
  sim.Inject(p.send, 0, Data(99, 2));
  sim.Run();
  ASSERT_EQ(sim.caught.size(), 1u);
  EXPECT_EQ(sim.caught[0].second->value, 99u);
  EXPECT_EQ(sim.caught[0].first->inst->id, p.send);
  // Only the injected message crossed the interconnect; the sent value did not.
  EXPECT_EQ(sim.interconnect->delivered.size(), before + 1);  // only the injected message
}

TEST_F(PETest, IndirectFailuresEndTheRun) {
  // Each case pairs a send setup with the pattern its exit message must match: a pc with no
  // instruction, a function pc with none, and an id plus offset past the program's end.
  struct Case {
    int32_t regNum;
    uint64_t destination;
    int32_t offset;
    bool functionPC;
    const char* message;
  } cases[] = {
      {0, 0x1002, 0, false, "5 Sending to missing Instruction by PC\\."},
      {0, 0x3000, 0, true, "5 Sending to missing function @ 0x3000"},
      {1, 4, 100, false,
       "CRASH.*Instruction 5 \\([^)]*\\[line [0-9]+\\]\\) sends to instruction 4 \\+ 100 = 104, outside the "
       "program's [0-9]+ instructions"},
  };
  for (const Case& c : cases) {
    SendProgram p(c.regNum, c.destination, c.offset, c.functionPC);
    TestSimulator sim;
    sim.Load(p.b.Build());
    sim.Start();
    // EXPECT_EXIT runs the block in a child process, so Regression is initialized there and an
    // exit code of 1 is required.
    EXPECT_EXIT(
        {
          Regression::Initialize();
          sim.Inject(p.send, 0, Data(1, 0));
          sim.Run();
        },
        testing::ExitedWithCode(1), c.message);
  }
}

TEST_F(PETest, UnknownValueClassEndsTheRun) {
  ProgramBuilder b;
  // Firing this probe yields a message the run rejects with "Unknown message type".
  int odd = b.Add(OP_probe, 1, 1);
  b.Rec(odd).inAisZero = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  sim.Start();
  EXPECT_EXIT(
      {
        Regression::Initialize();
        sim.Inject(odd, 0, Data(1, 0));
        sim.Run();
      },
      testing::ExitedWithCode(1), "Unknown message type");
}

// ---- Memory and stubs -------------------------------------------------------------

TEST_F(PETest, RequestGoesToTheMemoryInterfaceOfItsApplication) {
  Counts before;
  {
    // Two programs, so the load of application 1 must reach application 1's memory interface and
    // not application 0's.
    ProgramBuilder b0, b1;
    int load0 = b0.Add(OP_ldq, 1, 1);
    b0.Rec(load0).inAisZero = 1;
    int load = b1.Add(OP_ldq, 1, 1);
    b1.Rec(load).inAisZero = 1;
    TestSimulator sim;
    sim.Load(b0.Build());
    sim.Load(b1.Build());
    sim.Start();
    // Address 0x40, wave 2, thread 0, asid 1.
    sim.Inject(load, 0, Data(0x40, 2, 0, 1));
    sim.Run();
    EXPECT_TRUE(sim.apps[0].memory->receivedMessages.empty());
    ASSERT_EQ(sim.apps[1].memory->receivedMessages.size(), 1u);
    TrellisMessageConstRef m =
        sim.apps[1].memory->receivedMessages.front().downcast_or_abort<TrellisMessage>();
    // The request travels as the message value, with class LoadRequest.
    ASSERT_EQ(m->value->Class(), Trellis::LoadRequest);
    const TrellisMemoryRequest* r = static_cast<const TrellisMemoryRequest*>(m->value.get());
    // The request points back at the load instance that issued it.
    EXPECT_EQ(r->state, To(sim, load)[0]->dst.dst);
    EXPECT_EQ(m->dst.inputNumber, 0u);
    EXPECT_EQ(m->src.outputNumber, static_cast<uint32_t>(Instruction::outInvalid));
    // The request stays alive while the memory interface still holds the message.
    EXPECT_EQ(AllocationTracker<TrellisMemoryRequest>::liveInstances, before.requests + 1);
    // Clearing both lists releases the request before the counts are taken.
    sim.apps[1].memory->receivedMessages.clear();
    sim.interconnect->delivered.clear();
  }
  Counts after;
  EXPECT_EQ(after.requests, before.requests);
  EXPECT_EQ(after.values, before.values);
}

TEST_F(PETest, StubReceiveHandsItsValueToTheSimulatorOnlyWithAStubId) {
  // Stub id 0 takes the ordinary path; id 3 also registers a stub function.
  for (int32_t stubID : {0, 3}) {
    ProgramBuilder b;
    int recv = b.Add(OP_stub_receive, 1, 1);
    int sink = b.Add(OP_stq, 2, 0);
    b.Wire(recv, 0, sink, 0);
    b.Rec(recv).inAisZero = 1;
    b.Rec(recv).stubID = stubID;
    if (stubID != 0) {
      // Eight stub sends with the same id and an isret make up the stub function's body.
      for (int k = 0; k < 8; ++k) b.Rec(b.Add(OP_stub_send, 1, 1)).stubID = stubID;
      b.Add(OP_isret, 1, 1);
      b.Function("stub", recv, 0x500, stubID);
    }
    TestSimulator sim;
    sim.Load(b.Build());
    sim.Start();
    sim.Inject(recv, 0, Data(8, 0));
    sim.Run();
    // Only with a stub id does the value go to the simulator instead of the wired sink.
    EXPECT_EQ(sim.stubValues.size(), stubID != 0 ? 1u : 0u);
    EXPECT_EQ(To(sim, sink).size(), stubID != 0 ? 0u : 1u);
    EXPECT_EQ(sim.executions.size(), 1u);  // recorded either way
  }
}

}  // namespace

namespace {

TEST_F(PETest, GliderTracesReceiptAndFiring) {
  AddProgram p;
  TestSimulator sim;
  sim.Load(p.b.Build());
  sim.Start();
  // Tracing needs both the GLIDER flavour and the debug flag; both are restored before the checks,
  // so a failing check leaves later tests as they were.
  Flavour::Set(Flavour::GLIDER);
  SimOutput::debugAbstractProcessingElement = true;
  testing::internal::CaptureStderr();
  sim.Inject(p.add, 0, Data(40, 3));
  sim.Inject(p.add, 1, Data(2, 3));
  sim.Run();
  std::string trace = testing::internal::GetCapturedStderr();
  SimOutput::debugAbstractProcessingElement = false;
  Flavour::Set(Flavour::OSPREY);
  EXPECT_NE(trace.find("PE Got ["), std::string::npos) << trace;
  // The element's location, printed in five-wide columns.
  EXPECT_NE(trace.find(" @ (    0,     2)\n"), std::string::npos) << trace;
  // The firing line lists the instruction, its inputs and its output value in decimal and hex.
  EXPECT_NE(trace.find("i2:Add [line 0] 0[Data <0:0:3>:40 0x28 Data <0:0:3>:2 0x2 ] -> [Data <0:0:3>:42 0x2a ] @ 0x"),
            std::string::npos)
      << trace;
  // Closed gate: nothing.
  testing::internal::CaptureStderr();
  // With the flag off and the flavour back to OSPREY, a second match, in wave 4, prints nothing.
  sim.Inject(p.add, 0, Data(40, 4));
  sim.Inject(p.add, 1, Data(2, 4));
  sim.Run();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

namespace {

// Firing records are kept and rebuilt in place; every figure must read as if
// each had been destroyed and a new one built.

struct RecordFigures {
  // Snapshot of each figure a record's life moves: tracker counts, the Fireable counter, pool use
  // and the value count.
  Counter live = AllocationTracker<Fireable>::liveInstances;
  Counter built = AllocationTracker<Fireable>::allocatedInstances;
  uint32_t alive = Fireable::allocated;
  Counter inUse = FreeListAllocatedBase<0>::GetPool().inUse;
  Counter bytes = FreeListAllocatedBase<0>::GetPool().bytesInUse;
  Counter blocks = FreeListAllocatedBase<0>::GetPool().allocated;
  uint64_t values = TrellisValue::allocated;
};

// Builds a kPortSlots-wide input set whose listed slots hold data tokens of wave 0; every other
// slot stays null.
Instruction::InputSet Inputs(std::initializer_list<std::pair<unsigned, uint64_t>> slots) {
  Instruction::InputSet in(kPortSlots);
  for (auto [k, v] : slots) in[k] = Data(v, 0);
  return in;
}

TEST(FireableReuse, AKeptRecordIsRebuiltInPlaceWithOnlyItsNewInputs) {
  const AbstractProcessingElement::QueueLocationList locations(kPortSlots);
  const Fireable* where = nullptr;
  {
    // Made through Make, so when its Ref drops the record is kept rather than freed.
    Fireable::Ref first = Fireable::Make(nullptr, Inputs({{0, 1}, {1, 2}}), locations, 0, {});
    first->outputSet[0] = TrellisValue::Ref(new TrellisDataValue(3, ValueTag(0, 0, 0)));
    where = first.get();
  }
  const RecordFigures before;
  const std::size_t kept = Fireable::KeptRecords();
  ASSERT_GE(kept, 1u);
  {
    const Instruction::InputSet in = Inputs({{2, 9}});
    // Only slot 2 is filled, invocation set 2, arrival span 4 to 5.
    Fireable::Ref f = Fireable::Make(nullptr, in, locations, 2, {4, 5});
    EXPECT_EQ(f.get(), where);  // the last one kept comes back first
    EXPECT_EQ(Fireable::KeptRecords(), kept - 1);
    ASSERT_EQ(f->inputSet.size(), kPortSlots);
    // Slots the previous use filled come back empty.
    EXPECT_TRUE(f->inputSet[0].isNull());
    EXPECT_TRUE(f->inputSet[1].isNull());
    EXPECT_EQ(f->inputSet[2].get(), in[2].get());
    ASSERT_EQ(f->outputSet.size(), kPortSlots);
    for (const TrellisValue::Ref& v : f->outputSet) EXPECT_TRUE(v.isNull());
    EXPECT_EQ(f->invocationSet, 2u);
    EXPECT_EQ(f->arrivalInfo.start, 4u);
    EXPECT_EQ(f->arrivalInfo.end, 5u);
    // As a new record counts.
    EXPECT_EQ(AllocationTracker<Fireable>::liveInstances, before.live + 1);
    EXPECT_EQ(AllocationTracker<Fireable>::allocatedInstances, before.built + 1);
    EXPECT_EQ(Fireable::allocated, before.alive + 1);
    EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse + 1 + 1);  // the record and its input
    EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().bytesInUse,
              before.bytes + sizeof(Fireable) + sizeof(TrellisDataValue));
  }
  // As a destroyed record counts, its values released.
  EXPECT_EQ(AllocationTracker<Fireable>::liveInstances, before.live);
  // Release counts as destruction, and the record goes back onto the kept list.
  EXPECT_EQ(Fireable::allocated, before.alive);
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse);
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().bytesInUse, before.bytes);
  EXPECT_EQ(TrellisValue::allocated, before.values);
  EXPECT_EQ(Fireable::KeptRecords(), kept);
}

// The taking form: a kept record takes the set's values as they are (no
// count changes hands) and gives the set back just as wide, every slot empty;
// the record then ends exactly as one that copied them.
TEST(FireableReuse, AKeptRecordTakesTheValuesOfASetItMayTake) {
  const AbstractProcessingElement::QueueLocationList locations(kPortSlots);
  { Fireable::Ref warm = Fireable::Make(nullptr, Inputs({{0, 1}}), locations, 0, {}); }
  ASSERT_GE(Fireable::KeptRecords(), 1u);
  // Slots 1 and 3 hold the values 7 and 8.
  Instruction::InputSet in = Inputs({{1, 7}, {3, 8}});
  const TrellisValue* second = in[1].get();
  const TrellisValue* fourth = in[3].get();
  const RecordFigures before;
  {
    // Moving the set lets the record take the handles as they are, so no reference count changes.
    Fireable::Ref f = Fireable::Make(nullptr, std::move(in), locations, 1, {});
    // The moved-from set is left full width with every slot null.
    ASSERT_EQ(in.size(), kPortSlots);
    for (const TrellisValue::ConstRef& v : in) EXPECT_TRUE(v.isNull());
    ASSERT_EQ(f->inputSet.size(), kPortSlots);
    EXPECT_TRUE(f->inputSet[0].isNull());
    EXPECT_EQ(f->inputSet[1].get(), second);
    EXPECT_TRUE(f->inputSet[2].isNull());
    EXPECT_EQ(f->inputSet[3].get(), fourth);
    EXPECT_EQ(second->RefCountValue(), 1);  // the record's handle alone
    EXPECT_EQ(f->invocationSet, 1u);
    // No value was copied.
    EXPECT_EQ(TrellisValue::allocated, before.values);
  }
  // The record held the only handles, so both values die with it.
  EXPECT_EQ(TrellisValue::allocated, before.values - 2);
  EXPECT_EQ(AllocationTracker<Fireable>::liveInstances, before.live);
  // The two values' blocks go back to the pool.
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse - 2);
  // Given again, the emptied set builds a record without values.
  {
    // in is used again after the move; it is full width and empty.
    Fireable::Ref f = Fireable::Make(nullptr, std::move(in), locations, 0, {});
    for (const TrellisValue::ConstRef& v : f->inputSet) EXPECT_TRUE(v.isNull());
  }
}

TEST(FireableReuse, ARecordBuiltDirectlyIsDeletedNotKept) {
  const std::size_t kept = Fireable::KeptRecords();
  const RecordFigures before;
  { Fireable::Ref f(new Fireable(nullptr, Inputs({{0, 1}}), AbstractProcessingElement::QueueLocationList(kPortSlots), 0, {})); }
  EXPECT_EQ(Fireable::KeptRecords(), kept);
  EXPECT_EQ(AllocationTracker<Fireable>::liveInstances, before.live);
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse);
  EXPECT_EQ(TrellisValue::allocated, before.values);
}

TEST(FireableReuse, AnAllocationThatFindsNoFreeBlockTakesAKeptRecordsBlock) {
  auto& pool = FreeListAllocatedBase<0>::GetPool();
  { Fireable::Ref f = Fireable::Make(nullptr, Inputs({{0, 1}}), AbstractProcessingElement::QueueLocationList(kPortSlots), 0, {}); }
  const std::size_t kept = Fireable::KeptRecords();
  ASSERT_GE(kept, 1u);
  // Empty the free list of the record's size.
  std::vector<void*> blocks;
  while (!pool.freeLists[sizeof(Fireable)]->empty()) blocks.push_back(pool.Allocate(sizeof(Fireable)));
  const RecordFigures before;
  void* p = pool.Allocate(sizeof(Fireable));
  // The block of a kept record, and the figures of an allocation from the
  // free list: the pool did not grow, and the record counts as ended once.
  EXPECT_EQ(Fireable::KeptRecords(), kept - 1);
  // The pool gained no new block.
  EXPECT_EQ(pool.allocated, before.blocks);
  EXPECT_EQ(pool.inUse, before.inUse + 1);
  // The reclaimed record already counted as ended, so the live counts do not move.
  EXPECT_EQ(AllocationTracker<Fireable>::liveInstances, before.live);
  EXPECT_EQ(Fireable::allocated, before.alive);
  blocks.push_back(p);
  // Returns every block taken, the reclaimed one included.
  for (void* b : blocks) pool.Release(b, sizeof(Fireable));
}

}  // namespace
