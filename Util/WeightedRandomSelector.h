#pragma once
// Draws one item out of a fixed list with probability proportional to its
// integer weight: a binary tree built once, leaves holding the items, inner
// nodes the sums below them; a draw walks from the root to a leaf.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

class TreeNode {
 public:
  TreeNode(int32_t id, int32_t weight, double probLeft, double probRight, TreeNode* leftChild,
           TreeNode* rightChild)
      : id(id), weight(weight), probLeft(probLeft), probRight(probRight), leftChild(leftChild),
        rightChild(rightChild) {}

  bool IsLeaf() const { return id != -1; }

  int32_t id;  // -1 for an inner node
  int32_t weight;
  double probLeft;
  double probRight;
  TreeNode* leftChild;
  TreeNode* rightChild;
};

// The tree over the items firstIndex..lastIndex (both included) of the two
// lists; null for an empty range, a single leaf for one item. The caller owns
// the tree and frees it with DeleteTree.
TreeNode* CreateTree(const std::vector<int32_t>& idVec, const std::vector<int32_t>& weightVec,
                     int firstIndex, int lastIndex);
TreeNode* Join(TreeNode* leftChild, TreeNode* rightChild);
void PrintTree(const TreeNode* t, int indent);
// Frees a tree made by CreateTree or Join (nothing for null).
void DeleteTree(TreeNode* root);

// One draw: at each inner node, left when probLeft * 2147483647 > r for r
// from random (rand by default, uniform over 0..2147483647). Returns the
// leaf's id, or -1 for an empty tree.
int32_t DrawFromTree(const TreeNode* root, const std::function<int()>& random = [] { return rand(); });
