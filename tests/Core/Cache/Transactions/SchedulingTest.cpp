// The cache's start phase: resumptions (by transaction number) before the
// retries of the unstarted list (oldest first), ports as the only limit, and
// Reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "CacheTestSupport.h"

using namespace cachetest;

namespace {

const TrellisAddress A = 0x1000;
const TrellisAddress B = 0x2000;

// One read/write port: the second read waits for the first to release it
// and starts in the very start phase in which the first finishes.
TEST(CacheScheduling, ASecondReadStartsInTheStartPhaseAfterTheRelease) {
  struct Case {
    const char* name;
    bool firstHits;
    uint64_t firstFinish;
  } cases[] = {{"first misses", false, 60}, {"first hits", true, 41}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheWorld w({{"-sim/memory/readLatency", "20"}});
    if (c.firstHits) {
      w.RunTo(3);
      w.Read(A, "fill");
      w.RunUntilIdle();
    }
    w.RunTo(40);
    w.Read(A, "first");
    w.Read(B, "second");
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
    w.RunTo(c.firstFinish);
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);  // not retried before the port is free
    w.RunUntilIdle();
    ASSERT_NE(w.Find("second"), nullptr);
    EXPECT_EQ(w.Find("first")->finishCycle, c.firstFinish);
    EXPECT_EQ(w.Find("second")->startCycle, c.firstFinish);
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 0u);
  }
}

// A transaction that finishes outside the cache's start phase frees its
// port for the next cycle's start phase.
TEST(CacheScheduling, APortFreedOutsideTheStartPhaseServesTheNextCycle) {
  ManualBackingStore manual;
  CacheWorld w;
  w.cache->SetBackingStore(&manual);
  w.RunTo(10);
  w.Read(A, "first");
  w.Read(B, "second");
  ASSERT_EQ(manual.held.size(), 1u);  // the first is loading; the second has no port
  ASSERT_EQ(manual.held[0].operation, "loadblock");
  w.RunTo(15);
  manual.ResumeOldest();  // between cycles: cycle 15 is next
  ASSERT_NE(w.Find("first"), nullptr);
  EXPECT_EQ(w.Find("first")->finishCycle, 15u);
  w.Step();  // cycle 15: the cache was scheduled for 16 by the release
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
  w.Step();  // cycle 16
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 0u);
  ASSERT_EQ(manual.held.size(), 1u);
  EXPECT_EQ(manual.held[0].transaction->StartCycle(), 16u);
  manual.ResumeOldest();
}

// A queued write to bank 0 and a younger queued read to bank 1: when only
// bank 1's port is free, the read starts and the write keeps its place.
TEST(CacheScheduling, AYoungerRequestToAFreeBankStartsFirst) {
  CacheWorld w({{"-sim/memory/readLatency", "20"},
                {"-sim/cacheOptions/numBanks", "2"},
                {"-sim/cacheOptions/numBlocks", "4"}});
  const TrellisAddress bank0 = 0x1000, bank1 = 0x1040, bank0b = 0x2000, bank1b = 0x2040;
  w.RunTo(5);
  w.Read(bank1, "busy1");  // bank 1 busy until 25
  w.RunTo(10);
  w.Read(bank0, "busy0");  // bank 0 busy until 30
  w.RunTo(12);
  w.Write(bank0b, "write0");
  w.Read(bank1b, "read1");
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 2u);
  w.RunTo(26);
  ASSERT_NE(w.Find("busy1"), nullptr);
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
  w.RunUntilIdle();
  EXPECT_EQ(w.Order(), "busy1 busy0 read1 write0");
  EXPECT_EQ(w.Find("read1")->startCycle, 25u);
  EXPECT_EQ(w.Find("write0")->startCycle, 30u);
}

