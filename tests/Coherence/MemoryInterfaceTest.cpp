// osprey's memory interface: which store buffer takes each request, and the
// refusal of waves beyond a thread's allowed wave.
#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "Core/MessageBuffer.h"
#include "tests/Coherence/CoherenceRig.h"

using namespace cohtest;

namespace {

// A buffered hand-over, as the interconnect's direct delivery makes it.
struct HandOver {
  // Builds a MessageBuffer that holds m for target, then wraps m in a BufferedMessage made from
  // the raw buffer.get(). The HandOver must therefore stay alive for as long as wrapped can still
  // reach its buffer.
  HandOver(const TrellisMessageConstRef& m, Component* target)
      : buffer(new MessageBuffer(m, target)), wrapped(new BufferedMessage(m, buffer.get())) {}
  // Owns the MessageBuffer for the life of the HandOver; Passes reads MessageWasSent on it after
  // delivery.
  std::unique_ptr<MessageBuffer> buffer;
  // The message given to ReceiveMessage, built the way direct delivery builds it.
  MessageConstRef wrapped;
};

// Whether ReceiveMessage passed the message on (it then waits in a store
// buffer, or was taken at once).
bool Passes(Rig& rig, const TrellisMessageConstRef& m) {
  // Counts pending messages over every store buffer of the rig before and after delivery. A
  // refused request leaves the total unchanged and its buffer unsent.
  std::size_t before = 0;
  for (OspreyStoreBuffer* b : rig.buffers) before += b->PendingMessagesList().size();
  // The hand-over targets the memory interface itself, as direct delivery would.
  HandOver h(m, rig.memoryInterface);
  rig.memoryInterface->ReceiveMessage(h.wrapped);
  std::size_t after = 0;
  for (OspreyStoreBuffer* b : rig.buffers) after += b->PendingMessagesList().size();
  // Either outcome counts as passing. For example, a bound load that waits in a store buffer
  // raises the total from n to n + 1, while a request taken at once raises nothing but marks the
  // buffer sent.
  return after == before + 1 || h.buffer->MessageWasSent();
}

// Each case runs on its own fresh rig, so no binding or allowed wave carries over from one case to
// the next.
TEST(MemoryInterface, RefusalAndRoutingCases) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> run;
  };
  const Case cases[] = {
      {"thread 0 passes every wave up to maxOpenWaves, then is refused until a wave finishes",
       [](Rig& r) {
         // With sim/maxOpenWaves 3, thread 0 starts with allowedWave 3, so waves 0, 1, 2 and 3
         // pass. That is four waves, because the bound is inclusive.
         for (Wave w = 0; w <= 3; ++w)
           EXPECT_TRUE(Passes(r, r.RequestMessage(Load(w, 0, 1, 2, 0x10), Rig::ElementOf(0, 0)))) << w;
         auto late = r.RequestMessage(Load(4, 0, 1, 2, 0x10), Rig::ElementOf(0, 0), false);
         // A refused request must not bind its wave, so the size of locationMap is recorded before
         // the refusal and checked after it.
         const auto bindings = r.memoryInterface->locationMap.size();
         EXPECT_FALSE(Passes(r, late));
         EXPECT_EQ(r.memoryInterface->locationMap.size(), bindings);
         // Finishing wave 0 raises thread 0's allowedWave from 3 to 4, as the later case checks.
         // The lookup then binds wave 4 before the retry, so the same message now passes.
         r.memoryInterface->FinishWave(0, 0);
         r.memoryInterface->GetLocation(late);
         EXPECT_TRUE(Passes(r, late));
       }},
      {"a thread without an entry passes only waves 0 and below, and gets an entry of 0",
       [](Rig& r) {
         // Thread 7 has no allowedWave entry. The refused wave-1 request creates the entry with
         // the value 0, and afterwards only wave 0 and below pass.
         EXPECT_EQ(r.memoryInterface->allowedWave.count(7), 0u);
         EXPECT_FALSE(Passes(r, r.RequestMessage(Load(1, 0, 1, 2, 0x10, 7), Rig::ElementOf(0, 0), false)));
         EXPECT_EQ(r.memoryInterface->allowedWave.at(7), 0);
         EXPECT_TRUE(Passes(r, r.RequestMessage(Load(0, 0, 1, 2, 0x10, 7), Rig::ElementOf(0, 0))));
       }},
      {"thread creations and unordered requests are never refused",
       [](Rig& r) {
         // Wave 100 lies far beyond the allowed wave 3, yet the thread creation and both unordered
         // requests below still pass.
         EXPECT_TRUE(Passes(r, r.RequestMessage(new ThreadCreateRequest(ValueTag(100, 0, 0), MemLink(0, 1, 2, 99), 0,
                                                                        5, Instruction::inA),
                                                Rig::ElementOf(0, 0))));
         EXPECT_TRUE(Passes(r, r.RequestMessage(new UnorderedLoadRequest(ValueTag(100, 0, 0), false, 0x10, 64,
                                                                         Instruction::inB, nullptr),
                                                Rig::ElementOf(1, 0), false)));
         EXPECT_TRUE(Passes(r, r.RequestMessage(new UnorderedStoreFullRequest(ValueTag(100, 9, 0), true, 64, 0x10, 1,
                                                                              Instruction::inA),
                                                Rig::ElementOf(1, 1), false)));
       }},
      {"a wave binds to the cluster of its first request; later requests follow it",
       [](Rig& r) {
         // Wave 2 of thread 0 is first asked from cluster (1,1), which binds it there. The second
         // request, from (0,1), resolves to the same store buffer. locationMap is keyed by
         // {thread, wave}.
         auto first = r.RequestMessage(Load(2, 0, 1, 2, 0x10), Rig::ElementOf(1, 1));
         auto second = r.RequestMessage(Load(2, 1, 2, 3, 0x10), Rig::ElementOf(0, 1));
         EXPECT_EQ(r.memoryInterface->GetLocation(first), r.Buffer(1, 1)->location);
         EXPECT_EQ(r.memoryInterface->GetLocation(second), r.Buffer(1, 1)->location);
         EXPECT_EQ(r.memoryInterface->locationMap.at({0, 2}), r.Buffer(1, 1));
       }},
      {"an unordered request travels to its requester's cluster but is performed where its wave is bound",
       [](Rig& r) {
         // Binds wave 0 of thread 0 to the store buffer at (1,1).
         r.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(1, 1));
         auto u = r.RequestMessage(
             new UnorderedLoadRequest(ValueTag(0, 0, 0), false, 0x10, 64, Instruction::inB, nullptr),
             Rig::ElementOf(0, 1), false);
         // The lookup gives the requester's cluster (0,1), the place the message travels to.
         EXPECT_EQ(r.memoryInterface->GetLocation(u), r.Buffer(0, 1)->location);
         // Handle records the bound store buffer (1,1) on the request. After three cycles the
         // request has been taken at cluster (1,1) and nothing has been taken at (0,1).
         r.memoryInterface->Handle(u);
         EXPECT_EQ(u->value.static_downcast<const TrellisMemoryRequest>()->storeBuffer, r.Buffer(1, 1));
         r.Cycle(3);
         EXPECT_EQ(r.Cluster(1, 1)->taken.size(), 1u);
         EXPECT_TRUE(r.Cluster(0, 1)->taken.empty());
       }},
      {"a thread creation binds the new thread's first wave to the store buffer that performs it",
       [](Rig& r) {
         r.boundStoreBuffers = 16;
         TrellisMemoryRequest* create =
             new ThreadCreateRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), 3, 5, Instruction::inA);
         create->state = r.LoadInstance();
         // Performing the creation at (1,0) binds the new thread 5's first wave 3 there, opens one
         // store buffer and sets thread 5's allowedWave to 3.
         r.Buffer(1, 0)->NotifyReadyRequest(create);
         EXPECT_EQ(r.memoryInterface->locationMap.at({5, 3}), r.Buffer(1, 0));
         EXPECT_EQ(r.openStoreBuffers, 1u);
         // A later load of thread 5, issued from (0,1), resolves to (1,0) through that binding.
         auto m = r.RequestMessage(Load(3, 0, 1, 2, 0x10, 5), Rig::ElementOf(0, 1));
         EXPECT_EQ(r.memoryInterface->GetLocation(m), r.Buffer(1, 0)->location);
         EXPECT_EQ(r.memoryInterface->allowedWave.at(5), 3);
       }},
      {"direct delivery asks at (0,0): unbound waves and unordered requests go to the origin's store buffer",
       [](Rig& r) {
         // Asked at (0,0), an unbound wave 6 and an unordered store both resolve to the store
         // buffer at the origin.
         EXPECT_EQ(r.memoryInterface->GetStoreBuffer(Load(6, 0, 1, 2, 0), ValueTag(6, 0, 0), Location(0, 0)),
                   r.Buffer(0, 0));
         TrellisValue::ConstRef u(
             new UnorderedStoreFullRequest(ValueTag(6, 0, 0), true, 64, 0x10, 1, Instruction::inA));
         EXPECT_EQ(r.memoryInterface->GetStoreBuffer(u, u->tag, Location(0, 0)), r.Buffer(0, 0));
       }},
      {"after a wave finishes, its next lookup binds it afresh",
       [](Rig& r) {
         auto first = r.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(1, 1));
         EXPECT_EQ(r.memoryInterface->GetLocation(first), r.Buffer(1, 1)->location);  // found, and kept
         // FinishWave erases the {0,0} binding and raises allowedWave for thread 0 from 3 to 4.
         r.memoryInterface->FinishWave(0, 0);
         EXPECT_EQ(r.memoryInterface->allowedWave.at(0), 4);
         EXPECT_EQ(r.memoryInterface->locationMap.count({0, 0}), 0u);
         // The new request from (0,1) binds wave 0 afresh there, and the repeated lookup finds
         // that same binding.
         auto again = r.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(0, 1));
         EXPECT_EQ(r.memoryInterface->GetLocation(again), r.Buffer(0, 1)->location);
         EXPECT_EQ(r.memoryInterface->GetLocation(again), r.Buffer(0, 1)->location);
       }},
      {"requests of two waves asked in turn each find their own wave's store buffer",
       [](Rig& r) {
         auto a = r.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(1, 1));
         auto b = r.RequestMessage(Load(1, 0, 1, 2, 0x10), Rig::ElementOf(0, 1));
         // The lookups alternate between the two waves twice, so each answer must come from the
         // request's own wave and not from the previous lookup.
         for (int i = 0; i < 2; ++i) {
           EXPECT_EQ(r.memoryInterface->GetLocation(a), r.Buffer(1, 1)->location);
           EXPECT_EQ(r.memoryInterface->GetLocation(b), r.Buffer(0, 1)->location);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two by two clusters, at most three open waves beyond the current one, and fastLoads off. A
    // single cycle runs before each case.
    Rig rig(2, 2, "none", {{"sim/maxOpenWaves", "3"}, {"sim/fastLoads", "false"}});
    rig.Cycle();
    c.run(rig);
  }
}

