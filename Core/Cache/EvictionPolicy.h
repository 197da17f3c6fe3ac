#pragma once
// Eviction policies: every cache set owns one, made for it by name from a
// process-wide registry when the set is built. The set tells the policy of
// every use of one of its blocks, asks it for a victim when no frame is free
// and resets it with the cache.
//
// Registered names: "RoundRobin" (RoundRobinEvictionPolicy.cpp) and "LRU"
// (LRUEvictionPolicy.cpp). Each unit registers itself through a static
// CacheEvictionPolicyRegisterer; the registry's own unit refers to an anchor
// in each, so that linking the cache model from a static library keeps them.
#include <string>

#include "Util/Factory.h"
#include "Util/Reference.h"
#include "Util/Singleton.h"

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

// A copyable creator of policies for a set; copies share one builder.
class CacheEvictionPolicyCreator {
 public:
  class Builder : public RefCount::RefCounter {
   public:
    ~Builder() override {}
    virtual CacheEvictionPolicy* Build(CacheSet& set) const = 0;
  };

  template <class F>
  class BuilderImpl : public Builder {
   public:
    explicit BuilderImpl(F f) : fn(f) {}
    CacheEvictionPolicy* Build(CacheSet& set) const override { return fn(set); }

   private:
    F fn;
  };

  template <class F>
  CacheEvictionPolicyCreator(F f) : builder(new BuilderImpl<F>(f)) {}

  CacheEvictionPolicy* operator()(CacheSet& set) const { return builder->Build(set); }

 private:
  RefCount::Reference<Builder> builder;
};

typedef Factory<std::string, CacheEvictionPolicy, CacheEvictionPolicyCreator> CacheEvictionPolicyFactory;
typedef Singleton<CacheEvictionPolicyFactory> CacheEvictionPolicyRegistry;

// Registers T under a name; a name already present keeps its first creator.
template <class T>
class CacheEvictionPolicyRegisterer {
 public:
  explicit CacheEvictionPolicyRegisterer(const std::string& name) {
    CacheEvictionPolicyRegistry::Instance().RegisterType(
        name, CacheEvictionPolicyCreator(static_cast<CacheEvictionPolicy* (*)(CacheSet&)>(&Create)));
  }
  static CacheEvictionPolicy* Create(CacheSet& set) { return new T(set); }
};

// The registry with every policy unit of the cache model linked in.
CacheEvictionPolicyFactory& CacheEvictionPolicies();

// A new policy of the given name bound to set; null when the name is absent
// (exact, case-sensitive match).
CacheEvictionPolicyRef NewCacheEvictionPolicyByName(const std::string& name, CacheSet& set);

// The registered names, in the registry's order, separated by ", ".
std::string RegisteredCacheEvictionPolicyNames();
