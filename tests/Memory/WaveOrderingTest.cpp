// Scenario tables for the wave-ordered release: requests arrive one by one at
// the memory interface; each step lists the requests that its arrival puts on
// the ready list, in order. A label is the kind letter (L load, S full store,
// A address half, D data half, N no-op, P ping, W wave advance, X swap,
// C compare-and-swap, T test-and-set, K thread destroy, R thread create,
// U/V unordered load/store), the wave and link.cur. Loads and stores are
// 64 bits wide unless a step names its width.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MemoryTestSupport.h"
#include "Util/Flavour.h"
#include "Util/SimOutput.h"

namespace {

using namespace memtest;

// One arrival in a scenario: the request it builds, plus the labels it releases, space-separated
// in release order (e.g. "L0.1 L0.2 N0.3"). An empty string means nothing became ready.
struct Arrive {
  char kind;
  Wave wave;
  // The MemLink fields in constructor order. A next of -1 leaves the successor unknown, so the
  // walker then looks for the request whose prev is this cur.
  MemSequence prev, cur, next, ind;
  // The accessed address. For K it is the thread destroy argument, and for R it is the id of the
  // thread created.
  uint64_t address;
  const char* released;  // labels put on the ready list by this arrival
  ThreadID thread = 0;
  // Width in bits of a load, full store or address half; overlap is judged on address..address +
  // bits/8 - 1.
  uint16_t bits = 64;  // of a load or a store
};

// Copied field by field into the TestSimulator by Machine. The defaults turn frontiers on, keep
// ordering, and make scanDepth and maxQueues far larger than any scenario reaches.
struct Options {
  bool useFrontiers = true;
  bool ignoreOrdering = false;
  uint32_t scanDepth = 10000000;
  // The QueueBound scenarios set this to 1, so an address half for a second address is held back.
  uint32_t maxQueues = 10000000;
};

// The three sample strings are compared with Machine::Join output; an empty one means no sample
// was taken.
struct Scenario {
  const char* name;
  Options options;
  std::vector<Arrive> steps;
  const char* finishedWaves;   // "thread:wave" in order
  const char* waveLengths;     // samples of waveLength
  const char* queueLengths;    // samples of addressQueueLength
  bool remain;                 // MessagesRemain after the last step
  // Left nullptr, the text is not compared; ScanDepthLimitsEachScan is the only scenario that sets
  // it.
  const char* text = nullptr;  // the interface's text after the last step
};

// The request that arrives in step a: its kind, tag, links and address.
TrellisMemoryRequest::ConstRef RequestForArrival(const Arrive& a) {
  const ValueTag tag(a.wave, a.thread, 0);
  const MemLink link(a.prev, a.cur, a.next, a.ind);
  // Stores get data 0x100 + cur, e.g. 0x103 for cur 3, so each store's data is tied to its step.
  const uint64_t datum = 0x100 + uint64_t(a.cur);
  switch (a.kind) {
    case 'L': return new LoadRequest(tag, link, false, a.address, a.bits, Instruction::inA, nullptr);
    case 'S': return new StoreFullRequest(tag, link, true, a.bits, a.address, datum, Instruction::inInvalid);
    case 'A': return new StoreAddressRequest(tag, link, true, a.bits, a.address);
    case 'D': return new StoreDataRequest(tag, link, datum);
    case 'N': return new NoopRequest(tag, link);
    case 'P': return new NoopPingRequest(tag, link, 1, Instruction::inA);
    case 'W': return new WaveAdvanceRequest(tag, link);
    case 'X': return new SwapRequest(tag, link, a.address, 1, Instruction::inA);
    case 'C': return new CompareAndSwapRequest(tag, link, a.address, 0, 1, Instruction::inA);
    case 'T': return new TestAndSetRequest(tag, link, a.address, Instruction::inA);
    case 'K': return new ThreadDestroyRequest(tag, link, a.address);
    case 'R': return new ThreadCreateRequest(tag, link, 0, ThreadID(a.address), Instruction::inA);
    // Unordered kinds take no MemLink, so prev, cur, next and ind of such a step are ignored.
    case 'U': return new UnorderedLoadRequest(tag, false, a.address, 64, Instruction::inA, nullptr);
    case 'V': return new UnorderedStoreFullRequest(tag, true, 64, a.address, datum, Instruction::inA);
  }
  // An unknown letter fails the test and returns an empty reference instead of aborting the run.
  ADD_FAILURE() << "unknown kind " << a.kind;
  return nullptr;
}

// Drives one RecordingInterface under a TestSimulator configured from Options. Send hands a
// request over and drains what became ready, and ready keeps every released request in release
// order for checks after the run.
class Machine {
 public:
  explicit Machine(const Options& o = Options()) {
    sim.useFrontiers = o.useFrontiers;
    sim.ignoreOrdering = o.ignoreOrdering;
    sim.scanDepth = o.scanDepth;
    sim.maxQueues = o.maxQueues;
    mi = MakeChild<RecordingInterface>(&sim);
  }
  // Hands the request to the interface and returns the labels of what became ready.
  std::string Send(TrellisMemoryRequest::ConstRef r) {
    mi->Handle(Wrap(r, mi));
    return Drain();
  }
  std::string Drain() {
    std::string out;
    // The loop ends when ConsumeReadyOperation returns an invalid reference, i.e. when nothing
    // more is ready.
    for (auto r = mi->ConsumeReadyOperation(); r.isValid(); r = mi->ConsumeReadyOperation()) {
      if (!out.empty()) out += " ";
      out += Label(*r);
      ready.push_back(r);
    }
    return out;
  }
  // Each entry of mi->finished is a (thread, wave) pair, printed as "thread:wave".
  std::string Finished() const {
    std::string out;
    for (auto& f : mi->finished) out += (out.empty() ? "" : " ") + std::to_string(f.first) + ":" + std::to_string(f.second);
    return out;
  }
  static std::string Join(const std::vector<uint64_t>& v) {
    std::string out;
    for (uint64_t x : v) out += (out.empty() ? "" : " ") + std::to_string(x);
    return out;
  }
  // Thread 0 exists from the start; other threads appear only after CreateThread or a thread
  // create request.
  ThreadMemoryInterface& Thread(ThreadID t) { return *mi->threadInterfaces.at(t); }

