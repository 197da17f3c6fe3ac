#include "Trellis/Functional/FunctionalStoreBuffer.h"

#include "Trellis/Dataflow/AbstractInterconnect.h"
#include "Trellis/Functional/FunctionalSimulator.h"
#include "Trellis/Memory/MemoryInterface.h"
#include "Util/Assert.h"

FunctionalStoreBuffer::FunctionalStoreBuffer(Component* parent, const std::string& name)
    : SimpleStoreBuffer(parent, name), interface(nullptr) {
  Reset();
}

FunctionalStoreBuffer::~FunctionalStoreBuffer() {}

void FunctionalStoreBuffer::SetInterface(MemoryInterface* memoryInterface) {
  TRELLIS_ASSERT(memoryInterface != nullptr);
  memoryInterface->storeBuffer = this;
  interface = memoryInterface;
}

void FunctionalStoreBuffer::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(interface != nullptr && simulator != nullptr);
  if (!static_cast<FunctionalSimulator*>(simulator)->slowStoreBuffer) {
    interface->Handle(m.downcast_or_abort<TrellisMessage>());
    return;
  }
  ClockedComponent::ReceiveMessage(m);
  Schedule(1);
}

bool FunctionalStoreBuffer::DoReceive(MessageVector* pending) {
  for (const MessageConstRef& m : *pending) messages.push_back(m.downcast_or_abort<TrellisMessage>());
  return true;
}

bool FunctionalStoreBuffer::DoStartCycle() {
  std::list<TrellisMessageConstRef> now;
  now.swap(messages);
  for (const TrellisMessageConstRef& m : now) interface->Handle(m);
  return true;
}

void FunctionalStoreBuffer::NotifyReadyRequest(RefCount::Reference<const TrellisMemoryRequest> request) {
  TRELLIS_ASSERT(simulator != nullptr && orb != nullptr);
  SimpleSimulator::Application* application = simulator->GetApplication(request->tag.asid);
  MessageList replies;
  GenerateResponseMessages(request, application, replies);
  for (const TrellisMessageConstRef& m : replies) orb->ReceiveMessage(m);
}

void FunctionalStoreBuffer::Reset() {}
