// The definitions of UncachedProcessingElement.h. The holder of every
// instruction instance that has no place on the grid.
#include "Trellis/Detailed/Structure/UncachedProcessingElement.h"

#include "Core/Domain.h"
#include "Trellis/Driver/SimpleSimulator.h"
#include "Util/Assert.h"

UncachedProcessingElement::UncachedProcessingElement(Component* parent, Options* options, const std::string& name)
    : OspreyProcessingElement(parent, options, name), bounces(0), injector() {
  UncachedProcessingElement::SetLocation(Location(Location::MAX_COLUMN, Location::MAX_ROW));
  executeSlots.SetMaxUsePerCycle(10000000);
  AddStat(&bounces, "bounces");
}

UncachedProcessingElement::~UncachedProcessingElement() {}

void UncachedProcessingElement::ReceiveMessage(MessageConstRef m) {
  // Accepted in the same call: the sender's buffer is free at once.
  const MessageConstRef inner = UnwrapAndAcceptMessageSafely(m);
  Inject(inner.downcast_or_abort<TrellisMessage>());
  ++bounces;
}

void UncachedProcessingElement::SetLocation(const Location& l) {
  location.row = l.row;
  location.column = l.column;
}

void UncachedProcessingElement::MagicReceive(const TrellisMessageConstRef& m) { ReceiveMessage(m); }

void UncachedProcessingElement::Inject(const TrellisMessageConstRef& m) {
  if (injector) {
    injector(m);
    return;
  }
  // The simulator that runs the element, else the one at the root.
  SimpleSimulator* sim = dynamic_cast<SimpleSimulator*>(Simulator());
  if (sim == nullptr) sim = dynamic_cast<SimpleSimulator*>(GetDomain());
  TRELLIS_ASSERT(sim != nullptr);
  sim->InjectMessage(m);
}
