// The trivial protocol: one request and one grant per access, the grant
// handed to the interconnect, which offers it from the next cycle.
#include <gtest/gtest.h>

#include "Trellis/Coherence/TrellisCoherenceValue.h"
#include "Trellis/Memory/Sparse64BitMemorySpace.h"
#include "tests/Coherence/CoherenceRig.h"

using namespace cohtest;

namespace {

// An options type other than the one the trivial protocol's state expects. The death test passes
// it to SetOptions, which must stop the run on the `this->options` check.
class OtherOptions : public AbstractCoherence::Options {
 public:
  explicit OtherOptions(Component* parent) : AbstractCoherence::Options(parent) {}
};

// The thread's loaded instance is attached to the request before the buffer at (col, row) is told
// the request is ready.
void StartRequest(Rig& rig, unsigned col, unsigned row, TrellisMemoryRequest* r) {
  r->state = rig.LoadInstance(r->tag.thread);
  rig.Buffer(col, row)->NotifyReadyRequest(r);
}

// The transaction counter is a single static shared by every cluster's state. Numbers therefore
// follow start order across clusters. Here (1, 0) gets 0 and 2, and (0, 1) gets 1 between them.
TEST(TrivialCoherence, TransactionsAreNumberedFromZeroOverAllClusters) {
  Rig rig(2, 2, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}});
  rig.Cycle();
  // The counter is reset only after construction and the first cycle. Numbers drawn during setup
  // would otherwise shift the expected 0, 1, 2.
  TrivialCoherence::MemoryTransaction::count = 0;
  StartRequest(rig, 1, 0, Load(0, 0, 1, 2, 0x10));
  StartRequest(rig, 0, 1, Load(0, 1, 2, 3, 0x18));
  StartRequest(rig, 1, 0, Store(0, 2, 3, 4, 0x20, 1));
  ASSERT_EQ(rig.State(1, 0)->transactions.size(), 2u);
  EXPECT_EQ(rig.State(1, 0)->transactions.begin()->first, 0u);
  EXPECT_EQ(rig.State(1, 0)->transactions.rbegin()->first, 2u);
  ASSERT_EQ(rig.State(0, 1)->transactions.size(), 1u);
  EXPECT_EQ(rig.State(0, 1)->transactions.begin()->first, 1u);
  EXPECT_EQ(TrivialCoherence::MemoryTransaction::count, 3u);
}

// The access counts as open from StartRequest until its grant is delivered, not until the
// controller answers. The count stays at 1 across the forward.
TEST(TrivialCoherence, AnAccessIsOpenWhileItsGrantTravels) {
  Rig rig(2, 2, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}});
  rig.app->memory->WriteMemory64(0x10, 99);
  rig.Cycle();
  TrivialCoherence::StoreBufferState* state = rig.State(1, 1);
  StartRequest(rig, 1, 1, Load(0, 0, 1, 2, 0x10));
  EXPECT_EQ(state->OpenRequestCount(), 1u);
  EXPECT_FALSE(state->IsEmpty());
  // The request goes to the controller at (0, 0), through the remote port.
  rig.Cycle();
  ASSERT_EQ(rig.Taken(Trellis::WriteExclusiveRequest), 1u);
  EXPECT_EQ(rig.sbOptions->remoteMessages, 1u);
  // The controller replies inside this call. `given` rises at once, but the grant is offered only
  // from the next cycle.
  rig.ForwardToController();
  // Answered within the call; the grant is on its way.
  EXPECT_EQ(rig.interconnect->given, 1u);
  EXPECT_TRUE(rig.controller->IsEmpty());
  EXPECT_EQ(state->OpenRequestCount(), 1u);
  // Six cycles are enough for the grant to arrive and close the access. The reply carries the 99
  // written at 0x10 before the first cycle.
  rig.Run(6);
  EXPECT_EQ(state->OpenRequestCount(), 0u);
  EXPECT_TRUE(state->IsEmpty());
  EXPECT_TRUE(rig.controller->IsEmpty());
  EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{99});
  EXPECT_EQ(rig.doubleDeliveries, 0u);
}

