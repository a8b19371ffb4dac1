// Decoder of Nikon NEF lossy-compressed 12-bit sensor data, row by row.
//
// One Huffman-coded difference per pixel: the first two columns of a row
// run on from the same columns two rows up (vertical predictors, one pair
// for even rows and one for odd), the others from the pixel two columns to
// the left. The result indexes the linearisation curve the caller gives.
//
// The caller owns the storage and stands it at the first byte of the data
// before Begin. Rows come out whatever the data hold: GetDamage says
// afterwards whether the data ran out or held what no camera writes (a
// value outside 0..4095, or past the end of the curve).
#pragma once

#include <cstddef>
#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZDecodeTree.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "codecs/raw/decompress/QonZRawBitReader.h"
#include "codecs/raw/decompress/QonZRawDamage.h"

class QonZStorage;

// Begin's optional parameter block; it must stay valid until End, since the
// decompressor keeps a pointer to its curve.
struct NefDecodeParam {
  int32_t seeds[4] = {0, 0, 0, 0};  // vertical predictors: even row pair, odd row pair
  const uint16_t* curve = nullptr;
  int32_t curveLength = 0;
  // The strip's byte count and the frame's rows, where the container gives
  // them: codes past the strip are damage, and so is a last row that ends
  // far short of it. Below 0 and 0: not known.
  int64_t dataBytes = -1;
  int32_t rows = 0;
};

class QonZDecompressorNikon : public QonZObjContents {
public:
  QonZDecompressorNikon() = default;
  ~QonZDecompressorNikon() override = default;
  QonZDecompressorNikon(const QonZDecompressorNikon&) = delete;
  QonZDecompressorNikon& operator=(const QonZDecompressorNikon&) = delete;

  // Builds the tree and starts reading at the storage's position. Seeds and
  // curve are taken only when the block gives a curve; without one the
  // predictors start at 0 and values come out times 4. -1 for a null storage.
  virtual int16_t Begin(QonZStorage* storage, const NefDecodeParam* param);
  // Writes the next row of width values; a width below 1 only counts the
  // row. -1 before Begin or after End (or for a null row).
  virtual int16_t ReadLine(uint16_t* row, int32_t width);
  // Frees the tree and forgets the storage. 0.
  virtual int16_t End();

  // QON_RAW_DAMAGE_... bits met since Begin.
  uint32_t GetDamage() const { return damage_; }

protected:
  // Builds the decoding tree of a code table into the object's nodes.
  int16_t MakeTree(const uint8_t* table, size_t tableSize);

private:
  static constexpr int32_t kNodes = 32;

  QonZStorage* storage_ = nullptr;
  QonZDecodeNode tree_[kNodes];
  bool treeBuilt_ = false;
  const NefDecodeParam* curve_ = nullptr;
  // A short lookahead (8 KB) that stays in the first-level cache.
  uint16_t table_[QON_SHORT_LOOKAHEAD_SIZE] = {};
  QonZRawBitReader bits_;
  uint32_t vertical_[4] = {0, 0, 0, 0};
  uint32_t horizontal_[2] = {0, 0};
  uint32_t rowCounter_ = 0;
  uint32_t rows_ = 0;
  uint32_t damage_ = 0;
};
