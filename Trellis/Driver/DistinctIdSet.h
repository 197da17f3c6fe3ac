#pragma once
// The distinct 32-bit ids seen since the last clear (the threads that fired
// in one cycle, say), kept without a node per insertion: an open-addressed
// table whose slots carry the generation they were filled in. clear starts a
// new generation, so it costs nothing however many ids the set held; the
// table only grows, and a run of inserts of the same id is answered from the
// last one.
#include <cstddef>
#include <cstdint>
#include <vector>

class DistinctIdSet {
 public:
  // The generation numbers count from `firstGeneration` (any but 0, which
  // marks an empty slot); tests start near the end of the range.
  explicit DistinctIdSet(uint32_t firstGeneration = 1)
      : slots(kInitialSlots), shift(32 - kInitialBits), count(0), generation(firstGeneration), last(0) {}

  // Adds id; true when it was not in the set yet.
  bool insert(int32_t id) {
    if (count != 0 && id == last) return false;
    last = id;
    if (!Place(id)) return false;
    if (++count * 2 > slots.size()) Grow();
    return true;
  }

  bool contains(int32_t id) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Home(id);; i = (i + 1) & mask) {
      const Slot& s = slots[i];
      if (s.generation != generation) return false;
      if (s.id == id) return true;
    }
  }

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }

  void clear() {
    count = 0;
    if (++generation == 0) {
      // The generations have come round: no slot may look filled.
      for (Slot& s : slots) s.generation = 0;
      generation = 1;
    }
  }

  // The slots of the table (for tests: it grows by doubling).
  std::size_t capacity() const { return slots.size(); }

 private:
  struct Slot {
    int32_t id = 0;
    uint32_t generation = 0;
  };
  static constexpr unsigned kInitialBits = 4;
  static constexpr std::size_t kInitialSlots = std::size_t(1) << kInitialBits;

  std::size_t Home(int32_t id) const {
    return static_cast<std::size_t>((static_cast<uint32_t>(id) * 2654435769u) >> shift);
  }

  // Puts id into its slot; false when it is there already.
  bool Place(int32_t id) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Home(id);; i = (i + 1) & mask) {
      Slot& s = slots[i];
      if (s.generation != generation) {
        s.id = id;
        s.generation = generation;
        return true;
      }
      if (s.id == id) return false;
    }
  }

  void Grow() {
    std::vector<Slot> old;
    old.swap(slots);
    slots.assign(old.size() * 2, Slot());
    --shift;
    const uint32_t g = generation;
    generation = 1;
    for (const Slot& s : old)
      if (s.generation == g) Place(s.id);
  }

  std::vector<Slot> slots;
  unsigned shift;
  std::size_t count;
  uint32_t generation;
  int32_t last;
};
