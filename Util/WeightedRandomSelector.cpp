// The definitions of WeightedRandomSelector.h. Draws one item out of a fixed
// list with probability proportional to its integer weight.
#include "Util/WeightedRandomSelector.h"

#include <cstdio>
#include <string>

#include "Util/Printable.h"

namespace {
// Leaf for item i: its id and weight, zero branch probabilities, no children.
TreeNode* Leaf(const std::vector<int32_t>& idVec, const std::vector<int32_t>& weightVec, int i) {
  return new TreeNode(idVec[i], weightVec[i], 0, 0, nullptr, nullptr);
}
}  // namespace

TreeNode* CreateTree(const std::vector<int32_t>& idVec, const std::vector<int32_t>& weightVec,
                     int firstIndex, int lastIndex) {
  int n = lastIndex - firstIndex + 1;
  // An empty or reversed range (lastIndex below firstIndex) yields no tree.
  if (n <= 0) return nullptr;
  if (n == 1) return Leaf(idVec, weightVec, firstIndex);
  if (n == 2) return Join(Leaf(idVec, weightVec, firstIndex), Leaf(idVec, weightVec, lastIndex));
  // Three items join the first two before the third, so the tree leans left.
  if (n == 3)
    return Join(Join(Leaf(idVec, weightVec, firstIndex), Leaf(idVec, weightVec, firstIndex + 1)),
                Leaf(idVec, weightVec, lastIndex));
  // The left part holds the larger half when n is odd.
  int leftCount = (n + 1) / 2;
  // For n = 5 from index 0, leftCount is 3: items 0..2 go left and items 3..4 go right.
  TreeNode* left = CreateTree(idVec, weightVec, firstIndex, firstIndex + leftCount - 1);
  TreeNode* right = CreateTree(idVec, weightVec, firstIndex + leftCount, lastIndex);
  return Join(left, right);
}

TreeNode* Join(TreeNode* leftChild, TreeNode* rightChild) {
  // The parent's weight is the sum, and each side's probability is its share: weights 1 and 3 give
  // 0.25 and 0.75.
  int32_t w = leftChild->weight + rightChild->weight;
  double pl = static_cast<double>(leftChild->weight) / static_cast<double>(w);
  double pr = static_cast<double>(rightChild->weight) / static_cast<double>(w);
  return new TreeNode(-1, w, pl, pr, leftChild, rightChild);
}

void DeleteTree(TreeNode* root) {
  if (root == nullptr) return;
  // Children are freed before their parent, because they are reached through its pointers.
  DeleteTree(root->leftChild);
  DeleteTree(root->rightChild);
  delete root;
}

void PrintTree(const TreeNode* t, int indent) {
  std::string prefix(indent > 0 ? indent : 0, ' ');
  printf("%s*** ID: %d (wt=%d)\n", prefix.c_str(), t->id, t->weight);
  if (!t->IsLeaf()) {
    printf("%s--> (%f):\n", prefix.c_str(), Util::UnsignedNaN(t->probLeft));
    // Each level indents its children ten spaces further than its own line.
    PrintTree(t->leftChild, indent + 10);
    printf("%s--> (%f):\n", prefix.c_str(), Util::UnsignedNaN(t->probRight));
    PrintTree(t->rightChild, indent + 10);
  }
}

int32_t DrawFromTree(const TreeNode* root, const std::function<int()>& random) {
  if (root == nullptr) return -1;
  const TreeNode* t = root;
  while (!t->IsLeaf()) {
    // One random value is drawn per inner node; with probLeft 0.25 the walk goes left for r below
    // about 536870912, a quarter of the range.
    int r = random();
    t = (t->probLeft * 2147483647.0 > r) ? t->leftChild : t->rightChild;
  }
  return t->id;
}
