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
class Domain;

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
// The caches of the coherence protocols: counts of lines and bytes that
// must each be a power of two, and whose tag stores are built whole at
// start-up. Lines of a store kept by every store buffer (an L1, a prefetch
// store): the 64 buffers of the default grid hold 2^20 lines at this bound.
constexpr uint64_t kMaxPrivateCacheLines = uint64_t(1) << 14;
// Lines of a store the machine keeps once (an L2, a directory cache).
constexpr uint64_t kMaxSharedCacheLines = uint64_t(1) << 20;
// Bytes per line or block: one 4 KiB page. A grant of a line is followed by
// a data message per 16 bytes of it (255 at this bound).
constexpr uint64_t kMaxCacheLineSize = 4096;
// A cache's count: a power of two from 1 to bound; what says what the bound
// is for ("lines are built per store buffer").
void RequirePowerOfTwo(const Component* owner, const char* option, uint64_t value, uint64_t bound,
                       const std::string& what);
// A tag store of lines in sets of assoc ways: both powers of two, the lines
// at most bound, the ways at most the lines.
void RequireTagStore(const Component* owner, const char* linesOption, uint64_t lines, const char* assocOption,
                     uint64_t assoc, uint64_t bound, const std::string& what);
// Bounds of what the whole machine builds of one kind of part: the count
// each owner builds times the owners the grid has of that kind. Each keeps
// its parts below about 256 MB of the host and a few seconds of set-up:
// with every one reached at once a 32x32 machine takes 1.3 GB and 5
// seconds. The default 8x8 grid may take every bound per owner above (a
// 32x32 grid, with 16 times the owners, a sixteenth of it).
// Matching lines, or output ports, of all processing elements.
constexpr uint64_t kMaxElementPartsPerMachine = uint64_t(1) << 21;
// Buses of all domains.
constexpr uint64_t kMaxDomainPartsPerMachine = uint64_t(1) << 18;
// Buffers of the output ports of all network switches, per option; the
// same for the two output ports of every store buffer.
constexpr uint64_t kMaxSwitchBuffersPerMachine = uint64_t(1) << 19;
// Buffers of the switches' output ports toward their domains (one port per
// domain), per option: about 40 bytes each.
constexpr uint64_t kMaxDomainPortBuffersPerMachine = uint64_t(1) << 21;
// Lines (or blocks) of the caches of one kind (the L1 that every store
// buffer keeps: 2^14 lines each on the default grid; an L2), all together.
constexpr uint64_t kMaxCacheLinesPerMachine = uint64_t(1) << 20;
// Ports of one kind of the banks of the caches built on one cache option
// component, all banks of all those caches together.
constexpr uint64_t kMaxCachePortsPerMachine = uint64_t(1) << 22;
// Banks of the caches built on one cache option component, all together:
// about 2.3 KB each (the directory's L2, of 2 x (rows + cols) banks, stays
// below it on every grid).
constexpr uint64_t kMaxCacheBanksPerMachine = uint64_t(1) << 16;
// The clusters of the grid: each builds a network switch, a store buffer
// with its caches and coherence state, and its domains, about 35 KB of the
// host with one element and the smallest caches (2^15 such clusters take
// 1.2 GB and 8 seconds).
constexpr uint64_t kMaxClustersPerMachine = uint64_t(1) << 15;
// The domains of the grid, whatever the clusters' shape: each builds its
// buses and ports, and its cluster's switch a pair of ports for it, about
// 9 KB of the host beyond its elements (2^15 one-element domains take
// 0.45 GB in one cluster; with every bound at once 2^15 clusters of one
// domain of 2^3 elements take 2.6 GB and 11 seconds).
constexpr uint64_t kMaxDomainsPerMachine = uint64_t(1) << 15;
// The processing elements of the grid, whatever the clusters' shape: about
// 4.5 KB each (2^18 take 1.2 GB in few clusters, 1.7 GB in the default
// shape of 32 per cluster).
constexpr uint64_t kMaxElementsPerMachine = uint64_t(1) << 18;
// Refuses value (of option, on owner) when owners parts (the machine's
// elements, its store buffers, named by ownersName) that build perOwner
// parts each (named by partsName) would build more than bound in all.
void RequireMachineTotal(const Component* owner, const char* option, uint64_t value, uint64_t perOwner,
                         uint64_t owners, const char* ownersName, const char* partsName, uint64_t bound);

// The parts of the machine that each build a count of parts per option
// value, for the machine-wide totals that options note at declaration.
enum class MachinePart : unsigned { kProcessingElements, kDomains, kNetworkSwitches, kStoreBuffers };
constexpr unsigned kMachinePartKinds = 4;
// "processing elements", "domains", "network switches", "store buffers".
const char* MachinePartName(MachinePart part);

// A machine-wide total noted by an option's declaration (Declared::PerMachine)
// on its domain: each of the machine's parts of kind owners builds value
// parts named partsName; all of them together at most bound.
struct MachineTotal {
  const Component* owner;
  const std::string* option;
  uint64_t value;
  MachinePart owners;
  const char* partsName;
  uint64_t bound;
};
// Refuses, as RequireMachineTotal does, the first total noted on domain
// that the machine exceeds; counts[k] is how many parts of kind k it has.
void RequireMachineTotals(const Domain& domain, const uint64_t (&counts)[kMachinePartKinds]);

// The bounds of one declared whole number, written beside its declaration
// (Component::AddOption returns one), so that the option's name is written
// once: each check refuses at once, as the function of the same name above
// does; PerMachine notes a total that the machine checks once its grid is
// known. Each returns the same object, so that checks chain.
class Declared {
 public:
  Declared(const Component* owner, const std::string& option, uint64_t value)
      : owner(owner), option(&option), value(value) {}
  uint64_t Value() const { return value; }
  const Declared& AtMost(uint64_t limit, const std::string& why) const;
  const Declared& AtLeast(uint64_t least, const std::string& why) const;
  const Declared& NonZero() const;
  const Declared& Count(uint64_t bound) const;
  const Declared& ScheduleDelay() const;
  const Declared& ScheduleBound() const;
  const Declared& RouteDelay() const;
  const Declared& OutputPortBuffers() const;
  // Each part of kind owners builds Value() parts named partsName; the
  // machine's total of them is at most bound.
  const Declared& PerMachine(MachinePart owners, const char* partsName, uint64_t bound) const;

 private:
  const Component* owner;
  const std::string* option;
  uint64_t value;
};

// The buffers of a queued output port: at least one, at most
// kMaxPartsPerOwner.
void RequireOutputPortBuffers(const Component* owner, const char* option, uint64_t value);
// A count or a capacity that may not be 0: 0 would build or admit nothing
// (the run waits for ever).
void RequireNonZero(const Component* owner, const char* option, uint64_t value);
// A count or a capacity: at least 1, and at most bound.
void RequireCount(const Component* owner, const char* option, uint64_t value, uint64_t bound);

}  // namespace OptionLimits
