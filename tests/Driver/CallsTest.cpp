// Calls between Alpha code and dataflow functions, in both directions, and
// the call-frame stack that tracks them.
#include <gtest/gtest.h>

#include <cstdio>

#include "DriverTestMachine.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"

using namespace drivertest;

namespace {

// What the all-Alpha program prints under qemu-alpha (the oracle).
std::string Oracle(const std::string& args = "") {
  std::string command = "qemu-alpha " + CallsProgram() + " " + args + " 2>/dev/null";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return "<qemu-alpha did not run>";
  std::string out;
  char buffer[256];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  if (status != 0) return "<qemu-alpha failed>";
  return out;
}

// The run of the calls program with a fixture; afterwards one line with
// the dataflow and stub counts and the frames left (start-up called main,
// which never returns).
ChildResult RunCalls(const std::string& fixture, const std::vector<std::pair<std::string, std::string>>& options,
                     const std::vector<std::string>& args = {}) {
  return RunInChild([&] {
    std::vector<std::string> argv{CallsProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunMachine(options, Fixture(fixture), argv, nullptr, [](TestMachine& m) {
      printf("dataflow %llu stubs %llu frames %zu\n", static_cast<unsigned long long>(m.totalInstructionsExecuted),
             static_cast<unsigned long long>(m.stubsExecuted), m.applications[0]->functionInvocationStack.size());
      return 0;
    });
  });
}

}  // namespace

TEST(DriverCalls, TheOracleRuns) {
  EXPECT_EQ(Oracle(), "before 3\ndirect 42\npointer 123\nhelper 11\n");
}

// Every call of compute, direct (entering past the gp set-up) or through the
// pointer (at the symbol), runs as the dataflow function: 9 sources, the add
// and 7 returns each.
TEST(DriverCalls, AlphaCodeCallsADataflowFunctionDirectlyAndThroughAPointer) {
  ChildResult r = RunCalls("calls", {});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Oracle() + "dataflow 51 stubs 0 frames 1\n") << r.err;
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("sim/instCount/INDIRECT_SEND = 21\n"), std::string::npos);
  EXPECT_EQ(r.err.find("Calling Function"), std::string::npos);  // no trace outside glider
}

