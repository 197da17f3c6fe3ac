#pragma once
// The recording simulator with osprey's processing element's interface to
// its simulator: the root of a rig of osprey's elements. Its instances are
// osprey's, held by the uncached element as osprey makes them.
#include <string>

#include "Util/OptionSet.h"
#include "tests/Support/OspreyPERecorder.h"
#include "tests/Support/RecordingSimulator.h"

namespace testsupport {

class RecordingPESimulator : public RecordingSimulator, public OspreyPERecorder {
 public:
  explicit RecordingPESimulator(const OptionSet& options = OptionSet(), const std::string& name = "sim");
  ~RecordingPESimulator() override;

  InstructionState* NewInstructionState(Instruction* inst, long instanceNumber) override;
};

}  // namespace testsupport
