// The definitions of Contendable.h. A shared resource that serves a limited
// number of uses per cycle.
#include "Core/Contendable.h"

#include "Core/Domain.h"
#include "Util/Assert.h"

Contendable::Contendable(Component* anOwner, Counter max, const char* aName)
    : owner(anOwner), name(aName), maxUsePerCycle(max), present(0), maxFuture(0), mask(0), slots(&firstSlot) {}

Contendable::~Contendable() {}

bool Contendable::TryToTake(uint32_t when) {
  if (!CanTake(when)) return false;
  Take(when);
  return true;
}

void Contendable::CancelTake(uint32_t when) {
  uint32_t& uses = SlotAt(when);
  TRELLIS_ASSERT(uses > 0);
  --uses;
}

uint32_t Contendable::UsesAt(uint32_t when) const { return SlotAt(when); }

void Contendable::Grow(uint32_t when) const {
  uint32_t size = 1;
  while (size <= when) size *= 2;
  std::vector<Slot> ring(size);
  // Both sizes are powers of two: the cycles of two slots differ modulo the
  // old size, so they differ modulo the new one too.
  for (uint32_t i = 0; i <= mask; ++i) ring[static_cast<uint32_t>(slots[i].cycle) & (size - 1)] = slots[i];
  grown.swap(ring);
  slots = grown.data();
  maxFuture = when;
  mask = size - 1;
}
