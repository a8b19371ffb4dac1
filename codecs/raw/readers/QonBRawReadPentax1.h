// Line reader of a headerless Pentax sensor dump (raw kind 41): 2020 rows
// of 3072 little-endian 16-bit samples from the storage's start position,
// less a black level of 130. The two edge columns repeat the nearest
// column of the same colour. No develop defaults of its own.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadPentax1 : public QonBRawReadBase {
public:
  static constexpr int32_t kWidth = 3072;
  static constexpr int32_t kHeight = 2020;
  static constexpr int32_t kBlack = 130;

  QonBRawReadPentax1() = default;
  ~QonBRawReadPentax1() override;

  // A crop area fails with -1 and leaves the reader as it was; no storage
  // -1; a storage that cannot seek to its start the seek's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null without a storage or when the next row cannot be read whole (past
  // the end of the data too).
  uint16_t* ReadNextLine() override;
  // -1 without a storage; else 3072 x 2020.
  int16_t GetSize(int32_t* width, int32_t* height) override;

private:
  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t currentLine_ = 0;
  int32_t packedLength_ = 0;
};

QonBRawReadBase* CreateQonBRawReadPentax1();
