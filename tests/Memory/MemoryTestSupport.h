#pragma once
// A small simulator for the memory tests: the test-support library's
// recording simulator (it supplies the ordering options and records the
// histogram samples), a memory interface that records finished waves, and
// builders for requests and messages.
#include <string>
#include <utility>
#include <vector>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Trellis/Memory/MemoryRequests.h"
#include "tests/Support/RecordingSimulator.h"

namespace memtest {

// The ordering options and the histogram samples: the recording
// simulator's fields (maxOpenWaves, scanDepth, useFrontiers, maxQueues,
// ignoreOrdering; waveLengths, queueLengths).
typedef testsupport::RecordingSimulator TestSimulator;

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