  TestSimulator sim;
  RecordingInterface* mi;  // owned by the component tree
  std::vector<TrellisMemoryRequest::ConstRef> ready;
};

const std::vector<Scenario>& Scenarios() {
  // A row reads {kind, wave, prev, cur, next, ind, address, released[, thread, bits]}. In
  // ChainInOrderAndWaveAdvance each link names its successor, so every arrival is released at
  // once. W0.3's next of 1 opens wave 1 at cur 1 and L1.1 follows. Wave 0 is then reported as 0:0,
  // with one waveLength sample, 3.
  static const std::vector<Scenario> all = {
      {"ChainInOrderAndWaveAdvance", {},
       {{'L', 0, 0, 1, 2, 99, 0x10, "L0.1"},
        {'S', 0, 1, 2, 3, 99, 0x18, "S0.2"},
        {'W', 0, 2, 3, 1, 99, 0, "W0.3"},
        {'L', 1, 0, 1, -1, 99, 0x10, "L1.1"}},
       "0:0", "3", "", false},
      {"OutOfOrderArrivalWaitsForTheWalker", {},
       {{'L', 0, 1, 2, 3, 99, 0x10, ""},
        {'N', 0, 2, 3, 4, 99, 0, ""},
        {'L', 0, 0, 1, 2, 99, 0x20, "L0.1 L0.2 N0.3"}},
       "", "", "", false},
      {"UnknownSuccessorIsFoundByPrev", {},
       {{'L', 0, 0, 1, -1, 99, 0x10, "L0.1"},
        {'L', 0, 2, 30, 31, 99, 0x10, ""},  // its prev is not 1
        {'L', 0, 1, 7, 9, 99, 0x10, "L0.7"},
        {'L', 0, 7, 8, 9, 99, 0x10, ""},  // the walker wants cur 9 now
        {'L', 0, 8, 9, -1, 99, 0x10, "L0.9"}},
       "", "", "", true},
      {"WaveAdvanceWaitsForTheWholeWave", {},
       {{'W', 0, 4, 5, 1, 99, 0, ""},
        {'L', 0, 0, 1, 4, 99, 0x10, "L0.1"},
        {'L', 0, 1, 4, 5, 99, 0x10, "L0.4 W0.5"}},
       "0:0", "5", "", false},
      {"RequestsOfALaterWaveWaitForItsAdvance", {},
       {{'L', 1, 0, 1, 2, 99, 0x10, ""},
        {'W', 0, 0, 1, 1, 99, 0, "W0.1 L1.1"}},
       "0:0", "1", "", false},
      {"FrontierReleasesLoadsAhead", {},
       {{'L', 0, 6, 8, 9, 5, 0x10, ""},
        {'L', 0, 8, 9, 10, 6, 0x20, ""},
        {'S', 0, 9, 10, 11, 0, 0x30, ""},
        {'N', 0, 0, 1, 6, 99, 0, "N0.1"},
        {'L', 0, 1, 6, 8, 99, 0x40, "L0.6 L0.8 L0.9 S0.10"}},
       "", "", "", false},
      {"FrontierOnlyForLoadsNoopsAndThreadEnds", {},
       {{'S', 0, 1, 5, 6, 0, 0x10, ""},
        {'X', 0, 1, 6, 7, 0, 0x10, ""},
        {'P', 0, 1, 7, 8, 0, 0, ""},
        {'T', 0, 1, 8, 9, 0, 0x18, ""},
        {'C', 0, 1, 9, 10, 0, 0x18, ""},
        {'K', 0, 1, 10, 11, 0, 0, ""},
        {'N', 0, 1, 11, 12, 0, 0, ""},
        {'L', 0, 1, 12, 13, 0, 0x10, ""},
        {'L', 0, 0, 1, 20, 99, 0x10, "L0.1 K0.10 N0.11 L0.12"}},
       "", "", "", true},
      {"NoFrontierWithoutTheOption", {false},
       {{'L', 0, 6, 8, 9, 5, 0x10, ""},
        {'N', 0, 0, 1, 6, 99, 0, "N0.1"},
        {'L', 0, 1, 6, 7, 99, 0x40, "L0.6"}},
       "", "", "", true},
      {"IgnoringOrderReleasesAtOnce", {true, true},
       {{'L', 0, 4, 5, 6, 99, 0x10, "L0.5"},
        {'S', 0, 2, 3, 4, 99, 0x18, "S0.3"},
        {'W', 0, 8, 9, 1, 99, 0, "W0.9"},
        {'L', 2, 0, 1, 2, 99, 0x10, "L2.1"}},
       "", "", "", true},
      {"ScanDepthLimitsEachScan", {true, false, 2},
       {{'L', 0, 4, 5, 6, 0, 0x10, ""},
        {'L', 0, 5, 6, 7, 0, 0x18, ""},
        {'L', 0, 6, 7, 8, 0, 0x20, ""},
        {'N', 0, 0, 1, 2, 99, 0, "N0.1 L0.5 L0.6"}},
       "", "", "", true,
       "MemoryInterface 1 threads\n"
       "===================================\n"
       "Thread 0\n"
       "CurrentWave             : 0\n"
       "walkerLogicalTime       : 2\n"
       "frontier                : 6\n"
       "ExpectingOpAtCurrentTime: TRUE\n"
       "Load Request <0:0:0><4, 5, 6>*0 64bits @ 0x10\n"
       "Load Request <0:0:0><5, 6, 7>*0 64bits @ 0x18\n"
       "Load Request <0:0:0><6, 7, 8>*0 64bits @ 0x20\n"
       "\n"
       "Wave 0 with 1 pending requests.\n"
       "\n"},
      {"NoScanDepthLimit", {},
       {{'L', 0, 4, 5, 6, 0, 0x10, ""},
        {'L', 0, 5, 6, 7, 0, 0x18, ""},
        {'L', 0, 6, 7, 8, 0, 0x20, ""},
        {'N', 0, 0, 1, 2, 99, 0, "N0.1 L0.5 L0.6 L0.7"}},
       "", "", "", true},
      // Decoupled stores.
      {"DataHalfFirst", {},
       {{'D', 0, 0, 1, 2, 99, 0, ""},
        {'A', 0, 0, 1, 2, 99, 0x80, "S0.1"}},
       "", "", "", false},
      {"AddressHalfFirstDataBeforeItsTurn", {},
       {{'A', 0, 1, 2, 3, 99, 0x80, ""},
        {'D', 0, 1, 2, 3, 99, 0, ""},
        {'N', 0, 0, 1, 2, 99, 0, "N0.1 S0.2"},
        {'W', 0, 2, 3, 1, 99, 0, "W0.3"}},
       "0:0", "3", "", false},
      {"ReleasedAddressBlocksItsAddress", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'L', 0, 1, 2, 3, 99, 0x80, ""},
        {'L', 0, 2, 3, 4, 99, 0x88, "L0.3"},  // the next eight bytes
        {'W', 0, 3, 4, 1, 99, 0, "W0.4"},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2"}},
       "0:0", "4", "0", false},
      // A released store holds every later access whose bytes overlap its
      // own, whatever their address and width, and only those.
      {"ByteAndWordInsideAReleasedWordWait", {},
       {{'A', 0, 0, 1, 2, 99, 0x84, "", 0, 32},
        {'L', 0, 1, 2, 3, 99, 0x87, "", 0, 8},
        {'L', 0, 2, 3, 4, 99, 0x84, "", 0, 32},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2 L0.3"}},
       "", "", "0", false},
      {"AccessesStraddlingAReleasedWordWait", {},
       {{'A', 0, 0, 1, 2, 99, 0x84, "", 0, 32},
        {'L', 0, 1, 2, 3, 99, 0x80, "", 0, 64},  // 0x80-0x87
        {'S', 0, 2, 3, 4, 99, 0x86, "", 0, 32},  // 0x86-0x89
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2 S0.3"}},
       "", "", "0", false},
      {"WiderAccessAtTheSameAddressWaits", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, "", 0, 8},
        {'L', 0, 1, 2, 3, 99, 0x80, "", 0, 64},
        {'X', 0, 2, 3, 4, 99, 0x80, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2 X0.3"}},
       "", "", "0", false},
      {"AdjacentBytesDoNotWait", {},
       {{'A', 0, 0, 1, 2, 99, 0x84, "", 0, 32},
        {'L', 0, 1, 2, 3, 99, 0x80, "L0.2", 0, 32},  // 0x80-0x83
        {'L', 0, 2, 3, 4, 99, 0x88, "L0.3", 0, 8},
        {'S', 0, 3, 4, 5, 99, 0x7c, "S0.4", 0, 64},  // 0x7c-0x83
        {'A', 0, 4, 5, 6, 99, 0x88, "", 0, 16},     // a queue of its own
        {'D', 0, 0, 1, 2, 99, 0, "S0.1"},
        {'D', 0, 4, 5, 6, 99, 0, "S0.5"}},
       "", "", "0 0", false},
      {"LaterStoreToOverlappingBytesCompletesAfterTheEarlier", {},
       {{'A', 0, 0, 1, 2, 99, 0x84, "", 0, 32},
        {'A', 0, 1, 2, 3, 99, 0x86, "", 0, 16},
        {'D', 0, 1, 2, 3, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 S0.2"}},
       "", "", "2 0", false},
      {"StoreOverlappingAHeldLoadWaitsBehindIt", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, "", 0, 8},
        {'L', 0, 1, 2, 3, 99, 0x80, "", 0, 32},  // holds 0x80-0x83 as well
        {'A', 0, 2, 3, 4, 99, 0x82, "", 0, 8},
        {'D', 0, 2, 3, 4, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2 S0.3"}},
       "", "", "3 0", false},
      // An access over two queues makes them one, in release order: what was
      // released before a store of the other queue does not wait for it.
      {"QueuesJoinedByAnAccessKeepReleaseOrder", {},
       {{'A', 0, 0, 1, 2, 99, 0x81, "", 0, 8},
        {'L', 0, 1, 2, 3, 99, 0x81, "", 0, 8},
        {'A', 0, 2, 3, 4, 99, 0x80, "", 0, 8},
        {'L', 0, 3, 4, 5, 99, 0x80, "", 0, 16},  // 0x80-0x81: both
        {'L', 0, 4, 5, 6, 99, 0x82, "L0.5", 0, 8},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2"},
        {'D', 0, 2, 3, 4, 99, 0, "S0.3 L0.4"}},
       "", "", "2 0", false},
      {"QueuesJoinedByAnAccessWaitForTheirStores", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, "", 0, 8},
        {'A', 0, 1, 2, 3, 99, 0x82, "", 0, 8},
        {'L', 0, 2, 3, 4, 99, 0x80, "", 0, 32},
        {'D', 0, 1, 2, 3, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 S0.2 L0.3"}},
       "", "", "3 0", false},
      {"StoresToOneAddressCompleteInReleaseOrder", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'A', 0, 1, 2, 3, 99, 0x80, ""},
        {'L', 0, 2, 3, 4, 99, 0x80, ""},
        {'X', 0, 3, 4, 5, 99, 0x80, ""},
        {'D', 0, 1, 2, 3, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 S0.2 L0.3 X0.4"}},
       "", "", "4 0", false},
      {"OldestStoreReleasesTheLaterCompletedOnes", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'A', 0, 1, 2, 3, 99, 0x80, ""},
        {'A', 0, 2, 3, 4, 99, 0x80, ""},
        {'A', 0, 3, 4, 5, 99, 0x70, ""},
        {'L', 0, 4, 5, 6, 99, 0x80, ""},
        {'L', 0, 5, 6, 7, 99, 0x70, ""},
        {'D', 0, 1, 2, 3, 99, 0, ""},
        {'D', 0, 2, 3, 4, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 S0.2 S0.3 L0.5"},
        {'D', 0, 3, 4, 5, 99, 0, "S0.4 L0.6"}},
       "", "", "4 4 0 0", false},
      {"StoresCompleteInAnyOrder", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'L', 0, 1, 2, 3, 99, 0x80, ""},
        {'A', 0, 2, 3, 4, 99, 0x80, ""},
        {'L', 0, 3, 4, 5, 99, 0x80, ""},
        {'A', 0, 4, 5, 6, 99, 0x80, ""},
        {'L', 0, 5, 6, 7, 99, 0x80, ""},
        {'D', 0, 4, 5, 6, 99, 0, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.2"},
        {'D', 0, 2, 3, 4, 99, 0, "S0.3 L0.4 S0.5 L0.6"}},
       "", "", "6 4 0", false},
      {"RequestsBehindTheFirstStoreLeaveWithIt", {},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'T', 0, 1, 2, 3, 99, 0x80, ""},
        {'A', 0, 2, 3, 4, 99, 0x80, ""},
        {'C', 0, 3, 4, 5, 99, 0x80, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 T0.2"},
        {'D', 0, 2, 3, 4, 99, 0, "S0.3 C0.4"}},
       "", "", "2 0", false},
      {"QueueBoundHoldsFurtherAddresses", {true, false, 10000000, 1},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'A', 0, 1, 2, 3, 99, 0x90, ""},
        {'L', 0, 2, 3, 4, 0, 0x10, "L0.3"},  // by the frontier
        {'L', 0, 3, 4, 5, 3, 0x18, ""},
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 L0.4"},
        {'D', 0, 1, 2, 3, 99, 0, "S0.2"}},
       "", "", "0 0", false},
      {"QueueBoundCountsBlockedAddressesEvenTheSame", {true, false, 10000000, 1},
       {{'A', 0, 0, 1, 2, 99, 0x80, ""},
        {'A', 0, 1, 2, 3, 99, 0x80, ""},
        {'D', 0, 1, 2, 3, 99, 0, ""},  // joins in the order: not yet released
        {'D', 0, 0, 1, 2, 99, 0, "S0.1 S0.2"}},
       "", "", "0", false},
      {"ThreadCreateAndUnorderedSkipTheOrder", {},
       {{'R', 0, 0, 5, 0, 0, 4, "R0.5", 9},
        {'U', 0, 0, 0, 0, 0, 0x10, "U0.0", 9},
        {'V', 3, 0, 0, 0, 0, 0x10, "V3.0"},
        {'L', 0, 0, 1, 2, 99, 0x10, "L0.1"}},
       "", "", "", false},
  };
  // Built once, on the first call, and kept; ValuesIn reads its rows from here.
  return all;
}