// A thread creation stands outside its wave's order: its wave may finish
// while the creation is on its way. Handed over then (by the distribution of
// the store buffer it reached, or by direct delivery), it is performed by the
// store buffer of its requester's cluster, and its finished wave stays unbound.
TEST(MemoryInterface, AThreadCreationHandedOverAfterItsWaveFinishedIsPerformed) {
  // Runs once for each route by which a creation can reach the memory interface.
  for (bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "direct delivery" : "distribution");
    Rig rig(2, 2, "none", {{"sim/maxOpenWaves", "3"}, {"sim/fastLoads", "false"}});
    OspreyMemoryInterface* mi = rig.memoryInterface;
    rig.boundStoreBuffers = 16;  // the performing store buffer binds the new thread's first wave
    rig.Cycle();
    // Wave 0 of thread 0 is bound at (1,1); the creation issued at (0,1)
    // travels there.
    rig.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(1, 1));
    // The creation belongs to wave 0 of thread 0, is issued from (0,1), and creates thread 6 with
    // first wave 0.
    auto create = rig.RequestMessage(
        new ThreadCreateRequest(ValueTag(0, 0, 0), MemLink(1, 2, 3, 99), 0, 6, Instruction::inA), Rig::ElementOf(0, 1));
    ASSERT_EQ(mi->locationMap.at({0, 0}), rig.Buffer(1, 1));
    // Finishing wave 0 before the hand-over leaves the creation's own wave unbound when it
    // arrives.
    mi->FinishWave(0, 0);
    HandOver h(create, mi);
    if (direct)
      mi->ReceiveMessage(h.wrapped);
    else
      mi->Handle(create);
    // After six cycles thread 6 has an interface and its wave 0 is bound at the requester's buffer
    // (0,1). Wave {0,0} stays unbound, and the only reply taken is 6.
    rig.Cycle(6);
    EXPECT_EQ(mi->threadInterfaces.count(6), 1u);
    EXPECT_EQ(mi->locationMap.at({6, 0}), rig.Buffer(0, 1));
    EXPECT_EQ(mi->locationMap.count({0, 0}), 0u);
    EXPECT_EQ(rig.Cluster(0, 1)->taken.size(), 1u);
    EXPECT_EQ(rig.RepliesTaken(), std::vector<uint64_t>{6});
  }
}

