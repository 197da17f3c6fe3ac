#pragma once
// The memory image of one application: a sparse image of the whole 64-bit
// byte address space, walked through four levels of tables. A page comes into
// being, filled with zeros, the first time any byte of it is read or written.
// The Alpha engine and the store buffers of an application share one image.
//
// The common path of every access is inline: a one-entry cache of the last
// page touched answers most accesses without a table walk and without any
// allocation. Words are little-endian; an access whose bytes run past the end
// of its page is split across the two pages.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// The program counter of the Alpha instruction being executed; the Alpha
// engine stores it at every fetch and the image names it in its alignment
// warning.
extern uint64_t currentPC;

class Sparse64BitMemorySpace {
 public:
  // Bytes the image may hold, pages and tables together, before the run ends.
  static const uint64_t kMemoryLimit;

  Sparse64BitMemorySpace();
  ~Sparse64BitMemorySpace();
  Sparse64BitMemorySpace(const Sparse64BitMemorySpace&) = delete;
  Sparse64BitMemorySpace& operator=(const Sparse64BitMemorySpace&) = delete;

  // Widths of the space, world, page and offset fields; they must add up to
  // 64 and each be at most 30. Clears the image first.
  bool Initialize(uint64_t spaceBits, uint64_t worldBits, uint64_t pageBits, uint64_t pageSizeBits);
  bool Clear();

  // The page holding the address, made on first touch; none while writes are
  // ignored.
  uint8_t* GetPage(uint64_t address);
  // Whether the page holding the address exists (was read or written); makes none.
  bool HoldsPage(uint64_t address) const;

  uint8_t ReadMemory8(uint64_t address) { return Read<uint8_t>(address); }
  uint16_t ReadMemory16(uint64_t address) { return Read<uint16_t>(address); }
  uint32_t ReadMemory32(uint64_t address) {
    if (address & 3) [[unlikely]]
      WarnMisalignedRead32(address);
    return Read<uint32_t>(address);
  }
  uint64_t ReadMemory64(uint64_t address) { return Read<uint64_t>(address); }

  bool WriteMemory8(uint64_t address, uint8_t value) { return Write<uint8_t>(address, value); }
  bool WriteMemory16(uint64_t address, uint16_t value) { return Write<uint16_t>(address, value); }
  bool WriteMemory32(uint64_t address, uint32_t value) { return Write<uint32_t>(address, value); }
  bool WriteMemory64(uint64_t address, uint64_t value) { return Write<uint64_t>(address, value); }

  // Byte copies between host memory and the image. CopyFromHost drops the
  // bytes while writes are ignored; CopyToHost reads 0 where no page exists.
  // Both do what byte-by-byte accesses would do, a page at a time.
  bool CopyFromHost(uint64_t destination, const void* source, uint64_t bytes);
  bool CopyToHost(void* destination, uint64_t source, uint64_t bytes);

  bool IgnoreWrites() {
    theIgnoreWrites = true;
    cachedPage = nullptr;
    return true;
  }
  bool DoNotIgnoreWrites() {
    theIgnoreWrites = false;
    return true;
  }

  uint32_t GetLastTransactionSize() const { return LastTransactionSize; }
  uint64_t GetLastTransactionAddress() const { return LastTransactionAddress; }

  // Bytes of pages allocated so far, and bytes of the tables that hold them.
  uint64_t GetAllocatedSize() const { return AllocatedSize; }
  uint64_t GetTableSize() const { return TableSize; }

  uint64_t Spaces = 0, Worlds = 0, Pages = 0, PageSize = 0;
  uint64_t SpaceBits = 0, WorldBits = 0, PageBits = 0, PageSizeBits = 0;
  uint64_t SpaceShift = 0, WorldShift = 0, PageShift = 0;
  uint64_t SpaceMask = 0, WorldMask = 0, PageMask = 0, PageSizeMask = 0;

  // Open to the Alpha engine, whose own page cache keeps them up to date on
  // its fast path. A page never moves while the image lives (until Clear).
  bool theIgnoreWrites = false;
  uint32_t LastTransactionSize = 0;
  uint64_t LastTransactionAddress = 0;

 private:
  static_assert(std::endian::native == std::endian::little, "the image stores words in host order");

  template <typename T>
  T Read(uint64_t address) {
    LastTransactionSize = sizeof(T);
    LastTransactionAddress = address;
    uint64_t offset = address & PageSizeMask;
    if (cachedPage && (address - offset) == cachedBase && offset + sizeof(T) <= PageSize) [[likely]] {
      T v;
      std::memcpy(&v, cachedPage + offset, sizeof(T));
      return v;
    }
    return static_cast<T>(ReadSlow(address, sizeof(T)));
  }

  template <typename T>
  bool Write(uint64_t address, T value) {
    LastTransactionSize = sizeof(T);
    LastTransactionAddress = address;
    uint64_t offset = address & PageSizeMask;
    if (cachedPage && (address - offset) == cachedBase && offset + sizeof(T) <= PageSize) [[likely]] {
      std::memcpy(cachedPage + offset, &value, sizeof(T));
      return true;
    }
    return WriteSlow(address, value, sizeof(T));
  }

  uint64_t ReadSlow(uint64_t address, unsigned bytes);
  bool WriteSlow(uint64_t address, uint64_t value, unsigned bytes);
  void WarnMisalignedRead32(uint64_t address);

  void* AllocateTable(uint64_t entries);
  uint8_t* AllocatePage();
  void CheckLimit();

  uint8_t**** SpaceArray = nullptr;
  uint64_t AllocatedSize = 0;
  uint64_t TableSize = 0;

  // The last page handed out and the address of its first byte.
  uint8_t* cachedPage = nullptr;
  uint64_t cachedBase = 0;

  // Host memory is taken in zero-filled mappings and given back by Clear.
  struct Mapping {
    void* base;
    std::size_t length;
  };
  std::vector<Mapping> mappings;
  uint8_t* slabNext = nullptr;
  uint64_t slabLeft = 0;
};
