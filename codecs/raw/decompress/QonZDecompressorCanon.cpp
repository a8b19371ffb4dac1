// CRW sensor data decoder.
#include "codecs/raw/decompress/QonZDecompressorCanon.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "QonBasicLibs/core/QonZStopRequest.h"
#include "QonBasicLibs/core/QonZStorage.h"
#include "codecs/raw/decompress/QonZRawHuffmanTables.h"

namespace {

// Models whose data are known to carry (or lack) low bits; other models are
// judged by the bytes that follow the position at the first row.
constexpr uint32_t kWithoutLowBits[] = {0x1100000, 0x1110000, 0x1120000, 0x3010000, 0x4040000};
constexpr uint32_t kWithLowBits[] = {0x1140000, 0x1190000, 0x1210000, 0x1290000, 0x1310000,
                                     0x1370000, 0x1400000, 0x1668000, 0x80000168, 0x80000170};
constexpr int32_t kScanBytes = 16384;

}  // namespace

QonZDecompressorCanon::~QonZDecompressorCanon() = default;

int16_t QonZDecompressorCanon::Begin(QonZStorage* storage, const CrwDecodeParam* param, int32_t paramSize) {
  if (!storage || !param || paramSize < 12) {
    dataStart_ = 0;
    return -1;
  }
  storage_ = storage;
  basePosition_ = storage->Tell();
  uint32_t set = std::min<uint32_t>(param->tableSet, 2);
  treesBuilt_ = QonZBuildTree(CrwFirstTrees[set], sizeof CrwFirstTrees[set], firstTree_, kFirstNodes) == 0 &&
                QonZBuildTree(CrwSecondTrees[set], sizeof CrwSecondTrees[set], secondTree_, kSecondNodes) == 0;
  carry_ = 0;
  column_ = 0;
  base_[0] = base_[1] = 512;
  dataStart_ = int64_t(basePosition_) + param->dataOffset;
  dataEnd_ = -1;
  height_ = 0;
  rowBuffer_.Free();
  started_ = false;
  width_ = 0;
  rowCounter_ = 0;
  lowBits_ = false;
  damage_ = 0;
  QonZFillShortLookahead(firstTable_, firstTree_);
  QonZFillShortLookahead(secondTable_, secondTree_);
  JoinDifferences();
  if (!bits_.Allocate()) damage_ |= QON_RAW_DAMAGE_NO_MEMORY;
  return 0;
}

int16_t QonZDecompressorCanon::End() {
  rowBuffer_.Free();
  storage_ = nullptr;
  started_ = false;
  return 0;
}

void QonZDecompressorCanon::JoinDifferences() {
  for (uint32_t i = 0; i < uint32_t(QON_SHORT_LOOKAHEAD_SIZE); ++i) {
    const uint32_t e = secondTable_[i];
    const int32_t codeBits = int32_t(e >> 8), s = int32_t(e & 0xFF), length = s & 15;
    if (e == 0 || s == 0xFF || codeBits + length > QON_SHORT_LOOKAHEAD_BITS) {
      secondJoined_[i] = e;
      continue;
    }
    // The difference as QonZReadDifference reads it from the bits after
    // the code.
    int32_t d = 0;
    if (length > 0) {
      d = int32_t(i >> (QON_SHORT_LOOKAHEAD_BITS - codeBits - length)) & ((1 << length) - 1);
      d -= ((d >> (length - 1)) - 1) & ((1 << length) - 1);
    }
    secondJoined_[i] = uint32_t(uint16_t(int16_t(d))) << 16 | kWithDifference | uint32_t(codeBits + length) << 8 |
                       uint32_t(s);
  }
}

bool QonZDecompressorCanon::DecideLowBits() {
  if (std::find(std::begin(kWithoutLowBits), std::end(kWithoutLowBits), cameraModelId) != std::end(kWithoutLowBits))
    return false;
  if (std::find(std::begin(kWithLowBits), std::end(kWithLowBits), cameraModelId) != std::end(kWithLowBits))
    return true;
  // Huffman data stuff every 0xFF with a zero byte; packed low bits do not.
  uint8_t scan[kScanBytes];
  int32_t have = 0;
  int32_t back = storage_->Tell();
  while (have < kScanBytes) {
    int32_t n = kScanBytes - have;
    int16_t st = storage_->Read(scan + have, &n);
    if (n <= 0 || n > kScanBytes - have) break;
    have += n;
    if (st != 0) break;
  }
  storage_->Seek(back, QON_SEEK_BEGIN);
  for (int32_t i = 0; i + 1 < have; ++i) {
    if (scan[i] == 0xFF && scan[i + 1] != 0) return true;
  }
  return false;
}