TEST(DriverCalls, ForbidFluxionModeRunsEverythingAsAlpha) {
  ChildResult r = RunCalls("calls", {{"sim/forbidFluxionMode", "true"}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Oracle() + "dataflow 0 stubs 0 frames 1\n") << r.err;
}

TEST(DriverCalls, ThePrivateCallSwitchesDataflowModeOn) {
  // Dataflow mode off by default: the call before the switch runs as Alpha,
  // the two after it as dataflow code.
  ChildResult r = RunCalls("calls", {{"sim/enableFluxionByDefault", "false"}}, {"on"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Oracle("on") + "dataflow 34 stubs 0 frames 1\n") << r.err;
  EXPECT_NE(r.err.find("Enabling Fluxion mode\n"), std::string::npos);
  EXPECT_NE(r.err.find("sim/alphaModeFunctionCalls = "), std::string::npos);
  // Without the switch nothing enters dataflow code.
  ChildResult off = RunCalls("calls", {{"sim/enableFluxionByDefault", "false"}});
  EXPECT_EQ(off.out, Oracle() + "dataflow 0 stubs 0 frames 1\n") << off.err;
  EXPECT_EQ(off.err.find("Enabling Fluxion mode"), std::string::npos);
}

TEST(DriverCalls, ADataflowFunctionCallsAnAlphaRoutineThroughAStub) {
  ChildResult r = RunCalls("stubcall", {});
  EXPECT_EQ(r.status, 0) << r.err;
  // 10 sources, 22 receives, 8 sends, Sub, Add, SubI, 7 returns.
  EXPECT_EQ(r.out, Oracle() + "dataflow 50 stubs 1 frames 1\n") << r.err;
  EXPECT_NE(r.err.find("sim/stubsExecuted = 1\n"), std::string::npos);
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos) << r.err;
}

// ---- The frame stack, on a loaded program that has not run -----------------------

class DriverFrameStack : public testing::Test {
 protected:
  typedef SimpleSimulator::StackFrameRef Ref;
  void SetUp() override {
    SetUpIsa();
    m = new TestMachine(Options());
    m->Prepare();
    const char* argv[] = {"calls", nullptr};
    const char* env[] = {nullptr};
    ASSERT_TRUE(m->LoadExecutable(Fixture("calls").c_str(), CallsProgram().c_str(), argv, env));
    app = m->applications[0];
  }
  void PushAlpha(uint64_t src, uint64_t sp = 0) {
    app->functionInvocationStack.push(Ref(new SimpleSimulator::AlphaToAlphaFrame(src, 0x500, sp)));
  }
  // A return to address pc.
  bool Return(uint64_t pc) {
    app->alphaProc->ProgramCounter = pc;
    return app->EndFunctionCall();
  }
  TestMachine* m;
  SimpleSimulator::Application* app;
};

TEST_F(DriverFrameStack, AReturnToTheTopFramePopsItQuietly) {
  CapturedChannels out;
  PushAlpha(0x100);
  PushAlpha(0x200);
  EXPECT_FALSE(Return(0x204));
  EXPECT_EQ(app->functionInvocationStack.size(), 1u);
  EXPECT_EQ(out.Text(), "");
}

TEST_F(DriverFrameStack, AReturnWithAnEmptyStackIsIgnored) {
  EXPECT_FALSE(Return(0x1234));
  EXPECT_TRUE(app->functionInvocationStack.empty());
}

TEST_F(DriverFrameStack, AReturnPastMissingFramesUnwindsToTheOneThatMatches) {
  CapturedChannels out;
  PushAlpha(0x100);  // stays
  PushAlpha(0x200);  // matches
  PushAlpha(0x300);
  PushAlpha(0x400);  // top
  EXPECT_FALSE(Return(0x204));
  EXPECT_EQ(app->functionInvocationStack.size(), 1u);
  std::string text = out.Text();
  EXPECT_EQ(Count(text, "Missing stack frame.  Unrolling to resync.\n"), 1) << text;
  EXPECT_EQ(Count(text, "\t popping... "), 2) << text;
  EXPECT_NE(text.find("\t popping... AlphaToAlpha 0x300 -> 0x500\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\t popping... AlphaToAlpha 0x200 -> 0x500\n"), std::string::npos) << text;
}

TEST_F(DriverFrameStack, AReturnThatMatchesTheBottomFrameResynchronises) {
  CapturedChannels out;
  PushAlpha(0x100);  // matches, the bottom
  PushAlpha(0x200);
  PushAlpha(0x300);
  EXPECT_FALSE(Return(0x104));
  EXPECT_TRUE(app->functionInvocationStack.empty());
  EXPECT_NE(out.Text().find("\t popping... AlphaToAlpha 0x100 -> 0x500\n"), std::string::npos);
}

// Unwinding stops at a stub's frame: a return to a call below it leaves the
// stub's routine as a jump would, across the dataflow code waiting for it.
TEST_F(DriverFrameStack, AReturnMatchingOnlyBelowAStubFrameCrossesIt) {
  FunctionCallStub stub(1, "helper_stub", 0x120000abc);
  FunctionCallStub::CallState call(&stub, ValueTag(0, 0, 0));
  app->functionInvocationStack.push(Ref(new SimpleSimulator::FxToAlphaFrame(&call, 0)));
  PushAlpha(0x100);  // would match, but lies below the stub frame
  app->functionInvocationStack.push(Ref(new SimpleSimulator::FxToAlphaFrame(&call, 0)));
  PushAlpha(0x200);
  PushAlpha(0x300);
  EXPECT_DEATH(Return(0x104), "A return to 0x104 matches no call, and as a jump \\(a longjmp\\) it would cross a "
                              "dataflow frame, stub helper_stub's call of the Alpha routine at 0x120000abc");
}

// ---- Returns that match no call: jumps (longjmp) ------------------------------------

namespace {
// One step of a run on the frame stack, at stack pointer sp (the stack grows
// down): an Alpha call made at pc, a call of a dataflow function made at pc,
// the start of the Alpha routine of a stub, or a return to pc.
struct Step {
  enum Kind { CALL, FX_CALL, STUB, RETURN } kind;
  uint64_t pc;
  uint64_t sp;
};
Step C(uint64_t pc, uint64_t sp) { return Step{Step::CALL, pc, sp}; }
Step Fx(uint64_t pc, uint64_t sp) { return Step{Step::FX_CALL, pc, sp}; }
Step Stub(uint64_t sp) { return Step{Step::STUB, 0, sp}; }
Step R(uint64_t pc, uint64_t sp) { return Step{Step::RETURN, pc, sp}; }
}  // namespace

// In every run start calls main from 0x100 at sp 0x8000; main runs at 0x7f00,
// the functions it calls at 0x7e00, theirs at 0x7d00 and so on. setjmp
// returns to its call + 4 and is left there; longjmp later returns to that
// address with the stack pointer that setjmp saw.
class DriverJumps : public DriverFrameStack {
 protected:
  DriverJumps() : stub(1, "helper_stub", 0x120000abc), call(&stub, ValueTag(0, 0, 0)) {}
  // Runs the steps on an empty stack; every return answers false (no stub
  // call finishes). The frames left, bottom first: an Alpha call by its pc,
  // "fx" and "stub" for the calls between dataflow and Alpha code.
  std::vector<std::string> Run(const std::vector<Step>& steps) {
    while (!app->functionInvocationStack.empty()) app->functionInvocationStack.pop();
    Quill::AlphaProcessor* p = app->alphaProc;
    for (const Step& s : steps) {
      p->GeneralPurposeRegisters[30] = s.sp;
      switch (s.kind) {
        case Step::CALL:
          p->LastProgramCounter = s.pc;
          p->ProgramCounter = 0x9000;  // no dataflow function
          EXPECT_FALSE(app->StartFunctionCall());
          break;
        case Step::FX_CALL:
          app->functionInvocationStack.push(
              Ref(new SimpleSimulator::AlphaToFxFrame(s.pc, app->instructions->functions[1], ValueTag(0, 0, 0), s.sp)));
          break;
        case Step::STUB:
          app->functionInvocationStack.push(Ref(new SimpleSimulator::FxToAlphaFrame(&call, s.sp)));
          break;
        case Step::RETURN:
          p->ProgramCounter = s.pc;
          EXPECT_FALSE(app->EndFunctionCall()) << std::hex << s.pc;
          break;
      }
    }
    std::vector<std::string> left;
    for (const Ref& f : app->functionInvocationStack) {
      char text[32];
      if (f->type == SimpleSimulator::StackFrame::AlphaToAlpha)
        snprintf(text, sizeof text, "0x%llx",
                 static_cast<unsigned long long>(f.static_downcast<SimpleSimulator::AlphaToAlphaFrame>()->srcPC));
      else
        snprintf(text, sizeof text, "%s", f->type == SimpleSimulator::StackFrame::FxToAlpha ? "stub" : "fx");
      left.insert(left.begin(), text);
    }
    return left;
  }
  FunctionCallStub stub;
  FunctionCallStub::CallState call;
};

// A jump drops the calls made at or below the stack pointer it restores and
// keeps the others, so the returns after it match their calls; it prints
// nothing.
TEST_F(DriverJumps, ALongjmpDropsTheCallsItAbandoned) {
  const std::vector<Step> intoMain = {C(0x100, 0x8000), C(0x200, 0x7f00), R(0x204, 0x7f00), C(0x210, 0x7f00),
                                      C(0x300, 0x7e00)};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> left;
  } cases[] = {
      // main calls a, whose setjmp and later longjmp's return are at 0x204.
      {"one call up: a calls f, which calls longjmp",
       {C(0x100, 0x8000), C(0x150, 0x7f00), C(0x200, 0x7e00), R(0x204, 0x7e00), C(0x210, 0x7e00), C(0x300, 0x7d00),
        R(0x204, 0x7e00)},
       {"0x100", "0x150"}},
      {"three calls up: a calls f, g, h, which calls longjmp",
       {C(0x100, 0x8000), C(0x150, 0x7f00), C(0x200, 0x7e00), R(0x204, 0x7e00), C(0x210, 0x7e00), C(0x310, 0x7d00),
        C(0x410, 0x7c00), C(0x510, 0x7b00), C(0x610, 0x7a00), R(0x204, 0x7e00)},
       {"0x100", "0x150"}},
      {"to the bottom frame: back into main", {}, {"0x100"}},
      {"below the bottom frame: back into the code that called main",
       {C(0x080, 0x8000), R(0x084, 0x8000), C(0x100, 0x8000), C(0x210, 0x7f00), C(0x300, 0x7e00), R(0x084, 0x8000),
        R(0x104, 0x8000)},
       {}},
      {"then calls and returns that match, down to start",
       {C(0x100, 0x8000), C(0x150, 0x7f00), C(0x200, 0x7e00), R(0x204, 0x7e00), C(0x210, 0x7e00), C(0x300, 0x7d00),
        R(0x204, 0x7e00), C(0x220, 0x7e00), C(0x400, 0x7d00), R(0x404, 0x7d00), R(0x224, 0x7e00), R(0x154, 0x7f00),
        C(0x160, 0x7f00), R(0x164, 0x7f00)},
       {"0x100"}},
      {"a second longjmp to the same setjmp",
       {C(0x100, 0x8000), C(0x200, 0x7f00), R(0x204, 0x7f00), C(0x210, 0x7f00), C(0x300, 0x7e00), R(0x204, 0x7f00),
        C(0x220, 0x7f00), C(0x310, 0x7e00), C(0x410, 0x7d00), R(0x204, 0x7f00), C(0x230, 0x7f00), R(0x234, 0x7f00)},
       {"0x100"}},
      // The routine that a dataflow function called through a stub jumps
      // within itself: the stub's frame stays, and below it main's call.
      {"inside the Alpha routine of a stub",
       {C(0x100, 0x8000), Fx(0x150, 0x7f00), Stub(0x7c00), C(0x600, 0x7b00), R(0x604, 0x7b00), C(0x610, 0x7b00),
        C(0x700, 0x7a00), R(0x604, 0x7b00)},
       {"0x100", "fx", "stub"}},
      // ret used as a jump inside one function restores its own stack
      // pointer: no call was abandoned.
      {"within one function", {C(0x100, 0x8000), C(0x210, 0x7f00), R(0x777, 0x7e00)}, {"0x100", "0x210"}},
  };
  cases[2].steps = intoMain;
  cases[2].steps.push_back(R(0x204, 0x7f00));
  for (const Case& c : cases) {
    CapturedChannels out;
    EXPECT_EQ(Run(c.steps), c.left) << c.name;
    EXPECT_EQ(out.Text(), "") << c.name;
  }
}

