// The directory machine, transition by transition: an entry put in a state
// (owner, waiters), one value at the head of a queue, one run; then the next
// state, the messages sent (type, sender, destination, size class), the wait
// queue and the queues. Every pair without a transition ends the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NoSharingRig.h"

namespace nstest {
namespace {

const TrellisAddress kDirBlock = 0x1f40;

struct DirCase {
  const char* name;
  const char* from;
  int owner;                 // -1: memory (home), else agent index
  std::vector<int> waiters;  // agent indices
  const char* event;         // GET, PUT, DATA_ACK (requests) or PUT_Done (trigger)
  int sender;                // agent index of the request / trigger originator
  const char* to;
  int ownerAfter;
  std::vector<int> waitersAfter;
  const char* sentAtOnce;    // messages sent during the run
  std::size_t requestQueueAfter;
  const char* sentLater;     // messages sent within the next 100 cycles ("" none)
};

DCComponent* Comp(Rig& rig, int i) {
  return i < 0 ? static_cast<DCComponent*>(rig.home) : rig.agents[i];
}

std::vector<int> WaiterIds(Rig& rig, NoSharingDirEntry* e) {
  std::vector<int> out;
  for (DCComponent* c : e->Waiters()) {
    int id = -2;
    for (std::size_t i = 0; i < rig.agents.size(); ++i)
      if (rig.agents[i] == c) id = static_cast<int>(i);
    out.push_back(id);
  }
  return out;
}

// Puts the entry in the case's state with its owner and waiters.
NoSharingDirEntry* Prepare(Rig& rig, const char* state, int owner, const std::vector<int>& waiters) {
  NoSharingDirEntry* e = rig.home->Entry(kDirBlock);
  e->SetState(e->GetState(state));
  e->SetOwner(Comp(rig, owner));
  for (int w : waiters) e->Waiters().push_back(Comp(rig, w));
  return e;
}

void PushEvent(Rig& rig, NoSharingDirEntry* e, const std::string& event, int sender) {
  if (event == "PUT_Done" || event == "PASS") {
    TriggerMessage t;
    t.address = kDirBlock;
    t.originator = Comp(rig, sender);
    t.event = event == "PASS" ? e->EventPASS() : e->EventPUT_Done();
    e->Push(DCCoherenceValue::Create<TriggerMessage>(e->TriggerNetworkId(), t));
    return;
  }
  CoherenceRequestType type = event == "GET" ? GET : event == "PUT" ? PUT : DATA_ACK;
  rig.PushRequest(e, rig.Request(type, kDirBlock, Comp(rig, sender), rig.home,
                                 type == PUT ? MSGSZ_WritebackData : MSGSZ_RequestControl));
}

class DirTransition : public ::testing::TestWithParam<DirCase> {};

TEST_P(DirTransition, NextStateMessagesAndQueues) {
  const DirCase& c = GetParam();
  Rig rig(3);
  NoSharingDirEntry* e = Prepare(rig, c.from, c.owner, c.waiters);
  PushEvent(rig, e, c.event, c.sender);
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), c.to);
  EXPECT_EQ(e->Owner(), Comp(rig, c.ownerAfter));
  EXPECT_EQ(WaiterIds(rig, e), c.waitersAfter);
  EXPECT_EQ(rig.Log(), c.sentAtOnce);
  EXPECT_EQ(e->QueueLength(e->RequestNetworkId()), c.requestQueueAfter);
  EXPECT_EQ(e->QueueLength(e->TriggerNetworkId()), 0u);
  const std::size_t first = rig.sent.size();
  e->ResetExec();
  rig.deliver = false;
  rig.Step(100);
  EXPECT_EQ(rig.Log(first), c.sentLater);
}

