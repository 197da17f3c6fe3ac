// The thread's ordering against a plain model of its rules: a list kept
// sorted by insertion from the back, scanned from the front again and again
// until a scan releases nothing, with the walk after every scan. Random
// programs of many waves (chains with unknown successors, loads that may
// leave by the frontier, stores and atomics that may not, wave advances)
// arrive in random orders; after every arrival the requests released, their
// order, the walker, the pending order, the finished waves and the
// waveLength samples must be the model's. The same interface runs one
// program after another, so its containers are reused once they have grown.
// Also the containers themselves on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MemoryTestSupport.h"
#include "Trellis/Memory/WaveOrderQueue.h"

namespace {

using namespace memtest;

struct Rules {
  bool useFrontiers;
  bool ignoreOrdering;
  uint32_t scanDepth;
};

struct Op {
  int id;
  char kind;  // L load, S store, N no-op, P ping, X swap, C compare-and-swap, T test-and-set, K thread end, W advance
  Wave wave;
  MemSequence prev, cur, next, ind;
};

// The rules of the ordering, written out as directly as they read.
class Model {
 public:
  explicit Model(const Rules& r) : rules(r) {}

  std::vector<int> Arrive(const Op& op) {
    auto at = requests.end();
    while (at != requests.begin() && !Less(std::prev(at)->op, op)) --at;
    requests.insert(at, Held{op, false});
    pending[op.wave] += 1;
    std::vector<int> out;
    for (;;) {
      std::vector<Op> scan;
      uint64_t looked = 0;
      for (Held& h : requests) {
        if (looked++ >= rules.scanDepth) break;
        if (!h.released && CanFire(h.op)) {
          h.released = true;
          scan.push_back(h.op);
          frontier = std::max(frontier, h.op.cur);
          Raise(currentWave, static_cast<uint32_t>(frontier));
        }
      }
      while (!requests.empty()) {
        const Held h = requests.front();
        if (!(h.released && ByLink(h.op))) break;
        requests.pop_front();
        if (h.op.kind == 'W') {
          frontier = 0;
          currentWave += 1;
        }
        if (h.op.next == -1) {
          expecting = false;
          walker = h.op.cur;
        } else {
          expecting = true;
          walker = h.op.next;
        }
        Raise(currentWave, static_cast<uint32_t>(walker));
      }
      if (scan.empty()) break;
      for (const Op& m : scan) {
        out.push_back(m.id);
        if (--pending[m.wave] == 0 && m.wave < currentWave) {
          finished.push_back(m.wave);
          lengths.push_back(biggest.count(m.wave) ? biggest[m.wave] : 0);
          pending.erase(m.wave);
          biggest.erase(m.wave);
        }
      }
    }
    return out;
  }

  std::vector<int> Order() const {
    std::vector<int> ids;
    for (const Held& h : requests) ids.push_back(h.op.id);
    return ids;
  }

  Wave currentWave = 0;
  MemSequence frontier = 0, walker = 1;
  bool expecting = true;
  std::vector<Wave> finished;
  std::vector<uint64_t> lengths;

 private:
  struct Held {
    Op op;
    bool released;
  };
  static bool Less(const Op& a, const Op& b) {
    if (a.wave != b.wave) return a.wave < b.wave;
    if ((a.kind == 'W') != (b.kind == 'W')) return b.kind == 'W';
    return a.cur < b.cur;
  }
  bool ByLink(const Op& m) const { return m.wave == currentWave && (expecting ? m.cur : m.prev) == walker; }
  bool CanFire(const Op& m) const {
    if (rules.ignoreOrdering) return true;
    const bool frontierKind = m.kind == 'L' || m.kind == 'N' || m.kind == 'K';
    return ByLink(m) || (rules.useFrontiers && frontierKind && m.wave == currentWave && m.ind < frontier);
  }
  void Raise(Wave w, uint32_t v) {
    uint32_t& b = biggest[w];
    b = std::max(b, v);
  }

