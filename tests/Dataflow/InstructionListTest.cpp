// The instruction list: loading, functions and stubs, instances, dumps and
// the checks that refuse inconsistent programs.
#include <gtest/gtest.h>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/FunctionInfo.h"
#include "Trellis/Dataflow/InstructionFactory.h"
#include "Util/File.h"
#include "Util/Regression.h"

using namespace dftest;

namespace {

class ListTest : public testing::Test {
 protected:
  // The test opcode classes are registered before every test and the factory is cleared after it,
  // so no test sees another test's registrations.
  void SetUp() override { RegisterTestClasses(); }
  void TearDown() override { InstructionFactory::Clear(); }

  // Loading b must end the run with a message matching text.
  void ExpectRefused(ProgramBuilder& b, const char* text) {
    // The program is built in the parent before EXPECT_EXIT. The death-test child then runs
    // Regression::Initialize, makes a simulator and loads it, and must exit with code 1 while its
    // stderr matches the regex text, which is why callers escape parentheses.
    _ENCODED_PROGRAM* p = b.Build();
    EXPECT_EXIT(
        {
          Regression::Initialize();
          TestSimulator sim;
          sim.Load(p);
        },
        testing::ExitedWithCode(1), text);
  }
};

// A function: two sources, a body instruction, two sinks.
void AddFunction(ProgramBuilder& b, const std::string& name, PC pc, bool native = false, bool isMain = false) {
  // These are five records in a row. The two func_start records become the function's sources and
  // the two isret records its sinks; first is the index of the first record, and the function
  // record points at it.
  int first = b.Add(OP_func_start, 1, 1);
  b.Add(OP_func_start, 1, 1);
  b.Add(OP_nop, 1, 1);
  b.Add(OP_isret, 1, 1);
  b.Add(OP_isret, 1, 1);
  // The 0 goes where AddStub passes its stub id. native and isMain set the flags that ToString
  // shows, and native also decides which function becomes nativeEntry.
  b.Function(name, first, pc, 0, native, isMain);
}

// A stub with eight sends and one receive.
void AddStub(ProgramBuilder& b, const std::string& name, PC pc, int stubID, int sends = 8) {
  // The receive comes first, and the stub's function record points at it. Every send carries the
  // same stubID, so the loader gathers them all into that stub.
  int first = b.Add(OP_stub_receive, 1, 1);
  b.Rec(first).stubID = stubID;
  // The default of eight sends is the least the loader accepts; the "short" case with seven is
  // refused.
  for (int k = 0; k < sends; ++k) b.Rec(b.Add(OP_stub_send, 1, 1)).stubID = stubID;
  // The closing isret gives the stub its sink, since a function without one is refused.
  b.Add(OP_isret, 1, 1);
  b.Function(name, first, pc, stubID);
}

// With no records and no functions, every table stays empty, nativeEntry is null and the list
// falls back to the name "NO NAME".
TEST_F(ListTest, EmptyProgramLeavesEveryTableEmpty) {
  ProgramBuilder b;
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionList* l = sim.List(0);
  EXPECT_TRUE(l->functions.empty());
  EXPECT_TRUE(l->instructions.empty());
  EXPECT_TRUE(l->instructionsByPC.empty());
  EXPECT_TRUE(l->functionsByPC.empty());
  EXPECT_TRUE(l->mainEntryFunctionsByPC.empty());
  EXPECT_EQ(l->nativeEntry, nullptr);
  EXPECT_EQ(l->Name(), "NO NAME");
}

TEST_F(ListTest, SourcesSinksAndTexts) {
  ProgramBuilder b;
  // The record layout is: compute takes records 0-4, entry takes 5-9, printf's receive is 10, its
  // sends are 11-18 and its isret is 19.
  AddFunction(b, "compute", 0x120001230);
  AddFunction(b, "entry", 0x120004000, true, true);
  AddStub(b, "printf", 0x120009000, 3);
  // Only record 2, compute's nop, is given a pc here, and the map by pc ends up with just that one
  // entry.
  b.Rec(2).pc = 0x120001240;
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionList* l = sim.List(0);
  ASSERT_EQ(l->functions.size(), 3u);
  FunctionInfo* f = l->functions[0];
  ASSERT_EQ(f->sources.size(), 2u);
  EXPECT_EQ(f->sources[0], l->instructions[0]);
  EXPECT_EQ(f->sources[1], l->instructions[1]);
  ASSERT_EQ(f->sinks.size(), 2u);
  EXPECT_EQ(f->sinks[0], l->instructions[3]);
  EXPECT_EQ(f->sinks[1], l->instructions[4]);
  EXPECT_TRUE(f->intermediates.empty());
  // compute is neither native nor flagged main, yet it prints isMain, because without splash
  // compatibility every non-stub function becomes a main entry. The double space is the empty
  // native field.
  EXPECT_EQ(f->ToString(), "compute@(0x120001230)  isMain\n");
  EXPECT_EQ(l->functions[1]->ToString(), "entry@(0x120004000) nativeEntry isMain\n");
  EXPECT_EQ(l->nativeEntry, l->functions[1]);
  EXPECT_EQ(l->functions[2]->ToString(), "printf@(0x120009000) stub 3\n");
  EXPECT_FALSE(l->functions[2]->isMain);
  EXPECT_EQ(l->instructionsByPC.size(), 1u);
  EXPECT_EQ(l->instructionsByPC.at(0x120001240), l->instructions[2]);

  FunctionCallStub* stub = l->functionCallStubsByID.at(3);
  EXPECT_EQ(stub->receives.size(), 1u);
  ASSERT_EQ(stub->sends.size(), 8u);
  // The expected ids are 11 + k because the first send follows the receive at record 10.
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(stub->sends[k]->id, static_cast<InstructionID>(11 + k));
  // With splash compatibility off, a stub's pc is not a main entry, but FindFunctionByPC still
  // finds the stub there.
  EXPECT_EQ(l->FindMainEntryFunctionByPC(0x120009000), nullptr);
  EXPECT_EQ(l->FindMainEntryFunctionByPC(0x120001230), f);
  EXPECT_EQ(l->FindFunctionByPC(0x120009000), stub);

  // Producers and consumers resolve to instructions.
  std::string s;
  EXPECT_EQ(l->instructions[0]->inputs[0].producers.size(), 0u);
}

// Two producers wired into input 0 of the Add are kept in wiring order; input 1, left unwired,
// prints with an empty producer list.
TEST_F(ListTest, ProducersAndConsumersResolveAndPrint) {
  ProgramBuilder b;
  int a = b.Add(OP_nop, 1, 1);
  int c = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1);
  b.Wire(a, 0, add, 0);
  b.Wire(c, 0, add, 0);
  // This wire closes a loop from the Add back to a, so a is both a producer and a consumer of the
  // Add.
  b.Wire(add, 0, a, 0);
  TestSimulator sim;
  sim.Load(b.Build());
  Instruction* i = sim.Inst(0, add);
  EXPECT_EQ(i->inputs[0].producers[1].inst, sim.Inst(0, c));
  EXPECT_EQ(i->outputs[0].consumers[0].inst, sim.Inst(0, a));
  std::string s;
  // ToString writes into s and returns its text. Each producer prints as "Inst: id;" followed by
  // two spaces.
  EXPECT_STREQ(i->inputs[0].ToString(s), "in 0 <- Inst: 0;  Inst: 1;  ");
  EXPECT_STREQ(i->inputs[1].ToString(s), "in 1 <- ");
  EXPECT_STREQ(i->outputs[0].ToString(s), "out 0 -> Inst: 0;  ");
}

