// The sharing protocol's directory controller on a small rig: the
// test-support library's memory-system double on the base simulator (it
// makes the messages; the rig records every one the controller transmits,
// with its cycle), the default 8 x 8 substrate,
// store-buffer states that only stand for requesters (the test plays their
// part of each exchange by hand) and a controller whose slices all lead into
// one sink that takes whatever the output port sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Core/OutputPort.h"
#include "Trellis/Coherence/MemoryAccessState.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Detailed/Structure/OspreySubstrate.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Osprey/SubstrateMesh.h"
#include "Trellis/SharingCoherence/SharingController.h"
#include "Trellis/SharingCoherence/SharingMessages.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStats.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/OptionSet.h"
#include "tests/Support/Options.h"
#include "tests/Support/OspreyMemoryDouble.h"

namespace sctest {

using SharingCoherence::DirectoryEntry;
typedef RefCount::Reference<const TrellisValue> ValueRef;
typedef RefCount::Reference<const TrellisCoherenceValue> CohRef;
typedef std::vector<std::pair<std::string, std::string>> Pairs;

class Rig;

// Takes every message the controller's output port offers.
class Sink : public ClockedComponent {
 public:
  Sink(Component* parent, const std::string& name) : ClockedComponent(parent, name) {}
  void ReceiveMessage(MessageConstRef m) override {
    taken.push_back(UnwrapAndAcceptMessageSafely(m).downcast_or_abort<TrellisMessage>());
    taken.back()->metaData.latencyCounted = true;
  }
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  std::vector<TrellisMessageConstRef> taken;
};

// One message as the controller transmitted it.
struct Sent {
  Cycle cycle;
  TrellisMessageConstRef message;
  Location cluster;
  unsigned Class() const { return message->value->Class(); }
  TrellisNetworkedComponent* Dst() const { return message->dst.dst; }
};

class TestController : public SharingCoherence::Controller {
 public:
  TestController(Component* parent, Rig* aRig) : Controller(parent, "SharingCoherenceController"), rig(aRig) {}
  Component* SliceInput(const Location& cluster) override;
  Rig* rig;
};

// The entry's option set of the pairs, held.
struct OptionsHolder : testsupport::HeldOptions {
  explicit OptionsHolder(const Pairs& pairs) : HeldOptions(testsupport::EntryOptions(pairs)) {}
};

class Rig : public testsupport::OspreyMemoryDouble {
 public:
  // pairs: options of the protocol ("cacheLineSize", "32"), keyed under
  // sim/coherence/.
  // live: the requesters are working store-buffer states whose messages
  // the rig carries (see LiveState and Pump).
  explicit Rig(const Pairs& pairs = {}, unsigned requesters = 4, bool live = false)
      : OspreyMemoryDouble(testsupport::EntryOptions(Keyed(pairs))) {
    Initialize();
    substrate = MakeChild<OspreySubstrate>(this, 8, 8, 2, 2, 4, 2);
    opts = MakeChild<SharingCoherence::Options>(this, false);
    cstats = MakeChild<SharingCoherence::Stats>(this);
    sink = MakeChild<Sink>(this, "sink");
    controller = MakeChild<TestController>(this, this);
    controller->SetSimulator(this);
    controller->SetOptions(opts);
    controller->SetStats(cstats);
    mesh.reset(new SubstrateMesh(substrate));
    controller->SetMesh(mesh.get());
    controller->Initialize();
    for (unsigned i = 0; i < requesters; ++i) {
      char name[32];
      snprintf(name, sizeof name, "cache%02u-00", i);
      TrellisNetworkedComponent* holder = MakeChild<TrellisNetworkedComponent>(this, std::string("holder") + name);
      if (live) {
        SharingCoherence::StoreBufferState* state = NewLiveState(holder, name);
        state->Initialize();
        states.push_back(state);
      } else {
        states.push_back(MakeChild<SharingCoherence::StoreBufferState>(holder, controller, opts, cstats, name));
      }
    }
    Finalize();
  }
  ~Rig() override {}

  SharingCoherence::StoreBufferState* NewLiveState(TrellisNetworkedComponent* holder, const std::string& name);

  static Pairs Keyed(const Pairs& pairs) {
    Pairs out;
    for (const auto& p : pairs) out.emplace_back("sim/coherence/" + p.first, p.second);
    return out;
  }

  // ---- OspreyMemorySimulator (the test-support library's double) ----------------------
  // Every message the controller transmits, with its cycle.
  void ResetMessageForSend(const TrellisMessageConstRef& m) override {
    OspreyMemoryDouble::ResetMessageForSend(m);
    sent.push_back(Sent{CurrentCycle, m, {}});
  }
  // Each message's latency is counted once.
  void RecordMessageDelivery(const TrellisMessageConstRef& m, Component* receiver) override {
    EXPECT_FALSE(m->metaData.latencyCounted);
    OspreyMemoryDouble::RecordMessageDelivery(m, receiver);
  }

  // ---- Requests and answers, as the store-buffer states make them --------------------------
  // A transaction for an access of the given kind at address (its line
  // address is the L1 line of address).
  RefCount::Reference<AbstractCoherence::MemoryTransaction> Transaction(uint64_t address, bool store = false) {
    RefCount::Reference<const TrellisMemoryRequest> request;
    if (store)
      request = new StoreFullRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), true, 64, address, 7,
                                     Instruction::inInvalid);
    else
      request = new LoadRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), false, address, 64, Instruction::inB,
                                nullptr);
    RefCount::Reference<const MemoryAccessState> access(
        new MemoryAccessState(request, MemoryAccessState::MessageList(), false));
    return RefCount::Reference<AbstractCoherence::MemoryTransaction>(
        new SharingCoherence::MemoryTransaction(nullptr, access, *opts));
  }
  CohRef Store(uint64_t line) {
    return CohRef(new WriteExclusiveRequest(line, ValueTag(1, 0, 0), Transaction(line, true)));
  }
  CohRef Load(uint64_t line) {
    return CohRef(new SharingCoherence::ReadSharedRequest(line, ValueTag(1, 0, 0), Transaction(line)));
  }
  // The eviction of victim to make room for an access at address.
  CohRef Evict(uint64_t victim, uint64_t address = 0x100000) {
    RefCount::Reference<AbstractCoherence::MemoryTransaction> t = Transaction(address, true);
    return CohRef(new SharingCoherence::SelfInvalidationRequest(
        victim, ValueTag(1, 0, 0), t, t->accessState->request));
  }
  CohRef Ping() {
    return CohRef(new TrellisDummyPingValue(ValueTag(1, 0, 0), Transaction(0)));
  }
  template <class Answer>
  CohRef AnswerTo(const TrellisMessageConstRef& m) {
    return CohRef(new Answer(m->value.static_downcast<const TrellisCoherenceValue>()));
  }

  // Delivers value from state `from` to the controller, as a switch does.
  void Deliver(unsigned from, const CohRef& value) {
    TrellisMessageConstRef m = NewMessage(ValueRef(value), OutputAddress(states.at(from), nullptr, 0),
                                          InputAddress(controller, nullptr, 0), nullptr);
    controller->ReceiveMessage(m);
  }

  void Cycle(unsigned n = 1) {
    for (unsigned i = 0; i < n; ++i) DoCycle();
  }

  // The messages transmitted since the last call.
  std::vector<Sent> TakeSent() {
    std::vector<Sent> out;
    out.swap(sent);
    return out;
  }
  // The one message transmitted since the last call; it must be the only one.
  Sent TakeOnly() {
    std::vector<Sent> s = TakeSent();
    EXPECT_EQ(s.size(), 1u);
    return s.empty() ? Sent{0, TrellisMessageConstRef(), {}} : s.front();
  }
  // Runs until a message is transmitted (at most limit cycles).
  std::vector<Sent> RunUntilSent(unsigned limit = 2000) {
    for (unsigned i = 0; i < limit && sent.empty(); ++i) DoCycle();
    return TakeSent();
  }

  DirectoryEntry& Entry(uint64_t line) {
    auto it = controller->Directory().find(line);
    EXPECT_TRUE(it != controller->Directory().end());
    return *it->second;
  }
  SharingCoherence::StoreBufferState* State(unsigned i) { return states.at(i); }
  std::vector<SharingCoherence::StoreBufferState*> Sharers(uint64_t line) {
    DirectoryEntry& e = Entry(line);
    return std::vector<SharingCoherence::StoreBufferState*>(e.GetSharersBegin(), e.GetSharersEnd());
  }

  OspreySubstrate* substrate = nullptr;
  std::unique_ptr<SubstrateMesh> mesh;
  SharingCoherence::Options* opts = nullptr;
  SharingCoherence::Stats* cstats = nullptr;
  TestController* controller = nullptr;
  Sink* sink = nullptr;
  std::vector<SharingCoherence::StoreBufferState*> states;
  std::vector<Sent> sent;
  // Messages the live states sent, not yet carried.
  std::vector<TrellisMessageConstRef> outbox;
  std::size_t sinkCarried = 0;
  // The deliveries recorded (the double's count under the rig's name).
  unsigned& delivered = deliveriesRecorded;
};

