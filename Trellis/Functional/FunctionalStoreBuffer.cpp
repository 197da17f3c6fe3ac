// The definitions of FunctionalStoreBuffer.h. glider's store buffer, one per
// application.
#include "Trellis/Functional/FunctionalStoreBuffer.h"

#include <typeinfo>

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Functional/FunctionalMemoryInterface.h"
#include "Trellis/Functional/FunctionalSimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Assert.h"

// The buffer starts with no interface. SetInterface must be called before any message arrives, as
// ReceiveMessage asserts.
FunctionalStoreBuffer::FunctionalStoreBuffer(Component* parent, const std::string& name)
    : SimpleStoreBuffer(parent, name), interface(nullptr), functionalInterface(nullptr), replying(false) {
  Reset();
}

FunctionalStoreBuffer::~FunctionalStoreBuffer() {}

void FunctionalStoreBuffer::SetInterface(MemoryInterface* memoryInterface) {
  TRELLIS_ASSERT(memoryInterface != nullptr);
  memoryInterface->storeBuffer = this;
  interface = memoryInterface;
  // The check uses the exact type, so a class derived from FunctionalMemoryInterface goes through
  // the virtual Handle instead of HandleArrival.
  functionalInterface = typeid(*memoryInterface) == typeid(FunctionalMemoryInterface)
                            ? static_cast<FunctionalMemoryInterface*>(memoryInterface)
                            : nullptr;
}

void FunctionalStoreBuffer::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(interface != nullptr && simulator != nullptr);
  // Fast path: the message is handled within this call. A message whose exact type is
  // TrellisMessage goes straight to HandleArrival; any other message goes through Handle, where
  // downcast_or_abort ends the run if the message is not a TrellisMessage.
  if (!static_cast<FunctionalSimulator*>(simulator)->slowStoreBuffer) {
    const Message* raw = m.get();
    // m holds the message while it is handled.
    if (functionalInterface != nullptr && raw != nullptr && typeid(*raw) == typeid(TrellisMessage))
      functionalInterface->HandleArrival(*static_cast<const TrellisMessage*>(raw));
    else
      interface->Handle(m.downcast_or_abort<TrellisMessage>());
    return;
  }
  // Slow path: the base queues the message for the receive phase, and the buffer is scheduled one
  // cycle ahead, when DoStartCycle hands the message to the interface.
  ClockedComponent::ReceiveMessage(m);
  Schedule(1);
}

bool FunctionalStoreBuffer::DoReceive(MessageVector* pending) {
  for (const MessageConstRef& m : *pending) messages.push_back(m.downcast_or_abort<TrellisMessage>());
  return true;
}

bool FunctionalStoreBuffer::DoStartCycle() {
  // The list is swapped out first, so requests that arrive while these are handled go into a fresh
  // messages list rather than the one being walked.
  std::list<TrellisMessageConstRef> now;
  now.swap(messages);
  for (const TrellisMessageConstRef& m : now) interface->Handle(m);
  return true;
}

void FunctionalStoreBuffer::NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) {
  TRELLIS_ASSERT(simulator != nullptr && orb != nullptr);
  SimpleSimulator::Application* application = simulator->GetApplication(request->tag.asid);
  // A nested call, for a request released while another request's answers are being sent, builds
  // its answers in a list of its own so that the shared replies list is not changed while it is
  // walked.
  if (replying) {
    MessageList own;
    GenerateResponseMessages(std::move(request), application, own);
    for (TrellisMessageConstRef& m : own) orb->SendToken(std::move(m));
    return;
  }
  replying = true;
  GenerateResponseMessages(std::move(request), application, replies);
  for (TrellisMessageConstRef& m : replies) orb->SendToken(std::move(m));
  // replies is cleared before the flag drops, so the next outermost request starts with an empty
  // list.
  replies.clear();
  replying = false;
}

void FunctionalStoreBuffer::Reset() {}
