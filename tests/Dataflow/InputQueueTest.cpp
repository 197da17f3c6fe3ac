// The input queue of an instance: ascending tag order, one token per tag,
// positions, and reuse of its storage.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "Trellis/Dataflow/InstructionInputQueue.h"
#include "Trellis/Dataflow/TrellisValue.h"

namespace {

// Each call makes a distinct value, so the tests compare tokens by pointer and can tell two tokens
// with the same tag apart.
TrellisValue::ConstRef Token(uint64_t datum, Wave wave, ThreadID thread = 0, Asid asid = 0) {
  return TrellisValue::ConstRef(new TrellisDataValue(datum, ValueTag(wave, thread, asid)));
}

// Returns the queue's tokens as pointers in iteration order, which can be compared with an
// expected order.
std::vector<const TrellisValue*> Contents(const InstructionInputQueue& q) {
  std::vector<const TrellisValue*> r;
  for (const TrellisValue::ConstRef& v : q) r.push_back(v.get());
  return r;
}

TEST(InstructionInputQueue, AscendingByAsidThreadWaveAndTheFirstOfATagStays) {
  InstructionInputQueue q;
  TrellisValue::ConstRef a1 = Token(1, 5, 0, 1);
  TrellisValue::ConstRef t3 = Token(2, 9, 3, 0);
  TrellisValue::ConstRef wm1 = Token(3, -1);
  TrellisValue::ConstRef w0 = Token(4, 0);
  TrellisValue::ConstRef w0t1 = Token(5, 0, 1);
  // Five distinct tags are all accepted.
  for (const TrellisValue::ConstRef& v : {a1, t3, wm1, w0, w0t1}) EXPECT_TRUE(q.insert(v).second);
  TrellisValue::ConstRef dup = Token(6, 0);
  // A second token with the tag (0, 0, 0) is refused, and the iterator points to the first token
  // with that tag.
  auto r = q.insert(dup);
  EXPECT_FALSE(r.second);
  EXPECT_EQ(r.first->get(), w0.get());
  // Asid is the most significant key, then thread, then wave. So wave -1 comes before wave 0, and
  // the asid-1 token comes last even though its wave is lower than t3's.
  EXPECT_EQ(Contents(q), (std::vector<const TrellisValue*>{wm1.get(), w0.get(), w0t1.get(), t3.get(), a1.get()}));
  EXPECT_EQ(q.size(), 5u);
}

TEST(InstructionInputQueue, FindMatchesAllThreeFieldsOfTheTag) {
  InstructionInputQueue q;
  TrellisValue::ConstRef v = Token(7, 4, 2, 1);
  q.insert(v);
  struct Case {
    ValueTag tag;
    bool found;
  } cases[] = {
      {ValueTag(4, 2, 1), true}, {ValueTag(4, 2, 0), false}, {ValueTag(4, 3, 1), false},
      {ValueTag(5, 2, 1), false}, {ValueTag(3, 2, 1), false},
  };
  for (const Case& c : cases) {
    // A lookup finds the token only when wave, thread and asid all match.
    InstructionInputQueue::iterator it = q.find(c.tag);
    EXPECT_EQ(it != q.end(), c.found) << c.tag.wave << " " << c.tag.thread << " " << c.tag.asid;
    if (c.found) {
      EXPECT_EQ(it->get(), v.get());
    }
  }
  // find also takes a token and matches it by its tag alone; the datum is ignored.
  EXPECT_EQ(q.find(Token(0, 4, 2, 1)), q.begin());
  InstructionInputQueue empty;
  EXPECT_EQ(empty.find(ValueTag(4, 2, 1)), empty.end());
}

// Random inserts, finds and erases against an ordered set under the same
// order: contents, order, the token kept for a tag and the erased one agree.
TEST(InstructionInputQueue, AgreesWithAnOrderedSetUnderRandomUse) {
  std::mt19937 random(12345);
  for (int round = 0; round < 20; ++round) {
    InstructionInputQueue q;
    // The model set uses the same MatchCompare order, so it must match the queue's contents, order
    // and answers exactly.
    std::set<TrellisValue::ConstRef, MatchCompare> model;
    const int span = 1 + round % 7;  // few tags: many duplicates, many small queues
    for (int step = 0; step < 400; ++step) {
      // Waves run from -1 to span-2, threads from 0 to 2, and asids are 0 or 1.
      TrellisValue::ConstRef v = Token(static_cast<uint64_t>(step), static_cast<Wave>(random() % span) - 1,
                                       static_cast<ThreadID>(random() % 3), static_cast<Asid>(random() % 2));
      // About two steps in three insert. The rest look up the new token's tag and, if present,
      // erase it.
      if (random() % 3 != 0) {
        auto mine = q.insert(v);
        auto theirs = model.insert(v);
        ASSERT_EQ(mine.second, theirs.second);
        ASSERT_EQ(mine.first->get(), theirs.first->get());
      } else {
        auto mine = q.find(v);
        auto theirs = model.find(v);
        ASSERT_EQ(mine == q.end(), theirs == model.end());
        if (theirs != model.end()) {
          ASSERT_EQ(mine->get(), theirs->get());
          // erase returns the next element, which must match the set's next element.
          InstructionInputQueue::iterator next = q.erase(mine);
          auto theirNext = model.erase(theirs);
          ASSERT_EQ(next == q.end(), theirNext == model.end());
          if (theirNext != model.end()) { ASSERT_EQ(next->get(), theirNext->get()); }
        }
      }
      ASSERT_EQ(q.size(), model.size());
      std::vector<const TrellisValue*> expected;
      for (const TrellisValue::ConstRef& m : model) expected.push_back(m.get());
      ASSERT_EQ(Contents(q), expected) << "round " << round << " step " << step;
    }
  }
}

TEST(InstructionInputQueue, TakeMovesTheTokenOutAndReleasesNothing) {
  InstructionInputQueue q;
  TrellisValue::ConstRef a = Token(1, 1), b = Token(2, 2), c = Token(3, 3);
  for (const TrellisValue::ConstRef& v : {a, b, c}) q.insert(v);
  // The count is two: the local reference plus the queue's.
  EXPECT_EQ(b->RefCountValue(), 2);
  TrellisValue::ConstRef taken = q.take(q.find(b));
  EXPECT_EQ(taken.get(), b.get());
  EXPECT_EQ(b->RefCountValue(), 2);  // the queue's hold moved to `taken`
  EXPECT_EQ(Contents(q), (std::vector<const TrellisValue*>{a.get(), c.get()}));
  q.erase(q.begin());
  EXPECT_EQ(a->RefCountValue(), 1);
  q.clear();
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(c->RefCountValue(), 1);
}

// A new queue has room for two tokens. Once it has grown, emptying and refilling it keeps the same
// block.
TEST(InstructionInputQueue, StorageIsKeptAndReusedOnceGrown) {
  InstructionInputQueue q;
  EXPECT_EQ(q.capacity(), 2u);
  std::vector<TrellisValue::ConstRef> tokens;
  for (int k = 0; k < 9; ++k) tokens.push_back(Token(static_cast<uint64_t>(k), k));
  for (const TrellisValue::ConstRef& v : tokens) q.insert(v);
  const std::size_t grown = q.capacity();
  EXPECT_GE(grown, 9u);
  const TrellisValue::ConstRef* storage = q.begin();
  // Emptied and filled again, in another order: the same storage.
  while (!q.empty()) q.erase(q.begin() + static_cast<std::ptrdiff_t>(q.size() / 2));
  // The tokens are inserted in reverse, but waves 0 to 8 sort them back into order k.
  for (int k = 8; k >= 0; --k) q.insert(tokens[static_cast<std::size_t>(k)]);
  EXPECT_EQ(q.capacity(), grown);
  EXPECT_EQ(q.begin(), storage);
  for (std::size_t k = 0; k < tokens.size(); ++k) EXPECT_EQ(q.begin()[k].get(), tokens[k].get());
  // Every hold is let go with the queue.
  { InstructionInputQueue gone(std::move(q)); }
  for (const TrellisValue::ConstRef& v : tokens) EXPECT_EQ(v->RefCountValue(), 1);
}

TEST(InstructionInputQueue, CopiesAndMovesKeepTheTokensInOrder) {
  TrellisValue::ConstRef a = Token(1, 1), b = Token(2, 2), c = Token(3, 3);
  // A single token fits the queue's two slots. Three tokens exceed them, so the storage grows onto
  // the heap.
  for (std::size_t n : {1u, 3u}) {  // in the queue's own slots, and on the heap
    InstructionInputQueue q;
    const TrellisValue::ConstRef* all[] = {&c, &a, &b};
    for (std::size_t k = 0; k < n; ++k) q.insert(*all[k]);
    std::vector<const TrellisValue*> expected = Contents(q);
    InstructionInputQueue copy(q);
    EXPECT_EQ(Contents(copy), expected);
    EXPECT_EQ(Contents(q), expected);
    std::vector<InstructionInputQueue> moved;
    moved.push_back(std::move(copy));
    moved.emplace_back();
    moved.emplace_back();  // the vector moves its queues as it grows
    EXPECT_EQ(Contents(moved[0]), expected);
    // The moved-from queue is left empty and can be used again.
    EXPECT_TRUE(copy.empty());
    copy.insert(a);
    EXPECT_EQ(Contents(copy), (std::vector<const TrellisValue*>{a.get()}));
    // A copy assignment from moved[0], which is then cleared, leaves moved[1] intact.
    moved[1] = moved[0];
    moved[0].clear();
    EXPECT_EQ(Contents(moved[1]), expected);
  }
  EXPECT_EQ(a->RefCountValue(), 1);
  EXPECT_EQ(b->RefCountValue(), 1);
  EXPECT_EQ(c->RefCountValue(), 1);
}

// Each token keeps the cycle it arrived in beside it, through inserts that
// shift it, takes, growth onto the heap, copies and moves.
TEST(InstructionInputQueue, EachTokenKeepsItsArrivalCycle) {
  std::mt19937 random(4357);
  std::map<const TrellisValue*, Cycle> arrived;
  // For every queued token, checks that the arrival cycle stored beside it is the one recorded
  // when it was inserted.
  auto check = [&arrived](const InstructionInputQueue& q, const char* what) {
    for (InstructionInputQueue::iterator p = q.begin(); p != q.end(); ++p)
      ASSERT_EQ(q.arrival(p), arrived.at(p->get())) << what;
  };
  InstructionInputQueue q;
  std::vector<TrellisValue::ConstRef> held;
  for (Cycle step = 1; step <= 300; ++step) {
    TrellisValue::ConstRef v = Token(step, static_cast<Wave>(random() % 12));
    // An empty queue always inserts, since a take needs an element and random() % q.size() would
    // divide by zero.
    if (random() % 3 != 0 || q.empty()) {
      // Each step gets its own arrival, for example 1021 at step 3, so a token paired with the
      // wrong cycle is caught.
      const Cycle at = 1000 + step * 7;
      // A refused duplicate leaves the arrival of the first token with that tag unchanged.
      if (q.insert(v, at).second) arrived[v.get()] = at;
      held.push_back(v);
    } else {
      q.take(q.begin() + static_cast<std::ptrdiff_t>(random() % q.size()));
    }
    check(q, "after a step");
  }
  // The queue must have grown past its two slots, so the copy and move below act on heap storage.
  ASSERT_GT(q.capacity(), 2u);
  InstructionInputQueue copy(q);
  check(copy, "a copy");
  InstructionInputQueue moved(std::move(copy));
  check(moved, "a move of the heap storage");
  InstructionInputQueue small;
  TrellisValue::ConstRef a = Token(1, 1), b = Token(2, 2);
  small.insert(b, 20);
  // a has wave 1 and b has wave 2, so a is placed first. Its arrival, 30, must move to slot 0 with
  // it, and b's arrival, 20, must move to slot 1.
  small.insert(a, 30);  // goes in front of b
  arrived[a.get()] = 30;
  arrived[b.get()] = 20;
  InstructionInputQueue inlineMove(std::move(small));
  check(inlineMove, "a move of the inline slots");
  EXPECT_EQ(inlineMove.arrival(inlineMove.begin()), 30u);
  EXPECT_EQ(inlineMove.arrival(inlineMove.begin() + 1), 20u);
}

}  // namespace
