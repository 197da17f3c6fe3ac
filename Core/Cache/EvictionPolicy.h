#pragma once
// Eviction policies: every cache set owns one, made for it by name from the
// table of policies (EvictionPolicyTable.h) when the set is built. The set
// tells the policy of every use of one of its blocks, asks it for a victim
// when no frame is free and resets it with the cache.
#include "Util/Reference.h"

class CacheSet;
class CacheBlock;

class CacheEvictionPolicy : public virtual RefCount::RefCounter {
 public:
  explicit CacheEvictionPolicy(CacheSet& set) : cacheSet(set) {}
  CacheEvictionPolicy(const CacheEvictionPolicy&) = delete;
  CacheEvictionPolicy& operator=(const CacheEvictionPolicy&) = delete;
  ~CacheEvictionPolicy() override {}

  // One of the set's blocks was chosen for, or finished, an access.
  virtual void MarkUse(const RefCount::Reference<CacheBlock>& block) = 0;
  // The frame to give up; it keeps its contents, the asking transaction
  // deals with them.
  virtual RefCount::Reference<CacheBlock> ChooseBlockToEvict() = 0;
  virtual void Reset() = 0;

  CacheSet& Set() const { return cacheSet; }

 protected:
  CacheSet& cacheSet;
};

typedef RefCount::Reference<CacheEvictionPolicy> CacheEvictionPolicyRef;
