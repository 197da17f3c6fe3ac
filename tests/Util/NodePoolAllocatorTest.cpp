#include "Util/NodePoolAllocator.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct Node {
  void* link;
  long payload;
};

// A released node is the next one handed out, last released first; arrays
// come from the general allocator.
TEST(NodePoolAllocator, ReusesReleasedNodesLastInFirstOut) {
  NodePoolAllocator<Node> a;
  Node* first = a.allocate(1);
  Node* second = a.allocate(1);
  EXPECT_NE(first, second);
  a.deallocate(first, 1);
  a.deallocate(second, 1);
  EXPECT_EQ(a.allocate(1), second);
  EXPECT_EQ(a.allocate(1), first);
  Node* array = a.allocate(4);
  array[3].payload = 7;  // the whole array is usable
  a.deallocate(array, 4);
  a.deallocate(first, 1);
  a.deallocate(second, 1);
}

// A set on the pool behaves like one on the standard allocator, also when its
// nodes are recycled across sets.
TEST(NodePoolAllocator, SetOnThePoolKeepsItsContents) {
  std::set<int, std::less<int>, NodePoolAllocator<int>> s;
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 1000; ++i) s.insert((i * 37) % 1000);
    EXPECT_EQ(s.size(), 1000u);
    int expected = 0;
    for (int v : s) EXPECT_EQ(v, expected++);
    for (int i = 0; i < 1000; i += 2) s.erase(i);
    EXPECT_EQ(s.size(), 500u);
    EXPECT_EQ(*s.begin(), 1);
    std::set<int, std::less<int>, NodePoolAllocator<int>> copy(s);
    EXPECT_EQ(copy, s);
    s.clear();
  }
}

}  // namespace
