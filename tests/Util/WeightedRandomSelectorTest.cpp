/*
 * Checks the weighted selection tree: CreateTree builds a binary tree over an inclusive range of
 * ids and weights, DrawFromTree walks it with a source of integers from 0 to 2147483647, and
 * PrintTree dumps it. Each tree is held by a unique_ptr whose deleter calls DeleteTree.
 */
#include "Util/WeightedRandomSelector.h"

#include <gtest/gtest.h>

#include <boost/random/mersenne_twister.hpp>
#include <boost/random/uniform_int_distribution.hpp>
#include <map>
#include <memory>

namespace {

// Lets unique_ptr free a whole tree through DeleteTree instead of delete on the root alone.
struct TreeRelease {
  void operator()(TreeNode* t) const { DeleteTree(t); }
};
// A tree the test frees when it ends.
using Tree = std::unique_ptr<TreeNode, TreeRelease>;

TEST(WeightedRandomSelector, TwoItemsInProportion) {
  Tree t(CreateTree({7, 9}, {1, 3}, 0, 1));
  ASSERT_FALSE(t->IsLeaf());
  // Weights 1 and 3 total 4, so the left branch gets 1/4 and the right 3/4.
  EXPECT_DOUBLE_EQ(t->probLeft, 0.25);
  EXPECT_DOUBLE_EQ(t->probRight, 0.75);
  // A fixed seed keeps the counts the same on every run.
  boost::random::mt19937 gen(4357);
  boost::random::uniform_int_distribution<int> dist(0, 2147483647);
  std::map<int, int> counts;
  const int draws = 40000;
  for (int i = 0; i < draws; i++) counts[DrawFromTree(t.get(), [&] { return dist(gen); })]++;
  EXPECT_EQ(counts.size(), 2u);
  // With 40000 draws the standard error of a 0.75 share is about 0.0022, so the 0.01 margin is
  // over four of them.
  EXPECT_NEAR(counts[9] / double(draws), 0.75, 0.01);
  EXPECT_NEAR(counts[7] / double(draws), 0.25, 0.01);
}

TEST(WeightedRandomSelector, ShapeKeepsOrderAndSplitsLeftHeavy) {
  std::vector<int32_t> ids{0, 1, 2, 3, 4}, w{1, 1, 1, 1, 1};
  Tree four(CreateTree(ids, w, 0, 3));
  EXPECT_EQ(four->leftChild->leftChild->id, 0);
  EXPECT_EQ(four->leftChild->rightChild->id, 1);
  EXPECT_EQ(four->rightChild->leftChild->id, 2);
  EXPECT_EQ(four->rightChild->rightChild->id, 3);
  // Five items split 3 left and 2 right, the extra item going left, and ids stay in order across
  // the leaves.
  Tree five(CreateTree(ids, w, 0, 4));
  EXPECT_EQ(five->leftChild->weight, 3);
  EXPECT_EQ(five->leftChild->leftChild->leftChild->id, 0);
  EXPECT_EQ(five->leftChild->leftChild->rightChild->id, 1);
  EXPECT_EQ(five->leftChild->rightChild->id, 2);
  EXPECT_EQ(five->rightChild->leftChild->id, 3);
  EXPECT_EQ(five->rightChild->rightChild->id, 4);
  // Seven items split 4 and 3.
  std::vector<int32_t> ids7{0, 1, 2, 3, 4, 5, 6}, w7(7, 2);
  // Each weight is 2, so the four-item left half weighs 8.
  EXPECT_EQ(Tree(CreateTree(ids7, w7, 0, 6))->leftChild->weight, 8);
}

TEST(WeightedRandomSelector, ZeroWeights) {
  // A zero-weight left leaf is never reached, a right one only at the top value.
  Tree left0(CreateTree({1, 2}, {0, 5}, 0, 1));
  EXPECT_EQ(DrawFromTree(left0.get(), [] { return 0; }), 2);
  Tree right0(CreateTree({1, 2}, {5, 0}, 0, 1));
  // With the right weight 0 only the largest source value, 2147483647, still goes right.
  EXPECT_EQ(DrawFromTree(right0.get(), [] { return 2147483646; }), 1);
  EXPECT_EQ(DrawFromTree(right0.get(), [] { return 2147483647; }), 2);
  // All weights 0: every draw goes right.
  Tree none(CreateTree({1, 2, 3}, {0, 0, 0}, 0, 2));
  EXPECT_EQ(DrawFromTree(none.get(), [] { return 0; }), 3);
}

TEST(WeightedRandomSelector, EmptyAndSingleRanges) {
  // An empty range (lo greater than hi) gives no tree, and drawing from no tree returns -1.
  EXPECT_EQ(Tree(CreateTree({}, {}, 0, -1)).get(), nullptr);
  EXPECT_EQ(DrawFromTree(nullptr), -1);
  // A one-item range gives a leaf for that index, here ids[1] = 6, drawn every time.
  Tree one(CreateTree({5, 6}, {2, 3}, 1, 1));
  ASSERT_NE(one, nullptr);
  EXPECT_TRUE(one->IsLeaf());
  EXPECT_EQ(one->id, 6);
  EXPECT_EQ(DrawFromTree(one.get()), 6);
}

TEST(WeightedRandomSelector, PrintTree) {
  testing::internal::CaptureStdout();
  PrintTree(Tree(CreateTree({1, 2}, {1, 3}, 0, 1)).get(), 0);
  // Internal nodes print id -1 with their summed weight; each branch prints its probability and
  // its child is indented ten spaces.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** ID: -1 (wt=4)\n--> (0.250000):\n          *** ID: 1 (wt=1)\n"
            "--> (0.750000):\n          *** ID: 2 (wt=3)\n");
}

}  // namespace

namespace {
// Two zero weights make each branch probability 0/0; the output must read nan and never -nan.
TEST(WeightedRandomSelector, PrintTreeOfZeroWeightsShowsNan) {
  testing::internal::CaptureStdout();
  PrintTree(Tree(CreateTree({1, 2}, {0, 0}, 0, 1)).get(), 0);
  std::string text = testing::internal::GetCapturedStdout();
  EXPECT_EQ(text.find("-nan"), std::string::npos) << text;
  EXPECT_NE(text.find("--> (nan):"), std::string::npos) << text;
}
}  // namespace
