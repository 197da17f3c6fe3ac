#pragma once
// Where the tests find what the build made: the build directory (the
// environment's TRELLIS_BINARY_DIR when it is set, else the directory this
// tree was configured in) and the assembled fixtures below it.
#include <string>

namespace testsupport {

std::string BinaryDir();
// BinaryDir() + "/fixtures/" + name.
std::string FixturePath(const std::string& name);

}  // namespace testsupport