// Decided change: the mesh's interconnect delivers the grant the controller
// hands to its ReceiveMessage (from the next cycle, until accepted).
TEST(TrivialCoherence, TheMeshInterconnectDeliversTheGrant) {
  // With the last argument true, the grant goes through the mesh rather than the rig's
  // interconnect. `given` therefore stays 0 while the access is still open after two cycles.
  Rig rig(2, 2, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}}, true);
  rig.app->memory->WriteMemory64(0x10, 17);
  rig.Cycle();
  StartRequest(rig, 1, 1, Load(0, 0, 1, 2, 0x10));
  rig.Run(2);
  EXPECT_EQ(rig.Taken(Trellis::WriteExclusiveRequest), 1u);
  EXPECT_EQ(rig.interconnect->given, 0u);
  EXPECT_EQ(rig.State(1, 1)->OpenRequestCount(), 1u);
  rig.Run(6);
  EXPECT_TRUE(rig.State(1, 1)->IsEmpty());
  EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{17});
  EXPECT_EQ(rig.doubleDeliveries, 0u);
}

TEST(TrivialCoherence, TwoClustersWritingOneLineAreBothGranted) {
  Rig rig(2, 2, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}});
  rig.Cycle();
  StartRequest(rig, 0, 0, Store(0, 0, 1, 2, 0x40, 1));
  StartRequest(rig, 1, 1, Store(0, 0, 1, 2, 0x40, 2, 1));
  rig.Run(8);
  EXPECT_EQ(rig.Taken(Trellis::WriteExclusiveRequest), 2u);
  EXPECT_EQ(rig.interconnect->given, 2u);
  EXPECT_EQ(rig.Taken(Trellis::InvalidateAndForward), 0u);
  EXPECT_TRUE(rig.State(0, 0)->IsEmpty());
  EXPECT_TRUE(rig.State(1, 1)->IsEmpty());
  // The protocol records nothing in its statistics.
  EXPECT_EQ(rig.coherenceStats->transactionCount + rig.coherenceStats->accessCount, 0u);
}

// On the single-cluster rig, the grant is already handed over after one cycle. Reset then clears
// the open access. When the grant arrives later it finds no open access, so no reply is taken.
TEST(TrivialCoherence, ResetDropsOpenAccessesAndTheirLateGrantsFinishNothing) {
  Rig rig(1, 1, "trivial", {{"sim/storeBuffer/doPrefetching", "false"}});
  rig.Cycle();
  StartRequest(rig, 0, 0, Load(0, 0, 1, 2, 0x10));
  rig.Run(1);
  ASSERT_EQ(rig.interconnect->given, 1u);
  rig.State(0, 0)->Reset();
  EXPECT_EQ(rig.State(0, 0)->OpenRequestCount(), 0u);
  rig.Run(6);
  EXPECT_TRUE(rig.RepliesTaken().empty());
  EXPECT_TRUE(rig.State(0, 0)->IsEmpty());
}

TEST(TrivialCoherence, ForeignOptionsAndForeignRequestsEndTheRun) {
  // The threadsafe style runs each death statement in a freshly started child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig(1, 1, "trivial");
  OtherOptions* other = MakeChild<OtherOptions>(&rig);
  EXPECT_DEATH(rig.State(0, 0)->SetOptions(other), "this->options");
  EXPECT_DEATH(rig.State(0, 0)->SetOptions(nullptr), "this->options");
  // A data value addressed to the controller is not a WriteExclusiveRequest, so ReceiveMessage
  // must end the run.
  TrellisMessageConstRef data = rig.NewMessage(new TrellisDataValue(1, ValueTag(0, 0, 0)), OutputAddress(nullptr, 0),
                                               InputAddress(rig.controller, 0), nullptr);
  EXPECT_DEATH(rig.controller->ReceiveMessage(data), "WriteExclusiveRequest");
  // A default-constructed message reference fails the validity check before its type is looked at.
  EXPECT_DEATH(rig.controller->ReceiveMessage(MessageConstRef()), "m.isValid");
}

TEST(TrivialCoherence, TheControllerKeepsTheDefaults) {
  Rig rig(1, 1, "trivial");
  EXPECT_FALSE(rig.controller->DoL2AccessAndCheckMiss(0x1000));
  rig.controller->Reset();
  EXPECT_TRUE(rig.controller->IsEmpty());
  EXPECT_EQ(rig.controller->Class(), unsigned(Trellis::CoherenceControllerComponent));
  EXPECT_TRUE(rig.controller->IsA(Trellis::MemorySystemComponent));
  EXPECT_EQ(rig.State(0, 0)->Class(), unsigned(Trellis::CoherenceStoreBufferStateComponent));
  EXPECT_TRUE(rig.State(0, 0)->IsA(Trellis::MemorySystemComponent));
  EXPECT_EQ(rig.State(0, 0)->location, rig.Buffer(0, 0)->location);
  EXPECT_EQ(rig.controller->location, Location(0, 0));
  // Store buffers are scheduled at priority 1000.
  EXPECT_EQ(rig.Buffer(0, 0)->SchedulePriority(), 1000);
}

}  // namespace
