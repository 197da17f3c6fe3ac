#pragma once
// Every eviction policy that a cache's "evictionPolicy" names: one row each,
// a name and its maker. This table is the one way a policy is reached by
// name: a policy is added as a row here, and its unit is then named by the
// program (a registration at file scope alone would be dropped from the
// static library).
#include <cstddef>
#include <string>

#include "Core/Cache/EvictionPolicy.h"

struct CacheEvictionPolicyRow {
  const char* name;
  // A new policy bound to set, owned by the caller.
  CacheEvictionPolicy* (*make)(CacheSet& set);
};

// The rows, in the order the README documents the caches' evictionPolicy;
// the first is the directory caches' default.
extern const CacheEvictionPolicyRow kCacheEvictionPolicies[];
extern const std::size_t kCacheEvictionPolicyCount;

// The row of that name (exact, case-sensitive), or null when none has it.
const CacheEvictionPolicyRow* FindCacheEvictionPolicy(const std::string& name);

// A new policy of that name bound to set; null when no row has the name.
CacheEvictionPolicyRef NewCacheEvictionPolicyByName(const std::string& name, CacheSet& set);

// The rows' names in table order, separated by ", ".
std::string CacheEvictionPolicyNames();
