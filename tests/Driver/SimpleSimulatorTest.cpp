// The base simulator: its options and statistics, the accounting of
// executions, the run loop's stop rules, status lines and end of run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <sstream>

#include "Core/CommandLineOption.h"
#include "Core/OptionLimits.h"
#include "DriverTestMachine.h"
#include "Engines/SimulatedAlpha/AlphaProcessor.h"
#include "Trellis/Dataflow/InstructionList.h"
#include "Trellis/Dataflow/InstructionState.h"
#include "Util/SimOutput.h"

using namespace drivertest;

namespace {

// The 29 keys the simulator declares after the domain's own option, in declaration order; the
// spellings ("noProgressThreshhold", "runnningStatPeriod") are the simulator's keys as they stand.
const char* const kOptionOrder[] = {
    "instCount",           "alphaInstCount",       "maxAlphaModeInstructions",
    "cycleCount",          "applications",         "replicateInst",
    "useFrontiers",        "profile",              "waveOrderedScanDepth",
    "profile/input",       "profile/output",       "quickAndDirty",
    "maxOpenWaves",        "noProgressThreshhold", "startDumpingTraceCycle",
    "strictTerminationCondition", "splashCompatibility", "specCompatibility",
    "runnningStatPeriod",  "fullStatsPeriod",      "printDebugCycles",
    "dumpAllStats",        "maxMemoryOrderingQueues", "relaxTerminationConstraints",
    "enableFluxionByDefault", "strictInstructionAccounting", "fastLoads",
    "ignoreWaveOrdering",  "forbidFluxionMode"};

// The statistic of that name, as printed.
std::string StatLine(const StatsContainer& c, const std::string& name) {
  for (const StatsContainer::AbstractStat* st : c.Stats())
    if (st->Name() == name) {
      std::ostringstream os;
      st->Print(os);
      return os.str();
    }
  return "<none>";
}

}  // namespace

TEST(DriverSimpleSimulator, DeclaresTheOptionsInOrderWithTheirDefaults) {
  SetUpIsa();
  TestMachine m(Options());
  const auto& list = m.GlobalOptionList();
  ASSERT_EQ(list.size(), 30u);  // the domain's own option, then ours
  EXPECT_EQ(list[0]->Key(), "-sim/messagesOfInterest");
  for (unsigned i = 0; i < 29; i++) EXPECT_EQ(list[i + 1]->Key(), std::string("-sim/") + kOptionOrder[i]);
  // instCount, cycleCount and startDumpingTraceCycle (entries 0, 3 and 14 of kOptionOrder) default
  // to the largest signed 64-bit value, so by default they never trigger.
  EXPECT_EQ(list[1]->ValueAsString(), "9223372036854775807");
  EXPECT_EQ(list[4]->ValueAsString(), "9223372036854775807");
  EXPECT_EQ(list[15]->ValueAsString(), "9223372036854775807");
  EXPECT_EQ(m.replicateInsts, 64u);
  EXPECT_EQ(m.maxOpenWaves, 10000u);
  EXPECT_EQ(m.noProgressThreshhold, 20000u);
  EXPECT_EQ(m.periodSize, 10000u);
  EXPECT_EQ(m.fullStatsPeriod, 10000000u);
  EXPECT_TRUE(m.useFrontierMemoryOrdering && m.strictTerminationCondition && m.enableFluxionByDefault &&
              m.strictInstructionAccounting && m.fastLoads);
  EXPECT_FALSE(m.generateProfile || m.quickAndDirty || m.forbidFluxionMode || m.relaxTerminationConstraints);
  EXPECT_TRUE(m.decoupleStores);
}

