// The pieces the CRW and NEF decompressors share: the 12-bit lookahead table
// over a decoding tree, and a buffered reader of the bit stream, most
// significant bit first.
//
// The reader pulls the storage in reads of up to 65536 bytes. When the data
// end (or the storage fails) it feeds zero bytes and counts them, so a
// decoder can tell afterwards whether any bit it used was one of those.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZDecodeTree.h"

class QonZStorage;

// A lookahead of the next 12 bits small enough to stay in the first-level
// cache: per value of those bits the symbol (0..255) whose code is a prefix
// of them and its length 1..12, packed as length << 8 | symbol, or 0 where
// the decoder walks the tree (longer codes, codes no symbol owns, symbols
// above 255). Filled by the tree walk itself, so both give the same symbol
// and take the same bits.
constexpr int32_t QON_SHORT_LOOKAHEAD_BITS = 12;
constexpr int32_t QON_SHORT_LOOKAHEAD_SIZE = 1 << QON_SHORT_LOOKAHEAD_BITS;
void QonZFillShortLookahead(uint16_t* table, const QonZDecodeNode* root);

// Builds a tree from a code table into nodes[0..nodeCount); 0 or the
// builder's failure.
int16_t QonZBuildTree(const uint8_t* table, size_t tableSize, QonZDecodeNode* nodes, size_t nodeCount);

class QonZRawBitReader {
public:
  static constexpr int32_t kReadSize = 65536;

  // The read buffer; false when it cannot be had.
  bool Allocate() { return readBuffer_.GetData() || readBuffer_.Alloc(kReadSize, true); }
  void Free() { readBuffer_.Free(); }

  // Starts on the storage at its position: no bytes or bits held, not ended.
  // A length of 0 or more ends the data after that many bytes (the stream's
  // length its container gives); below 0 they run to the storage's end.
  void Start(QonZStorage* storage, int64_t length = -1) {
    storage_ = storage;
    left_ = length;
    pos_ = have_ = 0;
    bits_ = 0;
    count_ = 0;
    padBits_ = 0;
    markerLeft_ = -1;
    ended_ = storage == nullptr || readBuffer_.GetData() == nullptr;
  }

  // Tops the bit buffer up to more than 56 bits. Stuffed streams drop the
  // byte that follows each 0xFF.
  template <bool kStuffed>
  void Fill() {
    // Eight buffered bytes at once when none of those taken is 0xFF: the
    // same bits and the same count as the loop below, which takes the rest.
    if (count_ <= 56 && pos_ + 8 <= have_) {
      uint64_t w;
      std::memcpy(&w, readBuffer_.GetData() + pos_, 8);
      if constexpr (std::endian::native == std::endian::little) w = __builtin_bswap64(w);
      const int32_t take = (64 - count_) >> 3;  // 1..8
      const uint64_t mask = take == 8 ? ~uint64_t(0) : ~(~uint64_t(0) >> (8 * take));
      // A byte of ~w that is zero sets its top bit here (bytes above it may
      // be set too, which only sends such a fill down the byte loop).
      const uint64_t inv = ~w;
      const uint64_t ff = (inv - 0x0101010101010101u) & ~inv & 0x8080808080808080u;
      if (!kStuffed || (ff & mask) == 0) {
        bits_ |= (w & mask) >> count_;
        count_ += 8 * take;
        pos_ += take;
        return;
      }
    }
    while (count_ <= 56) {
      uint8_t b = NextByte();
      if (ended_) padBits_ += 8;
      if (kStuffed && b == 0xFF) {
        // A 0xFF of the data is stuffed with a zero byte, and fill bytes
        // are 0xFF too; any other byte after it makes a marker. The first
        // one's place is kept.
        const uint8_t after = NextByte();
        if (after != 0 && after != 0xFF && !ended_ && markerLeft_ < 0) markerLeft_ = left_ + (have_ - pos_);
      }
      bits_ |= uint64_t(b) << (56 - count_);
      count_ += 8;
    }
  }

