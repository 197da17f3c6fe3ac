// Transactions: numbering, the printed form, the resume stack, the report on
// a transaction dropped unfinished, callbacks, the monitor's view, and the
// fixed backing store's option checks.
#include <gtest/gtest.h>

#include <sstream>

#include "CacheTestSupport.h"

using namespace cachetest;

namespace {

TEST(CacheTransactionPrint, TheFormNamesNumberTypeAddressAndPort) {
  CacheWorld w({{"-sim/memory/readLatency", "3"}});
  CacheTransaction::SetNextTransactionNumber(12);
  w.RunTo(5);
  w.Read(8128, "read");
  w.RunUntilIdle();
  const Completion* c = w.Find("read");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->number, 12u);
  const std::string port = w.cache->Bank(0).TryToTakeReadWritePort().ToString();
  // The port printed is the one the transaction held: read/write port 0.
  EXPECT_EQ(c->text, "CacheTransaction[12](read, 0x1fc0, " + port + ")");
  EXPECT_NE(port.find("rw "), std::string::npos);
  w.cache->Reset();
}

TEST(CacheTransactionPrint, TypesPrintTheirKind) {
  EXPECT_EQ(Singleton<CacheXReadType>::Instance().ToString(), "read");
  EXPECT_EQ(Singleton<CacheXWriteType>::Instance().ToString(), "write");
  EXPECT_EQ(Singleton<CacheXInvalidateType>::Instance().ToString(), "invalidate block");
  EXPECT_EQ(Singleton<CacheXInvalidateType>::Instance().TypeID(), CacheTransaction::Type::CTT_INVALIDATE);
  EXPECT_STREQ(CacheTransactionTypeName(CacheTransaction::Type::CTT_LOAD), "load block");
}

TEST(CacheTransactionPrint, PrintingRestoresTheStreamFlags) {
  CacheWorld w;
  CacheTransaction::SetNextTransactionNumber(0);
  CacheTransactionConstRef kept;
  w.RunTo(5);
  w.cache->StartInvalidateOrWait(0x40, CacheCallback([&kept](const CacheTransactionConstRef& t) { kept = t; }));
  ASSERT_TRUE(kept.isValid());
  std::ostringstream os;
  os << *kept << " " << 255;
  EXPECT_EQ(os.str().rfind("CacheTransaction[0](invalidate block, 0x40, CacheBankPort(", 0), 0u);
  EXPECT_EQ(os.str().substr(os.str().size() - 6), ")) 255");
}

// Numbers run from 0 in creation order, shared by every cache of the run.
TEST(CacheTransactionNumbers, NumbersRiseByOneAcrossCaches) {
  CacheWorld w({{"-sim/memory/readLatency", "3"}});
  Cache other(w.options, w.sim.get(), "other");
  other.SetBackingStore(w.store.get());
  CacheTransaction::SetNextTransactionNumber(0);
  std::vector<uint64_t> numbers;
  CacheCallback note([&numbers](const CacheTransactionConstRef& t) { numbers.push_back(t->TransactionNumber()); });
  w.RunTo(5);
  w.cache->StartInvalidateOrWait(0x0, note);
  other.StartInvalidateOrWait(0x0, note);
  w.cache->StartInvalidateOrWait(0x40, note);
  EXPECT_EQ(numbers, (std::vector<uint64_t>{0, 1, 2}));
  EXPECT_EQ(CacheTransaction::NextTransactionNumber(), 3u);
}

TEST(CacheTransactionStack, DeepStacksKeepTheirOrder) {
  // More steps than the inline slots hold: they spill and come back in order.
  CacheTransaction::ResumeStackType s;
  std::vector<CacheTransaction::ResumeFn> fns = {&CacheBlock::StartFlushBlock, &CacheBlock::StartLoadBlock,
                                                 &CacheBlock::GetReadAccess, &CacheBlock::GetWriteAccess};
  for (int i = 0; i < 30; ++i) s.push(fns[i % 4]);
  EXPECT_EQ(s.size(), 30u);
  EXPECT_EQ(s.at(13), fns[1]);
  for (int i = 29; i >= 0; --i) ASSERT_EQ(s.pop(), fns[i % 4]) << i;
  EXPECT_TRUE(s.empty());
}

// Dropping the last reference to a transaction with steps pending reports it
// and ends the run.
TEST(CacheTransactionDeath, DestroyingAnUnfinishedTransactionIsReported) {
  auto dropUnfinished = [] {
    ManualBackingStore manual;
    CacheWorld w;
    w.cache->SetBackingStore(&manual);
    CacheTransaction::SetNextTransactionNumber(7);
    w.RunTo(5);
    w.Read(0x1fc0, "lost");
    // Take every other holder away, then drop the store's reference.
    ReleaseGlobalCacheTransactionMonitor();
    w.cache->Bank(0).ResetPorts();
    w.cache->Bank(0).GetSet(0).GetBlockVector()[0]->Reset();
    manual.held.clear();
  };
  EXPECT_DEATH(dropUnfinished(),
               "Destroying unfinshed CacheTransaction CacheTransaction\\[7\\]\\(read, 0x1fc0, .*\n"
               "Resume stack contains the following entries \\(top is most recent\\): \n"
               "    CacheXReadType::_ReadMissHandled\n"
               "    CacheTransaction::FinishTransaction\n"
               ".*Destroyed unfinished CacheTransaction");
}