// Prints a scenario by its name, so failure messages do not dump its whole step table.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

class WaveOrderingScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(WaveOrderingScenario, ReleasesInOrder) {
  const Scenario& s = GetParam();
  // A fresh interface per scenario, set up with that scenario's options.
  Machine m(s.options);
  int n = 0;
  for (const Arrive& a : s.steps) {
    // Each step's labels are compared on their own, so a failure names the step at which the
    // release went wrong.
    EXPECT_EQ(m.Send(RequestForArrival(a)), a.released) << "step " << n;
    ++n;
  }
  EXPECT_EQ(m.Finished(), s.finishedWaves);
  // Both sample lists accumulate in the simulator over the whole scenario, not per step.
  EXPECT_EQ(Machine::Join(m.sim.waveLengths), s.waveLengths);
  EXPECT_EQ(Machine::Join(m.sim.queueLengths), s.queueLengths);
  // remain is true where some request never left. In FrontierOnlyForLoadsNoopsAndThreadEnds, L0.1
  // sends the walker to cur 20 and raises the frontier to 1. The waiting requests all have ind 0,
  // yet only K0.10, N0.11 and L0.12 leave, while the store, swap, ping, test-and-set and
  // compare-and-swap stay.
  EXPECT_EQ(m.mi->MessagesRemain(), s.remain);
  if (s.text) {
    std::string text;
    // The dump is compared whole. In ScanDepthLimitsEachScan the released L0.5 and L0.6 are still
    // listed in the order, since the walker has not reached them, and only the unreleased L0.7
    // counts as pending.
    EXPECT_EQ(std::string(m.mi->ToString(text)), s.text);
  }
  // Runs over m.ready, which holds every request released during the scenario, not just those of
  // the last step.
  for (auto& r : m.ready) EXPECT_TRUE(r->isOrderSet || r->Class() >= 12 || r->Class() == 6) << Label(*r);
}

