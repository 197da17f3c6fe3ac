#include "Trellis/Memory/AbstractStoreBuffer.h"

AbstractStoreBuffer::AbstractStoreBuffer(Component* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name) {
  JoinClass(kMemoryComponentClass);
  JoinClass(kStoreBufferClass);
}

AbstractStoreBuffer::~AbstractStoreBuffer() {}

void AbstractStoreBuffer::InterfaceReset(MemoryInterface*) {}