// A store-buffer state whose messages the rig carries instead of a store
// buffer and the mesh.
class LiveState : public SharingCoherence::StoreBufferState {
 public:
  LiveState(TrellisNetworkedComponent* holder, Rig* aRig, const std::string& name)
      : StoreBufferState(holder, aRig->controller, aRig->opts, aRig->cstats, name), rig(aRig) {}
  void SendValue(const RefCount::Reference<const TrellisValue>& value, TrellisNetworkedComponent* dst) override {
    rig->outbox.push_back(
        rig->NewMessage(value, OutputAddress(this, nullptr, 0), InputAddress(dst, nullptr, 0), nullptr));
  }
  Rig* rig;
};

SharingCoherence::StoreBufferState* Rig::NewLiveState(TrellisNetworkedComponent* holder, const std::string& name) {
  return MakeChild<LiveState>(holder, this, name);
}

// Completes the accesses of the live states.
struct Completions : public AbstractCoherence::CoherenceTransactionCallbackHandler {
  void TransactionReady(const RefCount::Reference<const MemoryAccessState>&) override { ready++; }
  unsigned ready = 0;
};

// Carries every message waiting: what the controller's port delivered to
// the sink goes to its state (dummy values are dropped, as store buffers
// do), what a state sent goes to the controller or, forwarded, to another
// state; until nothing is left.
static void Pump(Rig& rig) {
  bool moved = true;
  while (moved) {
    moved = false;
    while (rig.sinkCarried < rig.sink->taken.size()) {
      TrellisMessageConstRef m = rig.sink->taken[rig.sinkCarried++];
      moved = true;
      if (m->value->IsA(Trellis::TrellisDummyValue)) continue;
      static_cast<SharingCoherence::StoreBufferState*>(m->dst.dst)->Handle(m);
    }
    std::vector<TrellisMessageConstRef> out;
    out.swap(rig.outbox);
    for (const TrellisMessageConstRef& m : out) {
      moved = true;
      if (m->dst.dst == rig.controller) {
        rig.controller->ReceiveMessage(m);
      } else {
        m->metaData.latencyCounted = true;
        static_cast<SharingCoherence::StoreBufferState*>(m->dst.dst)->Handle(m);
      }
    }
  }
}

Component* TestController::SliceInput(const Location& cluster) {
  if (!rig->sent.empty()) rig->sent.back().cluster = cluster;
  return rig->sink;
}

// ---- Directory entries ---------------------------------------------------------------------------

TEST(SharingDirectoryEntry, NewEntryPrintsItsEmptyFields) {
  DirectoryEntry e(0x40);
  EXPECT_EQ(e.ToString(), "40 writeOwner = nil state = INVALID working = <none, > waiters = 0[  ] sharers = 0[]\n");
}

TEST(SharingDirectoryEntry, PrintsOwnerWaitersAndSharers) {
  Rig rig;
  CohRef load = rig.Load(0x1c0);
  DirectoryEntry e(0x1c0);
  e.AddSharer(rig.State(0));
  e.AddSharer(rig.State(2));
  e.waiters.push_back(DirectoryEntry::Waiter(rig.State(1), load));
  e.waiters.push_back(DirectoryEntry::Waiter(rig.State(3), load));
  EXPECT_EQ(e.ToString(),
            "1c0 writeOwner = nil state = INVALID working = <none, > waiters = 2[ <cache01-00, Read Sh Req 0x1c0 "
            "releaseAddress=0x0>, <cache03-00, Read Sh Req 0x1c0 releaseAddress=0x0> ] sharers = 2[cache00-00, "
            "cache02-00, ]\n");
  DirectoryEntry owned(0x80);
  owned.SetOwner(rig.State(1));
  EXPECT_EQ(owned.ToString(),
            "80 writeOwner = cache01-00 state = INVALID working = <none, > waiters = 0[  ] sharers = 0[]\n");
}

TEST(SharingDirectoryEntry, StateChangesAlternateBetweenQuietAndBusy) {
  DirectoryEntry e(0);
  e.ChangeState(DirectoryEntry::READ_TRANSACTION_PENDING);
  e.ChangeState(DirectoryEntry::READY);
  e.ChangeState(DirectoryEntry::DEMOTION_TRANSACTION_PENDING);
  e.ChangeState(DirectoryEntry::READY);
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_DEATH(
      {
        DirectoryEntry f(0);
        f.ChangeState(DirectoryEntry::READY);
      },
      "an INVALID line starts only a read or a write transaction");
  EXPECT_DEATH(
      {
        DirectoryEntry f(0);
        f.ChangeState(DirectoryEntry::READ_TRANSACTION_PENDING);
        f.ChangeState(DirectoryEntry::WRITE_TRANSACTION_PENDING);
      },
      "a line's state alternates between quiet and busy");
  EXPECT_DEATH(
      {
        DirectoryEntry f(0);
        f.ChangeState(DirectoryEntry::WRITE_TRANSACTION_PENDING);
        f.ChangeState(DirectoryEntry::READY);
        f.ChangeState(DirectoryEntry::INVALID);
      },
      "a line's state alternates between quiet and busy");
}

