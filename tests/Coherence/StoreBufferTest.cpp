// osprey's store buffer: the ways in, the ready list, the output ports, the
// bound on open store buffers, and the decided changes.
#include <gtest/gtest.h>

#include <list>
#include <string>
#include <utility>
#include <vector>

#include "Core/MessageBuffer.h"
#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "tests/Coherence/CoherenceRig.h"
#include "tests/Support/ProgramBuilder.h"

using namespace cohtest;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Opts;

unsigned Prefetches(TrivialCoherence::StoreBufferState* s) {
  unsigned n = 0;
  for (auto& e : s->transactions)
    if (e.second->accessState->isPrefetch) n++;
  return n;
}

TEST(StoreBuffer, AFastRequestCountsAsFastNotAsReceivedWithoutFastLoadsEveryOneCounts) {
  for (bool fast : {true, false}) {
    SCOPED_TRACE(fast);
    Rig rig(1, 1, "trivial", {{"sim/fastLoads", fast ? "true" : "false"}});
    rig.app->memory->WriteMemory64(0x100, 41);
    rig.Cycle();
    rig.DeliverLocal(0, 0, rig.RequestMessage(Load(0, 0, 1, 2, 0x100), Rig::ElementOf(0, 0)));
    // On the fast path the memory interface has it (and released it) within
    // the call.
    EXPECT_EQ(rig.fastLoadsExecuted, fast ? 1u : 0u);
    EXPECT_EQ(rig.Buffer(0, 0)->readyTransactions.size() + rig.State(0, 0)->OpenRequestCount(), fast ? 1u : 0u);
    rig.Run(12);
    // The grants are taken in too: one for the access, and without the fast
    // path the request itself and the grant of its prefetch.
    EXPECT_EQ(rig.sbOptions->totalRequestsReceived, fast ? 1u : 3u);
    EXPECT_EQ(rig.Taken(Trellis::WriteExclusiveRequest), fast ? 1u : 2u);
    EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{41});
    EXPECT_TRUE(rig.State(0, 0)->IsEmpty());
    EXPECT_TRUE(rig.Buffer(0, 0)->readyTransactions.empty());
    EXPECT_EQ(rig.doubleDeliveries, 0u);
  }
}

TEST(StoreBuffer, TheHeadHeldAtTheOpenLimitHoldsTheSwapBehindIt) {
  Rig rig(1, 1, "trivial", {{"sim/storeBuffer/maxOpenCoherenceRequests", "1"},
                            {"sim/storeBuffer/doPrefetching", "false"}});
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  rig.app->memory->WriteMemory64(0x200, 7);
  rig.Cycle();
  TrellisMemoryRequest* load1 = Load(0, 0, 1, 2, 0x100);
  load1->state = rig.LoadInstance();
  sb->NotifyReadyRequest(load1);
  TrellisMemoryRequest* load2 = Load(0, 1, 2, 3, 0x108);
  load2->state = rig.LoadInstance();
  sb->NotifyReadyRequest(load2);
  SwapRequest* swap = new SwapRequest(ValueTag(0, 0, 0), MemLink(2, 3, 4, 99), 0x200, 9, Instruction::inA);
  swap->state = rig.LoadInstance();
  sb->NotifyReadyRequest(swap);
  // Performed at once, held back behind the second load.
  EXPECT_EQ(rig.app->memory->ReadMemory64(0x200), 9u);
  EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), 1u);
  ASSERT_EQ(sb->readyTransactions.size(), 2u);
  EXPECT_EQ(sb->readyTransactions.back()->request->Class(), unsigned(Trellis::SwapRequest));
  // The first grant lets the second load start, but the swap still waits.
  rig.Run(4);
  EXPECT_EQ(rig.Taken(Trellis::WriteExclusiveRequest), 2u);
  EXPECT_EQ(sb->readyTransactions.size(), 1u);
  EXPECT_EQ(rig.RepliesTaken().size(), 1u);
  // The second grant lets the swap go.
  rig.Run(6);
  EXPECT_TRUE(sb->readyTransactions.empty());
  EXPECT_EQ(rig.RepliesTaken().size(), 3u);
  EXPECT_EQ(rig.RepliesTaken().back(), 7u);  // the swap answers the old value
}