TEST(DriverSimpleSimulator, OptionsWithoutEffectAreAcceptedAndGiven) {
  SetUpIsa();
  OptionSet o = Options({{"sim/profile/input", "p.txt"}, {"sim/specCompatibility", "true"},
                         {"sim/dumpAllStats", "true"}, {"sim/cycleCount", "12"}, {"sim/replicateInst", "128"}});
  TestMachine m(o);
  // Each of these options must be marked used, and their values must still reach the fields
  // checked below.
  for (const char* key : {"-sim/profile/input", "-sim/specCompatibility", "-sim/dumpAllStats", "-sim/cycleCount"})
    EXPECT_TRUE(m.Options().options.at(key).Used()) << key;
  EXPECT_EQ(m.profileInputFileName, "p.txt");
  EXPECT_TRUE(m.specCompatibility && m.dumpAllStats);
  // cycleCount 12 lands in maxCyclesToExecute.
  EXPECT_EQ(m.maxCyclesToExecute, 12u);
  EXPECT_EQ(m.replicateInsts, 128u);
}

TEST(DriverSimpleSimulator, RegistersTheStatisticsInOrder) {
  SetUpIsa();
  // The static counters are set to nonzero values first, so the checks below prove that
  // constructing the machine zeroes them.
  TrellisDataValue::liveValues = 5;
  InstructionState::matchInvocations = 7;
  InstructionList::_hostCyclesInGetInstructionInstance = 9;
  Quill::AlphaProcessor::hostCyclesElapsedInAlphaMode = 11;
  TestMachine m(Options());
  EXPECT_EQ(TrellisDataValue::liveValues, 0u);
  EXPECT_EQ(InstructionState::matchInvocations, 0u);
  EXPECT_EQ(InstructionList::_hostCyclesInGetInstructionInstance, 0u);
  EXPECT_EQ(Quill::AlphaProcessor::hostCyclesElapsedInAlphaMode, 0u);

  std::vector<std::string> names;
  for (const StatsContainer::AbstractStat* s : m.Stats()) names.push_back(s->Name());
  // Indices pin the layout: 39 to 76 hold the per-class instCount entries, 77 onward the ratios,
  // up to 152 the "_pc" entries, and 153 to 175 the allocation trackers.
  ASSERT_EQ(names.size(), 179u);  // (the domain's "Cycles" comes with Initialize)
  EXPECT_EQ(names[0], "fastLoadsExecuted");
  EXPECT_EQ(names[7], "liveValues");
  EXPECT_EQ(names[38], "hostCyclesElapsedInFluxionMode");
  EXPECT_EQ(names[39], "instCount/ALPHA");
  EXPECT_EQ(names[76], "instCount/UNUSED");
  EXPECT_EQ(names[77], "instCount/ALPHA_ratio");
  EXPECT_EQ(names[152], "instCount/UNUSED_pc");
  EXPECT_EQ(names[153], "AllocationTracker<Message>::liveInstances");
  EXPECT_EQ(names[175], "AllocationTracker<CompareAndSwapRequest>::liveInstances");
  EXPECT_EQ(names[178], "alphaModeFunctionCalls");
  m.UpdateNames();
  // The user, directory and command line come from the facts that Options() stores, and are read
  // only once UpdateNames runs.
  EXPECT_EQ(StatLine(m, "userName"), "sim/userName = tester");
  EXPECT_EQ(StatLine(m, "cwd"), "sim/cwd = /somewhere");
  EXPECT_EQ(StatLine(m, "commandLine"), "sim/commandLine = test command line");
}

TEST(DriverSimpleSimulator, MissingUserAndDirectoryReadAsEmpty) {
  SetUpIsa();
  OptionSet o;
  // An option set holding only the command line: user name and working directory read as empty
  // strings.
  o.AddOption("_COMMAND_LINE", "x");
  TestMachine m(o);
  EXPECT_EQ(m.userName, "");
  EXPECT_EQ(m.cwd, "");
}