// A jump that would cross a call between dataflow and Alpha code ends the run
// naming that call.
TEST_F(DriverJumps, ALongjmpAcrossADataflowFrameEndsTheRun) {
  // main's setjmp, then main calls a dataflow function that calls an Alpha
  // routine through a stub; the routine's callee longjmps back into main.
  EXPECT_DEATH(Run({C(0x100, 0x8000), C(0x200, 0x7f00), R(0x204, 0x7f00), Fx(0x210, 0x7f00), Stub(0x7c00),
                    C(0x610, 0x7b00), C(0x700, 0x7a00), R(0x204, 0x7f00)}),
               "A return to 0x204 matches no call, and as a jump \\(a longjmp\\) it would cross a dataflow frame, "
               "stub helper_stub's call of the Alpha routine at 0x120000abc: a jump across a call between dataflow "
               "and Alpha code cannot be simulated");
  // The routine itself longjmps, from its first level.
  EXPECT_DEATH(Run({C(0x100, 0x8000), C(0x200, 0x7f00), R(0x204, 0x7f00), Fx(0x210, 0x7f00), Stub(0x7c00),
                    C(0x700, 0x7b00), R(0x204, 0x7f00)}),
               "A return to 0x204 matches no call.*stub helper_stub's call");
  // A dataflow function's call among the calls abandoned.
  EXPECT_DEATH(Run({C(0x100, 0x8000), C(0x200, 0x7f00), R(0x204, 0x7f00), Fx(0x210, 0x7f00), C(0x700, 0x7e00),
                    R(0x204, 0x7f00)}),
               "A return to 0x204 matches no call, and as a jump \\(a longjmp\\) it would cross a dataflow frame, "
               "the call at 0x210 of the dataflow function compute_pointer: ");
}

