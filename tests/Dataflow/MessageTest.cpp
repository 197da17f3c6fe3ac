// Token messages and networked components.
#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Flavour.h"
#include "Util/Regression.h"

using namespace dftest;

namespace {

// Addresses print as name:port, and a null component prints both parts as (null).
TEST(TrellisMessage, AddressAndMessageTexts) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  TrellisNetworkedComponent* b = MakeChild<TrellisNetworkedComponent>(&sim, "b");
  TrellisNetworkedComponent* e = MakeChild<TrellisNetworkedComponent>(&sim, "element01-02");
  std::string s;
  EXPECT_STREQ(OutputAddress(e, 1).ToString(s), "element01-02:1");
  EXPECT_STREQ(OutputAddress(nullptr, 1).ToString(s), "(null)@(null)");
  EXPECT_STREQ(InputAddress(nullptr, 3).ToString(s), "(null)@(null)");

  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  TrellisMessageRef m = sim.NewMessage(v, OutputAddress(a, 0), InputAddress(b, 1), nullptr);
  // A message prints as [id] value: source -> destination. Given nullptr, NewMessage leaves
  // srcInstruction null, and it marks the latency as counted.
  EXPECT_EQ(m->ToString(), "[" + std::to_string(m->Id()) + "] Data <0:0:0>:5 0x5: a:0 -> b:1");
  EXPECT_TRUE(m->metaData.latencyCounted);
  EXPECT_EQ(m->srcInstruction, nullptr);
}

// Clone takes a new id, shares the value (raising its reference count by one) and copies the
// timing record and the addresses.
TEST(TrellisMessage, CloneSharesValueAndCopiesTimingRecord) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  TrellisMessageRef m(new TrellisMessage(v, OutputAddress(a, 0), InputAddress(a, 2)));
  m->metaData.sendCycle = 12;
  m->metaData.latencyCounted = true;
  m->metaData.dstFixedClusterLoc = Location(3, 4);
  const int before = v->RefCountValue();
  RefCount::Reference<Message> c = m->Clone();
  const TrellisMessage* tc = dynamic_cast<const TrellisMessage*>(c.get());
  ASSERT_NE(tc, nullptr);
  // No message is made between the two, so the clone gets the very next id.
  EXPECT_EQ(tc->Id(), m->Id() + 1);
  EXPECT_EQ(tc->value.get(), v.get());
  EXPECT_EQ(v->RefCountValue(), before + 1);
  EXPECT_EQ(tc->metaData.sendCycle, 12u);
  EXPECT_TRUE(tc->metaData.dstFixedClusterLoc == Location(3, 4));
  EXPECT_EQ(tc->dst.inputNumber, 2u);
}

// A message whose latency is uncounted writes a warning naming its text to stderr when destroyed.
// NewMessage marks latency counted, so its message ends silently, while one built with new does
// not.
TEST(TrellisMessage, UncountedLatencyWarnsOnceCountedDoesNot) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  testing::internal::CaptureStderr();
  { TrellisMessageRef counted = sim.NewMessage(v, OutputAddress(a, 0), InputAddress(a, 0), nullptr); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  { TrellisMessageRef m(new TrellisMessage(v, OutputAddress(a, 0), InputAddress(a, 0))); }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Latency for ["), std::string::npos) << err;
  EXPECT_NE(err.find("Data <0:0:0>:5 0x5: a:0 -> a:0 not counted."), std::string::npos) << err;
}

TEST(TrellisNetworkedComponent, ReceivesInDeliveryOrderAndIsScheduledOnce) {
  TestSimulator sim;
  TrellisNetworkedComponent* c = MakeChild<TrellisNetworkedComponent>(&sim, "c");
  sim.Start();
  EXPECT_TRUE(c->GetLocation() == Location());
  EXPECT_EQ(c->ToString(), "c");
  EXPECT_TRUE(c->IsA(Trellis::NetworkedComponent));
  // After Start, two cycles let everything scheduled at start run, leaving nothing scheduled.
  sim.DoCycle();  // the first cycles: everything scheduled runs once
  sim.DoCycle();
  ASSERT_EQ(sim.ScheduledComponentCount(), 0u);
  std::vector<TrellisMessageRef> ms;
  for (int k = 0; k < 3; ++k) {
    TrellisValue::ConstRef v(new TrellisDataValue(k, ValueTag(0, 0, 0)));
    ms.push_back(sim.NewMessage(v, OutputAddress(c, 0), InputAddress(c, 0), nullptr));
    c->ReceiveMessage(ms.back());
  }
  sim.DoCycle();
  ASSERT_EQ(c->receivedMessages.size(), 3u);
  auto it = c->receivedMessages.begin();
  for (int k = 0; k < 3; ++k, ++it) EXPECT_EQ(it->get(), ms[k].get());
  // Three deliveries in one cycle schedule the component once, at the current cycle, and it keeps
  // the messages in delivery order.
  EXPECT_EQ(sim.ScheduledComponentCount(), 1u);
  EXPECT_EQ(c->MostRecentlyScheduledCycle(), sim.GetCurrentCycle());
}

// Under glider, receiving a plain Message that is not a TrellisMessage fails a cast, either on
// delivery or in the next cycle. The flavour is set only in the child, so the parent afterwards
// takes the same message under osprey.
TEST(TrellisNetworkedComponentDeathTest, GliderTakesOnlyTokenMessages) {
  TestSimulator sim;
  TrellisNetworkedComponent* c = MakeChild<TrellisNetworkedComponent>(&sim, "c");
  sim.Start();
  MessageConstRef plain(new Message());
  EXPECT_EXIT(
      {
        Regression::Initialize();
        Flavour::Set(Flavour::GLIDER);
        try {
          c->ReceiveMessage(plain);
          sim.DoCycle();
        } catch (...) {
          std::terminate();  // as in the program, where nothing catches it
        }
      },
      testing::ExitedWithCode(1), "Bad Cast");
  // Osprey's build takes it as it is.
  c->ReceiveMessage(plain);
  sim.DoCycle();
  EXPECT_EQ(c->receivedMessages.size(), 1u);
}

}  // namespace

