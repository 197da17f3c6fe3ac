/*
 * Tests the memory interface through a recording subclass built on a test simulator: requests are
 * sent in wrapped messages to Handle, and what became ready is read back with
 * ConsumeReadyOperation as short labels. The tests cover the state kept per thread (thread 0
 * exists from the start, CreateThread replaces a thread's state, and Reset leaves one fresh
 * thread-0 state). They also cover which waves IsOpenWave lets through for each bound and last
 * finished wave, which kinds RequestCanFire admits, when a dead thread's state is dropped, and
 * when debug traces are printed. CreateThread writes a line to stdout, so callers capture it.
 */
#include "Trellis/Memory/MemoryInterface.h"

#include <gtest/gtest.h>

#include <string>

#include "MemoryTestSupport.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"

namespace {

using namespace memtest;

// Each test gets its own simulator and interface; sim is declared before mi, so it is constructed
// first and &sim is usable in the initialiser of mi.
struct MemoryInterfaceTest : ::testing::Test {
  MemoryInterfaceTest() : mi(MakeChild<RecordingInterface>(&sim)) {}
  // Empties the ready list in order, joining the Label of each request with single spaces; the
  // loop stops at the first invalid reference, and an empty list gives an empty string.
  std::string Drain() {
    std::string out;
    for (auto r = mi->ConsumeReadyOperation(); r.isValid(); r = mi->ConsumeReadyOperation())
      out += (out.empty() ? "" : " ") + Label(*r);
    return out;
  }
  // Delivers a request as the simulator would, in a message addressed to input 0 of mi, so Handle
  // sees the same shape of message as in a run.
  void Send(TrellisMemoryRequest* r) { mi->Handle(Wrap(TrellisValue::ConstRef(r), mi)); }
  TestSimulator sim;
  RecordingInterface* mi;
};

// The text ToString prints for a fresh thread-0 state, shared by every test that expects one.
const char kThread0Text[] =
    "Thread 0\n"
    "CurrentWave             : 0\n"
    "walkerLogicalTime       : 1\n"
    "frontier                : 0\n"
    "ExpectingOpAtCurrentTime: TRUE\n"
    "\n";

TEST_F(MemoryInterfaceTest, StartsWithThreadZeroAndPrintsIt) {
  EXPECT_EQ(mi->Class(), 8u);
  EXPECT_TRUE(mi->IsA(9));
  // With no option set, thread 0's wave bound is 10000.
  EXPECT_EQ(mi->allowedWave.at(0), 10000);
  std::string s;
  EXPECT_EQ(std::string(mi->ToString(s)),
            std::string("MemoryInterface 1 threads\n===================================\n") + kThread0Text + "\n");
}

TEST_F(MemoryInterfaceTest, ResetLeavesOneFreshThread) {
  // CreateThread prints a line; capturing stdout keeps it out of the test output.
  testing::internal::CaptureStdout();
  mi->CreateThread(3, 5);
  testing::internal::GetCapturedStdout();
  // This ordered load has link.prev 1, so it waits in thread 0's state, while the unordered load
  // after it goes to the ready list; Reset therefore has both places to empty.
  Send(new LoadRequest(ValueTag(0, 0, 0), MemLink(1, 2, 3, 99), false, 0x10, 64, Instruction::inA, nullptr));
  Send(new UnorderedLoadRequest(ValueTag(0, 0, 0), false, 0x10, 64, Instruction::inA, nullptr));
  mi->allowedWave[0] = 77;
  mi->Reset();
  EXPECT_EQ(mi->threadInterfaces.size(), 1u);
  EXPECT_EQ(mi->threadInterfaces.at(0)->currentWave, 0);
  EXPECT_TRUE(mi->threadInterfaces.at(0)->requests.empty());
  EXPECT_FALSE(mi->MessagesRemain());
  EXPECT_FALSE(mi->ConsumeReadyOperation().isValid());
  EXPECT_EQ(mi->allowedWave.at(0), 77);  // Reset keeps the wave bounds
  std::string s;
  EXPECT_EQ(std::string(mi->ToString(s)),
            std::string("MemoryInterface 1 threads\n===================================\n") + kThread0Text + "\n");
}

TEST_F(MemoryInterfaceTest, CreateThreadPrintsAndReplaces) {
  sim.maxOpenWaves = 0x100000005ull;  // cut to its low 32 bits in allowedWave
  testing::internal::CaptureStdout();
  EXPECT_EQ(mi->CreateThread(7, 2), 7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Creating thread 7\n");
  EXPECT_EQ(mi->allowedWave.at(7), 5);
  // The load is held in thread 7's state: replacing that state with a second CreateThread drops
  // it, so MessagesRemain goes back to false and the thread count stays at two.
  Send(new LoadRequest(ValueTag(2, 7, 0), MemLink(1, 2, 3, 99), false, 0x10, 64, Instruction::inA, nullptr));
  EXPECT_TRUE(mi->MessagesRemain());
  EXPECT_EQ(mi->threadInterfaces.at(7)->owner, mi);
  testing::internal::CaptureStdout();
  mi->CreateThread(7, 0);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(mi->threadInterfaces.at(7)->requests.empty());
  EXPECT_FALSE(mi->MessagesRemain());
  std::string s;
  EXPECT_EQ(std::string(mi->ToString(s)).substr(0, 26), "MemoryInterface 2 threads\n");
}

TEST_F(MemoryInterfaceTest, ReadyListRoutingAndOrder) {
  // Thread 9 has no state: creations and the unordered kinds still pass.
  Send(new ThreadCreateRequest(ValueTag(0, 9, 0), MemLink(0, 4, 0, 0), 0, 9, Instruction::inA));
  Send(new UnorderedStoreFullRequest(ValueTag(1, 9, 0), true, 64, 0x20, 1, Instruction::inA));
  EXPECT_TRUE(mi->MessagesRemain());  // only the ready list holds requests
  Send(new UnorderedLoadRequest(ValueTag(2, 9, 0), false, 0x20, 64, Instruction::inA, nullptr));
  // Ready requests leave in arrival order; the unordered kinds carry a zero link, hence the .0 in
  // their labels, while the creation shows its own link.cur of 4.
  EXPECT_EQ(Drain(), "R0.4 V1.0 U2.0");
  EXPECT_FALSE(mi->ConsumeReadyOperation().isValid());
  EXPECT_FALSE(mi->MessagesRemain());
}

// A wave is open when it is not negative and lies below lastFinishedWave plus the bound; the fresh
// state behaves as if -1 were finished, so -1 + 10000 = 9999 closes wave 9999, and after
// lastFinishedWave = 5 the limit is 10005. A thread with no state lets every wave through.
TEST_F(MemoryInterfaceTest, OpenWaves) {
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(123456, 4, 0)));  // no state
  ThreadMemoryInterface& t = *mi->threadInterfaces.at(0);
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(0, 0, 0)));
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(9998, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(9999, 0, 0)));
  t.lastFinishedWave = 5;
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(10004, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(10005, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(-1, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(-100000, 0, 0)));
}

