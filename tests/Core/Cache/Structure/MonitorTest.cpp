// The cache transaction monitor: the statistic of transactions in flight,
// expiry, and its checks, over real transactions of one cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StructureRig.h"

using namespace cachestructure;

namespace {

// The statistic's list is bracketed by these two markers, even when it is empty.
const char* const kOpen = "*** ACTIVE CACHE TRANSACTIONS ***\n";
const char* const kClose = "*** END ACTIVE CACHE TRANSACTIONS ***\n";

// Dereferences the global monitor, which a CacheOptions creates, so call it only after a rig is
// built.
CacheTransactionMonitor& Monitor() { return *GlobalCacheTransactionMonitor::Instance(); }

// Returns the printed form of the monitor statistic named incompleteTransactions. If no such
// statistic exists, the string "(no statistic)" makes the comparison fail visibly.
std::string IncompleteTransactions() {
  for (const StatsContainer::AbstractStat* s : Monitor().Stats())
    if (s->Name() == "incompleteTransactions") return s->ToString();
  return "(no statistic)";
}

// The address-free form of a line of the statistic.
std::string WithoutHostAddresses(std::string s) {
  // Replaces each "@0x" and the hex digits after it by "@ADDR", so "T@0x7ffd1 started" becomes
  // "T@ADDR started". The next search starts one past the match, inside the replacement, so it
  // cannot match it again. The cast to unsigned char keeps isxdigit defined for any byte.
  for (std::string::size_type at = s.find("@0x"); at != std::string::npos; at = s.find("@0x", at + 1)) {
    std::string::size_type end = at + 3;
    while (end < s.size() && isxdigit(static_cast<unsigned char>(s[end]))) end++;
    s.replace(at, end - at, "@ADDR");
  }
  return s;
}

}  // namespace

// The first CacheOptions creates the monitor with expiry off and a 100000-cycle bound. A second
// CacheOptions child reuses it, so the simulator has exactly one child of that name, and the
// monitor has a single statistic with no description.
TEST(CacheTransactionMonitor, IsCreatedOnceByTheFirstCacheOptions) {
  Rig rig({}, false);
  CacheTransactionMonitor* m = GlobalCacheTransactionMonitor::Instance();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FullName(), "sim/CacheTransactionMonitor");
  EXPECT_FALSE(m->CanTransactionsExpire());
  EXPECT_EQ(m->MaximumTransactionLifeInCycles(), 100000u);
  MakeChild<CacheOptions>(&rig.sim, "secondCacheOptions", "RoundRobin");
  EXPECT_EQ(GlobalCacheTransactionMonitor::Instance(), m);
  int monitors = 0;
  for (const Component* c : rig.sim.Children()) monitors += c->Name() == "CacheTransactionMonitor";
  EXPECT_EQ(monitors, 1);
  ASSERT_EQ(m->Stats().size(), 1u);
  EXPECT_EQ(m->Stats()[0]->Description(), "");
}

// With 2 banks of 64-byte blocks, bit 6 picks the bank: 0x1fc0 has it set and goes to bank 1,
// while 0x1f80 goes to bank 0. Setting the next number to 12 makes the two reads 12 and 13, listed
// in start order.
TEST(CacheTransactionMonitor, ListsTheTransactionsInFlightByNumberBetweenTheMarkers) {
  Rig rig({{CacheKey("numBanks"), "2"}, {CacheKey("numBlocks"), "8"}, {StoreKey("readLatency"), "20"}});
  EXPECT_EQ(IncompleteTransactions(), std::string("sim/CacheTransactionMonitor/incompleteTransactions = ") +
                                          kOpen + kClose);
  rig.RunUntil(100);
  CacheTransaction::SetNextTransactionNumber(12);
  ASSERT_TRUE(rig.cache->DoStartRead(0x1fc0, CacheCallback()));  // bank 1
  rig.RunUntil(103);
  ASSERT_TRUE(rig.cache->DoStartRead(0x1f80, CacheCallback()));  // bank 0
  rig.RunUntil(105);
  EXPECT_EQ(WithoutHostAddresses(IncompleteTransactions()),
            std::string("sim/CacheTransactionMonitor/incompleteTransactions = ") + kOpen +
                "    CacheTransaction[12](read, 0x1fc0, CacheBankPort(CacheBank(sim/cache, 1), rw , 0))@ADDR started "
                "in cycle 100\n"
                "    CacheTransaction[13](read, 0x1f80, CacheBankPort(CacheBank(sim/cache, 0), rw , 0))@ADDR started "
                "in cycle 103\n" +
                kClose);
  EXPECT_EQ(Monitor().NumTransactionsInFlight(), 2u);
  // By cycle 130, both 20-cycle loads, started in cycles 100 and 103, have finished and left the
  // list.
  rig.RunUntil(130);
  EXPECT_EQ(Monitor().NumTransactionsInFlight(), 0u);
  EXPECT_EQ(IncompleteTransactions(), std::string("sim/CacheTransactionMonitor/incompleteTransactions = ") +
                                          kOpen + kClose);
}