namespace {

// Messages made by Make are kept and rebuilt in place; every figure must read
// as if each had been destroyed and a new one built.
struct MessageFigures {
  // Each field reads its counter when a MessageFigures is made, so every instance is a snapshot to
  // compare against later.
  Counter live = AllocationTracker<TrellisMessage>::liveInstances;
  Counter built = AllocationTracker<TrellisMessage>::allocatedInstances;
  Counter baseLive = AllocationTracker<Message>::liveInstances;
  Counter baseBuilt = AllocationTracker<Message>::allocatedInstances;
  Counter inUse = FreeListAllocatedBase<0>::GetPool().inUse;
  Counter bytes = FreeListAllocatedBase<0>::GetPool().bytesInUse;
  Counter blocks = FreeListAllocatedBase<0>::GetPool().allocated;
  uint64_t values = TrellisValue::allocated;
};

// A message from Make goes to a kept list when dropped, and the next Make rebuilds it in place.
// Every field that travel may change is dirtied, and the test then checks that the rebuilt message
// reads as new. The counters must treat the drop as a destruction and the reuse as a construction.
TEST(TrellisMessageReuse, AKeptMessageIsRebuiltAsANewOne) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  TrellisNetworkedComponent* b = MakeChild<TrellisNetworkedComponent>(&sim, "b");
  const Message* where = nullptr;
  const MessageFigures start;
  {
    TrellisMessageRef m = TrellisMessage::Make(TrellisValue::ConstRef(new TrellisDataValue(5, ValueTag(0, 0, 0))),
                                               OutputAddress(a, a, 1), InputAddress(b, b, 2));
    // Everything a message's travel may change.
    m->srcInstruction = reinterpret_cast<InstructionState*>(a);
    m->metaData.sendCycle = 7;
    m->metaData.receiveCycle = 9;
    // This also keeps the drop from warning about uncounted latency.
    m->metaData.latencyCounted = true;
    m->metaData.srcFixedLoc = Location(1, 2);
    m->metaData.srcFixedClusterLoc = Location(3, 4);
    m->metaData.srcFixedDomainLoc = Location(5, 6);
    m->metaData.dstFixedLoc = Location(7, 8);
    m->metaData.dstFixedClusterLoc = Location(9, 10);
    m->metaData.dstFixedDomainLoc = Location(11, 12);
    m->Src(a);
    m->Dst(b);
    m->FlightData() << "travelled";
    m->RecordRejection(3, a);
    where = m.get();
  }
  // As a destroyed message counts, its value released.
  const std::size_t kept = TrellisMessage::KeptMessages();
  // The drop put at least this message on the kept list.
  ASSERT_GE(kept, 1u);
  const MessageFigures before;
  EXPECT_EQ(before.live, start.live);
  EXPECT_EQ(before.baseLive, start.baseLive);
  EXPECT_EQ(before.inUse, start.inUse);
  EXPECT_EQ(before.bytes, start.bytes);
  EXPECT_EQ(before.values, start.values);
  {
    TrellisValue::ConstRef v(new TrellisDataValue(6, ValueTag(0, 0, 0)));
    // NextId reports the id the next message will take without using it up: Make takes id, and
    // NextId then reads id + 1.
    const Message::MessageID id = Message::NextId();
    TrellisMessageRef m = TrellisMessage::Make(v, OutputAddress(b, 3), InputAddress(a, 0));
    EXPECT_EQ(m.get(), where);  // the last one kept comes back first
    EXPECT_EQ(TrellisMessage::KeptMessages(), kept - 1);
    EXPECT_EQ(m->Id(), id);
    EXPECT_EQ(Message::NextId(), id + 1);
    EXPECT_EQ(m->value.get(), v.get());
    EXPECT_EQ(m->ToString(), "[" + std::to_string(id) + "] Data <0:0:0>:6 0x6: b:3 -> a:0");
    EXPECT_EQ(m->src.archSrc, nullptr);
    EXPECT_EQ(m->dst.archDst, nullptr);
    EXPECT_EQ(m->srcInstruction, nullptr);
    EXPECT_EQ(m->Src(), nullptr);
    EXPECT_EQ(m->Dst(), nullptr);
    EXPECT_EQ(m->FlightDataText(), "");
    EXPECT_FALSE(m->isBuffered());
    const MessageData& d = m->metaData;
    EXPECT_EQ(d.sendCycle, 0u);
    EXPECT_EQ(d.receiveCycle, 0u);
    EXPECT_FALSE(d.latencyCounted);
    for (const Location* l : {&d.srcFixedLoc, &d.srcFixedClusterLoc, &d.srcFixedDomainLoc, &d.dstFixedLoc,
                              &d.dstFixedClusterLoc, &d.dstFixedDomainLoc})
      EXPECT_TRUE(*l == Location()) << l->ToString();
    // As a new message counts.
    EXPECT_EQ(AllocationTracker<TrellisMessage>::liveInstances, before.live + 1);
    EXPECT_EQ(AllocationTracker<TrellisMessage>::allocatedInstances, before.built + 1);
    EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.baseLive + 1);
    EXPECT_EQ(AllocationTracker<Message>::allocatedInstances, before.baseBuilt + 1);
    EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse + 1 + 1);  // the message and its value
    EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().bytesInUse,
              before.bytes + sizeof(TrellisMessage) + sizeof(TrellisDataValue));
    // The latency is marked counted, so this drop, back onto the kept list, is silent.
    m->metaData.latencyCounted = true;
  }
  // Dropping it restores the kept count and every figure, the value's included.
  EXPECT_EQ(TrellisMessage::KeptMessages(), kept);
  EXPECT_EQ(AllocationTracker<TrellisMessage>::liveInstances, before.live);
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.baseLive);
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse);
  EXPECT_EQ(TrellisValue::allocated, before.values);
}