// A bound past every wave opens every wave at or after the last finished
// one, whatever that is: the sum never wraps to a bound below it (an option
// file's -1 is 2^64 - 1), and a negative wave stays closed.
TEST_F(MemoryInterfaceTest, ABoundPastEveryWaveOpensThemAll) {
  ThreadMemoryInterface& t = *mi->threadInterfaces.at(0);
  // Each bound of 2^32 or more, up to the largest uint64_t, is tried with last finished waves from
  // -1 to one below the largest int32 wave, and the largest wave must stay open in every pair.
  for (uint64_t bound : {~uint64_t(0), ~uint64_t(0) - 1, uint64_t(1) << 63, uint64_t(1) << 32}) {
    sim.maxOpenWaves = bound;
    for (Wave last : {-1, 0, 1, 5, 2147483646}) {
      t.lastFinishedWave = last;
      // Twice: once judged afresh, once through the state kept for the thread.
      for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(mi->IsOpenWave(ValueTag(0, 0, 0))) << bound << " " << last;
        EXPECT_TRUE(mi->IsOpenWave(ValueTag(last + 1, 0, 0))) << bound << " " << last;
        EXPECT_TRUE(mi->IsOpenWave(ValueTag(2147483647, 0, 0))) << bound << " " << last;
        EXPECT_FALSE(mi->IsOpenWave(ValueTag(-1, 0, 0))) << bound << " " << last;
      }
    }
  }
  // Below 2^32 the bound counts as it is.
  sim.maxOpenWaves = (uint64_t(1) << 32) - 1;
  t.lastFinishedWave = 1;
  // 1 + (2^32 - 1) reaches past 2147483647, so the largest wave is open; with bound 2, 1 + 2 = 3
  // leaves wave 2 as the last open one.
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(2147483647, 0, 0)));
  sim.maxOpenWaves = 2;
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(2, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(3, 0, 0)));
}

