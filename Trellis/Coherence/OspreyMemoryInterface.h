#pragma once
// The memory interface of one application of osprey's machine. It binds
// every (thread, wave) to one store buffer: the one of the cluster where the
// wave's first ordered request is routed from (a new thread's first wave:
// the store buffer that created it), until the wave finishes. Unordered
// loads and stores go to the store buffer of their requester's cluster, and
// so does a thread creation whose wave has finished before it is handled. A
// request handed to it directly (magic routing) whose wave is beyond its
// thread's allowedWave is refused; its sender offers it again.
//
// Built by the simulator (BuildStoreBuffer) as the child "MemoryInterface"
// of the simulator.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Trellis/Driver/SimpleSimulator.h"
#include "Trellis/Memory/MemoryInterface.h"

class OspreyMemorySimulator;
class OspreyStoreBuffer;

class OspreyMemoryInterface : public MemoryInterface {
 public:
  typedef std::pair<int32_t, int32_t> WaveKey;  // (thread, wave)

  OspreyMemoryInterface(OspreyMemorySimulator* simulator, SimpleSimulator::Application* application,
                        const std::string& name = "MemoryInterface");
  ~OspreyMemoryInterface() override;

  // Passes the (buffered) message to the store buffer that takes it, or
  // refuses it when its wave is beyond its thread's allowedWave.
  void ReceiveMessage(MessageConstRef message) override;
  // The location of the store buffer that will take the message; binds the
  // request's wave on first use.
  Location GetLocation(const TrellisMessageConstRef& message) override;
  using MemoryInterface::GetLocation;
  // One more wave of the thread may open; the wave's binding goes.
  void FinishWave(ThreadID thread, Wave wave) override;
  using MemoryInterface::Handle;
  // Records the performing store buffer on the request, orders it and hands
  // every released request to its store buffer's NotifyReadyRequest.
  void Handle(RefCount::Reference<const TrellisMessage> message) override;

  OspreyStoreBuffer* GetStoreBuffer(const RefCount::Reference<const TrellisValue>& value, const ValueTag& tag,
                                    const Location& location);
  void SetStoreBufferForWave(long thread, long wave, OspreyStoreBuffer* storeBuffer);
  OspreyStoreBuffer* GetDstStoreBuffer(MessageConstRef message);

  // allowedWave of the thread set to maxOpenWaves, at most 2147483647 (the
  // base keeps only 32 bits of it).
  void OpenThread(ThreadID thread);
  // The maxOpenWaves option as a wave number, at most 2147483647.
  int32_t MaxAllowedWave() const;

  // Changed only by GetStoreBuffer, SetStoreBufferForWave and FinishWave
  // (the binding found last is kept beside it).
  std::map<WaveKey, OspreyStoreBuffer*> locationMap;
  SimpleSimulator::Application* application;

 private:
  OspreyStoreBuffer* StoreBufferAt(const Location& location);
  // The store buffer of a request whose wave is not bound: an unordered one
  // or a thread creation, which go to their requester's cluster without
  // reading or making a binding; any other kind is a fault.
  OspreyStoreBuffer* UnboundStoreBuffer(const TrellisMessageConstRef& message);
  // The store buffer bound to the wave, or null. The requests of one wave
  // come in runs, so the binding found last is kept and asked first.
  OspreyStoreBuffer* BoundStoreBuffer(const WaveKey& key) {
    if (boundBuffer != nullptr && key == boundKey) return boundBuffer;
    auto bound = locationMap.find(key);
    if (bound == locationMap.end()) return nullptr;
    boundKey = key;
    return boundBuffer = bound->second;
  }

  WaveKey boundKey;
  OspreyStoreBuffer* boundBuffer = nullptr;
  OspreyMemorySimulator* ospreySimulator;
};
