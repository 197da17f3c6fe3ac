#pragma once
// What osprey's memory system (store buffers, memory interfaces, coherence
// protocols) asks of the simulator that builds it. The detailed simulator
// implements this beside its base simulator; the store buffers, memory
// interfaces and coherence controllers keep a pointer to it.
//
// The substrate is reached through the simulator (StoreBufferOfElement), so
// that the memory system depends on no concrete machine class; the cluster is
// only the parent and the output destination of its store buffer; the
// interconnect is the networked component's orb, whose ReceiveMessage takes
// the trivial protocol's grants.
#include <cstdint>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/Location.h"

class AbstractProcessingElement;
class Component;
class OspreyStoreBuffer;
class SimpleSimulator;

class OspreyMemorySimulator {
 public:
  virtual ~OspreyMemorySimulator() {}

  // The same simulator as the base simulator: its applications, its option
  // fastLoads and statistic fastLoadsExecuted, its NewMessage and its
  // maxOpenWaves. Never null.
  virtual SimpleSimulator* MemoryBaseSimulator() = 0;

  // Lets the interconnect stamp the message again for sending (source and
  // destination locations, fixed cluster locations included) and make its
  // destination and source instructions resident. Called on every attempt.
  virtual void ResetMessageForSend(const TrellisMessageConstRef& message) = 0;
  // Every receiver reports each message it takes (latency statistics).
  virtual void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) = 0;

  // Option magicMemoryRouting: replies skip the network and go straight to
  // the processing element through MagicDeliver.
  virtual bool MagicMemoryRouting() const = 0;
  // Hands a reply to the element's MagicReceive, outside the network. The
  // element is the destination (component class 3) or the current element of
  // the destination instance (class 2); it must be an osprey element.
  virtual void MagicDeliver(AbstractProcessingElement* element, const TrellisMessageConstRef& message) = 0;

  // The bound on open store buffers: boundStoreBuffers (0: no bound) and the
  // machine-wide count openStoreBuffers (also a statistic of the simulator),
  // which the store buffers raise and lower.
  virtual uint32_t BoundStoreBuffers() const = 0;
  virtual uint64_t& OpenStoreBuffers() = 0;

  // The store buffer of the cluster that holds a processing-element location:
  // the substrate converts the location to its cluster's store-buffer
  // location and returns the store buffer there. A substrate that is not
  // osprey's ends the run (fatal assertion).
  virtual OspreyStoreBuffer* StoreBufferOfElement(const Location& elementLocation) = 0;
};
