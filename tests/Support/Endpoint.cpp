/*
 * Implements the endpoint double that every offered message passes through. Messages arriving
 * directly and through ports meet in Take, which logs each offer, then accepts or rejects it by
 * the test's current accept and refuseUntil. Accepted ones are also kept in got with their cycles.
 */
#include "tests/Support/Endpoint.h"

#include "Core/Domain.h"

namespace testsupport {

// The classes are joined in list order, so the last one joined becomes the class id.
Endpoint::Endpoint(Component* parent, const std::string& name, std::initializer_list<unsigned> classes)
    : TrellisNetworkedComponent(parent, name), accept(true), refuseUntil(0), offers(0) {
  for (unsigned c : classes) JoinClass(c);
}

// Delegates so the single class is joined first; the location is set only after the base
// constructor has run.
Endpoint::Endpoint(Component* parent, const std::string& name, unsigned classId, const Location& l)
    : Endpoint(parent, name, {classId}) {
  location = l;
}

Endpoint::~Endpoint() {}

EndpointPort* Endpoint::AddPort(const std::string& name, uint32_t slotsPerCycle) {
  // The port calls PortReceive on this endpoint for every message it hands over.
  EndpointPort* p = MakeChild<EndpointPort>(this, this, &Endpoint::PortReceive, slotsPerCycle, name, nullptr);
  // Scheduled externally, so routers book this port's slots ahead rather than the port scheduling
  // itself.
  p->SetDoScheduleExternally(true);
  return p;
}

void Endpoint::ReceiveMessage(MessageConstRef m) { Take(nullptr, m); }

// Always reports success and leaves the vector untouched; messages are handled in ReceiveMessage
// and PortReceive instead.
bool Endpoint::DoReceive(MessageVector* /*messages*/) { return true; }

void Endpoint::PortReceive(InputPort* port, const MessageConstRef& m) { Take(port, m); }

void Endpoint::Take(InputPort* port, const MessageConstRef& m) {
  const Cycle now = GetDomain()->CurrentCycle;
  // Arrivals and got keep the unwrapped message, while accept and reject are given the original m.
  MessageConstRef inner = UnwrapMessageSafely(m);
  // The offer is logged before the accept test, so refused messages appear in arrivals too.
  arrivals.push_back(Arrival{inner.downcast_or_abort<TrellisMessage>(), port, now});
  ++offers;
  offerCycles.push_back(now);
  if (!accept || refuseUntil >= now) {
    RejectMessageSafely(m);
    return;
  }
  AcceptMessageSafely(m);
  got.push_back(inner);
  gotCycles.push_back(now);
}

}  // namespace testsupport
