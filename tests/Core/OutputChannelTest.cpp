// The kernel's text on the program's channels: the STATISTICS block on the
// normal output channel and the trace lines of the glider build.
#include <gtest/gtest.h>

#include "Core/Domain.h"
#include "Core/StatsPrinter.h"
#include "CoreTestSupport.h"
#include "Util/File.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"

using namespace coretest;

namespace {

// The printer binds SimOutput's normal channel when it prints its first block and keeps it, so
// after the channel is switched back, the second block still goes to the file. Text from SimOutput
// and from the printer lands in call order.
TEST(StatsPrinterChannel, BindsTheNormalOutputChannelAtTheFirstBlockAndKeepsOrder) {
  TempPath path;
  File f(true);
  ASSERT_EQ(f.Open(path.path, File::WRITE_FLAGS), File::SUCCESS);
  // The channel in use before the test, put back midway.
  const File saved = SimOutput::out;
  SimOutput::SetPrint(f);
  StatsContainer c;
  Counter n;
  c.AddStat(&n, "n", "", 5);
  StatsPrinter printer;
  SimOutput::Print("before\n");
  printer.Output(&c);
  SimOutput::Print("between\n");
  SimOutput::SetPrint(saved);  // the printer keeps the channel it bound
  printer.Output(&c);
  f.Close();
  const std::string block = "STATISTICS:\nn = 5\nSTATISTICS DONE\n";
  EXPECT_EQ(path.Contents(), "before\n" + block + "between\n" + block);
}

// Sends the trace channel to a temporary file in the glider flavour; the destructor restores the
// flavour, clears the three debug flags and reinstates the old trace channel, so later tests see
// none of this.
class GliderTrace : public ::testing::Test {
 protected:
  GliderTrace() : saved(SimOutput::trace), savedFlavour(Flavour::current) {
    EXPECT_EQ(file.Open(path.path, File::WRITE_FLAGS), File::SUCCESS);
    SimOutput::SetTrace(file);
    Flavour::Set(Flavour::GLIDER);
  }
  ~GliderTrace() override {
    Flavour::Set(savedFlavour);
    SimOutput::debugDomain = SimOutput::debugComponent = SimOutput::debugClockedComponent = false;
    SimOutput::SetTrace(saved);
  }
  std::string Text() {
    // Buffered trace output is flushed first, or the file read back could miss it.
    if (SimOutput::trace.GetFILE()) fflush(SimOutput::trace.GetFILE());
    return path.Contents();
  }
  TempPath path;
  File file{true};
  File saved;
  Flavour::Kind savedFlavour;
};

// A second Schedule for a cycle already pending prints no line, and the cycle header counts two
// pending cycles.
TEST_F(GliderTrace, DomainLines) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  Toy a(&sim, "a");
  SimOutput::debugDomain = true;
  a.Schedule(1);
  a.Schedule(1);  // skipped: no second line
  a.Schedule(3);
  sim.DoCycle();
  EXPECT_EQ(Text(), "Scheduling sim/a @ now + 1\nScheduling sim/a @ now + 3\n==== Cycle 1 ==== Pending 2\n");
}

// Finalize schedules every clocked component one cycle ahead in tree order, including the one
// under a plain Component.
TEST_F(GliderTrace, FinalizeTracesEveryClockedComponentInTreeOrder) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  Toy a(&sim, "a");
  Toy port(&a, "port");
  Component plain(&sim, "plain");
  Toy leaf(&plain, "leaf");
  Toy b(&sim, "b");
  SimOutput::debugDomain = true;
  sim.Finalize();
  EXPECT_EQ(Text(), "Scheduling sim/a @ now + 1\nScheduling sim/a/port @ now + 1\n"
                    "Scheduling sim/plain/leaf @ now + 1\nScheduling sim/b @ now + 1\n");
}

// debugComponent is on while the Toys are added, so both additions are traced; the component named
// "NO NAME" gets an extra line after its own.
TEST_F(GliderTrace, ComponentAndPhaseLines) {
  Domain sim(Options(), "sim");
  sim.Initialize();
  SimOutput::debugComponent = true;
  Toy a(&sim, "a");
  Toy b(&sim, "NO NAME");
  SimOutput::debugClockedComponent = true;
  a.Schedule(1);
  a.onStart = [&] { a.SendMessage(&b, MessageConstRef(new Message())); };
  sim.DoCycle();
  sim.DoCycle();
  const std::string text = Text();
  EXPECT_EQ(text.substr(0, 16), "Adding a to sim\n");
  EXPECT_NE(text.find("Adding NO NAME to sim\n\t 'NO NAME' is a "), std::string::npos);
  EXPECT_NE(text.find("DoStartCycle: sim/a\nCOMPONENT sim/a sending GenericMessage to sim/NO NAME\n"
                      "DoReceive: sim/NO NAME\nDoEndCycle: sim/a\n"),
            std::string::npos)
      << text;
}

// In the osprey flavour nothing reaches the trace file even with debugDomain on.
TEST_F(GliderTrace, OspreyPrintsNoTrace) {
  Flavour::Set(Flavour::OSPREY);
  SimOutput::debugDomain = true;
  Domain sim(Options(), "sim");
  sim.Initialize();
  Toy a(&sim, "a");
  a.Schedule(1);
  sim.DoCycle();
  EXPECT_EQ(Text(), "");
}

}  // namespace