const DirCase kDirCases[] = {
    {"MemOwnedGet", "MemOwned", -1, {}, "GET", 0, "MemToCache", 0, {}, "", 0, "DATA H>A0 2"},
    {"MemToCacheAckNoWaiters", "MemToCache", 0, {}, "DATA_ACK", 0, "CacheOwned", 0, {}, "", 0, ""},
    {"MemToCacheAckWaiters", "MemToCache", 0, {1}, "DATA_ACK", 0, "CacheOwned", 0, {1}, "INV H>A0 4", 0, ""},
    {"MemToCachePutRecycled", "MemToCache", 0, {}, "PUT", 0, "MemToCache", 0, {}, "", 1, ""},
    {"MemToCacheGet", "MemToCache", 0, {}, "GET", 1, "MemToCache", 0, {1}, "", 0, ""},
    {"CacheOwnedGet", "CacheOwned", 0, {}, "GET", 1, "CacheOwned", 0, {1}, "INV H>A0 4", 0, ""},
    {"WritingBackGet", "WritingBack", 0, {}, "GET", 1, "WritingBack", 0, {1}, "", 0, ""},
    {"WritingBackGetFromWriter", "WritingBack", 0, {}, "GET", 0, "WritingBack", 0, {0}, "", 0, ""},
    // The WB_ACK leaves at once; the PUT_Done (L2 write done) then returns
    // the block to memory without a message.
    {"CacheOwnedPut", "CacheOwned", 0, {}, "PUT", 0, "WritingBack", 0, {}, "WB_ACK A0>A0 0", 0, ""},
    {"PutDoneWaiters", "WritingBack", 0, {1, 2}, "PUT_Done", 0, "MemToCache", 1, {2}, "", 0, "DATA H>A1 2"},
    {"PutDoneNoWaiters", "WritingBack", 0, {}, "PUT_Done", 0, "MemOwned", -1, {}, "", 0, ""},
};

INSTANTIATE_TEST_SUITE_P(All, DirTransition, ::testing::ValuesIn(kDirCases),
                         [](const ::testing::TestParamInfo<DirCase>& i) { return std::string(i.param.name); });

// A PUT in CacheOwned writes into the L2; when the write completes the
// entry handles PUT_Done by itself, in the L2's cycle.
TEST(NoSharingDirectory, PutDoneFollowsTheL2Write) {
  Rig rig(2);
  NoSharingDirEntry* e = Prepare(rig, "CacheOwned", 0, {});
  PushEvent(rig, e, "PUT", 0);
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), "WritingBack");
  e->ResetExec();
  rig.deliver = false;
  ASSERT_TRUE(rig.RunUntil([&] { return e->CurrentState()->Name() == "MemOwned"; }, 100));
  EXPECT_TRUE(e->IsMemOwner());
  EXPECT_FALSE(e->IsInvalidationSent());
}

// A trigger goes before any request waiting in the request queue.
TEST(NoSharingDirectory, TriggerBeforeRequest) {
  Rig rig(3);
  NoSharingDirEntry* e = Prepare(rig, "WritingBack", 0, {});
  PushEvent(rig, e, "GET", 1);
  PushEvent(rig, e, "PUT_Done", 0);
  e->Exec();
  EXPECT_EQ(e->CurrentState()->Name(), "MemOwned");
  EXPECT_EQ(e->QueueLength(e->RequestNetworkId()), 1u);
  EXPECT_TRUE(e->Waiters().empty());
}

// A PUT in MemToCache with a request behind it goes behind that request;
// the request is handled next, then the PUT again without a
// duplicate-handling failure.
TEST(NoSharingDirectory, PutRecycledBehindRequest) {
  Rig rig(3);
  NoSharingDirEntry* e = Prepare(rig, "MemToCache", 0, {});
  PushEvent(rig, e, "PUT", 0);
  PushEvent(rig, e, "GET", 1);
  rig.deliver = false;
  rig.Step(4);
  // PUT recycled behind the GET; GET queues A1; PUT handled again, recycled
  // alone.
  EXPECT_EQ(e->CurrentState()->Name(), "MemToCache");
  EXPECT_EQ(WaiterIds(rig, e), std::vector<int>({1}));
  ASSERT_EQ(e->QueueLength(e->RequestNetworkId()), 1u);
  EXPECT_EQ(e->Peek<RequestMessage>(e->RequestNetworkId()).type, PUT);
  EXPECT_TRUE(e->HandledValues().empty());
  EXPECT_EQ(rig.Log(), "");
}

