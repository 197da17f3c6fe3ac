// Bank ports: free lists handed out oldest-freed first, the invalid port, the
// two watchdogs, the free-port statistics and the printed forms; the ring
// that holds the free port numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/Cache/FixedFifo.h"
#include "StructureRig.h"

using namespace cachestructure;

// A FixedFifo of n slots holds n - 1 items, keeping one slot empty so a full ring can be told
// apart from an empty one. So 4 slots hold 3 items, and after ResetCapacity(2) a single item makes
// it full.
TEST(FixedFifo, HoldsOneItemFewerThanItsSlotsInArrivalOrder) {
  FixedFifo<uint32_t> f(4);
  EXPECT_TRUE(f.IsEmpty());
  for (uint32_t i = 0; i < 3; i++) f.Enqueue(10 + i);
  EXPECT_TRUE(f.IsFull());
  EXPECT_EQ(f.Size(), 3u);
  EXPECT_TRUE(f.Contains(11));
  EXPECT_EQ(f.Dequeue(), 10u);
  EXPECT_FALSE(f.Contains(10));
  // The head has moved one slot, so the new item lands in the slot at the start of storage.
  f.Enqueue(13);  // wraps round the end of the storage
  EXPECT_EQ(f.Size(), 3u);
  EXPECT_EQ(f.Dequeue(), 11u);
  EXPECT_EQ(f.Dequeue(), 12u);
  EXPECT_EQ(f.Dequeue(), 13u);
  EXPECT_TRUE(f.IsEmpty());
  // ResetCapacity also empties the ring.
  f.ResetCapacity(2);
  EXPECT_EQ(f.Size(), 0u);
  f.Enqueue(7);
  EXPECT_TRUE(f.IsFull());
}

// Two slots hold one item, so a second Enqueue fails its not-full assertion. After Reset the ring
// is empty, and Dequeue fails its not-empty assertion.
TEST(FixedFifoDeath, OverflowAndUnderflowEndTheRun) {
  FixedFifo<uint32_t> f(2);
  f.Enqueue(1);
  EXPECT_DEATH(f.Enqueue(2), "! this->IsFull\\(\\)");
  f.Reset();
  EXPECT_DEATH(f.Dequeue(), "! this->IsEmpty\\(\\)");
}

// Defaults give each bank one read/write port and one control port, and none of the read-only or
// write-only kinds, so those takes return INVALID. A successful take records the current cycle
// both in the port and as the bank's last successful acquisition.
TEST(CacheBankPorts, DefaultsGiveOneReadWriteAndOneControlPort) {
  Rig rig;
  CacheBank& bank = rig.Bank(0);
  EXPECT_EQ(bank.GetNumFreeReadPorts(), 0u);
  EXPECT_EQ(bank.GetNumFreeWritePorts(), 0u);
  EXPECT_EQ(bank.GetNumFreeReadWritePorts(), 1u);
  EXPECT_EQ(bank.GetNumFreeControlPorts(), 1u);
  EXPECT_EQ(bank.TryToTakeReadPort(), CacheBankPort::INVALID);
  EXPECT_EQ(bank.TryToTakeWritePort(), CacheBankPort::INVALID);
  rig.At(7);
  CacheBankPort rw = bank.TryToTakeReadWritePort();
  ASSERT_TRUE(rw.IsValid());
  EXPECT_EQ(rw.Type(), CacheBankPort::CBPORT_READ_WRITE);
  EXPECT_EQ(rw.PortNum(), 0u);
  EXPECT_EQ(rw.AcquisitionCycle(), 7u);
  EXPECT_EQ(bank.LastSuccessfulPortAcquisitionCycle(), 7u);
  // The only read/write port is taken, so a second take fails.
  EXPECT_EQ(bank.TryToTakeReadWritePort(), CacheBankPort::INVALID);
  CacheBankPort ctl = bank.TryToTakeControlPort();
  EXPECT_EQ(ctl.Type(), CacheBankPort::CBPORT_CONTROL);
  EXPECT_EQ(bank.GetNumFreeControlPorts(), 0u);
  bank.ReleasePort(rw);
  EXPECT_EQ(bank.GetNumFreeReadWritePorts(), 1u);
}

