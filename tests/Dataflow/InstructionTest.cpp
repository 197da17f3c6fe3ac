// The instruction base, the factory and instruction instances.
#include <gtest/gtest.h>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Trellis/Isa/IsaTables.h"
#include "Trellis/Ops/RegisterAll.h"
#include "Util/Flavour.h"
#include "Util/Regression.h"
#include "Util/SimOutput.h"

using namespace dftest;

namespace {

class InstructionTest : public testing::Test {
 protected:
  // Each test registers the test classes first and clears the factory afterwards.
  void SetUp() override { RegisterTestClasses(); }
  void TearDown() override { InstructionFactory::Clear(); }

  // A lone record (no list around it) of the builder's program.
  _ENCODED_INSTRUCTION* Record(ProgramBuilder& b, int id) { return &b.Build()->instructions.items[id]; }
};

// ldq has one explicit input and one explicit output. The factory appends one automatic input and
// one automatic output, which carry the invalid port types and get no wiring from the record.
TEST_F(InstructionTest, FactoryPutsExplicitPortsFirstThenAutomaticOnes) {
  ProgramBuilder b;
  int base = b.Add(OP_nop, 1, 1);
  int load = b.Add(OP_ldq, 1, 1);
  int use = b.Add(OP_nop, 1, 1);
  b.Wire(base, 0, load, 0);
  b.Wire(load, 0, use, 0);
  // The link fields print as <prev, order, next>*orbitSize.
  b.Rec(load).link.epochOrderPrev = -1;
  b.Rec(load).link.epochOrder = 4;
  b.Rec(load).link.epochOrderNext = 5;
  b.Rec(load).link.orbitSize = 2;
  // Create works from a bare record, so producers and consumers hold only ids; the caller owns the
  // object and deletes it.
  Instruction* i = Instruction::Create(Record(b, load));
  ASSERT_EQ(i->inputs.size(), 2u);
  ASSERT_EQ(i->outputs.size(), 2u);
  EXPECT_EQ(i->inputs[0].inputType, Instruction::inA);
  ASSERT_EQ(i->inputs[0].producers.size(), 1u);
  EXPECT_EQ(i->inputs[0].producers[0].id, base);
  EXPECT_EQ(i->inputs[1].inputType, Instruction::inInvalid);
  EXPECT_TRUE(i->inputs[1].producers.empty());
  EXPECT_EQ(i->outputs[0].outputType, Instruction::outA);
  EXPECT_EQ(i->outputs[0].consumers[0].id, use);
  EXPECT_EQ(i->outputs[1].outputType, Instruction::outInvalid);
  // The object counts as both an Alpha instruction and an Alpha load, and Class reports the more
  // specific class.
  EXPECT_TRUE(i->IsA(Trellis::AlphaInstructionClass));
  EXPECT_TRUE(i->IsA(Trellis::AlphaLoadInstructionClass));
  EXPECT_EQ(i->Class(), Trellis::AlphaLoadInstructionClass);
  std::string s;
  EXPECT_STREQ(i->link.ToString(s), "<-1, 4, 5>*2");
  delete i;
}

// stub_send keeps its own opcode, and its one empty input list still yields one input port.
TEST_F(InstructionTest, ObjectKeepsTheRecordsOwnOpcodeAndEmptyListsStillCount) {
  ProgramBuilder b;
  int send = b.Add(OP_stub_send, 1, 1, 12);
  Instruction* i = Instruction::Create(Record(b, send));
  EXPECT_EQ(i->opcode, OP_stub_send);
  EXPECT_EQ(i->inputs.size(), 1u);
  std::string s;
  EXPECT_STREQ(i->inputs[0].ToString(s), "in 0 <- ");
  EXPECT_STREQ(i->ToString(s), "stub_send [line 12]");
  delete i;
}

TEST_F(InstructionTest, FactoryRejectsBadRecordsNamingTheInstruction) {
  struct Case {
    uint32_t opcode;
    unsigned ins, outs;
    const char* message;
  } cases[] = {
      {645, 0, 0, "instruction 0 \\(line 7\\) has opcode 645, which is not an opcode of this program"},
      {0xffffffffu, 0, 0, "instruction 0 \\(line 7\\) has opcode 4294967295"},
      {OP_rho, 2, 2, "instruction 0 \\(line 7\\): opcode 620 \\(rho, class _rho\\) is not implemented"},
      {OP_Add, 1, 1, "instruction 0 \\(line 7, Add\\) carries 1 input and 1 output port lists; its class "
                     "TestAdd has 2 explicit inputs and 1 explicit outputs"},
  };
  for (const Case& c : cases) {
    ProgramBuilder b;
    int k = b.Add(static_cast<FxOpCode>(c.opcode), c.ins, c.outs, 7);
    _ENCODED_INSTRUCTION* r = Record(b, k);
    EXPECT_EXIT(
        {
          Regression::Initialize();
          Instruction::Create(r);
        },
        testing::ExitedWithCode(1), c.message);
  }
}

// Under glider, 650 is a valid opcode (ldq_l_TOK), so Create passes the range check and stops at
// the missing implementation. The flavour is set only in the child process.
TEST_F(InstructionTest, GliderAcceptsTheTokenOpcodeRange) {
  ProgramBuilder b;
  int k = b.Add(static_cast<FxOpCode>(650), 0, 0, 3);
  _ENCODED_INSTRUCTION* r = Record(b, k);
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Flavour::Set(Flavour::GLIDER);
        Instruction::Create(r);
      },
      testing::ExitedWithCode(1), "opcode 650 \\(ldq_l_TOK, class _ldq_TOK\\) is not implemented");
}