// A PUT recycled alone stays at the head and the entry is not run again
// until another value arrives; then it is handled again without a failure.
TEST(NoSharingDirectory, PutRecycledAloneWaitsForTheNextValue) {
  Rig rig(3);
  NoSharingDirEntry* e = Prepare(rig, "MemToCache", 0, {});
  PushEvent(rig, e, "PUT", 0);
  rig.deliver = false;
  // A value pushed now is handled in the second cycle run from here.
  rig.Step(2);
  EXPECT_FALSE(rig.home->HasReadyEntries());
  rig.Step(5);
  EXPECT_EQ(e->QueueLength(e->RequestNetworkId()), 1u);
  // The DATA_ACK arrives: the PUT (at the head) is handled again first and
  // recycled behind it; then the DATA_ACK; then the PUT in CacheOwned.
  PushEvent(rig, e, "DATA_ACK", 0);
  rig.Step(4);
  EXPECT_EQ(e->CurrentState()->Name(), "WritingBack");
  EXPECT_EQ(rig.Log(), "WB_ACK A0>A0 0");
}

struct MissingCase {
  const char* from;
  const char* event;
  int sender;  // 0 is the owner
};

class DirMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(DirMissing, EndsTheRun) {
  const MissingCase& c = GetParam();
  const std::string eventName = std::string(c.event) == "DATA_ACK" ? "DATA_Ack" : c.event;
  EXPECT_DEATH(
      {
        Rig rig(3);
        NoSharingDirEntry* e = Prepare(rig, c.from, std::string(c.from) == "MemOwned" ? -1 : 0, {});
        PushEvent(rig, e, c.event, c.sender);
        e->Exec();
      },
      std::string("No transition from state ") + c.from + " on event " + eventName);
}

const MissingCase kDirMissing[] = {
    {"MemOwned", "PUT", 0},         {"MemOwned", "DATA_ACK", 0},   {"MemOwned", "PUT_Done", 0},
    {"MemOwned", "PASS", 0},        {"CacheOwned", "DATA_ACK", 0}, {"CacheOwned", "PUT_Done", 0},
    {"CacheOwned", "PASS", 0},      {"CacheOwned", "GET", 0},      {"WritingBack", "PUT", 0},
    {"WritingBack", "DATA_ACK", 0}, {"WritingBack", "PASS", 0},    {"MemToCache", "PUT_Done", 0},
    {"MemToCache", "PASS", 0},      {"MemToCache", "GET", 0},
};

INSTANTIATE_TEST_SUITE_P(All, DirMissing, ::testing::ValuesIn(kDirMissing),
                         [](const ::testing::TestParamInfo<MissingCase>& i) {
                           return std::string(i.param.from) + "_" + i.param.event + "_" +
                                  std::to_string(i.index);
                         });

// INV, DATA and WB_ACK have no place in the directory's request queue; the
// address prints in hexadecimal.
TEST(NoSharingDirectory, CacheBoundRequestEndsTheRun) {
  for (CoherenceRequestType t : {INV, DATA, WB_ACK}) {
    EXPECT_DEATH(
        {
          Rig rig(2);
          NoSharingDirEntry* e = rig.home->Entry(kDirBlock);
          rig.PushRequest(e, rig.Request(t, kDirBlock, rig.agents[0], rig.home));
          e->Exec();
        },
        "Invalid message type " + std::to_string(static_cast<int>(t)) +
            " in directory request queue for address 0x1f40");
  }
}

// One INV per owner: a second requester while CacheOwned is only queued.
TEST(NoSharingDirectory, OneInvalidationPerOwnerWithSharingRecords) {
  Rig rig(3);
  NoSharingDirEntry* e = Prepare(rig, "CacheOwned", 0, {});
  PushEvent(rig, e, "GET", 1);
  PushEvent(rig, e, "GET", 2);
  rig.deliver = false;
  rig.Step(3);
  EXPECT_EQ(rig.Log(), "INV H>A0 4");
  EXPECT_EQ(WaiterIds(rig, e), std::vector<int>({1, 2}));
  EXPECT_TRUE(e->IsInvalidationSent());
  EXPECT_EQ(rig.home->Stats(kDirBlock).Invalidations(), 1u);
  // A1 holds no cache entry for the block here: no access to charge.
  EXPECT_EQ(rig.home->Stats(kDirBlock).SharingMisses(), 0u);
}

}  // namespace
}  // namespace nstest
