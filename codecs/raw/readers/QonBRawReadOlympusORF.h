// Line reader of Olympus ORF files (raw kind 61): rows in the strips of
// IFD0, possibly split into interlaced fields, as big-endian 12-bit pairs,
// as 16-bit words holding fewer valid bits, or (packing mode 2) as
// little-endian 12-bit pairs in groups of ten with a skip byte. Reads just
// the columns and rows of a crop area. Red is put at the top-left
// photosite by a zero column and/or by repeating row 1 in front.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadOlympusORF : public QonBRawReadBase {
public:
  static constexpr int32_t kMaxStrips = 256;

  QonBRawReadOlympusORF() = default;
  ~QonBRawReadOlympusORF() override;

  // area (left, top, right, bottom) is cut to the image; an empty cut or an
  // odd left edge fails. -1 also for every unmet requirement of IFD0 (sizes,
  // 12 or 16 bits, one sample, 1 to 256 strips covering every field's
  // rows, strip byte counts that hold the rows as stored); else the
  // metadata's or storage's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null without a storage or when a row cannot be read whole.
  uint16_t* ReadNextLine() override;
  // The crop's size.
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int16_t GetFullSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 61; }
  // The maker note's gains, matrix, black levels (unless the parameters
  // bring their own) and tone setting, white (1 << valid bits) - 1. -1 (and
  // index -1) while the reader holds no buffers.
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

  // 1 (default) or 2 (16-bit little-endian files whose samples are 12-bit
  // groups of ten in 16 bytes); -1 for another mode. Kept across Open.
  int16_t SetPackingMode(int16_t mode);
  int16_t GetPackingMode() const { return packingMode_; }
  int32_t GetCfaPhase() const { return cfaPhase_; }
  int32_t GetFieldCount() const { return fieldCount_; }
  int32_t GetValidBits() const { return validBits_; }

private:
  // Bytes of one full stored row, and of the samples left of column x.
  int32_t RowBytes() const;
  int32_t BytesBefore(int32_t x) const;

  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t currentLine_ = 0;
  int32_t recordLength_ = 0;
  int32_t packedSize_ = 0;
  int32_t bits_ = 12;
  int32_t fieldCount_ = 1;
  int32_t cfaPhase_ = 0;
  int32_t fullWidth_ = 0;
  int32_t fullHeight_ = 0;
  int32_t rowsPerStrip_ = 0;
  int32_t stripCount_ = 0;
  int32_t stripOffsets_[kMaxStrips] = {};

protected:
  // Develop defaults from the maker note and the Exif data.
  double gains_[3] = {1.0, 1.0, 1.0};
  double matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t blackLevels_[4] = {0, 0, 0, 0};
  uint16_t toneSetting_ = 0;
  int32_t isoSpeed_ = 100;

private:
  int32_t validBits_ = 10;
  int32_t shift_ = 2;
  uint32_t mask_ = 0x3FF;
  bool bigEndian_ = false;
  int32_t crop_[4] = {0, 0, 0, 0};
  int16_t packingMode_ = 1;
};

QonBRawReadBase* CreateQonBRawReadOlympusORF();
