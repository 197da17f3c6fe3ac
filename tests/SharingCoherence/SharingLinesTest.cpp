/*
 * Exercises the cache line and set types used for sharing coherence: default construction, choice
 * of a replacement way by recency while skipping pending lines, address claims by lines and
 * waiters, reset, the current-waiter assertions, copy and assignment independence, printed forms,
 * and every state transition. The rig supplies the options and load requests that transactions are
 * built from. Each test builds its own sets, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "SharingTestRig.h"

namespace {

using SharingCoherence::CacheLine;
using SharingCoherence::CacheLineSet;
using sharingtest::Rig;

typedef RefCount::Reference<SharingCoherence::MemoryTransaction> TransactionRef;

// Wraps a load at the given address in a reference-counted transaction that uses the rig's options
// and a null first argument; tests only need its address and its printed form.
TransactionRef Transaction(Rig& rig, uint64_t address) {
  return TransactionRef(new SharingCoherence::MemoryTransaction(nullptr, Rig::Load(address), *rig.options));
}

// Turns a line pointer back into its way by pointer difference from the first line, so l must
// point into s.lines, which must be contiguous.
uint32_t Way(CacheLineSet& s, CacheLine* l) { return static_cast<uint32_t>(l - &s.lines[0]); }

TEST(SharingLines, ANewLineAndANewSet) {
  CacheLine l;
  EXPECT_EQ(l.address, 0u);
  EXPECT_EQ(l.state, CacheLine::INVALID);
  EXPECT_EQ(l.index, 0u);
  EXPECT_EQ(l.setIndex, 0u);
  EXPECT_EQ(l.mySet, nullptr);
  CacheLineSet s(4);
  EXPECT_EQ(s.GetIndex(), 0u);
  EXPECT_FALSE(s.HasCurrentWaiter());
  EXPECT_EQ(s.HowManyWaiters(), 0u);
  ASSERT_EQ(s.lines.size(), 4u);
  for (uint32_t w = 0; w < 4; w++) {
    EXPECT_EQ(s.lines[w].setIndex, w);
    EXPECT_EQ(s.lines[w].mySet, &s);
  }
  // Way 3 most recently used, way 0 least.
  EXPECT_EQ(s.RecencyOrder(), (std::vector<uint32_t>{0, 1, 2, 3}));
  // Every line holds 0, but INVALID: no match.
  EXPECT_EQ(s.GetLine(0), nullptr);
  // Renumbering the set also renumbers each line it holds.
  s.SetIndex(9);
  for (const CacheLine& l2 : s.lines) EXPECT_EQ(l2.index, 9u);
  // Built numbered: the set and every line carry the number.
  CacheLineSet numbered(4, 7);
  EXPECT_EQ(numbered.GetIndex(), 7u);
  for (const CacheLine& l2 : numbered.lines) EXPECT_EQ(l2.index, 7u);
  EXPECT_EQ(numbered.RecencyOrder(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

TEST(SharingLines, GetEmptyLineIsTheLeastRecentNonPendingLine) {
  CacheLineSet s(4);
  EXPECT_EQ(Way(s, s.GetEmptyLine(0)), 0u);
  for (uint32_t w = 0; w < 3; w++) {
    // Each pass fills one way and then uses it, so ways 0, 1 and 2 become most recent in that
    // order and untouched way 3 is left least recent.
    s.lines[w].address = 0x40 * (w + 1);
    s.lines[w].state = CacheLine::SHARED_READ;
    s.Use(0x40 * (w + 1));
  }
  // RecencyOrder lists the least recent way first, so the empty-line search starts from way 3.
  EXPECT_EQ(s.RecencyOrder(), (std::vector<uint32_t>{3, 0, 1, 2}));
  EXPECT_EQ(Way(s, s.GetEmptyLine(0)), 3u);
  // Using 0x40 moves way 0 to the back, giving {3, 1, 2, 0}; the use of 0x100 then moves way 3
  // behind it, giving {1, 2, 0, 3}.
  s.Use(0x40);
  s.lines[3].address = 0x100;
  s.lines[3].state = CacheLine::EXCLUSIVE_WRITE;
  s.Use(0x100);
  EXPECT_EQ(s.RecencyOrder(), (std::vector<uint32_t>{1, 2, 0, 3}));
  // A valid line less recent than an INVALID one is chosen.
  s.lines[2].state = CacheLine::INVALID;
  EXPECT_EQ(Way(s, s.GetEmptyLine(0)), 1u);
  s.lines[1].state = CacheLine::SHARED_READ_PENDING;
  // With way 1 pending, the next least recent way, 2, is taken even though it is INVALID.
  EXPECT_EQ(Way(s, s.GetEmptyLine(0)), 2u);
}

TEST(SharingLines, PendingLinesAreFoundButNeverReplaced) {
  CacheLineSet s(2);
  s.lines[0].address = 0x40;
  s.lines[0].state = CacheLine::EXCLUSIVE_WRITE_PENDING;
  s.lines[1].address = 0x80;
  s.lines[1].state = CacheLine::INVALIDATION_PENDING;
  EXPECT_EQ(s.GetLine(0x40), &s.lines[0]);
  EXPECT_EQ(s.GetLine(0x80), &s.lines[1]);
  // Both ways are pending, so no way may be replaced and the search yields null.
  EXPECT_EQ(s.GetEmptyLine(0), nullptr);
  s.lines[1].state = CacheLine::SHARED_READ_PENDING;
  EXPECT_EQ(s.GetEmptyLine(0), nullptr);
  s.lines[1].state = CacheLine::SHARED_READ;
  EXPECT_EQ(s.GetEmptyLine(0), &s.lines[1]);
  // Use of an address no line holds changes nothing.
  const std::vector<uint32_t> before = s.RecencyOrder();
  // 0xC0 matches no line, so no way is moved in the order.
  s.Use(0xC0);
  EXPECT_EQ(s.RecencyOrder(), before);
}

TEST(SharingLines, ClaimsAddressByLineCurrentWaiterOrWaiter) {
  Rig rig;
  CacheLineSet s(2);
  EXPECT_FALSE(s.ClaimsAddress(0x40));
  s.lines[0].address = 0x40;
  s.lines[0].state = CacheLine::SHARED_READ;
  EXPECT_TRUE(s.ClaimsAddress(0x40));
  s.SetCurrentWaiter(Transaction(rig, 0x80));
  EXPECT_TRUE(s.ClaimsAddress(0x80));
  // The claim covers the whole line holding 0xC7, not only the exact byte, so asking about 0xC0
  // succeeds.
  s.AddWaiter(Transaction(rig, 0xC7));
  EXPECT_TRUE(s.ClaimsAddress(0xC0));
  EXPECT_FALSE(s.ClaimsAddress(0x100));
  EXPECT_TRUE(s.IsEmpty());
}

TEST(SharingLines, ResetEmptiesLinesButKeepsRecencyAndWaiters) {
  Rig rig;
  CacheLineSet s(2);
  s.lines[0].address = 0x40;
  s.lines[0].state = CacheLine::EXCLUSIVE_WRITE_PENDING;
  s.lines[1].address = 0x80;
  s.lines[1].state = CacheLine::SHARED_READ;
  s.Use(0x40);
  s.AddWaiter(Transaction(rig, 0x40));
  const std::vector<uint32_t> order = s.RecencyOrder();
  // Only line contents are cleared; the recency order and the waiter queue survive a reset.
  s.Reset();
  for (const CacheLine& l : s.lines) {
    EXPECT_EQ(l.address, 0u);
    EXPECT_EQ(l.state, CacheLine::INVALID);
  }
  EXPECT_EQ(s.RecencyOrder(), order);
  EXPECT_EQ(s.HowManyWaiters(), 1u);
}

TEST(SharingLines, CurrentWaiterRules) {
  Rig rig;
  CacheLineSet s(2);
  TransactionRef a = Transaction(rig, 0x40), b = Transaction(rig, 0x80);
  s.SetCurrentWaiter(a);
  // Setting the same transaction again is allowed; only a different one while one is current trips
  // the assertion.
  s.SetCurrentWaiter(a);
  EXPECT_EQ(s.GetCurrentWaiter(), a);
  EXPECT_DEATH(s.SetCurrentWaiter(b), "!HasCurrentWaiter\\(\\) \\|\\| GetCurrentWaiter\\(\\) == w");
  s.FinishCurrentWaiter();
  EXPECT_FALSE(s.HasCurrentWaiter());
  // Finishing with no current waiter is an assertion failure, not a no-op.
  EXPECT_DEATH(s.FinishCurrentWaiter(), "currentWaiter.isValid\\(\\)");
}

TEST(SharingLines, ACopyIsIndependentOfItsSource) {
  CacheLineSet a(4);
  // The copy must rebind each line's mySet to itself; otherwise its lines would still point into
  // a.
  CacheLineSet b(a);
  b.lines[2].address = 0x80;
  b.lines[2].state = CacheLine::SHARED_READ;
  b.Use(0x80);
  b.SetIndex(5);
  EXPECT_EQ(a.lines[2].state, CacheLine::INVALID);
  EXPECT_EQ(a.RecencyOrder(), (std::vector<uint32_t>{0, 1, 2, 3}));
  // Using 0x80 moved way 2 to the back of the copy's order only.
  EXPECT_EQ(b.RecencyOrder(), (std::vector<uint32_t>{0, 1, 3, 2}));
  EXPECT_EQ(a.GetIndex(), 0u);
  for (const CacheLine& l : b.lines) EXPECT_EQ(l.mySet, &b);
  // Fill construction copies the prototype into each element, and each copy's lines must name
  // their own element, not the prototype.
  std::vector<CacheLineSet> store(3, CacheLineSet(2));
  for (const CacheLineSet& s : store)
    for (const CacheLine& l : s.lines) EXPECT_EQ(l.mySet, &s);
}

// Sets narrower and wider than the ways a set holds in place: the same
// lines, recency order and independence of copies and assignments.
TEST(SharingLines, SetsOfEveryWidthKeepTheirOwnWays) {
  const uint32_t widths[] = {1, 2, 4, 5, 8, 16};
  for (uint32_t n : widths) {
    CacheLineSet s(n);
    ASSERT_EQ(s.lines.size(), n);
    std::vector<uint32_t> order;
    for (uint32_t w = 0; w < n; w++) order.push_back(w);
    EXPECT_EQ(s.RecencyOrder(), order) << n;
    for (uint32_t w = 0; w < n; w++) {
      EXPECT_EQ(s.lines[w].setIndex, w) << n;
      EXPECT_EQ(s.lines[w].mySet, &s) << n;
      s.lines[w].address = 0x40 * (w + 1);
      s.lines[w].state = CacheLine::SHARED_READ;
    }
    // Way 0 becomes the most recent, then the least recent is way 1.
    s.Use(0x40);
    // With one way, way 0 is the only candidate and is also the most recent, so the check is
    // skipped.
    if (n > 1) { EXPECT_EQ(Way(s, s.GetEmptyLine(0)), 1u) << n; }
    EXPECT_EQ(s.RecencyOrder().back(), 0u) << n;

    CacheLineSet copy(s);
    copy.lines[n - 1].state = CacheLine::INVALID;
    // Invalidating and using the last way of the copy must leave the source's state and order
    // untouched.
    copy.Use(0x40 * n);
    EXPECT_EQ(s.lines[n - 1].state, CacheLine::SHARED_READ) << n;
    EXPECT_EQ(s.RecencyOrder().back(), 0u) << n;
    for (const CacheLine& l : copy.lines) EXPECT_EQ(l.mySet, &copy) << n;
    // Confirms the contiguity that Way's pointer difference relies on, at every width.
    EXPECT_EQ(&copy.lines[0] + (n - 1), &copy.lines[n - 1]);

    // Assigned over a set of every other width: the source's ways exactly.
    for (uint32_t m : widths) {
      CacheLineSet t(m);
      // Assignment takes the source's width, order and addresses whatever t held before, and
      // rebinds mySet to t.
      t = s;
      ASSERT_EQ(t.lines.size(), n) << m << " <- " << n;
      EXPECT_EQ(t.RecencyOrder(), s.RecencyOrder()) << m << " <- " << n;
      for (uint32_t w = 0; w < n; w++) {
        EXPECT_EQ(t.lines[w].address, 0x40u * (w + 1)) << m << " <- " << n;
        EXPECT_EQ(t.lines[w].mySet, &t) << m << " <- " << n;
      }
      // A write through the assigned set must not reach the source's lines.
      t.lines[0].address = 0x9999;
      EXPECT_EQ(s.lines[0].address, 0x40u);
    }
  }
}

TEST(SharingLines, PrintedForms) {
  CacheLine l;
  l.address = 0x1a40;
  l.state = CacheLine::SHARED_READ_PENDING;
  // A line prints its address in hex and its state name.
  EXPECT_EQ(l.ToString(), "addr=0x1a40 state=SHARED_READ_PENDING");
  const char* names[] = {"INVALID",     "EXCLUSIVE_WRITE",    "EXCLUSIVE_WRITE_PENDING", "INVALIDATION_PENDING",
                         "SHARED_READ", "SHARED_READ_PENDING"};
  for (uint32_t s = 0; s < 6; s++) EXPECT_STREQ(CacheLine::StateToString(CacheLine::State(s)), names[s]);
  // A state value past the last name aborts rather than printing anything.
  EXPECT_DEATH(CacheLine::StateToString(CacheLine::State(6)), "");

  Rig rig;
  CacheLineSet s(2);
  s.SetIndex(0x1f);
  s.lines[1].address = 0x40;
  s.lines[1].state = CacheLine::SHARED_READ;
  TransactionRef w = Transaction(rig, 0x80);
  s.AddWaiter(w);
  std::ostringstream expected;
  // The set prints its index in hex, NONE when there is no current waiter, the waiter count with
  // each waiter followed by ", ", then one line per way headed by that line's address.
  expected << "Set 0x1f currentWaiter=NONE waiters=1[" << w->ToString() << ", ]\n"
           << "   [" << static_cast<const void*>(&s.lines[0]) << "] addr=0x0 state=INVALID\n"
           << "   [" << static_cast<const void*>(&s.lines[1]) << "] addr=0x40 state=SHARED_READ\n";
  EXPECT_EQ(s.ToString(), expected.str());
  s.SetCurrentWaiter(Transaction(rig, 0xC0));
  // rfind from position 0 tests for a prefix, since only the start of a current waiter's printed
  // form is fixed here.
  EXPECT_EQ(s.ToString().rfind("Set 0x1f currentWaiter=MemoryTransaction ", 0), 0u) << s.ToString();
}

// ---- The line state machine: every (from, to) pair -------------------------------------------------------

TEST(SharingLines, ChangeStateAllowsExactlyTheStateMachine) {
  // Rows are the starting state, columns the target, both in enum order; true marks a permitted
  // change.
  const bool allowed[6][6] = {
      // to: INV    EXW    EXWP   INVP   SHR    SHRP
      {false, false, true, false, false, true},   // INVALID
      {true, false, false, true, true, false},    // EXCLUSIVE_WRITE
      {false, true, false, false, false, false},  // EXCLUSIVE_WRITE_PENDING
      {true, false, false, false, false, false},  // INVALIDATION_PENDING
      {true, false, true, true, false, false},    // SHARED_READ
      {false, false, false, false, true, false},  // SHARED_READ_PENDING
  };
  for (uint32_t from = 0; from < 6; from++) {
    for (uint32_t to = 0; to < 6; to++) {
      CacheLine l;
      // Places the line in the starting state without checking the transition.
      l.ForceChangeState(CacheLine::State(from));
      if (allowed[from][to]) {
        l.ChangeState(CacheLine::State(to));
        EXPECT_EQ(l.state, CacheLine::State(to)) << from << "->" << to;
      } else {
        // The pattern accepts either capitalisation of the assertion message.
        EXPECT_DEATH(l.ChangeState(CacheLine::State(to)), "Assert|assert") << from << "->" << to;
      }
    }
  }
}

}  // namespace