  // The next n bits (1..32) without taking them.
  uint32_t Peek(int n) const { return uint32_t(bits_ >> (64 - n)); }
  void Drop(int n) {
    bits_ <<= n;
    count_ -= n;
  }
  int32_t Count() const { return count_; }

  // True once a bit fed after the end of the data has been taken.
  bool Overran() const { return padBits_ > count_; }
  // Bytes of a stream of given length left after the next bit to take; -1
  // without a length.
  int64_t LeftOfLength() const { return left_ < 0 ? -1 : left_ + (have_ - pos_) + HeldBytes(); }

  // Stuffed streams: bytes of a stream of given length left after the first
  // marker met (0xFF and a byte other than 0x00 and 0xFF), or -1 when none was met or
  // the stream has no length. Undamaged data meet only their end marker, at
  // their end.
  int64_t LeftAfterMarker() const { return left_ < 0 ? -1 : markerLeft_; }

  // Reads the rest of the data past the bits held: true when every byte of
  // it is 0x00 or 0xFF (padding and fill bytes, not codes the decoder lost
  // step with).
  bool RestIsPadding() {
    for (uint8_t b = NextByte(); !ended_; b = NextByte())
      if (b != 0 && b != 0xFF) return false;
    return true;
  }

private:
  // Whole bytes of the data held in the bit buffer (not the padding).
  int64_t HeldBytes() const { return (count_ - std::min<int64_t>(padBits_, count_)) / 8; }
  uint8_t NextByte() {
    if (pos_ < have_) return readBuffer_.GetData()[pos_++];
    return Reload();
  }
  uint8_t Reload();

  QonZBuffer<uint8_t> readBuffer_;
  QonZStorage* storage_ = nullptr;
  int32_t pos_ = 0;
  int32_t have_ = 0;
  uint64_t bits_ = 0;  // left-aligned
  int32_t count_ = 0;
  int64_t padBits_ = 0;
  int64_t left_ = -1;   // bytes of the stream not yet loaded; -1 without a length
  int64_t markerLeft_ = -1;
  bool ended_ = true;
};

// Decodes one symbol by a walk down the tree, a bit at a time; the walk
// tops the reader up itself.
template <bool kStuffed>
inline int32_t QonZDecodeSymbol(QonZRawBitReader& in, const QonZDecodeNode* root) {
  const QonZDecodeNode* node = root;
  while (node->branch0) {
    if (in.Count() < 1) in.Fill<kStuffed>();
    const QonZDecodeNode* next = in.Peek(1) ? node->branch1 : node->branch0;
    in.Drop(1);
    if (!next) return QON_DECODE_TREE_NO_SYMBOL;
    node = next;
  }
  return node->leaf;
}

// Decodes one symbol through a short lookahead, else the tree walk. The
// reader must hold at least 16 bits.
template <bool kStuffed>
inline int32_t QonZDecodeSymbolShort(QonZRawBitReader& in, const uint16_t* table, const QonZDecodeNode* root) {
  const uint32_t e = table[in.Peek(QON_SHORT_LOOKAHEAD_BITS)];
  if (e != 0) {
    in.Drop(int(e >> 8));
    return int32_t(e & 0xFF);
  }
  return QonZDecodeSymbol<kStuffed>(in, root);
}

// The signed difference coded in the next length bits (0..16): a value whose
// top bit is 0 stands for value - (2^length - 1).
inline int32_t QonZReadDifference(QonZRawBitReader& in, int length) {
  if (length <= 0) return 0;
  int32_t v = int32_t(in.Peek(length));
  in.Drop(length);
  // Without a branch (the top bit is as often clear as set): the top bit
  // minus one is -1 exactly when it is clear.
  v -= ((v >> (length - 1)) - 1) & ((1 << length) - 1);
  return v;
}