// With splashCompatibility off, plain functions count as main entries and stubs do not, even a
// flagged stub. With it on, only records marked isMain count, including the stub forced here, and
// "marked" is a main entry either way.
TEST_F(ListTest, MainEntriesWithAndWithoutSplashCompatibility) {
  for (bool splash : {false, true}) {
    ProgramBuilder b;
    AddFunction(b, "plain", 0x100, false, false);
    AddFunction(b, "marked", 0x200, false, true);
    AddStub(b, "stub", 0x300, 5);
    // funcs[2] is the stub's function record; isMain is set on it directly because AddStub takes
    // no such flag.
    b.funcs[2].rec.isMain = 1;
    TestSimulator sim;
    sim.splashCompatibility = splash;
    sim.Load(b.Build());
    InstructionList* l = sim.List(0);
    EXPECT_EQ(l->FindMainEntryFunctionByPC(0x100) != nullptr, !splash);
    EXPECT_EQ(l->functions[0]->isMain, !splash);
    EXPECT_NE(l->FindMainEntryFunctionByPC(0x200), nullptr);
    EXPECT_EQ(l->FindMainEntryFunctionByPC(0x300) != nullptr, splash);
    EXPECT_EQ(l->functions[0]->ToString(), splash ? "plain@(0x100)  \n" : "plain@(0x100)  isMain\n");
  }
}