TEST(SharingDirectoryEntry, SharerAndOwnerRules) {
  Rig rig;
  DirectoryEntry e(0);
  e.AddSharer(rig.State(0));
  e.AddSharer(rig.State(1));
  EXPECT_TRUE(e.isASharer(rig.State(1)));
  EXPECT_FALSE(e.isASharer(rig.State(2)));
  EXPECT_DEATH(e.AddSharer(rig.State(0)), "a sharer cannot be added twice");
  EXPECT_DEATH(e.SetOwner(rig.State(2)), "a line with sharers takes no owner");
  e.RemoveSharer(rig.State(0));
  e.RemoveSharer(rig.State(1));
  e.RemoveSharer(rig.State(3));  // not a sharer: nothing happens
  EXPECT_FALSE(e.HasSharers());
  e.SetOwner(rig.State(2));
  EXPECT_DEATH(e.AddSharer(rig.State(0)), "a line with an owner takes no sharer");
  e.SetOwner(nullptr);
  EXPECT_EQ(e.GetOwner(), nullptr);
}

TEST(SharingDirectoryEntry, StateNames) {
  const char* names[] = {"INVALID",
                         "READY",
                         "WRITE_TRANSACTION_PENDING",
                         "READ_TRANSACTION_PENDING",
                         "SHARED_INVALIDATES_PENDING",
                         "ONE_SHARED_INVALIDATE_PENDING",
                         "EXCLUSIVE_INVALIDATES_PENDING",
                         "EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING",
                         "DEMOTION_TRANSACTION_PENDING"};
  for (uint32_t s = 0; s < 9; ++s)
    EXPECT_STREQ(DirectoryEntry::StateToString(static_cast<DirectoryEntry::State>(s)), names[s]);
  EXPECT_DEATH(DirectoryEntry::StateToString(static_cast<DirectoryEntry::State>(9)), "not a directory state");
}

// ---- Construction, slices and the L2 ---------------------------------------------------------------

TEST(SharingController, ConstructionAndPorts) {
  Rig rig;
  SharingCoherence::Controller* c = rig.controller;
  EXPECT_EQ(c->Name(), "SharingCoherenceController");
  EXPECT_EQ(c->Class(), 7u);
  EXPECT_TRUE(c->IsA(0) && c->IsA(9) && c->IsA(7));
  QueuedOutputPort* port = c->GetOutputPort();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->Name(), "outputPort");
  EXPECT_EQ(port->InPerCycle(), 1000000u);
  EXPECT_EQ(port->QueueLength(), 100000000u);
  EXPECT_EQ(port->Buffers().size(), 10000u);
  EXPECT_EQ(port->Stats(), nullptr);
  EXPECT_EQ(c->GetInputPort()->Name(), "inputPort");
  // The default L2: 32768 sets of 4.
  EXPECT_EQ(c->L2().SetCount(), 32768u);
  EXPECT_EQ(c->L2().Associativity(), 4u);
  EXPECT_EQ(c->L2().RecencyOrder(12345), (std::vector<uint64_t>{0, 1, 2, 3}));
  EXPECT_TRUE(c->Directory().empty());
}

struct SliceCase {
  uint64_t address;
  unsigned row, column;
};

TEST(SharingController, SlicesLieOnTheGridEdges) {
  Rig rig;
  const SliceCase cases[] = {{0x0, 0, 0},   {0x40, 0, 0},  {0x80, 7, 0},  {0xc0, 0, 7},
                             {0x100, 1, 0}, {0x1c0, 1, 7}, {0x17f, 0, 1}, {0x7c0, 7, 7}};
  for (const SliceCase& c : cases) {
    const Location l = rig.controller->SliceClusterLocation(c.address);
    EXPECT_EQ(l.row, c.row) << std::hex << c.address;
    EXPECT_EQ(l.column, c.column) << std::hex << c.address;
  }
  // The location of a message is the centre element of its slice's cluster:
  // cluster (row 1, column 7) holds element row 6, column 60.
  TrellisMessageConstRef m = rig.NewMessage(ValueRef(rig.Load(0x1c0)), OutputAddress(rig.State(0), nullptr, 0),
                                            InputAddress(rig.controller, nullptr, 0), nullptr);
  m->metaData.latencyCounted = true;  // never delivered
  const Location pe = rig.controller->GetLocation(m);
  EXPECT_EQ(pe.row, 6u);
  EXPECT_EQ(pe.column, 60u);
  // A message of the controller enters the mesh at that cluster.
  rig.Deliver(0, rig.Load(0x1c0));
  rig.Deliver(1, rig.Load(0x80));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Dst(), rig.State(0));
  EXPECT_EQ(s[0].cluster, Location(7, 1));
  EXPECT_EQ(s[1].Dst(), rig.State(1));
  EXPECT_EQ(s[1].cluster, Location(0, 7));
  rig.Cycle(1);
  EXPECT_EQ(rig.sink->taken.size(), 2u);
}

TEST(SharingController, LocalizedL2AccessesAllLieAtTheFirstCluster) {
  Rig rig(Pairs{{"localizeL2Accesses", "true"}});
  for (uint64_t a : {0x0ull, 0x40ull, 0x80ull, 0xc0ull, 0x100ull, 0x1c0ull, 0x7c0ull, 0x12345ull})
    EXPECT_EQ(rig.controller->SliceClusterLocation(a), Location(0, 0)) << std::hex << a;
}

TEST(SharingController, L2HitsAndMissesSetTheGrantDelay) {
  Rig rig;
  // A grant for a line the L2 does not hold misses: it leaves 1000 cycles
  // after the controller took the request.
  const Cycle t0 = rig.CurrentCycle;
  rig.Deliver(0, rig.Load(0x2000));
  EXPECT_TRUE(rig.TakeSent().empty());
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Class(), Trellis::ReadSharedGrant);
  EXPECT_EQ(s[0].cycle - t0, 1000u);
  EXPECT_EQ(rig.cstats->l2MissCount, 1u);
  EXPECT_EQ(rig.cstats->visL2MissCount, 1u);
  EXPECT_EQ(rig.cstats->l2HitCount, 0u);
  // Another L1 line of the same 128-byte L2 line hits: 20 cycles.
  const Cycle t1 = rig.CurrentCycle;
  rig.Deliver(1, rig.Load(0x2040));
  s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].cycle - t1, 20u);
  EXPECT_EQ(rig.cstats->l2HitCount, 1u);
  EXPECT_EQ(rig.cstats->visL2HitCount, 1u);
  EXPECT_EQ(rig.cstats->l2MissCount, 1u);
}

TEST(SharingController, GivenDelaysAreUsed) {
  Rig rig(Pairs{{"l2HitDelay", "3"}, {"l2MissDelay", "7"}});
  const Cycle t0 = rig.CurrentCycle;
  rig.Deliver(0, rig.Store(0x4000));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].cycle - t0, 7u);
  const Cycle t1 = rig.CurrentCycle;
  rig.Deliver(1, rig.Load(0x4040));
  s = rig.RunUntilSent();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].Class(), Trellis::ReadSharedGrant);
  EXPECT_EQ(s[0].cycle - t1, 3u);
}

