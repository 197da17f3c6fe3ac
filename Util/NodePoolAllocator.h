#pragma once
// An allocator for node-based containers (std::set, std::map, std::list) that
// allocate and release one node at a time: a released node is kept on a free
// list of its type and is the next one handed out, so that a container whose
// size goes up and down does not go to the general allocator every time.
// At most kKept nodes of a type are kept; requests for more than one object
// go to the general allocator. Single-threaded, like the simulators.

#include <cstddef>
#include <new>

template <class T>
class NodePoolAllocator {
 public:
  typedef T value_type;
  static constexpr std::size_t kKept = std::size_t(1) << 16;

  NodePoolAllocator() noexcept = default;
  template <class U>
  NodePoolAllocator(const NodePoolAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    // Checked here, not for the class: a container's own allocator may be
    // of a small element type that only its rebound node allocator uses.
    static_assert(sizeof(T) >= sizeof(Free), "a node must hold the free-list link");
    Stock& s = GetStock();
    if (n == 1 && s.head != nullptr) {
      Free* f = s.head;
      s.head = f->next;
      --s.count;
      return reinterpret_cast<T*>(f);
    }
    return static_cast<T*>(::operator new(n * sizeof(T)));
  }

  void deallocate(T* p, std::size_t n) noexcept {
    Stock& s = GetStock();
    if (n == 1 && s.count < kKept) {
      Free* f = reinterpret_cast<Free*>(p);
      f->next = s.head;
      s.head = f;
      ++s.count;
      return;
    }
    ::operator delete(p);
  }

  template <class U>
  bool operator==(const NodePoolAllocator<U>&) const noexcept {
    return true;
  }
  template <class U>
  bool operator!=(const NodePoolAllocator<U>&) const noexcept {
    return false;
  }

 private:
  struct Free {
    Free* next;
  };
  // Plain data with static storage: nothing to destroy at exit, so nodes
  // released during the process's exit still find it.
  struct Stock {
    Free* head;
    std::size_t count;
  };
  static Stock& GetStock() {
    static Stock stock = {nullptr, 0};
    return stock;
  }
};