// Each case is named after its scenario, so scenario names must stay unique and valid as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Scenarios, WaveOrderingScenario, ::testing::ValuesIn(Scenarios()),
                         [](const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; });

// ---- Single behaviours --------------------------------------------------------

TrellisMemoryRequest::ConstRef Load(Wave w, MemSequence prev, MemSequence cur, MemSequence next,
                                    MemSequence ind = 99, uint64_t address = 0x10, ThreadID thread = 0) {
  // Defaults: ind 99 lies above any frontier these tests reach, so only the walker can release the
  // load; address 0x10, thread 0, 64 bits.
  return new LoadRequest(ValueTag(w, thread, 0), MemLink(prev, cur, next, ind), false, address, 64,
                         Instruction::inA, nullptr);
}

// Both loads have cur 5 while the walker wants cur 1, so neither is released, and the later of two
// equal requests goes in front of the earlier one.
TEST(WaveOrdering, EqualRequestsStandInReverseOrderOfInsertion) {
  Machine m;
  auto first = Load(0, 1, 5, 6, 99, 0x10);
  auto second = Load(0, 1, 5, 6, 99, 0x20);
  m.Send(first);
  m.Send(second);
  ThreadMemoryInterface& t = m.Thread(0);
  ASSERT_EQ(t.requests.size(), 2u);
  EXPECT_EQ(t.requests.front(), second);
  EXPECT_EQ(t.requests.back(), first);
}

