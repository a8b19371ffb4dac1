// Line reader of the Mamiya TIFF raw files of kind 51: one 16-bit sample
// per photosite, little-endian, in strips of RowsPerStrip rows. No crop.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadMamiya1 : public QonBRawReadBase {
public:
  static constexpr int32_t kMaxStrips = 3072;

  QonBRawReadMamiya1() = default;
  ~QonBRawReadMamiya1() override;

  // -1 (closed) for a crop area, TIFF data that cannot be read, sizes or
  // RowsPerStrip below 1, BitsPerSample other than 16, SamplesPerPixel
  // other than 1, more than kMaxStrips strips, strips that do not cover
  // ImageLength or an offset past 2^31 - 1.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null past the last line or strip and when reading fails.
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 51; }

private:
  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t currentLine_ = 0;
  int32_t recordLength_ = 0;
  int32_t rowsPerStrip_ = 0;
  int32_t stripCount_ = 0;
  int32_t stripOffsets_[kMaxStrips] = {};
  int32_t stripIndex_ = 0;
  int32_t lineInStrip_ = 0;
};

QonBRawReadBase* CreateQonBRawReadMamiya1();