TEST(SharingController, AFifthLineOfASetEvictsTheLeastRecentlyUsed) {
  Rig rig;
  SharingCoherence::Controller* c = rig.controller;
  // Addresses that differ only above bit 21 share L2 set 12.
  auto line = [](uint64_t k) { return 0x600 + (k << 22); };
  for (uint64_t k = 0; k < 4; ++k) EXPECT_TRUE(c->DoL2AccessAndCheckMiss(line(k)));
  for (uint64_t k = 0; k < 4; ++k) EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(k) + 0x7f));
  // Recency is now 0, 1, 2, 3 (least first); line 1 is used again.
  EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(1)));
  EXPECT_TRUE(c->DoL2AccessAndCheckMiss(line(4)));  // evicts line 0
  EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(2)));
  EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(1)));
  EXPECT_TRUE(c->DoL2AccessAndCheckMiss(line(0)));  // evicts line 3
  EXPECT_TRUE(c->DoL2AccessAndCheckMiss(line(3)));  // evicts line 4
  EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(0)));
  EXPECT_FALSE(c->DoL2AccessAndCheckMiss(line(3)));
  // The statistics count only the grants' accesses.
  EXPECT_EQ(rig.cstats->l2MissCount + rig.cstats->l2HitCount, 0u);
}

TEST(SharingController, AGrantLeavesAfterItsOwnLineWasEvictedInTheMeantime) {
  Rig rig;
  // The grant's L2 line is filled when the request is taken; four other
  // lines of its set evict it before the grant leaves; the grant leaves on
  // time all the same and its line comes back with it.
  rig.Deliver(0, rig.Store(0x600));
  for (uint64_t k = 1; k <= 4; ++k) rig.controller->DoL2AccessAndCheckMiss(0x600 + (k << 22));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_FALSE(s.empty());
  EXPECT_FALSE(rig.controller->DoL2AccessAndCheckMiss(0x600));
}

// ---- Grants and their dummy messages ----------------------------------------------------------------

struct DummyCase {
  const char* lineSize;
  uint64_t dummies;
};

TEST(SharingController, AnExclusiveGrantIsFollowedByItsDummyMessages) {
  const DummyCase cases[] = {{"64", 3}, {"32", 1}, {"16", 0}, {"128", 7}};
  for (const DummyCase& d : cases) {
    SCOPED_TRACE(d.lineSize);
    Rig rig(Pairs{{"cacheLineSize", d.lineSize}});
    EXPECT_EQ(rig.controller->DummyMessagesPerExclusiveGrant(), d.dummies);
    rig.Deliver(2, rig.Store(0x1000));
    std::vector<Sent> s = rig.RunUntilSent();
    ASSERT_EQ(s.size(), 1 + d.dummies);
    EXPECT_EQ(s[0].Class(), Trellis::WriteExclusiveGrant);
    for (uint64_t i = 1; i <= d.dummies; ++i) {
      EXPECT_EQ(s[i].Class(), Trellis::TrellisDummyValue);
      EXPECT_TRUE(s[i].message->value->IsA(Trellis::TrellisCoherenceValue));
      EXPECT_EQ(s[i].cycle, s[0].cycle);
      EXPECT_EQ(s[i].message->src.src, rig.controller);
      EXPECT_EQ(s[i].Dst(), rig.State(2));
      EXPECT_EQ(s[i].message->dst.inputNumber, 0u);
      const CohRef dv = s[i].message->value.static_downcast<const TrellisCoherenceValue>();
      const CohRef gv = s[0].message->value.static_downcast<const TrellisCoherenceValue>();
      EXPECT_EQ(dv->address, gv->address);
      EXPECT_EQ(dv->state, gv->state);
      EXPECT_NE(dv->GetID(), gv->GetID());
      EXPECT_EQ(s[i].cluster, s[0].cluster);
    }
    // The output port delivers the grant and its dummies one cycle later.
    rig.Cycle(1);
    EXPECT_EQ(rig.sink->taken.size(), 1 + d.dummies);
  }
}

TEST(SharingController, LinesUnderSixteenBytesSendNoDummyMessages) {
  Rig rig(Pairs{{"cacheLineSize", "8"}});
  ASSERT_EQ(rig.controller->DummyMessagesPerExclusiveGrant(), 0u);
  rig.Deliver(0, rig.Store(0x1000));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Class(), Trellis::WriteExclusiveGrant);
}

TEST(SharingController, ASharedGrantHasNoDummyMessages) {
  Rig rig;
  rig.Deliver(0, rig.Load(0x1000));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].Class(), Trellis::ReadSharedGrant);
  rig.Cycle(30);
  EXPECT_TRUE(rig.TakeSent().empty());
}

TEST(SharingController, GrantsDueTogetherLeaveInMessageIdOrder) {
  Rig rig;
  // Eight L1 lines of four L2 lines that the L2 holds: eight grants due in
  // one cycle.
  for (uint64_t k = 0; k < 8; k += 2) rig.controller->DoL2AccessAndCheckMiss(0x9000 + 0x40 * k);
  for (uint64_t k = 0; k < 8; ++k) rig.Deliver(static_cast<unsigned>(k % 4), rig.Load(0x9000 + 0x40 * k));
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 8u);
  for (std::size_t i = 1; i < s.size(); ++i) {
    EXPECT_EQ(s[i].cycle, s[0].cycle);
    EXPECT_LT(s[i - 1].message->Id(), s[i].message->Id());
  }
}

TEST(SharingController, OtherMessagesLeaveAtOnceWithoutAnL2Access) {
  Rig rig;
  rig.Deliver(0, rig.Load(0x3000));
  Sent grant = rig.RunUntilSent().at(0);
  rig.Deliver(0, rig.AnswerTo<SharingCoherence::SharedGrantAck>(grant.message));
  const Counter accesses = rig.cstats->l2HitCount + rig.cstats->l2MissCount;
  const Cycle now = rig.CurrentCycle;
  rig.Deliver(1, rig.Store(0x3000));
  Sent inv = rig.TakeOnly();
  EXPECT_EQ(inv.Class(), Trellis::InvalidateRead);
  EXPECT_EQ(inv.cycle, now);
  EXPECT_EQ(rig.cstats->l2HitCount + rig.cstats->l2MissCount, accesses);
}

// ---- The request handling: every row of the transition table ----------------------------------------