// LessThan orders by wave first. Within a wave it puts the advance after the other requests
// whatever their cur, so advance cur 1 comes after late cur 9. Then it orders by cur, and a
// request is not less than itself.
TEST(WaveOrdering, OrderOfRequests) {
  auto advance = TrellisMemoryRequest::ConstRef(new WaveAdvanceRequest(ValueTag(0, 0, 0), MemLink(0, 1, 1, 0)));
  auto late = Load(0, 8, 9, 10);
  auto nextWave = Load(1, 0, 0, 1);
  // Wave -1 sorts before wave 0 even with cur 50.
  auto earlyWave = Load(-1, 0, 50, 1);
  EXPECT_TRUE(LessThan(late, advance));
  EXPECT_FALSE(LessThan(advance, late));
  EXPECT_TRUE(LessThan(advance, nextWave));
  EXPECT_TRUE(LessThan(earlyWave, late));
  EXPECT_TRUE(LessThan(Load(0, 0, 2, 3), late));
  EXPECT_FALSE(LessThan(late, late));
}

// Load(0, 0, 1, 5) names next 5, so the walker moves to 5 and expects a request with that cur.
TEST(WaveOrdering, WalkerFollowsNextOrPrev) {
  Machine m;
  m.Send(Load(0, 0, 1, 5));
  ThreadMemoryInterface& t = m.Thread(0);
  EXPECT_EQ(t.walkerLogicalTime, 5);
  EXPECT_TRUE(t.expectingOpAtCurrentTime);
  // With next -1 the walker stays at 5 but now waits for a request whose prev is 5; releasing cur
  // 5 raises the frontier to 5.
  m.Send(Load(0, 1, 5, -1));
  EXPECT_EQ(t.walkerLogicalTime, 5);
  EXPECT_FALSE(t.expectingOpAtCurrentTime);
  EXPECT_EQ(t.frontier, 5);
}

// Thread 0 starts with no finished wave, shown as -1; a thread created at wave 7 counts wave 6 as
// its last finished one.
TEST(WaveOrdering, NewThreadStartsWithItsStartingWaveOpen) {
  Machine m;
  EXPECT_EQ(m.Thread(0).lastFinishedWave, -1);
  m.mi->CreateThread(4, 7);
  ThreadMemoryInterface& t = m.Thread(4);
  EXPECT_EQ(t.currentWave, 7);
  EXPECT_EQ(t.lastFinishedWave, 6);
  EXPECT_TRUE(m.mi->IsOpenWave(ValueTag(7, 4, 0)));
  // A request of the starting wave is released at once.
  EXPECT_EQ(m.Send(Load(7, 0, 1, 2, 99, 0x10, 4)), "L7.1");
}