// A protocol whose accesses finish only when the test says so, outside
// every phase of the store buffer, as an L1 cache's callback finishes them
// (and, like it, without sending the store buffer a message).
class HeldProtocol : public AbstractCoherence::StoreBufferState {
 public:
  explicit HeldProtocol(OspreyStoreBuffer* sb) : StoreBufferState(sb, "held") { storeBuffer = sb; }
  void Initialize() override {}
  void StartRequest(AbstractCoherence::CoherenceTransactionCallbackHandler* handler,
                    const RefCount::Reference<const MemoryAccessState>& access) override {
    open.emplace_back(handler, access);
    started++;
  }
  uint32_t OpenRequestCount() override { return static_cast<uint32_t>(open.size()); }
  void Reset() override { open.clear(); }
  bool IsEmpty() override { return open.empty(); }
  bool Handle(RefCount::Reference<const TrellisMessage>) override { return false; }
  using AbstractCoherence::StoreBufferState::Handle;
  void SetStats(AbstractCoherence::Stats*) override {}
  void SetOptions(AbstractCoherence::Options*) override {}

  void FinishOldest() {
    auto done = open.front();
    open.pop_front();
    done.first->TransactionReady(done.second);
  }

  std::list<std::pair<AbstractCoherence::CoherenceTransactionCallbackHandler*,
                      RefCount::Reference<const MemoryAccessState>>>
      open;
  unsigned started = 0;
};

// The memory interface releases two loads to the store buffer in one call,
// from outside the store buffer's cycle; the bound of 1 holds the second
// back. Once the first finishes (also outside the store buffer's cycle) the
// second is started and answers.
TEST(StoreBuffer, AnAccessHeldBackByTheOpenBoundStartsOnceTheCountFalls) {
  Rig rig(1, 1, "none", {{"sim/storeBuffer/maxOpenCoherenceRequests", "1"},
                         {"sim/storeBuffer/doPrefetching", "false"}});
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  HeldProtocol* held = MakeChild<HeldProtocol>(sb);
  sb->coherence = held;
  rig.app->memory->WriteMemory64(0x100, 5);
  rig.app->memory->WriteMemory64(0x108, 6);
  // Past the cycles that the start of the run schedules everything for.
  rig.Cycle(3);
  // The wave's second load waits for its first, whose arrival releases both.
  rig.memoryInterface->Handle(rig.RequestMessage(Load(0, 1, 2, 3, 0x108), Rig::ElementOf(0, 0)));
  EXPECT_EQ(held->started, 0u);
  rig.memoryInterface->Handle(rig.RequestMessage(Load(0, 0, 1, 2, 0x100), Rig::ElementOf(0, 0)));
  EXPECT_EQ(held->started, 1u);
  ASSERT_EQ(sb->readyTransactions.size(), 1u);
  rig.Cycle(5);
  EXPECT_EQ(held->started, 1u);
  held->FinishOldest();
  EXPECT_EQ(sb->readyTransactions.size(), 1u);
  rig.Cycle(2);
  EXPECT_EQ(held->started, 2u);
  EXPECT_TRUE(sb->readyTransactions.empty());
  held->FinishOldest();
  rig.Cycle(5);
  EXPECT_EQ(rig.RepliesTaken(), (std::vector<uint64_t>{5, 6}));
}

TEST(StoreBuffer, PrefetchesOnlyForOrderedArrivalsAndNoneWhenSwitchedOff) {
  for (bool prefetching : {true, false}) {
    SCOPED_TRACE(prefetching);
    Rig rig(1, 1, "trivial", {{"sim/fastLoads", "false"},
                              {"sim/storeBuffer/doPrefetching", prefetching ? "true" : "false"}});
    rig.Cycle();
    // The ordered load cannot leave yet (its predecessor is missing).
    rig.DeliverRemote(0, 0, rig.RequestMessage(Load(0, 1, 2, 3, 0x100), Rig::ElementOf(0, 0)));
    rig.DeliverRemote(0, 0, rig.RequestMessage(new UnorderedLoadRequest(ValueTag(0, 0, 0), false, 0x108, 64,
                                                                        Instruction::inB, nullptr),
                                               Rig::ElementOf(0, 0)));
    rig.Cycle(2);
    EXPECT_EQ(rig.sbOptions->totalRequestsReceived, 2u);
    EXPECT_EQ(Prefetches(rig.State(0, 0)), prefetching ? 1u : 0u);
    // The unordered load was released and started as a real access.
    EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), prefetching ? 2u : 1u);
    EXPECT_TRUE(rig.Buffer(0, 0)->readyTransactions.empty());
    // A prefetch sends nothing when it finishes; the unordered load answers.
    rig.Run(10);
    EXPECT_EQ(rig.RepliesTaken().size(), 1u);
    EXPECT_TRUE(rig.State(0, 0)->IsEmpty());
  }
}

