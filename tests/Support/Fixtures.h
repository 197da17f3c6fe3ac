#pragma once
// Where the tests find what the build made: the build directory (the
// environment's TRELLIS_BINARY_DIR when it is set, else the directory this
// tree was configured in) and the assembled fixtures below it; the source
// tree, and what the README documents.
#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

std::string BinaryDir();
// BinaryDir() + "/fixtures/" + name.
std::string FixturePath(const std::string& name);
// The source tree: the environment's TRELLIS_SOURCE_DIR, which ctest sets
// for every unit test (empty when it is not set, and nothing is found).
std::string SourceDir();
// The values the README's table of options lists for one option: the
// backquoted words of the second cell of the row whose first cell holds
// `option` and a blank in backquotes (the option's key and its value's
// name, e.g. "`-sim/coherence/protocol P`"), in their order; empty when no
// row has it or the README cannot be read.
std::vector<std::string> ReadmeChoices(const std::string& option);

// The names of a table's rows (each row's `name`), in table order.
template <class Row>
std::vector<std::string> RowNames(const Row* rows, std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back(rows[i].name);
  return names;
}

}  // namespace testsupport
