#include "tests/Support/Fixtures.h"

#include <cstdlib>

namespace testsupport {

std::string BinaryDir() {
  const char* d = std::getenv("TRELLIS_BINARY_DIR");
  return d == nullptr ? std::string(TRELLIS_BINARY_DIR_PATH) : std::string(d);
}

std::string FixturePath(const std::string& name) { return BinaryDir() + "/fixtures/" + name; }

}  // namespace testsupport
