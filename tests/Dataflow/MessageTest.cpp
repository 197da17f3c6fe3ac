// Token messages and networked components.
#include <gtest/gtest.h>

#include <exception>

#include "DataflowTestSupport.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Flavour.h"
#include "Util/Regression.h"

using namespace dftest;

namespace {

TEST(TrellisMessage, AddressAndMessageTexts) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = new TrellisNetworkedComponent(&sim, "a");
  TrellisNetworkedComponent* b = new TrellisNetworkedComponent(&sim, "b");
  TrellisNetworkedComponent* e = new TrellisNetworkedComponent(&sim, "element01-02");
  std::string s;
  EXPECT_STREQ(OutputAddress(e, 1).ToString(s), "element01-02:1");
  EXPECT_STREQ(OutputAddress(nullptr, 1).ToString(s), "(null)@(null)");
  EXPECT_STREQ(InputAddress(nullptr, 3).ToString(s), "(null)@(null)");

  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  TrellisMessageRef m = sim.NewMessage(v, OutputAddress(a, 0), InputAddress(b, 1), nullptr);
  EXPECT_EQ(m->ToString(), "[" + std::to_string(m->Id()) + "] Data <0:0:0>:5 0x5: a:0 -> b:1");
  EXPECT_TRUE(m->metaData.latencyCounted);
  EXPECT_EQ(m->srcInstruction, nullptr);
}

TEST(TrellisMessage, CloneSharesValueAndCopiesTimingRecord) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = new TrellisNetworkedComponent(&sim, "a");
  TrellisValue::ConstRef v(new TrellisDataValue(5, ValueTag(0, 0, 0)));
  TrellisMessageRef m(new TrellisMessage(v, OutputAddress(a, 0), InputAddress(a, 2)));
  m->metaData.sendCycle = 12;
  m->metaData.latencyCounted = true;
  m->metaData.dstFixedClusterLoc = Location(3, 4);
  const int before = v->RefCountValue();
  RefCount::Reference<Message> c = m->Clone();
  const TrellisMessage* tc = dynamic_cast<const TrellisMessage*>(c.get());
  ASSERT_NE(tc, nullptr);
  EXPECT_EQ(tc->Id(), m->Id() + 1);
  EXPECT_EQ(tc->value.get(), v.get());
  EXPECT_EQ(v->RefCountValue(), before + 1);
  EXPECT_EQ(tc->metaData.sendCycle, 12u);
  EXPECT_TRUE(tc->metaData.dstFixedClusterLoc == Location(3, 4));
  EXPECT_EQ(tc->dst.inputNumber, 2u);
}

TEST(TrellisMessage, UncountedLatencyWarnsOnceCountedDoesNot) {
  TestSimulator sim;
  TrellisNetworkedComponent* a = new TrellisNetworkedComponent(&sim, "a");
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
  TrellisNetworkedComponent* c = new TrellisNetworkedComponent(&sim, "c");
  sim.Start();
  EXPECT_TRUE(c->GetLocation() == Location());
  EXPECT_EQ(c->ToString(), "c");
  EXPECT_TRUE(c->IsA(Trellis::NetworkedComponent));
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
  EXPECT_EQ(sim.ScheduledComponentCount(), 1u);
  EXPECT_EQ(c->MostRecentlyScheduledCycle(), sim.GetCurrentCycle());
}

TEST(TrellisNetworkedComponentDeathTest, GliderTakesOnlyTokenMessages) {
  TestSimulator sim;
  TrellisNetworkedComponent* c = new TrellisNetworkedComponent(&sim, "c");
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
