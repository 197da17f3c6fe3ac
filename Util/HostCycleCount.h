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

// Host-time statistics of calls too short and too frequent to read the
// time-stamp counter on each (a read costs tens of nanoseconds on a
// virtualised host): one call in kSampledTimingPeriod is timed and counted
// kSampledTimingPeriod times, an unbiased estimate of the same total.
constexpr uint64_t kSampledTimingPeriod = 64;
inline bool TimeThisCall(uint64_t& calls) { return (++calls & (kSampledTimingPeriod - 1)) == 0; }

}  // namespace Util
