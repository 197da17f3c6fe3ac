#pragma once
// A table of values by key, open-addressed with linear probing: at most half
// as many entries as slots, the slot count a power of two (64 at the first
// entry, doubled as it fills). Key has == and is assignable; Hash gives a
// std::size_t of a key. Entries are kept until Clear forgets them all.
// Nothing in it is about routes: it is a general table, named after its one
// use, the cluster's routes (OspreyCluster::RouteOf), and lives beside it.
#include <cstddef>
#include <vector>

template <class Key, class Value, class Hash>
class RouteTable {
 public:
  // The value kept for key, or null.
  const Value* Find(const Key& key) const {
    if (slots.empty()) return nullptr;
    const Slot& slot = SlotFor(key);
    return slot.used ? &slot.value : nullptr;
  }
  // Keeps value for key, which has none yet; returns the kept value.
  const Value& Add(const Key& key, const Value& value) {
    if (slots.empty() || 2 * (count + 1) > slots.size()) Grow();
    Slot& slot = SlotFor(key);
    slot.key = key;
    slot.used = true;
    slot.value = value;
    ++count;
    return slot.value;
  }
  // Forgets every entry; the slots stay.
  void Clear() {
    for (Slot& slot : slots) slot.used = false;
    count = 0;
  }
  std::size_t Size() const { return count; }

 private:
  struct Slot {
    Key key;
    bool used;
    Value value;
  };

  // The slot that holds the key, else the free slot where it goes.
  Slot& SlotFor(const Key& key) { return const_cast<Slot&>(static_cast<const RouteTable*>(this)->SlotFor(key)); }
  const Slot& SlotFor(const Key& key) const {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = Hash()(key) & mask;; i = (i + 1) & mask) {
      const Slot& slot = slots[i];
      if (!slot.used || slot.key == key) return slot;
    }
  }
  // Twice the slots (64 at first), every kept entry in its slot there.
  void Grow() {
    std::vector<Slot> kept(slots.empty() ? 64 : 2 * slots.size());
    kept.swap(slots);
    for (const Slot& old : kept)
      if (old.used) SlotFor(old.key) = old;
  }

  std::vector<Slot> slots;
  std::size_t count = 0;
};