// Free ports come from a first-in, first-out list, so releasing port 1 and then port 0 hands out 1
// and then 0.
TEST(CacheBankPorts, APortFreedEarlierIsHandedOutFirst) {
  Rig rig({{CacheKey("numReadWritePortsPerBank"), "2"}, {CacheKey("numReadPortsPerBank"), "3"}});
  CacheBank& bank = rig.Bank(0);
  CacheBankPort p0 = bank.TryToTakeReadWritePort();
  CacheBankPort p1 = bank.TryToTakeReadWritePort();
  ASSERT_EQ(p0.PortNum(), 0u);
  ASSERT_EQ(p1.PortNum(), 1u);
  bank.ReleasePort(p1);
  bank.ReleasePort(p0);
  EXPECT_EQ(bank.TryToTakeReadWritePort().PortNum(), 1u);
  EXPECT_EQ(bank.TryToTakeReadWritePort().PortNum(), 0u);

  // Within one kind the order is the order of release, whatever the numbers.
  std::vector<CacheBankPort> r;
  // Fresh read ports come out as 0, 1 and 2. Released as 2, 0, 1, they return in that same order.
  for (int i = 0; i < 3; i++) r.push_back(bank.TryToTakeReadPort());
  bank.ReleasePort(r[2]);
  bank.ReleasePort(r[0]);
  bank.ReleasePort(r[1]);
  std::vector<uint32_t> order;
  for (int i = 0; i < 3; i++) order.push_back(bank.TryToTakeReadPort().PortNum());
  EXPECT_EQ(order, (std::vector<uint32_t>{2, 0, 1}));
}

// A release in cycle 5 schedules the cache for cycle 6, when a waiting request can take the freed
// port.
TEST(CacheBankPorts, ReleasingAPortSchedulesTheCacheForTheNextCycle) {
  Rig rig;
  rig.RunUntil(5);
  CacheBankPort p = rig.Bank(0).TryToTakeReadWritePort();
  rig.Bank(0).ReleasePort(p);
  EXPECT_EQ(rig.cache->MostRecentlyScheduledCycle(), 6u);
}

// Ports are equal only when bank, kind and number all match. The default port is the invalid one:
// false as a bool, and numbered all-ones.
TEST(CacheBankPorts, PortsCompareByBankKindAndNumber) {
  Rig rig({{CacheKey("numBanks"), "2"}, {CacheKey("numBlocks"), "8"}, {CacheKey("numReadWritePortsPerBank"), "2"}});
  CacheBankRef b0(&rig.Bank(0)), b1(&rig.Bank(1));
  EXPECT_EQ(CacheBankPort(b0, CacheBankPort::CBPORT_READ, 1), CacheBankPort(b0, CacheBankPort::CBPORT_READ, 1));
  EXPECT_NE(CacheBankPort(b0, CacheBankPort::CBPORT_READ, 1), CacheBankPort(b1, CacheBankPort::CBPORT_READ, 1));
  EXPECT_NE(CacheBankPort(b0, CacheBankPort::CBPORT_READ, 1), CacheBankPort(b0, CacheBankPort::CBPORT_WRITE, 1));
  EXPECT_NE(CacheBankPort(b0, CacheBankPort::CBPORT_READ, 1), CacheBankPort(b0, CacheBankPort::CBPORT_READ, 0));
  EXPECT_FALSE(static_cast<bool>(CacheBankPort()));
  EXPECT_EQ(CacheBankPort().PortNum(), ~uint32_t(0));
  EXPECT_EQ(CacheBankPort(), CacheBankPort::INVALID);
}

// The kind prints in a three-character field: "r  ", " w ", "rw " or "ctl". The number prints as
// 12 even on a stream set to hex, and the hex flag is still set afterwards.
TEST(CacheBankPorts, PrintedForms) {
  Rig rig({{CacheKey("numBanks"), "2"}, {CacheKey("numBlocks"), "8"}});
  CacheBankRef b1(&rig.Bank(1));
  EXPECT_EQ(rig.Bank(1).ToString(), "CacheBank(sim/cache, 1)");
  EXPECT_EQ(CacheBankPort::INVALID.ToString(), "CacheBankPort(INVALID)");
  const struct {
    CacheBankPort::_Type type;
    const char* text;
  } cases[] = {{CacheBankPort::CBPORT_READ, "CacheBankPort(CacheBank(sim/cache, 1), r  , 12)"},
               {CacheBankPort::CBPORT_WRITE, "CacheBankPort(CacheBank(sim/cache, 1),  w , 12)"},
               {CacheBankPort::CBPORT_READ_WRITE, "CacheBankPort(CacheBank(sim/cache, 1), rw , 12)"},
               {CacheBankPort::CBPORT_CONTROL, "CacheBankPort(CacheBank(sim/cache, 1), ctl, 12)"}};
  for (const auto& c : cases) {
    std::ostringstream os;
    os << std::hex << CacheBankPort(b1, c.type, 12);
    EXPECT_EQ(os.str(), c.text);
    EXPECT_TRUE(os.flags() & std::ios::hex) << "the stream's flags are restored";
  }
}

