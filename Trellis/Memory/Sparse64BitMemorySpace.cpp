// The definitions of Sparse64BitMemorySpace.h. The memory image of one
// application.
#include "Trellis/Memory/Sparse64BitMemorySpace.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "Util/Assert.h"
#include "Util/OutOfMemory.h"
#include "Util/SimOutput.h"

// The Alpha engine owns the program counter and stores it at every fetch;
// this definition stands in for it in programs built without the engine.
__attribute__((weak)) uint64_t currentPC = 0;

namespace {
// The image ends the run when its pages and tables would exceed this size.
constexpr uint64_t kLimitBytes = uint64_t(1) << 31; constexpr int kLimitLine = __LINE__;

// Pages smaller than this are carved out of shared zero-filled slabs.
constexpr uint64_t kSlabBytes = uint64_t(2) << 20;
}  // namespace

// The limit is shared by every image and counts tables as well as pages.
const uint64_t Sparse64BitMemorySpace::kMemoryLimit = kLimitBytes;

Sparse64BitMemorySpace::Sparse64BitMemorySpace() = default;

// Clear unmaps every mapping, so any page pointer handed out earlier dangles once the image is
// destroyed.
Sparse64BitMemorySpace::~Sparse64BitMemorySpace() { Clear(); }

// Example: widths 14, 14, 24 and 12 give SpaceShift 50, WorldShift 36 and PageShift 12, with
// 4096-byte pages. The top table then holds 16384 entries, 128 KiB.
bool Sparse64BitMemorySpace::Initialize(uint64_t spaceBits, uint64_t worldBits, uint64_t pageBits,
                                        uint64_t pageSizeBits) {
  // Clearing first frees the mappings of any earlier layout before the fields change.
  Clear();
  if (spaceBits + worldBits + pageBits + pageSizeBits != 64) {
    std::fprintf(stderr, "Error %llu:%llu:%llu:%llu != 64 bits\n", (unsigned long long)spaceBits,
                 (unsigned long long)worldBits, (unsigned long long)pageBits,
                 (unsigned long long)pageSizeBits);
    return false;
  }
  TRELLIS_ASSERT(spaceBits <= 30 && worldBits <= 30 && pageBits <= 30 && pageSizeBits <= 30);
  SpaceBits = spaceBits;
  WorldBits = worldBits;
  PageBits = pageBits;
  PageSizeBits = pageSizeBits;
  Spaces = uint64_t(1) << SpaceBits;
  Worlds = uint64_t(1) << WorldBits;
  Pages = uint64_t(1) << PageBits;
  PageSize = uint64_t(1) << PageSizeBits;
  SpaceShift = WorldBits + PageBits + PageSizeBits;
  WorldShift = PageBits + PageSizeBits;
  PageShift = PageSizeBits;
  SpaceMask = Spaces - 1;
  WorldMask = Worlds - 1;
  PageMask = Pages - 1;
  PageSizeMask = PageSize - 1;
  // Only the top table is made now; world tables, page tables and pages are made on first touch in
  // GetPage.
  SpaceArray = static_cast<uint8_t****>(AllocateTable(Spaces));
  return true;
}

// Resets the layout and the page cache but not theIgnoreWrites or the last-transaction fields.
// Initialize must run again before the image is used.
bool Sparse64BitMemorySpace::Clear() {
  // Each table, slab and large page has its own entry, so this one loop gives back all host memory
  // the image took.
  for (const Mapping& m : mappings) munmap(m.base, m.length);
  mappings.clear();
  SpaceArray = nullptr;
  slabNext = nullptr;
  slabLeft = 0;
  cachedPage = nullptr;
  cachedBase = 0;
  Spaces = Worlds = Pages = PageSize = 0;
  SpaceBits = WorldBits = PageBits = PageSizeBits = 0;
  SpaceShift = WorldShift = PageShift = 0;
  SpaceMask = WorldMask = PageMask = PageSizeMask = 0;
  AllocatedSize = 0;
  TableSize = 0;
  return true;
}

