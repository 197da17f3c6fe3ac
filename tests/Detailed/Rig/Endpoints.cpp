/*
 * Constructs the endpoint doubles. Each passes its class bits to Endpoint and creates its named
 * ports through AddPort. The switch double keeps its domain inputs in a map keyed by (column,
 * row), so a domain's port is made once and can be found later.
 */
#include "Endpoints.h"

#include "Trellis/Dataflow/DataflowTypes.h"

namespace ospreyrig {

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
  // operator[] inserts a null entry for a new key, so the port is created only on the first add.
  // Adding the same location again returns the same port.
  EndpointPort*& p = domainInputs[{l.column, l.row}];
  if (p == nullptr) p = AddPort("DomainInput");
  return p;
}

// find does not insert, so an unknown location yields null and leaves the map unchanged.
EndpointPort* SwitchDouble::GetDomainInput(const Location& l) const {
  auto it = domainInputs.find({l.column, l.row});
  return it == domainInputs.end() ? nullptr : it->second;
}

}  // namespace ospreyrig
