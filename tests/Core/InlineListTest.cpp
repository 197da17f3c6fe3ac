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

}  // namespace
