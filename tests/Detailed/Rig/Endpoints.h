#pragma once
// Endpoint doubles of the detailed machine's tests: networked components that
// carry the class bits by which clusters, switches and the interconnect tell
// components apart, with input ports that record what reaches them.
//
//   bit 1 store buffer, 6 coherence store-buffer state, 7 coherence
//   controller, 8 memory interface (each with 9, memory-system component);
//   2 instruction instance and 3 processing element (each with 4) are the
//   real classes of the dataflow core and the processing element.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "Core/InputPort.h"
#include "Trellis/Dataflow/Location.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"

namespace ospreyrig {

class Endpoint;

// An unclocked input port of an endpoint, booked ahead by routers (scheduled
// externally), that hands every message to its endpoint at once.
typedef UnclockedInputPort<Endpoint> EndpointPort;

class Endpoint : public TrellisNetworkedComponent {
 public:
  // Joins every class of `classes` in order: the last is the class id.
  Endpoint(Component* parent, const std::string& name, std::initializer_list<unsigned> classes);
  ~Endpoint() override;

  // A new port named `name`, slotsPerCycle bookings per cycle.
  EndpointPort* AddPort(const std::string& name, uint32_t slotsPerCycle = 10000000u);

  // Messages that reach the component itself (not through a port).
  void ReceiveMessage(MessageConstRef m) override;
  bool DoReceive(MessageVector* messages) override;

  // What arrived, in order, through any port or directly: the inner message
  // and the port (null when direct).
  struct Arrival {
    TrellisMessageConstRef message;
    InputPort* port;
    uint64_t cycle;
  };
  std::vector<Arrival> arrivals;
  // When false, buffered messages are rejected (and still recorded).
  bool accept;

 private:
  void PortReceive(InputPort* port, const MessageConstRef& m);
  void Take(InputPort* port, const MessageConstRef& m);
};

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