// A wave is judged by the thread's present state, after the state last
// judged was replaced by a creation or by Reset.
TEST_F(MemoryInterfaceTest, OpenWavesFollowReplacedStates) {
  mi->threadInterfaces.at(0)->lastFinishedWave = 5;
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(10004, 0, 0)));
  mi->Reset();
  // Reset drops the state whose lastFinishedWave was 5, so the limit falls back to 9999.
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(10004, 0, 0)));
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(9998, 0, 0)));
  testing::internal::CaptureStdout();
  mi->CreateThread(0, 50);
  testing::internal::GetCapturedStdout();
  // CreateThread(0, 50) gives a limit of 10049, as if wave 49, one before the starting wave, were
  // finished.
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(10048, 0, 0)));
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(10049, 0, 0)));
  // Two threads asked in turn are each judged by their own state.
  testing::internal::CaptureStdout();
  mi->CreateThread(3, 0);
  testing::internal::GetCapturedStdout();
  // Asking alternately about threads 0 and 3, twice over, checks that the answer for one thread is
  // not taken from the state last judged for the other.
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(mi->IsOpenWave(ValueTag(10048, 0, 0)));
    EXPECT_FALSE(mi->IsOpenWave(ValueTag(10048, 3, 0)));
    EXPECT_TRUE(mi->IsOpenWave(ValueTag(9998, 3, 0)));
    EXPECT_FALSE(mi->IsOpenWave(ValueTag(10049, 0, 0)));
  }
}

// A creation is refused here, both unordered kinds pass, and of two loads on the fresh thread 0
// the one with link.prev 0 may fire while the one with link.prev 1 may not.
TEST_F(MemoryInterfaceTest, RequestCanFireByKind) {
  TrellisMemoryRequest::ConstRef create(
      new ThreadCreateRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 0), 0, 1, Instruction::inA));
  TrellisMemoryRequest::ConstRef uload(
      new UnorderedLoadRequest(ValueTag(0, 5, 0), false, 0x10, 64, Instruction::inA, nullptr));
  TrellisMemoryRequest::ConstRef ustore(
      new UnorderedStoreFullRequest(ValueTag(0, 5, 0), true, 64, 0x10, 1, Instruction::inA));
  TrellisMemoryRequest::ConstRef now(
      new LoadRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), false, 0x10, 64, Instruction::inA, nullptr));
  TrellisMemoryRequest::ConstRef later(
      new LoadRequest(ValueTag(0, 0, 0), MemLink(1, 2, 3, 99), false, 0x10, 64, Instruction::inA, nullptr));
  EXPECT_FALSE(mi->RequestCanFire(create));
  EXPECT_TRUE(mi->RequestCanFire(uload));
  EXPECT_TRUE(mi->RequestCanFire(ustore));
  EXPECT_TRUE(mi->RequestCanFire(now));
  EXPECT_FALSE(mi->RequestCanFire(later));
  EXPECT_FALSE(now->isOrderSet);  // asking releases nothing
}