TEST(StoreBuffer, AMessageToItselfOrItsStateNeverEntersAPortNorCounts) {
  Rig rig(2, 2, "trivial");
  OspreyStoreBuffer* sb = rig.Buffer(1, 0);
  rig.Cycle();
  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  sb->SendRequest(rig.NewMessage(v, OutputAddress(rig.State(1, 0), 0), InputAddress(rig.State(1, 0), 0), nullptr));
  EXPECT_EQ(sb->PendingMessagesList().size(), 1u);
  EXPECT_EQ(rig.sbOptions->totalMessages, 0u);
  sb->SendRequest(rig.NewMessage(v, OutputAddress(sb, 0), InputAddress(rig.elements[2], 0), nullptr));
  EXPECT_EQ(rig.sbOptions->totalMessages, 1u);
  EXPECT_EQ(rig.sbOptions->remoteMessages, 1u);
  EXPECT_EQ(sb->PendingMessagesList().size(), 1u);
}

TEST(StoreBuffer, AFullPortHoldsTheMessageForTheOtherPortBehindIt) {
  Rig rig(2, 1, "none", {{"sim/storeBuffer/outputPortBuffers", "1"}, {"sim/storeBuffer/outputQueueLength", "1"}});
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  ClusterDouble* cluster = rig.Cluster(0, 0);
  rig.Cycle();
  cluster->refuse = true;
  auto To = [&](TrellisNetworkedComponent* dst, uint64_t n) {
    return rig.NewMessage(new TrellisDataValue(n, ValueTag(0, 0, 0)), OutputAddress(sb, 0), InputAddress(dst, 0),
                          nullptr);
  };
  TrellisNetworkedComponent* far = rig.elements[1];
  TrellisNetworkedComponent* near = rig.elements[0];
  sb->SendRequest(To(far, 1));   // in the remote port's buffer, refused
  sb->SendRequest(To(far, 2));   // in its queue
  sb->SendRequest(To(far, 3));   // the port is full: waits at the head
  sb->SendRequest(To(near, 4));  // the local port has room, but waits too
  EXPECT_EQ(sb->outboundMessages.size(), 2u);
  EXPECT_EQ(sb->localOutput->QueuedMessages() + sb->localOutput->BusyBuffers(), 0u);
  rig.Cycle(3);
  EXPECT_EQ(sb->outboundMessages.size(), 2u);
  EXPECT_GT(cluster->refused, 0u);
  cluster->refuse = false;
  rig.Cycle(8);
  EXPECT_TRUE(sb->outboundMessages.empty());
  EXPECT_EQ(rig.sbOptions->totalMessages, 4u);
  EXPECT_EQ(rig.sbOptions->localMessages, 1u);
  EXPECT_EQ(rig.sbOptions->remoteMessages, 3u);
  EXPECT_EQ(cluster->taken.size(), 4u);
}

// A protocol, or another store buffer's release, may send through a store
// buffer that does not run in this cycle: a message its full port leaves in
// the queue still leaves in a later cycle.
TEST(StoreBuffer, AMessageLeftQueuedOutsideItsPhasesLeavesInALaterCycle) {
  Rig rig(2, 1, "none", {{"sim/storeBuffer/outputPortBuffers", "1"}, {"sim/storeBuffer/outputQueueLength", "1"}});
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  // Past the cycle that the start of the run schedules everything for.
  rig.Cycle(3);
  TrellisNetworkedComponent* far = rig.elements[1];
  for (uint64_t n = 1; n <= 3; ++n)
    sb->SendRequest(rig.NewMessage(new TrellisDataValue(n, ValueTag(0, 0, 0)), OutputAddress(sb, 0),
                                   InputAddress(far, 0), nullptr));
  // The first is in the port's buffer, the second in its queue, the third waits.
  ASSERT_EQ(sb->outboundMessages.size(), 1u);
  rig.Cycle(6);
  EXPECT_TRUE(sb->outboundMessages.empty());
  EXPECT_EQ(rig.sbOptions->totalMessages, 3u);
  EXPECT_EQ(rig.RepliesTaken(), (std::vector<uint64_t>{1, 2, 3}));
}

