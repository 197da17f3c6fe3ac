#pragma once
// The sharing protocol's L2 tag store.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace SharingCoherence {

// The L2 tag store: sets of tag-only lines, each valid (present) or not,
// with a recency order of the ways, in one flat array so that the 32768
// sets of the default geometry cost no allocation per set or way. Each set
// behaves as a CacheLineSet used as an L2 set: GetLine finds a valid line
// of the address, the replacement candidate is the least recently used
// way, and a new store's ways run from way 0 (least) to the last (most
// recently used).
class L2TagStore {
 public:
  L2TagStore() : sets(0), assoc(0), clock(0), ways(nullptr), mappedBytes(0) {}
  L2TagStore(const L2TagStore&) = delete;
  L2TagStore& operator=(const L2TagStore&) = delete;
  ~L2TagStore() { Release(); }

  // sets x assoc invalid lines at address 0. The array starts all zero and
  // is taken from the system as such, so building it touches no memory: a
  // way that was never used has recency stamp 0, and such ways rank below
  // every used one and among themselves by way number. A large array is a
  // mapping of its own (the heap would clear it word by word: its top is
  // kept as reusable padding), whose pages the system hands out zeroed when
  // first touched.
  void Build(uint64_t setCount, uint64_t associativity);
  uint64_t SetCount() const { return sets; }
  uint64_t Associativity() const { return assoc; }

  // The way of the valid line holding lineAddress in set, or -1.
  int64_t FindValid(uint64_t set, uint64_t lineAddress) const;
  // The least recently used way of set.
  uint64_t LeastRecentWay(uint64_t set) const;
  void Use(uint64_t set, uint64_t way) { ways[set * assoc + way].lastUse = ++clock; }
  void Fill(uint64_t set, uint64_t way, uint64_t lineAddress, bool valid) {
    Way& w = ways[set * assoc + way];
    w.address = lineAddress;
    w.valid = valid;
  }
  bool IsValid(uint64_t set, uint64_t way) const { return ways[set * assoc + way].valid; }
  // The ways of set from the least to the most recently used.
  std::vector<uint64_t> RecencyOrder(uint64_t set) const;

 private:
  struct Way {
    uint64_t address;
    uint64_t lastUse;
    bool valid;
  };
  void Release();

  uint64_t sets;
  uint64_t assoc;
  uint64_t clock;
  Way* ways;
  // The size of the mapping that holds ways; 0 when the heap holds it.
  std::size_t mappedBytes;
};

}  // namespace SharingCoherence
