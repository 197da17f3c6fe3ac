// The definitions of DCCacheBlockStats.h. The sharing statistics of one
// block address.
#include "Trellis/DirectoryCoherence/DCCacheBlockStats.h"

#include <cstdio>
#include <sstream>

#include "Core/Cache/CacheTransaction.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/DirectoryCoherence/DCComponent.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace DirectoryCoherence {

// One flag serves the statistics of every block and is on from the start: StopRecording silences
// RecordSharingMiss and RecordInvalidation for all blocks at once, until StartRecording.
bool DCCacheBlockStats::_isRecording = true;

namespace {

// A directory component's location is the location of its TrComponent.
Location LocationOf(const DCComponent* c) { return c->TrComponent()->GetLocation(); }

}  // namespace

// ---- Buckets ---------------------------------------------------------------------------------

bool DCCacheBlockStats::CachePairCrossProductBucketingPolicy::ItemComparatorType::operator()(
    const DCComponentPair& a, const DCComponentPair& b) const {
  // Orders by requester location, then by owner location. Pairs whose components stand at equal
  // locations compare equivalent, so they share one bucket. For example, requesters both at (1, 2)
  // with owners at (0, 3) and (2, 0) fall through to the owner comparison.
  const Location aRequester = LocationOf(a.first);
  const Location bRequester = LocationOf(b.first);
  if (aRequester < bRequester) return true;
  // Here the pair is neither less nor equal, so the requester of a is the greater.
  if (!(aRequester == bRequester)) return false;
  return LocationOf(a.second) < LocationOf(b.second);
}

std::string DCCacheBlockStats::CachePairCrossProductBucketingPolicy::BucketIndexToBucketName(
    const DCComponentPair& pair) {
  // The requester's view of the mesh, which the assembly gave it.
  const CoherenceMesh* mesh = pair.first->Mesh();
  TRELLIS_ASSERT(mesh != nullptr && "a directory component is given its mesh before it runs");
  // Both element locations go through the requester's mesh to cluster locations, so every cache of
  // one cluster is named by the same cluster location.
  const Location owner = mesh->ElementToCluster(LocationOf(pair.second));
  const Location requester = mesh->ElementToCluster(LocationOf(pair.first));
  std::ostringstream os;
  os << "<req: L1Cache" << requester << ", own: L1Cache" << owner << ">";
  return os.str();
}

// ---- DCCacheBlockStats -------------------------------------------------------------------------

DCCacheBlockStats::DCCacheBlockStats(DCController*, uint64_t blockAddress)
    : _address(blockAddress),
      _capacityMisses(0),
      _sharingMisses(0),
      _sharingReadMisses(0),
      _sharingWriteMisses(0),
      _sharingInvalidateMisses(0),
      _invalidations(0),
      _sharingHistogram(CachePairCrossProductBucketingPolicy()),
      _sharingReadHistogram(CachePairCrossProductBucketingPolicy()),
      _sharingWriteHistogram(CachePairCrossProductBucketingPolicy()) {
  AddStat(&_capacityMisses, "capacityMisses", "Capacity Misses");
  AddStat(&_sharingMisses, "sharingMisses", "Sharing Misses");
  AddStat(&_sharingReadMisses, "sharingReadMisses", "Sharing misses caused by read requests");
  AddStat(&_sharingWriteMisses, "sharingWriteMisses", "Sharing misses caused by write requests");
  AddStat(&_sharingInvalidateMisses, "sharingInvalidateMisses",
          "Sharing misses caused by invalidate requests (spurious)");
  AddStat(&_invalidations, "invalidations", "Invalidations ordered by the directory");
  AddStat(&_sharingHistogram, "sharingHistogram", "Histogram of Sharing Miss information");
  AddStat(&_sharingReadHistogram, "sharingReadHistogram", "Histogram of Sharing Read Miss information");
  AddStat(&_sharingWriteHistogram, "sharingWriteHistogram", "Histogram of Sharing Write Miss information");
  // The prefix takes at most 32 bytes with its terminator: 13 for "CacheBlock(0x", up to 16 hex
  // digits, and 2 for ")/". Address 0x1f40, for example, gives "CacheBlock(0x1f40)/".
  char prefix[48];
  std::snprintf(prefix, sizeof prefix, "CacheBlock(0x%llx)/", static_cast<unsigned long long>(blockAddress));
  AddPrefix(prefix);
}

DCCacheBlockStats::~DCCacheBlockStats() {}

void DCCacheBlockStats::RecordSharingMiss(const DCComponent* requester, const DCComponent* owner,
                                          const CacheTransactionConstRef& transaction) {
  if (!_isRecording) return;
  const DCComponentPair pair(requester, owner);
  // The total and the overall histogram are counted before the type split. As a result,
  // sharingMisses equals the read, write and invalidate counts together for every miss that does
  // not end the run.
  _sharingMisses++;
  _sharingHistogram.Increment(pair);
  switch (transaction->TransactionType().TypeID()) {
    case CacheTransaction::Type::CTT_READ:
      if (!transaction->Block()->IsDirty()) {
        _sharingReadMisses++;
        _sharingReadHistogram.Increment(pair);
        break;
      }
      // A read of a dirty frame counts as a write.
      [[fallthrough]];
    case CacheTransaction::Type::CTT_WRITE:
      _sharingWriteMisses++;
      _sharingWriteHistogram.Increment(pair);
      break;
    // Invalidate misses have no histogram of their own; they show only in sharingHistogram.
    case CacheTransaction::Type::CTT_INVALIDATE:
      _sharingInvalidateMisses++;
      break;
    default:
      // By this point the total and the overall histogram have already been counted for this miss.
      SIM_CRASH("Unknown cache transaction type: %s", transaction->TransactionType().ToString().c_str());
  }
}

}  // namespace DirectoryCoherence
