/*
 * Finds the build and source trees from the environment, falling back to a compiled-in build path.
 * It also reads option values out of the README's markdown table, scanning its rows for the first
 * one that documents a given option.
 */
#include "tests/Support/Fixtures.h"

#include <cstdlib>
#include <fstream>
#include <regex>

namespace testsupport {

std::string BinaryDir() {
  const char* d = std::getenv("TRELLIS_BINARY_DIR");
  // The environment variable takes precedence, so tests can run against a build directory other
  // than the configured one.
  return d == nullptr ? std::string(TRELLIS_BINARY_DIR_PATH) : std::string(d);
}

std::string FixturePath(const std::string& name) { return BinaryDir() + "/fixtures/" + name; }

std::string SourceDir() {
  const char* d = std::getenv("TRELLIS_SOURCE_DIR");
  return d == nullptr ? std::string() : std::string(d);
}

std::vector<std::string> ReadmeChoices(const std::string& option) {
  std::ifstream readme(SourceDir() + "/README.md");
  // The trailing blank keeps "-sim/x" from matching a row for "`-sim/xy P`".
  const std::string key = "`" + option + " ";
  std::string line;
  std::vector<std::string> choices;
  while (std::getline(readme, line)) {
    // Only table rows, which begin with "| ", are considered.
    if (line.rfind("| ", 0) != 0) continue;
    // The search starts at 1 to skip the row's leading bar; the bar it finds ends the first cell.
    const std::size_t second = line.find('|', 1);
    if (second == std::string::npos || line.substr(0, second).find(key) == std::string::npos) continue;
    // The second cell: the values, each in backquotes.
    const std::string cell = line.substr(second + 1);
    // Static, so the pattern is compiled only once across calls.
    static const std::regex word("`([^`]+)`");
    for (std::sregex_iterator it(cell.begin(), cell.end(), word), end; it != end; ++it)
      choices.push_back((*it)[1].str());
    // Only the first matching row is used.
    break;
  }
  return choices;
}

}  // namespace testsupport
