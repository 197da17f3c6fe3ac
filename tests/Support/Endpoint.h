#pragma once
// The endpoint double of the machine's tests: a networked component of the
// class bits by which clusters, switches and the interconnect tell
// components apart, at a location of the test's choice, with input ports of
// its own. It records every message offered to it, directly or through one
// of its ports, and takes or refuses buffered ones as the test says.
//
//   bit 1 store buffer, 6 coherence store-buffer state, 7 coherence
//   controller, 8 memory interface (each with 9, memory-system component);
//   2 instruction instance and 3 processing element (each with 4) are the
//   real classes of the dataflow core and the processing element.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Core/InputPort.h"
#include "Trellis/Dataflow/TrellisMessage.h"
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"
#include "Util/Location.h"

namespace testsupport {

class Endpoint;

// An unclocked input port of an endpoint, booked ahead by routers (scheduled
// externally), that hands every message to its endpoint at once.
typedef UnclockedInputPort<Endpoint> EndpointPort;

class Endpoint : public TrellisNetworkedComponent {
 public:
  // Joins every class of `classes` in order: the last is the class id.
  Endpoint(Component* parent, const std::string& name, std::initializer_list<unsigned> classes = {});
  // Of the one class classId, at location l.
  Endpoint(Component* parent, const std::string& name, unsigned classId, const Location& l = Location());
  ~Endpoint() override;

  // A new port named `name`, slotsPerCycle bookings per cycle.
  EndpointPort* AddPort(const std::string& name, uint32_t slotsPerCycle = 10000000u);

  // Messages that reach the component itself (not through a port).
  void ReceiveMessage(MessageConstRef m) override;
  bool DoReceive(MessageVector* messages) override;

  // A message is refused (a buffered one rejected) while accept is false or
  // the cycle is no later than refuseUntil, and taken otherwise.
  bool accept;
  Cycle refuseUntil;

  // Every offer, in order, through any port or directly: the inner message
  // and the port (null when direct), taken or refused.
  struct Arrival {
    TrellisMessageConstRef message;
    InputPort* port;
    uint64_t cycle;
  };
  std::vector<Arrival> arrivals;
  // The same offers counted, with their cycles; and the (inner) messages
  // taken, with theirs.
  int offers;
  std::vector<Cycle> offerCycles;
  std::vector<MessageConstRef> got;
  std::vector<Cycle> gotCycles;

 private:
  void PortReceive(InputPort* port, const MessageConstRef& m);
  void Take(InputPort* port, const MessageConstRef& m);
};

}  // namespace testsupport
