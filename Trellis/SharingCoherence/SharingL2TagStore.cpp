// The definitions of SharingL2TagStore.h. The sharing protocol's L2 tag
// store.
#include "Trellis/SharingCoherence/SharingL2TagStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#if defined(__unix__) && __has_include(<sys/mman.h>)
#include <sys/mman.h>
#if defined(MAP_ANONYMOUS)
#define TRELLIS_L2_MAPPED 1
#endif
#endif

#include "Core/Domain.h"
#include "Core/InputPort.h"
#include "Trellis/Coherence/CoherenceMesh.h"
#include "Trellis/Coherence/OspreyMemorySimulator.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/SharingCoherence/SharingOptions.h"
#include "Trellis/SharingCoherence/SharingStoreBufferState.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

namespace SharingCoherence {

// A mapped array must go back through munmap and never through free, so that branch returns early;
// a heap array, or none at all (free of null does nothing), takes the free path.
void L2TagStore::Release() {
#if defined(TRELLIS_L2_MAPPED)
  if (mappedBytes != 0) {
    munmap(ways, mappedBytes);
    ways = nullptr;
    mappedBytes = 0;
    return;
  }
#endif
  std::free(ways);
  ways = nullptr;
}

// The old array is always released first and the clock restarts, so no stamp from an earlier
// geometry survives. A zero set count leaves ways null and the store empty.
void L2TagStore::Build(uint64_t setCount, uint64_t associativity) {
  TRELLIS_ASSERT(associativity > 0);
  Release();
  sets = setCount;
  assoc = associativity;
  clock = 0;
  // The division test catches a product that wrapped, such as 2^40 sets times 2^30 ways. The
  // second test keeps count * sizeof(Way) within size_t.
  const uint64_t count = sets * assoc;
  if (count == 0) return;
  if (count / assoc != sets || count > SIZE_MAX / sizeof(Way))
    SIM_CRASH("out of memory for %llu L2 lines", static_cast<unsigned long long>(count));
#if defined(TRELLIS_L2_MAPPED)
  constexpr std::size_t kMapAtLeast = std::size_t(1) << 20;
  const std::size_t bytes = static_cast<std::size_t>(count) * sizeof(Way);
  // Way holds two 64-bit fields, so the default 32768 sets of 4 ways take at least 2 MiB and are
  // always mapped.
  if (bytes >= kMapAtLeast) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // A failed mapping falls through to calloc instead of ending the run.
    if (p != MAP_FAILED) {
      ways = static_cast<Way*>(p);
      mappedBytes = bytes;
      return;
    }
  }
#endif
  ways = static_cast<Way*>(std::calloc(count, sizeof(Way)));
  if (ways == nullptr) SIM_CRASH("out of memory for %llu L2 lines", static_cast<unsigned long long>(count));
}

// Invalid ways are skipped even when their address matches, which matters because every fresh way
// holds address 0.
int64_t L2TagStore::FindValid(uint64_t set, uint64_t lineAddress) const {
  const Way* w = &ways[set * assoc];
  for (uint64_t i = 0; i < assoc; ++i)
    if (w[i].valid && w[i].address == lineAddress) return static_cast<int64_t>(i);
  return -1;
}

uint64_t L2TagStore::LeastRecentWay(uint64_t set) const {
  const Way* w = &ways[set * assoc];
  uint64_t best = 0;
  // The strict comparison keeps the lowest way among equal stamps, so a fresh set offers way 0
  // first.
  for (uint64_t i = 1; i < assoc; ++i)
    if (w[i].lastUse < w[best].lastUse) best = i;
  return best;
}

std::vector<uint64_t> L2TagStore::RecencyOrder(uint64_t set) const {
  std::vector<uint64_t> order(assoc);
  for (uint64_t i = 0; i < assoc; ++i) order[i] = i;
  const Way* w = &ways[set * assoc];
  // Ways never used (stamp 0) keep their way order, below every used one.
  std::stable_sort(order.begin(), order.end(), [w](uint64_t a, uint64_t b) { return w[a].lastUse < w[b].lastUse; });
  return order;
}

}  // namespace SharingCoherence