// Each bank shows four statistics, in the order read, write, read/write, control. Bank 1's control
// count is 2 because one of its three control ports is taken.
TEST(CacheBankPorts, StatisticsShowTheFreePortsOfEachKindPerBank) {
  Rig rig({{CacheKey("numBanks"), "2"},
           {CacheKey("numBlocks"), "8"},
           {CacheKey("numReadPortsPerBank"), "2"},
           {CacheKey("numControlPortsPerBank"), "3"}});
  CacheBankPort taken = rig.Bank(1).TryToTakeControlPort();
  const std::vector<std::string> expected = {
      "sim/cache/bank0/numFreeReadPorts = 2",      "sim/cache/bank0/numFreeWritePorts = 0",
      "sim/cache/bank0/numFreeReadWritePorts = 1", "sim/cache/bank0/numFreeControlPorts = 3",
      "sim/cache/bank1/numFreeReadPorts = 2",      "sim/cache/bank1/numFreeWritePorts = 0",
      "sim/cache/bank1/numFreeReadWritePorts = 1", "sim/cache/bank1/numFreeControlPorts = 2",
  };
  EXPECT_EQ(Rig::StatLines(*rig.cache), expected);
  // The statistics are indexed in that order, so index 0 is bank 0's read count and index 2 its
  // read/write count.
  const StatsContainer::AbstractStat* first = rig.cache->Stats().at(0);
  EXPECT_EQ(first->Description(), "number of available read ports");
  EXPECT_EQ(rig.cache->Stats().at(2)->Description(), "number of available read/write ports");
}

// A port already back in its free list cannot be released again; the assertion looks for it in
// that list.
TEST(CacheBankPortsDeath, ReleasingAFreePortEndsTheRun) {
  Rig rig;
  CacheBankPort p = rig.Bank(0).TryToTakeReadWritePort();
  rig.Bank(0).ReleasePort(p);
  EXPECT_DEATH(rig.Bank(0).ReleasePort(p), "portFreeLists\\[port.Type\\(\\)\\].Contains");
}

// A bank refuses a port of another bank, and the invalid port fails the assertion on the port's
// truth value.
TEST(CacheBankPortsDeath, ReleasingAForeignOrInvalidPortEndsTheRun) {
  Rig rig({{CacheKey("numBanks"), "2"}, {CacheKey("numBlocks"), "8"}});
  CacheBankPort p = rig.Bank(1).TryToTakeReadWritePort();
  EXPECT_DEATH(rig.Bank(0).ReleasePort(p), "this == port.Bank\\(\\).operator->\\(\\)");
  EXPECT_DEATH(rig.Bank(0).ReleasePort(CacheBankPort::INVALID), "Assertion .port. failed");
}

// The watchdogs: with no port of the kind free, the bank's last successful
// acquisition (of any kind; 0 before the first) or the run's last finished
// transaction must be less than the bound ago (no transaction finishes
// here).
// The start of the message that stops the run, for bank 0 of the rig.
std::string WatchdogStop(uint64_t bound) {
  // Builds the expected stop message for bank 0 as a regular expression. A bound of 100000 belongs
  // to the read/write kind and any other bound to control. The cycle and the middle of the message
  // are matched loosely.
  return std::string("Cache port watchdog: no ") + (bound == 100000 ? "read/write" : "control") +
         " port of CacheBank\\(sim/cache, 0\\) is free in cycle [0-9]+, .*\\(the bound is " +
         std::to_string(bound) + " cycles\\); no transaction holds one";
}

struct WatchdogCase {
  const char* name;
  // take points to the bank method that tries for one kind of port, so one test body covers every
  // kind.
  CacheBankPort (CacheBank::*take)();
  uint64_t bound;  // 0: no watchdog
};

class CacheBankWatchdog : public ::testing::TestWithParam<WatchdogCase> {};

// With no port of the watched kind free, a take in cycle bound - 1 fails quietly and a take in
// cycle bound ends the run. Kinds with bound 0 only ever fail, even in cycle 5000000.
TEST_P(CacheBankWatchdog, FiresAtItsBoundAfterTheLastAcquisition) {
  const WatchdogCase& c = GetParam();
  // No port of any kind but read/write: only the watched kind runs dry.
  Rig rig({{CacheKey("numReadWritePortsPerBank"), "0"}, {CacheKey("numControlPortsPerBank"), "0"}});
  CacheBank& bank = rig.Bank(0);
  if (c.bound == 0) {
    rig.At(5000000);
    EXPECT_FALSE((bank.*c.take)().IsValid());
    return;
  }
  // From cycle 0, before any acquisition.
  rig.At(c.bound - 1);
  EXPECT_FALSE((bank.*c.take)().IsValid());
  rig.At(c.bound);
  EXPECT_DEATH((bank.*c.take)(), WatchdogStop(c.bound));
}

