// Huffman tables of the decoder: the table as a DHT segment states it, and
// the decode table built from it, a direct look-up on the longest code
// length so that every symbol takes one table access.
#pragma once

#include <cstdint>

struct QonBHJHuffmanSpec {
  uint32_t counts[16] = {};  // number of codes of length 1 to 16
  uint8_t values[256] = {};  // symbols in code order
};

class QonBHJHuffmanTable {
public:
  QonBHJHuffmanTable() = default;
  ~QonBHJHuffmanTable() { delete[] lookup; }
  QonBHJHuffmanTable(const QonBHJHuffmanTable&) = delete;
  QonBHJHuffmanTable& operator=(const QonBHJHuffmanTable&) = delete;

  // Builds the decode table. False, leaving no look-up, when the table lists
  // more than 256 symbols or more codes than its lengths can hold.
  bool Build(const QonBHJHuffmanSpec& spec);
  bool IsBuilt() const { return lookup != nullptr; }

  uint32_t codeLength[256] = {};
  uint8_t* lookup = nullptr;  // 2^maxLength entries
  int32_t maxLength = 1;
  uint32_t extraMask[17] = {};
};
