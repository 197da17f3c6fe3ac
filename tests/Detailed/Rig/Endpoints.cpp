#include "Endpoints.h"

#include "Core/Domain.h"
#include "Trellis/Dataflow/DataflowTypes.h"
#include "Util/Assert.h"

namespace ospreyrig {

Endpoint::Endpoint(Component* parent, const std::string& name, std::initializer_list<unsigned> classes)
    : TrellisNetworkedComponent(parent, name), arrivals(), accept(true) {
  for (unsigned c : classes) JoinClass(c);
}

Endpoint::~Endpoint() {}

EndpointPort* Endpoint::AddPort(const std::string& name, uint32_t slotsPerCycle) {
  EndpointPort* p = new EndpointPort(this, this, &Endpoint::PortReceive, slotsPerCycle, name, nullptr);
  p->SetDoScheduleExternally(true);
  return p;
}

void Endpoint::ReceiveMessage(MessageConstRef m) { Take(nullptr, m); }

bool Endpoint::DoReceive(MessageVector* /*messages*/) { return true; }

void Endpoint::PortReceive(InputPort* port, const MessageConstRef& m) { Take(port, m); }

void Endpoint::Take(InputPort* port, const MessageConstRef& m) {
  MessageConstRef inner = UnwrapMessageSafely(m);
  arrivals.push_back(Arrival{inner.downcast_or_abort<TrellisMessage>(), port, GetDomain()->CurrentCycle});
  if (m->isBuffered()) {
    if (accept)
      AcceptMessage(m);
    else
      RejectMessage(m);
  }
}

StoreBufferDouble::StoreBufferDouble(Component* parent, const std::string& name)
    : Endpoint(parent, name, {Trellis::MemorySystemComponent, Trellis::StoreBufferComponent}),
      localInput(AddPort("localInput")), remoteInput(AddPort("remoteInput")) {}

ControllerDouble::ControllerDouble(Component* parent, const std::string& name)
    : Endpoint(parent, name, {Trellis::MemorySystemComponent, Trellis::CoherenceControllerComponent}),
      inputPort(AddPort("inputPort")) {}

CoherenceStateDouble::CoherenceStateDouble(Component* parent, const std::string& name)
    : Endpoint(parent, name, {Trellis::MemorySystemComponent, Trellis::CoherenceStoreBufferStateComponent}) {}

MemoryInterfaceDouble::MemoryInterfaceDouble(Component* parent, const std::string& name)
    : Endpoint(parent, name, {Trellis::MemorySystemComponent, Trellis::MemoryInterfaceComponent}) {}

SwitchDouble::SwitchDouble(Component* parent, const std::string& name)
    : Endpoint(parent, name, {}), storeBufferInput(AddPort("StoreBufferInput")),
      l2DataCacheInput(AddPort("L2Input")), domainInputs() {}

EndpointPort* SwitchDouble::AddDomainInput(const Location& l) {
  EndpointPort*& p = domainInputs[{l.column, l.row}];
  if (p == nullptr) p = AddPort("DomainInput");
  return p;
}

EndpointPort* SwitchDouble::GetDomainInput(const Location& l) const {
  auto it = domainInputs.find({l.column, l.row});
  return it == domainInputs.end() ? nullptr : it->second;
}

}  // namespace ospreyrig