// The destroy request has link.prev 0 and is ready at once; the load after it (prev 2, cur 3)
// waits for a link 2 that has not come.
TEST_F(MemoryInterfaceTest, DeadThreadIsDestroyedOnlyWhenEmptyAndHandled) {
  testing::internal::CaptureStdout();
  mi->CreateThread(2, 0);
  testing::internal::GetCapturedStdout();
  Send(new ThreadDestroyRequest(ValueTag(0, 2, 0), MemLink(0, 1, 2, 99), 2));
  EXPECT_EQ(Drain(), "K0.1");
  Send(new LoadRequest(ValueTag(0, 2, 0), MemLink(2, 3, 4, 99), false, 0x10, 64, Instruction::inA, nullptr));
  mi->FinishThread(2);  // the store buffer performed the destroy
  EXPECT_FALSE(mi->IsOpenWave(ValueTag(99999, 2, 0)));  // judged by the state about to go
  EXPECT_TRUE(mi->threadInterfaces.at(2)->isDead);
  EXPECT_EQ(mi->threadInterfaces.count(2), 1u);  // not yet: nothing handled since
  // A request that does not empty the state keeps it.
  Send(new NoopRequest(ValueTag(0, 2, 0), MemLink(3, 4, 5, 99)));
  EXPECT_EQ(mi->threadInterfaces.count(2), 1u);
  // The last one empties it: destroyed at the end of that Handle.
  Send(new NoopRequest(ValueTag(0, 2, 0), MemLink(1, 2, 3, 99)));
  // The noop with cur 2 fills the gap, so it, the waiting load and the first noop (cur 3 and 4)
  // leave in chain order.
  EXPECT_EQ(Drain(), "N0.2 L0.3 N0.4");
  EXPECT_EQ(mi->threadInterfaces.count(2), 0u);
  // With its state removed, thread 2 is judged as a thread without state, whose waves are all
  // open.
  EXPECT_TRUE(mi->IsOpenWave(ValueTag(99999, 2, 0)));
}

// FinishThread alone marks the state dead without removing it; removal needs a later Handle that
// leaves the state empty.
TEST_F(MemoryInterfaceTest, DeadThreadWithoutFurtherMessagesStays) {
  testing::internal::CaptureStdout();
  mi->CreateThread(2, 0);
  testing::internal::GetCapturedStdout();
  mi->FinishThread(2);
  EXPECT_EQ(mi->threadInterfaces.count(2), 1u);
  EXPECT_FALSE(mi->MessagesRemain());
}

// Traces need both the GLIDER flavour and the debug flag; both globals are put back before the
// checks, so later tests run in OSPREY with tracing off.
TEST_F(MemoryInterfaceTest, TracesInGlider) {
  Flavour::Set(Flavour::GLIDER);
  SimOutput::debugMemoryInterface = true;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Send(new UnorderedLoadRequest(ValueTag(0, 9, 0), false, 0x20, 64, Instruction::inA, nullptr));
  mi->IsOpenWave(ValueTag(3, 0, 0));
  mi->IsOpenWave(ValueTag(3, 8, 0));
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  SimOutput::debugMemoryInterface = false;
  Flavour::Set(Flavour::OSPREY);
  const std::string all = out + err;
  EXPECT_NE(all.find("Got Unorderd Load Request <0:9:0> 64bits @ 0x20"), std::string::npos) << all;
  EXPECT_NE(all.find("Defering? 3 yes currenthread: -1 10000\n"), std::string::npos) << all;
  // Thread 8 has no state, and its trace line reports that instead of the numbers the wave was
  // judged by.
  EXPECT_NE(all.find("Defering? 3 no thread\n"), std::string::npos) << all;
}

// With the debug flag on but the flavour left as it is, neither stream receives any text.
TEST_F(MemoryInterfaceTest, NoTracesInOsprey) {
  SimOutput::debugMemoryInterface = true;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  Send(new UnorderedLoadRequest(ValueTag(0, 9, 0), false, 0x20, 64, Instruction::inA, nullptr));
  mi->IsOpenWave(ValueTag(3, 0, 0));
  std::string all = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  SimOutput::debugMemoryInterface = false;
  EXPECT_EQ(all, "");
}

// The interface is built here rather than by the fixture; googletest runs suites named DeathTest
// first, and each EXPECT_DEATH runs its statement in a child process.
TEST(MemoryInterfaceDeathTest, OrderedRequestOfAThreadWithoutState) {
  TestSimulator sim;
  RecordingInterface* mi = MakeChild<RecordingInterface>(&sim);
  TrellisValue::ConstRef load(
      new LoadRequest(ValueTag(0, 6, 0), MemLink(0, 1, 2, 99), false, 0x10, 64, Instruction::inA, nullptr));
  // An ordered load on thread 6, which no CreateThread made, ends the run with a message naming
  // the request.
  EXPECT_DEATH(mi->Handle(Wrap(load, mi)),
               "CRASH.*Memory request on thread 6, which no thread-create made: Load Request <0:6:0>.*, from an "
               "unknown instruction");
  // FinishThread on a thread without state fails the assertion on thread.isValid().
  EXPECT_DEATH(mi->FinishThread(6), "thread.isValid\\(\\)");
}

}  // namespace