// Two functions share pc 0x100 and two stubs share id 7. All four stay in functions, and the keyed
// maps and nativeEntry keep the later one, while FindFunctionByPC returns the earlier one.
TEST_F(ListTest, RepeatedKeysKeepTheLaterEntry) {
  ProgramBuilder b;
  AddFunction(b, "one", 0x100, true);
  AddFunction(b, "two", 0x100, true);
  AddStub(b, "s1", 0x300, 7);
  AddStub(b, "s2", 0x400, 7);
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionList* l = sim.List(0);
  EXPECT_EQ(l->functions.size(), 4u);
  EXPECT_EQ(l->functionsByPC.at(0x100)->name, "two");
  EXPECT_EQ(l->mainEntryFunctionsByPC.at(0x100)->name, "two");
  EXPECT_EQ(l->FindFunctionByPC(0x100)->name, "one");
  EXPECT_EQ(l->nativeEntry->name, "two");
  FunctionCallStub* s1 = static_cast<FunctionCallStub*>(l->functions[2]);
  FunctionCallStub* s2 = static_cast<FunctionCallStub*>(l->functions[3]);
  // All sixteen sends of both stubs end up under s2, the stub kept for id 7, and s1 is left with
  // none.
  EXPECT_EQ(l->functionCallStubsByID.at(7), s2);
  EXPECT_TRUE(s1->sends.empty());
  EXPECT_EQ(s2->sends.size(), 16u);
}

// The function's first record is a nop, so it has no sources. Its single isret, record 1, is the
// last record of the program and still becomes its sink.
TEST_F(ListTest, FunctionWithoutFuncStartHasNoSourcesAndMayEndTheList) {
  ProgramBuilder b;
  int first = b.Add(OP_nop, 1, 1);
  b.Add(OP_isret, 1, 1);
  b.Function("bare", first, 0x10);
  TestSimulator sim;
  sim.Load(b.Build());
  FunctionInfo* f = sim.List(0)->functions[0];
  EXPECT_TRUE(f->sources.empty());
  ASSERT_EQ(f->sinks.size(), 1u);
  EXPECT_EQ(f->sinks[0]->id, 1);
}

TEST_F(ListTest, CallStateText) {
  // The stub and its CallState are built directly, without loading any program.
  FunctionCallStub stub(3, "s", 0x10);
  FunctionCallStub::CallState call(&stub, ValueTag(1, 2, 0));
  EXPECT_EQ(call.ToString(), "Call to stub    3 inputValues[ ]\n           outputValues[ ]\n");
  call.inputValues[26] = new TrellisDataValue(5, ValueTag(1, 2, 0));
  call.inputValues[0] = new TrellisDataValue(6, ValueTag(1, 2, 0));
  call.inputValues[30] = TrellisDataValue::ConstRef();
  // Only filled slots print, in index order 0, 26, 30, whatever the order they were filled in, and
  // an empty ConstRef prints as null. ValueTag(1, 2, 0) prints its fields reversed, as <0:2:1>.
  EXPECT_EQ(call.ToString(),
            "Call to stub    3 inputValues[ Data <0:2:1>:6 0x6 Data <0:2:1>:5 0x5 null ]\n"
            "           outputValues[ ]\n");
  EXPECT_FALSE(call.isLocal);
}

// Instances are allocated through the simulator and the list only looks them up, so a lookup
// before any allocation yields null.
TEST_F(ListTest, InstancesAreRegisteredOnceAndDumpedInOrder) {
  ProgramBuilder b;
  for (int k = 0; k < 4; ++k) b.Add(OP_nop, 1, 1);
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionList* l = sim.List(0);
  EXPECT_EQ(l->GetInstructionInstance(sim.Inst(0, 3), 9), nullptr);
  FILE* tmp = tmpfile();
  ASSERT_NE(tmp, nullptr);
  // A File wrapping tmpfile lets the dump be read back; contents flushes and rewinds before
  // reading the whole file.
  File f(false);
  ASSERT_EQ(f.SetFile(tmp), File::SUCCESS);
  auto contents = [&]() {
    fflush(tmp);
    std::string r;
    rewind(tmp);
    int ch;
    while ((ch = fgetc(tmp)) != EOF) r.push_back(static_cast<char>(ch));
    return r;
  };
  l->DumpInstructions(f);
  EXPECT_EQ(contents(), "");
  // The first argument is the instruction id and the third the instance number.
  InstructionState* s3 = sim.GetOrAllocateInstructionInstance(3, 0, 1);
  InstructionState* s1 = sim.GetOrAllocateInstructionInstance(1, 0, 1);
  InstructionState* s0 = sim.GetOrAllocateInstructionInstance(0, 0, 2);
  EXPECT_EQ(l->GetInstructionInstance(sim.Inst(0, 3), 1), s3);
  l->DumpInstructions(f);
  std::string dump = contents();
  std::string t1, t3, t0;
  s1->ToString(t1);
  s3->ToString(t3);
  s0->ToString(t0);
  // The dump lists 1#1, 3#1, 0#2, which is neither allocation order (3, 1, 0) nor id order. It
  // matches sorting by instance number, then by id, with a newline after each instance's text.
  EXPECT_EQ(dump, t1 + "\n" + t3 + "\n" + t0 + "\n");
  EXPECT_EQ(t1.substr(0, 40), "\t\tINST      1#1             nop @ line 0");
  // Setting an instance slot that already holds one fails an assertion.
  EXPECT_DEATH(l->SetInstructionInstance(sim.Inst(0, 3), 1, s3), "Assertion");
}