// The run ends when an opcode is registered under a class name other than the instruction set's
// class for it, or when the same opcode is registered twice.
TEST_F(InstructionTest, RegistrationChecksClassNamesAndDuplicates) {
  EXPECT_EXIT(
      {
        Regression::Initialize();
        InstructionFactory::Register(OP_addl, OP_addl_v, "_addq", &CreateOpcodeClass<TestAdd>);
      },
      testing::ExitedWithCode(1), "opcode 0 \\(addl\\) registered as _addq, but its class is _addl");
  EXPECT_EXIT(
      {
        Regression::Initialize();
        InstructionFactory::Register(OP_rho, OP_rho, "_rho", &CreateOpcodeClass<TestAdd>);
        InstructionFactory::Register(OP_rho, OP_rho, "_rho", &CreateOpcodeClass<TestAdd>);
      },
      testing::ExitedWithCode(1), "opcode 620 \\(rho\\) registered twice");
}

TEST_F(InstructionTest, InitializeIsaFillsTablesAndRegistersFamilies) {
  InstructionFactory::Clear();
  // Starting the instruction set after Clear fills the name maps (645 names in the default
  // flavour) and registers the opcode families.
  InitializeInstructionSet();
  EXPECT_EQ(Instruction::NameToOpcode().size(), 645u);
  EXPECT_EQ(Instruction::OpcodeToName().at(OP_src), "src");
  EXPECT_EQ(Instruction::ConvertInstructionClassToName(1), "ALPHA");
  // The families on hand are registered under the classes the instruction
  // set names; every registered opcode names its class consistently.
  ASSERT_GT(InstructionFactory::RegisteredCount(), 0u);
  // Opcodes with no registered creator are skipped; each registered one must name the same class
  // the instruction set gives it.
  for (uint32_t op = 0; op <= OP_src; ++op) {
    if (InstructionFactory::Lookup(op) == nullptr) continue;
    EXPECT_STREQ(InstructionFactory::RegisteredClassName(op), InstructionFactory::ClassName(op)) << op;
  }
  const uint32_t n = InstructionFactory::RegisteredCount();
  InitializeInstructionSet();  // a second start-up registers nothing twice
  EXPECT_EQ(InstructionFactory::RegisteredCount(), n);
}