TEST_F(DriverFrameStack, ACallPushesOneFrameOfItsKind) {
  Quill::AlphaProcessor* p = app->alphaProc;
  FunctionInfo* f = app->instructions->functions[1];  // compute_pointer
  // A call to an address that is no dataflow function.
  p->LastProgramCounter = 0x120000100;
  p->ProgramCounter = 0x120000400;
  EXPECT_FALSE(app->StartFunctionCall());
  ASSERT_EQ(app->functionInvocationStack.size(), 1u);
  EXPECT_EQ(app->functionInvocationStack.top()->type, SimpleSimulator::StackFrame::AlphaToAlpha);
  EXPECT_EQ(app->functionInvocationStack.top()->ToString(), "AlphaToAlpha 0x120000100 -> 0x120000400");
  // The same call to a main entry while dataflow mode is not allowed.
  app->canEnterFluxionMode = false;
  p->ProgramCounter = f->pc;
  EXPECT_FALSE(app->StartFunctionCall());
  EXPECT_EQ(app->functionInvocationStack.size(), 2u);
  EXPECT_TRUE(app->IsEnterFxFunction(f->pc));
  EXPECT_FALSE(app->IsEnterFxFunction(f->pc + 4));
}

// ---- Results of a dataflow function ----------------------------------------------