  Rules rules;
  std::list<Held> requests;
  std::map<Wave, uint32_t> pending, biggest;
};

// The request of op's kind, wave and links (at its own address).
TrellisMemoryRequest::ConstRef RequestForOp(const Op& op) {
  const ValueTag tag(op.wave, 0, 0);
  const MemLink link(op.prev, op.cur, op.next, op.ind);
  const uint64_t address = 0x1000 + 8 * uint64_t(op.id);
  switch (op.kind) {
    case 'L': return new LoadRequest(tag, link, false, address, 64, Instruction::inA, nullptr);
    case 'S': return new StoreFullRequest(tag, link, true, 64, address, 1, Instruction::inInvalid);
    case 'N': return new NoopRequest(tag, link);
    case 'P': return new NoopPingRequest(tag, link, 1, Instruction::inA);
    case 'X': return new SwapRequest(tag, link, address, 1, Instruction::inA);
    case 'C': return new CompareAndSwapRequest(tag, link, address, 0, 1, Instruction::inA);
    case 'T': return new TestAndSetRequest(tag, link, address, Instruction::inA);
    case 'K': return new ThreadDestroyRequest(tag, link, 0);
    case 'W': return new WaveAdvanceRequest(tag, link);
  }
  ADD_FAILURE() << "unknown kind " << op.kind;
  return nullptr;
}

// Waves firstWave.. of a program: each a chain of memory operations ending
// in its wave advance. Some links name no successor (-1), so that the walker
// looks for the request that names its predecessor; with `garbled`, links
// are random numbers instead, and requests may wait for ever.
std::vector<Op> Program(std::mt19937& rng, Wave firstWave, int waves, int& nextId, bool garbled) {
  static const char kinds[] = "LLLLSSNPXCTK";
  std::vector<Op> ops;
  for (Wave w = firstWave; w < firstWave + waves; ++w) {
    const int length = int(rng() % 7);
    std::vector<MemSequence> curs;
    // The walker enters each wave expecting cur 1.
    MemSequence c = 1;
    for (int i = 0; i <= length; ++i) {
      curs.push_back(c);
      c += 1 + MemSequence(rng() % 3);
    }
    for (int i = 0; i <= length; ++i) {
      Op op;
      op.id = nextId++;
      op.kind = i == length ? 'W' : kinds[rng() % (sizeof kinds - 1)];
      op.wave = w;
      op.cur = curs[i];
      op.prev = i == 0 ? 0 : curs[i - 1];
      op.next = i == length ? 1 : (rng() % 3 == 0 ? -1 : curs[i + 1]);
      op.ind = MemSequence(rng() % uint32_t(op.cur + 1));
      if (garbled) {
        op.prev = MemSequence(rng() % 8) - 1;
        op.cur = MemSequence(rng() % 8);
        op.next = MemSequence(rng() % 8) - 1;
      }
      ops.push_back(op);
    }
  }
  return ops;
}

// Arrival order: shuffled within a sliding window, so that requests of a few
// neighbouring waves mix (window 1: in program order).
void Shuffle(std::vector<Op>& ops, std::mt19937& rng, std::size_t window) {
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const std::size_t j = i + rng() % std::min(window, ops.size() - i);
    std::swap(ops[i], ops[j]);
  }
}

std::string Ids(const std::vector<int>& v) {
  std::string s;
  for (int id : v) s += (s.empty() ? "" : " ") + std::to_string(id);
  return s;
}

class Harness {
 public:
  explicit Harness(const Rules& r) : model(r) {
    sim.useFrontiers = r.useFrontiers;
    sim.ignoreOrdering = r.ignoreOrdering;
    sim.scanDepth = r.scanDepth;
    mi = MakeChild<RecordingInterface>(&sim);
  }

