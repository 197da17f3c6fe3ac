// The definitions of FreeListAllocated.h. Class-level allocation from free
// lists kept per object size.
#include "Util/FreeListAllocated.h"

#include <cstddef>
#include <new>

#include "Util/SimOutput.h"

namespace FreeListDetail {
namespace {
// The chunk blocks are cut from: large enough that the general allocator maps
// it fresh (its pages are zero and untouched until a block in them is used).
constexpr std::size_t kChunkBytes = std::size_t(1) << 20;
constexpr std::size_t kAlignment = alignof(std::max_align_t);
char* chunkNext = nullptr;
std::size_t chunkLeft = 0;
// Chunks are never given back. Each one begins with the address of the one
// before it, so that every chunk stays reachable from the last for the whole
// run, whatever became of the blocks cut from it.
char* lastChunk = nullptr;
}  // namespace

void* NewBlock(std::size_t size) {
  const std::size_t bytes = (size + kAlignment - 1) & ~(kAlignment - 1);
  if (bytes > chunkLeft) {
    // The rest of the current chunk is left unused.
    const std::size_t chunk = bytes + kAlignment > kChunkBytes ? bytes + kAlignment : kChunkBytes;
    char* fresh = static_cast<char*>(::operator new(chunk));
    *reinterpret_cast<char**>(fresh) = lastChunk;
    lastChunk = fresh;
    chunkNext = fresh + kAlignment;
    chunkLeft = chunk - kAlignment;
  }
  void* block = chunkNext;
  chunkNext += bytes;
  chunkLeft -= bytes;
  return block;
}

void DumpPoolLine(Counter allocated, Counter inUse, Counter bytesInUse, Counter maxInUse,
                  unsigned int sizes) {
  File& f = SimOutput::err;
  if (f.GetFILE() == nullptr) return;
  f.Print("%lld items allocated; ", static_cast<long long>(allocated));
  f.Print("%lld items inUse; ", static_cast<long long>(inUse));
  f.Print("%lld bytes inUse; ", static_cast<long long>(bytesInUse));
  f.Print("%lld max items inUse; ", static_cast<long long>(maxInUse));
  f.Print("%u max size items\n", sizes);
}
}  // namespace FreeListDetail
