#pragma once
// The interface through which a memory interface hands the requests it has
// released to the component that performs them. The functional and detailed
// store buffers derive from it (through SimpleStoreBuffer) and decide when a
// released request is performed and how its answers travel.
#include <string>

#include "Trellis/Dataflow/TrellisMemoryRequest.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Reference.h"

class MemoryInterface;

class AbstractStoreBuffer : public TrellisNetworkedComponent {
 public:
  // Component classes of every store buffer: 9 (memory components, shared
  // with the memory interfaces), then 1 (its own id).
  static constexpr unsigned kMemoryComponentClass = 9;
  static constexpr unsigned kStoreBufferClass = 1;

  AbstractStoreBuffer(Component* parent, const std::string& name);
  ~AbstractStoreBuffer() override;

  // One request that the memory interface has released.
  virtual void NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) = 0;
  virtual void Reset() = 0;
  // The memory interface resets its ordering state; nothing to do here.
  virtual void InterfaceReset(MemoryInterface* memoryInterface);
};
