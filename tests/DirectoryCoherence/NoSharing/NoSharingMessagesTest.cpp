// The vocabulary: networks, request texts, the handled-value record, the
// shared action, the invariant check and the registration.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

#include "NoSharingRig.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/DCOptions.h"
#include "Trellis/DirectoryCoherence/DirectoryProtocolTable.h"

namespace nstest {
namespace {

using DirectoryCoherence::DCCacheEntryVector;
using DirectoryCoherence::DCCoherenceMonitor;
using DirectoryCoherence::DirectoryCoherenceCreator;

// Each of the six values 0..5 must map to its name in declaration order. Value 6, one past the
// last, must end the process with a message that names the number.
TEST(NoSharingMessages, TypeNames) {
  const char* names[] = {"INV", "GET", "PUT", "DATA", "WB_ACK", "DATA_ACK"};
  for (int t = 0; t <= 5; ++t) EXPECT_EQ(CoherenceRequestTypeAsString(static_cast<CoherenceRequestType>(t)), names[t]);
  EXPECT_DEATH(CoherenceRequestTypeAsString(static_cast<CoherenceRequestType>(6)),
               "Invalid NoSharingDirectoryCoherence::CoherenceRequestType: 6");
}

// The address prints in hex without a prefix (0x1f40 as 1f40), the sender by its full component
// name, and the destinations inside braces.
TEST(NoSharingMessages, RequestText) {
  Rig rig(1);
  RequestMessage m = rig.Request(GET, 0x1f40, rig.agents[0], rig.home);
  std::ostringstream os;
  os << m << " " << 255;
  EXPECT_EQ(os.str(), "NoSharingRequestMessage(GET for_addr: 1f40 from: sim/cache0 to: { sim/DirController }) 255");
  // After the changes ToString follows the fields, and an empty destination set leaves two spaces
  // between the braces.
  m.type = WB_ACK;
  m.address = 0x40;
  m.destination.clear();
  EXPECT_EQ(m.ToString(), "NoSharingRequestMessage(WB_ACK for_addr: 40 from: sim/cache0 to: {  })");
  // The value's text is the message's; a trigger is unprintable.
  EXPECT_EQ(DCCoherenceValue::Create<RequestMessage>(0, m)->ToString(), m.ToString());
  // rfind with position 0 is a prefix test: a trigger value's text only has to start with
  // "Unprintable ".
  EXPECT_EQ(DCCoherenceValue::Create<TriggerMessage>(1, TriggerMessage())->ToString().rfind("Unprintable ", 0), 0u);
}

// Both entry kinds: request network 0, trigger network 1, two queues; the
// shared action y_diisplayEntry is the empty action.
TEST(NoSharingMessages, NetworksOfBothEntryKinds) {
  EXPECT_EQ(requestNetwork, "requestNetwork");
  EXPECT_EQ(triggerNetwork, "triggerNetwork");
  Rig rig(1);
  NoSharingDirEntry* d = rig.home->Entry(0x1f40);
  // Request values use network 0 and trigger values use network 1, on both the directory entry and
  // the cache entry.
  EXPECT_EQ(d->RequestNetworkId(), 0);
  EXPECT_EQ(d->TriggerNetworkId(), 1);
  EXPECT_EQ(d->NumNetworks(), 2);
  EXPECT_EQ(rig.home->creator.Actions().at("y_diisplayEntry"), StateMachine::NO_ACTION);
  // No cycle runs after the read, so the cache entry must already exist. The GET it may send is
  // never delivered, which is why the directory is still MemOwned at the end.
  rig.Read(0, 0x1f40, "r");
  NoSharingCacheEntry* c = rig.agents[0]->EntryForAddress(0x1f40);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->RequestNetworkId(), 0);
  EXPECT_EQ(c->TriggerNetworkId(), 1);
  EXPECT_EQ(c->NumNetworks(), 2);
  EXPECT_EQ(rig.agents[0]->creator.Actions().at("y_diisplayEntry"), StateMachine::NO_ACTION);
  EXPECT_EQ(d->CurrentState()->Name(), "MemOwned");
}

// The handled-value record: handling then unhandling is a round trip. Handling a value twice dies
// with a message naming the value's ID, and so does unhandling a value that was never handled.
TEST(NoSharingMessages, HandledValues) {
  NoSharingEntry e;
  TrellisValue::ConstRef v(DCCoherenceValue::Create<TriggerMessage>(1, TriggerMessage()).get());
  e.HandleValue(v);
  EXPECT_TRUE(e.HasBeenHandled(v));
  e.UnhandleValue(v);
  EXPECT_FALSE(e.HasBeenHandled(v));
  e.HandleValue(v);
  EXPECT_DEATH(e.HandleValue(v), "Duplicate handling of .* with value " + std::to_string(v->GetID()));
  e.UnhandleValue(v);
  EXPECT_DEATH(e.UnhandleValue(v), "Unhandling a value that was never handled: " + std::to_string(v->GetID()));
}

// The record forgets a value when it is popped: after a whole fill (GET,
// DATA, DATA_ACK and the L1's trigger) both entries remember nothing.
TEST(NoSharingMessages, PoppedValuesAreForgotten) {
  Rig rig(1);
  rig.Read(0, 0x1f40, "load");
  // Both conditions are awaited because the load can finish before the directory has handled the
  // DATA_ACK.
  ASSERT_TRUE(rig.RunUntil([&] {
    return rig.Done("load") && rig.home->Entry(0x1f40)->CurrentState()->Name() == "CacheOwned";
  }));
  EXPECT_TRUE(rig.home->Entry(0x1f40)->HandledValues().empty());
  EXPECT_TRUE(rig.agents[0]->EntryForAddress(0x1f40)->HandledValues().empty());
}

// The check of at most one owner, installed by the protocol's creator.
class OwnerCheck : public ::testing::Test {
 protected:
  // Builds the protocol's creator from the registry entry named "NoSharing" and lets it install
  // its checks on a fresh monitor, exactly one check. It then tags each of the two agents' L1
  // frames with 0x1f40 and makes a cache entry for each frame.
  void SetUp() override {
    const DirectoryCoherence::DirectoryProtocolRow* row = DirectoryCoherence::FindDirectoryProtocol("NoSharing");
    ASSERT_NE(row, nullptr);
    creator.reset(row->make(nullptr));
    monitor.emplace(rig.sim.get(), "CoherenceMonitor");
    creator->AddChecks(&*monitor);
    ASSERT_EQ(monitor->CheckFns().size(), 1u);
    dir = rig.home->Entry(0x1f40);
    for (unsigned i = 0; i < 2; ++i) {
      CacheBlock::Ref b = rig.agents[i]->l1->BankForAddress(0x1f40).GetBlockForAddress(0x1f40);
      b->SetBlockAddress(0x1f40);
      caches.push_back(rig.agents[i]->EntryForBlock(b));
    }
  }
  // Sets the two cache states by name. The owner becomes the home when memOwns is true and agent 0
  // otherwise. The check runs over a three-slot vector whose middle slot is null, and the result
  // is returned.
  bool Check(const char* s0, const char* s1, bool memOwns) {
    caches[0]->SetState(caches[0]->GetState(s0));
    caches[1]->SetState(caches[1]->GetState(s1));
    dir->SetOwner(memOwns ? static_cast<DCComponent*>(rig.home) : rig.agents[0]);
    DCCacheEntryVector v = {caches[0], nullptr, caches[1]};
    return monitor->CheckFns()[0](dir, v);
  }
  // rig is declared first, so it is built before, and destroyed after, the monitor that is
  // parented to its domain.
  Rig rig{2};
  std::unique_ptr<const DirectoryCoherenceCreator> creator;
  std::optional<DCCoherenceMonitor> monitor;
  NoSharingDirEntry* dir = nullptr;
  std::vector<NoSharingCacheEntry*> caches;
};

// Owners counted: each cache in Valid, plus one when memory owns. The owner field naming agent 0
// does not count, nor do LoadingBlock and WritingBack.
TEST_F(OwnerCheck, NoOwnerOrOneOwnerPasses) {
  EXPECT_TRUE(Check("Invalid", "LoadingBlock", false));  // 0
  EXPECT_TRUE(Check("Valid", "Invalid", false));         // 1
  EXPECT_TRUE(Check("Invalid", "Invalid", true));        // memory: 1
  EXPECT_TRUE(Check("WritingBack", "Invalid", true));    // WritingBack is no owner
}

// Two Valid caches, or one Valid cache with memory owning, give two owners. The death message
// gives the address in hex and the count.
TEST_F(OwnerCheck, TwoOwnersEndTheRun) {
  EXPECT_DEATH(Check("Valid", "Valid", false), "Too many owners for address 0x1f40: 2");
  EXPECT_DEATH(Check("Invalid", "Valid", true), "Too many owners for address 0x1f40: 2");
}

}  // namespace
}  // namespace nstest