// Waiting requests whose bank has no port of their kinds free are passed over
// cycle after cycle; when ports free up, the oldest take them first, each
// kind trying its ports in its own order (a read the read port, then the
// read/write port), and a write behind them waits for a port it can use.
TEST(CacheScheduling, WaitingRequestsTakeFreedPortsOldestFirstByKind) {
  CacheWorld w({{"-sim/memory/readLatency", "20"},
                {"-sim/cacheOptions/numReadPortsPerBank", "1"},
                {"-sim/cacheOptions/numReadWritePortsPerBank", "1"}});
  w.RunTo(10);
  w.Read(0x1000, "r0");  // the read port
  w.Read(0x2000, "r1");  // the read/write port
  w.Read(0x3000, "r2");
  w.Write(0x4000, "w0");
  w.Read(0x5000, "r3");
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 3u);
  w.RunTo(29);
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 3u);
  w.RunUntilIdle();
  EXPECT_EQ(w.Find("r0")->finishCycle, 30u);
  EXPECT_EQ(w.Find("r2")->startCycle, 30u);
  EXPECT_EQ(w.Find("w0")->startCycle, 30u);  // the read/write port, before the younger read
  EXPECT_EQ(w.Find("r3")->startCycle, std::min(w.Find("r2")->finishCycle, w.Find("w0")->finishCycle));
  EXPECT_LT(w.Find("r2")->number, w.Find("w0")->number);
  EXPECT_LT(w.Find("w0")->number, w.Find("r3")->number);
}

// Requests waiting on two banks, of both kinds and in mixed order: when both
// banks free their ports in one cycle, the start phase starts them in their
// order of arrival, each bank as far as its ports go, and the rest keep
// their places for the next release.
TEST(CacheScheduling, RequestsWaitingOnSeveralBanksStartInOrderOfArrival) {
  struct Case {
    const char* name;
    std::vector<std::pair<TrellisAddress, bool>> waiting;  // address, is a write
    const char* order;
  } cases[] = {
      {"banks alternate", {{0x1000, true}, {0x1040, true}, {0x2000, false}, {0x2040, false}}, "q0 q1 q2 q3"},
      {"bank 1 first", {{0x1040, false}, {0x2040, true}, {0x1000, false}, {0x2000, true}}, "q0 q2 q1 q3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheWorld w({{"-sim/memory/readLatency", "20"},
                  {"-sim/cacheOptions/numBanks", "2"},
                  {"-sim/cacheOptions/numBlocks", "8"}});
    w.RunTo(10);
    w.Read(0x3000, "busy0");
    w.Read(0x3040, "busy1");
    for (std::size_t i = 0; i < c.waiting.size(); ++i) {
      const std::string tag = "q" + std::to_string(i);
      if (c.waiting[i].second)
        w.Write(c.waiting[i].first, tag);
      else
        w.Read(c.waiting[i].first, tag);
    }
    EXPECT_EQ(w.cache->NumUnstartedRequests(), c.waiting.size());
    w.RunTo(31);
    EXPECT_EQ(w.cache->NumUnstartedRequests(), c.waiting.size() - 2);
    w.RunUntilIdle();
    std::vector<const Completion*> byNumber;
    for (std::size_t i = 0; i < c.waiting.size(); ++i) {
      byNumber.push_back(w.Find("q" + std::to_string(i)));
      ASSERT_NE(byNumber.back(), nullptr) << i;
    }
    std::sort(byNumber.begin(), byNumber.end(),
              [](const Completion* a, const Completion* b) { return a->number < b->number; });
    std::string order;
    for (const Completion* q : byNumber) order += (order.empty() ? "" : " ") + q->tag;
    EXPECT_EQ(order, c.order);
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 0u);
  }
}

