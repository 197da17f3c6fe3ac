#pragma once
// "RoundRobin": hands out the set's blocks in index order, 0, 1, ..., n - 1,
// 0, ..., whatever their state; uses and resets do not change the order.
#include <cstdint>

#include "Core/Cache/EvictionPolicy.h"

class RoundRobinEvictionPolicy : public CacheEvictionPolicy {
 public:
  explicit RoundRobinEvictionPolicy(CacheSet& set);
  ~RoundRobinEvictionPolicy() override;

  void MarkUse(const RefCount::Reference<CacheBlock>& block) override;
  RefCount::Reference<CacheBlock> ChooseBlockToEvict() override;
  void Reset() override;

 private:
  // Index of the next block to hand out.
  uint32_t lastEvictee;
};
