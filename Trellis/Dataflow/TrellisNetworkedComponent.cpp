// The definitions of TrellisNetworkedComponent.h. The base of every clocked
// component that sits at a grid location and exchanges token messages
// through an interconnect.
#include "Trellis/Dataflow/TrellisNetworkedComponent.h"

#include "Core/Domain.h"
#include "Util/Flavour.h"

TrellisNetworkedComponent::TrellisNetworkedComponent(Component* parent, const std::string& name)
    : ClockedComponent(parent, name), ClassInfo(), Printable(), takesDeliveriesAtOnce(false),
      autoAcceptMessages(true), orb(nullptr) {
  JoinClass(Trellis::NetworkedComponent);
}

TrellisNetworkedComponent::~TrellisNetworkedComponent() {}

Location TrellisNetworkedComponent::GetLocation(const TrellisMessageConstRef&) { return location; }

Location TrellisNetworkedComponent::GetLocation() const { return location; }

const char* TrellisNetworkedComponent::ToString(std::string& s) const {
  s = Name();
  return s.c_str();
}

bool TrellisNetworkedComponent::DoStartCycle() { return true; }

bool TrellisNetworkedComponent::DoEndCycle() { return true; }

bool TrellisNetworkedComponent::DoReceive(std::vector<MessageConstRef>* messages) {
  for (const MessageConstRef& delivered : *messages) {
    MessageConstRef m = UnwrapAndAcceptMessageSafely(delivered);
    if (Flavour::IsGlider()) {
      // Only token messages travel between networked components.
      TrellisMessageConstRef checked = m.downcast_or_abort<TrellisMessage>();
      (void)checked;
    }
    receivedMessages.push_back(m);
  }
  Schedule(1);
  return true;
}