TEST(MemoryInterface, FaultsOfTheBindingsEndTheRun) {
  // The threadsafe style re-runs the test binary for each death statement, so the rig is rebuilt
  // in the child process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Rig rig(2, 2, "none");
  // The pair (1,1) is bound once. Binding it again to a different buffer, or finishing a pair with
  // no binding, fails a check whose text names locationMap.
  rig.memoryInterface->SetStoreBufferForWave(1, 1, rig.Buffer(0, 0));
  EXPECT_DEATH(rig.memoryInterface->SetStoreBufferForWave(1, 1, rig.Buffer(1, 0)), "locationMap");
  EXPECT_DEATH(rig.memoryInterface->FinishWave(1, 2), "locationMap");
  // Handle given an ordered load, wave 9, fails a check whose text names IsUnordered.
  EXPECT_DEATH(rig.memoryInterface->Handle(rig.RequestMessage(Load(9, 0, 1, 2, 0), Rig::ElementOf(0, 0), false)),
               "IsUnordered");
}

// Decided change: allowedWave is clamped to 2147483647 (the base keeps only
// 32 bits of maxOpenWaves: 4294967295 gave -1 and refused every wave).
TEST(MemoryInterface, AllowedWaveIsClampedAtConstructionThreadCreationAndFinish) {
  const int32_t top = std::numeric_limits<int32_t>::max();
  // 4294967295 does not fit in int32_t, so thread 0's allowedWave is expected to be the int32
  // maximum, 2147483647.
  Rig rig(1, 1, "none", {{"sim/maxOpenWaves", "4294967295"}, {"sim/fastLoads", "false"}});
  rig.Cycle();
  EXPECT_EQ(rig.memoryInterface->allowedWave.at(0), top);
  EXPECT_TRUE(Passes(rig, rig.RequestMessage(Load(0, 0, 1, 2, 0x10), Rig::ElementOf(0, 0))));
  // Wave 100000 lies well below the clamped bound and passes.
  EXPECT_TRUE(Passes(rig, rig.RequestMessage(Load(100000, 0, 1, 2, 0x10), Rig::ElementOf(0, 0))));
  TrellisMemoryRequest* create =
      new ThreadCreateRequest(ValueTag(0, 0, 0), MemLink(0, 1, 2, 99), 0, 4, Instruction::inA);
  create->state = rig.LoadInstance();
  // The created thread 4 also gets the clamped bound instead of a value past the int32 range.
  rig.Buffer(0, 0)->NotifyReadyRequest(create);
  EXPECT_EQ(rig.memoryInterface->allowedWave.at(4), top);
  // Finishing a wave at the top keeps allowedWave at 2147483647 and does not step past it.
  rig.memoryInterface->FinishWave(0, 0);
  EXPECT_EQ(rig.memoryInterface->allowedWave.at(0), top);
}

}  // namespace
