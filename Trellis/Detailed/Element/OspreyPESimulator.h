#pragma once
// What osprey's processing element asks of the simulator that runs it,
// besides the dataflow core's DataflowSimulator. OspreySimulator implements
// it; the element's tests use a double. The element finds it by converting
// its simulator (the DataflowSimulator it was given) at run time, so the
// simulator must derive from both interfaces.
//
// It also carries what the element needs of its domain, its cluster and the
// memory system, so that the element's library stands on the core alone.
#include <cstdint>

#include "Trellis/Dataflow/TrellisMessage.h"
#include "Util/Location.h"

class Component;
class OspreyProcessingElement;

class OspreyPESimulator {
 public:
  // The outcome of one execution in the instruction store of its element.
  enum TrellisOutcome { TrellisHit = 0, CompulsoryTrellisMiss = 1, CapacityTrellisMiss = 2 };

  virtual ~OspreyPESimulator() {}

  // ---- Options ------------------------------------------------------------
  // "magicDataRouting": data tokens go straight to the element that holds
  // their consumer.
  virtual bool MagicDataRouting() const = 0;
  // "magicMemoryRouting": memory requests go straight to a store buffer.
  virtual bool MagicMemoryRouting() const = 0;

  // ---- Statistics the element raises ---------------------------------------
  // TrellisHit adds one to trellisHits; a miss adds one to
  // compulsoryTrellisMisses or capacityTrellisMisses and one to
  // trellisMisses.
  virtual void RecordTrellisOutcome(TrellisOutcome outcome) = 0;
  // One executed thread-coordinate instruction: openStoreBuffers + 1.
  virtual void RecordOpenStoreBuffer() = 0;

  // ---- Messages -------------------------------------------------------------
  // The message has reached its final receiver (its latency statistics).
  virtual void RecordMessageDelivery(const TrellisMessageConstRef& message, Component* receiver) = 0;
  // The message is about to be offered (again) to the network: both ends
  // are made resident, its locations and send cycle stamped.
  virtual void ResetMessageForSend(const TrellisMessageConstRef& message) = 0;
  // The magic memory road: the message's destination must be an osprey
  // memory interface (an assertion otherwise); the store buffer that the
  // interface chooses for the request as if it came from `from`
  // (GetStoreBuffer(value, value's tag, from)) takes the message at once
  // (its MagicReceive).
  virtual void MagicMemoryReceive(const TrellisMessageConstRef& message, const Location& from) = 0;

  // ---- The machine ----------------------------------------------------------
  // The holder of every instance not placed on a grid element (the
  // substrate's uncached processing element).
  virtual OspreyProcessingElement* UncachedElement() = 0;
  // The cluster that takes every message the element sends (its domain's
  // cluster).
  virtual Component* ClusterOf(OspreyProcessingElement* element) = 0;
  // One execution conflict in the element's domain (this cycle's count).
  virtual void RecordExecutionConflict(OspreyProcessingElement* element) = 0;
  // One executed instruction in the element's domain (its
  // visInstructionsExecuted).
  virtual void CountDomainInstructionExecuted(OspreyProcessingElement* element) = 0;
};
