// The cache machine, transition by transition, on a frame of a real L1:
// the entry put in a state, one value at the head of a queue, one run; then
// the next state, the messages sent, the frame's state byte and the queues.
// Every pair without a transition ends the run. Then the cache-side
// operations the L1 asks for.
#include <gtest/gtest.h>

#include <string>

#include "NoSharingRig.h"

namespace nstest {
namespace {

const TrellisAddress kBlock = 0x1f40;

// The entry of the L1 frame for the address, the frame holding it with the
// given state byte.
NoSharingCacheEntry* FrameEntry(Rig& rig, unsigned agent, TrellisAddress a, uint8_t state) {
  CacheBlock::Ref block = rig.agents[agent]->l1->BankForAddress(a).GetBlockForAddress(a);
  block->SetBlockAddress(a);
  block->SetState(state);
  return rig.agents[agent]->EntryForBlock(block);
}

void PushEvent(Rig& rig, NoSharingCacheEntry* e, const std::string& event) {
  if (event == "Access" || event == "Evict") {
    CacheTransactionMessage m;
    m.address = e->Address();
    m.event = event == "Access" ? e->EventAccess() : e->EventEvict();
    e->Push(DCCoherenceValue::Create<CacheTransactionMessage>(e->TriggerNetworkId(), m));
    return;
  }
  CoherenceRequestType type = event == "Invalidate" ? INV : event == "Data" ? DATA : WB_ACK;
  rig.PushRequest(e, rig.Request(type, e->Address(), rig.home, e->Component()));
}

struct CacheCase {
  const char* name;
  const char* from;
  uint8_t frame;  // state byte of the frame before
  const char* event;
  const char* to;
  uint8_t frameAfter;
  const char* sent;
  std::size_t requestQueueAfter;
  std::size_t triggerQueueAfter;
};

class CacheTransition : public ::testing::TestWithParam<CacheCase> {};

TEST_P(CacheTransition, NextStateMessagesAndFrame) {
  const CacheCase& c = GetParam();
  Rig rig(2);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, c.frame);
  e->SetState(e->GetState(c.from));
  PushEvent(rig, e, c.event);
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), c.to);
  EXPECT_EQ(static_cast<int>(e->Block()->GetState()), static_cast<int>(c.frameAfter));
  EXPECT_EQ(rig.Log(), c.sent);
  EXPECT_EQ(e->QueueLength(e->RequestNetworkId()), c.requestQueueAfter);
  EXPECT_EQ(e->QueueLength(e->TriggerNetworkId()), c.triggerQueueAfter);
}

const CacheCase kCacheCases[] = {
    {"InvalidInvalidate", "Invalid", 0, "Invalidate", "Invalid", 0, "", 0, 0},
    {"WritingBackInvalidate", "WritingBack", 1, "Invalidate", "WritingBack", 1, "", 0, 0},
    {"InvalidAccess", "Invalid", 0, "Access", "LoadingBlock", 0, "GET A0>H 4", 0, 0},
    {"LoadingBlockData", "LoadingBlock", 0, "Data", "Valid", 7, "DATA_ACK A0>H 4", 0, 0},
    {"LoadingBlockInvalidateAlone", "LoadingBlock", 0, "Invalidate", "LoadingBlock", 0, "", 1, 0},
    // The INV starts an invalidation of the frame in the L1, which takes
    // the read and write permission away and flushes at once: the flush's
    // Evict waits for the entry's next run; nothing is sent yet.
    {"ValidInvalidate", "Valid", 15, "Invalidate", "Valid", 9, "", 0, 1},
    {"ValidEvictClean", "Valid", 1, "Evict", "WritingBack", 1, "PUT A0>H 1", 0, 0},
    {"ValidEvictDirty", "Valid", 9, "Evict", "WritingBack", 9, "PUT A0>H 1", 0, 0},
    {"WritingBackAck", "WritingBack", 9, "WritebackAck", "Invalid", 0, "", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(All, CacheTransition, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& i) { return std::string(i.param.name); });

struct CacheMissing {
  const char* from;
  const char* event;
};

class CacheMissingTransition : public ::testing::TestWithParam<CacheMissing> {};

TEST_P(CacheMissingTransition, EndsTheRun) {
  const CacheMissing& c = GetParam();
  EXPECT_DEATH(
      {
        Rig rig(1);
        NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 0);
        e->SetState(e->GetState(c.from));
        PushEvent(rig, e, c.event);
        e->Exec();
      },
      std::string("No transition from state ") + c.from + " on event " + c.event);
}

const CacheMissing kCacheMissing[] = {
    {"Valid", "Access"},          {"LoadingBlock", "Access"},   {"WritingBack", "Access"},
    {"Invalid", "Evict"},         {"LoadingBlock", "Evict"},    {"WritingBack", "Evict"},
    {"Invalid", "Data"},          {"Valid", "Data"},            {"WritingBack", "Data"},
    {"Invalid", "WritebackAck"},  {"Valid", "WritebackAck"},    {"LoadingBlock", "WritebackAck"},
};

