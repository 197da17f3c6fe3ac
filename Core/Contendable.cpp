#include "Core/Contendable.h"

#include <algorithm>

#include "Core/Domain.h"
#include "Util/Assert.h"

Contendable::Contendable(Component* anOwner, Counter max, const char* aName)
    : owner(anOwner), name(aName), maxUsePerCycle(max), lastUsedCycle(0), now(0), maxFuture(0),
      resources(&firstSlot), firstSlot(0) {}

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
  std::vector<uint32_t> ring(static_cast<std::size_t>(when) + 1, 0);
  for (uint32_t i = 0; i <= maxFuture; ++i) ring[i] = resources[ComputeIndex(i)];
  grown.swap(ring);
  resources = grown.data();
  maxFuture = when;
  now = 0;
}

void Contendable::AdvanceTo(Cycle cycle) const {
  const uint32_t size = RingSize();
  const uint32_t elapsed = static_cast<uint32_t>(cycle) - static_cast<uint32_t>(lastUsedCycle);
  if (elapsed >= size) {
    std::fill(resources, resources + size, 0u);
    now = static_cast<uint32_t>((static_cast<uint64_t>(now) + elapsed) % size);
  } else {
    // The slots of the cycles passed (usually one), from the ring's start on.
    uint32_t k = now;
    for (uint32_t n = 0; n < elapsed; ++n) {
      resources[k] = 0;
      if (++k == size) k = 0;
    }
    now = k;
  }
  lastUsedCycle = cycle;
}
