// The definitions of EvictionPolicyTable.h. Every eviction policy that a
// cache builds by name.
#include "Core/Cache/EvictionPolicyTable.h"

#include "Core/Cache/LRUEvictionPolicy.h"
#include "Core/Cache/RoundRobinEvictionPolicy.h"
#include "Util/NamedRows.h"

namespace {
// The maker each row points at. The raw new policy is wrapped in a reference by
// NewCacheEvictionPolicyByName.
template <class T>
CacheEvictionPolicy* Make(CacheSet& set) {
  return new T(set);
}
}  // namespace

const CacheEvictionPolicyRow kCacheEvictionPolicies[] = {
    {"LRU", &Make<LRUEvictionPolicy>},
    {"RoundRobin", &Make<RoundRobinEvictionPolicy>},
};

// Derived from the array's size, so a new row is counted without further edits.
const std::size_t kCacheEvictionPolicyCount = sizeof kCacheEvictionPolicies / sizeof kCacheEvictionPolicies[0];

const CacheEvictionPolicyRow* FindCacheEvictionPolicy(const std::string& name) {
  return FindNamedRow(kCacheEvictionPolicies, name);
}

CacheEvictionPolicyRef NewCacheEvictionPolicyByName(const std::string& name, CacheSet& set) {
  const CacheEvictionPolicyRow* row = FindCacheEvictionPolicy(name);
  // An unknown name yields an empty reference, not a crash; the caller decides what to do with it.
  return row == nullptr ? CacheEvictionPolicyRef() : CacheEvictionPolicyRef(row->make(set));
}

std::string CacheEvictionPolicyNames() { return NamedRowNames(kCacheEvictionPolicies); }