TEST(StoreBuffer, ADistributionWithNothingArrivedRecordsAZero) {
  Rig rig(1, 1, "trivial");
  rig.Cycle();
  // The fast path schedules the store buffer for the next cycle, in which
  // nothing has arrived.
  rig.DeliverLocal(0, 0, rig.RequestMessage(Load(0, 0, 1, 2, 0x100), Rig::ElementOf(0, 0)));
  rig.Cycle();
  const auto& h = rig.sbOptions->actualInputsPerCycle;
  ASSERT_GE(h.ItemCount(), 1u);
  EXPECT_EQ(h.Min(), 0u);
}

TEST(StoreBuffer, DummyValuesAreDroppedButCountInTheDistribution) {
  Rig rig(1, 1, "trivial");
  rig.Cycle();
  RefCount::Reference<const MemoryAccessState> a(
      new MemoryAccessState(TrellisMemoryRequest::ConstRef(Load(0, 0, 1, 2, 0)), {}, true));
  RefCount::Reference<AbstractCoherence::MemoryTransaction> t(
      new AbstractCoherence::MemoryTransaction(rig.Buffer(0, 0), a));
  RefCount::Reference<const TrellisCoherenceValue> ping(new TrellisDummyPingValue(ValueTag(0, 0, 0), t));
  RefCount::Reference<const TrellisCoherenceValue> dummy(new TrellisDummyValue(ping));
  for (auto v : {ping, dummy})
    rig.DeliverRemote(0, 0, rig.NewMessage(v, OutputAddress(nullptr, 0), InputAddress(rig.State(0, 0), 0), nullptr));
  rig.Cycle(2);
  EXPECT_EQ(rig.sbOptions->totalRequestsReceived, 2u);
  EXPECT_EQ(rig.sbOptions->actualInputsPerCycle.Max(), 2u);
  EXPECT_TRUE(rig.State(0, 0)->IsEmpty());
}

TEST(StoreBuffer, AWaveAdvanceWaitsForAFreeCountThenTakesOneAgain) {
  Rig rig(1, 1, "trivial");
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  rig.boundStoreBuffers = 1;
  rig.openStoreBuffers = 1;
  rig.Cycle();
  sb->NotifyReadyRequest(new WaveAdvanceRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99)));
  // It waits, and its thread's count is given back.
  EXPECT_EQ(rig.sbOptions->enqueuedWaveAdvances, 1u);
  EXPECT_EQ(sb->waveAdvanceQueue.size(), 1u);
  EXPECT_EQ(rig.openStoreBuffers, 0u);
  rig.Cycle();
  EXPECT_TRUE(sb->waveAdvanceQueue.empty());
  EXPECT_EQ(rig.openStoreBuffers, 1u);
  // While a count is free an arriving advance goes through at once, taking none.
  rig.openStoreBuffers = 0;
  sb->NotifyReadyRequest(new WaveAdvanceRequest(ValueTag(1, 0, 0), MemLink(0, 1, 2, 99)));
  EXPECT_TRUE(sb->waveAdvanceQueue.empty());
  EXPECT_EQ(rig.openStoreBuffers, 0u);
}

TEST(StoreBuffer, TheBoundIsOffAtZeroAndFullAtItsValue) {
  Rig rig(1, 1, "none");
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  rig.openStoreBuffers = 1000;
  EXPECT_TRUE(sb->StoreBufferAvailable(0));
  rig.boundStoreBuffers = 3;
  for (uint64_t open : {0u, 2u, 3u, 4u}) {
    rig.openStoreBuffers = open;
    EXPECT_EQ(sb->StoreBufferAvailable(0), open < 3) << open;
  }
}

// Decided change: the count stops at 0 instead of wrapping and holding back
// every later wave advance.
TEST(StoreBuffer, ReleasingAtZeroKeepsZeroAndLaterAdvancesPass) {
  Rig rig(1, 1, "none");
  OspreyStoreBuffer* sb = rig.Buffer(0, 0);
  rig.boundStoreBuffers = 4;
  rig.Cycle();
  sb->ReleaseStoreBuffer(0);
  EXPECT_EQ(rig.openStoreBuffers, 0u);
  EXPECT_TRUE(sb->StoreBufferAvailable(0));
  sb->NotifyReadyRequest(new WaveAdvanceRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99)));
  EXPECT_TRUE(sb->waveAdvanceQueue.empty());
}

