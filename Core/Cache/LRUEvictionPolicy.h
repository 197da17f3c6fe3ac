#pragma once
// "LRU": keeps the set's blocks in recency order and gives up the least
// recently used one. A victim stays listed (the set's following use moves it
// to the front); a reset empties the list.
#include "Core/Cache/EvictionPolicy.h"
#include "Util/LRUList.h"

class LRUEvictionPolicy : public CacheEvictionPolicy {
 public:
  explicit LRUEvictionPolicy(CacheSet& set);
  ~LRUEvictionPolicy() override;

  void MarkUse(const RefCount::Reference<CacheBlock>& block) override;
  RefCount::Reference<CacheBlock> ChooseBlockToEvict() override;
  void Reset() override;

 private:
  LRUList<RefCount::Reference<CacheBlock>> _lruList;
};
