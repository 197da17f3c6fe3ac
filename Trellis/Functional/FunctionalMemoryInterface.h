#pragma once
// glider's memory interface, one per application, a child of its store
// buffer: it orders the application's requests by wave (the shared logic)
// and hands every released request to the store buffer at once, each
// performed and answered before the next.
#include <map>

#include "Core/BasicHistogram.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Types.h"

class FunctionalStoreBuffer;

class FunctionalMemoryInterface : public MemoryInterface {
 public:
  typedef BasicHistogram<uint64_t, TwoResolutionBuckets> Histogram;

  FunctionalMemoryInterface(Component* parent, SimpleSimulator::Application* application);
  ~FunctionalMemoryInterface() override;

  void Compute() override;
  // Passes the message to the store buffer.
  void ReceiveMessage(MessageConstRef m) override;
  using MemoryInterface::Handle;
  void Handle(RefCount::Reference<const TrellisMessage> message) override;
  // What Handle does, for a message that the caller holds.
  void HandleArrival(const TrellisMessage& message);

  // Kept for per-request latency; nothing fills them in this model.
  std::map<RefCount::Reference<const TrellisMemoryRequest>, Cycle> arrivalTimes;
  Histogram processingLatencyHisto;
  float processingLatencyMean;
  Counter processingLatencyMedian;
  FunctionalStoreBuffer* storeBuffer;
  SimpleSimulator::Application* application;
};
