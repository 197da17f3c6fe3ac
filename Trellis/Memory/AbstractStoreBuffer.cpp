// The definitions of AbstractStoreBuffer.h. The interface through which a
// memory interface hands the requests it has released to the component that
// performs them.
#include "Trellis/Memory/AbstractStoreBuffer.h"

AbstractStoreBuffer::AbstractStoreBuffer(Component* parent, const std::string& name)
    : TrellisNetworkedComponent(parent, name) {
  JoinClass(kMemoryComponentClass);
  JoinClass(kStoreBufferClass);
}

AbstractStoreBuffer::~AbstractStoreBuffer() {}

void AbstractStoreBuffer::InterfaceReset(MemoryInterface*) {}