// The address half at 0x40 waits for its data, and the load to 0x40 waits behind it. The advance
// still moves thread 5 to wave 4, but wave 3 is not finished while two of its requests are held.
// The data half then releases both, finishes wave 3 as 5:3, takes one queue-length sample and
// empties the address table.
TEST(WaveOrdering, FinishingAWaveHeldBehindABlockedAddress) {
  Machine m;
  m.mi->CreateThread(5, 3);
  auto send = [&](TrellisMemoryRequest* r) { return m.Send(r); };
  const ValueTag tag(3, 5, 0);
  EXPECT_EQ(send(new StoreAddressRequest(tag, MemLink(0, 1, 2, 99), true, 64, 0x40)), "");
  EXPECT_EQ(send(new LoadRequest(tag, MemLink(1, 2, 3, 99), false, 0x40, 64, Instruction::inA, nullptr)), "");
  EXPECT_EQ(send(new WaveAdvanceRequest(tag, MemLink(2, 3, 1, 99))), "W3.3");
  ThreadMemoryInterface& t = m.Thread(5);
  EXPECT_EQ(t.currentWave, 4);
  EXPECT_EQ(t.lastFinishedWave, 2);
  EXPECT_TRUE(m.mi->finished.empty());
  std::string text;
  // The thread dump still lists wave 3 with its two held requests.
  EXPECT_NE(std::string(t.ToString(text)).find("Wave 3 with 2 pending requests.\n"), std::string::npos);
  EXPECT_EQ(send(new StoreDataRequest(tag, MemLink(0, 1, 2, 99), 7)), "S3.1 L3.2");
  EXPECT_EQ(m.Finished(), "5:3");
  EXPECT_EQ(t.lastFinishedWave, 3);
  EXPECT_EQ(Machine::Join(m.sim.waveLengths), "3");
  EXPECT_EQ(Machine::Join(m.sim.queueLengths), "0");
  EXPECT_EQ(std::string(t.ToString(text)).find("Wave 3"), std::string::npos);
  EXPECT_TRUE(t.blockedAddresses.empty());
  EXPECT_FALSE(m.mi->MessagesRemain());
}

// A data half alone goes to waitingStoreData and does not count for MessagesRemain.
TEST(WaveOrdering, DataHalfWaitsAndLeavesNoRemainingRequest) {
  Machine m;
  m.Send(new StoreDataRequest(ValueTag(0, 0, 0), MemLink(3, 4, 5, 99), 1));
  EXPECT_EQ(m.Thread(0).waitingStoreData.size(), 1u);
  EXPECT_FALSE(m.mi->MessagesRemain());
  // The address half then finds it and the joined store enters the order.
  m.Send(new StoreAddressRequest(ValueTag(0, 0, 0), MemLink(3, 4, 5, 99), true, 32, 0x700));
  EXPECT_TRUE(m.Thread(0).waitingStoreData.empty());
  ASSERT_EQ(m.Thread(0).requests.size(), 1u);
  std::string text;
  // The joined request is a full store with the address half's width and address and the data
  // half's value 0x1. It stays in the order because the walker wants cur 1.
  EXPECT_STREQ(m.Thread(0).requests.front()->ToString(text), "Store Full   <0:0:0><3, 4, 5>*99  0x1 to 32 bits @ 0x700");
}

// The two halves count as one pending request of wave 0 both before and after joining, and the
// joined request reports class 6.
TEST(WaveOrdering, JoinedStoreKeepsTheWavesPendingCount) {
  Machine m;
  m.Send(new StoreAddressRequest(ValueTag(0, 0, 0), MemLink(1, 2, 3, 99), true, 64, 0x80));
  EXPECT_EQ(m.Thread(0).pendingRequests.at(0), 1u);
  m.Send(new StoreDataRequest(ValueTag(0, 0, 0), MemLink(1, 2, 3, 99), 5));
  EXPECT_EQ(m.Thread(0).pendingRequests.at(0), 1u);
  ASSERT_EQ(m.Thread(0).requests.size(), 1u);
  EXPECT_EQ(m.Thread(0).requests.front()->Class(), 6u);
  EXPECT_TRUE(m.Thread(0).waitingStoreAddresses.empty());
}

