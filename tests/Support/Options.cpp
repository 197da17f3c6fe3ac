/*
 * Builds the option sets for test simulators: a plain set taken from pairs, and an entry-style set
 * with the entry's facts first and prefixed option keys after.
 */
#include "tests/Support/Options.h"

namespace testsupport {

const char* const kTestCommandLine = "test command line";

OptionSet MakeOptions(const OptionPairs& pairs) {
  OptionSet o;
  for (const auto& p : pairs) o.AddOption(p.first, p.second);
  return o;
}

OptionSet EntryOptions(const OptionPairs& pairs, const std::string& commandLine, const std::string& keyPrefix) {
  OptionSet o;
  // The entry facts are added before any pair, matching the order the header describes for the
  // program entry.
  o.AddOption("_COMMAND_LINE", commandLine);
  o.AddOption("USER", "tester");
  o.AddOption("PWD", "/somewhere");
  for (const auto& p : pairs) o.AddOption(keyPrefix + p.first, p.second);
  return o;
}

}  // namespace testsupport
