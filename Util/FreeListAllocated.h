#pragma once
// Class-level allocation from free lists kept per object size. A class opts in
// by deriving from FreeListAllocated (pool 0) or UnaccountedFreeListAllocated
// (pool 1). Blocks are obtained 1000 at a time and never returned to the
// general allocator; a released block is the next one handed out for its size.
//
// Also here: AllocationTracker<T>, the per-class counters of objects built and
// alive.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Util/Assert.h"
#include "Util/Types.h"

namespace FreeListDetail {
// Writes the pool line on the error channel.
void DumpPoolLine(Counter allocated, Counter inUse, Counter bytesInUse, Counter maxInUse,
                  unsigned int sizes);
// A block of size bytes for a pool, never given back: cut from large chunks
// obtained from the general allocator, so that growing a pool by a thousand
// blocks touches no memory until a block is used.
void* NewBlock(std::size_t size);
}

template <int N>
class FreeListAllocatedBase {
 public:
  typedef std::vector<void*> FreeList;
  typedef std::map<uintptr_t, std::string> AllocationSiteMap;

  class FreeListPool {
   public:
    explicit FreeListPool(int blockSize) : allocated(0), inUse(0), maxInUse(0), bytesInUse(0),
                                           ALLOC_BLOCK_SIZE(blockSize) {}
    ~FreeListPool() {
      for (FreeList* l : freeLists) delete l;
    }

    // The usual case, a free block of the size at hand, is inline; the rest
    // (a size not seen before, an empty list) is not.
    void* Allocate(std::size_t size) {
      if (size < freeLists.size()) {
        FreeList* list = freeLists[size];
        if (list != nullptr && !list->empty()) [[likely]] {
          Count(size);
          void* p = list->back();
          list->pop_back();
          return p;
        }
      }
      return AllocateWhenListEmpty(size);
    }

    void Release(void* p, std::size_t size) {
      TRELLIS_ASSERT(size < freeLists.size() && freeLists[size] != nullptr);
      freeLists[size]->push_back(p);
      inUse--;
      bytesInUse -= size;
    }

    // ---- Objects kept, built, by their owner for reuse ----
    // An owner that keeps a finished object of this pool (to build the next
    // one of its kind in place) reports it with Keep: from then on its block
    // counts as released. Retake reports it in use again, as an allocation
    // would. An allocation of that size that finds its free list empty calls
    // the size's surrender function, which must end one kept object and
    // return its block, so the pool grows exactly when it would have grown
    // had every kept object been released.
    typedef void* (*Surrender)();
    void Keep(std::size_t size, Surrender s) {
      if (size >= kept.size()) {
        kept.resize(size + 1, 0);
        surrender.resize(size + 1, nullptr);
      }
      TRELLIS_ASSERT(surrender[size] == nullptr || surrender[size] == s);
      surrender[size] = s;
      kept[size]++;
      inUse--;
      bytesInUse -= size;
    }
    void Retake(std::size_t size) {
      TRELLIS_ASSERT(size < kept.size() && kept[size] != 0);
      kept[size]--;
      Count(size);
    }
    // Objects of that size kept by their owner.
    Counter Kept(std::size_t size) const { return size < kept.size() ? kept[size] : 0; }

    void DumpStats() const {
      FreeListDetail::DumpPoolLine(allocated, inUse, bytesInUse, maxInUse,
                                   static_cast<unsigned int>(freeLists.size()));
    }
    void DumpAllocatedObjects() const { DumpStats(); }

    std::vector<FreeList*> freeLists;
    std::vector<Counter> kept;
    std::vector<Surrender> surrender;
    AllocationSiteMap allocationMap;  // kept for diagnostics; nothing fills it
    Counter allocated;
    Counter inUse;
    Counter maxInUse;
    Counter bytesInUse;
    const uint32_t ALLOC_BLOCK_SIZE;

   private:
    // Allocate's way when the size has no free block.
    [[gnu::noinline]] void* AllocateWhenListEmpty(std::size_t size) {
      if (size >= freeLists.size()) freeLists.resize(size + 1, nullptr);
      FreeList*& list = freeLists[size];
      if (list == nullptr) list = new FreeList;
      // A block kept by its owner is free as far as the pool is concerned:
      // take it back before growing the pool.
      if (size < kept.size() && kept[size] != 0) {
        void* p = surrender[size]();
        TRELLIS_ASSERT(p);
        kept[size]--;
        Count(size);
        return p;
      }
      list->reserve(list->size() + ALLOC_BLOCK_SIZE);
      for (uint32_t i = 0; i < ALLOC_BLOCK_SIZE; i++) {
        void* mem = FreeListDetail::NewBlock(size == 0 ? 1 : size);
        TRELLIS_ASSERT(mem);
        list->push_back(mem);
        allocated++;
      }
      Count(size);
      void* p = list->back();
      list->pop_back();
      return p;
    }
    void Count(std::size_t size) {
      inUse++;
      bytesInUse += size;
      if (inUse > maxInUse) maxInUse = inUse;
    }
  };

  // The pool of this instance. Built on first use and never destroyed, so
  // objects released during the process's exit still find it.
  static FreeListPool& GetPool() {
    static FreeListPool* freeListData = new FreeListPool(1000);
    return *freeListData;
  }

  static void* operator new(std::size_t size) { return GetPool().Allocate(size); }
  // size is the most-derived class's, supplied through the virtual destructor.
  static void operator delete(void* p, std::size_t size) {
    if (p != nullptr) GetPool().Release(p, size);
  }

  static void DumpStats() { GetPool().DumpStats(); }
  static void DumpAllocatedObjects() { GetPool().DumpAllocatedObjects(); }
};

typedef FreeListAllocatedBase<0> FreeListAllocated;
typedef FreeListAllocatedBase<1> UnaccountedFreeListAllocated;

// Counts the objects of class T ever built and alive. A tracked class holds a
// member of type AllocationTracker<itself>; copies count as new objects.
template <class T>
class AllocationTracker {
 public:
  AllocationTracker() {
    allocatedInstances++;
    liveInstances++;
  }
  AllocationTracker(const AllocationTracker&) : AllocationTracker() {}
  AllocationTracker& operator=(const AllocationTracker&) { return *this; }
  ~AllocationTracker() { liveInstances--; }

  static inline Counter allocatedInstances = 0;
  static inline Counter liveInstances = 0;
};
