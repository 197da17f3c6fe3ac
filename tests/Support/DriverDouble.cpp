/*
 * Builds the base simulator double, named "sim", on the test's options.
 */
#include "tests/Support/DriverDouble.h"

namespace testsupport {

DriverDouble::DriverDouble(OptionSet options) : SimpleSimulator(options, "sim") {}

DriverDouble::~DriverDouble() {}

}  // namespace testsupport