TEST(SharingControllerRequests, StoreToAnUnheldLine) {
  Rig rig;
  rig.Deliver(0, rig.Store(0x40));
  DirectoryEntry& e = rig.Entry(0x40);
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  EXPECT_TRUE(e.HasCurrentWaiter());
  EXPECT_EQ(rig.cstats->transactionCount, 1u);
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_EQ(s.size(), 4u);  // the grant and 3 dummy messages
  EXPECT_EQ(s[0].Class(), Trellis::WriteExclusiveGrant);
  EXPECT_EQ(s[0].Dst(), rig.State(0));
  EXPECT_EQ(s[0].message->src.src, rig.controller);
  rig.Deliver(0, rig.AnswerTo<GrantAck>(s[0].message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_EQ(e.GetOwner(), rig.State(0));
  EXPECT_FALSE(e.HasCurrentWaiter());
  EXPECT_FALSE(e.HasSharers());
  EXPECT_EQ(rig.delivered, 2u);
}

TEST(SharingControllerRequests, LoadToAnUnheldLine) {
  Rig rig;
  rig.Deliver(1, rig.Load(0x80));
  DirectoryEntry& e = rig.Entry(0x80);
  EXPECT_EQ(e.GetState(), DirectoryEntry::READ_TRANSACTION_PENDING);
  EXPECT_EQ(rig.cstats->transactionCount, 1u);
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(g.Class(), Trellis::ReadSharedGrant);
  EXPECT_EQ(g.Dst(), rig.State(1));
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::SharedGrantAck>(g.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_EQ(rig.Sharers(0x80), std::vector<SharingCoherence::StoreBufferState*>{rig.State(1)});
  EXPECT_EQ(e.GetOwner(), nullptr);
  // A later lookup returns the same entry.
  EXPECT_EQ(rig.controller->GetDirectoryEntry(0x80).get(), &e);
}

// Makes the given states share the line, in that order.
static void Share(Rig& rig, uint64_t line, std::initializer_list<unsigned> states) {
  for (unsigned i : states) {
    rig.Deliver(i, rig.Load(line));
    Sent g = rig.RunUntilSent().at(0);
    ASSERT_EQ(g.Class(), Trellis::ReadSharedGrant);
    rig.Deliver(i, rig.AnswerTo<SharingCoherence::SharedGrantAck>(g.message));
  }
}

// Makes state i the line's owner.
static void Own(Rig& rig, uint64_t line, unsigned i) {
  rig.Deliver(i, rig.Store(line));
  Sent g = rig.RunUntilSent().at(0);
  ASSERT_EQ(g.Class(), Trellis::WriteExclusiveGrant);
  rig.Deliver(i, rig.AnswerTo<GrantAck>(g.message));
  ASSERT_EQ(rig.Entry(line).GetOwner(), rig.State(i));
}

TEST(SharingControllerRequests, StoreFromTheOnlySharerIsGrantedAtOnce) {
  Rig rig;
  Share(rig, 0x100, {2});
  const Counter before = rig.cstats->transactionCount;
  rig.Deliver(2, rig.Store(0x100));
  DirectoryEntry& e = rig.Entry(0x100);
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  EXPECT_FALSE(e.HasSharers());
  EXPECT_EQ(rig.cstats->transactionCount, before + 1);
  std::vector<Sent> s = rig.RunUntilSent();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s[0].Class(), Trellis::WriteExclusiveGrant);  // no invalidation went out
  EXPECT_EQ(s[0].Dst(), rig.State(2));
  rig.Deliver(2, rig.AnswerTo<GrantAck>(s[0].message));
  EXPECT_EQ(e.GetOwner(), rig.State(2));
}

TEST(SharingControllerRequests, StoreToALineSharedByOthersInvalidatesThemFirst) {
  Rig rig;
  Share(rig, 0x140, {1, 0, 3});
  const Counter before = rig.cstats->transactionCount;
  rig.Deliver(0, rig.Store(0x140));
  DirectoryEntry& e = rig.Entry(0x140);
  EXPECT_EQ(e.GetState(), DirectoryEntry::SHARED_INVALIDATES_PENDING);
  std::vector<Sent> s = rig.TakeSent();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].Class(), Trellis::InvalidateRead);
  EXPECT_EQ(s[0].Dst(), rig.State(1));
  EXPECT_EQ(s[1].Class(), Trellis::InvalidateRead);
  EXPECT_EQ(s[1].Dst(), rig.State(3));
  EXPECT_EQ(s[0].message->value.static_downcast<const SharingCoherence::InvalidateRead>()->invalidateFor->Class(),
            Trellis::WriteExclusiveRequest);
  // The requester keeps its copy and leaves the sharers; the others stay
  // listed until they acknowledge.
  EXPECT_EQ(rig.Sharers(0x140), (std::vector<SharingCoherence::StoreBufferState*>{rig.State(1), rig.State(3)}));
  rig.Deliver(3, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(s[1].message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::SHARED_INVALIDATES_PENDING);
  EXPECT_TRUE(rig.TakeSent().empty());
  EXPECT_EQ(rig.cstats->transactionCount, before);
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(s[0].message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  EXPECT_EQ(rig.cstats->transactionCount, before + 1);
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(g.Class(), Trellis::WriteExclusiveGrant);
  EXPECT_EQ(g.Dst(), rig.State(0));
}

TEST(SharingControllerRequests, StoreToAnOwnedLineIsForwardedWithMigratorySharing) {
  Rig rig;
  Own(rig, 0x180, 1);
  const Counter before = rig.cstats->transactionCount;
  rig.Deliver(2, rig.Store(0x180));
  DirectoryEntry& e = rig.Entry(0x180);
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  Sent f = rig.TakeOnly();
  EXPECT_EQ(f.Class(), Trellis::InvalidateAndForward);
  EXPECT_EQ(f.Dst(), rig.State(1));
  EXPECT_EQ(f.message->value.static_downcast<const InvalidateAndForward>()->dst, rig.State(2));
  EXPECT_EQ(rig.cstats->transactionCount, before);
  // The old owner stays recorded until the new one acknowledges the
  // forwarded grant.
  EXPECT_EQ(e.GetOwner(), rig.State(1));
  rig.Cycle(1100);
  EXPECT_TRUE(rig.TakeSent().empty());  // the controller sends no grant itself
  rig.Deliver(2, rig.AnswerTo<GrantAck>(f.message));
  EXPECT_EQ(e.GetOwner(), rig.State(2));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
}

TEST(SharingControllerRequests, StoreToAnOwnedLineInvalidatesTheOwnerWithoutMigratorySharing) {
  Rig rig(Pairs{{"migratorySharing", "false"}});
  Own(rig, 0x180, 1);
  const Counter before = rig.cstats->transactionCount;
  rig.Deliver(2, rig.Store(0x180));
  DirectoryEntry& e = rig.Entry(0x180);
  EXPECT_EQ(e.GetState(), DirectoryEntry::EXCLUSIVE_INVALIDATES_PENDING);
  Sent w = rig.TakeOnly();
  EXPECT_EQ(w.Class(), Trellis::InvalidateWrite);
  EXPECT_EQ(w.Dst(), rig.State(1));
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::InvalidateWriteAck>(w.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  EXPECT_EQ(e.GetOwner(), nullptr);
  EXPECT_EQ(rig.cstats->transactionCount, before + 1);
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(g.Class(), Trellis::WriteExclusiveGrant);
  EXPECT_EQ(g.Dst(), rig.State(2));
  rig.Deliver(2, rig.AnswerTo<GrantAck>(g.message));
  EXPECT_EQ(e.GetOwner(), rig.State(2));
}

TEST(SharingControllerRequests, LoadOfAnOwnedLineDemotesTheOwner) {
  Rig rig;
  Own(rig, 0x1c0, 3);
  const Counter before = rig.cstats->transactionCount;
  rig.Deliver(0, rig.Load(0x1c0));
  DirectoryEntry& e = rig.Entry(0x1c0);
  EXPECT_EQ(e.GetState(), DirectoryEntry::DEMOTION_TRANSACTION_PENDING);
  Sent d = rig.TakeOnly();
  EXPECT_EQ(d.Class(), Trellis::CacheLineDemotion);
  EXPECT_EQ(d.Dst(), rig.State(3));
  rig.Deliver(3, rig.AnswerTo<SharingCoherence::CacheLineDemotionAck>(d.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READ_TRANSACTION_PENDING);
  EXPECT_EQ(e.GetOwner(), nullptr);
  EXPECT_EQ(rig.Sharers(0x1c0), std::vector<SharingCoherence::StoreBufferState*>{rig.State(3)});
  EXPECT_EQ(rig.cstats->transactionCount, before + 1);
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(g.Class(), Trellis::ReadSharedGrant);
  EXPECT_EQ(g.Dst(), rig.State(0));
  rig.Deliver(0, rig.AnswerTo<SharingCoherence::SharedGrantAck>(g.message));
  EXPECT_EQ(rig.Sharers(0x1c0), (std::vector<SharingCoherence::StoreBufferState*>{rig.State(3), rig.State(0)}));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
}

TEST(SharingControllerRequests, EvictionOfAnOwnedLineInvalidatesTheOwner) {
  Rig rig;
  Own(rig, 0x200, 1);
  rig.Deliver(1, rig.Evict(0x200));
  DirectoryEntry& e = rig.Entry(0x200);
  EXPECT_EQ(e.GetState(), DirectoryEntry::EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING);
  Sent w = rig.TakeOnly();
  EXPECT_EQ(w.Class(), Trellis::InvalidateWrite);
  EXPECT_EQ(w.Dst(), rig.State(1));
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::InvalidateWriteAck>(w.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_EQ(e.GetOwner(), nullptr);
  EXPECT_FALSE(e.HasCurrentWaiter());
  EXPECT_TRUE(rig.TakeSent().empty());
}

TEST(SharingControllerRequests, EvictionOfASharedLineInvalidatesTheEvictingState) {
  Rig rig;
  Share(rig, 0x240, {0, 2});
  rig.Deliver(2, rig.Evict(0x240));
  DirectoryEntry& e = rig.Entry(0x240);
  EXPECT_EQ(e.GetState(), DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING);
  Sent r = rig.TakeOnly();
  EXPECT_EQ(r.Class(), Trellis::InvalidateRead);
  EXPECT_EQ(r.Dst(), rig.State(2));
  rig.Deliver(2, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(r.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_EQ(rig.Sharers(0x240), std::vector<SharingCoherence::StoreBufferState*>{rig.State(0)});
  EXPECT_FALSE(e.HasCurrentWaiter());
}

TEST(SharingControllerRequests, RequestsToABusyLineAreServedFirstComeFirstServed) {
  Rig rig;
  rig.Deliver(0, rig.Store(0x280));
  // A load, an eviction and a store arrive while the line is busy.
  rig.Deliver(1, rig.Load(0x280));
  rig.Deliver(0, rig.Evict(0x280));
  rig.Deliver(2, rig.Store(0x280));
  DirectoryEntry& e = rig.Entry(0x280);
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  ASSERT_EQ(e.waiters.size(), 3u);
  EXPECT_EQ(e.waiters[0].first, rig.State(1));
  EXPECT_EQ(e.waiters[1].first, rig.State(0));
  EXPECT_EQ(e.waiters[2].first, rig.State(2));
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(g.Dst(), rig.State(0));
  // The acknowledgement starts the oldest waiter only: the load demotes the
  // new owner.
  rig.Deliver(0, rig.AnswerTo<GrantAck>(g.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::DEMOTION_TRANSACTION_PENDING);
  EXPECT_EQ(e.waiters.size(), 2u);
  Sent d = rig.TakeOnly();
  EXPECT_EQ(d.Class(), Trellis::CacheLineDemotion);
  EXPECT_EQ(d.Dst(), rig.State(0));
  rig.Deliver(0, rig.AnswerTo<SharingCoherence::CacheLineDemotionAck>(d.message));
  Sent sg = rig.RunUntilSent().at(0);
  EXPECT_EQ(sg.Class(), Trellis::ReadSharedGrant);
  EXPECT_EQ(sg.Dst(), rig.State(1));
  EXPECT_EQ(e.waiters.size(), 2u);  // nothing else moves before the ack
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::SharedGrantAck>(sg.message));
  // The eviction by state 0, which is a sharer now, comes next.
  EXPECT_EQ(e.GetState(), DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING);
  Sent r = rig.TakeOnly();
  EXPECT_EQ(r.Class(), Trellis::InvalidateRead);
  EXPECT_EQ(r.Dst(), rig.State(0));
  rig.Deliver(0, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(r.message));
  // Then the store of state 2 invalidates the last sharer, state 1.
  EXPECT_EQ(e.GetState(), DirectoryEntry::SHARED_INVALIDATES_PENDING);
  EXPECT_TRUE(e.waiters.empty());
  Sent r2 = rig.TakeOnly();
  EXPECT_EQ(r2.Class(), Trellis::InvalidateRead);
  EXPECT_EQ(r2.Dst(), rig.State(1));
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(r2.message));
  Sent g2 = rig.RunUntilSent().at(0);
  EXPECT_EQ(g2.Class(), Trellis::WriteExclusiveGrant);
  EXPECT_EQ(g2.Dst(), rig.State(2));
}

TEST(SharingControllerRequests, AWaitingEvictionActsOnTheEntryAsItFindsIt) {
  Rig rig;
  Share(rig, 0x2c0, {1});
  // State 1 wants to evict its shared copy, but a store by state 3 comes
  // first; by the time the eviction is served, state 3 owns the line.
  rig.Deliver(3, rig.Store(0x2c0));
  Sent r = rig.TakeOnly();
  rig.Deliver(1, rig.Evict(0x2c0));
  rig.Deliver(1, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(r.message));
  Sent g = rig.RunUntilSent().at(0);
  rig.Deliver(3, rig.AnswerTo<GrantAck>(g.message));
  DirectoryEntry& e = rig.Entry(0x2c0);
  EXPECT_EQ(e.GetState(), DirectoryEntry::EXTERNAL_EXCLUSIVE_INVALIDATES_PENDING);
  Sent w = rig.TakeOnly();
  EXPECT_EQ(w.Class(), Trellis::InvalidateWrite);
  EXPECT_EQ(w.Dst(), rig.State(3));
  rig.Deliver(3, rig.AnswerTo<SharingCoherence::InvalidateWriteAck>(w.message));
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
  EXPECT_FALSE(e.HasCurrentWaiter());
}

// With no owner, a waiting eviction invalidates the evicting state even when
// it does not share the line; its acknowledgement removes nothing.
TEST(SharingControllerRequests, AnEvictionWithoutOwnerGoesBackToTheEvictingState) {
  Rig rig;
  rig.Deliver(0, rig.Load(0x300));
  Sent g = rig.RunUntilSent().at(0);
  rig.Deliver(2, rig.Evict(0x300));  // queued behind the load
  rig.Deliver(0, rig.AnswerTo<SharingCoherence::SharedGrantAck>(g.message));
  DirectoryEntry& e = rig.Entry(0x300);
  EXPECT_EQ(e.GetState(), DirectoryEntry::ONE_SHARED_INVALIDATE_PENDING);
  Sent r = rig.TakeOnly();
  EXPECT_EQ(r.Dst(), rig.State(2));
  rig.Deliver(2, rig.AnswerTo<SharingCoherence::InvalidateReadAck>(r.message));
  EXPECT_EQ(rig.Sharers(0x300), std::vector<SharingCoherence::StoreBufferState*>{rig.State(0)});
  EXPECT_EQ(e.GetState(), DirectoryEntry::READY);
}

TEST(SharingControllerRequests, ADummyPingIsAnsweredEvenWhileTheLineIsBusy) {
  Rig rig;
  rig.Deliver(0, rig.Store(0x0));  // line 0 busy
  CohRef ping = rig.Ping();
  rig.Deliver(3, ping);
  Sent a = rig.TakeOnly();
  EXPECT_EQ(a.Class(), Trellis::TrellisDummyValue);
  EXPECT_EQ(a.Dst(), rig.State(3));
  EXPECT_EQ(a.message->src.src, rig.controller);
  DirectoryEntry& e = rig.Entry(0x0);
  EXPECT_EQ(e.GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  EXPECT_TRUE(e.waiters.empty());
  // No entry is made for the ping's own line when there is none.
  Rig other;
  other.Deliver(1, other.Ping());
  EXPECT_TRUE(other.controller->Directory().empty());
  EXPECT_EQ(other.TakeOnly().Class(), Trellis::TrellisDummyValue);
}

TEST(SharingControllerRequests, AnUnexpectedAcknowledgementIsABadValue) {
  Rig rig;
  rig.Deliver(0, rig.Store(0x340));
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_DEATH(rig.Deliver(0, rig.AnswerTo<SharingCoherence::SharedGrantAck>(g.message)),
               "BAD VALUE in SharingCoherenceController->340 writeOwner = nil state = WRITE_TRANSACTION_PENDING "
               "working = <cache00-00, Write Ex Req 0x340  releaseAddress=0x0> waiters = 0\\[  \\] sharers = "
               "0\\[\\]\n GOT Shared Grant Ack 0x340");
  // An eviction of a line the directory knows but that is INVALID.
  EXPECT_DEATH(
      {
        rig.controller->GetDirectoryEntry(0x380);
        rig.Deliver(1, rig.Evict(0x380));
      },
      "BAD VALUE in SharingCoherenceController->380 .* GOT SelfInvalidationRequest  0x380");
}

TEST(SharingControllerRequests, AValueOfAnotherKindIsAnIllegalCoherenceMessage) {
  Rig rig;
  EXPECT_DEATH(rig.Deliver(0, rig.AnswerTo<SharingCoherence::InvalidateRead>(rig.NewMessage(
                                  ValueRef(rig.Load(0x400)), OutputAddress(rig.State(0), nullptr, 0),
                                  InputAddress(rig.controller, nullptr, 0), nullptr))),
               "Illegal coherence message .*InvalidateRead  0x400");
}

TEST(SharingControllerRequests, AMessageFromAnythingButAStoreBufferStateIsRefused) {
  Rig rig;
  TrellisMessageConstRef m = rig.NewMessage(ValueRef(rig.Load(0x440)), OutputAddress(rig.controller, nullptr, 0),
                                            InputAddress(rig.controller, nullptr, 0), nullptr);
  EXPECT_DEATH(rig.controller->ReceiveMessage(m), "only from store-buffer states");
}

TEST(SharingControllerRequests, AnAcknowledgementForAnUnknownLineFails) {
  Rig rig;
  TrellisMessageConstRef other = rig.NewMessage(ValueRef(rig.Store(0x4c0)), OutputAddress(rig.State(0), nullptr, 0),
                                                InputAddress(rig.controller, nullptr, 0), nullptr);
  other->metaData.latencyCounted = true;  // never delivered
  EXPECT_DEATH(rig.Deliver(0, rig.AnswerTo<GrantAck>(other)), "answers the line's write transaction");
}

// ---- The controller with working store-buffer states ---------------------------------------------------

// Four store-buffer states with small private caches (4 sets of 2 lines,
// so that misses evict) run a fixed pseudo-random mix of loads and stores
// to lines that collide in sets; at the end every access has completed,
// the controller is empty and quiet, and what the directory records of
// every line is what the private caches hold.
TEST(SharingControllerLive, AMixOfAccessesEndsCoherent) {
  for (const char* migratory : {"true", "false"}) {
    SCOPED_TRACE(migratory);
    Rig rig(Pairs{{"cacheLines", "8"}, {"cacheAssoc", "2"}, {"migratorySharing", migratory}}, 4, true);
    Completions done;
    const uint64_t lines[] = {0x0, 0x40, 0x80, 0x1000, 0x1040, 0x2000, 0x20c0, 0x3000, 0x100000, 0x100040};
    uint32_t x = 4357;
    unsigned issued = 0;
    for (unsigned cycle = 0; cycle < 400; ++cycle) {
      for (unsigned k = 0; k < 2; ++k) {
        x = x * 69069u + 1;
        const unsigned state = (x >> 8) % 4;
        const uint64_t line = lines[(x >> 12) % 10] + ((x >> 20) % 8) * 8;
        const bool store = ((x >> 24) % 3) == 0;
        RefCount::Reference<const TrellisMemoryRequest> request;
        if (store)
          request = new StoreFullRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), true, 64, line, 7,
                                         Instruction::inInvalid);
        else
          request = new LoadRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99), false, line, 64, Instruction::inB,
                                    nullptr);
        rig.State(state)->StartRequest(
            &done, RefCount::Reference<const MemoryAccessState>(
                       new MemoryAccessState(request, MemoryAccessState::MessageList(), false)));
        issued++;
        Pump(rig);
      }
      rig.Cycle(1);
      Pump(rig);
    }
    for (unsigned cycle = 0; cycle < 200000 && done.ready < issued; ++cycle) {
      rig.Cycle(1);
      Pump(rig);
    }
    EXPECT_EQ(done.ready, issued);
    EXPECT_GT(rig.cstats->transactionCount, 50u);
    EXPECT_GT(rig.cstats->l1MissCount, 50u);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(rig.controller->IsEmpty());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const auto& kv : rig.controller->Directory()) {
      const DirectoryEntry& e = *kv.second;
      EXPECT_EQ(e.GetState(), DirectoryEntry::READY) << e.ToString();
      EXPECT_FALSE(e.HasCurrentWaiter()) << e.ToString();
      for (unsigned i = 0; i < 4; ++i) {
        SharingCoherence::CacheLine* l = rig.State(i)->GetCacheLineSet(kv.first)->GetLine(kv.first);
        if (e.GetOwner() == rig.State(i)) {
          ASSERT_NE(l, nullptr) << e.ToString();
          EXPECT_EQ(l->GetState(), SharingCoherence::CacheLine::EXCLUSIVE_WRITE) << e.ToString();
        } else if (e.isASharer(rig.State(i))) {
          ASSERT_NE(l, nullptr) << e.ToString();
          EXPECT_EQ(l->GetState(), SharingCoherence::CacheLine::SHARED_READ) << e.ToString();
        } else {
          EXPECT_EQ(l, nullptr) << i << " " << e.ToString();
        }
      }
    }
  }
}

// ---- The output port ----------------------------------------------------------------------------------

// Records the departures its ports report.
class PortOwner : public Component {
 public:
  PortOwner(Component* parent, std::vector<std::pair<Cycle, unsigned>>* aLog)
      : Component(parent, "owner"), log(aLog) {}
  void RecordMessageDeparture(const MessageConstRef& m, Component*) override {
    log->emplace_back(GetDomain()->CurrentCycle, 100000 + static_cast<unsigned>(m->Id() - firstId));
  }
  std::vector<std::pair<Cycle, unsigned>>* log;
  Message::MessageID firstId = 0;
};

// Takes or refuses what it is offered, by a fixed pseudo-random rule.
class Picky : public ClockedComponent {
 public:
  Picky(Component* parent, PortOwner* anOwner, std::vector<std::pair<Cycle, unsigned>>* aLog)
      : ClockedComponent(parent, "picky"), owner(anOwner), log(aLog) {}
  void ReceiveMessage(MessageConstRef m) override {
    x = x * 69069u + 1;
    if ((x >> 16) % 5 < 3) {
      RejectMessageSafely(m);
      return;
    }
    MessageConstRef u = UnwrapAndAcceptMessageSafely(m);
    log->emplace_back(GetDomain()->CurrentCycle, static_cast<unsigned>(u->Id() - owner->firstId));
  }
  bool DoStartCycle() override { return true; }
  bool DoReceive(MessageVector*) override { return true; }
  bool DoEndCycle() override { return true; }
  PortOwner* owner;
  std::vector<std::pair<Cycle, unsigned>>* log;
  uint32_t x = 4357;
};

// The controller's port and a plain queued port of the same limits, fed
// the same messages and facing the same refusals, deliver and free the
// messages in the same cycles and orders.
TEST(SharingControllerOutputPort, BehavesAsAQueuedOutputPort) {
  std::vector<std::pair<Cycle, unsigned>> logs[2];
  for (int kind = 0; kind < 2; ++kind) {
    OptionsHolder holder({});
    Domain domain(holder.heldOptions, "d");
    domain.Initialize();
    PortOwner* owner = MakeChild<PortOwner>(&domain, &logs[kind]);
    QueuedOutputPort* port = kind == 0 ? MakeChild<QueuedOutputPort>(owner, 1000000, 100000000, 10000, nullptr, "outputPort")
                                       : MakeChild<SharingCoherence::ControllerOutputPort>(owner, "outputPort");
    Picky* target = MakeChild<Picky>(&domain, owner, &logs[kind]);
    domain.Finalize();
    owner->firstId = Message::NextId();
    uint32_t x = 1;
    for (unsigned cycle = 0; cycle < 12000; ++cycle) {
      x = x * 1103515245u + 12345;
      const unsigned sends = cycle < 2500 ? (x >> 16) % 4 : 0;
      for (unsigned k = 0; k < sends; ++k) {
        TrellisMessageRef m(new TrellisMessage(TrellisValue::ConstRef(), OutputAddress(nullptr, 0),
                                               InputAddress(nullptr, 0)));
        m->metaData.latencyCounted = true;
        port->SendMessageOrFail(m, target);
      }
      domain.DoCycle();
    }
    EXPECT_EQ(port->BusyBuffers(), 0u);
    EXPECT_EQ(port->QueuedMessages(), 0u);
  }
  EXPECT_GT(logs[0].size(), 5000u);
  EXPECT_TRUE(logs[0] == logs[1]);
}

// ---- Completion check and reset -----------------------------------------------------------------------

TEST(SharingController, IsEmptyCountsQueuedWaitersAndPendingGrants) {
  Rig rig;
  EXPECT_TRUE(rig.controller->IsEmpty());
  // A busy entry with only a current waiter, and no grant pending: empty.
  rig.Deliver(0, rig.Store(0x500));
  Sent g = rig.RunUntilSent().at(0);
  EXPECT_EQ(rig.Entry(0x500).GetState(), DirectoryEntry::WRITE_TRANSACTION_PENDING);
  testing::internal::CaptureStderr();
  EXPECT_TRUE(rig.controller->IsEmpty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One queued waiter: not empty, the warning and the directory.
  rig.Deliver(1, rig.Load(0x500));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.controller->IsEmpty());
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Coherence controller not empty.  0 elments in delay queue\n"), std::string::npos) << err;
  EXPECT_NE(err.find("WARN["), std::string::npos) << err;
  EXPECT_NE(err.find("Directory:\n500 writeOwner = nil state = WRITE_TRANSACTION_PENDING"), std::string::npos)
      << err;
  EXPECT_NE(err.find("waiters = 1[ <cache01-00, Read Sh Req 0x500 releaseAddress=0x0> ]"), std::string::npos)
      << err;
  // The ack starts the waiter (a demotion), so no waiter is queued; one
  // grant pending and no waiters: not empty, the warning, no directory.
  rig.Deliver(0, rig.AnswerTo<GrantAck>(g.message));
  rig.TakeSent();
  rig.Deliver(2, rig.Load(0x540));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rig.controller->IsEmpty());
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Coherence controller not empty.  1 elments in delay queue\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("Directory:"), std::string::npos) << err;
}

