// The definitions of OptionLimits.h. Option values that no run could use end
// the run at start-up, before anything is simulated.
#include "Core/OptionLimits.h"

#include <cstdio>
#include <cstdlib>

#include "Core/Component.h"
#include "Core/Domain.h"
#include "Util/SimOutput.h"

namespace OptionLimits {

// Builds the key the user typed. For example, an owner whose full name is "a.b" and the option
// "size" give "-a.b/size".
std::string Key(const Component* owner, const std::string& option) { return "-" + owner->FullName() + "/" + option; }

// Flushing every open output stream before exit(1) ensures that output still buffered, including
// this error line, is written before the process ends.
void Refuse(const std::string& key, unsigned long long value, const std::string& why) {
  SimOutput::PrintError("Illegal value %llu for option %s: %s\n", value, key.c_str(), why.c_str());
  std::fflush(nullptr);
  std::exit(1);
}

void RequireAtMost(const Component* owner, const char* option, uint64_t value, uint64_t limit,
                   const std::string& why) {
  // The test is strict, so a value equal to limit passes.
  if (value > limit) Refuse(Key(owner, option), value, why);
}

void RequireAtLeast(const Component* owner, const char* option, uint64_t value, uint64_t least,
                    const std::string& why) {
  if (value < least) Refuse(Key(owner, option), value, why);
}

namespace {
// Only an owner that has a domain gets its delay noted. Without a domain the bound has still been
// checked, but no no-progress watch hears of the delay.
void NoteDelay(const Component* owner, const char* option, uint64_t value) {
  if (Domain* d = owner->GetDomain()) d->NoteConfiguredDelay(Key(owner, option), value);
}
}  // namespace

// The bound is checked first. An illegal value exits the process before it is noted, so the domain
// only ever sees delays that passed.
void RequireScheduleDelay(const Component* owner, const char* option, uint64_t value) {
  RequireScheduleBound(owner, option, value);
  NoteDelay(owner, option, value);
}

void RequireScheduleBound(const Component* owner, const char* option, uint64_t value) {
  // kMaxScheduleDelay is 2^31 - 1, so 2147483647 passes and 2147483648 is refused, which matches
  // the message.
  RequireAtMost(owner, option, value, kMaxScheduleDelay, "a delay must be below 2147483648 cycles");
}

void RequireRouteDelay(const Component* owner, const char* option, uint64_t value) {
  // The limit is inclusive: 1048576 passes and 1048577 is refused.
  RequireAtMost(owner, option, value, kMaxRouteDelay, "a route delay must be at most 1048576 cycles");
  NoteDelay(owner, option, value);
}

void RequireNonZero(const Component* owner, const char* option, uint64_t value) {
  if (value == 0) Refuse(Key(owner, option), value, "a count or capacity of 0 never lets anything through");
}

// Zero is refused with the non-zero message before the bound is looked at, so the user sees why 0
// fails rather than an "at most" line.
void RequireCount(const Component* owner, const char* option, uint64_t value, uint64_t bound) {
  RequireNonZero(owner, option, value);
  RequireAtMost(owner, option, value, bound, "at most " + std::to_string(bound) + " are built or taken");
}

void RequirePowerOfTwo(const Component* owner, const char* option, uint64_t value, uint64_t bound,
                       const std::string& what) {
  // value & (value - 1) clears the lowest set bit, so it is 0 only for a single set bit: 8 & 7 is
  // 0, but 12 & 11 is 8. Zero needs its own test, because 0 & (0 - 1) is also 0.
  if (value == 0 || (value & (value - 1)) != 0)
    Refuse(Key(owner, option), value,
           "(1u << i) == count fails: the count must be a power of two from 1 to " + std::to_string(bound));
  RequireAtMost(owner, option, value, bound, "at most " + std::to_string(bound) + " " + what);
}

void RequireTagStore(const Component* owner, const char* linesOption, uint64_t lines, const char* assocOption,
                     uint64_t assoc, uint64_t bound, const std::string& what) {
  RequirePowerOfTwo(owner, linesOption, lines, bound, what);
  RequirePowerOfTwo(owner, assocOption, assoc, bound, what);
  if (assoc > lines)
    Refuse(Key(owner, assocOption), assoc, std::string(assocOption) + " <= " + linesOption + " fails");
}

void RequireMachineTotal(const Component* owner, const char* option, uint64_t value, uint64_t perOwner,
                         uint64_t owners, const char* ownersName, const char* partsName, uint64_t bound) {
  uint64_t total;
  // An overflowing product saturates to UINT64_MAX, and the message then reads "more than 2^64".
  // For example, perOwner 1024 times owners 4096 is 4194304, which is compared against bound.
  if (__builtin_mul_overflow(perOwner, owners, &total)) total = UINT64_MAX;
  if (total <= bound) return;
  Refuse(Key(owner, option), value,
         "the machine's " + std::to_string(owners) + " " + ownersName + " would build " + std::to_string(perOwner) +
             " " + partsName + " each, " + (total == UINT64_MAX ? std::string("more than 2^64") : std::to_string(total)) +
             " in all; at most " + std::to_string(bound) + " fit the host");
}

void RequireOutputPortBuffers(const Component* owner, const char* option, uint64_t value) {
  // Zero gets a message about ports, not RequireNonZero's general one, before the upper bound of
  // 1024 is checked.
  if (value == 0) Refuse(Key(owner, option), value, "a queued output port needs at least one buffer");
  RequireAtMost(owner, option, value, kMaxPartsPerOwner, "at most 1024 are built per port");
}

const char* MachinePartName(MachinePart part) {
  static const char* const kNames[kMachinePartKinds] = {"processing elements", "domains", "network switches",
                                                        "store buffers"};
  // The names are indexed by the enum's value, so their order must follow MachinePart's.
  return kNames[static_cast<unsigned>(part)];
}

void RequireMachineTotals(const Domain& domain, const uint64_t (&counts)[kMachinePartKinds]) {
  // Each noted total uses its value as the count per owner, and counts for the owners' kind.
  // Refuse exits the process, so only the first total that is exceeded is reported.
  for (const MachineTotal& t : domain.MachineTotals())
    RequireMachineTotal(t.owner, t.option->c_str(), t.value, t.value, counts[static_cast<unsigned>(t.owners)],
                        MachinePartName(t.owners), t.partsName, t.bound);
}

// Each check forwards to the free function of the same name with the stored option name, then
// returns *this for chaining. The stored pointer refers to the string given to the constructor, so
// that string must outlive the Declared.
const Declared& Declared::AtMost(uint64_t limit, const std::string& why) const {
  RequireAtMost(owner, option->c_str(), value, limit, why);
  return *this;
}

const Declared& Declared::AtLeast(uint64_t least, const std::string& why) const {
  RequireAtLeast(owner, option->c_str(), value, least, why);
  return *this;
}

const Declared& Declared::NonZero() const {
  RequireNonZero(owner, option->c_str(), value);
  return *this;
}

const Declared& Declared::Count(uint64_t bound) const {
  RequireCount(owner, option->c_str(), value, bound);
  return *this;
}

const Declared& Declared::ScheduleDelay() const {
  RequireScheduleDelay(owner, option->c_str(), value);
  return *this;
}

const Declared& Declared::ScheduleBound() const {
  RequireScheduleBound(owner, option->c_str(), value);
  return *this;
}

const Declared& Declared::RouteDelay() const {
  RequireRouteDelay(owner, option->c_str(), value);
  return *this;
}

const Declared& Declared::OutputPortBuffers() const {
  RequireOutputPortBuffers(owner, option->c_str(), value);
  return *this;
}

const Declared& Declared::PerMachine(MachinePart owners, const char* partsName, uint64_t bound) const {
  // Nothing is checked here. The total is only noted, and RequireMachineTotals checks it once the
  // part counts are known. If the owner has no domain, the total is never noted and so never
  // checked.
  if (Domain* d = owner->GetDomain()) d->NoteMachineTotal(MachineTotal{owner, option, value, owners, partsName, bound});
  return *this;
}

}  // namespace OptionLimits