namespace {
// Expiry on with a 10-cycle bound, over two banks of four blocks each.
const KeyValues kExpiry = {{MonitorKey("expireTransactions"), "true"},
                           {MonitorKey("maxTransactionCycles"), "10"},
                           {CacheKey("numBanks"), "2"},
                           {CacheKey("numBlocks"), "8"}};
}

// A read started in cycle 100 with a 10-cycle bound is still alive before cycle 110 and is
// reported expired as of cycle 110. The trailing $ proves the second message is never printed.
TEST(CacheTransactionMonitorDeath, ATransactionRunningAtItsExpiryEndsTheRunWithAReport) {
  EXPECT_EXIT(
      {
        Rig rig(kExpiry);  // the store's loads take 1000 cycles
        rig.RunUntil(100);
        rig.cache->DoStartRead(0x1000, CacheCallback());
        rig.RunUntil(110);
        fprintf(stderr, "still running before cycle 110\n");
        rig.RunUntil(111);
        fprintf(stderr, "survived cycle 110\n");
      },
      ::testing::ExitedWithCode(1),
      "still running before cycle 110\n"
      "\\*\\*\\* XXX \\*\\*\\* EXPIRED TRANSACTIONS \\*\\*\\* XXX \\*\\*\\*\n"
      "CacheTransaction\\[[0-9]+\\]\\(read, 0x1000, CacheBankPort\\(CacheBank\\(sim/cache, 0\\), rw , 0\\)\\)@0x[0-9a-f]+"
      ", using CacheBlock@0x[0-9a-f]+, started in cycle 100 has not completed as of cycle 110\n"
      "[^\n]*\\*\\*\\* 1 Transactions incomplete after expiration \\*\\*\\*\n$");
}

// Both reads start in cycle 50, one per bank, and expire together at cycle 60. The report lists 40
// before 41, the order in which they started.
TEST(CacheTransactionMonitorDeath, TransactionsExpiringTogetherAreReportedInStartOrder) {
  EXPECT_EXIT(
      {
        Rig rig(kExpiry);
        rig.RunUntil(50);
        CacheTransaction::SetNextTransactionNumber(40);
        rig.cache->DoStartRead(0x1040, CacheCallback());  // bank 1
        rig.cache->DoStartRead(0x1000, CacheCallback());  // bank 0
        rig.RunUntil(70);
      },
      ::testing::ExitedWithCode(1),
      "EXPIRED TRANSACTIONS \\*\\*\\* XXX \\*\\*\\*\n"
      "CacheTransaction\\[40\\]\\(read, 0x1040,[^\n]*started in cycle 50 has not completed as of cycle 60\n"
      "CacheTransaction\\[41\\]\\(read, 0x1000,[^\n]*started in cycle 50 has not completed as of cycle 60\n"
      "[^\n]*\\*\\*\\* 2 Transactions incomplete after expiration \\*\\*\\*");
}

// A 9-cycle load started in cycle 100 finishes in 109, one cycle before its expiry at 110. So
// nothing is written to stderr and nothing remains in flight.
TEST(CacheTransactionMonitor, ATransactionFinishedBeforeItsExpiryCausesNothing) {
  KeyValues kv = kExpiry;
  kv.push_back({StoreKey("readLatency"), "9"});
  Rig rig(kv);
  rig.RunUntil(100);
  uint64_t finished = 0;
  ASSERT_TRUE(rig.cache->DoStartRead(0x1000, [&](const CacheTransactionConstRef& t) { finished = t->FinishCycle(); }));
  testing::internal::CaptureStderr();
  rig.RunUntil(130);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(finished, 109u);
  EXPECT_EQ(Monitor().NumTransactionsInFlight(), 0u);
}

// The read on read/write port 0 is already recorded as started in cycle 100, so recording it again
// in cycle 104 ends the run, naming both cycles.
TEST(CacheTransactionMonitorDeath, ASecondStartOfOneTransactionEndsTheRun) {
  Rig rig;
  rig.RunUntil(100);
  ASSERT_TRUE(rig.cache->DoStartRead(0x1000, CacheCallback()));
  CacheTransactionConstRef t = rig.Bank(0).ActiveTransaction(CacheBankPort::CBPORT_READ_WRITE, 0);
  ASSERT_TRUE(t.isValid());
  rig.RunUntil(104);
  EXPECT_EXIT(Monitor().RecordTransactionStart(t), ::testing::ExitedWithCode(1),
              "Transaction CacheTransaction\\[[0-9]+\\]\\(read, 0x1000, [^\n]*\\) started twice at cycles 100 and 104");
}

// With zero-cycle loads, the read has finished by cycle 3 and its finish is already recorded. A
// second finish fails the monitor's assertion that the transaction is in its start-time map.
TEST(CacheTransactionMonitorDeath, AFinishOfATransactionNotInFlightEndsTheRun) {
  Rig rig({{StoreKey("readLatency"), "0"}});
  CacheTransactionConstRef done;
  ASSERT_TRUE(rig.cache->DoStartRead(0x1000, [&](const CacheTransactionConstRef& t) { done = t; }));
  rig.RunUntil(3);
  ASSERT_TRUE(done.isValid());
  EXPECT_DEATH(Monitor().RecordTransactionFinish(done), "iter != _transactionStartTimes.end\\(\\)");
}