// Every opcode's classes are its row's list, or the list of the row it
// shares; the markers behind the last opcode have none.
TEST_F(InstructionTest, ClassListsAreTheRowsLists) {
  InstructionFactory::Clear();
  InitializeInstructionSet();
  // The bound is inclusive, because the last opcode has a row too.
  for (uint32_t op = 0; op <= FxLastOpCode(); ++op) {
    const FxOpCodeRow& r = IsaTables::ListRow(op);
    const auto list = Instruction::GetInstructionClassVector(FxOpCode(op));
    ASSERT_EQ(std::vector<uint32_t>(list.begin(), list.end()),
              std::vector<uint32_t>(r.classes, r.classes + r.classCount))
        << op;
  }
  // addq belongs to two classes.
  EXPECT_EQ(Instruction::GetInstructionClassVector(OP_addq).size(), 2u);
  // One past the last opcode there is no row, and the class list comes back empty rather than
  // failing.
  EXPECT_TRUE(Instruction::GetInstructionClassVector(FxOpCode(FxLastOpCode() + 1)).empty());
}

// The name maps are those of the flavour of the latest start-up, whether or
// not they were asked for before it.
TEST_F(InstructionTest, NameMapsFollowTheLatestStartUp) {
  InstructionFactory::Clear();
  InitializeInstructionSet();
  // The default flavour has no _TOK names.
  ASSERT_EQ(Instruction::NameToOpcode().count("ldbu_TOK"), 0u);
  Flavour::Set(Flavour::GLIDER);
  // Starting again under glider, without Clear, grows both maps to 661 entries, with 660 as the
  // highest opcode.
  InitializeInstructionSet();
  EXPECT_EQ(Instruction::NameToOpcode().size(), 661u);
  EXPECT_EQ(Instruction::OpcodeToName().size(), 661u);
  EXPECT_EQ(Instruction::OpcodeToName().at(FxOpCode(660)), "stt_TOK");
  // Back under osprey the maps shrink to 645 and opcode 660 is gone. Resetting the flavour here
  // leaves later tests in osprey.
  Flavour::Set(Flavour::OSPREY);
  InstructionFactory::Clear();
  InitializeInstructionSet();
  EXPECT_EQ(Instruction::NameToOpcode().size(), 645u);
  EXPECT_EQ(Instruction::OpcodeToName().count(FxOpCode(660)), 0u);
}

// Match succeeds only when every input of the arriving input's set holds a value of the same tag,
// and Data's second argument is the wave. Wave 7 arriving on A finds only wave 5 on B, so the
// first call fails.
TEST_F(InstructionTest, MatchLooksUpTheArrivingTagInEveryInputOfItsSet) {
  ProgramBuilder b;
  int add = b.Add(OP_Add, 2, 1);
  Instruction* i = Instruction::Create(Record(b, add));
  std::vector<InstructionInputQueue> q(4);
  Instruction::QueueLocationList matches(4);
  // Starting from 99 shows that Match writes the set number even when it fails.
  unsigned set = 99;
  q[1].insert(Data(1, 5));
  TrellisValue::ConstRef t0 = Data(2, 7);
  q[0].insert(t0);
  EXPECT_FALSE(i->Match(q, t0, Instruction::inA, set, matches));
  EXPECT_EQ(set, 0u);
  TrellisValue::ConstRef t1 = Data(3, 7);
  q[1].insert(t1);
  // The wave-7 value on B now meets the waiting wave-7 value on A. matches holds locations in the
  // queues, in input order.
  EXPECT_TRUE(i->Match(q, t1, Instruction::inB, set, matches));
  EXPECT_EQ(matches[0]->get(), t0.get());
  EXPECT_EQ(matches[1]->get(), t1.get());
  EXPECT_EQ(q[0].size() + q[1].size(), 3u);  // Match changes no queue
  delete i;
}

