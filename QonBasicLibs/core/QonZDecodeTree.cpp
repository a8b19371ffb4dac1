// Decoding tree construction of canonical Huffman codes.
#include "QonBasicLibs/core/QonZDecodeTree.h"

#include <initializer_list>

namespace {

constexpr int16_t kBadArgument = -10002;
constexpr int16_t kBadData = -10005;

// Nodes for the subtree at node; node itself has already been taken.
int16_t Build(QonZDecodeTreeState* s, const uint8_t* table, QonZDecodeNode* node, int32_t level) {
  node->branch0 = node->branch1 = nullptr;
  // The length of the next symbol's code: the number of counts summed until
  // the sum exceeds the symbols placed.
  int32_t sum = 0;
  int32_t lengths = 0;
  while (sum <= s->leafCount && lengths < 16) sum += table[lengths++];
  if (s->leafCount >= s->codeCount) {
    // Every symbol is placed: the rest of this branch is unused code space.
    node->leaf = QON_DECODE_TREE_NO_SYMBOL;
    return 0;
  }
  if (level >= lengths) {
    node->leaf = table[16 + s->leafCount];
    ++s->leafCount;
    return 0;
  }
  node->leaf = 0;
  for (QonZDecodeNode** branch : {&node->branch0, &node->branch1}) {
    if (s->nextFree >= s->end) return kBadData;
    *branch = s->nextFree++;
    int16_t st = Build(s, table, *branch, level + 1);
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace

int16_t MakeDecodeTree(QonZDecodeTreeState* state, const uint8_t* table, QonZDecodeNode* node,
                       int32_t level) {
  if (!state || !table || !node || level < 0 || level > 16) return kBadArgument;
  if (level == 0) {
    state->nextFree = node;
    state->leafCount = 0;
    if (state->tableSize < 16) return kBadData;
    int32_t total = 0;
    for (int i = 0; i < 16; ++i) total += table[i];
    if (static_cast<size_t>(total) > state->tableSize - 16) return kBadData;
    state->codeCount = total;
    if (state->end <= node) return kBadData;
  }
  if (node != state->nextFree || node >= state->end) return kBadArgument;
  ++state->nextFree;
  int16_t st = Build(state, table, node, level);
  if (st != 0) return st;
  // Lengths 1 to 16 had no room for the remaining symbols (oversubscribed).
  if (level == 0 && state->leafCount != state->codeCount) return kBadData;
  return 0;
}