// Of the requests with a line, loads, full stores and test-and-set (and the
// unordered forms) wait for the protocol; a swap or a compare-and-swap is
// done as soon as it is ready and never opens a coherence transaction.
TEST(StoreBuffer, OnlyLoadsFullStoresAndTestAndSetOpenATransaction) {
  const ValueTag tag(0, 0, 0);
  const MemLink link(0, 1, 2, 99);
  const struct {
    const char* kind;
    TrellisMemoryRequest* request;
    bool opens;
  } cases[] = {
      {"load", new LoadRequest(tag, link, false, 0x100, 8, Instruction::inA, nullptr), true},
      {"full store", new StoreFullRequest(tag, link, true, 8, 0x100, 1, Instruction::inInvalid), true},
      {"test-and-set", new TestAndSetRequest(tag, link, 0x100, Instruction::inA), true},
      {"unordered load", new UnorderedLoadRequest(tag, false, 0x100, 8, Instruction::inA, nullptr), true},
      {"unordered store", new UnorderedStoreFullRequest(tag, true, 8, 0x100, 1, Instruction::inInvalid), true},
      {"swap", new SwapRequest(tag, link, 0x100, 9, Instruction::inA), false},
      {"compare-and-swap", new CompareAndSwapRequest(tag, link, 0x100, 0, 9, Instruction::inA), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    TrellisMemoryRequest::ConstRef request(c.request);
    Rig rig(1, 1, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}});
    OspreyStoreBuffer* sb = rig.Buffer(0, 0);
    rig.Cycle();
    c.request->state = rig.LoadInstance();
    sb->NotifyReadyRequest(request);
    EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), c.opens ? 1u : 0u);
    EXPECT_TRUE(sb->readyTransactions.empty());
  }
}

// Decided change: without a coherence state no prefetch state is made, so
// none is left in the ready list after its request's release.
TEST(StoreBuffer, WithoutAProtocolNoPrefetchStaysInTheReadyList) {
  Rig rig(1, 1, "none", {{"sim/fastLoads", "false"}});
  rig.app->memory->WriteMemory64(0x100, 3);
  rig.Cycle();
  rig.DeliverRemote(0, 0, rig.RequestMessage(Load(0, 0, 1, 2, 0x100), Rig::ElementOf(0, 0)));
  rig.Cycle(2);
  EXPECT_TRUE(rig.Buffer(0, 0)->readyTransactions.empty());
  rig.Cycle(4);
  EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{3});
}

// Decided change (ignoreStackOperations true): a stack load or full store is
// performed and released at once without the protocol.
TEST(StoreBuffer, StackAccessesSkipTheProtocolOnlyWhenAsked) {
  const uint64_t stack = 0x8000000000001000ull;
  for (bool ignore : {true, false}) {
    SCOPED_TRACE(ignore);
    Rig rig(1, 1, "trivial", {{"sim/storeBuffer/ignoreStackOperations", ignore ? "true" : "false"}});
    OspreyStoreBuffer* sb = rig.Buffer(0, 0);
    rig.app->memory->WriteMemory64(stack, 11);
    rig.Cycle();
    TrellisMemoryRequest* load = Load(0, 0, 1, 2, stack);
    load->state = rig.LoadInstance();
    sb->NotifyReadyRequest(load);
    sb->NotifyReadyRequest(Store(0, 1, 2, 3, stack + 8, 5));
    EXPECT_EQ(rig.app->memory->ReadMemory64(stack + 8), 5u);
    EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), ignore ? 0u : 2u);
    EXPECT_TRUE(sb->readyTransactions.empty());
    // The reply leaves within the call when the protocol is skipped.
    EXPECT_EQ(rig.sbOptions->localMessages, ignore ? 1u : 0u);
    // An ordinary address still goes through the protocol.
    sb->NotifyReadyRequest(Store(0, 2, 3, 4, 0x40, 1));
    EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), ignore ? 1u : 3u);
    EXPECT_FALSE(sb->IsStackAccess(TrellisMemoryRequest::ConstRef(
        new SwapRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), stack, 1, Instruction::inA))));
  }
}

