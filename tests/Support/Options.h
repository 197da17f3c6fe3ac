#pragma once
// Option sets for the test machines: a plain set of (key, value) pairs, and
// the set that the program entry hands a simulator (the command line, USER
// and PWD facts first, then the options).
#include <string>
#include <utility>
#include <vector>

#include "Util/OptionSet.h"

namespace testsupport {

typedef std::vector<std::pair<std::string, std::string>> OptionPairs;

// The command line that the entry facts carry unless a test names another.
extern const char* const kTestCommandLine;

// The pairs as they stand, in order.
OptionSet MakeOptions(const OptionPairs& pairs = {});

// "_COMMAND_LINE" (commandLine), "USER" ("tester"), "PWD" ("/somewhere"),
// then every pair with keyPrefix before its key: by default the pairs are
// given without the option's hyphen ({"sim/x", "1"} is "-sim/x 1"); a test
// that spells the hyphen passes "" as the prefix.
OptionSet EntryOptions(const OptionPairs& pairs = {}, const std::string& commandLine = kTestCommandLine,
                       const std::string& keyPrefix = "-");

// Holds the option set of a simulator that takes it by reference: a base
// class listed before the simulator's, so that the set outlives it.
struct HeldOptions {
  HeldOptions() = default;
  explicit HeldOptions(OptionSet options) : heldOptions(std::move(options)) {}
  OptionSet heldOptions;
};

}  // namespace testsupport