class CacheBankWatchdogRestart : public ::testing::TestWithParam<WatchdogCase> {};

// A read port taken in cycle 300 restarts the clock for the other kinds. The watched take still
// fails quietly in cycle 300 + bound - 1 and ends the run in cycle 300 + bound.
TEST_P(CacheBankWatchdogRestart, CountsFromTheLastSuccessfulAcquisitionOfAnyKind) {
  const WatchdogCase& c = GetParam();
  Rig rig({{CacheKey("numReadWritePortsPerBank"), "0"},
           {CacheKey("numControlPortsPerBank"), "0"},
           {CacheKey("numReadPortsPerBank"), "1"}});
  CacheBank& bank = rig.Bank(0);
  rig.At(300);
  ASSERT_TRUE(bank.TryToTakeReadPort().IsValid());
  rig.At(300 + c.bound - 1);
  EXPECT_FALSE((bank.*c.take)().IsValid());
  rig.At(300 + c.bound);
  EXPECT_DEATH((bank.*c.take)(), WatchdogStop(c.bound));
}

// Read/write takes wait up to 100000 cycles and control takes up to 10000; read-only and
// write-only ports have no watchdog.
INSTANTIATE_TEST_SUITE_P(Kinds, CacheBankWatchdog,
                         ::testing::Values(WatchdogCase{"ReadWrite", &CacheBank::TryToTakeReadWritePort, 100000},
                                           WatchdogCase{"Control", &CacheBank::TryToTakeControlPort, 10000},
                                           WatchdogCase{"ReadOnly", &CacheBank::TryToTakeReadPort, 0},
                                           WatchdogCase{"WriteOnly", &CacheBank::TryToTakeWritePort, 0}),
                         [](const ::testing::TestParamInfo<WatchdogCase>& info) {
                           return std::string(info.param.name);
                         });

// Only the two watched kinds can fire, so only they are checked for the restart.
INSTANTIATE_TEST_SUITE_P(Kinds, CacheBankWatchdogRestart,
                         ::testing::Values(WatchdogCase{"ReadWrite", &CacheBank::TryToTakeReadWritePort, 100000},
                                           WatchdogCase{"Control", &CacheBank::TryToTakeControlPort, 10000}),
                         [](const ::testing::TestParamInfo<WatchdogCase>& info) {
                           return std::string(info.param.name);
                         });

// The check the cache makes of a waiting request (can either of two kinds
// take a port now?) fires its watchdogs at the same bounds as the takes, for
// the first kind and for the second.
TEST(CacheBankWaitingCheck, FiresTheWatchdogsOfBothKindsAtTheirBounds) {
  // All four kinds have no ports, so every CanTakePort below fails and only the watchdogs differ.
  Rig rig({{CacheKey("numReadWritePortsPerBank"), "0"},
           {CacheKey("numControlPortsPerBank"), "0"},
           {CacheKey("numReadPortsPerBank"), "0"},
           {CacheKey("numWritePortsPerBank"), "0"}});
  CacheBank& bank = rig.Bank(0);
  // CBPORT_INVALID as the second kind means the request accepts only the first kind.
  const unsigned none = CacheBankPort::CBPORT_INVALID;
  struct Case {
    unsigned first, second;
    uint64_t bound;  // 0: no watchdog
  };
  // A pair fires at the bound of its watched kind: read with control at 10000, write with
  // read/write at 100000, and read with write, neither of them watched, never.
  const Case cases[] = {{CacheBankPort::CBPORT_READ_WRITE, none, 100000},
                        {CacheBankPort::CBPORT_CONTROL, none, 10000},
                        {CacheBankPort::CBPORT_READ, CacheBankPort::CBPORT_CONTROL, 10000},
                        {CacheBankPort::CBPORT_WRITE, CacheBankPort::CBPORT_READ_WRITE, 100000},
                        {CacheBankPort::CBPORT_READ, CacheBankPort::CBPORT_WRITE, 0}};
  // One rig serves every case. EXPECT_DEATH runs its statement in a child process, so a watchdog
  // that fires there leaves this process's bank as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kinds " << c.first << ", " << c.second);
    if (c.bound == 0) {
      rig.At(5000000);
      EXPECT_FALSE(bank.CanTakePort(c.first, c.second, 5000000));
      continue;
    }
    rig.At(c.bound - 1);
    EXPECT_FALSE(bank.CanTakePort(c.first, c.second, c.bound - 1));
    rig.At(c.bound);
    EXPECT_DEATH(bank.CanTakePort(c.first, c.second, c.bound), WatchdogStop(c.bound));
  }
}
