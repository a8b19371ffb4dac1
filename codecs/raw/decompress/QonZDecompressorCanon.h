// Decoder of the Huffman-coded sensor data of Canon CRW files, row by row.
//
// The data are blocks of 64 differences coded much like JPEG AC
// coefficients: the first with its own table, the rest as zero runs and bit
// lengths. Blocks run across row ends, so rows are decoded 8 at a time; two
// running bases (even and odd positions) restart at 512 at each row start.
// An optional packed area of 2-bit low bits at the start of the data widens
// the 10-bit values to 12 bits.
//
// The caller owns the storage and positions it at the start of the data (the
// low-bits area) before Begin; it stores the camera model id between Begin
// and the first ReadLine. Rows come out whatever the data hold: GetDamage
// says afterwards whether they ran out or held codes no table owns.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZDecodeTree.h"
#include "QonBasicLibs/core/QonZObjContents.h"
#include "codecs/raw/decompress/QonZRawBitReader.h"
#include "codecs/raw/decompress/QonZRawDamage.h"

class QonZStorage;

// Begin's parameter block (at least 12 bytes).
struct CrwDecodeParam {
  uint32_t tableSet = 0;   // 0..2; above 2 counts as 2
  uint32_t reserved = 0;   // not read
  int32_t dataOffset = 0;  // Huffman data, from the position at Begin
};

class QonZDecompressorCanon : public QonZObjContents {
public:
  QonZDecompressorCanon() = default;
  ~QonZDecompressorCanon() override;
  QonZDecompressorCanon(const QonZDecompressorCanon&) = delete;
  QonZDecompressorCanon& operator=(const QonZDecompressorCanon&) = delete;

  // Keeps the storage and takes its position as the base position (the
  // storage does not move); builds the trees and lookahead tables of the
  // parameter block's set. -1 for a null storage or a block under 12 bytes.
  virtual int16_t Begin(QonZStorage* storage, const CrwDecodeParam* param, int32_t paramSize);
  // Writes the next row of width values. The first call fixes the width and
  // reads the height (the size of the low-bits area). Always 0.
  virtual int16_t ReadLine(uint16_t* row, int32_t width, int32_t height);
  // Frees the row buffer and forgets the storage; Begin may follow. 0.
  virtual int16_t End();
  // The storage position where the data end (the raw data record's end),
  // set between Begin and the first ReadLine: codes past it are damage, and
  // so is a last row that ends far short of it. Below 0: not known.
  void SetDataEnd(int64_t end) { dataEnd_ = end; }

  // QON_RAW_DAMAGE_... bits met since Begin.
  uint32_t GetDamage() const { return damage_; }
  // Whether the data carry low bits; decided at the first ReadLine.
  bool HasLowBits() const { return lowBits_; }

  // The CRW camera model identifier; set by the caller after Begin.
  uint32_t cameraModelId = 0;

private:
  static constexpr int32_t kFirstNodes = 32;
  static constexpr int32_t kSecondNodes = 512;

  bool DecideLowBits();
  bool StartRows(int32_t width, int32_t height);
  void DecodeBlocks(int32_t blocks);
  void JoinDifferences();
  void AddLowBits();

  QonZStorage* storage_ = nullptr;
  int32_t basePosition_ = 0;
  int64_t dataStart_ = 0;
  int64_t dataEnd_ = -1;
  int32_t height_ = 0;
  bool lowBits_ = false;
  QonZDecodeNode firstTree_[kFirstNodes];
  QonZDecodeNode secondTree_[kSecondNodes];
  bool treesBuilt_ = false;
  uint32_t carry_ = 0;
  int32_t column_ = 0;  // pixel counter modulo the width
  uint32_t base_[2] = {512, 512};
  QonZRawBitReader bits_;
  QonZBuffer<uint16_t> rowBuffer_;  // 8 rows of the width
  bool started_ = false;            // first ReadLine done
  int32_t width_ = 0;
  int32_t rowCounter_ = 0;
  // Short lookaheads: the two tables (16 KB) stay in the first-level cache,
  // where 16-bit ones (1 MB) missed it at nearly every symbol.
  uint16_t firstTable_[QON_SHORT_LOOKAHEAD_SIZE];
  uint16_t secondTable_[QON_SHORT_LOOKAHEAD_SIZE];
  // The second lookahead with the difference that follows the code where
  // both fit in the 12 bits (most symbols): the symbol in bits 0..7, the bits
  // to take in 8..12, kWithDifference, the difference in 16..31; 0 where
  // the tree is walked. One lookup in place of two on the decode's chain.
  static constexpr uint32_t kWithDifference = 1u << 13;
  uint32_t secondJoined_[QON_SHORT_LOOKAHEAD_SIZE];
  uint32_t damage_ = 0;
};