// One application with the native program, for accounting and instances.
class DriverLoadedMachine : public testing::Test {
 protected:
  // SetupApplications runs after the load so that elements has one processing element per
  // instruction of the native program.
  void SetUp() override {
    SetUpIsa();
    m = new TestMachine(Options({{"sim/replicateInst", "64"}}));
    m->Prepare();
    const char* argv[] = {"native", "1", "2", nullptr};
    const char* env[] = {nullptr};
    ASSERT_TRUE(m->LoadExecutable(Fixture("native").c_str(), "native", argv, env));
    m->SetupApplications();
  }
  InstructionList* List() { return m->applications[0]->instructions; }
  TestMachine* m;
};

TEST_F(DriverLoadedMachine, RecordInstructionExecutionCountsEveryClassAndThread) {
  Instruction* add = List()->instructions[2];  // Add: FLUXION INTEGER
  // Two instances of the same Add: instance 0 and instance 5, the latter marked as thread 5.
  InstructionState* s0 = m->GetOrAllocateInstructionInstance(add, 0, 0);
  InstructionState* s5 = m->GetOrAllocateInstructionInstance(add, 0, 5);
  s5->thread = 5;
  m->CurrentCycle = 40;
  // Three executions in cycle 40 add 3 to the totals and to each class the Add belongs to, and two
  // distinct threads (0 and 5) appear this cycle.
  m->RecordInstructionExecution(s0, 0);
  m->RecordInstructionExecution(s0, 0);
  m->RecordInstructionExecution(s5, 0);
  EXPECT_EQ(m->totalInstructionsExecuted, 3u);
  EXPECT_EQ(m->totalAlphaInstructionsExecuted, 0u);  // native, no extra instructions
  EXPECT_EQ(m->perClassInstructionCounts[2], 3u);    // FLUXION
  EXPECT_EQ(m->perClassInstructionCounts[4], 3u);    // INTEGER
  EXPECT_EQ(m->perClassInstructionCounts[1], 0u);
  EXPECT_EQ(m->threadsThisCycle.size(), 2u);
  EXPECT_EQ(m->lastInstructionExecutionCycle, 40u);
  EXPECT_EQ(m->applications[0]->totalInstructionsExecuted, 3u);
  EXPECT_EQ(m->applications[0]->lastTouchedCycle, 40u);
  // With 3 extra instructions a single execution adds 3 to the Alpha count; the value is restored
  // afterwards so later executions count as native.
  add->extraInstructions = 3;
  m->RecordInstructionExecution(s0, 0);
  EXPECT_EQ(m->totalAlphaInstructionsExecuted, 3u);
  add->extraInstructions = 0;
}

TEST_F(DriverLoadedMachine, ComputeDerivesTheQuotients) {
  // With every count at zero, each quotient is 0/0 and comes out NaN.
  m->Compute();
  EXPECT_TRUE(std::isnan(m->ipc) && std::isnan(m->aipc));
  EXPECT_TRUE(std::isnan(m->perClassInstructionFractions[2]) && std::isnan(m->perClassInstructionPerCycle[2]));
  m->perClassInstructionCounts[29] = 54;
  m->totalAlphaInstructionsExecuted = 1000;
  m->totalInstructionsExecuted = 200;
  m->perClassInstructionCounts[4] = 50;
  m->lastInstructionExecutionCycle = 100;
  // The cycle divisor is lastInstructionExecutionCycle: ipc = 200 / 100 = 2, aipc = 1000 / 100 =
  // 10, class 4's fraction = 50 / 200 = 0.25 and its per-cycle rate = 50 / 100 = 0.5.
  m->Compute();
  EXPECT_FLOAT_EQ(m->alphaInstsPerFunctionCall, 500.0f);
  EXPECT_FLOAT_EQ(m->ipc, 2.0f);
  EXPECT_FLOAT_EQ(m->aipc, 10.0f);
  EXPECT_FLOAT_EQ(m->perClassInstructionFractions[4], 0.25f);
  EXPECT_FLOAT_EQ(m->perClassInstructionPerCycle[4], 0.5f);
}

