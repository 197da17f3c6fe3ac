#pragma once
// A shared resource that serves a limited number of uses per cycle. Uses for
// cycles ahead are reservations that count against that cycle's limit when
// it comes. The per-cycle counts live in a ring brought up to the domain's
// current cycle lazily, at the next request: a request in the cycle of the
// last one, within the ring, is answered inline.
//
// A contendable is a plain member of the component that owns it, not a node
// of the component tree: it has no statistics or options of its own, and the
// machine holds thousands of them. It reads the cycle from its owner's domain.
// Most never reserve ahead: their one-slot ring lives inside the object, and
// only a ring grown past one slot takes storage of its own.
#include <cstdint>
#include <vector>

#include "Core/Component.h"
#include "Core/Domain.h"
#include "Util/Assert.h"
#include "Util/Types.h"

class Contendable {
 public:
  // owner: the component whose domain's cycle the ring follows; name: a
  // label for debugging (not copied: a literal or a string that outlives it).
  Contendable(Component* owner, Counter max, const char* name);
  Contendable(const Contendable&) = delete;
  Contendable& operator=(const Contendable&) = delete;
  ~Contendable();

  void SetMaxUsePerCycle(Counter max) { maxUsePerCycle = max; }
  Counter MaxUsePerCycle() const { return maxUsePerCycle; }

  // Whether one more use fits in cycle current + when.
  bool CanTake(uint32_t when) const {
    const uint32_t uses = SlotAt(when);
    TRELLIS_ASSERT(resources[ComputeIndex(when)] <= maxUsePerCycle);
    return static_cast<Counter>(uses) < maxUsePerCycle;
  }
  // Records one use in cycle current + when; the slot must have room.
  void Take(uint32_t when) {
    uint32_t& uses = SlotAt(when);
    TRELLIS_ASSERT(resources[ComputeIndex(when)]< maxUsePerCycle);
    ++uses;
  }
  // For a caller that asks several rings and then takes from all of them or
  // none (a route booking its hops): the count of cycle current + when,
  // found once for the asking (HasRoom) and the taking (TakeAt) in this
  // cycle. The ring must reach that far already (ResizeIfNeeded), so that
  // the count stays in place while the other rings are asked.
  uint32_t& CountAt(uint32_t when) {
    TRELLIS_ASSERT(when <= maxFuture);
    ResetOnNewCycle();
    return resources[ComputeIndex(when)];
  }
  // Whether one more use fits in a count found by CountAt.
  bool HasRoom(uint32_t uses) const { return static_cast<Counter>(uses) < maxUsePerCycle; }
  // Records one use in a count found by CountAt; it must have room.
  void TakeAt(uint32_t& uses) {
    TRELLIS_ASSERT(uses < maxUsePerCycle);
    ++uses;
  }
  // CanTake and, when it answers yes, Take.
  bool TryToTake(uint32_t when);
  // Gives back one use recorded for cycle current + when; the slot must hold one.
  void CancelTake(uint32_t when);

  // The uses recorded so far for cycle current + when.
  uint32_t UsesAt(uint32_t when) const;
  // The number of slots in the ring.
  uint32_t RingSize() const { return maxFuture + 1; }

  uint32_t ComputeIndex(uint32_t i) const { return (i + now) % RingSize(); }
  void ResizeIfNeeded(uint32_t when) const {
    if (when > maxFuture) Grow(when);
  }
  void ResetOnNewCycle() const {
    const Cycle cycle = owner->GetDomain()->CurrentCycle;
    if (cycle == lastUsedCycle) return;
    if (maxFuture == 0) {  // one slot: the new cycle's count starts at 0
      firstSlot = 0;
      lastUsedCycle = cycle;
    } else {
      AdvanceTo(cycle);
    }
  }

  Component* Owner() const { return owner; }
  const char* Name() const { return name; }

 private:
  // The count of cycle current + when, the ring brought up to the cycle and
  // grown to reach it first.
  uint32_t& SlotAt(uint32_t when) const {
    ResizeIfNeeded(when);
    ResetOnNewCycle();
    return resources[ComputeIndex(when)];
  }
  // The ring made when + 1 slots long, in cycle order from the slot of
  // lastUsedCycle.
  void Grow(uint32_t when) const;
  // Clears the slots of the cycles passed since lastUsedCycle and moves the
  // ring's start to cycle (a ring grown past one slot).
  void AdvanceTo(Cycle cycle) const;

  Component* owner;
  const char* name;
  Counter maxUsePerCycle;
  mutable Counter lastUsedCycle;
  // The ring's start and its last index (its size less one).
  mutable uint32_t now;
  mutable uint32_t maxFuture;
  // The ring: the one slot inside the object until it grows, then grown's.
  mutable uint32_t* resources;
  mutable uint32_t firstSlot;
  mutable std::vector<uint32_t> grown;
};