// Random runs of one wave over twelve bytes: decoupled stores (their data
// coming at random later points), loads, full stores and swaps of every
// width at any byte, in program order. Whatever the data's timing, every
// request leaves once, and two requests whose bytes overlap, one of them
// writing, leave in program order.
TEST(WaveOrdering, OverlappingAccessesLeaveInProgramOrder) {
  // A linear congruential generator seeded with 4357. next(n) takes the bits above the low eight,
  // modulo n, so every run of the test sees the same sequences.
  uint32_t x = 4357;
  auto next = [&x](uint32_t n) {
    x = x * 69069u + 1;
    return (x >> 8) % n;
  };
  for (int run = 0; run < 300; ++run) {
    Machine m;
    const ValueTag tag(0, 0, 0);
    struct Op {
      char kind;
      uint64_t first, last;
    };
    std::vector<Op> ops;
    std::vector<MemSequence> dataToCome;
    // Sends the data half for the at-th address half still waiting, with the same link so that it
    // joins that half, and drops it from the list.
    auto sendData = [&](std::size_t at) {
      const MemSequence cur = dataToCome[at];
      dataToCome.erase(dataToCome.begin() + static_cast<std::ptrdiff_t>(at));
      m.Send(new StoreDataRequest(tag, MemLink(cur - 1, cur, cur + 1, 99), 1));
    };
    // cur runs 1..16, with prev cur-1 and next cur+1 forming one chain, so the walker accepts each
    // request as it arrives.
    for (MemSequence cur = 1; cur <= 16; ++cur) {
      // A is an address half, L a load, S a full store and X a swap.
      const char kind = "ALSX"[next(4)];
      // Widths are 8 << 0..3, i.e. 8, 16, 32 or 64 bits, and swaps are always 64; for example, a
      // 32-bit access at 0x86 covers 0x86..0x89.
      const uint16_t bits = kind == 'X' ? 64 : uint16_t(8u << next(4));
      const uint64_t address = 0x80 + next(12);
      ops.push_back({kind, address, address + bits / 8 - 1});
      // The released labels are not checked here, only the final order.
      Arrive a{kind, 0, cur - 1, cur, cur + 1, 99, address, ""};
      a.bits = bits;
      m.Send(RequestForArrival(a));
      // Each address half's cur is kept until its data is sent. After every arrival, waiting
      // halves get their data in random order, each round with chance one in three, so data may
      // come long after its address.
      if (kind == 'A') dataToCome.push_back(cur);
      while (!dataToCome.empty() && next(3) == 0) sendData(next(uint32_t(dataToCome.size())));
    }
    while (!dataToCome.empty()) sendData(next(uint32_t(dataToCome.size())));
    // Each of the 16 requests must leave exactly once; a joined store counts as one.
    ASSERT_EQ(m.ready.size(), ops.size()) << "run " << run;
    std::vector<std::size_t> position(ops.size());
    // The joined store keeps the address half's link, so link.cur - 1 is the op's index.
    for (std::size_t i = 0; i < m.ready.size(); ++i) position[std::size_t(m.ready[i]->link.cur - 1)] = i;
    for (std::size_t i = 0; i < ops.size(); ++i)
      for (std::size_t j = i + 1; j < ops.size(); ++j)
        if (ops[i].first <= ops[j].last && ops[j].first <= ops[i].last && (ops[i].kind != 'L' || ops[j].kind != 'L')) {
          EXPECT_LT(position[i], position[j]) << "run " << run << ": requests " << i + 1 << " and " << j + 1;
        }
    // Once all data has come, no address queue may be left.
    EXPECT_TRUE(m.Thread(0).blockedAddresses.empty()) << "run " << run;
  }
}

// Two address halves to 0x80 are followed by a load. The second store's data comes first: it is
// noted as finished, but nothing leaves and currentCompletedStoreNumber stays -1 while store 0 is
// open. The first store's data then releases both stores and the load in program order and removes
// the queue.
TEST(WaveOrdering, LaterStoreDataWaitsForTheEarlierStore) {
  Machine m;
  const ValueTag tag(0, 0, 0);
  m.Send(new StoreAddressRequest(tag, MemLink(0, 1, 2, 99), true, 64, 0x80));
  m.Send(new StoreAddressRequest(tag, MemLink(1, 2, 3, 99), true, 64, 0x80));
  m.Send(Load(0, 2, 3, 4, 99, 0x80));
  // The queue for 0x80 is on its second store, number 1, with two wait entries under that store
  // number.
  ThreadMemoryInterface::AddressQueue& q = *m.Thread(0).blockedAddresses.at(0x80);
  EXPECT_EQ(q.currentStoreNumber, 1);
  EXPECT_EQ(q.currentOrderNumber, 1);
  EXPECT_EQ(q.waitQueue.count(std::make_pair(1, 0)), 1u);
  EXPECT_EQ(q.waitQueue.count(std::make_pair(1, 1)), 1u);
  EXPECT_EQ(m.Send(new StoreDataRequest(tag, MemLink(1, 2, 3, 99), 2)), "");
  EXPECT_EQ(std::set<int32_t>(q.finishedStoreNumbers.begin(), q.finishedStoreNumbers.end()), std::set<int32_t>{1});
  EXPECT_EQ(q.currentCompletedStoreNumber, -1);
  EXPECT_EQ(m.Send(new StoreDataRequest(tag, MemLink(0, 1, 2, 99), 1)), "S0.1 S0.2 L0.3");
  EXPECT_TRUE(m.Thread(0).blockedAddresses.empty());
  EXPECT_TRUE(m.Thread(0).firedStoreAddresses.empty());
  // The stores carry their own data.
  ASSERT_EQ(m.ready.size(), 3u);
  // Each released store carries the datum of its own data half, regardless of the order in which
  // the data came.
  EXPECT_EQ(m.ready[0].static_downcast<const StoreFullRequest>()->data, 1u);
  EXPECT_EQ(m.ready[1].static_downcast<const StoreFullRequest>()->data, 2u);
}

TEST(WaveOrdering, AddressQueueText) {
  RefCount::Reference<const StoreAddressRequest> a(
      new StoreAddressRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 3), true, 64, 0x80));
  // Built directly from one address half: store number 0, nothing completed yet (-1), and the half
  // both in the wait queue at (0, 0) and mapped to store number 0.
  ThreadMemoryInterface::AddressQueue q(a);
  std::string s;
  EXPECT_STREQ(q.ToString(s),
               "currentStoreNumber:   0\n"
               "currentCompletedStoreNumber: -1\n"
               "currentOrderNumber:          0\n"
               "CurrentStoreAddressRequestn: (null)\n"
               "WaitQueue:\n"
               "(0, 0) -> Store Addr   <0:0:0><0, 1, 2>*3  64 bits @ 0x80\n"
               "\n"
               "finishedStoreNumbers:\n"
               "\n\n"
               "storeNumbers:\n"
               "<<0:0:0>, <0, 1, 2>*3> -> 0\n"
               "\n"
               "readyRequests:\n"
               "\n");
  // A queue that holds one address half is not empty.
  EXPECT_FALSE(q.IsEmpty());
}