TEST_F(DriverLoadedMachine, InstanceNumbersAreMaskedWithReplicateInst) {
  Instruction* add = List()->instructions[2];
  // With 64 replicas, instances 3 and 67 (67 = 64 + 3) share one instance.
  EXPECT_EQ(m->GetOrAllocateInstructionInstance(add, 0, 3), m->GetOrAllocateInstructionInstance(add, 0, 67));
  m->replicateInsts = 128;
  // With 128, 67 stays 67, so the two instances differ.
  EXPECT_NE(m->GetOrAllocateInstructionInstance(add, 0, 3), m->GetOrAllocateInstructionInstance(add, 0, 67));
  m->replicateInsts = 0;  // every thread its own instance
  // Zero applies no mask: 1000 and 1064 are two instances; 64 is restored afterwards for the rest
  // of the fixture.
  EXPECT_NE(m->GetOrAllocateInstructionInstance(add, 0, 1000), m->GetOrAllocateInstructionInstance(add, 0, 1064));
  m->replicateInsts = 64;
}

// These make tokens, which would outlive the test in this process (and make
// later runs' completion checks fail): they run in a child.
TEST_F(DriverLoadedMachine, AnAsidThatNamesNoApplicationEndsTheRun) {
  Instruction* add = List()->instructions[2];
  // The asid argument 3 exceeds the single loaded application.
  EXPECT_DEATH(m->GetOrAllocateInstructionInstance(add, 3, 0), "names application 3; only 1 applications");
  // The tag's third number is the application, as the expected message shows; 7 and -1 are both
  // rejected, so negative asids are caught as well.
  EXPECT_DEATH(
      {
        TrellisValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, 7)));
        m->InjectValue(v, add, Instruction::inA);
      },
      "names application 7");
  EXPECT_DEATH(
      {
        TrellisDataValue::ConstRef v(new TrellisDataValue(1, ValueTag(0, 0, -1)));
        m->CatchFluxionOutput(nullptr, v);
      },
      "names application -1");
}

