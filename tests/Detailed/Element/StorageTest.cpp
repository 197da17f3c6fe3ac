// The element's block: its fixed-size parts (output ports, matching-table
// lines, the rings of its scheduled queues) are carved from it in order,
// aligned; a part that outgrows it moves to the heap with its contents, and
// what the block gave is never handed to the heap.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PERig.h"
#include "Trellis/Detailed/Element/OspreyProcessingElementStorage.h"

using namespace petest;

namespace {

TEST(ElementStorage, CarvesInOrderAlignedAndRefusesWhatDoesNotFit) {
  OspreyElementStorage s(64);
  char* a = static_cast<char*>(s.Carve(3, 1));
  ASSERT_NE(a, nullptr);
  char* b = static_cast<char*>(s.Carve(8, 8));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
  EXPECT_GE(b, a + 3);
  EXPECT_LT(b, a + 3 + 8);
  EXPECT_TRUE(s.Holds(a));
  EXPECT_TRUE(s.Holds(b + 7));
  EXPECT_EQ(s.Carve(64, 1), nullptr);  // more than is left: nothing taken
  const std::size_t left = s.Left();
  EXPECT_EQ(left, static_cast<std::size_t>(a + 64 - (b + 8)));
  EXPECT_NE(s.Carve(left, 1), nullptr);  // exactly what is left fits
  EXPECT_EQ(s.Left(), 0u);
  EXPECT_EQ(s.Carve(1, 1), nullptr);
  int onStack = 0;
  EXPECT_FALSE(s.Holds(&onStack));

  OspreyElementStorage empty(0);
  EXPECT_EQ(empty.Carve(1, 1), nullptr);
  EXPECT_FALSE(empty.Holds(&onStack));
}

TEST(ElementStorage, AVectorThatOutgrowsItsPartMovesToTheHeapWithItsValues) {
  OspreyElementStorage s(OspreyElementStorage::BytesFor<uint64_t>(4) + OspreyElementStorage::BytesFor<uint32_t>(2));
  std::vector<uint64_t, OspreyElementAllocator<uint64_t>> v{OspreyElementAllocator<uint64_t>(&s)};
  v.reserve(4);
  for (uint64_t i = 0; i < 4; ++i) v.push_back(i * 11);
  EXPECT_TRUE(s.Holds(v.data()));
  std::vector<uint32_t, OspreyElementAllocator<uint32_t>> w{OspreyElementAllocator<uint32_t>(&s)};
  w.reserve(2);
  EXPECT_TRUE(s.Holds(w.data()));
  // The block is used up: growing goes to the heap (and the carved part is
  // not given to it, which the heap would refuse).
  for (uint64_t i = 4; i < 40; ++i) v.push_back(i * 11);
  EXPECT_FALSE(s.Holds(v.data()));
  for (uint64_t i = 0; i < 40; ++i) ASSERT_EQ(v[i], i * 11) << i;
  w.assign(100, 7u);
  EXPECT_FALSE(s.Holds(w.data()));
  v.clear();
  v.shrink_to_fit();
}

struct Shape {
  const char* ports;
  const char* lines;
  const char* assoc;
};

TEST(ElementStorage, TheElementsFixedPartsAllLiveInItsOneBlock) {
  const Shape shapes[] = {{"2", "8", "1"}, {"5", "16", "4"}, {"1", "64", "8"}, {"0", "1", "1"}};
  for (const Shape& shape : shapes) {
    SimDouble sim({{"-sim/PE/outputPortCount", shape.ports},
                   {"-sim/PE/queueLength", shape.lines},
                   {"-sim/PE/queueAssoc", shape.assoc}});
    OspreyProcessingElement* pe = sim.AddPE(0, 0);
    SCOPED_TRACE(shape.ports + std::string(" ports, ") + shape.lines + " lines");
    ASSERT_EQ(pe->outputPorts.size(), static_cast<std::size_t>(std::stoul(shape.ports)));
    if (!pe->outputPorts.empty()) {
      EXPECT_TRUE(pe->storage.Holds(pe->outputPorts.data()));
    }
    ASSERT_EQ(pe->matchingCache.Lines(), std::stoul(shape.lines));
    EXPECT_TRUE(pe->storage.Holds(&*pe->matchingCache.Begin()));
    EXPECT_TRUE(pe->storage.Holds(&*(pe->matchingCache.End() - 1)));
    // Both rings took their part too: the block gave at least the four
    // parts' bytes, and what is left is no more than their alignment allowance.
    const std::size_t parts = pe->outputPorts.size() * sizeof(PEOutputPort) +
                              pe->matchingCache.Lines() * sizeof(OspreyProcessingElement::MatchingCache::CacheLine) +
                              16 * sizeof(OspreyProcessingElement::MagicDelayQueue::FutureBucket) +
                              16 * sizeof(OspreyProcessingElement::DelayBuffer::FutureBucket);
    EXPECT_GE(pe->storage.Carved(), parts);
    EXPECT_LT(pe->storage.Left(), 4 * alignof(std::max_align_t));
    for (const PEOutputPort& port : pe->outputPorts) {
      EXPECT_TRUE(port.Free());
      EXPECT_EQ(port.owner, pe);
    }
  }
}

}  // namespace