  // Sends the ops in turn; the first difference from the model fails.
  void Send(const std::vector<Op>& ops, const std::string& what) {
    for (const Op& op : ops) {
      TrellisMemoryRequest::ConstRef r = RequestForOp(op);
      ids[r.get()] = op.id;
      const std::vector<int> expected = model.Arrive(op);
      mi->Handle(Wrap(r, mi));
      std::vector<int> got;
      for (auto q = mi->ConsumeReadyOperation(); q.isValid(); q = mi->ConsumeReadyOperation()) got.push_back(ids[q.get()]);
      const ThreadMemoryInterface& t = *mi->threadInterfaces.at(0);
      std::vector<int> order;
      for (const auto& q : t.requests) order.push_back(ids[q.get()]);
      const std::string where = what + ", arrival of " + std::to_string(op.id);
      ASSERT_EQ(Ids(got), Ids(expected)) << where;
      ASSERT_EQ(Ids(order), Ids(model.Order())) << where;
      ASSERT_EQ(t.currentWave, model.currentWave) << where;
      ASSERT_EQ(t.walkerLogicalTime, model.walker) << where;
      ASSERT_EQ(t.expectingOpAtCurrentTime, model.expecting) << where;
      ASSERT_EQ(t.frontier, model.frontier) << where;
      ASSERT_EQ(sim.waveLengths, model.lengths) << where;
      ASSERT_EQ(mi->finished.size(), model.finished.size()) << where;
      for (std::size_t i = 0; i < model.finished.size(); ++i) ASSERT_EQ(mi->finished[i].second, model.finished[i]) << where;
    }
  }

  TestSimulator sim;
  RecordingInterface* mi;  // owned by the component tree
  Model model;
  std::map<const TrellisMemoryRequest*, int> ids;
};