TEST(StoreBuffer, AnUnknownValueEndsTheRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig(1, 1, "trivial");
  rig.Cycle();
  rig.DeliverRemote(0, 0, rig.NewMessage(new TrellisDataValue(1, ValueTag(0, 0, 0)), OutputAddress(nullptr, 0),
                                         InputAddress(rig.Buffer(0, 0), 0), nullptr));
  rig.Cycle();
  EXPECT_DEATH(rig.Cycle(), "Illegal message type 1");
}

TEST(StoreBuffer, MagicMemoryRoutingHandsRepliesToTheConsumersElement) {
  Rig rig(1, 1, "none");
  rig.magicMemoryRouting = true;
  rig.app->memory->WriteMemory64(0x100, 8);
  rig.Cycle();
  auto Release = [&] {
    TrellisMemoryRequest* load = Load(0, 0, 1, 2, 0x100);
    load->state = rig.LoadInstance();
    rig.Buffer(0, 0)->NotifyReadyRequest(load);
  };
  // An instance on no element is a fault of the machine.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(Release(), "element != nullptr");
  testsupport::TestProcessingElement* pe = MakeChild<testsupport::TestProcessingElement>(&rig, "pe");
  pe->AddInstruction(rig.ConsumerInstance());
  Release();
  ASSERT_EQ(rig.magicDelivered.size(), 1u);
  EXPECT_EQ(rig.magicDelivered[0].first, pe);
  EXPECT_EQ(rig.magicDelivered[0].second->value.static_downcast<const TrellisDataValue>()->value, 8u);
  EXPECT_EQ(rig.sbOptions->totalMessages, 0u);
}

}  // namespace

namespace {

TEST(StoreBufferOptions, DefaultsOverridesAndTheStatisticsInOrder) {
  {
    Rig rig(2, 1, "none");
    OspreyStoreBuffer::Options* o = rig.sbOptions;
    EXPECT_EQ(o->maxOpenCoherenceRequests, 10000u);
    EXPECT_EQ(o->inputPorts, 4u);
    EXPECT_EQ(o->outputPortBuffers, 4u);
    EXPECT_EQ(o->outputPortInPerCycle, 4u);
    EXPECT_EQ(o->outputQueueLength, 2u);
    EXPECT_FALSE(o->ignoreStackOperations);
    EXPECT_TRUE(o->doPrefetching);
    std::string names;
    for (auto* s : static_cast<StatsContainer*>(o)->Stats()) names += s->Name() + " ";
    EXPECT_EQ(names, "enqueuedWaveAdvances totalRequestsReceived actualInputsPerCycle totalMessages localMessages "
                     "remoteMessages ");
    EXPECT_EQ(o->localOutputPortStats.FullName(), "sim/storeBuffer/localMessages");
    EXPECT_EQ(o->remoteOutputPortStats.FullName(), "sim/storeBuffer/remoteMessages");
    // Both store buffers record into the one component.
    EXPECT_EQ(rig.Buffer(0, 0)->localOutput->Stats(), &o->localOutputPortStats);
    EXPECT_EQ(rig.Buffer(1, 0)->remoteOutput->Stats(), &o->remoteOutputPortStats);
    EXPECT_EQ(rig.Buffer(1, 0)->coherence, nullptr);
  }
  Rig rig(1, 1, "none", {{"sim/storeBuffer/maxOpenCoherenceRequests", "7"}, {"sim/storeBuffer/inputPorts", "2"},
                         {"sim/storeBuffer/outputPortBuffers", "3"}, {"sim/storeBuffer/outputPortInPerCycle", "5"},
                         {"sim/storeBuffer/outputQueueLength", "6"}, {"sim/storeBuffer/ignoreStackOperations", "true"},
                         {"sim/storeBuffer/doPrefetching", "false"}});
  OspreyStoreBuffer::Options* o = rig.sbOptions;
  EXPECT_EQ(o->maxOpenCoherenceRequests, 7u);
  EXPECT_EQ(o->inputPorts, 2u);
  EXPECT_EQ(rig.Buffer(0, 0)->localOutput->Buffers().size(), 3u);
  EXPECT_EQ(rig.Buffer(0, 0)->remoteOutput->InPerCycle(), 5u);
  EXPECT_EQ(rig.Buffer(0, 0)->remoteOutput->QueueLength(), 6u);
  EXPECT_TRUE(o->ignoreStackOperations);
  EXPECT_FALSE(o->doPrefetching);
}

}  // namespace
