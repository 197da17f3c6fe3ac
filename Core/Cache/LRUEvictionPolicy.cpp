// The definitions of LRUEvictionPolicy.h. "LRU".
#include "Core/Cache/LRUEvictionPolicy.h"

#include "Core/Cache/CacheBank.h"
#include "Core/Cache/CacheBlock.h"

LRUEvictionPolicy::LRUEvictionPolicy(CacheSet& set) : CacheEvictionPolicy(set) {}

LRUEvictionPolicy::~LRUEvictionPolicy() {}

void LRUEvictionPolicy::MarkUse(const RefCount::Reference<CacheBlock>& block) { _lruList.Use(block); }

// The set asks only when every frame is valid or locked, and each of those
// has been used since the last reset, so the list is never empty here.
RefCount::Reference<CacheBlock> LRUEvictionPolicy::ChooseBlockToEvict() {
  TRELLIS_ASSERT(!_lruList.Empty());
  return _lruList.LRUItem();
}

void LRUEvictionPolicy::Reset() { _lruList.Clear(); }
