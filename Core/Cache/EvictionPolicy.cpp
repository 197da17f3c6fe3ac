// The definitions of EvictionPolicy.h. Eviction policies.
#include "Core/Cache/EvictionPolicy.h"

// Defined by the policy units next to their registerers. Referring to them
// here keeps those units (and so their static registrations) in every
// program that links the cache model from its static library.
extern int RoundRobinEvictionPolicyLinked;
extern int LRUEvictionPolicyLinked;

CacheEvictionPolicyFactory& CacheEvictionPolicies() {
  (void)*static_cast<volatile int*>(&RoundRobinEvictionPolicyLinked);
  (void)*static_cast<volatile int*>(&LRUEvictionPolicyLinked);
  return CacheEvictionPolicyRegistry::Instance();
}

CacheEvictionPolicyRef NewCacheEvictionPolicyByName(const std::string& name, CacheSet& set) {
  CacheEvictionPolicyFactory& registry = CacheEvictionPolicies();
  CacheEvictionPolicyFactory::FactoryMap::const_iterator i = registry.factoryMap.find(name);
  if (i == registry.factoryMap.end()) return CacheEvictionPolicyRef();
  return CacheEvictionPolicyRef(i->second(set));
}

std::string RegisteredCacheEvictionPolicyNames() {
  std::string names;
  for (const auto& entry : CacheEvictionPolicies().factoryMap) {
    if (!names.empty()) names += ", ";
    names += entry.first;
  }
  return names;
}