TEST(SharingController, ResetDropsPendingGrantsAndTheDirectory) {
  Rig rig;
  rig.Deliver(0, rig.Store(0x600));
  rig.Deliver(1, rig.Load(0x640));
  rig.Deliver(2, rig.Load(0x600));
  EXPECT_EQ(rig.controller->GetDelayQueue().GetSize(), 2);
  rig.controller->Reset();
  EXPECT_TRUE(rig.controller->Directory().empty());
  testing::internal::CaptureStderr();
  EXPECT_TRUE(rig.controller->IsEmpty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  rig.Cycle(1100);
  EXPECT_TRUE(rig.TakeSent().empty());
  // The L2 tags stay: the line filled by the dropped grant still hits.
  EXPECT_FALSE(rig.controller->DoL2AccessAndCheckMiss(0x600));
}

TEST(SharingController, PrintsTheDirectoryInAddressOrder) {
  Rig rig;
  rig.controller->GetDirectoryEntry(0x80);
  rig.controller->GetDirectoryEntry(0x40);
  std::string s;
  rig.controller->ToString(s);
  EXPECT_EQ(s,
            "Directory:\n"
            "40 writeOwner = nil state = INVALID working = <none, > waiters = 0[  ] sharers = 0[]\n\n"
            "80 writeOwner = nil state = INVALID working = <none, > waiters = 0[  ] sharers = 0[]\n\n");
}

}  // namespace sctest
