// Lookahead tables and the buffered bit reader.
#include "codecs/raw/decompress/QonZRawBitReader.h"

#include "QonBasicLibs/core/QonZStorage.h"

void QonZFillShortLookahead(uint16_t* table, const QonZDecodeNode* root) {
  for (uint32_t i = 0; i < uint32_t(QON_SHORT_LOOKAHEAD_SIZE); ++i) {
    // The walk of QonZDecodeSymbol down the bits of i, most significant first.
    const QonZDecodeNode* node = root;
    int depth = 0;
    bool walk = false;
    while (node->branch0) {
      if (depth == QON_SHORT_LOOKAHEAD_BITS) {
        walk = true;
        break;
      }
      const QonZDecodeNode* next = (i >> (QON_SHORT_LOOKAHEAD_BITS - 1 - depth)) & 1 ? node->branch1 : node->branch0;
      ++depth;
      if (!next) {
        walk = true;
        break;
      }
      node = next;
    }
    walk = walk || depth == 0 || node->leaf < 0 || node->leaf > 0xFF;
    table[i] = walk ? 0 : uint16_t(depth << 8 | node->leaf);
  }
}

int16_t QonZBuildTree(const uint8_t* table, size_t tableSize, QonZDecodeNode* nodes, size_t nodeCount) {
  for (size_t i = 0; i < nodeCount; ++i) nodes[i] = QonZDecodeNode();
  QonZDecodeTreeState state;
  state.end = nodes + nodeCount;
  state.tableSize = tableSize;
  return MakeDecodeTree(&state, table, nodes, 0);
}

uint8_t QonZRawBitReader::Reload() {
  if (!ended_) {
    const int32_t want = left_ < 0 ? kReadSize : int32_t(std::min<int64_t>(left_, kReadSize));
    int32_t n = want;
    int16_t st = want > 0 ? storage_->Read(readBuffer_.GetData(), &n) : int16_t(QON_STORAGE_ERR_END);
    // A read cut at the end still delivers its bytes; a failure with none
    // (or a storage that answers nothing) ends the data, as does the end of
    // the stream's length.
    if (want > 0 && n > 0 && n <= want && (st == 0 || st == QON_STORAGE_ERR_END)) {
      if (left_ >= 0) left_ -= n;
      have_ = n;
      pos_ = 1;
      return readBuffer_.GetData()[0];
    }
    ended_ = true;
  }
  pos_ = have_ = 0;
  return 0;
}