bool QonZDecompressorCanon::StartRows(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  rowCounter_ = 0;
  if (!storage_ || !treesBuilt_) {
    damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
    return false;
  }
  int64_t values = int64_t(width) * 8;
  if (values > INT32_MAX || !rowBuffer_.Alloc(int32_t(values), true)) {
    damage_ |= QON_RAW_DAMAGE_NO_MEMORY;
    return false;
  }
  std::memset(rowBuffer_.GetData(), 0, size_t(values) * sizeof(uint16_t));
  lowBits_ = DecideLowBits();
  int64_t start = dataStart_;
  if (lowBits_) start += int64_t(width) * std::max(height, 0) / 4;
  if (dataEnd_ >= 0 && start > dataEnd_) {
    damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
    bits_.Start(nullptr);
  } else if (start >= 0 && start <= INT32_MAX && storage_->Seek(int32_t(start), QON_SEEK_BEGIN) == 0) {
    bits_.Start(storage_, dataEnd_ >= 0 ? dataEnd_ - start : -1);
  } else {
    bits_.Start(nullptr);
  }
  bits_.Fill<true>();
  return true;
}

void QonZDecompressorCanon::DecodeBlocks(int32_t blocks) {
  // The bases and the column in locals (the compiler kept the members in
  // memory, a store and a load per value); written back on every way out.
  uint32_t even = base_[0], odd = base_[1];
  int32_t column = column_;
  // Every value of the blocks or-ed together: a 10-bit sample never sets a
  // higher bit (a negative one sets them all).
  uint32_t values = 0;
  struct WriteBack {
    QonZDecompressorCanon& d;
    uint32_t& even;
    uint32_t& odd;
    int32_t& column;
    uint32_t& values;
    ~WriteBack() {
      // Values made from the padding after the data's end are that damage.
      if ((values >> 10) && !d.bits_.Overran()) d.damage_ |= QON_RAW_DAMAGE_IMPOSSIBLE;
      d.base_[0] = even;
      d.base_[1] = odd;
      d.column_ = column;
    }
  } writeBack{*this, even, odd, column, values};
  uint16_t* out = rowBuffer_.GetData();
  for (int32_t b = 0; b < blocks; ++b, out += 64) {
    // Once the data have ended, or a stop request came, the blocks left
    // stay as they are: nothing is decoded from the padding.
    if (b % (QON_RAW_CHECK_COLUMNS / 64) == 0) {
      if (QonZStopRequested()) {
        damage_ |= QON_RAW_DAMAGE_STOPPED;
        return;
      }
      if (bits_.Overran()) {
        damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
        return;
      }
    }
    int32_t diff[64] = {};
    for (int i = 0; i < 64;) {
      if (bits_.Count() < 32) bits_.Fill<true>();
      const uint32_t e = i == 0 ? 0 : secondJoined_[bits_.Peek(QON_SHORT_LOOKAHEAD_BITS)];
      int32_t s;
      if (e & kWithDifference) {
        bits_.Drop(int((e >> 8) & 31));
        s = int32_t(e & 0xFF);
      } else {
        s = i == 0 ? QonZDecodeSymbolShort<true>(bits_, firstTable_, firstTree_)
                   : QonZDecodeSymbolShort<true>(bits_, secondTable_, secondTree_);
      }
      // A code no symbol owns ends the block like an end-of-block symbol.
      if (s < 0 || s > 0xFF) {
        damage_ |= QON_RAW_DAMAGE_UNKNOWN_CODE;
        break;
      }
      if (s == 0 && i > 0) break;
      if (s == 0xFF) {
        ++i;
        continue;
      }
      i += s >> 4;
      const int32_t d = e & kWithDifference ? int32_t(int16_t(uint16_t(e >> 16))) : QonZReadDifference(bits_, s & 15);
      if (i < 64) diff[i] = d;
      ++i;
    }
    // The first difference runs on from block to block.
    carry_ += uint32_t(diff[0]);
    diff[0] = int32_t(carry_);
    for (int i = 0; i < 64; i += 2) {
      if (column == 0) even = odd = 512;
      if (++column == width_) column = 0;
      even += uint32_t(diff[i]);
      values |= even;
      out[i] = uint16_t(even);
      if (column == 0) even = odd = 512;
      if (++column == width_) column = 0;
      odd += uint32_t(diff[i + 1]);
      values |= odd;
      out[i + 1] = uint16_t(odd);
    }
  }
}

