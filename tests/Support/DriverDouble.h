#pragma once
// The base simulator as a test double: SimpleSimulator on an option set of
// the test's (the program entry's set, see EntryOptions), named "sim", its
// machine hooks doing nothing but counting the store buffers' resets. Rigs
// that need the real base (its applications, loading, run loop, instance
// look-ups) derive from it and build what their tests need.
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/OptionSet.h"

namespace testsupport {

class DriverDouble : public SimpleSimulator {
 public:
  explicit DriverDouble(OptionSet options);
  ~DriverDouble() override;

  void ResetStoreBuffers() override { storeBufferResets++; }

  int storeBufferResets = 0;
};

}  // namespace testsupport
