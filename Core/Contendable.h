#pragma once
// A shared resource that serves a limited number of uses per cycle. Uses for
// cycles ahead are reservations that count against that cycle's limit when
// it comes. The per-cycle counts live in a ring whose size is a power of two
// that reaches the farthest cycle asked for; each slot carries the cycle it
// counts, and a slot found holding another (passed) cycle starts again at
// zero, so that a new cycle clears nothing ahead of its first request.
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
    TRELLIS_ASSERT(slots[ComputeIndex(when)].count <= maxUsePerCycle);
    return static_cast<Counter>(uses) < maxUsePerCycle;
  }
  // Records one use in cycle current + when; the slot must have room.
  void Take(uint32_t when) {
    uint32_t& uses = SlotAt(when);
    TRELLIS_ASSERT(slots[ComputeIndex(when)].count < maxUsePerCycle);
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
    return CountOf(present + when);
  }
  // The same for a caller that has read the owner's domain's cycle (now)
  // once for several rings of that domain.
  uint32_t& CountAt(Cycle now, uint32_t when) {
    TRELLIS_ASSERT(when <= maxFuture);
    return CountOf(now + when);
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
  // The cycles the ring reaches: the present one and those ahead of it.
  uint32_t RingSize() const { return maxFuture + 1; }

  // The slot of cycle present + i (present: the cycle of the last request).
  uint32_t ComputeIndex(uint32_t i) const { return static_cast<uint32_t>(present + i) & mask; }
  void ResizeIfNeeded(uint32_t when) const {
    if (when > maxFuture) Grow(when);
  }
  // Takes the owner's domain's cycle as the present of the requests that follow.
  void ResetOnNewCycle() const { present = owner->GetDomain()->CurrentCycle; }

  Component* Owner() const { return owner; }
  const char* Name() const { return name; }

 private:
  // The count of cycle current + when, the ring brought up to the cycle and
  // grown to reach it first.
  uint32_t& SlotAt(uint32_t when) const {
    ResizeIfNeeded(when);
    ResetOnNewCycle();
    return CountOf(present + when);
  }
  // The count of the cycle, from zero when its slot last counted another.
  // A slot keeps its whole cycle: however long a ring stays unasked, a slot
  // never takes a passed cycle's count for a later one's.
  uint32_t& CountOf(Cycle cycle) const {
    Slot& slot = slots[static_cast<uint32_t>(cycle) & mask];
    if (slot.cycle != cycle) {
      slot.cycle = cycle;
      slot.count = 0;
    }
    return slot.count;
  }
  // The ring made to reach when cycles ahead, the counts of the cycles still
  // to come (and the others) moved into it.
  void Grow(uint32_t when) const;

  Component* owner;
  const char* name;
  Counter maxUsePerCycle;
  // The cycle of the last request.
  mutable Cycle present;
  // The farthest cycle ahead that the ring reaches, and its size less one.
  mutable uint32_t maxFuture;
  mutable uint32_t mask;
  // A slot of the ring: the cycle it counts, and its uses.
  struct Slot {
    Cycle cycle = 0;
    uint32_t count = 0;
  };
  // The ring. The one slot lives inside the object until the ring grows,
  // then in grown.
  mutable Slot* slots;
  mutable Slot firstSlot;
  mutable std::vector<Slot> grown;
};
