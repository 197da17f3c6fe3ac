#pragma once
// The root of a rig's component tree: a plain domain that answers what the
// dataflow core and osprey's processing element ask of a simulator, and
// records the messages handed to it (the test-support library's recording
// simulator).
#include <string>
#include <utility>
#include <vector>

#include "Util/OptionSet.h"
#include "tests/Support/RecordingPESimulator.h"

class OspreySubstrate;

namespace ospreyrig {

typedef std::vector<std::pair<std::string, std::string>> OptionList;

// An option set from (key, value) pairs, keys with their hyphen
// ("-sim/domain/peBusCount").
OptionSet MakeOptions(const OptionList& options);

// The test-support library's recording simulator with the element's
// interface, answering the machine's facts from the rig's real substrate,
// domains and clusters.
class RigSimulator : public testsupport::RecordingPESimulator {
 public:
  explicit RigSimulator(const OptionList& options = {}, const std::string& name = "sim");
  ~RigSimulator() override;

  // ---- OspreyPESimulator: the machine's facts ----
  // The substrate's uncached element (none before the rig sets substrate).
  OspreyProcessingElement* UncachedElement() override;
  // The element's domain's cluster.
  Component* ClusterOf(OspreyProcessingElement* element) override;
  // Recorded, and handed to the element's domain.
  void RecordExecutionConflict(OspreyProcessingElement* element) override;
  void CountDomainInstructionExecuted(OspreyProcessingElement* element) override;

  // What the simulator's InjectMessage would have re-injected (the rig points
  // the uncached element here).
  void InjectMessage(const TrellisMessageConstRef& m) { injected.push_back(m); }

  OspreySubstrate* substrate;
  // The option magicDataRouting, and the messages made ready for sending and
  // handed to the magic memory road: the recorder's magicData, resets and
  // magicMemoryMessages under the rig's names.
  bool& magicDataRouting = magicData;
  std::vector<TrellisMessageConstRef>& resetForSend = resets;
  std::vector<TrellisMessageConstRef> injected;
};

}  // namespace ospreyrig
