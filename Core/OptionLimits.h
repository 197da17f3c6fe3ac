#pragma once
// Option values that no run could use end the run at start-up, before
// anything is simulated: one line on the error channel, "Illegal value V for
// option KEY: WHY", and exit status 1. The key is the one the user typed
// (a hyphen and the declaring component's full name, "/", the option name),
// and the value is the one the option holds (an option file's -5 for an
// unsigned option therefore shows as the number it wrapped to).
#include <cstdint>
#include <string>

class Component;

namespace OptionLimits {

// The domain schedules with a signed 32-bit delay: 2^31 cycles or more wrap.
constexpr uint64_t kMaxScheduleDelay = (uint64_t(1) << 31) - 1;
// A cluster books every hop of a route on calendars that grow with the
// route's delay: above 2^20 cycles they would take memory in proportion.
constexpr uint64_t kMaxRouteDelay = uint64_t(1) << 20;

// "-" + the owner's full name + "/" + option.
std::string Key(const Component* owner, const std::string& option);

[[noreturn]] void Refuse(const std::string& key, unsigned long long value, const std::string& why);

// Refuses value when it is above limit; why says what the limit is for.
void RequireAtMost(const Component* owner, const char* option, uint64_t value, uint64_t limit,
                   const std::string& why);
// Refuses value when it is below least.
void RequireAtLeast(const Component* owner, const char* option, uint64_t value, uint64_t least,
                    const std::string& why);
// A delay or latency that the domain schedules: below 2^31 cycles. The
// value is noted on the owner's domain, whose no-progress watches warn at
// start-up of a delay longer than their window.
void RequireScheduleDelay(const Component* owner, const char* option, uint64_t value);
// A bound in cycles that the domain schedules but that nothing waits out (a
// watchdog's): below 2^31 cycles, and not noted.
void RequireScheduleBound(const Component* owner, const char* option, uint64_t value);
// The delay of a cluster's route class: at most 2^20 cycles; noted as above.
void RequireRouteDelay(const Component* owner, const char* option, uint64_t value);

// Bounds of the counts and capacities that the machine builds parts from
// or waits on; far above any configuration, low enough that the parts
// they size fit the host (the option's declaration says which applies).
// Objects built per element, bank or port (ports, buses, lines).
constexpr uint64_t kMaxPartsPerOwner = 1024;
// A per-cycle limit or a queue length: nothing is built from it.
constexpr uint64_t kMaxPerCycleOrQueue = uint64_t(1) << 20;
// No bound beyond the option's 32 bits.
constexpr uint64_t kNoCountBound = 0xFFFFFFFFu;
// A count or a capacity that may not be 0: 0 would build or admit nothing
// (the run waits for ever).
void RequireNonZero(const Component* owner, const char* option, uint64_t value);
// A count or a capacity: at least 1, and at most bound.
void RequireCount(const Component* owner, const char* option, uint64_t value, uint64_t bound);

}  // namespace OptionLimits