TEST_F(DriverFrameStack, BadResultsEndTheRunWithAMessage) {
  InstructionList* list = app->instructions;
  Instruction* v0Sink = list->functions[1]->sinks[0];
  ASSERT_EQ(v0Sink->regNum, 0);
  InstructionState* s = m->GetOrAllocateInstructionInstance(v0Sink, 0, 0);
  EXPECT_DEATH(
      {
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 0)));
        app->CatchFluxionOutput(s, v);
      },
      "arrived while no call is in progress");
  // Frames, but none of a call of the sending function: an Alpha call, or a
  // call of another dataflow function.
  EXPECT_DEATH(
      {
        PushAlpha(0x100);
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 0)));
        app->CatchFluxionOutput(s, v);
      },
      "instruction [0-9]+\\) arrived while no call of its function is in progress");
  EXPECT_DEATH(
      {
        app->functionInvocationStack.push(Ref(new SimpleSimulator::AlphaToFxFrame(0x100, list->functions[0], ValueTag(0, 0, 0), 0)));
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 0)));
        app->CatchFluxionOutput(s, v);
      },
      "arrived while no call of its function is in progress");
  EXPECT_DEATH(
      {
        app->functionInvocationStack.push(Ref(new SimpleSimulator::AlphaToFxFrame(0x100, list->functions[1], ValueTag(0, 0, 0), 0)));
        v0Sink->regNum = 5;
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 0)));
        app->CatchFluxionOutput(s, v);
      },
      "returns a result in register 5, which is not one of the seven result registers");
  EXPECT_DEATH(
      {
        app->functionInvocationStack.push(Ref(new SimpleSimulator::AlphaToFxFrame(0x100, list->functions[1], ValueTag(0, 0, 0), 0)));
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 0)));
        app->CatchFluxionOutput(s, v);
        app->CatchFluxionOutput(s, v);
      },
      "Fluxion program: instruction [0-9]+ \\(line [0-9]+\\) returns register 0 a second time in one call of "
      "compute_pointer");
}

namespace {
// A frame of a call of f that Alpha code at pc made with the given tag.
RefCount::Reference<SimpleSimulator::AlphaToFxFrame> Call(uint64_t pc, FunctionInfo* f, const ValueTag& tag) {
  return RefCount::Reference<SimpleSimulator::AlphaToFxFrame>(new SimpleSimulator::AlphaToFxFrame(pc, f, tag, 0));
}
}  // namespace

