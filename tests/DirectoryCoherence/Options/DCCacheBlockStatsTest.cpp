// The sharing statistics of one block: names, what a sharing miss counts by
// the requester's transaction, the order and names of the cache-pair
// buckets, and the class-wide recording switch.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Core/StatsPrinter.h"
#include "Core/TheSimulator.h"
#include "OptionsTestRig.h"
#include "Trellis/Dataflow/Instruction.h"
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Trellis/Ops/RegisterAll.h"

namespace {

using DirectoryCoherence::DCCacheBlockStats;
using DirectoryCoherence::DCComponent;
using dcopttest::TransactionSource;
// The histogram bucket key: a (requester, owner) pair of components.
typedef DCCacheBlockStats::DCComponentPair Pair;

// A cache at a processing-element location.
class FakeCache : public TrellisNetworkedComponent, public DCComponent {
 public:
  // Location is set directly. Messages sent to this cache are dropped.
  FakeCache(Component* parent, const std::string& name, const Location& at)
      : TrellisNetworkedComponent(parent, name), DCComponent(nullptr) {
    location = at;
  }
  void TransmitMessage(const TrellisMessageConstRef&) override {}
  TrellisNetworkedComponent* TrComponent() override { return this; }
  const TrellisNetworkedComponent* TrComponent() const override { return this; }
};

// The block's statistics in registration order.
const std::vector<StatsContainer::AbstractStat*>& Registered(const StatsContainer& c) { return c.Stats(); }

std::string Printed(const StatsContainer::AbstractStat* s) {
  std::ostringstream os;
  s->Print(os);
  return os.str();
}

// The default 8 x 8 machine, built: 64 x 32 processing elements, a cluster
// is 8 columns by 4 rows of them.
OspreySimulator* Machine() {
  // One simulator is built lazily per process and never freed, so each later caller reuses it. The
  // call also sets the global simulator and makes a stats printer if none exists.
  static OspreySimulator* sim = nullptr;
  if (sim == nullptr) {
    InitializeInstructionSet();
    if (StatsContainer::output == nullptr) StatsContainer::output = new StatsPrinter("");
    OptionSet o = dcopttest::MakeOptions({{"-sim/coherenceMode", "none"}, {"-sim/dynamicPlacement", "trivial"}});
    sim = new OspreySimulator(o, "sim");
    Osprey::theSimulator = sim;
    sim->Initialize();
    sim->BuildComponents();
  }
  return sim;
}

struct BlockRig {
  // Recording is a class-wide switch that another test may have stopped, so each rig starts it
  // again. The statistics are for block 0x1f40 with no parent.
  BlockRig() : domain(OptionSet(), "sim"), source(&domain), stats(nullptr, 0x1f40) {
    DCCacheBlockStats::StartRecording();
  }
  // Caches are named c0, c1, ... by count and are children of the domain, which frees them.
  FakeCache* At(unsigned column, unsigned row) {
    caches.push_back(MakeChild<FakeCache>(&domain, "c" + std::to_string(caches.size()), Location(column, row)));
    return caches.back();
  }
  // domain is declared first, so it exists before the source and the caches built on it.
  Domain domain;
  TransactionSource source;
  DCCacheBlockStats stats;
  std::vector<FakeCache*> caches;
};

// The names start with the block address in lowercase hex with a 0x prefix, 0x0 for zero. The
// first six entries are counters and the last three are histograms.
TEST(DCCacheBlockStats, NamesItsNineStatisticsAfterTheBlockAddress) {
  BlockRig rig;
  const char* expected[][2] = {
      {"capacityMisses", "Capacity Misses"},
      {"sharingMisses", "Sharing Misses"},
      {"sharingReadMisses", "Sharing misses caused by read requests"},
      {"sharingWriteMisses", "Sharing misses caused by write requests"},
      {"sharingInvalidateMisses", "Sharing misses caused by invalidate requests (spurious)"},
      {"invalidations", "Invalidations ordered by the directory"},
      {"sharingHistogram", "Histogram of Sharing Miss information"},
      {"sharingReadHistogram", "Histogram of Sharing Read Miss information"},
      {"sharingWriteHistogram", "Histogram of Sharing Write Miss information"},
  };
  const auto& stats = Registered(rig.stats);
  ASSERT_EQ(stats.size(), 9u);
  for (std::size_t i = 0; i < 9; i++) {
    EXPECT_EQ(stats[i]->FullName(), std::string("CacheBlock(0x1f40)/") + expected[i][0]);
    EXPECT_EQ(stats[i]->Description(), expected[i][1]);
    // Nothing recorded: counters print 0, histograms nothing after " = ".
    EXPECT_EQ(Printed(stats[i]), stats[i]->FullName() + (i < 6 ? " = 0" : " = "));
  }
  DCCacheBlockStats zero(nullptr, 0x0);
  DCCacheBlockStats wide(nullptr, 0xABCDEF0000ull);
  EXPECT_EQ(Registered(zero)[0]->FullName(), "CacheBlock(0x0)/capacityMisses");
  EXPECT_EQ(Registered(wide)[5]->FullName(), "CacheBlock(0xabcdef0000)/invalidations");
}

// Only a clean read counts as a read miss. A dirty read counts as a write miss and goes into the
// write histogram. An invalidate goes into neither per-kind histogram. Every case adds one item to
// the general histogram.
TEST(DCCacheBlockStats, ASharingMissCountsByTheRequestersTransaction) {
  const struct {
    const char* name;
    int kind;  // 0 clean read, 1 dirty read, 2 write, 3 invalidate
    Counter read, write, invalidate;
    Counter readBuckets, writeBuckets;
  } cases[] = {
      {"clean read", 0, 1, 0, 0, 1, 0},
      {"dirty read", 1, 0, 1, 0, 0, 1},
      {"write", 2, 0, 1, 0, 0, 1},
      {"invalidate", 3, 0, 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BlockRig rig;
    FakeCache* requester = rig.At(9, 0);
    FakeCache* owner = rig.At(27, 9);
    CacheTransactionConstRef t;
    if (c.kind <= 1) t = rig.source.Read();
    if (c.kind == 2) t = rig.source.Write();
    if (c.kind == 3) t = rig.source.Invalidate();
    // The dirty bit is set on the transaction's own block before recording, since that bit is what
    // turns a read into a write miss.
    if (c.kind == 1) const_cast<CacheBlock*>(t->Block().get())->SetStateBits(CacheBlock::BS_DIRTY);
    rig.stats.RecordSharingMiss(requester, owner, t);
    EXPECT_EQ(rig.stats.SharingMisses(), 1u);
    EXPECT_EQ(rig.stats.SharingReadMisses(), c.read);
    EXPECT_EQ(rig.stats.SharingWriteMisses(), c.write);
    EXPECT_EQ(rig.stats.SharingInvalidateMisses(), c.invalidate);
    EXPECT_EQ(rig.stats.Invalidations(), 0u);
    EXPECT_EQ(rig.stats.CapacityMisses(), 0u);
    EXPECT_EQ(rig.stats.SharingHistogram().ItemCount(), 1u);
    EXPECT_EQ(rig.stats.SharingHistogram().Buckets().size(), 1u);
    EXPECT_EQ(rig.stats.SharingReadHistogram().ItemCount(), c.readBuckets);
    EXPECT_EQ(rig.stats.SharingWriteHistogram().ItemCount(), c.writeBuckets);
  }
}

// Buckets are ordered by requester location first and owner location second, both descending, with
// row compared before column. So (0,7) comes first, then (5,2), then (3,2), then (1,0). (d,a)
// counts 2 because sameAsD has d's location, and (a,b) counts 2 from two misses.
TEST(DCCacheBlockStats, BucketsGoFromTheLargestRequesterLocationThenOwnerLocationDown) {
  BlockRig rig;
  FakeCache* a = rig.At(1, 0);
  FakeCache* b = rig.At(5, 2);
  FakeCache* c = rig.At(3, 2);
  FakeCache* d = rig.At(0, 7);
  FakeCache* sameAsD = rig.At(0, 7);
  auto miss = [&rig](FakeCache* req, FakeCache* own) { rig.stats.RecordSharingMiss(req, own, rig.source.Write()); };
  miss(a, b);
  miss(a, d);
  miss(c, a);
  miss(b, a);
  miss(a, b);
  miss(d, a);
  miss(sameAsD, a);  // the same locations as (d, a): the same bucket
  std::vector<std::pair<Location, Location>> order;
  std::vector<Counter> counts;
  // The write histogram holds every miss here, because each miss came from a write transaction.
  for (const auto& bucket : rig.stats.SharingWriteHistogram().Buckets()) {
    order.emplace_back(bucket.first.first->TrComponent()->GetLocation(),
                       bucket.first.second->TrComponent()->GetLocation());
    counts.push_back(bucket.second);
  }
  const std::vector<std::pair<Location, Location>> expected = {
      {Location(0, 7), Location(1, 0)},  // row 7 first
      {Location(5, 2), Location(1, 0)},  // row 2, the larger column first
      {Location(3, 2), Location(1, 0)},
      {Location(1, 0), Location(0, 7)},  // one requester: the larger owner first
      {Location(1, 0), Location(5, 2)},
  };
  EXPECT_EQ(order, expected);
  EXPECT_EQ(counts, (std::vector<Counter>{2, 1, 1, 1, 2}));
  EXPECT_EQ(rig.stats.SharingWriteHistogram().ItemCount(), 7u);
  EXPECT_EQ(rig.stats.SharingMisses(), 7u);
}

TEST(DCCacheBlockStats, BucketsAreNamedByTheClustersOfBothCaches) {
  OspreySimulator* sim = Machine();
  // Processing element (9, 0) is in cluster (1, 0); (27, 9) in cluster (3, 2).
  // Children stay in the machine's tree: they are never freed.
  FakeCache& requester = *MakeChild<FakeCache>(sim, "requesterCache", Location(9, 0));
  FakeCache& owner = *MakeChild<FakeCache>(sim, "ownerCache", Location(27, 9));
  // Without a mesh, naming a bucket fails the assertion, as the death test below shows.
  requester.SetMesh(sim);
  owner.SetMesh(sim);
  EXPECT_EQ(DCCacheBlockStats::CachePairCrossProductBucketingPolicy::BucketIndexToBucketName(Pair(&requester, &owner)),
            "<req: L1Cache(    1,     0), own: L1Cache(    3,     2)>");

  // Allocated and never deleted, like the two caches.
  TransactionSource& source = *new TransactionSource(sim);
  DCCacheBlockStats stats(nullptr, 0x80);
  // This test builds no BlockRig, so it starts recording itself.
  DCCacheBlockStats::StartRecording();
  stats.RecordSharingMiss(&requester, &owner, source.Read());
  const std::string line = Printed(Registered(stats)[6]);
  EXPECT_EQ(line.rfind("CacheBlock(0x80)/sharingHistogram = <req: L1Cache(    1,     0), own: L1Cache(    3,     2)> [", 0),
            0u)
      << line;
  // The printed histogram line ends with a tab.
  EXPECT_EQ(line.back(), '\t');
}

// A cache that was never given a mesh makes bucket naming fail with the assertion's text.
TEST(DCCacheBlockStatsDeathTest, NamingABucketOfACacheWithoutAMeshFailsTheAssertion) {
  EXPECT_DEATH(
      {
        BlockRig rig;
        FakeCache* a = rig.At(0, 0);
        DCCacheBlockStats::CachePairCrossProductBucketingPolicy::BucketIndexToBucketName(Pair(a, a));
      },
      "a directory component is given its mesh before it runs");
}

// While recording is stopped, invalidations and sharing misses leave every count unchanged. After
// restarting, the counts resume from where they stopped. The (a,b) read bucket reaches 2 from the
// two clean reads recorded while on.
TEST(DCCacheBlockStats, InvalidationsAndTheRecordingSwitch) {
  BlockRig rig;
  FakeCache* a = rig.At(0, 0);
  FakeCache* b = rig.At(1, 0);
  rig.stats.RecordInvalidation();
  rig.stats.RecordSharingMiss(a, b, rig.source.Read());
  DCCacheBlockStats::StopRecording();
  EXPECT_FALSE(DCCacheBlockStats::IsRecording());
  rig.stats.RecordInvalidation();
  rig.stats.RecordSharingMiss(a, b, rig.source.Read());
  EXPECT_EQ(rig.stats.Invalidations(), 1u);
  EXPECT_EQ(rig.stats.SharingMisses(), 1u);
  EXPECT_EQ(rig.stats.SharingHistogram().ItemCount(), 1u);
  DCCacheBlockStats::StartRecording();
  rig.stats.RecordInvalidation();
  rig.stats.RecordSharingMiss(a, b, rig.source.Read());
  EXPECT_EQ(rig.stats.Invalidations(), 2u);
  EXPECT_EQ(rig.stats.SharingMisses(), 2u);
  EXPECT_EQ(rig.stats.SharingReadHistogram().Buckets().begin()->second, 2u);
}

}  // namespace
