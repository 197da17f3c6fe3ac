#pragma once
// Where the tests find what the build made: the build directory (the
// environment's TRELLIS_BINARY_DIR when it is set, else the directory this
// tree was configured in) and the assembled fixtures below it; the source
// tree, and what the README documents.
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
// backquoted words of the row whose first cell begins with `option` and a
// blank (the option's key, e.g. "-sim/coherence/protocol"), in their order;
// empty when no row has it or the README cannot be read.
std::vector<std::string> ReadmeChoices(const std::string& option);

}  // namespace testsupport