TEST(CacheTransactionMonitorView, TransactionsAreListedWhileInFlight) {
  CacheWorld w({{"-sim/memory/readLatency", "10"}});
  CacheTransactionMonitor* m = GlobalCacheTransactionMonitor::Instance();
  ASSERT_NE(m, nullptr);
  w.RunTo(5);
  w.Read(0x0, "a");
  w.Write(0x40, "b");  // waits for the port: not started, not listed
  EXPECT_EQ(m->NumTransactionsInFlight(), 1u);
  w.RunTo(16);
  EXPECT_EQ(m->NumTransactionsInFlight(), 1u);  // a finished in 15, b started then
  w.RunUntilIdle();
  EXPECT_EQ(m->NumTransactionsInFlight(), 0u);
}

TEST(CacheCallbackTest, EmptyCallbacksCallNothingAndCopiesShareTheBody) {
  CacheCallback empty;
  EXPECT_TRUE(empty.IsEmpty());
  empty(CacheTransactionConstRef());  // no body: nothing happens
  int calls = 0;
  CacheCallback counting([&calls](const CacheTransactionConstRef&) { ++calls; });
  CacheCallback copy = counting;
  EXPECT_TRUE(copy.HasBody());
  copy(CacheTransactionConstRef());
  counting(CacheTransactionConstRef());
  EXPECT_EQ(calls, 2);

  CacheWorld w;
  w.RunTo(5);
  w.cache->StartInvalidateOrWait(0x80, CacheCallback());  // nothing to call; still finishes
  EXPECT_EQ(GlobalCacheTransactionMonitor::Instance()->NumTransactionsInFlight(), 0u);
  EXPECT_EQ(w.cache->Bank(0).GetNumFreeControlPorts(), 1u);
}

TEST(FixedBackingStoreTest, OptionsDefaultToOneThousandCycles) {
  CacheWorld w;
  EXPECT_EQ(w.storeOptions->ReadLatency(), 1000u);
  EXPECT_EQ(w.storeOptions->WriteLatency(), 1000u);
  w.RunTo(3);
  w.Read(0x0, "miss");
  w.RunUntilIdle();
  EXPECT_EQ(w.Find("miss")->Latency(), 1000u);
  // A loaded block is readable and writable: a write now hits.
  w.Write(0x8, "hit");
  w.RunUntilIdle();
  EXPECT_EQ(w.Find("hit")->hitOrMiss, CacheTransaction::CT_HIT);
}

TEST(FixedBackingStoreTest, LatenciesOfZeroAnswerInsideTheCall) {
  CacheWorld w({{"-sim/memory/readLatency", "0"}, {"-sim/memory/writeLatency", "0"},
                {"-sim/cacheOptions/numBlocks", "1"}, {"-sim/cacheOptions/readHitLatency", "0"},
                {"-sim/cacheOptions/writeHitLatency", "0"}});
  w.RunTo(3);
  w.Write(0x0, "miss");
  w.Write(0x0, "dirty");
  w.Read(0x40, "evict");
  EXPECT_EQ(w.Order(), "miss dirty evict");
  EXPECT_EQ(w.Find("evict")->finishCycle, 3u);
  EXPECT_EQ(w.Find("evict")->hitOrMiss, CacheTransaction::CT_CAPACITY_MISS);
}

// Decided change: a latency of 2^31 cycles or more would wrap as a
// scheduling delay, so it is refused at construction, naming the option.
TEST(FixedBackingStoreDeath, LatenciesOfTwoToTheThirtyFirstAreRefused) {
  struct Case {
    const char* key;
    const char* value;
    const char* message;
  } cases[] = {
      {"-sim/memory/readLatency", "2147483648", "Illegal value 2147483648 for option -sim/memory/readLatency"},
      {"-sim/memory/writeLatency", "4294967296", "Illegal value 4294967296 for option -sim/memory/writeLatency"},
      {"-sim/cacheOptions/readHitLatency", "2147483648", "readHitLatency"},
      {"-sim/cacheOptions/writeHitLatency", "9223372036854775808", "writeHitLatency"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_DEATH({ CacheWorld w({{c.key, c.value}}); }, c.message);
  }
  // The largest delay that fits is accepted and scheduled exactly.
  CacheWorld w({{"-sim/memory/readLatency", "2147483647"}});
  w.RunTo(3);
  w.Read(0x0, "far");
  EXPECT_EQ(w.cache->NumScheduledResumptions(), 1u);
  EXPECT_EQ(w.sim->GetSchedule().GetSize() > 0, true);
}

TEST(FixedBackingStoreDeath, AStoreToABlockNotHoldingTheAddressEndsTheRun) {
  ManualBackingStore manual;
  CacheWorld w({{"-sim/memory/readLatency", "2"}});
  w.RunTo(3);
  w.Read(0x0, "fill");
  w.RunUntilIdle();
  w.cache->SetBackingStore(&manual);
  w.Write(0x0, "hit");
  w.RunTo(10);
  ASSERT_EQ(manual.held.size(), 1u);
  ASSERT_EQ(manual.held[0].operation, "store");
  CacheTransactionRef t = manual.held[0].transaction;
  t->Block()->SetBlockAddress(0x1000);
  EXPECT_DEATH(w.store->DoStore(t), "IsValidForAddress");
  t->Block()->SetBlockAddress(0x0);
  w.store->DoStore(t);  // the fixed store marks it dirty and resumes
  EXPECT_TRUE(w.FrameHolding(0x0)->IsDirty());
  manual.held.clear();
  ASSERT_NE(w.Find("hit"), nullptr);
}

}  // namespace
