// The adaptive Huffman model shared by the stream coder's two directions: a
// code tree updated after every data symbol, so both sides build the same
// tree from the symbols alone and no code table is stored.
//
// Symbols 0..255 are bytes, 256 ends the stream and 257 escapes a byte that
// has not occurred yet (its 8 bits follow the escape code). Node 0 is the
// root; weights never increase with the index and siblings sit side by side.
// Every bit of the coding is part of stored streams and must not change.
#pragma once

#include <cstdint>
#include <vector>

// Collects code bits most significant first into bytes, bit 7 first.
class QonZHuffmanBitWriter {
public:
  explicit QonZHuffmanBitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void PutBit(uint32_t bit) {
    pending_ = static_cast<uint8_t>((pending_ << 1) | (bit & 1));
    if (++count_ == 8) {
      out_->push_back(pending_);
      pending_ = 0;
      count_ = 0;
    }
  }
  void PutBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) PutBit(value >> i);
  }
  // Writes the pending bits, the last byte padded with zero bits.
  void Flush() {
    while (count_ != 0) PutBit(0);
  }

private:
  std::vector<uint8_t>* out_;
  uint8_t pending_ = 0;
  int count_ = 0;
};

// Where the decoder takes its bytes from: the next byte, or -1 at the end.
class QonZHuffmanByteSource {
public:
  virtual int32_t NextByte() = 0;

protected:
  ~QonZHuffmanByteSource() = default;
};

// Hands out the bits of a byte source, most significant first.
class QonZHuffmanBitReader {
public:
  explicit QonZHuffmanBitReader(QonZHuffmanByteSource* src) : src_(src) {}
  // 0 or 1, or -1 when the source has ended.
  int32_t GetBit() {
    if (count_ == 0) {
      const int32_t b = src_->NextByte();
      if (b < 0) return -1;
      byte_ = static_cast<uint8_t>(b);
      count_ = 8;
    }
    --count_;
    return (byte_ >> count_) & 1;
  }

private:
  QonZHuffmanByteSource* src_;
  uint8_t byte_ = 0;
  int count_ = 0;
};

class QonZHuffmanTree {
public:
  static constexpr int32_t kEndSymbol = 256;
  static constexpr int32_t kEscapeSymbol = 257;
  static constexpr int32_t kSymbolCount = 258;
  static constexpr int32_t kNodeCount = 2 * kSymbolCount - 1;

  struct Node {
    uint32_t weight;
    int32_t parent;  // -1 for the root
    bool childIsLeaf;
    int32_t child;   // leaf: the symbol; inner: first of two side-by-side children
  };

  // The starting tree (root over the end and escape leaves) and the update
  // counter. A rebuild interval N halves the weights before the updates of
  // symbols N + 1, 2N + 1, ...; a non-positive interval never updates.
  void Initialize(int32_t rebuildInterval);
  // Emits the code of c (the escape code and c's 8 bits when c is new) and
  // adds a new symbol to the tree.
  void EncodeSymbol(int32_t c, QonZHuffmanBitWriter* out);
  // The next symbol, or -1 when the bits end first or the stream escapes a
  // byte that is already in the tree (a hostile stream would otherwise grow
  // the tree past its table).
  int32_t DecodeSymbol(QonZHuffmanBitReader* in);
  // Counts one more c and restores the sibling property; data symbols only.
  void UpdateModel(int32_t c);

  const Node& NodeAt(int32_t i) const { return nodes_[i]; }
  int32_t LeafOf(int32_t symbol) const { return leaf_[symbol]; }
  int32_t NextFreeNode() const { return nextFreeNode_; }

private:
  void AddNewNode(int32_t c);
  void SwapNodes(int32_t i, int32_t j);
  // Makes the leaf entry or the children's parent fields of the node at
  // `from` name position `to`.
  void PointReferencesAt(int32_t from, int32_t to);
  void RebuildTree();

  int32_t leaf_[kSymbolCount];
  int32_t nextFreeNode_ = 0;
  Node nodes_[kNodeCount];
  int32_t interval_ = 0;
  int32_t countdown_ = 0;
};