// main calls the dataflow function outer, which calls an Alpha routine
// through a stub, which calls the dataflow function inner. A result of outer
// that comes back while inner's frame is on top belongs to outer's call; a
// complete call below the top waits until the frames above it are gone.
TEST_F(DriverFrameStack, AnOuterResultGoesToItsOwnCallBelowANestedOne) {
  ChildResult r = RunInChild([&] {
    FunctionInfo* outer = app->instructions->functions[0];
    FunctionInfo* inner = app->instructions->functions[1];
    const ValueTag tag(4, 0, 0);
    auto o = Call(0x1000, outer, tag);
    auto i = Call(0x2000, inner, tag);
    app->functionInvocationStack.push(Ref(o.get()));
    app->functionInvocationStack.push(Ref(new SimpleSimulator::FxToAlphaFrame(nullptr, 0)));
    app->functionInvocationStack.push(Ref(i.get()));
    auto give = [&](FunctionInfo* f, unsigned k, uint64_t value) {
      InstructionState* s = m->GetOrAllocateInstructionInstance(f->sinks[k], 0, 0);
      app->CatchFluxionOutput(s, TrellisDataValue::ConstRef(new TrellisDataValue(value, tag)));
    };
    give(outer, 2, 0x29);  // outer's gp, fed straight from its source
    if (!o->returnValues[2].isValid() || o->returnValues[2]->value != 0x29 || i->presentReturnValues != 0) return 3;
    for (unsigned k = 0; k < 7; k++)
      if (k != 2) give(outer, k, 100 + k);
    if (!o->Complete() || app->functionInvocationStack.size() != 3) return 4;
    // (The Alpha code after each call is not run here.)
    app->alphaProc->EndSimulation = true;
    for (unsigned k = 0; k < 7; k++) give(inner, k, 200 + k);
    Quill::AlphaProcessor* p = app->alphaProc;
    if (app->functionInvocationStack.size() != 2 || p->GeneralPurposeRegisters[0] != 200 ||
        p->GeneralPurposeRegisters[29] != 202 || p->ProgramCounter != 0x2004)
      return 5;
    // The stub's routine returns: outer's call, now on top, completes.
    app->functionInvocationStack.pop();
    app->FinishCompletedCalls();
    if (!app->functionInvocationStack.empty() || p->GeneralPurposeRegisters[0] != 100 ||
        p->GeneralPurposeRegisters[29] != 0x29 || p->GeneralPurposeRegisters[26] != 101 || p->ProgramCounter != 0x1004)
      return 6;
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

// A function that calls itself (through a stub): the tag tells its calls
// apart, the innermost call of the thread that started no later than the
// result's wave; a result of no such call goes to the innermost call.
TEST_F(DriverFrameStack, TheTagPicksAmongCallsOfOneFunction) {
  FunctionInfo* f = app->instructions->functions[1];
  struct Case {
    ValueTag tag;
    int frame;  // 0 the outer call (wave 4, thread 0), 1 the inner one (wave 9, thread 0)
  } cases[] = {{ValueTag(4, 0, 0), 0}, {ValueTag(5, 0, 0), 0}, {ValueTag(9, 0, 0), 1}, {ValueTag(12, 0, 0), 1},
               {ValueTag(2, 0, 0), 1}, {ValueTag(9, 3, 0), 1}};
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      auto calls = {Call(0x1000, f, ValueTag(4, 0, 0)), Call(0x2000, f, ValueTag(9, 0, 0))};
      for (const auto& call : calls) {
        app->functionInvocationStack.push(Ref(call.get()));
        app->functionInvocationStack.push(Ref(new SimpleSimulator::FxToAlphaFrame(nullptr, 0)));
      }
      InstructionState* s = m->GetOrAllocateInstructionInstance(f->sinks[1], 0, 0);
      app->CatchFluxionOutput(s, TrellisDataValue::ConstRef(new TrellisDataValue(1, c.tag)));
      int got = -1, n = 0;
      for (const auto& call : calls) {
        if (call->presentReturnValues == 1 && call->returnValues[1].isValid()) got = got == -1 ? n : 9;
        n++;
      }
      return got;
    });
    EXPECT_EQ(r.status, c.frame) << c.tag.ToString() << " " << r.err;
  }
}

