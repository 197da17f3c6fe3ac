// The definitions of RoundRobinEvictionPolicy.h. "RoundRobin".
#include "Core/Cache/RoundRobinEvictionPolicy.h"

#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"

RoundRobinEvictionPolicy::RoundRobinEvictionPolicy(CacheSet& set) : CacheEvictionPolicy(set), lastEvictee(0) {}

RoundRobinEvictionPolicy::~RoundRobinEvictionPolicy() {}

// Uses do not change the order.
void RoundRobinEvictionPolicy::MarkUse(const RefCount::Reference<CacheBlock>&) {}

// Hands out the next index and wraps to 0 once it passes the last block: with 4 blocks, calls
// return 0, 1, 2, 3, 0. The wrap is checked on the following call, so lastEvictee may equal the
// block count between calls.
RefCount::Reference<CacheBlock> RoundRobinEvictionPolicy::ChooseBlockToEvict() {
  const std::vector<RefCount::Reference<CacheBlock>>& blocks = cacheSet.GetBlockVector();
  uint32_t i = lastEvictee;
  if (i >= blocks.size()) i = 0;
  lastEvictee = i + 1;
  return blocks.at(i);
}

// A cache reset does not rewind the order.
void RoundRobinEvictionPolicy::Reset() {}
