// Loading applications (the command line's program and the application
// file), native-entry inputs, failed loads and the end-of-run checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "DriverTestMachine.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Util/SimOutput.h"

using namespace drivertest;

namespace {

// Runs the machine on an application file with these lines.
ChildResult RunAppFile(const std::string& text, const std::function<int(TestMachine&)>& after = nullptr) {
  // The whole run happens in a child; the lambda captures text and after by reference, which holds
  // because RunInChild waits for the child before returning.
  return RunInChild([&] {
    // A name of this process's own: the tests may run side by side.
    const std::string name = "driver-test-" + std::to_string(getpid()) + ".apps";
    FILE* f = fopen(name.c_str(), "w");
    fputs(text.c_str(), f);
    fclose(f);
    // atexit takes a plain function pointer, so the handler captures nothing and rebuilds the same
    // pid-based name.
    std::atexit([] { unlink(("driver-test-" + std::to_string(getpid()) + ".apps").c_str()); });
    // No fxFile, so RunMachine loads whatever the "sim/applications" file lists.
    return RunMachine({{"sim/applications", name}}, "", {}, nullptr, after);
  });
}

}  // namespace

TEST(DriverApplicationFile, LoadsEveryLineInOrder) {
  const std::string fx = Fixture("native");
  // Each line gives the Fluxion binary, the executable name and its arguments; the "#" line is a
  // comment and loads nothing.
  ChildResult r = RunAppFile("# two programs\n" + fx + " ignored native 1 2\n" + fx + " x native2 30 12\n",
                             [](TestMachine& m) {
                               // Application ids follow line order (0 then 1), each program runs
                               // its four instructions, and the machine's total is their sum, 8.
                               printf("%zu apps: %d %d, %llu %llu; total %llu\n", m.applications.size(),
                                      m.applications[0]->applicationID, m.applications[1]->applicationID,
                                      static_cast<unsigned long long>(m.applications[0]->totalInstructionsExecuted),
                                      static_cast<unsigned long long>(m.applications[1]->totalInstructionsExecuted),
                                      static_cast<unsigned long long>(m.totalInstructionsExecuted));
                               // The second program's sum reached its sink with asid 1.
                               std::vector<uint64_t> v = m.ValuesTo(1, 3);
                               // 30 + 12 = 42 must be the single value the sink of application 1
                               // received; any other outcome exits with 7, which fails the status
                               // check.
                               return v.size() == 1 && v[0] == 42 ? 0 : 7;
                             });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 apps: 0 1, 4 4; total 8\n");
  // The arguments of both lines must appear in file order ahead of the count of initialized
  // applications.
  EXPECT_NE(r.err.find("native|1|2|native2|30|12|Initialized 2 applications.\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos);
}

TEST(DriverApplicationFile, CommentsOnlyAndAFinalLineWithoutNewlineLoadNothing) {
  // The last line has no newline, and the expected count of 0 shows such a line is not loaded.
  ChildResult r = RunAppFile("# one\n#two\n" + Fixture("native") + " x native 1 2");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Initialized 0 applications.\n"), std::string::npos) << r.err;
}

TEST(DriverApplicationFile, MalformedLinesEndTheRunNamingTheFileAndTheLine) {
  // An empty line, one word, two words and whitespace only: each must end the run with status 1
  // before any application is initialized.
  for (const std::string line : {"", "one", "one two", "  \t "}) {
    // After a comment: the line is the file's second.
    ChildResult r = RunAppFile("# first\n" + line + "\n");
    EXPECT_EQ(r.status, 1) << line;
    const std::size_t at = r.err.find("Malformed line in application spec file driver-test-");
    ASSERT_NE(at, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(".apps: line 2 \"" + line + "\" needs at least three words", at), std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Initialized"), std::string::npos);
  }
}

TEST(DriverApplicationFile, AnApplicationThatDoesNotLoadEndsTheRun) {
  // A blank before "#" makes it a word: "#x" is then a Fluxion binary that
  // does not exist.
  ChildResult r = RunAppFile(" #x y z\n");
  // A load failure ends the run with status 1, and the regression verdict is still printed as
  // FAILED.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Can't open Fluxion binary #x: No such file or directory\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Can't load the application of line \" #x y z\" in application spec file driver-test-"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Regression FAILED"), std::string::npos);
}

TEST(DriverApplicationFile, AMissingFileEndsTheRun) {
  // The file named in the options does not exist; the run ends with status 1 and the system's
  // error text.
  ChildResult r = RunInChild([] { return RunMachine({{"sim/applications", "no-such.apps"}}, "", {}); });
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

TEST(DriverLoadExecutable, FailedLoadsSayWhatFailed) {
  // A missing Fluxion binary, and an Alpha executable that is no executable.
  ChildResult r = RunInChild([] {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options());
    m->Prepare();
    const char* argv[] = {"x", nullptr};
    const char* env[] = {nullptr};
    // Both loads are expected to fail, yet each still adds an entry to applications, hence the
    // expected count of 2.
    bool a = m->LoadExecutable("missing.fx", "x", argv, env);
    // The Fluxion binary exists here; only the executable, /dev/null, cannot be loaded.
    bool b = m->LoadExecutable(Fixture("calls").c_str(), "/dev/null", argv, env);
    return (!a && !b && m->applications.size() == 2) ? 0 : 3;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Can't open Fluxion binary missing.fx: No such file or directory\n"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("Application 0 (Fluxion binary missing.fx, Alpha executable x) failed to load.\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Can't load Alpha executable /dev/null\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Application 1 ("), std::string::npos);
}

TEST(DriverLoadExecutable, NativeEntryInputsAreTheArgumentsAsIntegers) {
  SetUpIsa();
  TestMachine m(Options());
  m.Prepare();
  // argv[0] is not an input; "7" gives 7, "-3" gives its 64-bit two's complement, "x" gives 0, and
  // " 12abc" gives 12, as leading blanks and trailing text are ignored.
  const char* argv[] = {"prog", "7", "-3", "x", " 12abc", nullptr};
  const char* env[] = {nullptr};
  ASSERT_TRUE(m.LoadExecutable(Fixture("native").c_str(), "prog", argv, env));
  SimpleSimulator::Application* a = m.applications[0];
  EXPECT_EQ(a->nativeInputs, (std::vector<uint64_t>{7, 0xfffffffffffffffdull, 0, 12}));
  EXPECT_EQ(a->alphaExecutableFile, "prog");
  EXPECT_EQ(a->fluxionExecutableFile, Fixture("native"));
  // A freshly loaded application starts at tag (0, 0, 0).
  EXPECT_TRUE(a->currentTag.SameAs(ValueTag(0, 0, 0)));
  EXPECT_TRUE(a->canEnterFluxionMode);
  EXPECT_NE(a->memoryInterface, nullptr);
  // Four inputs for two sources: the run ends before anything is injected.
  EXPECT_DEATH(a->StartRunning(), "entry->sources.size\\(\\) == nativeInputs.size\\(\\)");
}

TEST(DriverLoadExecutable, ANativeProgramRunsToItsEnd) {
  ChildResult r = RunInChild([] {
    // 19 + 23 = 42 must reach instruction 3 of application 0 exactly once; otherwise the child
    // exits with 6.
    return RunMachine({}, Fixture("native"), {"native", "19", "23"}, nullptr, [](TestMachine& m) {
      std::vector<uint64_t> sum = m.ValuesTo(0, 3);
      return sum.size() == 1 && sum[0] == 42 ? 0 : 6;
    });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos);
}

TEST(DriverCompletion, AnUnreleasedLoadFailsTheVerdictWithTheDump) {
  ChildResult r = RunInChild([] {
    // beforeRun hands the memory interface a load no instruction sent, so it is still pending when
    // the run ends.
    return RunMachine({}, Fixture("native"), {"native", "1", "2"}, [](TestMachine& m) {
      // A load of wave 2 of thread 0 waits for the waves before it for ever.
      MemoryInterface* mi = m.applications[0]->memoryInterface;
      RefCount::Reference<const TrellisValue> request(
          new LoadRequest(ValueTag(2, 0, 0), MemLink(1, 2, 3, 99), false, 0x10, 64, Instruction::inA, nullptr));
      // The message comes from a null output address, as an injection from outside the dataflow
      // graph.
      mi->Handle(TrellisMessageConstRef(new TrellisMessage(request, OutputAddress(nullptr, 0), InputAddress(mi, 0))));
    });
  });
  // The verdict does not change the exit status: RunMachine returns 0 without afterRun, so the
  // failure shows only in the error text.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find(" items allocated; "), std::string::npos);
  EXPECT_NE(r.err.find("MemoryInterface 1 threads\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("INST      2#0             Add @ line 5"), std::string::npos) << r.err;  // the instances
  // The three failure reasons are joined in one verdict, in this order, each followed by a blank
  // line.
  EXPECT_NE(r.err.find("Regression FAILED: Objects still in use.\n\nValues still in use.\n\nMemory requests remain "
                       "in app native.\n"),
            std::string::npos)
      << r.err;
}

TEST(DriverCompletion, ValuesLeftAreAFailureOnlyUnderStrictTermination) {
  auto leave = [](TestMachine& m) {
    // A value that no instruction ever takes: half of an Add.
    Instruction* add = m.applications[0]->instructions->instructions[2];
    m.InjectValue(TrellisValue::ConstRef(new TrellisDataValue(1, ValueTag(5, 3, 0))), add, Instruction::inA);
  };
  // Under the default (strict) termination rule the leftover value is reported.
  ChildResult strict = RunInChild([&] { return RunMachine({}, Fixture("native"), {"native", "1", "2"}, leave); });
  EXPECT_NE(strict.err.find("Values still in use.\n"), std::string::npos) << strict.err;
  ChildResult relaxed = RunInChild([&] {
    return RunMachine({{"sim/strictTerminationCondition", "false"}}, Fixture("native"), {"native", "1", "2"}, leave);
  });
  // With strictTerminationCondition false the leftover value is not reported, but the objects it
  // keeps alive still are.
  EXPECT_EQ(relaxed.err.find("Values still in use."), std::string::npos);
  EXPECT_NE(relaxed.err.find("Objects still in use."), std::string::npos);
}
