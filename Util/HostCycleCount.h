#pragma once
// The processor's time-stamp counter, for host-time statistics only.

#include <x86intrin.h>

#include <cstdint>

namespace Util {

inline uint64_t GetMachineTimestamp() { return __rdtsc(); }

// Adds the host cycles of its own lifetime to an accumulator.
class HostCycleCount {
 public:
  explicit HostCycleCount(uint64_t& accumulator)
      : accumulator(accumulator), start(GetMachineTimestamp()) {}
  ~HostCycleCount() { accumulator += GetMachineTimestamp() - start; }
  HostCycleCount(const HostCycleCount&) = delete;
  HostCycleCount& operator=(const HostCycleCount&) = delete;

 private:
  uint64_t& accumulator;
  uint64_t start;
};

}  // namespace Util
