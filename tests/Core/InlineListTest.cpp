#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Core/InlineList.h"

namespace {

// Lists filled to sizes around the inline room keep every item in order,
// wherever the items are held.
TEST(InlineList, KeepsOrderAcrossTheMoveToTheHeap) {
  struct Case {
    std::size_t count;
    bool inlineAfter;
  };
  const Case cases[] = {{0, true}, {1, true}, {3, true}, {4, false}, {7, false}, {25, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.count);
    InlineList<uintptr_t, 3> list;
    std::vector<uintptr_t> expected;
    for (std::size_t i = 0; i < k.count; ++i) {
      const uintptr_t v = 1000 + 7 * i;
      list.push_back(v);
      expected.push_back(v);
      ASSERT_EQ(list.back(), v);
    }
    EXPECT_EQ(list.size(), k.count);
    EXPECT_EQ(list.empty(), k.count == 0);
    EXPECT_EQ(list.IsInline(), k.inlineAfter);
    EXPECT_EQ(std::vector<uintptr_t>(list.begin(), list.end()), expected);
    for (std::size_t i = 0; i < k.count; ++i) EXPECT_EQ(list[i], expected[i]);
    if (k.count > 0) {
      EXPECT_EQ(list.front(), expected.front());
    }
  }
}

// A list that leaves its inline room takes room for FirstHeap items at once:
// the items stay where they moved until that room is full, and keep their
// order when it grows past it.
TEST(InlineList, TheFirstHeapRoomHoldsFirstHeapItems) {
  InlineList<uintptr_t, 2, 8> list;
  for (uintptr_t v = 0; v < 3; ++v) list.push_back(v);
  ASSERT_FALSE(list.IsInline());
  const uintptr_t* moved = list.begin();
  for (uintptr_t v = 3; v < 8; ++v) {
    list.push_back(v);
    EXPECT_EQ(list.begin(), moved) << "moved again at item " << v;
  }
  list.push_back(8);
  ASSERT_EQ(list.size(), 9u);
  for (uintptr_t v = 0; v < 9; ++v) EXPECT_EQ(list[v], v);
}

}  // namespace
