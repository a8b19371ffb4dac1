// Line reader of Nikon NEF files (raw kind 22): 12-bit samples packed in
// strips, packed with a padding byte after every 15 data bytes, or
// lossy-compressed (decoded by the Nikon decompressor with the maker note's
// predictor seeds and linearisation curve). The raw image is IFD1 of the
// main chain when that holds a 12-bit one-sample image, else IFD0's first
// SubIFD. Red is put at the top-left photosite by a zero row and/or column.
// No crop.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZObjRef.h"
#include "QonBasicLibs/metadata/QonZTiffExifNikon.h"
#include "codecs/raw/decompress/QonZDecompressorNikon.h"
#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadNikonNEF : public QonBRawReadBase {
public:
  static constexpr int32_t kModePacked = 1;
  static constexpr int32_t kModeCompressed = 34713;
  static constexpr int32_t kModePadded = 34714;
  static constexpr int32_t kMaxStrips = 256;

  QonBRawReadNikonNEF() = default;
  ~QonBRawReadNikonNEF() override;

  // -1 for a crop area and every unmet requirement of the raw image (sizes,
  // 12 bits, one sample, 1 to 256 strips that cover the height, a known
  // compression, the maker note's values; compressed data also need the
  // linearisation table); else the metadata's or storage's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null without a storage, when a read fails, or when the decompressor
  // met truncated data (that line and every later one).
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 22; }
  // The camera's white balance, gain and matrix (white level 4095, no black).
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

  // Creates and starts the decompressor at the storage's position with the
  // maker note's seeds and curve; a failed start drops it again.
  virtual int16_t StartDecompressor(QonZStorage* storage);
  // -1 without a decompressor.
  virtual int16_t DecodeNextRow(uint16_t* destination, int32_t width);
  // 0 when none was held.
  virtual int16_t EndDecompressor();

  int32_t GetStorageMode() const { return mode_; }
  int32_t GetCfaPhase() const { return cfaPhase_; }
  int32_t GetRecordLength() const { return recordLength_; }
  // Whether the raw image was IFD1 (else the first SubIFD).
  bool RawImageIsIfd1() const { return rawIsIfd1_; }

private:
  QonZDecompressorNikon* Decompressor() const { return static_cast<QonZDecompressorNikon*>(decompressor_.object); }

  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t currentLine_ = 0;
  int32_t recordLength_ = 0;
  int32_t cfaPhase_ = -1;
  int32_t mode_ = kModePacked;
  QonZObjRef decompressor_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t rowsPerStrip_ = 0;
  int32_t stripCount_ = 0;
  int32_t stripOffsets_[kMaxStrips] = {};
  bool rawIsIfd1_ = false;
  // Seeds and curve of the compressed data; the decompressor keeps a
  // pointer to the block until it ends.
  NikonLinearizationTable linearization_;
  NefDecodeParam decodeParam_;

protected:
  // Develop defaults from the maker note.
  double gains_[3] = {1.0, 1.0, 1.0};
  double matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t blackLevels_[4] = {0, 0, 0, 0};
};

QonBRawReadBase* CreateQonBRawReadNikonNEF();