TEST_F(DriverFrameStack, SourceRegisterCodes) {
  Quill::AlphaProcessor* p = app->alphaProc;
  p->GeneralPurposeRegisters[16] = 7;
  p->FloatingPointRegisters[1] = 0x4000000000000000ull;
  p->FloatingPointControlRegister = 0x55;
  app->currentTag = ValueTag(-2, 0, 0);
  struct Case {
    int32_t code;
    uint64_t value;
  } cases[] = {{16, 7}, {33, 0x4000000000000000ull}, {66, 0x55}, {71, 0}, {73, 0},
               {78, 0xfffffffffffffffeull}, {80, 0x00000000ffffff01ull}};
  // The values reach the sources as tokens: check them in a child, where the
  // tokens may live.
  for (const Case& c : cases) {
    ChildResult r = RunInChild([&] {
      FunctionInfo f("probe", 0);
      Instruction* src = app->instructions->functions[1]->sources[0];
      int32_t saved = src->regNum;
      src->regNum = c.code;
      f.sources.push_back(src);
      m->SetupApplications();
      app->InvokeFunction(&f);
      src->regNum = saved;
      std::vector<uint64_t> v = m->ValuesTo(0, src->id);
      return v.size() == 1 && v[0] == c.value ? 0 : 9;
    });
    EXPECT_EQ(r.status, 0) << "code " << c.code << ": " << r.err;
  }
  for (auto bad : {std::make_pair(65, "Unimplemented"), std::make_pair(-1, "Illegal register"),
                   std::make_pair(64, "Illegal register\\."), std::make_pair(79, "Illegal register\\.")}) {
    ChildResult r = RunInChild([&] {
      FunctionInfo f("probe", 0);
      Instruction* src = app->instructions->functions[1]->sources[0];
      src->regNum = bad.first;
      f.sources.push_back(src);
      app->InvokeFunction(&f);
      return 0;
    });
    EXPECT_EQ(r.status, 1) << bad.first;
    EXPECT_NE(r.err.find(std::string("]:  ") + (bad.first == 65 ? "Unimplemented" : "Illegal register")),
              std::string::npos)
        << r.err;
  }
}

// A whole run: the routine that a dataflow function calls through a stub
// longjmps back into main, across the dataflow function waiting for it. The
// run ends there, naming the stub, with what the program printed before.
TEST(DriverCalls, ALongjmpOutOfAStubsRoutineEndsTheRunNamingTheStub) {
  ChildResult r = RunInChild([] { return RunMachine({}, Fixture("jumps_stubcall"), {DRIVER_JUMPS_ELF}); });
  EXPECT_NE(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "calling\n") << r.err;
  EXPECT_NE(r.err.find("]:  A return to 0x"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" matches no call, and as a jump (a longjmp) it would cross a dataflow frame, stub helper_stub's "
                       "call of the Alpha routine at 0x"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("Ran out of"), std::string::npos) << r.err;
}

// ---- Trace output of the glider build ------------------------------------------------

namespace {
ChildResult RunTraced(bool suppress, bool force) {
  return RunInChild([=] {
    Flavour::Set(Flavour::GLIDER);
    SimOutput::debugSimpleSimulator = true;
    SimOutput::supressDebugAll = suppress;
    SimOutput::forceDebugAll = force;
    return RunMachine({}, Fixture("stubcall"), {CallsProgram()});
  });
}
}  // namespace

TEST(DriverCalls, GliderTracesCallsReturnsInjectionsAndExecutions) {
  ChildResult r = RunTraced(false, false);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Calling Function  0x"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Returning from    0x"), std::string::npos);
  EXPECT_NE(r.err.find("Injecting ["), std::string::npos);
  EXPECT_EQ(Count(r.err, "RecordInstructionExecution(): "), 50);
  EXPECT_NE(r.err.find("STUB 22 == 22\n"), std::string::npos);
  EXPECT_NE(r.err.find("Setting i=1 0 to "), std::string::npos);
  EXPECT_NE(r.err.find("Blash 78 6\n"), std::string::npos);
  ChildResult quiet = RunTraced(true, false);
  EXPECT_EQ(quiet.err.find("RecordInstructionExecution(): "), std::string::npos);
  EXPECT_EQ(quiet.err.find("Calling Function"), std::string::npos);
  ChildResult forced = RunTraced(true, true);
  EXPECT_EQ(Count(forced.err, "RecordInstructionExecution(): "), 50);
  // The osprey build prints none of them, whatever the switches say.
  ChildResult osprey = RunInChild([] {
    SimOutput::debugSimpleSimulator = true;
    SimOutput::forceDebugAll = true;
    return RunMachine({}, Fixture("stubcall"), {CallsProgram()});
  });
  EXPECT_EQ(osprey.status, 0) << osprey.err;
  EXPECT_EQ(osprey.err.find("RecordInstructionExecution(): "), std::string::npos);
  EXPECT_EQ(osprey.err.find("Calling Function"), std::string::npos);
}

