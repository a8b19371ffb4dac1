// Line reader of Canon CRW files (raw kind 220): the CIFF heap gives the
// sensor size, the raw data position and the decoder table; the Canon
// decompressor gives the rows. Red is put at the top-left photosite by a
// zero row and/or column. No crop.
#pragma once

#include <cstdint>

#include "QonBasicLibs/core/QonZBuffer.h"
#include "QonBasicLibs/core/QonZObjRef.h"
#include "codecs/raw/host/QonBRawReadBase.h"

class QonZDecompressorCanon;

class QonBRawReadCanonCRW : public QonBRawReadBase {
public:
  QonBRawReadCanonCRW() = default;
  ~QonBRawReadCanonCRW() override;

  // -1 for a crop area and for sizes or a data position below 1; else the
  // metadata's, storage's or decompressor's status.
  int16_t Open(QonZStorage* storage, int32_t* width, int32_t* height, const int32_t* area, int32_t* left,
               int32_t* top) override;
  int16_t Close() override;
  // Null without a storage, or when the decompressor met truncated or
  // undecodable data (that line and every later one).
  uint16_t* ReadNextLine() override;
  int16_t GetSize(int32_t* width, int32_t* height) override;
  int32_t GetRawKind() override { return 220; }
  // The camera's white balance, gain and matrix (white level 4095, no black).
  int16_t PrepareDevelop(QonFDevelopParam* record, const QonBRawReadParam* param, int32_t* flag) override;

  // Creates and starts the decompressor on the storage at its position; a
  // start that fails drops it again and answers its status.
  virtual int16_t StartDecompressor(QonZStorage* storage, const uint8_t* table, int32_t tableSize);
  // -1 without a decompressor.
  virtual int16_t DecodeNextRow(uint16_t* destination, int32_t width, int32_t height);
  // 0 when none was held.
  virtual int16_t EndDecompressor();

  int32_t GetCfaPhase() const { return cfaPhase_; }
  QonZDecompressorCanon* GetDecompressor() const;

private:
  uint16_t* line_ = nullptr;
  int32_t currentLine_ = 0;
  int32_t cfaPhase_ = -1;
  QonZObjRef decompressor_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t dataOffset_ = 0;

protected:
  // Develop defaults, set by Open.
  double gains_[3] = {1.0, 1.0, 1.0};
  double matrix_[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  uint16_t blackLevels_[4] = {0, 0, 0, 0};

private:
  QonZBuffer<uint8_t> table_;
};

QonBRawReadBase* CreateQonBRawReadCanonCRW();
