// Line reader of Minolta MRW files (raw kind 210): unpacked big-endian
// 16-bit samples row after row behind the MRW block chain. Red is put at
// the top-left photosite by a zero row and/or column; the last sample of
// every line is 0. No crop.
#pragma once

#include <cstdint>

#include "codecs/raw/host/QonBRawReadBase.h"

class QonBRawReadMinoltaMRW : public QonBRawReadBase {
public:
  QonBRawReadMinoltaMRW() = default;
  ~QonBRawReadMinoltaMRW() override;

  // -1 for a crop area, sizes or data position below 1, and data that do
  // not hold width x height unpacked samples (packed storage); else the
  // metadata's or storage's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 210; }
  // The camera's white balance, gain and matrix (white level 4095, no black).
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

  int32_t GetCfaPhase() const { return cfaPhase_; }
  // Where the rows start, from the start position.
  int32_t GetDataOffset() const { return dataOffset_; }

private:
  uint16_t* line_ = nullptr;
  uint8_t* packed_ = nullptr;
  int32_t currentLine_ = 0;
  int32_t recordLength_ = 0;
  int32_t cfaPhase_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t dataOffset_ = 0;

protected:
  // Develop defaults, set by Open.
  double gains_[3] = {1.0, 1.0, 1.0};
  double matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t blackLevels_[4] = {0, 0, 0, 0};
};

QonBRawReadBase* CreateQonBRawReadMinoltaMRW();