// Runs after each new mapping has been counted, so the total already includes the allocation that
// crossed the limit.
void Sparse64BitMemorySpace::CheckLimit() {
  uint64_t total = AllocatedSize + TableSize;
  if (total > kLimitBytes) {
    std::fflush(stdout);
    // kLimitLine points the message at the line where kLimitBytes is defined.
    std::fprintf(stderr, "Allocated size > %lldKB (limit set in %s at line %d)\n",
                 (long long)(total / 1024), __FILE__, kLimitLine);
    std::fflush(stderr);
    EndRunOutOfMemory();
  }
}

static void* MapZeroed(std::size_t length) {
  // MAP_ANONYMOUS mappings are zero-filled, so new table slots read as null and new pages read as
  // zeros. MAP_NORESERVE reserves no swap for them.
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) {
    std::fflush(stdout);
    std::fprintf(stderr, "Out of host memory for the memory image (%zu bytes)\n", length);
    std::fflush(stderr);
    EndRunOutOfMemory();
  }
  return p;
}

// Example: with 24 page bits, a page table is 2^24 entries of 8 bytes, 128 MiB. The whole size
// counts toward TableSize even though the host backs only the parts that are touched.
void* Sparse64BitMemorySpace::AllocateTable(uint64_t entries) {
  uint64_t bytes = entries * sizeof(void*);
  void* p = MapZeroed(bytes);
  mappings.push_back({p, static_cast<std::size_t>(bytes)});
  TableSize += bytes;
  CheckLimit();
  return p;
}

// AllocatedSize counts PageSize per page, not the slab size.
uint8_t* Sparse64BitMemorySpace::AllocatePage() {
  uint8_t* page;
  if (PageSize >= kSlabBytes) {
    page = static_cast<uint8_t*>(MapZeroed(PageSize));
    mappings.push_back({page, static_cast<std::size_t>(PageSize)});
  } else {
    // PageSize is a power of two below 2 MiB, so it divides the slab evenly and no slab tail is
    // left unused. With 4096-byte pages, one slab yields 512 pages.
    if (slabLeft < PageSize) {
      slabNext = static_cast<uint8_t*>(MapZeroed(kSlabBytes));
      mappings.push_back({slabNext, static_cast<std::size_t>(kSlabBytes)});
      slabLeft = kSlabBytes;
    }
    page = slabNext;
    slabNext += PageSize;
    slabLeft -= PageSize;
  }
  AllocatedSize += PageSize;
  CheckLimit();
  return page;
}

// Walks the three table levels, making each missing table or page, and leaves the result in the
// one-entry cache that Read and Write check first.
uint8_t* Sparse64BitMemorySpace::GetPage(uint64_t address) {
  // Returns null for reads as well as writes, so ReadSlow and CopyToHost see zeros while writes
  // are ignored.
  if (theIgnoreWrites) return nullptr;
  TRELLIS_ASSERT(SpaceArray != nullptr);
  uint64_t s = (address >> SpaceShift) & SpaceMask;
  uint64_t w = (address >> WorldShift) & WorldMask;
  uint64_t p = (address >> PageShift) & PageMask;
  uint8_t*** world = SpaceArray[s];
  if (!world) world = SpaceArray[s] = static_cast<uint8_t***>(AllocateTable(Worlds));
  uint8_t** table = world[w];
  if (!table) table = world[w] = static_cast<uint8_t**>(AllocateTable(Pages));
  uint8_t* page = table[p];
  if (!page) page = table[p] = AllocatePage();
  cachedPage = page;
  cachedBase = address & ~PageSizeMask;
  return page;
}

// Unlike GetPage, it makes no table or page and leaves the cache as it is.
bool Sparse64BitMemorySpace::HoldsPage(uint64_t address) const {
  if (SpaceArray == nullptr) return false;
  uint8_t*** world = SpaceArray[(address >> SpaceShift) & SpaceMask];
  if (world == nullptr) return false;
  uint8_t** table = world[(address >> WorldShift) & WorldMask];
  return table != nullptr && table[(address >> PageShift) & PageMask] != nullptr;
}