TEST_F(DriverLoadedMachine, InjectValueCreatesTheInstanceOnceAndDeliversAtOnce) {
  // Return codes 2 to 6 name the step that failed; 0 means every check held.
  ChildResult r = RunInChild([this] {
    Instruction* add = List()->instructions[2];
    TrellisValue::ConstRef a(new TrellisDataValue(5, ValueTag(3, 2, 0)));
    TrellisValue::ConstRef b(new TrellisDataValue(6, ValueTag(3, 2, 0)));
    // No instance exists before the first value, the first InjectValue creates it, and the second
    // finds the same one.
    if (m->GetInstructionInstance(add, 0, 2) != nullptr) return 2;
    m->InjectValue(a, add, Instruction::inA);
    InstructionState* s = m->GetInstructionInstance(add, 0, 2);
    if (s == nullptr) return 3;
    m->InjectValue(b, add, Instruction::inB);
    if (m->GetInstructionInstance(add, 0, 2) != s) return 4;
    const auto& d = m->interconnect->delivered;
    // The second delivery is the inB operand (input 1), sent from outside, counted for latency,
    // tagged (3, 2, 0), and carrying 6.
    if (d.size() != 2 || d[1].dst != s || d[1].input != 1 || !d[1].fromOutside || !d[1].latencyCounted ||
        !d[1].tag.SameAs(ValueTag(3, 2, 0)) || d[1].value != 6)
      return 5;
    return m->messagesSentCount == 2 ? 0 : 6;
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

// ---- The run loop ------------------------------------------------------------------

namespace {
// A clocked component that keeps itself scheduled until a given cycle.
class Busy : public ClockedComponent {
 public:
  Busy(Component* parent, Cycle until) : ClockedComponent(parent, "busy"), until(until) {}
  // It records every cycle it runs and reschedules itself one cycle on while CurrentCycle is below
  // until, so its last run is in cycle until.
  bool DoStartCycle() override {
    ran.push_back(GetDomain()->CurrentCycle);
    if (GetDomain()->CurrentCycle < until) Schedule(1);
    return true;
  }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  Cycle until;
  std::vector<Cycle> ran;
};
}  // namespace

TEST(DriverSimulationLoop, EndsSevenIdleCyclesAfterTheLastWorkAndResets) {
  ChildResult r = RunInChild([] {
    return RunMachine({}, Fixture("native"), {"native", "1", "2"}, nullptr, [](TestMachine& m) {
      // Work stops in cycle 2 or so (the two sources and the add fire at
      // once); the loop goes on for seven idle cycles.
      printf("cycle %llu early %d resets %d/%d\n", static_cast<unsigned long long>(m.CurrentCycle),
             m.stoppingEarly, m.storeBufferResets, m.interconnect->resets);
      printf("executed %llu\n", static_cast<unsigned long long>(m.totalInstructionsExecuted));
      return 0;
    });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // A run that ends on its own is not early and resets the store buffers and the interconnect once
  // each.
  EXPECT_NE(r.out.find("early 0 resets 1/1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("executed 4"), std::string::npos) << r.out;  // two sources, Add, sink
  EXPECT_EQ(Count(r.err, "STATISTICS:\n"), 2);  // before the first cycle and at the end
  EXPECT_NE(r.err.find("sim/instCount/INTEGER = 1\n"), std::string::npos);
  EXPECT_NE(r.err.find("sim/totalInstructionsExecuted = 4\n"), std::string::npos);
  // 18 characters is exactly "Regression PASSED\n", so the verdict must be the last thing written.
  EXPECT_EQ(r.err.substr(r.err.size() - 18), "Regression PASSED\n");
}

TEST(DriverSimulationLoop, IdleCountRestartsWhenWorkComesBack) {
  ChildResult r = RunInChild([] {
    Busy* busy = nullptr;
    return RunMachine({}, Fixture("native"), {"native", "1", "2"},
                      [&](TestMachine& m) {
                        // Busy is added after loading and first runs in cycle 1, keeping the
                        // domain active up to cycle 20.
                        busy = MakeChild<Busy>(&m, 20);
                        m.ScheduleComponent(busy, 1);
                      },
                      [&](TestMachine& m) {
                        // Busy runs to cycle 20; the seventh idle end is that of cycle 26.
                        return m.CurrentCycle == 27 && busy->ran.back() == 20 ? 0 : 3;
                      });
  });
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(DriverSimulationLoop, CycleCountStopsEarlyWithoutReset) {
  ChildResult r = RunInChild([] {
    // Busy would run to cycle 1000; cycleCount 12 cuts the run short, leaving CurrentCycle at 13,
    // marking it early, and doing no reset.
    return RunMachine({{"sim/cycleCount", "12"}}, Fixture("native"), {"native", "1", "2"},
                      [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); },
                      [](TestMachine& m) {
                        printf("cycle %llu early %d resets %d\n", static_cast<unsigned long long>(m.CurrentCycle),
                               m.stoppingEarly, m.storeBufferResets);
                        return 0;
                      });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "cycle 13 early 1 resets 0\n");
  EXPECT_NE(r.err.find("sim/Cycles = 13\n"), std::string::npos);
}

TEST(DriverSimulationLoop, InstCountStopsInTheCycleThatReachesIt) {
  ChildResult r = RunInChild([] {
    // Busy keeps the run going, so only instCount 2 can stop it.
    return RunMachine({{"sim/instCount", "2"}}, Fixture("native"), {"native", "1", "2"},
                      [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); },
                      [](TestMachine& m) {
                        printf("executed %llu early %d\n", static_cast<unsigned long long>(m.totalInstructionsExecuted),
                               m.stoppingEarly);
                        return 0;
                      });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // The two sources fire in one cycle; the stop comes at its end.
  EXPECT_EQ(r.out, "executed 2 early 1\n");
}

// A true live lock: a component runs every cycle and no instruction ever
// completes. The no-progress rule stops it and the run fails, naming the
// rule and its option, whatever strictTerminationCondition says.
TEST(DriverSimulationLoop, LiveLockStopsAfterTheThresholdAndFailsTheRun) {
  // The outcome must be the same under both termination settings.
  for (const char* strict : {"true", "false"}) {
    // With no status line the no-progress count runs only while no instruction
    // at all has completed: an application file of comments loads nothing.
    ChildResult r = RunInChild([strict] {
      const std::string name = "livelock-" + std::to_string(getpid()) + ".apps";
      FILE* f = fopen(name.c_str(), "w");
      fputs("# nothing\n", f);
      fclose(f);
      // Threshold 5 with no status lines: six cycles without a completed instruction exceed it, so
      // the run stops with CurrentCycle at 7 and diedLiveLocked 1.
      return RunMachine({{"sim/noProgressThreshhold", "5"}, {"sim/runnningStatPeriod", "0"},
                         {"sim/strictTerminationCondition", strict}, {"sim/applications", name}},
                        "", {}, [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); },
                        [](TestMachine& m) {
                          printf("cycle %llu locked %llu early %d\n", static_cast<unsigned long long>(m.CurrentCycle),
                                 static_cast<unsigned long long>(m.diedLiveLocked), m.stoppingEarly);
                          // The file is removed in afterRun, since the child leaves through _exit.
                          unlink(("livelock-" + std::to_string(getpid()) + ".apps").c_str());
                          return 0;
                        });
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "cycle 7 locked 1 early 1\n") << strict;
    EXPECT_NE(r.err.find("Initialized 0 applications.\n"), std::string::npos);
    EXPECT_NE(r.err.find("sim/diedLiveLocked = 1\n"), std::string::npos);
    EXPECT_NE(r.err.find("Regression FAILED: The no-progress watch stopped the run: no instruction completed in 6 "
                         "cycles, more than -sim/noProgressThreshhold 5\n"),
              std::string::npos)
        << strict << ": " << r.err;
    EXPECT_EQ(r.err.find("Regression PASSED"), std::string::npos) << strict;
  }
}

namespace {
// A component whose option is a delay that the domain schedules.
class Waiting : public Component {
 public:
  // The schedule delay is declared twice under one key, which checks that the warning appears only
  // once.
  Waiting(Component* parent, uint64_t delay) : Component(parent, "waiting") {
    OptionLimits::RequireScheduleDelay(this, "waitDelay", delay);
    OptionLimits::RequireScheduleDelay(this, "waitDelay", delay);
    // A route delay of 5 is within a window of 5, and a watchdog's bound is not checked against
    // the window.
    OptionLimits::RequireRouteDelay(this, "hopDelay", 5);
    OptionLimits::RequireScheduleBound(this, "watchdog", delay);
  }
};
}  // namespace

// A configured delay longer than the no-progress window would have the run
// stopped as live-locked: a warning at start-up names both options, once.
TEST(DriverSimulationLoop, ADelayLongerThanTheWindowIsWarnedOfAtStartUp) {
  // A delay of 5 equals the threshold and is not warned of; 6 exceeds it and gives exactly one
  // warning.
  for (const uint64_t delay : {5u, 6u}) {
    ChildResult r = RunInChild([delay] {
      return RunMachine({{"sim/noProgressThreshhold", "5"}, {"sim/cycleCount", "3"}}, Fixture("native"),
                        {"native", "1", "2"}, [delay](TestMachine& m) { MakeChild<Waiting>(&m, delay); });
    });
    EXPECT_EQ(r.status, 0) << r.err;
    const char* warning =
        "]:  -sim/waiting/waitDelay 6 is longer than the no-progress window, -sim/noProgressThreshhold 5 cycles: a "
        "run that waits on it is stopped as live-locked unless -sim/noProgressThreshhold is raised above it\n";
    EXPECT_EQ(Count(r.err, warning), delay == 6 ? 1 : 0) << r.err;
    // The route delay is within the window; a watchdog's bound is no wait.
    EXPECT_EQ(Count(r.err, "longer than the no-progress window"), delay == 6 ? 1 : 0) << r.err;
  }
}

TEST(DriverSimulationLoop, StatusLinesComeAtTheirPeriod) {
  ChildResult r = RunInChild([] {
    // Period 10 with 35 cycles gives three status lines, at cycles 11, 20 and 30.
    return RunMachine({{"sim/runnningStatPeriod", "10"}, {"sim/cycleCount", "35"}}, Fixture("native"),
                      {"native", "1", "2"}, [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Count(r.err, "total completed instructions"), 3) << r.err;
  // The first period saw all four completions: 4 / 10 cycles = 0.40 ipc, both in total and for the
  // period.
  EXPECT_NE(r.err.find("cycle 11 total completed instructions 4 this period 4 ipc total 0.40 ipc this period "
                       "0.40; aipc 0.00 1 pending;"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("cycle 20 total completed instructions 4 this period 0 "), std::string::npos);
  EXPECT_NE(r.err.find("cycle 30 total completed instructions 4 this period 0 "), std::string::npos);
  // Each status line also reports the live allocations, so that text appears once per status line.
  EXPECT_EQ(Count(r.err, " items allocated; "), 3);
}

TEST(DriverSimulationLoop, FullStatsPeriodZeroPrintsNoPeriodicBlocks) {
  ChildResult r = RunInChild([] {
    return RunMachine({{"sim/fullStatsPeriod", "0"}, {"sim/cycleCount", "20"}}, Fixture("native"),
                      {"native", "1", "2"}, [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  // Period 0 prints a notice and only the two standing blocks: the one before the first cycle and
  // the one at the end.
  EXPECT_NE(r.err.find("fullStatsPeriod is 0: no periodic statistics are printed"), std::string::npos);
  EXPECT_EQ(Count(r.err, "STATISTICS:\n"), 2);
  ChildResult r5 = RunInChild([] {
    return RunMachine({{"sim/fullStatsPeriod", "5"}, {"sim/cycleCount", "20"}}, Fixture("native"),
                      {"native", "1", "2"}, [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); });
  });
  // Period 5 over 20 cycles adds four blocks to those two.
  EXPECT_EQ(Count(r5.err, "STATISTICS:\n"), 2 + 4);  // cycles 5, 10, 15, 20 as CurrentCycle after a cycle
}

TEST(DriverSimulationLoop, QuickAndDirtyKeepsOnlyTheFirstBlock) {
  ChildResult r = RunInChild(
      [] { return RunMachine({{"sim/quickAndDirty", "true"}}, Fixture("native"), {"native", "1", "2"}); });
  EXPECT_EQ(r.status, 0) << r.err;
  // Only the block before the first cycle is printed, and the run still passes.
  EXPECT_EQ(Count(r.err, "STATISTICS:\n"), 1);
  EXPECT_NE(r.err.find("Regression PASSED"), std::string::npos);
}

TEST(DriverSimulationLoop, StartDumpingTraceCycleForcesDebugFromThatCycle) {
  ChildResult r = RunInChild([] {
    return RunMachine({{"sim/startDumpingTraceCycle", "6"}, {"sim/cycleCount", "9"}}, Fixture("native"),
                      {"native", "1", "2"},
                      [](TestMachine& m) { m.ScheduleComponent(MakeChild<Busy>(&m, 1000), 1); },
                      [](TestMachine&) { return SimOutput::forceDebugAll ? 0 : 4; });
  });
  EXPECT_EQ(r.status, 0) << r.err;
  ChildResult never = RunInChild([] {
    return RunMachine({{"sim/startDumpingTraceCycle", "1"}, {"sim/cycleCount", "9"}}, Fixture("native"),
                      {"native", "1", "2"}, nullptr, [](TestMachine&) { return SimOutput::forceDebugAll ? 4 : 0; });
  });
  EXPECT_EQ(never.status, 0) << never.err;
}

TEST(DriverSimulationLoop, PrintDebugCyclesOpensTheDebugGateInThoseCyclesOnly) {
  SetUpIsa();
  TestMachine m(Options({{"sim/printDebugCycles", "5-7"}}));
  std::string open;
  // Cycles 1 to 9 are set one at a time; the gate is open only in 5, 6 and 7, giving "----+++--".
  for (Cycle c = 1; c <= 9; c++) {
    m.CurrentCycle = c;
    m.SetPerCycleDebugging();
    open += SimOutput::supressDebugAll ? "-" : "+";
  }
  EXPECT_EQ(open, "----+++--");
  // supressDebugAll is a process-wide flag, so it is cleared before the next machine and again at
  // the end.
  SimOutput::supressDebugAll = false;
  TestMachine empty(Options());
  SimOutput::supressDebugAll = true;
  // Without printDebugCycles the call leaves the flag as it found it.
  empty.SetPerCycleDebugging();
  EXPECT_TRUE(SimOutput::supressDebugAll);
  SimOutput::supressDebugAll = false;
}

TEST(DriverSimulationLoop, DumpReadyComponentsHeadsOnlyTheCyclesThatHoldAComponentAndEmptiesTheSchedule) {
  ChildResult r = RunInChild([] {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options());
    m->Prepare();
    // An empty schedule prints nothing; "[empty]" goes to standard output, so standard error must
    // hold only the three headings.
    m->DumpReadyComponents();
    printf("[%s]", "empty");
    // Delays 0, 3 and 100000 from cycle 1 give the headings 1, 4 and 100001.
    m->ScheduleComponent(MakeChild<Busy>(m, 0), 0);
    m->ScheduleComponent(MakeChild<Busy>(m, 0), 3);
    // Far beyond the near-future ring: no heading for the empty cycles between.
    m->ScheduleComponent(MakeChild<Busy>(m, 0), 100000);
    m->DumpReadyComponents();
    // The dump also removes every entry, so the schedule must be empty afterwards.
    return m->GetSchedule().GetSize() == 0 ? 0 : 5;
  });
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "Cycle = 1\n   busy\nCycle = 4\n   busy\nCycle = 100001\n   busy\n");
}

TEST(DriverSimulationLoop, ProfilingWithoutAFileNameEndsTheRunInFinish) {
  ChildResult r = RunInChild([] {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options({{"sim/profile", "true"}}));
    m->Prepare();
    // Setting currentSimulator before Finish is what differs from the crash test below, which
    // prints no statistics.
    m->currentSimulator = m;
    m->Finish();
    return 0;
  });
  // Profiling with no output file name ends the run in Finish with status 1 and a FAILED verdict.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot generate profile without filename to which to write results "
                       "(-sim/profile/output)"),
            std::string::npos);
  EXPECT_NE(r.err.find("STATISTICS:"), std::string::npos);  // the crash callback, while running
  EXPECT_NE(r.err.find("Regression FAILED"), std::string::npos);
}

TEST(DriverSimulationLoop, ACrashBeforeTheRunPrintsNoStatistics) {
  // The explicit int return type is needed because the body ends in SIM_CRASH and has no return
  // statement.
  ChildResult r = RunInChild([]() -> int {
    SetUpIsa();
    TestMachine* m = new TestMachine(Options());
    m->Prepare();
    SIM_CRASH("stop here");
  });
  // The crash gives status 1, and since it comes before any run, no statistics block is printed.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.find("STATISTICS:"), std::string::npos);
  EXPECT_NE(r.err.find("stop here"), std::string::npos);
}