struct Case {
  const char* name;
  Rules rules;
  bool garbled;
  std::size_t window;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class WaveOrderAgainstModel : public ::testing::TestWithParam<Case> {};

TEST_P(WaveOrderAgainstModel, ReleasesWhatTheRulesRelease) {
  const Case& c = GetParam();
  std::mt19937 rng(4357);
  for (int seed = 0; seed < 40; ++seed) {
    Harness run(c.rules);
    int nextId = 0;
    Wave wave = 0;
    // Programs one after another on one interface: later waves reuse what
    // the earlier ones left.
    for (int program = 0; program < 4; ++program) {
      const int waves = 1 + int(rng() % 12);
      std::vector<Op> ops = Program(rng, wave, waves, nextId, c.garbled);
      Shuffle(ops, rng, c.window);
      run.Send(ops, std::string(c.name) + " seed " + std::to_string(seed) + " program " + std::to_string(program));
      if (HasFatalFailure()) return;
      // A garbled program may leave its thread stuck: start the next one
      // where the walker is.
      wave = c.garbled ? run.model.currentWave : wave + waves;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, WaveOrderAgainstModel,
    ::testing::Values(Case{"InOrder", {true, false, 10000000}, false, 1},
                      Case{"MixedArrival", {true, false, 10000000}, false, 8},
                      Case{"FarApart", {true, false, 10000000}, false, 40},
                      Case{"NoFrontier", {false, false, 10000000}, false, 8},
                      Case{"ShallowScan", {true, false, 2}, false, 8},
                      Case{"ScanOfThree", {true, false, 3}, false, 20},
                      Case{"IgnoringOrder", {true, true, 10000000}, false, 8},
                      Case{"IgnoringOrderShallow", {true, true, 3}, false, 8},
                      Case{"GarbledLinks", {true, false, 10000000}, true, 6},
                      Case{"GarbledShallow", {true, false, 2}, true, 6}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A long run in program order: the order and the wave table reuse their
// room, and every wave finishes.
TEST(WaveOrderAgainstModel, ManyWavesInOrder) {
  Harness run({true, false, 10000000});
  std::mt19937 rng(1);
  int nextId = 0;
  std::vector<Op> ops = Program(rng, 0, 3000, nextId, false);
  Shuffle(ops, rng, 3);
  run.Send(ops, "many waves");
  EXPECT_EQ(run.mi->finished.size(), 3000u);
  EXPECT_FALSE(run.mi->MessagesRemain());
}

// ---- The containers on their own ------------------------------------------------

TrellisMemoryRequest::ConstRef Req(Wave w, MemSequence cur, bool advance = false) {
  if (advance) return new WaveAdvanceRequest(ValueTag(w, 0, 0), MemLink(0, cur, 1, 0));
  return new NoopRequest(ValueTag(w, 0, 0), MemLink(0, cur, 1, 0));
}

TEST(WaveOrderQueue, SortsAndPutsEqualRequestsFirst) {
  WaveOrderQueue q;
  auto a = Req(1, 5), b = Req(1, 5), adv = Req(1, 1, true), early = Req(0, 9), late = Req(2, 0);
  EXPECT_EQ(q.Insert(a), 0u);
  EXPECT_EQ(q.Insert(adv), 1u);
  EXPECT_EQ(q.Insert(late), 2u);
  EXPECT_EQ(q.Insert(b), 0u);  // before the equal one already there
  EXPECT_EQ(q.Insert(early), 0u);
  std::vector<const TrellisMemoryRequest*> order;
  for (const auto& r : q) order.push_back(r.get());
  EXPECT_EQ(order, (std::vector<const TrellisMemoryRequest*>{early.get(), b.get(), a.get(), adv.get(), late.get()}));
  EXPECT_EQ(q.Find(a.get()), 2u);
  EXPECT_EQ(q.Find(late.get()), 4u);
  EXPECT_EQ(q.Find(Req(1, 5).get()), WaveOrderQueue::npos);
  q.Erase(2);
  EXPECT_EQ(q.Find(adv.get()), 2u);
  EXPECT_EQ(q.size(), 4u);
}

TEST(WaveOrderQueue, ReusesItsRoomAndDropsItsReferences) {
  WaveOrderQueue q;
  for (int i = 0; i < 8; ++i) q.Insert(Req(0, i));
  auto probe = Req(0, 8);
  q.Insert(probe);
  EXPECT_EQ(probe->RefCountValue(), 2);
  // A steady flow: one in at the back, one out at the front.
  MemSequence expected = 0;
  for (int i = 9; i < 5000; ++i) {
    q.Insert(Req(0, i));
    ASSERT_EQ(q.front()->link.cur, expected++);
    q.PopFront();
    if (expected == 9) {
      EXPECT_EQ(probe->RefCountValue(), 1);  // the queue let go of it
    }
  }
  ASSERT_EQ(q.size(), 9u);
  for (const auto& r : q) EXPECT_EQ(r->link.cur, expected++);
  EXPECT_EQ(q.back()->link.cur, 4999);
  q.clear();
  EXPECT_TRUE(q.empty());
}

TEST(WaveTable, KeepsWavesInOrder) {
  WaveTable t;
  t[3] = 30;
  t[1] = 10;
  t[7] = 70;
  t[5] += 50;
  std::vector<std::pair<Wave, uint32_t>> all(t.begin(), t.end());
  EXPECT_EQ(all, (std::vector<std::pair<Wave, uint32_t>>{{1, 10}, {3, 30}, {5, 50}, {7, 70}}));
  EXPECT_EQ(t.at(5), 50u);
  EXPECT_EQ(t.count(4), 0u);
  EXPECT_THROW(t.at(4), std::out_of_range);
  EXPECT_EQ(t.erase(1), 1u);  // the front
  EXPECT_EQ(t.erase(5), 1u);  // the middle
  EXPECT_EQ(t.erase(5), 0u);
  all.assign(t.begin(), t.end());
  EXPECT_EQ(all, (std::vector<std::pair<Wave, uint32_t>>{{3, 30}, {7, 70}}));
  for (Wave w = 8; w < 2000; ++w) {
    t[w] = uint32_t(w);
    t.erase(t.begin());
  }
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t.begin()->first, 1998);
  EXPECT_EQ(t.at(1999), 1999u);
}

}  // namespace
