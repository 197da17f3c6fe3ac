// The definitions of FunctionalMemoryInterface.h. glider's memory interface,
// one per application, a child of its store buffer.
#include "Trellis/Functional/FunctionalMemoryInterface.h"

#include "Trellis/Functional/FunctionalStoreBuffer.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// The statistics start at zero and storeBuffer starts null. The simulator sets storeBuffer right
// after construction, and both ReceiveMessage and HandleArrival assert that it is set.
FunctionalMemoryInterface::FunctionalMemoryInterface(Component* parent, SimpleSimulator::Application* app)
    : MemoryInterface(parent, app->simulator, "MemoryInterface"),
      processingLatencyHisto(TwoResolutionBuckets::Standard()),
      processingLatencyMean(0),
      processingLatencyMedian(0),
      storeBuffer(nullptr),
      application(app) {
  // Registers the three values by name so they are reported. The mean and median change only when
  // Compute runs.
  AddStat(&processingLatencyMedian, "processingLatencyMedian");
  AddStat(&processingLatencyMean, "processingLatencyMean");
  AddStat(&processingLatencyHisto, "processingLatencyHisto");
}

FunctionalMemoryInterface::~FunctionalMemoryInterface() {}

// Derives the mean and median from the histogram on each call, so they reflect only what
// processingLatencyHisto holds at that moment.
void FunctionalMemoryInterface::Compute() {
  processingLatencyMean = processingLatencyHisto.Mean();
  processingLatencyMedian = processingLatencyHisto.Median();
}

void FunctionalMemoryInterface::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(storeBuffer != nullptr);
  storeBuffer->ReceiveMessage(std::move(m));
}

void FunctionalMemoryInterface::Handle(RefCount::Reference<const TrellisMessage> message) { HandleArrival(*message); }

// TakeRequest may release requests onto readyRequests in wave order; the loop below hands every
// released request on before the call returns.
void FunctionalMemoryInterface::HandleArrival(const TrellisMessage& message) {
  TRELLIS_ASSERT(storeBuffer != nullptr);
  // The base checks that the message carries a memory request.
  TakeRequest(message);
  while (!readyRequests.empty()) {
    // The request leaves the queue before the store buffer performs it, so the queue never holds a
    // request that has already been handed over, even if performing it leads back into this
    // interface.
    RequestRef r = std::move(readyRequests.front());
    readyRequests.pop_front();
    storeBuffer->NotifyReadyRequest(std::move(r));
  }
  // With the FunctionalSimulator trace on, the interface's whole state is printed after every
  // arrival.
  if (SIM_IF_TRACE(FunctionalSimulator)) {
    std::string s;
    ToString(s);
    SimOutput::_Debug(true, __FILE__, __LINE__, "%s\n", s.c_str());
  }
}