void QonZDecompressorCanon::AddLowBits() {
  int32_t bytes = width_ * 2;  // fits: the row buffer holds 8 x width values
  int64_t at = int64_t(basePosition_) + int64_t(rowCounter_) * width_ / 4;
  uint8_t* packed = nullptr;
  QonZBuffer<uint8_t> buffer;
  if (at <= INT32_MAX) packed = buffer.Alloc(bytes, true);
  if (!packed) {
    damage_ |= at <= INT32_MAX ? QON_RAW_DAMAGE_NO_MEMORY | QON_RAW_DAMAGE_LOW_BITS_SHORT
                               : QON_RAW_DAMAGE_LOW_BITS_SHORT;
    return;
  }
  int32_t back = storage_->Tell();
  int32_t n = bytes;
  bool whole = storage_->Seek(int32_t(at), QON_SEEK_BEGIN) == 0 && storage_->Tell() == at &&
               storage_->Read(packed, &n) == 0 && n == bytes;
  storage_->Seek(back, QON_SEEK_BEGIN);
  if (!whole) {
    damage_ |= QON_RAW_DAMAGE_LOW_BITS_SHORT;
    return;
  }
  // Each byte holds the low bits of four consecutive values, lowest first.
  uint16_t* v = rowBuffer_.GetData();
  for (int32_t k = 0; k < bytes; ++k, v += 4) {
    uint32_t c = packed[k];
    for (int r = 0; r < 4; ++r) v[r] = uint16_t(v[r] * 4 + ((c >> (2 * r)) & 3));
  }
}

int16_t QonZDecompressorCanon::ReadLine(uint16_t* row, int32_t width, int32_t height) {
  if (!row || width < 1) return 0;
  if (!started_) {
    started_ = true;
    StartRows(width, height);
  }
  uint16_t* buffer = rowBuffer_.GetData();
  if (!buffer) {
    std::memset(row, 0, size_t(width) * sizeof(uint16_t));
    return 0;
  }
  if (rowCounter_ % 8 == 0) {
    DecodeBlocks(width_ / 8);
    if (lowBits_) AddLowBits();
    if (bits_.Overran()) {
      damage_ |= QON_RAW_DAMAGE_DATA_ENDED;
    } else if (bits_.LeftAfterMarker() > QON_RAW_END_SLACK) {
      // A marker inside the coded data, where only byte-stuffed 0xFF stand.
      damage_ |= QON_RAW_DAMAGE_MARKER;
    } else if (rowCounter_ + 8 >= height_ && bits_.LeftOfLength() > QON_RAW_END_SLACK &&
               !bits_.RestIsPadding()) {
      // The last rows' codes end far short of the data's length.
      damage_ |= QON_RAW_DAMAGE_ENDED_SHORT;
    }
  }
  if (damage_ & QON_RAW_DAMAGE_STOPPED) return QON_RAW_STATUS_STOPPED;
  const uint16_t* src = buffer + size_t(rowCounter_ % 8) * size_t(width_);
  int32_t n = std::min(width, width_);
  if (lowBits_) {
    std::memcpy(row, src, size_t(n) * sizeof(uint16_t));
  } else {
    for (int32_t x = 0; x < n; ++x) row[x] = uint16_t(src[x] * 4);
  }
  if (width > n) std::memset(row + n, 0, size_t(width - n) * sizeof(uint16_t));
  ++rowCounter_;
  return 0;
}