// ldq's explicit input 0 is in set 0 and its automatic input 1 in set 2, so a value on input 1
// completes set 2 on its own. mnop's second input is in set 1.
TEST_F(InstructionTest, EachInputBelongsToTheLowestSetThatListsIt) {
  ProgramBuilder b;
  int load = b.Add(OP_ldq, 1, 1);
  int two = b.Add(OP_mnop, 2, 1);
  Instruction* l = Instruction::Create(Record(b, load));
  Instruction* t = Instruction::Create(Record(b, two));
  EXPECT_EQ(l->WhichInvocationSet(0), 0u);
  EXPECT_EQ(l->WhichInvocationSet(1), 2u);
  EXPECT_EQ(t->WhichInvocationSet(1), 1u);
  std::vector<InstructionInputQueue> q(4);
  Instruction::QueueLocationList matches(4);
  unsigned set = 0;
  TrellisValue::ConstRef reply = Data(8, 0);
  q[1].insert(reply);
  EXPECT_TRUE(l->Match(q, reply, Instruction::inB, set, matches));
  EXPECT_EQ(set, 2u);
  // ldq has no input 2, so asking for its set fails an assertion.
  EXPECT_DEATH(l->WhichInvocationSet(2), "Assertion");
  Instruction::InputSet in(4);
  Instruction::OutputSet out(4);
  // Firing ldq with set 3, which neither of its inputs belongs to, fails an assertion as well.
  EXPECT_DEATH(l->Fire(in, 3, out), "Assertion");
  delete l;
  delete t;
}

// ---- Instances ----------------------------------------------------------------

class InstanceTest : public InstructionTest {
 protected:
  InstructionState* Instance(TestSimulator& sim, InstructionID id, long n = 0) {
    // The second argument is 0 throughout; n is the instance number.
    return sim.GetOrAllocateInstructionInstance(id, 0, n);
  }
  // Arrive enqueues v on the instance's own queue for that input and then matches against those
  // same queues, the way an arrival does; set receives the matched set.
  bool Arrive(InstructionState* s, unsigned input, TrellisValue::ConstRef v, unsigned& set) {
    Instruction::QueueLocationList matches(4);
    s->EnqueueValue(static_cast<Instruction::InputType>(input), v);
    return s->Match(s->inputQueues, v, static_cast<Instruction::InputType>(input), set, matches);
  }
};

TEST_F(InstanceTest, NameAndInstanceNumbers) {
  ProgramBuilder b;
  for (int k = 0; k < 13; ++k) b.Add(OP_nop, 1, 1);
  // Record 7 becomes an Add and gets a second input list, so it fits its class's two explicit
  // inputs.
  b.Rec(7).opcode = OP_Add;
  b.insts[7].ins.resize(2);
  TestSimulator sim;
  sim.Load(b.Build());
  // Names read i<id>:<opcode>:<instance number>.
  EXPECT_EQ(Instance(sim, 7, 0)->Name(), "i7:Add:0");
  EXPECT_EQ(Instance(sim, 12, 3)->Name(), "i12:nop:3");
  // Instance numbers wrap at 64, so 69 and 5 reach the same instance, whose thread is 5.
  EXPECT_EQ(Instance(sim, 7, 5), Instance(sim, 7, 69));  // 64 instances
  EXPECT_NE(Instance(sim, 7, 5), Instance(sim, 7, 6));
  EXPECT_EQ(Instance(sim, 7, 69)->thread, 5);
  EXPECT_TRUE(Instance(sim, 7)->IsA(Trellis::InstanceOrElement));
  EXPECT_EQ(Instance(sim, 7)->Class(), Trellis::InstructionState);
}

// Only B is wired and A is zero-wired, so a value on B queues a zero on A with the arriving tag
// and the pair matches at once.
TEST_F(InstanceTest, UnfedZeroWiredInputGetsAZeroOfTheArrivingTag) {
  ProgramBuilder b;
  int src = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1);
  b.Wire(src, 0, add, 1);
  b.Rec(add).inAisZero = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = Instance(sim, add);
  unsigned set = 9;
  EXPECT_TRUE(Arrive(s, 1, Data(4, 3), set));
  ASSERT_EQ(s->inputQueues[0].size(), 1u);
  const TrellisValue* zero = s->inputQueues[0].begin()->get();
  EXPECT_EQ(static_cast<const TrellisDataValue*>(zero)->value, 0u);
  EXPECT_EQ(zero->tag.wave, 3);
}

