// The definitions of MachineHeap.h. The machine is tens of thousands of
// small components, built once.
#include "Trellis/Osprey/MachineHeap.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

#if defined(__linux__) && defined(__GLIBC__)
#include <link.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

void PrepareHeapForTheMachine() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_HUGEPAGE)
  static bool done = false;
  if (done) return;
  done = true;
  constexpr std::size_t kPad = std::size_t(64) << 20;
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  if (mallopt(M_TOP_PAD, static_cast<int>(kPad)) != 1) return;
  // As it grows the heap, the allocator writes the headers of the block that
  // made it grow (and of the rest after it) within this much of the start
  // of the growth.
  constexpr uintptr_t kLead = uintptr_t(128) << 10;
  char* const current = static_cast<char*>(sbrk(0));
  if (current == reinterpret_cast<char*>(-1)) return;
  // The stretch from the break up to kLead short of a huge-page boundary is
  // taken past the allocator and never touched: the allocator grows the
  // heap from there (it leaves alone a stretch another taker holds), so that
  // the machine's blocks land in huge pages from the boundary on instead of
  // in small ones up to the boundary that follows the break. (A huge page
  // replaces small ones only where none was touched yet.)
  const uintptr_t boundary = (reinterpret_cast<uintptr_t>(current) + kLead + kHuge - 1) & ~(kHuge - 1);
  const intptr_t gap = static_cast<intptr_t>(boundary - kLead - reinterpret_cast<uintptr_t>(current));
  if (gap > 0 && sbrk(gap) == reinterpret_cast<void*>(-1)) return;
  char* const before = static_cast<char*>(sbrk(0));
  // Small blocks come from the heap, not from mappings of their own: the
  // first that does not fit grows the heap by the padding.
  std::vector<void*> blocks;
  char* after = before;
  for (int i = 0; i < 64 && after == before; ++i) {
    blocks.push_back(std::malloc(std::size_t(60) << 10));
    after = static_cast<char*>(sbrk(0));
  }
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
  if (after == reinterpret_cast<char*>(-1) || after <= before) return;
  const uintptr_t start = (reinterpret_cast<uintptr_t>(before) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = reinterpret_cast<uintptr_t>(after) & ~(kHuge - 1);
  if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
  // The small pages short of the first huge page are the first the machine
  // fills: one call maps them all, where a fault each costs far more. (Where
  // the host refuses, they fault in as they are touched.)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t lead = reinterpret_cast<uintptr_t>(before) & ~(page - 1);
  if (start > lead) madvise(reinterpret_cast<void*>(lead), start - lead, MADV_POPULATE_WRITE);
#endif
#endif
}

#if defined(__linux__) && defined(__GLIBC__)
// The bounds of the program's writable data, set by the linker.
extern "C" char __data_start[];
extern "C" char _end[];
#endif

void MapProgramData() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_WRITE)
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t first = reinterpret_cast<uintptr_t>(__data_start) & ~(page - 1);
  const uintptr_t last = (reinterpret_cast<uintptr_t>(_end) + page - 1) & ~(page - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

void MapProgramCode() {
#if defined(__linux__) && defined(__GLIBC__) && defined(MADV_POPULATE_READ)
  // Every loaded object's read-only segments (code, constants, unwind
  // tables): the host faults them in a few pages at a time otherwise.
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& h = info->dlpi_phdr[i];
          if (h.p_type != PT_LOAD || (h.p_flags & PF_W) != 0 || (h.p_flags & PF_R) == 0) continue;
          const uintptr_t first = (info->dlpi_addr + h.p_vaddr) & ~(page - 1);
          const uintptr_t last = (info->dlpi_addr + h.p_vaddr + h.p_memsz + page - 1) & ~(page - 1);
          if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_READ);
        }
        return 0;
      },
      nullptr);
#endif
}