INSTANTIATE_TEST_SUITE_P(All, CacheMissingTransition, ::testing::ValuesIn(kCacheMissing),
                         [](const ::testing::TestParamInfo<CacheMissing>& i) {
                           return std::string(i.param.from) + "_" + i.param.event;
                         });

// The INV in Valid: the L1's flush raises Evict, handled in the next run:
// PUT, and the flush transaction waits in the entry for the WB_ACK.
TEST(NoSharingCache, InvalidateInValidLeadsToPut) {
  Rig rig(1);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 15);
  e->SetState(e->GetState("Valid"));
  PushEvent(rig, e, "Invalidate");
  rig.deliver = false;
  rig.Step(3);
  EXPECT_EQ(rig.Log(), "PUT A0>H 1");
  EXPECT_EQ(e->CurrentState()->Name(), "WritingBack");
  EXPECT_TRUE(e->GetStoredTransaction().isValid());
  rig.PushRequest(e, rig.Request(WB_ACK, kBlock, e->Component(), e->Component(), MSGSZ_WritebackControl));
  rig.Step(2);
  EXPECT_EQ(e->CurrentState()->Name(), "Invalid");
  EXPECT_EQ(e->Block()->GetState(), 0);
  EXPECT_TRUE(e->GetStoredTransaction().isNull());
}

// An INV in LoadingBlock with the DATA behind it goes behind the DATA.
TEST(NoSharingCache, InvalidateDuringFillGoesBehindTheData) {
  Rig rig(1);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 0);
  e->SetState(e->GetState("LoadingBlock"));
  PushEvent(rig, e, "Invalidate");
  PushEvent(rig, e, "Data");
  e->Exec();
  ASSERT_EQ(e->QueueLength(e->RequestNetworkId()), 2u);
  EXPECT_EQ(e->Peek<RequestMessage>(e->RequestNetworkId()).type, DATA);
  EXPECT_TRUE(e->HandledValues().empty());
}

// A directory message first: with an INV waiting, a LoadBlock's Access
// waits for the next run.
TEST(NoSharingCache, RequestBeforeTrigger) {
  Rig rig(1);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 0);
  PushEvent(rig, e, "Invalidate");
  PushEvent(rig, e, "Access");
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), "Invalid");
  EXPECT_EQ(e->QueueLength(e->TriggerNetworkId()), 1u);
  EXPECT_EQ(rig.Log(), "");
  e->ResetExec();
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), "LoadingBlock");
  EXPECT_EQ(rig.Log(), "GET A0>H 4");
}

// GET, PUT and DATA_ACK have no place in a cache entry's request queue.
TEST(NoSharingCache, DirectoryBoundRequestEndsTheRun) {
  for (CoherenceRequestType t : {GET, PUT, DATA_ACK}) {
    EXPECT_DEATH(
        {
          Rig rig(1);
          NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 0);
          rig.PushRequest(e, rig.Request(t, kBlock, rig.agents[0], rig.home));
          e->Exec();
        },
        "Invalid message type " + std::to_string(static_cast<int>(t)) +
            " in directory request queue for address 0x1f40");
  }
}

TEST(NoSharingCache, NeverAskedOperationsEndTheRun) {
  Rig rig(1);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 7);
  EXPECT_DEATH(e->WriteBack(CacheTransactionRef()), "I'm pretty sure this method should never be called\\.");
  EXPECT_DEATH(e->GetReadAccess(CacheTransactionRef()),
               "Method should never be invoked!  In NoSharingCoherence, valid blocks should never be unreadable");
  EXPECT_DEATH(e->GetWriteAccess(CacheTransactionRef()),
               "Method should never be invoked!  In NoSharingCoherence, valid blocks that aren't being evicted "
               "should never be writable");
}

TEST(NoSharingCache, ResumeWithNothingStoredDoesNothing) {
  Rig rig(1);
  NoSharingCacheEntry* e = FrameEntry(rig, 0, kBlock, 0);
  e->ResumeTransaction();
  EXPECT_TRUE(e->GetStoredTransaction().isNull());
}

// Stores on the real L1: a write hit marks the frame dirty (7 -> 15, and
// 15 stays 15); a read hit leaves it.
TEST(NoSharingCache, StoreMarksDirtyLoadChangesNothing) {
  Rig rig(1);
  rig.Read(0, kBlock, "fill");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("fill"); }, 200));
  NoSharingCacheEntry* e = rig.agents[0]->EntryForAddress(kBlock);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Block()->GetState(), 7);
  rig.Read(0, kBlock + 8, "load");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("load"); }, 20));
  EXPECT_EQ(e->Block()->GetState(), 7);
  rig.Write(0, kBlock, "store1");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("store1"); }, 20));
  EXPECT_EQ(e->Block()->GetState(), 15);
  rig.Write(0, kBlock + 4, "store2");
  ASSERT_TRUE(rig.RunUntil([&] { return rig.Done("store2"); }, 20));
  EXPECT_EQ(e->Block()->GetState(), 15);
  EXPECT_EQ(e->CurrentState()->Name(), "Valid");
}

}  // namespace
}  // namespace nstest