// Here A is wired as well. A value on B alone adds no zero and does not match, and once the sent
// value reaches A, A's queue holds a fresh zero instead of it.
TEST_F(InstanceTest, FedZeroWiredInputQueuesZerosNeverTheSentValue) {
  ProgramBuilder b;
  int src = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1);
  b.Wire(src, 0, add, 0);
  b.Wire(src, 0, add, 1);
  b.Rec(add).inAisZero = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = Instance(sim, add);
  unsigned set = 9;
  EXPECT_FALSE(Arrive(s, 1, Data(4, 3), set));
  EXPECT_TRUE(s->inputQueues[0].empty());  // no zero before a token of that tag reaches A
  TrellisValue::ConstRef sent = Data(77, 3);
  EXPECT_TRUE(Arrive(s, 0, sent, set));
  ASSERT_EQ(s->inputQueues[0].size(), 1u);
  const TrellisValue* q = s->inputQueues[0].begin()->get();
  EXPECT_NE(q, sent.get());
  EXPECT_EQ(static_cast<const TrellisDataValue*>(q)->value, 0u);
}

TEST_F(InstanceTest, UnfedInputThatIsNotZeroWiredEndsTheRun) {
  ProgramBuilder b;
  int src = b.Add(OP_nop, 1, 1);
  int add3 = b.Add(OP_AddI, 3, 1, 42);
  b.Wire(src, 0, add3, 0);
  b.Wire(src, 0, add3, 1);
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = Instance(sim, add3);
  unsigned set = 0;
  EXPECT_EXIT(
      {
        Regression::Initialize();
        SimOutput::SetPrint(stderr);
        Arrive(s, 0, Data(1, 0), set);
      },
      testing::ExitedWithCode(1), "Probably Missing input on inst @ lineno 42");
}

// A store flagged inAisZero gets no zero on A and no missing-input exit; the B value simply waits.
TEST_F(InstanceTest, StoresAreNeverZeroFilledNorReportedMissing) {
  ProgramBuilder b;
  int st = b.Add(OP_stq, 2, 0);
  b.Rec(st).inAisZero = 1;
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = Instance(sim, st);
  unsigned set = 0;
  EXPECT_FALSE(Arrive(s, 1, Data(1, 0), set));
  EXPECT_TRUE(s->inputQueues[0].empty());
}

// A second wave-2 value on A is dropped while the first one waits.
TEST_F(InstanceTest, DuplicateTagIsDroppedUntilItsSetHasFired) {
  ProgramBuilder b;
  int src = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1);
  b.Wire(src, 0, add, 0);
  b.Wire(src, 0, add, 1);
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = Instance(sim, add);
  TrellisValue::ConstRef first = Data(1, 2);
  unsigned set = 0;
  EXPECT_FALSE(Arrive(s, 0, first, set));
  EXPECT_FALSE(Arrive(s, 0, Data(2, 2), set));
  ASSERT_EQ(s->inputQueues[0].size(), 1u);
  EXPECT_EQ(s->inputQueues[0].begin()->get(), first.get());
  // Tokens of t1 and t2 wait on A; t2 on B completes t2 only.
  EXPECT_FALSE(Arrive(s, 0, Data(3, 5), set));
  Instruction::QueueLocationList matches(4);
  TrellisValue::ConstRef b5 = Data(4, 5);
  s->EnqueueValue(Instruction::inB, b5);
  ASSERT_TRUE(s->Match(s->inputQueues, b5, Instruction::inB, set, matches));
  EXPECT_EQ((*matches[0])->tag.wave, 5);
  // Match leaves the queues unchanged, so the matched entries are erased by hand, which leaves the
  // older wave-2 value waiting.
  s->inputQueues[0].erase(matches[0]);
  s->inputQueues[1].erase(matches[1]);
  EXPECT_EQ(s->inputQueues[0].size(), 1u);
  EXPECT_EQ((*s->inputQueues[0].begin())->tag.wave, 2);
  // Once taken, the same tag queues again.
  EXPECT_FALSE(Arrive(s, 0, Data(5, 5), set));
  EXPECT_EQ(s->inputQueues[0].size(), 2u);
  // matchInvocations counts calls to Match, so one more arrival adds exactly one.
  const uint64_t calls = InstructionState::matchInvocations;
  EXPECT_FALSE(Arrive(s, 0, Data(6, 9), set));
  EXPECT_EQ(InstructionState::matchInvocations, calls + 1);
}

}  // namespace
