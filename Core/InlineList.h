#pragma once
// A growable list of trivially copyable items (pointers, in practice) that
// keeps its first N items inside the object, so that the usual short list
// costs no allocation. Past N the items move to the heap, into room for
// FirstHeap items (twice N unless the user knows its long lists to be longer),
// and the storage doubles as it fills. Items keep the order in which they
// were added.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <typename T, unsigned N, unsigned FirstHeap = 2 * N>
class InlineList {
  static_assert(std::is_trivially_copyable_v<T>, "InlineList holds trivially copyable items only");
  static_assert(N > 0, "InlineList needs room for at least one item inside");
  static_assert(FirstHeap > N, "InlineList's heap storage must hold more than its inside room");

 public:
  typedef T value_type;
  typedef const T* const_iterator;
  typedef T* iterator;

  InlineList() : items(local), count(0), capacity(N) {}
  InlineList(const InlineList&) = delete;
  InlineList& operator=(const InlineList&) = delete;
  ~InlineList() {
    if (items != local) ::operator delete(items);
  }

  // Empties the list; storage grown on the heap stays for the next items.
  void clear() { count = 0; }

  void push_back(const T& v) {
    if (count == capacity) Grow();
    items[count++] = v;
  }

  std::size_t size() const { return count; }
  bool empty() const { return count == 0; }
  const T& operator[](std::size_t i) const { return items[i]; }
  T& operator[](std::size_t i) { return items[i]; }
  const T& front() const { return items[0]; }
  const T& back() const { return items[count - 1]; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
  T* begin() { return items; }
  T* end() { return items + count; }
  // Takes out the last item equal to v, keeping the order of the rest;
  // false when there is none.
  bool EraseLast(const T& v) {
    for (uint32_t i = count; i > 0; --i)
      if (items[i - 1] == v) {
        std::memmove(static_cast<void*>(items + i - 1), static_cast<const void*>(items + i), sizeof(T) * (count - i));
        --count;
        return true;
      }
    return false;
  }
  void pop_back() { --count; }
  // Whether the items are still held inside the object.
  bool IsInline() const { return items == local; }

 private:
  void Grow() {
    const uint32_t larger = items == local ? FirstHeap : capacity * 2;
    T* grown = static_cast<T*>(::operator new(sizeof(T) * larger));
    std::memcpy(static_cast<void*>(grown), static_cast<const void*>(items), sizeof(T) * count);
    if (items != local) ::operator delete(items);
    items = grown;
    capacity = larger;
  }

  T* items;
  uint32_t count;
  uint32_t capacity;
  T local[N];
};
