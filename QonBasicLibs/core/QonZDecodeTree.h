// Two-way branching decoding tree of a canonical Huffman code given as a
// JPEG-style code table: 16 counts (codes of length 1 to 16) followed by the
// symbols in code order. Raw decompressors walk such trees bit by bit.
#pragma once

#include <cstddef>
#include <cstdint>

// A node without branch 0 is a leaf. A leaf whose value is
// QON_DECODE_TREE_NO_SYMBOL closes code space the table leaves unused (JPEG
// tables never assign the all-ones code): a decoder that reaches it has met
// a code no symbol owns.
struct QonZDecodeNode {
  QonZDecodeNode* branch0 = nullptr;
  QonZDecodeNode* branch1 = nullptr;
  int32_t leaf = 0;
};

constexpr int32_t QON_DECODE_TREE_NO_SYMBOL = -1;

struct QonZDecodeTreeState {
  int32_t leafCount = 0;             // symbols placed so far
  QonZDecodeNode* nextFree = nullptr;
  // Set by the caller before the level-0 call: one past the last node of the
  // array and the size of the code table in bytes.
  QonZDecodeNode* end = nullptr;
  size_t tableSize = 0;
  int32_t codeCount = 0;             // the table's sum of counts, set at level 0
};

// Builds the subtree at node for codes one bit longer than level; called by
// the caller with the first node of its array and level 0, which resets the
// state. 0 on success; -10002 for a missing argument; -10005 when the table
// is shorter than its counts say, needs more nodes than the array holds, or
// states more codes than lengths 1 to 16 can carry (the tree is then
// unusable).
int16_t MakeDecodeTree(QonZDecodeTreeState* state, const uint8_t* table, QonZDecodeNode* node,
                       int32_t level);
