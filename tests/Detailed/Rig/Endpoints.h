#pragma once
// Endpoint doubles of the detailed machine's tests: the test-support
// library's endpoint with the class bits and ports of a store buffer, a
// coherence controller, a coherence store-buffer state, a memory interface
// and a network switch.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "Util/Location.h"
#include "tests/Support/Endpoint.h"

namespace ospreyrig {

// The endpoint double and its ports: the test-support library's.
using testsupport::Endpoint;
using testsupport::EndpointPort;

// A store buffer's routing face: bits 9, 1 and the ports localInput and
// remoteInput.
class StoreBufferDouble : public Endpoint {
 public:
  StoreBufferDouble(Component* parent, const std::string& name);
  EndpointPort* localInput;
  EndpointPort* remoteInput;
};

// The coherence controller's routing face: bits 9, 7 and inputPort.
class ControllerDouble : public Endpoint {
 public:
  ControllerDouble(Component* parent, const std::string& name);
  EndpointPort* inputPort;
};

// A coherence store-buffer state (bits 9, 6) and a memory interface (bits
// 9, 8).
class CoherenceStateDouble : public Endpoint {
 public:
  CoherenceStateDouble(Component* parent, const std::string& name);
};
class MemoryInterfaceDouble : public Endpoint {
 public:
  MemoryInterfaceDouble(Component* parent, const std::string& name);
};

// A network switch's face towards its cluster: one input per domain of the
// cluster, the store-buffer input and the L2 input.
class SwitchDouble : public Endpoint {
 public:
  SwitchDouble(Component* parent, const std::string& name);
  // Adds the input of a domain (at its domain location).
  EndpointPort* AddDomainInput(const Location& domainLocation);
  EndpointPort* GetDomainInput(const Location& domainLocation) const;
  EndpointPort* GetStoreBufferInput() const { return storeBufferInput; }
  EndpointPort* GetL2DataCacheInput() const { return l2DataCacheInput; }

  EndpointPort* storeBufferInput;
  EndpointPort* l2DataCacheInput;
  // By (column, row) of the domain location.
  std::map<std::pair<uint32_t, uint32_t>, EndpointPort*> domainInputs;
};

}  // namespace ospreyrig
