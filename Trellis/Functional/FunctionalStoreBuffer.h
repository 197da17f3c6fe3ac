#pragma once
// glider's store buffer, one per application. A memory request delivered to
// it goes to the application's memory interface at once (or, with the
// simulator's slowStoreBuffer, at the start of the next cycle); every request
// that the interface releases is performed at once and its answers are
// handed to the interconnect.
#include <list>
#include <string>

#include "Trellis/Driver/SimpleStoreBuffer.h"

class FunctionalMemoryInterface;
class MemoryInterface;

class FunctionalStoreBuffer : public SimpleStoreBuffer {
 public:
  FunctionalStoreBuffer(Component* parent, const std::string& name);
  ~FunctionalStoreBuffer() override;

  void SetInterface(MemoryInterface* memoryInterface);

  void ReceiveMessage(MessageConstRef m) override;
  bool DoStartCycle() override;
  bool DoReceive(MessageVector* pending) override;
  void NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) override;
  // Nothing to reset: the store buffer holds nothing between requests.
  void Reset() override;

  // With slowStoreBuffer: the requests received this cycle, in arrival order.
  std::list<TrellisMessageConstRef> messages;
  MemoryInterface* interface;

 private:
  // The interface when it is exactly glider's own, whose arrivals are
  // handled without converting the message's handle.
  FunctionalMemoryInterface* functionalInterface;
  // The answers of the request being performed, reused from request to
  // request (a nested request uses a list of its own).
  MessageList replies;
  bool replying;
};