// Two transactions due in one cycle resume in the order of their numbers,
// in odd and even cycles alike, before any waiting request is retried.
TEST(CacheScheduling, SameCycleResumptionsGoByTransactionNumberBeforeRetries) {
  // Near (within the queue's ring) and far latencies, odd and even cycles.
  for (uint64_t latency : {5u, 20u}) {
    for (Cycle start : {10u, 11u}) {
      SCOPED_TRACE(std::to_string(latency) + " from " + std::to_string(start));
      CacheWorld w({{"-sim/memory/readLatency", std::to_string(latency)},
                    {"-sim/cacheOptions/numReadWritePortsPerBank", "3"}});
      w.RunTo(start);
      // Five misses over three ports: the last two wait.
      w.Read(0x1000, "t0");
      w.Read(0x2000, "t1");
      w.Read(0x3000, "t2");
      w.Read(0x4000, "q0");
      w.Read(0x5000, "q1");
      w.RunUntilIdle();
      EXPECT_EQ(w.Order(), "t0 t1 t2 q0 q1");
      EXPECT_EQ(w.Find("t2")->finishCycle, start + latency);
      EXPECT_EQ(w.Find("q0")->startCycle, start + latency);
      EXPECT_EQ(w.Find("q1")->startCycle, start + latency);
      EXPECT_LT(w.Find("q0")->number, w.Find("q1")->number);
    }
  }
}

TEST(CacheScheduling, ResetDropsWaitingAndParkedWorkSilentlyAndTheCacheWorksOn) {
  CacheWorld w({{"-sim/memory/readLatency", "20"}, {"-sim/cacheOptions/numBlocks", "2"}});
  w.RunTo(5);
  w.Read(A, "fill");
  w.RunUntilIdle();
  w.RunTo(10);
  w.Read(B, "parked");    // a miss waiting for the store
  w.Read(0x3000, "waiting");  // no port
  ASSERT_EQ(GlobalCacheTransactionMonitor::Instance()->NumTransactionsInFlight(), 1u);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 1u);
  w.cache->Reset();
  EXPECT_EQ(w.cache->LastCycle(), 0u);
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 0u);
  EXPECT_EQ(w.cache->NumScheduledResumptions(), 0u);
  EXPECT_EQ(w.cache->NumFreeBlocks(), 2u);
  EXPECT_EQ(w.cache->Bank(0).GetNumFreeReadWritePorts(), 1u);
  EXPECT_EQ(GlobalCacheTransactionMonitor::Instance()->NumTransactionsInFlight(), 0u);
  w.RunTo(40);
  EXPECT_EQ(w.Order(), "fill");
  w.Read(A, "after");
  w.RunTo(70);
  ASSERT_NE(w.Find("after"), nullptr);
  EXPECT_EQ(w.Find("after")->hitOrMiss, CacheTransaction::CT_UNKNOWN_MISS);  // the reset emptied the frame
  EXPECT_EQ(w.Order(), "fill after");
}

TEST(CacheScheduling, ASecondStartPhaseInOneCycleDoesNothing) {
  CacheWorld w({{"-sim/memory/readLatency", "20"}});
  w.RunTo(10);
  w.Read(A, "first");
  w.Read(B, "second");
  w.RunTo(31);  // the first finished in 30 and the second started
  ASSERT_EQ(w.cache->NumUnstartedRequests(), 0u);
  w.Read(0x3000, "third");
  EXPECT_EQ(w.cache->LastCycle(), 30u);
  w.cache->DoStartCycle();  // first start phase of 31: retries, fails
  EXPECT_EQ(w.cache->LastCycle(), 31u);
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
  w.cache->DoStartCycle();  // again in 31: nothing
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
  w.RunUntilIdle();
  EXPECT_EQ(w.Order(), "first second third");
}