// The address half's next of -1 leaves the walker looking for prev 1. The load to 0x80 with prev 1
// is then released into the queue of 0x80 behind the store and moves the walker to 3, while the
// load at 0x90 with cur 6 stays in the order. All three still count as pending in wave 0.
TEST(WaveOrdering, ThreadTextWithABlockedAddress) {
  Machine m;
  m.Send(new StoreAddressRequest(ValueTag(0, 0, 0), MemLink(0, 1, -1, 9), true, 64, 0x80));
  m.Send(Load(0, 1, 2, 3, 99, 0x80));  // queued behind the store
  m.Send(Load(0, 5, 6, 7, 99, 0x90));  // waits in the order
  std::string s;
  EXPECT_EQ(std::string(m.Thread(0).ToString(s)),
            "Thread 0\n"
            "CurrentWave             : 0\n"
            "walkerLogicalTime       : 3\n"
            "frontier                : 2\n"
            "ExpectingOpAtCurrentTime: TRUE\n"
            "Load Request <0:0:0><5, 6, 7>*99 64bits @ 0x90\n"
            "\n"
            "------------------------------\n"
            "Address:  0x80\n"
            "currentStoreNumber:   0\n"
            "currentCompletedStoreNumber: -1\n"
            "currentOrderNumber:          1\n"
            "CurrentStoreAddressRequestn: (null)\n"
            "WaitQueue:\n"
            "(0, 0) -> Store Addr   <0:0:0><0, 1, -1>*9  64 bits @ 0x80\n"
            "(0, 1) -> Load Request <0:0:0><1, 2, 3>*99 64bits @ 0x80\n"
            "\n"
            "finishedStoreNumbers:\n"
            "\n\n"
            "storeNumbers:\n"
            "<<0:0:0>, <0, 1, -1>*9> -> 0\n"
            "\n"
            "readyRequests:\n"
            "\n"
            "\n"
            "Wave 0 with 3 pending requests.\n");
}

// These kinds are handled at the memory interface, as ThreadCreateAndUnorderedSkipTheOrder shows,
// so handing one straight to a thread state aborts.
TEST(WaveOrderingDeathTest, KindsThatNeverReachAThreadStateEndTheRun) {
  Machine m;
  ThreadMemoryInterface& t = m.Thread(0);
  auto create = TrellisValue::ConstRef(
      new ThreadCreateRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 0), 0, 1, Instruction::inA));
  auto uload = TrellisValue::ConstRef(
      new UnorderedLoadRequest(ValueTag(0, 0, 0), false, 0x10, 64, Instruction::inA, nullptr));
  auto ustore = TrellisValue::ConstRef(
      new UnorderedStoreFullRequest(ValueTag(0, 0, 0), true, 64, 0x10, 1, Instruction::inA));
  EXPECT_DEATH(t.Handle(Wrap(create, m.mi)), "Illegal memory request type\\.");
  EXPECT_DEATH(t.Handle(Wrap(uload, m.mi)), "Illegal memory request type\\.");
  EXPECT_DEATH(t.Handle(Wrap(ustore, m.mi)), "Illegal memory request type\\.");
}

// -1 is the value for an unknown neighbour; -2 in prev or next trips an assertion that names the
// field.
TEST(WaveOrderingDeathTest, BrokenLinksAreCaught) {
  Machine m;
  EXPECT_DEATH(m.Send(Load(0, -2, 1, 2)), "m->link.prev != -2");
  EXPECT_DEATH(m.Send(Load(0, 0, 1, -2)), "m->link.next != -2");
}

}  // namespace

namespace {

// Turns on the thread trace in the glider flavour, then sends a store's two halves and a wave
// advance. Both global settings are set back right after capture, before the checks, so later
// tests see debugThreadMemoryInterface off and the OSPREY flavour.
TEST(WaveOrdering, ThreadTracesInGlider) {
  Machine m;
  Flavour::Set(Flavour::GLIDER);
  SimOutput::debugThreadMemoryInterface = true;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  m.Send(new StoreAddressRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), true, 64, 0x80));
  m.Send(new StoreDataRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), 3));
  m.Send(new WaveAdvanceRequest(ValueTag(0, 0, 0), MemLink(1, 2, 1, 99)));
  // Trace lines may go to either stream, so both are searched together.
  std::string all = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
  SimOutput::debugThreadMemoryInterface = false;
  Flavour::Set(Flavour::OSPREY);
  // Each line need only appear somewhere in the output; their order is not checked.
  for (const char* line : {"Got store address. Store Addr   <0:0:0><0, 1, 2>*99  64 bits @ 0x80\n",
                           " <0, 0, 0> has 1 pending\n",
                           "Finalized order for Store Addr   <0:0:0><0, 1, 2>*99  64 bits @ 0x80\n",
                           "Starting partial store Store Addr   <0:0:0><0, 1, 2>*99  64 bits @ 0x80\n",
                           "Got store data. Store Data   <0:0:0><0, 1, 2>*99  0x3\n",
                           "Finishing partial store Store Addr   <0:0:0><0, 1, 2>*99  64 bits @ 0x80 "
                           "Store Data   <0:0:0><0, 1, 2>*99  0x3\n",
                           "Got Advance      <0:0:0><1, 2, 1>*99\n", "Really finished <0,0,0>\n",
                           "Thread 0\nCurrentWave             : 1\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << "\nin:\n" << all;
}

}  // namespace