TEST(DriverCalls, RelaxedTerminationLetsALaterResultReplaceAnEarlierOne) {
  ChildResult r = RunInChild([] {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options({{"sim/relaxTerminationConstraints", "true"}}));
    m->Prepare();
    const char* argv[] = {"calls", nullptr};
    const char* env[] = {nullptr};
    if (!m->LoadExecutable(Fixture("calls").c_str(), CallsProgram().c_str(), argv, env)) return 2;
    SimpleSimulator::Application* app = m->applications[0];
    RefCount::Reference<SimpleSimulator::AlphaToFxFrame> frame(
        new SimpleSimulator::AlphaToFxFrame(0x100, app->instructions->functions[1], ValueTag(0, 0, 0), 0));
    app->functionInvocationStack.push(SimpleSimulator::StackFrameRef(frame.get()));
    Instruction* v0Sink = app->instructions->functions[1]->sinks[0];
    InstructionState* s = m->GetOrAllocateInstructionInstance(v0Sink, 0, 0);
    app->CatchFluxionOutput(s, TrellisDataValue::ConstRef(new TrellisDataValue(1, ValueTag(0, 0, 0))));
    app->CatchFluxionOutput(s, TrellisDataValue::ConstRef(new TrellisDataValue(2, ValueTag(0, 0, 0))));
    return frame->presentReturnValues == 2 && frame->returnValues[0]->value == 2 ? 0 : 3;
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- Stub calls, value by value -------------------------------------------------------

TEST(DriverCalls, AStubCallStartsWithItsTwentySecondArgumentAndReturnsEightValues) {
  ChildResult r = RunInChild([] {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options());
    m->Prepare();
    const char* argv[] = {"calls", nullptr};
    const char* env[] = {nullptr};
    if (!m->LoadExecutable(Fixture("stubcall").c_str(), CallsProgram().c_str(), argv, env)) return 2;
    m->SetupApplications();
    SimpleSimulator::Application* app = m->applications[0];
    FunctionCallStub* stub = app->instructions->functionCallStubsByID.at(1);
    auto give = [&](int32_t code, uint64_t value, ThreadID thread) {
      for (Instruction* receive : stub->receives)
        if (receive->regNum == code)
          app->ReceiveStubValue(receive, TrellisValue::Ref(new TrellisDataValue(value, ValueTag(0, thread, 0))));
    };
    auto valueOf = [](int32_t code) -> uint64_t {
      switch (code) {
        case 16: return 5;       // a0
        case 26: return 0x777;   // ra
        case 78: return 9;       // the wave
        case 80: return 0xabc;   // the caller's return token
        default: return 100 + static_cast<uint64_t>(code);
      }
    };
    // 21 of the 22 arguments of thread 0, one of them twice, and some of
    // thread 1: nothing starts.
    for (unsigned i = 0; i < 21; i++) give(SimpleSimulator::functionInputRegs[i], valueOf(SimpleSimulator::functionInputRegs[i]), 0);
    give(16, 5, 0);
    give(80, 0xdef, 1);
    give(16, 6, 1);
    if (m->stubsExecuted != 0 || stub->pendingCalls.size() != 2) return 3;
    // The 22nd (the wave) starts the routine at once; it returns 2 * 5 + 1.
    give(78, 9, 0);
    if (m->stubsExecuted != 1 || stub->pendingCalls.size() != 1) return 4;
    if (!app->functionInvocationStack.empty()) return 5;
    const uint64_t expected[8] = {11, 0x777, valueOf(29), valueOf(30), valueOf(32), valueOf(33), 9, 0xabc};
    for (unsigned i = 0; i < 8; i++) {
      std::vector<uint64_t> v = m->ValuesTo(0, stub->sends[i]->id);
      if (v.size() != 1 || v[0] != expected[i]) {
        printf("send %u got %zu values, first %llu\n", i, v.size(), v.empty() ? 0ull : (unsigned long long)v[0]);
        return 6;
      }
    }
    return 0;
  });
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}
