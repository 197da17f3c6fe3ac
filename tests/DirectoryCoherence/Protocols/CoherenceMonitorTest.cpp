// The coherence monitor: queued addresses are checked once each, in
// ascending order, in the next cycle; every check gets the directory entry
// and one element per agent in registration order, null where an agent holds
// no entry.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ProtocolRig.h"
#include "Trellis/DirectoryCoherence/DCCoherenceMonitor.h"
#include "Trellis/DirectoryCoherence/MagicL1.h"

namespace {

using namespace protocoltest;
using DirectoryCoherence::DCCacheEntryVector;
using DirectoryCoherence::DCCoherenceCheckFunctor;
using DirectoryCoherence::DCCoherenceMonitor;
using DirectoryCoherence::DCStoreBufferState;

// The monitor with its lookups answered from the rig: the directory's
// entries (made on demand) and per agent a map from address to entry.
class RigMonitor : public DCCoherenceMonitor {
 public:
  RigMonitor(Component* parent, RigDirectory* dir) : DCCoherenceMonitor(parent, "CoherenceMonitor"), _dir(dir) {}
  mutable std::vector<uint64_t> directoryLookups;
  std::vector<std::map<uint64_t, DCCacheEntry*>> agentEntries;

 protected:
  DCDirEntry* DirectoryEntryFor(uint64_t address) const override {
    directoryLookups.push_back(address);
    return _dir->EntryFor(address);
  }
  DCCacheEntry* AgentEntryFor(std::size_t i, uint64_t address) const override {
    auto it = agentEntries[i].find(address);
    return it == agentEntries[i].end() ? nullptr : it->second;
  }

 private:
  RigDirectory* _dir;
};

// What the check functions saw, in call order.
struct Seen {
  std::string check;
  uint64_t address;
  DCDirEntry* dir;
  DCCacheEntryVector caches;
};
std::vector<Seen> seen;

bool CheckA(DCDirEntry* d, const DCCacheEntryVector& c) {
  seen.push_back(Seen{"A", d->Address(), d, c});
  return true;
}
bool CheckB(DCDirEntry* d, const DCCacheEntryVector& c) {
  seen.push_back(Seen{"B", d->Address(), d, c});
  return false;
}

struct MonitorRig : Rig {
  MonitorRig() : Rig({}, 1) {
    directory->factory = [this](RigDirectory* d, TrellisAddress a) {
      DCDirEntry* e = new MagicL1Coherence::MagicL1DirEntry(d, nullptr, a);
      creator.Describe(e);
      return e;
    };
    monitor.emplace(sim.get(), directory);
    // Three agents: pointers the rig's lookups never follow.
    for (int i = 0; i < 3; ++i) monitor->AddSBState(nullptr);
    monitor->agentEntries.resize(3);
    Finish();
    seen.clear();
  }
  ~MonitorRig() { monitor.reset(); }
  // Frames of the one real agent, used as the cache entries of the fake
  // agents: an entry object per (agent, address).
  DCCacheEntry* Entry(unsigned agent, uint64_t address) {
    CacheBlockRef block = agents[0]->l1->BankForAddress(address + agent * 0x40).GetBlockForAddress(address + agent * 0x40);
    DCCacheEntry* e = new MagicL1Coherence::MagicL1CacheEntry(agents[0], block);
    cacheCreator.Describe(e);
    owned.emplace_back(e);
    monitor->agentEntries[agent][address] = e;
    return e;
  }
  MagicL1Coherence::MagicL1DirEntryCreator creator;
  MagicL1Coherence::MagicL1CacheEntryCreator cacheCreator;
  // Held here, and so gone first, before the entries it lists.
  std::optional<RigMonitor> monitor;
  std::vector<std::unique_ptr<DCCacheEntry>> owned;
};

TEST(CoherenceMonitor, ChecksEachQueuedAddressOnceInAscendingOrderInTheNextCycle) {
  MonitorRig rig;
  rig.monitor->AddCheckFn(DCCoherenceCheckFunctor(&CheckA));
  rig.monitor->AddCheckFn(&CheckB);
  DCCacheEntry* a1 = rig.Entry(1, 0x300);
  DCCacheEntry* a0 = rig.Entry(0, 0x100);
  DCCacheEntry* a2 = rig.Entry(2, 0x100);
  rig.Step();
  for (uint64_t a : {0x300u, 0x100u, 0x200u, 0x100u, 0x300u}) rig.monitor->CheckAddressOnCycleEnd(a);
  EXPECT_TRUE(seen.empty());  // not in the cycle that queued them
  EXPECT_EQ(rig.monitor->AddressesToCheck().size(), 3u);
  rig.Step();
  ASSERT_EQ(seen.size(), 6u);
  const char* checks[] = {"A", "B", "A", "B", "A", "B"};
  const uint64_t addresses[] = {0x100, 0x100, 0x200, 0x200, 0x300, 0x300};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(seen[i].check, checks[i]) << i;
    EXPECT_EQ(seen[i].address, addresses[i]) << i;
    ASSERT_EQ(seen[i].caches.size(), 3u) << i;
  }
  // One element per agent, in registration order, null where none.
  EXPECT_EQ(seen[0].caches, (DCCacheEntryVector{a0, nullptr, a2}));
  EXPECT_EQ(seen[2].caches, (DCCacheEntryVector{nullptr, nullptr, nullptr}));
  EXPECT_EQ(seen[4].caches, (DCCacheEntryVector{nullptr, a1, nullptr}));
  // Checking an address the directory had never seen made its entry.
  EXPECT_EQ(rig.directory->entries.size(), 3u);
  EXPECT_EQ(seen[2].dir, rig.directory->EntryFor(0x200));
  EXPECT_TRUE(rig.monitor->AddressesToCheck().empty());
  // Nothing queued: the next cycles check nothing.
  rig.Step(2);
  EXPECT_EQ(seen.size(), 6u);
}

TEST(CoherenceMonitor, WithoutChecksNothingIsLookedUpAndTheQueueEmpties) {
  MonitorRig rig;
  rig.Step();
  rig.monitor->CheckAddressOnCycleEnd(0x40);
  rig.Step();
  EXPECT_TRUE(rig.monitor->directoryLookups.empty());
  EXPECT_TRUE(rig.directory->entries.empty());
  EXPECT_TRUE(rig.monitor->AddressesToCheck().empty());
}

TEST(CoherenceMonitor, ResetForgetsTheQueuedAddresses) {
  MonitorRig rig;
  rig.monitor->AddCheckFn(&CheckA);
  rig.Step();
  rig.monitor->CheckAddressOnCycleEnd(0x40);
  rig.monitor->Reset();
  rig.Step(2);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(rig.monitor->directoryLookups.empty());
}

TEST(CoherenceMonitor, AMessageDeliveredToTheMonitorEndsTheRun) {
  MonitorRig rig;
  std::vector<MessageConstRef> msgs(1);
  EXPECT_DEATH(rig.monitor->DoReceive(&msgs), "msgs->empty\\(\\)");
}

}  // namespace
