#pragma once
// A small simulator for the memory tests: a domain that supplies the
// ordering options and records the histogram samples, a memory interface
// that records finished waves, and builders for requests and messages.
#include <string>
#include <utility>
#include <vector>

#include "Core/Domain.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "Trellis/Memory/MemorySimulator.h"
#include "Util/OptionSet.h"

namespace memtest {

struct OptionsHolder {
  OptionSet heldOptions;
};

class TestSimulator : private OptionsHolder, public Domain, public MemorySimulator {
 public:
  TestSimulator() : OptionsHolder(), Domain(heldOptions, "sim") {}

  uint64_t MaxOpenWaves() const override { return maxOpenWaves; }
  uint32_t WaveOrderedScanDepth() const override { return scanDepth; }
  bool UseFrontierMemoryOrdering() const override { return useFrontiers; }
  uint32_t MaxMemoryOrderingQueues() const override { return maxQueues; }
  bool IgnoreWaveOrdering() const override { return ignoreOrdering; }
  void RecordWaveLength(uint64_t v) override { waveLengths.push_back(v); }
  void RecordAddressQueueLength(uint64_t v) override { queueLengths.push_back(v); }

  uint64_t maxOpenWaves = 10000;
  uint32_t scanDepth = 10000000;
  bool useFrontiers = true;
  uint32_t maxQueues = 10000000;
  bool ignoreOrdering = false;
  std::vector<uint64_t> waveLengths;
  std::vector<uint64_t> queueLengths;
};

class RecordingInterface : public MemoryInterface {
 public:
  RecordingInterface(TestSimulator* sim) : MemoryInterface(sim, sim, "MemoryInterface") {}
  void FinishWave(ThreadID thread, Wave wave) override { finished.emplace_back(thread, wave); }
  std::vector<std::pair<ThreadID, Wave>> finished;
};

// The message that carries a request to the interface (as the simulator's
// message factory makes it: latency counted).
inline TrellisMessage::ConstRef Wrap(TrellisValue::ConstRef value, TrellisNetworkedComponent* to) {
  TrellisMessage* m = new TrellisMessage(value, OutputAddress(nullptr, 0), InputAddress(to, 0));
  m->metaData.latencyCounted = true;
  return TrellisMessage::ConstRef(m);
}

// A short label of a request: its kind letter, wave and link.cur.
std::string Label(const TrellisMemoryRequest& r);

}  // namespace memtest
