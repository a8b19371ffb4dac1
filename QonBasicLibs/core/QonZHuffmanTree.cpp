// Tree operations of the adaptive Huffman model.
#include "QonBasicLibs/core/QonZHuffmanTree.h"

#include <algorithm>

void QonZHuffmanTree::Initialize(int32_t rebuildInterval) {
  std::fill(std::begin(leaf_), std::end(leaf_), -1);
  nodes_[0] = {2, -1, false, 1};
  nodes_[1] = {1, 0, true, kEndSymbol};
  nodes_[2] = {1, 0, true, kEscapeSymbol};
  for (int32_t i = 3; i < kNodeCount; ++i) nodes_[i] = {0, -1, true, 0};
  leaf_[kEndSymbol] = 1;
  leaf_[kEscapeSymbol] = 2;
  nextFreeNode_ = 3;
  interval_ = rebuildInterval;
  countdown_ = rebuildInterval;
}

void QonZHuffmanTree::EncodeSymbol(int32_t c, QonZHuffmanBitWriter* out) {
  const bool isNew = leaf_[c] == -1;
  // Leaf to root gives the bits in reverse: an even index is a second child (1).
  uint8_t bits[kNodeCount];
  int32_t n = 0;
  for (int32_t node = isNew ? leaf_[kEscapeSymbol] : leaf_[c]; node != 0; node = nodes_[node].parent)
    bits[n++] = (node & 1) ? 0 : 1;
  while (n > 0) out->PutBit(bits[--n]);
  if (isNew) {
    out->PutBits(static_cast<uint32_t>(c), 8);
    AddNewNode(c);
  }
}

int32_t QonZHuffmanTree::DecodeSymbol(QonZHuffmanBitReader* in) {
  if (nodes_[0].childIsLeaf) return -1;
  int32_t node = 0;
  while (!nodes_[node].childIsLeaf) {
    const int32_t bit = in->GetBit();
    if (bit < 0) return -1;
    node = nodes_[node].child + bit;
  }
  int32_t c = nodes_[node].child;
  if (c != kEscapeSymbol) return c;
  c = 0;
  for (int i = 0; i < 8; ++i) {
    const int32_t bit = in->GetBit();
    if (bit < 0) return -1;
    c = (c << 1) | bit;
  }
  if (leaf_[c] != -1) return -1;
  AddNewNode(c);
  return c;
}

void QonZHuffmanTree::AddNewNode(int32_t c) {
  const int32_t lightest = nextFreeNode_ - 1;
  const int32_t added = nextFreeNode_;
  const int32_t zero = nextFreeNode_ + 1;
  nextFreeNode_ += 2;
  // The lightest node is a leaf: it moves one level down beside the new one.
  nodes_[added] = nodes_[lightest];
  nodes_[added].parent = lightest;
  leaf_[nodes_[added].child] = added;
  nodes_[lightest].childIsLeaf = false;
  nodes_[lightest].child = added;
  nodes_[zero] = {0, lightest, true, c};
  leaf_[c] = zero;
}

void QonZHuffmanTree::UpdateModel(int32_t c) {
  if (interval_ <= 0) return;
  if (countdown_ == 0) {
    RebuildTree();
    countdown_ = interval_;
  }
  --countdown_;
  for (int32_t node = leaf_[c]; node != -1; node = nodes_[node].parent) {
    const uint32_t w = ++nodes_[node].weight;
    int32_t m = node;
    while (m > 0 && nodes_[m - 1].weight < w) --m;
    if (m != node) {
      SwapNodes(node, m);
      node = m;
    }
  }
}

void QonZHuffmanTree::PointReferencesAt(int32_t from, int32_t to) {
  const Node& n = nodes_[from];
  if (n.childIsLeaf) {
    leaf_[n.child] = to;
  } else {
    nodes_[n.child].parent = to;
    nodes_[n.child + 1].parent = to;
  }
}

void QonZHuffmanTree::SwapNodes(int32_t i, int32_t j) {
  PointReferencesAt(i, j);
  PointReferencesAt(j, i);
  // Each position keeps its own parent.
  std::swap(nodes_[i], nodes_[j]);
  std::swap(nodes_[i].parent, nodes_[j].parent);
}

void QonZHuffmanTree::RebuildTree() {
  // Halve the leaf weights, gathering the leaves at the top of the table.
  int32_t j = nextFreeNode_ - 1;
  for (int32_t i = nextFreeNode_ - 1; i >= 0; --i) {
    if (nodes_[i].childIsLeaf) {
      nodes_[j] = nodes_[i];
      nodes_[j].weight = (nodes_[j].weight + 1) / 2;
      --j;
    }
  }
  // Pair the nodes from the bottom up, each inner node sorted into place
  // among the inner nodes already built above it.
  for (int32_t i = nextFreeNode_ - 2; j >= 0; i -= 2, --j) {
    const uint32_t w = nodes_[i].weight + nodes_[i + 1].weight;
    int32_t k = j;
    while (k + 1 < i && w < nodes_[k + 1].weight) ++k;
    std::copy(nodes_ + j + 1, nodes_ + k + 1, nodes_ + j);
    nodes_[k] = {w, -1, false, i};
  }
  for (int32_t i = nextFreeNode_ - 1; i >= 0; --i) PointReferencesAt(i, i);
}