// The port watchdog stops a run only when the machine has stopped moving. A
// load holds bank 0's only port for 300000 cycles while reads elsewhere keep
// finishing, in bank 1 of the same cache or in another cache of the run: a
// read that then finds bank 0's port taken waits for it instead of ending
// the run, and both it and the one queued before start once the port is
// free.
TEST(CachePortWatchdog, APortHeldBeyondTheBoundWhileOthersFinishStopsNothing) {
  for (bool otherCache : {false, true}) {
    SCOPED_TRACE(otherCache ? "another cache" : "bank 1");
    ManualBackingStore manual;
    CacheWorld w({{"-sim/cacheOptions/numBanks", "2"}, {"-sim/cacheOptions/numBlocks", "4"},
                  {"-sim/memory/readLatency", "20"}});
    w.cache->SetBackingStore(&manual);
    Cache* other = nullptr;
    if (otherCache) {
      other = MakeChild<Cache>(w.options, w.sim.get(), "other");
      other->SetBackingStore(w.store.get());
    }
    const TrellisAddress bank0 = 0x1000, bank0b = 0x2000, bank0c = 0x3000, bank1 = 0x1040;
    auto elsewhere = [&](const std::string& tag) {
      if (otherCache)
        other->StartReadOrWait(bank1, w.Record(tag));
      else
        w.Read(bank1, tag);
    };
    w.RunTo(5);
    elsewhere("fill");
    if (!otherCache) manual.ResumeOldest();
    w.RunTo(10);
    w.Read(bank0, "slow");
    w.Read(bank0b, "queued");
    ASSERT_EQ(manual.held.size(), 1u);
    // The manual store holds the hits of bank 1 too (their loads): they are
    // let go at once, and the slow load (the first held) stays.
    auto finishElsewhere = [&]() {
      while (manual.held.size() > 1) manual.Resume(1);
    };
    for (unsigned k = 1; k <= 300; ++k) {
      w.RunTo(10 + 1000 * k);
      finishElsewhere();
      elsewhere("hit" + std::to_string(k));
    }
    w.RunTo(300100);
    finishElsewhere();
    ASSERT_NE(w.Find("hit300"), nullptr);
    EXPECT_EQ(w.Find("hit300")->hitOrMiss, CacheTransaction::CT_HIT);
    w.Read(bank0c, "late");  // a failed take 300090 cycles after bank 0's last
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 2u);
    EXPECT_EQ(w.Find("slow"), nullptr);
    manual.ResumeOldest();  // the slow load ends
    w.Step(2);
    ASSERT_NE(w.Find("slow"), nullptr);
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);  // the queued read has the port
    for (unsigned i = 0; i < 20 && w.pending > 0; ++i) {
      if (!manual.held.empty()) manual.ResumeOldest();
      w.Step();
    }
    EXPECT_EQ(w.Order().substr(w.Order().size() - 16), "slow queued late");
    EXPECT_EQ(w.cache->NumUnstartedRequests(), 0u);
  }
}

// When nothing finishes anywhere for the bound, the failed take ends the run
// with a message naming the bank, the kind of port and the transaction that
// has held one longest (its address and start cycle).
TEST(CachePortWatchdog, NothingFinishingForTheBoundEndsTheRunNamingTheOldestHolder) {
  ManualBackingStore manual;
  CacheWorld w({{"-sim/cacheOptions/numBanks", "2"}, {"-sim/cacheOptions/numBlocks", "4"}});
  w.cache->SetBackingStore(&manual);
  w.RunTo(5);
  w.Read(0x1000, "stuck");  // bank 0's last acquisition
  w.RunTo(10);
  w.Read(0x1040, "bank1");
  manual.Resume(1);  // the run's last finish
  w.RunTo(100009);
  w.Read(0x2000, "inTime");  // 100004 cycles after bank 0's last, 99999 after the last finish
  EXPECT_EQ(w.cache->NumUnstartedRequests(), 1u);
  w.RunTo(100010);
  EXPECT_DEATH(w.Read(0x3000, "late"),
               "Cache port watchdog: no read/write port of CacheBank\\(sim/cache, 0\\) is free in cycle 100010, the "
               "bank has handed out no port since cycle 5 and no cache transaction has finished since cycle 10 \\(the "
               "bound is 100000 cycles\\); the oldest transaction holding one has address 0x1000 and started in "
               "cycle 5");
  manual.ResumeOldest();
  w.RunTo(100020);
  manual.ResumeOldest();
  w.RunTo(100030);
  EXPECT_EQ(w.pending, 0u);
}

}  // namespace