// The Add's fourth argument, 12, is the line shown. The text gives the link as <0, 0, 0>*0 and the
// port counts, then each input's producers with its count of waiting values (one value per line),
// then each output's consumers.
TEST_F(ListTest, InstanceTextListsPortsAndWaitingTokens) {
  ProgramBuilder b;
  int a = b.Add(OP_nop, 1, 1);
  int add = b.Add(OP_Add, 2, 1, 12);
  b.Wire(a, 0, add, 0);
  b.Wire(add, 0, a, 0);
  TestSimulator sim;
  sim.Load(b.Build());
  InstructionState* s = sim.GetOrAllocateInstructionInstance(add, 0, 3);
  s->EnqueueValue(Instruction::inA, new TrellisDataValue(5, ValueTag(1, 3, 0)));
  EXPECT_EQ(s->ToString(),
            "\t\tINST      1#3             Add @ line 12<0, 0, 0>*0 in[   2] out[   1]\n"
            "\t\t\tInputs:  in 0 <- Inst: 0;  Values:  1\n"
            "\t\t\t\tData <0:3:1>:5 0x5\n"
            "\n"
            "\t\t\tInputs:  in 1 <- Values:  0\n"
            "\n"
            "\t\t\tOutputs: out 0 -> Inst: 0;  \n");
}

// Each block loads one inconsistent program, and the run must end with a message naming the
// offending instruction or function and the reason.
TEST_F(ListTest, InconsistentProgramsAreRefusedNamingTheOffender) {
  {
    ProgramBuilder b;
    int k = b.Add(OP_nop, 1, 1, 5);
    b.insts[k].ins[0].push_back(_ENCODED_PRODUCER{7, OUTPUT_A});
    // Producer 7 lies beyond the single record of this program.
    ExpectRefused(b, "instruction 0 \\(line 5\\): producer 7 of input 0 is not an instruction of the program");
  }
  {
    ProgramBuilder b;
    int k = b.Add(OP_nop, 1, 1, 5);
    b.insts[k].outs[0].push_back(_ENCODED_CONSUMER{-1, INPUT_A});
    // A negative consumer id is refused too.
    ExpectRefused(b, "instruction 0 \\(line 5\\): consumer -1 of output 0 is not an instruction");
  }
  {
    ProgramBuilder b;
    int k = b.Add(OP_nop, 1, 1, 5);
    b.insts[k].outs[0].push_back(_ENCODED_CONSUMER{0, static_cast<InputArgType>(4)});
    // A consumer whose id is valid but that names input port 4 is refused.
    ExpectRefused(b, "consumer 0 of output 0 names input port 4");
  }
  {
    ProgramBuilder b;
    int k = b.Add(OP_nop, 1, 1, 5);
    b.insts[k].ins[0].push_back(_ENCODED_PRODUCER{0, static_cast<OutputArgType>(5)});
    // The regex ends in a newline, so the message must end right after the port number.
    ExpectRefused(b, "instruction 0 \\(line 5\\): producer 0 of input 0 names output port 5\n");
  }
  {
    ProgramBuilder b;
    b.Add(OP_nop, 1, 1);
    // Record 1 is given id 0, so a record's id has to match its position.
    b.Rec(b.Add(OP_nop, 1, 1)).id = 0;
    ExpectRefused(b, "instruction record 1 carries id 0");
  }
  {
    ProgramBuilder b;
    b.Add(OP_isret, 1, 1);
    b.Function("neg", -1, 0x10);
    ExpectRefused(b, "function neg starts at instruction -1, outside the program");
  }
  {
    ProgramBuilder b;
    b.Add(OP_isret, 1, 1);
    // A start of 1 equals the record count, one past the last record.
    b.Function("far", 1, 0x10);
    ExpectRefused(b, "function far starts at instruction 1, outside the program");
  }
  {
    ProgramBuilder b;
    b.Add(OP_func_start, 1, 1);
    b.Add(OP_nop, 1, 1);
    b.Function("open", 0, 0x10);
    // Records that run to the end of the program without an isret leave the function open, and it
    // is refused.
    ExpectRefused(b, "function open \\(first instruction 0\\) has no isret instruction");
  }
  {
    ProgramBuilder b;
    AddStub(b, "short", 0x10, 4, 7);
    ExpectRefused(b, "call stub short \\(stub 4\\) has 7 stub_send instructions; a stub needs at least 8");
  }
  {
    ProgramBuilder b;
    b.Rec(b.Add(OP_stub_send, 1, 1, 9)).stubID = 6;
    // A stub_send whose stubID names no stub function of the program is refused.
    ExpectRefused(b, "instruction 0 \\(line 9\\) belongs to call stub 6, which the program does not define");
  }
}

}  // namespace
