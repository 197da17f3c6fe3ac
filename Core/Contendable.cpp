#include "Core/Contendable.h"

#include "Core/Domain.h"
#include "Util/Assert.h"

Contendable::Contendable(Component* anOwner, Counter max, const char* aName)
    : owner(anOwner), name(aName), maxUsePerCycle(max), lastUsedCycle(0), now(0), maxFuture(0), resources(1, 0) {}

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
  std::vector<uint32_t> grown(static_cast<std::size_t>(when) + 1, 0);
  for (uint32_t i = 0; i < resources.size(); ++i) grown[i] = resources[ComputeIndex(i)];
  maxFuture = when;
  resources.swap(grown);
  now = 0;
}

void Contendable::AdvanceTo(Cycle cycle) const {
  if (maxFuture == 0) {
    resources[0] = 0;
  } else {
    const uint32_t size = static_cast<uint32_t>(resources.size());
    const uint32_t elapsed = static_cast<uint32_t>(cycle) - static_cast<uint32_t>(lastUsedCycle);
    const uint32_t toClear = elapsed < size ? elapsed : size;
    for (uint32_t k = 0; k < toClear; ++k) resources[(now + k) % size] = 0;
    now = static_cast<uint32_t>((static_cast<uint64_t>(now) + elapsed) % size);
  }
  lastUsedCycle = cycle;
}
