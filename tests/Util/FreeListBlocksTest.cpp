// The blocks the pools grow by: every block aligned for any object, apart
// from every other block (writing one never changes another), whatever the
// size, including blocks larger than the chunks they are cut from.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Util/FreeListAllocated.h"

namespace {

struct Block {
  unsigned char* p;
  std::size_t size;
  unsigned char fill;
};

TEST(FreeListBlocks, AlignedAndDisjointForEverySize) {
  const std::size_t sizes[] = {1, 7, 16, 24, 400, 4096, 5000, 700000, (std::size_t(1) << 20) + 8, 3, 1 << 20};
  std::vector<Block> blocks;
  unsigned char fill = 1;
  for (int round = 0; round < 3; ++round) {
    for (std::size_t size : sizes) {
      const int count = size > 100000 ? 2 : 300;
      for (int i = 0; i < count; ++i) {
        auto* p = static_cast<unsigned char*>(FreeListDetail::NewBlock(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        memset(p, fill, size);
        blocks.push_back({p, size, fill});
        fill = static_cast<unsigned char>(fill % 250 + 1);
      }
    }
  }
  for (const Block& b : blocks)
    for (std::size_t i = 0; i < b.size; i += (b.size > 64 ? 61 : 1)) {
      ASSERT_EQ(b.p[i], b.fill) << "block of " << b.size << " at byte " << i;
      ASSERT_EQ(b.p[b.size - 1], b.fill) << "block of " << b.size;
    }
}

// A pool whose thousand blocks span several chunks: every object is usable
// and the pool's counters are as ever.
struct Huge : public FreeListAllocatedBase<11> {
  char bytes[3000];
};

TEST(FreeListBlocks, AThousandBlocksAcrossChunks) {
  auto& pool = FreeListAllocatedBase<11>::GetPool();
  std::vector<Huge*> objects;
  for (int i = 0; i < 1001; ++i) {
    objects.push_back(new Huge);
    memset(objects.back()->bytes, i & 0xff, sizeof objects.back()->bytes);
  }
  EXPECT_EQ(pool.allocated, 2000u);
  for (int i = 0; i < 1001; ++i) {
    ASSERT_EQ(static_cast<unsigned char>(objects[i]->bytes[0]), i & 0xff);
    ASSERT_EQ(static_cast<unsigned char>(objects[i]->bytes[2999]), i & 0xff);
  }
  for (Huge* h : objects) delete h;
  EXPECT_EQ(pool.inUse, 0u);
}

}  // namespace
