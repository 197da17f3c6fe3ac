#pragma once
// One block of storage for the fixed-size parts of an element (its output
// ports, the lines of its matching table, the rings of its scheduled queues),
// so that building an element takes one allocation for all of them instead
// of one each. The block is sized when the element is built and carved in
// order; a part that later grows past what it was given (or finds the block
// used up) takes its storage from the heap, and what it gives back of the
// block stays unused until the block goes.
#include <cstddef>
#include <cstdint>
#include <new>

class OspreyElementStorage {
 public:
  explicit OspreyElementStorage(std::size_t bytes)
      : begin(bytes == 0 ? nullptr : static_cast<char*>(::operator new(bytes))), next(begin),
        end(begin == nullptr ? nullptr : begin + bytes) {}
  OspreyElementStorage(const OspreyElementStorage&) = delete;
  OspreyElementStorage& operator=(const OspreyElementStorage&) = delete;
  ~OspreyElementStorage() { ::operator delete(begin); }

  // The bytes that n objects of type T take at most, their alignment included.
  template <typename T>
  static constexpr std::size_t BytesFor(std::size_t n) {
    return n * sizeof(T) + alignof(T) - 1;
  }

  // The next `bytes` of the block, aligned; null when they do not fit.
  void* Carve(std::size_t bytes, std::size_t alignment) {
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(next);
    const std::uintptr_t aligned = (at + alignment - 1) & ~(static_cast<std::uintptr_t>(alignment) - 1);
    if (begin == nullptr || aligned + bytes > reinterpret_cast<std::uintptr_t>(end)) return nullptr;
    next = reinterpret_cast<char*>(aligned + bytes);
    return reinterpret_cast<char*>(aligned);
  }
  // Whether p lies in the block.
  bool Holds(const void* p) const {
    const char* c = static_cast<const char*>(p);
    return begin != nullptr && c >= begin && c < end;
  }
  // The bytes carved so far, and those not carved yet.
  std::size_t Carved() const { return static_cast<std::size_t>(next - begin); }
  std::size_t Left() const { return static_cast<std::size_t>(end - next); }

 private:
  char* const begin;
  char* next;
  char* const end;
};

// The allocator of an element's parts: the block first, the heap after.
template <typename T>
class OspreyElementAllocator {
 public:
  typedef T value_type;

  explicit OspreyElementAllocator(OspreyElementStorage* s) : storage(s) {}
  template <typename U>
  OspreyElementAllocator(const OspreyElementAllocator<U>& o) : storage(o.storage) {}

  T* allocate(std::size_t n) {
    if (void* p = storage->Carve(n * sizeof(T), alignof(T))) return static_cast<T*>(p);
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (!storage->Holds(p)) ::operator delete(p, n * sizeof(T));
  }

  template <typename U>
  bool operator==(const OspreyElementAllocator<U>& o) const {
    return storage == o.storage;
  }

  OspreyElementStorage* storage;
};