// Only Make's messages are kept. One built with new, and its clone, are deleted on drop, leaving
// the kept count and every figure as before. The clone copies latencyCounted, so neither warns.
TEST(TrellisMessageReuse, AMessageBuiltDirectlyIsDeletedNotKept) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  const std::size_t kept = TrellisMessage::KeptMessages();
  const MessageFigures before;
  {
    TrellisMessageRef m(new TrellisMessage(TrellisValue::ConstRef(new TrellisDataValue(5, ValueTag(0, 0, 0))),
                                           OutputAddress(a, 0), InputAddress(a, 0)));
    m->metaData.latencyCounted = true;
    // Its clone, too.
    MessageConstRef c = m->Clone();
  }
  EXPECT_EQ(TrellisMessage::KeptMessages(), kept);
  EXPECT_EQ(AllocationTracker<TrellisMessage>::liveInstances, before.live);
  EXPECT_EQ(FreeListAllocatedBase<0>::GetPool().inUse, before.inUse);
  EXPECT_EQ(TrellisValue::allocated, before.values);
}

// A kept message still warns once, when dropped through a base-class handle. After the pool's free
// list for the message size is drained, one more allocation reuses a kept message's block. The
// kept list then shrinks by one, the pool does not grow, inUse rises by one, the live counts stay
// put and no second warning appears.
TEST(TrellisMessageReuse, AKeptMessageWarnsOfItsUncountedLatencyOnce) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = MakeChild<TrellisNetworkedComponent>(&sim, "a");
  auto& pool = FreeListAllocatedBase<0>::GetPool();
  testing::internal::CaptureStderr();
  {
    // Dropped through a handle of the base class, as the domain drops them.
    MessageConstRef m = TrellisMessage::Make(TrellisValue::ConstRef(new TrellisDataValue(5, ValueTag(0, 0, 0))),
                                             OutputAddress(a, 0), InputAddress(a, 1));
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Data <0:0:0>:5 0x5: a:0 -> a:1 not counted."), std::string::npos) << err;
  ASSERT_GE(TrellisMessage::KeptMessages(), 1u);
  // Its block taken back by the pool: ended without a second warning.
  testing::internal::CaptureStderr();
  // The blocks are collected so that all of them can be released at the end.
  std::vector<void*> blocks;
  while (!pool.freeLists[sizeof(TrellisMessage)]->empty()) blocks.push_back(pool.Allocate(sizeof(TrellisMessage)));
  const std::size_t kept = TrellisMessage::KeptMessages();
  const MessageFigures before;
  blocks.push_back(pool.Allocate(sizeof(TrellisMessage)));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The block of a kept message, and the figures of an allocation from the
  // free list: the pool did not grow, and the message counts as ended once.
  EXPECT_EQ(TrellisMessage::KeptMessages(), kept - 1);
  EXPECT_EQ(pool.allocated, before.blocks);
  EXPECT_EQ(pool.inUse, before.inUse + 1);
  EXPECT_EQ(AllocationTracker<TrellisMessage>::liveInstances, before.live);
  EXPECT_EQ(AllocationTracker<Message>::liveInstances, before.baseLive);
  // Every block taken here goes back to the pool, so later tests find it as it was.
  for (void* p : blocks) pool.Release(p, sizeof(TrellisMessage));
}

}  // namespace