// Example: with 4096-byte pages, a 4-byte read at 0xFFE has offset 4094, and 4094 + 4 > 4096.
// Bytes 0 and 1 come from the first page and bytes 2 and 3 from the next, each shifted into place
// little-endian.
uint64_t Sparse64BitMemorySpace::ReadSlow(uint64_t address, unsigned bytes) {
  uint8_t* page = GetPage(address);
  if (!page) return 0;
  uint64_t offset = address & PageSizeMask;
  uint64_t value = 0;
  // The whole access is inside the page: one copy is enough, and the cache now points at this
  // page.
  if (offset + bytes <= PageSize) {
    std::memcpy(&value, page + offset, bytes);
    return value;
  }
  // The access runs past the end of the page: take each byte from its own page.
  for (unsigned i = 0; i < bytes; ++i) {
    uint64_t a = address + i;
    uint8_t* pg = GetPage(a);
    value |= uint64_t(pg[a & PageSizeMask]) << (8 * i);
  }
  return value;
}

bool Sparse64BitMemorySpace::WriteSlow(uint64_t address, uint64_t value, unsigned bytes) {
  // Dropped writes report success, so callers carry on as if the store happened.
  if (theIgnoreWrites) return true;
  uint8_t* page = GetPage(address);
  if (!page) return false;
  uint64_t offset = address & PageSizeMask;
  if (offset + bytes <= PageSize) {
    // Copying the first `bytes` bytes of value takes its low-order bytes, because the host is
    // little-endian.
    std::memcpy(page + offset, &value, bytes);
    return true;
  }
  for (unsigned i = 0; i < bytes; ++i) {
    uint64_t a = address + i;
    uint8_t* pg = GetPage(a);
    pg[a & PageSizeMask] = static_cast<uint8_t>(value >> (8 * i));
  }
  return true;
}

// Stays silent while writes are ignored. A message longer than the 96-byte buffer is cut short by
// snprintf.
void Sparse64BitMemorySpace::WarnMisalignedRead32(uint64_t address) {
  if (theIgnoreWrites) return;
  char text[96];
  std::snprintf(text, sizeof text, "Alignment error in ReadMemory32(address = %" PRIx64 "@%" PRIx64 ")\n",
                address, currentPC);
  SimOutput::cerr << text;
  SimOutput::cerr.flush();
}

// Example: with 4096-byte pages, copying 1000 bytes to 0x1F00 (offset 3840) writes 256 bytes to
// one page and 744 to the next.
bool Sparse64BitMemorySpace::CopyFromHost(uint64_t destination, const void* source, uint64_t bytes) {
  const uint8_t* from = static_cast<const uint8_t*>(source);
  while (bytes > 0) {
    // Checked on every pass, so a copy that starts while writes are ignored drops all of its
    // bytes.
    if (theIgnoreWrites) return true;
    uint8_t* page = GetPage(destination);
    if (!page) return false;
    uint64_t offset = destination & PageSizeMask;
    uint64_t chunk = PageSize - offset;
    if (chunk > bytes) chunk = bytes;
    std::memcpy(page + offset, from, chunk);
    from += chunk;
    destination += chunk;
    bytes -= chunk;
  }
  return true;
}

bool Sparse64BitMemorySpace::CopyToHost(void* destination, uint64_t source, uint64_t bytes) {
  // With PageSize 0, chunk would always be 0 and the loop would never end.
  TRELLIS_ASSERT(PageSize != 0);
  uint8_t* to = static_cast<uint8_t*>(destination);
  while (bytes > 0) {
    uint8_t* page = GetPage(source);
    uint64_t offset = source & PageSizeMask;
    uint64_t chunk = PageSize - offset;
    if (chunk > bytes) chunk = bytes;
    // page is null only while writes are ignored; those bytes read as zero.
    if (page)
      std::memcpy(to, page + offset, chunk);
    else
      std::memset(to, 0, chunk);
    to += chunk;
    source += chunk;
    bytes -= chunk;
  }
  return true;
}
