#pragma once
// What the wave-ordered memory asks of the simulator that runs it: the
// ordering options and the two histograms it feeds. The base simulator
// (SimpleSimulator) implements this interface beside its Domain and hands it
// to every memory interface it builds.
#include <cstdint>

class MemorySimulator {
 public:
  virtual ~MemorySimulator() {}

  // Options (defaults 10000, 10000000, true, 10000000, false).
  virtual uint64_t MaxOpenWaves() const = 0;
  virtual uint32_t WaveOrderedScanDepth() const = 0;
  virtual bool UseFrontierMemoryOrdering() const = 0;
  virtual uint32_t MaxMemoryOrderingQueues() const = 0;
  virtual bool IgnoreWaveOrdering() const = 0;

  // One sample of the histogram waveLength (the largest sequence number
  // reached in a finished wave) and of addressQueueLength (the requests still
  // waiting in an address queue after one of its stores completed).
  virtual void RecordWaveLength(uint64_t length) = 0;
  virtual void RecordAddressQueueLength(uint64_t length) = 0;
};
