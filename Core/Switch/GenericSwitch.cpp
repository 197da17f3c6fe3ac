// The definitions of GenericSwitch.h. The base of a router.
#include "Core/Switch/GenericSwitch.h"

#include "Core/Domain.h"
#include "Util/Assert.h"
#include "Util/SimOutput.h"

// The rejection window spans 100 cycles; resident tracking starts off, so only the count is kept
// until TrackResidentMessages(true) is called.
GenericSwitch::GenericSwitch(Component* parent, bool anAllowDirectReceive, const std::string& name)
    : ClockedComponent(parent, name), clockedInputPorts(), residentMessageCount(0), trackResidentMessages(false),
      residentMessages(), recentRejectionsPerCycle(100), allowDirectReceive(anAllowDirectReceive) {}

GenericSwitch::~GenericSwitch() {}

void GenericSwitch::RegisterClockedInputPort(ClockedInputPort* port) { clockedInputPorts.push_back(port); }

bool GenericSwitch::TryToRoute(InputPort* in, const MessageConstRef& m) {
  // The route choice and the accounting use the unwrapped message, while the output port is handed
  // m as it came in.
  MessageConstRef u = UnwrapMessageSafely(m);
  std::pair<OutputPort*, Component*> route = GetOutputPortAndTarget(in, u);
  OutputPort* out = route.first;
  Component* target = route.second;
  // The port is asked first, so CanRoute runs only for a message the port could take; either
  // refusal leaves the switch's counts untouched.
  if (!out->CanSendMessage(u, target)) return false;
  if (!CanRoute(u, in, out)) return false;
  out->SendMessage(m, target);
  RecordMessageArrival(u);
  return true;
}

void GenericSwitch::ReceiveMessageCallback(InputPort* in, const MessageConstRef& m) {
  if (TryToRoute(in, m)) return;
  RecordMessageRejection(m);
  RejectMessage(m);
}

void GenericSwitch::ReceiveMessage(MessageConstRef m) {
  TRELLIS_ASSERT(DoesAllowDirectReceive());
  ReceiveMessageCallback(nullptr, m);
}

bool GenericSwitch::DoStartCycle() { return true; }

bool GenericSwitch::DoReceive(MessageVector* /*pending*/) {
  for (ClockedInputPort* port : clockedInputPorts) {
    if (port->Messages().empty()) continue;
    for (const MessageConstRef& m : port->Messages()) {
      TRELLIS_ASSERT(m.isValid());
      if (!TryToRoute(port, m)) {
        RecordMessageRejection(m);
        RejectMessage(m);
      }
    }
    // Every message of the port has now been either routed or rejected, so the port is emptied for
    // the next cycle.
    port->Clear();
  }
  return true;
}

bool GenericSwitch::DoEndCycle() { return true; }

void GenericSwitch::RecordMessageArrival(const MessageConstRef& u) {
  if (trackResidentMessages) {
    // The set is ordered by message id, so a second arrival of the same id while it is resident
    // fails the assertion.
    bool inserted = residentMessages.insert(u).second;
    TRELLIS_ASSERT(inserted);
  }
  ++residentMessageCount;
  RecordArrivalAsFlightData(u);
}

void GenericSwitch::RecordMessageDeparture(const MessageConstRef& m, Component* /*from*/) {
  if (trackResidentMessages) residentMessages.erase(m);
  --residentMessageCount;
  RecordDepartureAsFlightData(m);
}

void GenericSwitch::RecordMessageRejection(const MessageConstRef& /*m*/) {
  // Example: with the window last advanced at cycle 5 and a rejection in cycle 8, three zero
  // entries are pushed and the newest is then raised by 1; a second rejection in cycle 8 only adds
  // to that entry.
  recentRejectionsPerCycle.AutoAdvance(GetDomain()->CurrentCycle);
  recentRejectionsPerCycle.Increment(1);
}

void GenericSwitch::DumpResidentMessages() const {
  for (const MessageConstRef& m : residentMessages)
    SIM_DEBUG(GenericSwitch, "%s resident: message %lu %s", FullName().c_str(), static_cast<unsigned long>(m->Id()),
              m->ToString().c_str());
}
