/*
 * Exercises a queue that files each item under a cycle: items due within a window of cycles
 * starting at the present go into a ring of per-cycle slots, and others go into a heap ordered by
 * cycle. The tests push items for chosen cycles, drain them with Pop until it returns 0, and check
 * the order, the size and the counts of ring and heap accesses. They cover slot order by cycle
 * parity, demotion of passed slots to the heap, duplicates, the window's edges, Reset, and
 * reference counts of held handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <queue>
#include <vector>

#include "Core/ScheduledQueue.h"
#include "Util/Reference.h"

namespace {

typedef ScheduledQueue<int> IntQueue;

// Pops at cycle c until Pop returns 0, which means nothing is due, so no test pushes 0 as a value.
std::vector<int> PopAll(IntQueue& q, Cycle c) {
  std::vector<int> out;
  for (int v = q.Pop(c); v != 0; v = q.Pop(c)) out.push_back(v);
  return out;
}

// The order a standard heap yields for items of one cycle pushed in order.
std::vector<int> HeapOrder(const std::vector<int>& pushed, Cycle c) {
  // For equal cycles the heap's order is whatever the standard heap gives, so expectations are
  // built from it rather than written out.
  std::priority_queue<ScheduledValue<int>> pq;
  for (int v : pushed) pq.push(ScheduledValue<int>(v, c));
  std::vector<int> out;
  while (!pq.empty()) {
    out.push_back(pq.top().theValue);
    pq.pop();
  }
  return out;
}

// A later cycle compares as smaller, so a max-heap surfaces the earliest cycle; equal cycles
// compare as neither.
TEST(ScheduledValue, RunsAgainstTime) {
  EXPECT_TRUE(ScheduledValue<int>(1, 9) < ScheduledValue<int>(2, 3));
  EXPECT_FALSE(ScheduledValue<int>(1, 3) < ScheduledValue<int>(2, 9));
  EXPECT_FALSE(ScheduledValue<int>(1, 3) < ScheduledValue<int>(2, 3));
}

// Items a < b < c for one cycle inside the window: odd cycles pop ascending,
// even cycles descending.
struct ParityCase {
  Cycle cycle;
  std::vector<int> expected;
};

class ParityOrder : public ::testing::TestWithParam<ParityCase> {};

TEST_P(ParityOrder, OneCycleSlot) {
  IntQueue q(0, 16);
  q.Pop(5);  // present at 5
  // Pushed as 2, 3, 1 so that neither ascending nor descending output could come from push order.
  for (int v : {2, 3, 1}) EXPECT_TRUE(q.Push(v, GetParam().cycle));
  EXPECT_EQ(PopAll(q, GetParam().cycle), GetParam().expected);
  EXPECT_EQ(q.GetSize(), 0);
  // Every item came out of the ring slot, so the heap was never touched.
  EXPECT_EQ(q.GetPQAccesses(), 0);
}

// Cycle 5 is the present itself, and 20 is the window's last slot (5 + 16 - 1).
INSTANTIATE_TEST_SUITE_P(Cycles, ParityOrder,
                         ::testing::Values(ParityCase{7, {1, 2, 3}}, ParityCase{8, {3, 2, 1}},
                                           ParityCase{5, {1, 2, 3}}, ParityCase{20, {3, 2, 1}}));

TEST(ScheduledQueue, ItemsLeftInAPassedSlotAreDemotedAndComeFirst) {
  IntQueue q(0, 16);
  q.Pop(5);
  for (int v : {1, 2, 3}) q.Push(v, 7);
  for (int v : {10, 11}) q.Push(v, 8);
  std::vector<int> expected = HeapOrder({1, 2, 3}, 7);  // demoted in slot order
  expected.push_back(11);                              // then cycle 8's slot, descending
  expected.push_back(10);
  EXPECT_EQ(PopAll(q, 8), expected);
  // One heap access per demoted item from cycle 7; the cycle-8 items came from the ring.
  EXPECT_EQ(q.GetPQAccesses(), 3);
}

TEST(ScheduledQueue, PushForThePresentAfterPoppingStaysForTheNextPop) {
  IntQueue q(0, 16);
  q.Push(4, 3);
  EXPECT_EQ(PopAll(q, 3), std::vector<int>({4}));
  q.Push(9, 3);  // the owner has finished cycle 3
  q.Push(5, 4);
  // The item pushed after cycle 3 was drained comes out at the next pop, ahead of the cycle-4
  // item.
  EXPECT_EQ(PopAll(q, 4), std::vector<int>({9, 5}));
}

TEST(ScheduledQueue, RepeatedPushesInsideAndOutsideTheWindow) {
  IntQueue q(0, 16);
  EXPECT_TRUE(q.Push(1, 10));
  // Inside the window, a second push of the same item to the same slot is refused and not counted.
  EXPECT_FALSE(q.Push(1, 10));
  EXPECT_EQ(q.GetSize(), 1);
  // Cycle 40 lies beyond 0 + 16, so the heap takes both copies.
  EXPECT_TRUE(q.Push(2, 40));
  EXPECT_TRUE(q.Push(2, 40));
  EXPECT_EQ(q.GetSize(), 3);
  EXPECT_EQ(PopAll(q, 10), std::vector<int>({1}));
  EXPECT_EQ(PopAll(q, 40), std::vector<int>({2, 2}));
}

TEST(ScheduledQueue, OneItemHeldTwiceComesOutTwiceHeapCopyFirst) {
  IntQueue q(0, 16);
  EXPECT_TRUE(q.Push(1, 20));  // outside the window: the heap
  q.Pop(10);                   // present moves to 10
  EXPECT_TRUE(q.Push(1, 20));  // inside now: the ring
  EXPECT_TRUE(q.Push(2, 20));
  EXPECT_EQ(q.GetSize(), 3);
  std::vector<int> got = PopAll(q, 20);
  EXPECT_EQ(got, std::vector<int>({1, 2, 1}));  // heap copy, then the slot descending (even cycle)
  // Only the heap copy cost a heap access.
  EXPECT_EQ(q.GetPQAccesses(), 1);
}

TEST(ScheduledQueue, EdgeOfTheWindow) {
  // The window runs from 100 to 115.
  IntQueue q(100, 16);
  q.Push(1, 115);  // present + length - 1: the ring
  q.Push(2, 116);  // present + length: the heap
  EXPECT_EQ(q.Pop(115), 1);
  EXPECT_EQ(q.GetPQAccesses(), 0);
  EXPECT_EQ(q.GetFastAccesses(), 1);
  EXPECT_EQ(q.Pop(116), 2);
  EXPECT_EQ(q.GetPQAccesses(), 1);
}

TEST(ScheduledQueueDeathTest, ARingWithoutASlotIsRefusedByTheAssertion) {
  // The constructor asserts a positive ring length, so each value must abort with that assertion
  // text.
  for (int32_t length : {0, -1, -16}) {
    SCOPED_TRACE(length);
    EXPECT_DEATH({ IntQueue q(0, length); }, "Assertion `aNearFutureLength > 0' failed");
  }
}

// With one slot, only the present cycle uses the ring.
TEST(ScheduledQueue, RingOfOne) {
  ScheduledQueue<int> q(0, 1);
  q.Pop(4);
  q.Push(1, 4);
  q.Push(3, 4);
  q.Push(2, 5);  // not the present: the heap
  EXPECT_EQ(PopAll(q, 4), std::vector<int>({3, 1}));  // even cycle: descending
  EXPECT_EQ(q.GetPQAccesses(), 0);
  EXPECT_EQ(PopAll(q, 5), std::vector<int>({2}));
  EXPECT_EQ(q.GetPQAccesses(), 1);
}

TEST(ScheduledQueue, PopOfNothingDueCountsAFastAccessAndMovesThePresent) {
  IntQueue q(0, 16);
  EXPECT_EQ(q.Pop(3), 0);
  EXPECT_EQ(q.GetFastAccesses(), 1);
  // Even an empty pop moves the present to the cycle asked for.
  EXPECT_EQ(q.PresentCycle(), 3u);
  q.Push(7, 9);
  EXPECT_EQ(q.Pop(8), 0);  // never an item due later
  EXPECT_EQ(q.GetSize(), 1);
  EXPECT_EQ(q.Pop(9), 7);
}

TEST(ScheduledQueue, PopBeforeThePresentDemotesEverySlotUnderItsOwnCycle) {
  IntQueue q(0, 16);
  q.Pop(50);
  q.Push(1, 50);
  q.Push(2, 52);
  q.Push(3, 30);  // already past: the heap
  // Popping at 40, before the present 50, sends the items of slots 50 and 52 to the heap under
  // their own cycles; only the item for 30 is due.
  EXPECT_EQ(PopAll(q, 40), std::vector<int>({3}));
  EXPECT_EQ(q.PresentCycle(), 40u);
  EXPECT_EQ(q.GetSize(), 2);
  // The demoted items come back in cycle order, 50 before 52.
  EXPECT_EQ(PopAll(q, 52), std::vector<int>({1, 2}));
}

TEST(ScheduledQueue, JumpPastTheWindowYieldsEarliestCycleFirst) {
  IntQueue q(0, 16);
  q.Push(5, 12);
  q.Push(6, 3);
  q.Push(7, 8);
  // All three cycles are below 16, so they sit in the ring; popping at 100 takes them in cycle
  // order 3, 8, 12.
  EXPECT_EQ(PopAll(q, 100), std::vector<int>({6, 7, 5}));
}

TEST(ScheduledQueue, PeekAndItemsRemainDoNotRemove) {
  IntQueue q(0, 16);
  q.Push(3, 6);
  q.Push(1, 6);
  // ItemsRemain(c) reports items due by c without removing any.
  EXPECT_FALSE(q.ItemsRemain(5));
  EXPECT_TRUE(q.ItemsRemain(6));
  EXPECT_EQ(q.Peek(6), 1);  // the slot's first item, whatever the parity
  EXPECT_EQ(q.GetSize(), 2);
  q.Push(9, 40);
  EXPECT_EQ(PopAll(q, 6), std::vector<int>({3, 1}));
  EXPECT_EQ(q.Peek(39), 0);
  EXPECT_EQ(q.Peek(40), 9);
  EXPECT_TRUE(q.ItemsRemain(40));
}

TEST(ScheduledQueue, ResetKeepsThePresent) {
  IntQueue q(0, 16);
  q.Pop(500);
  q.Push(1, 500);
  q.Push(2, 900);
  q.Reset();
  EXPECT_EQ(q.PresentCycle(), 500u);
  EXPECT_EQ(q.GetSize(), 0);
  EXPECT_EQ(q.Pop(900), 0);
  // Reset empties the ring and the heap but leaves the present at 500; this push succeeds because
  // the slot no longer holds 1.
  EXPECT_TRUE(q.Push(1, 901));  // the slot forgot the item
}

// Counts its live instances through a shared int, so the test can see when the queue drops the
// last reference.
class Counted : public RefCount::RefCounter {
 public:
  explicit Counted(int* liveCount) : live(liveCount) { ++*live; }
  ~Counted() override { --*live; }
  int* live;
};

TEST(ScheduledQueue, HoldsOneCountPerCopyOfAHandle) {
  typedef RefCount::Reference<Counted> Ref;
  int live = 0;
  {
    ScheduledQueue<Ref> q(0, 16);
    {
      Ref a(new Counted(&live));
      q.Push(a, 2);
      q.Push(a, 30);
      // One count for a, one for the ring copy at cycle 2, and one for the heap copy at cycle 30.
      EXPECT_EQ(a->RefCountValue(), 3);
    }
    EXPECT_EQ(live, 1);
    Ref got = q.Pop(2);
    // The counts now belong to got and the heap copy.
    EXPECT_EQ(got->RefCountValue(), 2);
    got = Ref();
    EXPECT_EQ(live, 1);  // the heap copy still holds it
    q.Reset();
    // Reset dropped the heap copy, the last holder.
    EXPECT_EQ(live, 0);
    q.Push(Ref(new Counted(&live)), 3);
  }
  EXPECT_EQ(live, 0);  // the destructor released the last one
}

}  // namespace

namespace {

// Both queues are sorted before comparing, because only which items come out is checked. At cycle
// 6, cycles 3, 5 and 6 are due, while 30 stays.
TEST(ScheduledQueue, PopAllDueTakesWhatPopWouldTake) {
  IntQueue a(0, 16), b(0, 16);
  for (IntQueue* q : {&a, &b}) {
    q->Push(1, 3);
    q->Push(2, 30);
    q->Push(3, 5);
    q->Push(4, 6);
    q->Pop(2);
  }
  std::vector<int> viaPop = PopAll(a, 6);
  std::vector<int> viaDrain;
  b.PopAllDue(6, [&](int v) { viaDrain.push_back(v); });
  std::sort(viaPop.begin(), viaPop.end());
  std::sort(viaDrain.begin(), viaDrain.end());
  EXPECT_EQ(viaDrain, viaPop);
  EXPECT_EQ(viaDrain, std::vector<int>({1, 3, 4}));
  EXPECT_EQ(b.GetSize(), 1);
  EXPECT_EQ(b.Pop(30), 2);
}

}  // namespace
