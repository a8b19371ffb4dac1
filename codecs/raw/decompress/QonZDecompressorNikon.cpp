// NEF lossy sensor data decoder.
#include "codecs/raw/decompress/QonZDecompressorNikon.h"

#include <algorithm>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/raw/decompress/QonZRawHuffmanTables.h"

int16_t QonZDecompressorNikon::MakeTree(const uint8_t* table, size_t tableSize) {
  return QonZBuildTree(table, tableSize, tree_, kNodes);
}

int16_t QonZDecompressorNikon::Begin(QonZStorage* storage, const NefDecodeParam* param) {
  if (!storage) return -1;
  damage_ = 0;
  treeBuilt_ = MakeTree(NefLossyTree, sizeof NefLossyTree) == 0;
  if (!bits_.Allocate()) damage_ |= QON_RAW_DAMAGE_NO_MEMORY;
  rowCounter_ = 0;
  std::fill(std::begin(vertical_), std::end(vertical_), 0u);
  horizontal_[0] = horizontal_[1] = 0;
  storage_ = storage;
  rows_ = param && param->rows > 0 ? uint32_t(param->rows) : 0;
  bits_.Start(storage, param ? param->dataBytes : -1);
  bits_.Fill<false>();
  curve_ = nullptr;
  if (param && param->curve) {
    curve_ = param;
    for (int k = 0; k < 4; ++k) vertical_[k] = uint32_t(param->seeds[k]);
  }
  if (treeBuilt_) QonZFillShortLookahead(table_, tree_);
  return 0;
}

int16_t QonZDecompressorNikon::End() {
  treeBuilt_ = false;
  storage_ = nullptr;
  curve_ = nullptr;
  return 0;
}

int16_t QonZDecompressorNikon::ReadLine(uint16_t* row, int32_t width) {
  if (!storage_ || !treeBuilt_) return -1;
  if (width < 1) {
    ++rowCounter_;
    return 0;
  }
  if (!row) return -1;
  const uint16_t* curve = curve_ ? curve_->curve : nullptr;
  int32_t curveLength = curve_ ? curve_->curveLength : 0;
  if (curveLength < 1) curve = nullptr;
  uint32_t* vertical = vertical_ + 2 * (rowCounter_ & 1);
  // The row's largest value, taken unsigned so that a negative one counts
  // as the largest: a sample of undamaged data is a 12-bit value and, where
  // a curve maps it, an index into the curve (the camera quantised the
  // sensor's value to one of the curve's entries).
  uint32_t largest = 0;
  const uint32_t limit = curve ? uint32_t(std::min(curveLength, 4096)) : 4096u;
  for (int32_t col = 0; col < width; ++col) {
    // Once the data have ended the rest of the image is zeros: nothing is
    // decoded from the padding. A stop request ends the row undecoded.
    if (col % QON_RAW_CHECK_COLUMNS == 0) {
      if (QonZStopRequested()) {
        damage_ |= QON_RAW_DAMAGE_STOPPED;
        return QON_RAW_STATUS_STOPPED;
      }
      if (bits_.Overran()) {
        damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
        std::fill(row + col, row + width, uint16_t(0));
        break;
      }
    }
    if (bits_.Count() < 32) bits_.Fill<false>();
    int32_t length = QonZDecodeSymbolShort<false>(bits_, table_, tree_);
    if (length < 0 || length > 16) {
      damage_ |= QON_RAW_DAMAGE_UNKNOWN_CODE;
      length = 0;
    }
    uint32_t diff = uint32_t(QonZReadDifference(bits_, length));
    if (col < 2) {
      vertical[col] += diff;
      horizontal_[col] = vertical[col];
    } else {
      horizontal_[col & 1] += diff;
    }
    largest = std::max(largest, horizontal_[col & 1]);
    int32_t v = std::max(int32_t(horizontal_[col & 1]), 0);
    row[col] = curve ? curve[std::min(v, curveLength - 1)] : uint16_t(uint32_t(v) * 4);
  }
  if (bits_.Overran()) {
    damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
  } else if (largest >= limit) {
    damage_ |= QON_RAW_DAMAGE_IMPOSSIBLE;
  } else if (rowCounter_ + 1 == rows_ && bits_.LeftOfLength() > QON_RAW_END_SLACK &&
               !bits_.RestIsPadding()) {
    // The last row's codes end far short of the strip's end.
    damage_ |= QON_RAW_DAMAGE_ENDED_SHORT;
  }
  ++rowCounter_;
  return 0;
}
